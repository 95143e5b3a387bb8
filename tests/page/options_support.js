'use strict';
// What the tests of the render options and the render flow share: opening the page with answers
// for the option commands, recording what the page tells the problem-report script, and working
// the controls the way a person does.
const assert = require('node:assert/strict');
const h = require('./harness');

// Opens the page with `suggest_output` and a 10 s soundtrack answered, plus `rules` (a test's
// own `options.rules` win over both).
async function open(browser, t, options = {}, rules = {}) {
    const ctx = await h.openPage(browser, t, Object.assign({}, options, {
        rules: Object.assign({ suggest_output: h.SUGGEST, probe_audio: { value: { duration: 10.0 } } },
            rules, options.rules || {}),
    }));
    // Activity texts and the encoder message go to the problem-report script; record them on
    // their way.
    await ctx.page.evaluate(() => {
        window.__acts = [];
        window.__encoder = [];
        const act = Feedback.act;
        const noteEncoder = Feedback.noteEncoder;
        Feedback.act = (text) => { window.__acts.push(text); act(text); };
        Feedback.noteEncoder = (text) => { window.__encoder.push(text); noteEncoder(text); };
    });
    return ctx;
}

const acts = (page) => page.evaluate(() => window.__acts);

// The person picks an entry of one of the two drop-down lists by its text.
async function choose(page, id, text) {
    await page.click('#' + id + ' + .dd .dd-btn');
    const texts = await page.$$eval('#' + id + ' option', (o) => o.map((x) => x.text));
    const i = texts.indexOf(text);
    assert.ok(i >= 0, text + ' is not in ' + JSON.stringify(texts));
    await page.locator('#' + id + ' + .dd .dd-item').nth(i).click();
    await h.settle(page);
}

// A note as the person sees it: null while hidden, else its text and whether it is the info kind.
const note = (page, id) => page.$eval('#' + id, (e) => (e.hidden ? null : {
    text: e.textContent, info: e.classList.contains('info'), error: e.classList.contains('error'),
}));
const noteText = async (page, id) => { const n = await note(page, id); return n && n.text; };

async function sphereOn(page, on) {
    if (!(await page.$eval('#advanced', (e) => e.checked))) {
        await page.click('#advanced');
    }
    if ((await page.$eval('#sphere', (e) => e.checked)) !== on) await page.click('#sphere');
    await h.settle(page);
}

module.exports = { open, acts, choose, note, noteText, sphereOn };
