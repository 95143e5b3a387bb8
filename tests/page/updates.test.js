'use strict';
// The update check: the footer controls, the automatic check's timing and storage keys, the
// version comparison and the banners, with the version file served by test routes (nothing leaves
// the machine) and the page's timers on the browser's fake clock.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const h = require('./harness');

const SITE = 'https://reelsmith.app';
const VERSION_URL = SITE + '/version.json';
const START = new Date('2026-01-01T12:00:00Z').getTime();
const HOUR = 3600 * 1000;

// The fake clock, paused at `start`: page time moves only when the test runs it on. It is installed
// a minute early so that pausing never lands in the clock's past, however slow the machine.
async function pausedClock(page, start) {
    const at = new Date(start).getTime();
    await page.clock.install({ time: at - 60000 });
    await page.clock.pauseAt(at);
}

let browser;
before(async () => { browser = await h.launch(); }, h.TIME_LIMIT);
after(async () => { await browser.close(); }, h.TIME_LIMIT);

// Serves the version file with the reply the test sets; `requests` counts what reached it and
// `ended` what the page has seen end (answered, failed or aborted).
function versionServer(reply) {
    const server = { reply, requests: 0, ended: 0, held: [], waiters: [] };
    server.handler = async (route) => {
        server.requests++;
        const r = server.reply;
        if (r.hold) {
            server.held.push(route);
            return;
        }
        if (r.offline) {
            await route.abort('internetdisconnected');
            return;
        }
        await route.fulfill({
            status: r.status || 200,
            contentType: r.contentType || 'application/json',
            body: typeof r.body === 'string' ? r.body : JSON.stringify(r.body),
        });
    };
    return server;
}

async function openUpdates(t, options = {}) {
    const server = versionServer(options.reply || { body: { version: '0.6.0' } });
    const opened = await h.openPage(browser, t, Object.assign({}, options, { clock: false, goto: false }));
    const { page } = opened;
    await pausedClock(page, options.clockTime || START);
    await page.route(VERSION_URL, server.handler);
    const ended = (request) => {
        if (request.url() !== VERSION_URL) return;
        server.ended++;
        server.waiters.splice(0).forEach((w) => w());
    };
    page.on('requestfinished', ended);
    page.on('requestfailed', ended);
    await page.goto(h.PAGE_URL);
    await h.settle(page);
    return Object.assign(opened, { server });
}

const bannerTexts = (page) => page.$$eval('.upd-banner', (list) => list.map((b) => b.textContent));
const stored = (page, key) => page.evaluate((k) => localStorage.getItem(k), key);

// Lets a request that the page may have started reach the route (or show that none came).
// Then waits until every request that came has ended for the page, and lets the page's handlers
// of those ends run, however slow the machine.
async function quiet(page, server) {
    for (let i = 0; i < 5; i++) await h.settle(page);
    await new Promise((r) => setTimeout(r, 150));
    while (server && server.ended + server.held.length < server.requests) {
        await new Promise((r) => server.waiters.push(r));
    }
    for (let i = 0; i < 5; i++) await h.settle(page);
}

async function manualCheck(page) {
    await page.evaluate(() => document.querySelectorAll('.upd-banner').forEach((b) => b.remove()));
    await page.click('#check-updates');
    await page.waitForSelector('.upd-banner');
    return (await bannerTexts(page))[0];
}

test('start shows the version and ticks "Check automatically"; the box writes noUpdateCheck', h.TIME_LIMIT, async (t) => {
    const { page } = await openUpdates(t);
    assert.equal(await h.text(page, '#ver'), 'Version 0.6.0');
    assert.equal(await page.isChecked('#auto-update'), true);
    await page.uncheck('#auto-update');
    assert.equal(await stored(page, 'noUpdateCheck'), '1');
    await page.check('#auto-update');
    assert.equal(await stored(page, 'noUpdateCheck'), '0');
});

test('"Help" opens the help page of the website', h.TIME_LIMIT, async (t) => {
    const { page, shell } = await openUpdates(t);
    await shell.on('opener.openUrl', { value: null });
    await page.click('#open-help');
    const calls = await shell.waitForCall('opener.openUrl');
    assert.deepEqual(calls.map((c) => c.args), [SITE + '/help/']);
});

test('newer: a manual check compares the first four numeric pieces', h.TIME_LIMIT, async (t) => {
    const { page, shell, server } = await openUpdates(t);
    const cases = [
        { latest: '0.10.0', current: '0.6.0', newer: true },
        { latest: '1.0', current: '0.9.9', newer: true },
        { latest: '1.x', current: '0.6.0', newer: true },
        { latest: '0.6.0-beta', current: '0.6.0', newer: false },
        { latest: '0.6.0-2', current: '0.6.0', newer: true },
        { latest: '0.6.0.0.1', current: '0.6.0', newer: false },
        { latest: '0.6.0', current: '0.6.0', newer: false },
        { latest: '0.5.9', current: '0.6.0', newer: false },
        { latest: ' 0.7rc1', current: '0.6.0', newer: true },
        { latest: 0.7, current: '0.6.0', newer: true, shown: '0.7' },
        { latest: '0.6.1', current: '0.6.1-beta', newer: false },
    ];
    for (const c of cases) {
        const name = JSON.stringify(c.latest) + ' against ' + c.current;
        await shell.on('app.getVersion', { value: c.current });
        server.reply = { body: { version: c.latest } };
        const expected = c.newer
            ? 'Version ' + (c.shown || c.latest) + ' is available (you have ' + c.current + ').Get it✕'
            : "You're up to date (version " + c.current + ').✕';
        assert.equal(await manualCheck(page), expected, name);
    }
});

test('automatic check: 4 s after start, once a day, from "updChecked"', h.TIME_LIMIT, async (t) => {
    const cases = [
        { name: 'never checked', storage: {}, runs: true },
        { name: '23 hours ago', storage: { updChecked: String(START - 23 * HOUR) }, runs: false },
        { name: '24 hours and 1 ms ago', storage: { updChecked: String(START - 24 * HOUR - 1) }, runs: true },
        { name: 'exactly 24 hours ago', storage: { updChecked: String(START - 24 * HOUR) }, runs: true },
        { name: 'a time after now (clock set back)', storage: { updChecked: String(START + HOUR) }, runs: false },
        { name: 'not a number', storage: { updChecked: 'yesterday' }, runs: true },
        { name: 'empty text', storage: { updChecked: '' }, runs: true },
        { name: 'automatic checks off', storage: { noUpdateCheck: '1' }, runs: false },
        { name: 'noUpdateCheck "0"', storage: { noUpdateCheck: '0' }, runs: true },
        { name: 'noUpdateCheck something else', storage: { noUpdateCheck: 'yes' }, runs: true },
    ];
    for (const c of cases) {
        await t.test(c.name, async (st) => {
            const { page, server } = await openUpdates(st, {
                storage: c.storage, clockTime: START, reply: { body: { version: '0.7.0' } },
            });
            await page.clock.runFor(3999);
            await quiet(page, server);
            assert.equal(server.requests, 0, 'nothing before 4 s');
            await page.clock.runFor(1);
            await quiet(page, server);
            if (c.runs) {
                await page.waitForSelector('.upd-banner');
                assert.equal(server.requests, 1);
                assert.deepEqual(await bannerTexts(page), ['Version 0.7.0 is available (you have 0.6.0).Get it✕']);
                assert.equal(await stored(page, 'updChecked'), String(START + 4000));
            } else {
                assert.equal(server.requests, 0);
                assert.deepEqual(await bannerTexts(page), []);
                assert.equal(await stored(page, 'updChecked'), c.storage.updChecked === undefined ? null : c.storage.updChecked);
            }
            await page.clock.runFor(HOUR);
            await quiet(page, server);
            assert.equal(server.requests, c.runs ? 1 : 0, 'one automatic check per start');
        });
    }
});

test('an automatic check stays silent when up to date or offline', h.TIME_LIMIT, async (t) => {
    for (const reply of [{ body: { version: '0.6.0' } }, { offline: true }, { body: '<html>oops</html>', contentType: 'text/html' }]) {
        await t.test(JSON.stringify(reply), async (st) => {
            const { page, server } = await openUpdates(st, { reply, clockTime: START });
            await page.clock.runFor(4000);
            await quiet(page, server);
            assert.equal(server.requests, 1);
            assert.deepEqual(await bannerTexts(page), []);
            assert.equal(await stored(page, 'updChecked'), reply.body && reply.body.version ? String(START + 4000) : null);
        });
    }
});

test('unticking "Check automatically" before 4 s stops that start\'s check; ticking again schedules none', h.TIME_LIMIT, async (t) => {
    const { page, server } = await openUpdates(t, { reply: { body: { version: '0.7.0' } } });
    await page.uncheck('#auto-update');
    await page.clock.runFor(4000);
    await quiet(page, server);
    assert.equal(server.requests, 0);
    await page.check('#auto-update');
    await page.clock.runFor(10 * 60 * 1000);
    await quiet(page, server);
    assert.equal(server.requests, 0);
});

test('"noUpdateCheck" on: the box starts unticked, yet "Check for updates" checks and sets "updChecked"', h.TIME_LIMIT, async (t) => {
    const { page, server } = await openUpdates(t, { storage: { noUpdateCheck: '1' }, clockTime: START });
    assert.equal(await page.isChecked('#auto-update'), false);
    await page.clock.runFor(5000);
    await quiet(page, server);
    assert.equal(server.requests, 0);
    assert.equal(await manualCheck(page), "You're up to date (version 0.6.0).✕");
    assert.equal(server.requests, 1);
    assert.equal(await stored(page, 'updChecked'), String(START + 5000));
});

test('manual check answers', h.TIME_LIMIT, async (t) => {
    const cases = [
        { name: 'offline', reply: { offline: true }, banner: "Couldn't reach the update server. Are you online?✕", stamps: false },
        { name: 'a reply that is not JSON', reply: { body: '<html>502</html>', contentType: 'text/html', status: 502 }, banner: "Couldn't reach the update server. Are you online?✕", stamps: false },
        { name: 'up to date', reply: { body: { version: '0.6.0' } }, banner: "You're up to date (version 0.6.0).✕", stamps: true },
        { name: 'no version key', reply: { body: { latest: '9.9.9' } }, banner: "You're up to date (version 0.6.0).✕", stamps: true },
        { name: 'an empty version', reply: { body: { version: '' } }, banner: "You're up to date (version 0.6.0).✕", stamps: true },
        { name: 'a JSON list', reply: { body: ['9.9.9'] }, banner: "You're up to date (version 0.6.0).✕", stamps: true },
        { name: 'JSON null', reply: { body: 'null' }, banner: "You're up to date (version 0.6.0).✕", stamps: true },
        { name: 'an error status with a newer version', reply: { status: 500, body: { version: '0.7.0', notes: 'x' } }, banner: 'Version 0.7.0 is available (you have 0.6.0).Get it✕', stamps: true },
    ];
    for (const c of cases) {
        await t.test(c.name, async (st) => {
            const { page, server } = await openUpdates(st, {
                reply: c.reply, clockTime: START, storage: { noUpdateCheck: '1', updChecked: '17' },
            });
            await page.clock.runFor(1000);
            assert.equal(await manualCheck(page), c.banner);
            assert.equal(server.requests, 1);
            assert.equal(await stored(page, 'updChecked'), c.stamps ? String(START + 1000) : '17');
            const dismiss = await page.$eval('.upd-banner button.link', (b) => [b.textContent, b.title]);
            assert.deepEqual(dismiss, ['✕', 'Dismiss']);
        });
    }
});

test('"Get it" removes its banner, then opens the download page', h.TIME_LIMIT, async (t) => {
    const { page, shell } = await openUpdates(t, { reply: { body: { version: '0.7.0' } } });
    await shell.on('opener.openUrl', {
        fn: () => { window.__bannersAtOpen = document.querySelectorAll('.upd-banner').length; return null; },
    });
    await manualCheck(page);
    const button = await page.$eval('.upd-banner button.primary-sm', (b) => b.textContent);
    assert.equal(button, 'Get it');
    await page.click('.upd-banner button.primary-sm');
    const calls = await shell.waitForCall('opener.openUrl');
    assert.deepEqual(calls.map((c) => c.args), [SITE + '/']);
    assert.equal(await page.evaluate(() => window.__bannersAtOpen), 0);
    assert.deepEqual(await bannerTexts(page), []);
});

test('a banner lasts 20 s unless dismissed, and the next banner replaces it', h.TIME_LIMIT, async (t) => {
    const { page, server } = await openUpdates(t, { reply: { offline: true } });
    await manualCheck(page);
    await page.clock.runFor(19999);
    assert.equal((await bannerTexts(page)).length, 1);
    await page.clock.runFor(1);
    assert.deepEqual(await bannerTexts(page), []);

    await manualCheck(page);
    await page.click('.upd-banner button.link');
    assert.deepEqual(await bannerTexts(page), []);

    await manualCheck(page);
    await page.clock.runFor(10000);
    // The banner floats over the footer, so these clicks go straight to the button.
    await page.$eval('#check-updates', (b) => { b.click(); b.click(); });
    await quiet(page, server);
    assert.equal((await bannerTexts(page)).length, 1, 'one banner at a time');
    // The first banner's timer must not remove the one that replaced it.
    await page.clock.runFor(10000);
    assert.equal((await bannerTexts(page)).length, 1);
    await page.clock.runFor(10000);
    assert.deepEqual(await bannerTexts(page), []);
});

test('a version request that never answers shows nothing; later checks still run', h.TIME_LIMIT, async (t) => {
    const { page, server } = await openUpdates(t, { reply: { hold: true }, storage: { updChecked: '5' } });
    await page.clock.runFor(4000);
    await quiet(page, server);
    assert.equal(server.requests, 1);
    await page.click('#check-updates');
    await quiet(page, server);
    assert.equal(server.requests, 2);
    await page.clock.runFor(60000);
    assert.deepEqual(await bannerTexts(page), []);
    assert.equal(await stored(page, 'updChecked'), '5');
    server.reply = { body: { version: '0.6.0' } };
    assert.equal(await manualCheck(page), "You're up to date (version 0.6.0).✕");
    for (const route of server.held) await route.abort('timedout').catch(() => {});
});

test('a shell that never tells the version leaves the footer empty and the controls idle', h.TIME_LIMIT, async (t) => {
    const { page, shell, server } = await openUpdates(t, { rules: { 'app.getVersion': { hold: true } } });
    assert.equal(await h.text(page, '#ver'), '');
    await shell.on('opener.openUrl', { value: null });
    await page.click('#check-updates');
    await page.click('#open-help');
    await page.clock.runFor(10000);
    await quiet(page, server);
    assert.equal(server.requests, 0);
    assert.deepEqual(await shell.calls('opener.openUrl'), []);
});

test('storage that fails: the box is ticked, the automatic check runs and ticking has no lasting effect', h.TIME_LIMIT, async (t) => {
    const { page, server } = await openUpdates(t, { brokenStorage: true, reply: { body: { version: '0.7.0' } } });
    assert.equal(await page.isChecked('#auto-update'), true);
    await page.uncheck('#auto-update');
    await page.check('#auto-update');
    await page.clock.runFor(4000);
    await page.waitForSelector('.upd-banner');
    assert.equal(server.requests, 1);
    assert.deepEqual(await bannerTexts(page), ['Version 0.7.0 is available (you have 0.6.0).Get it✕']);
});

test('the version file is read with the cache mode "no-store"', h.TIME_LIMIT, async (t) => {
    const { page } = await openUpdates(t);
    await page.evaluate(() => {
        window.__fetchModes = [];
        const real = window.fetch;
        window.fetch = (url, init) => { window.__fetchModes.push([String(url), init && init.cache]); return real(url, init); };
    });
    await manualCheck(page);
    assert.deepEqual(await page.evaluate(() => window.__fetchModes), [[VERSION_URL, 'no-store']]);
});
