'use strict';
// The render flow: "Make video" with the re-time question, the request, the rendering view and its
// events, cancelling, the result views and the two ways of starting over.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const h = require('./harness');
const support = require('./options_support');

let browser;
before(async () => { browser = await h.launch(); }, h.TIME_LIMIT);
after(async () => { await browser.close(); }, h.TIME_LIMIT);

function open(t, options = {}) {
    return support.open(browser, t, options, {
        cancel_render: { value: null },
        'opener.revealItemInDir': { value: null },
        // The page state at the moment the request is sent; the render itself runs on.
        start_render: {
            fn: () => {
                window.__atRequest = {
                    view: document.body.dataset.view,
                    total: document.getElementById('total-line').textContent,
                    details: Array.from(document.querySelectorAll('#shots .detail')).map((d) => d.textContent),
                    note: document.getElementById('fps-note').textContent,
                    modals: document.querySelectorAll('.modal').length,
                };
                return new Promise(() => {});
            },
        },
    });
}

const { acts, choose } = support;
const requests = async (shell) => (await shell.calls('start_render')).map((c) => c.args.opts);
const atRequest = (page) => page.evaluate(() => window.__atRequest);

// The settings view as the person sees it.
const settingsOf = (page) => page.evaluate(() => ({
    rows: Array.from(document.querySelectorAll('#shots li.shot')).map((r) => r.textContent),
    fps: document.getElementById('fps').value,
    size: document.getElementById('size').value,
    output: document.getElementById('output').value,
    audio: document.getElementById('audio-name').textContent,
    total: document.getElementById('total-line').textContent,
}));

async function makeVideo(page) {
    await page.click('#render');
    await h.settle(page);
}

// The re-time question as it is on show: null when there is none.
const question = (page) => page.evaluate(() => {
    const layers = document.querySelectorAll('.modal');
    if (!layers.length) return null;
    const card = layers[0].querySelector('[role=dialog]');
    return {
        layers: layers.length,
        label: card.getAttribute('aria-label'),
        heading: card.querySelector('h2').textContent,
        lines: Array.from(card.querySelectorAll('p')).map((p) => p.textContent),
        items: Array.from(card.querySelectorAll('li')).map((li) => li.textContent),
        buttons: Array.from(card.querySelectorAll('button')).map((b) => b.textContent + (b.classList.contains('primary') ? ' [primary]' : '')),
    };
});

const answer = async (page, text) => {
    await page.click('.modal button:text-is("' + text + '")');
    await h.settle(page);
};

const SEQ = h.sequence({ dir: '/s/intro', end: 48, count: 48 });
const BEACH = h.video({ file: '/c/beach.mp4', fpsNum: 25, duration: 4.0 });

// A 48-frame sequence and a 4 s clip of 25 fps, in a video of 24 fps picked by the person.
async function mixedRates(t) {
    const ctx = await open(t);
    await h.dropShots(ctx, [SEQ, BEACH]);
    assert.equal(await ctx.page.$eval('#fps', (s) => s.value), '25/1');
    await choose(ctx.page, 'fps', '24 fps');
    return ctx;
}

// -------------------------------------------------------------------------------------------------
// The re-time question

test('the re-time question: its texts for one clip and for several', h.TIME_LIMIT, async (t) => {
    const ctx = await mixedRates(t);
    const { page } = ctx;
    await makeVideo(page);
    assert.deepEqual(await question(page), {
        layers: 1,
        label: 'Different frame rates',
        heading: 'Different frame rates',
        lines: ['The finished video is 24 fps, but this clip isn\'t:',
            'Re-timing repeats (or drops) frames so each clip keeps its real speed and length. If you keep the clips\' ' +
            'frames as they are, every frame is used once at 24 fps, so those clips will play faster or slower than they ' +
            'should. Mixing frame rates is best avoided.'],
        items: ['beach.mp4: 25 fps'],
        buttons: ['Cancel', 'Keep their frames (timing will be off)', 'Re-time to 24 fps [primary]'],
    });
    assert.equal(await page.$eval('.modal [role=dialog]', (c) => c.getAttribute('aria-modal')), 'true');
    await ctx.screenshot('render-question');
    await answer(page, 'Cancel');
    await h.dropShots(ctx, [h.video({ file: '/c/talk.mov', fpsNum: 30000, fpsDen: 1001, duration: 2.0 }),
        h.video({ file: '/c/drone.mp4', fpsNum: 24, duration: 2.0 })]);
    await choose(page, 'fps', '30 fps');
    await makeVideo(page);
    const q = await question(page);
    assert.equal(q.lines[0], 'The finished video is 30 fps, but these clips aren\'t:');
    assert.deepEqual(q.items, ['beach.mp4: 25 fps', 'talk.mov: 29.97 fps', 'drone.mp4: 24 fps']);
    assert.deepEqual(q.buttons, ['Cancel', 'Keep their frames (timing will be off)', 'Re-time to 30 fps [primary]']);
    assert.match(q.lines[1], / used once at 30 fps, /);
});

test('the re-time question: clicks beside it do nothing, it keeps the report dialog shut, Escape is "Cancel"', h.TIME_LIMIT, async (t) => {
    const ctx = await mixedRates(t);
    const { page, shell } = ctx;
    await makeVideo(page);
    await page.mouse.click(4, 4);
    await page.mouse.click(550, 870);
    await page.evaluate(() => document.getElementById('report-bug').click());
    await h.settle(page);
    assert.equal((await question(page)).layers, 1);
    assert.equal(await page.$$eval('[role=dialog]', (d) => d.length), 1);
    assert.equal((await shell.calls('start_render')).length, 0);
    // Closing the question by its key answers it as "Cancel" does: nothing is sent.
    await page.keyboard.press('Escape');
    await h.settle(page);
    assert.equal(await question(page), null);
    assert.equal(await h.view(page), 'ready');
    assert.equal(await page.evaluate(() => retimeChoice), null);
    assert.equal((await shell.calls('start_render')).length, 0);
});

// Where the keyboard is: the text of the focused button, marked when it is inside the question.
const focused = (page) => page.evaluate(() => {
    const e = document.activeElement;
    return (e.closest('.modal') ? 'in: ' : 'out: ') + (e.id ? '#' + e.id : e.textContent);
});

test('the re-time question keeps the keyboard: it starts on the first button, Tab cycles inside, focus comes back', h.TIME_LIMIT, async (t) => {
    const ctx = await mixedRates(t);
    const { page, shell } = ctx;
    await page.focus('#render');
    await page.keyboard.press('Enter');
    await h.settle(page);
    assert.equal((await question(page)).layers, 1);
    assert.equal(await focused(page), 'in: Cancel');
    const walk = [];
    for (let i = 0; i < 4; i++) {
        await page.keyboard.press('Tab');
        walk.push(await focused(page));
    }
    for (let i = 0; i < 2; i++) {
        await page.keyboard.press('Shift+Tab');
        walk.push(await focused(page));
    }
    assert.deepEqual(walk, ['in: Keep their frames (timing will be off)', 'in: Re-time to 24 fps', 'in: Cancel',
        'in: Keep their frames (timing will be off)', 'in: Cancel', 'in: Re-time to 24 fps']);
    // What lies behind the layer cannot take the focus.
    await page.evaluate(() => document.getElementById('report-bug').focus());
    assert.equal(await focused(page), 'in: Re-time to 24 fps');
    await page.keyboard.press('Tab');
    assert.equal(await focused(page), 'in: Cancel');
    await page.keyboard.press('Enter');
    await h.settle(page);
    assert.equal(await question(page), null);
    assert.equal(await page.$$eval('[role=dialog]', (d) => d.length), 0);
    // Answered, the keyboard is back on "Make video".
    assert.equal(await focused(page), 'out: #render');
    await page.keyboard.press('Enter');
    await h.settle(page);
    await page.keyboard.press('Tab');
    await page.keyboard.press('Enter');
    await h.settle(page);
    assert.equal((await requests(shell)).length, 1);
    assert.equal((await requests(shell))[0].retime, false);
});

test('"Cancel" sends nothing and leaves the settings as they were', h.TIME_LIMIT, async (t) => {
    const ctx = await mixedRates(t);
    const { page, shell } = ctx;
    await makeVideo(page);
    await answer(page, 'Cancel');
    assert.equal(await question(page), null);
    assert.equal(await h.view(page), 'ready');
    assert.equal((await shell.calls('start_render')).length, 0);
    assert.equal(await page.evaluate(() => retimeChoice), null);
    assert.match(await h.text(page, '#fps-note'), /When you make the video you'll be asked whether to re-time them to 24 fps\.$/);
    assert.deepEqual(await acts(page), ['Added 2 shots (sequence, video)']);
    // Asked again next time.
    await makeVideo(page);
    assert.notEqual(await question(page), null);
});

const RETIME_CASES = [
    // 48 frames (2.0 s) and the 4 s clip: re-timed 96 frames at 24 fps, kept 100 frames.
    { button: 'Re-time to 24 fps', retime: true, clip: '4.0 s', total: '6.0 seconds in total',
        note: 'They will be re-timed to 24 fps: frames are repeated or dropped so they keep their real speed.' },
    { button: 'Keep their frames (timing will be off)', retime: false, clip: '4.2 s', total: '6.2 seconds in total',
        note: 'Their frames will be used as they are, so they will play faster or slower than they should.' },
];

for (const c of RETIME_CASES) {
    test('"' + c.button + '": the lengths are redrawn before the request, which carries retime ' + c.retime, h.TIME_LIMIT, async (t) => {
        const ctx = await mixedRates(t);
        const { page, shell } = ctx;
        assert.equal(await h.text(page, '#total-line'), '6.0 seconds in total');
        await makeVideo(page);
        await answer(page, c.button);
        await shell.waitForCall('start_render');
        const seen = await atRequest(page);
        assert.deepEqual(seen, {
            view: 'rendering',
            total: c.total,
            details: ['48 frames · 1920 × 1080 · 2.0 s', 'Video · 1920 × 1080 · 25 fps · ' + c.clip],
            note: 'A video clip isn\'t 24 fps: beach.mp4 (25 fps). ' + c.note,
            modals: 0,
        });
        assert.equal((await requests(shell))[0].retime, c.retime);
        // After the render ends, the next one is not asked again.
        await shell.emit('render-cancelled', null);
        await makeVideo(page);
        assert.equal(await question(page), null);
        const sent = await requests(shell);
        assert.deepEqual(sent.map((o) => o.retime), [c.retime, c.retime]);
    });
}

test('the answer is forgotten when shots, seconds or the rate change, and kept for size, quality, 360° and soundtrack', h.TIME_LIMIT, async (t) => {
    const ctx = await mixedRates(t);
    const { page, shell } = ctx;
    await h.dropShots(ctx, [h.slideshow({ dir: '/p/trip' })]);
    let asked = 0;
    // Renders, answering "Keep their frames" when asked; returns whether the question came.
    const render = async () => {
        await makeVideo(page);
        const q = await question(page);
        if (q) {
            asked++;
            await answer(page, 'Keep their frames (timing will be off)');
        }
        await shell.emit('render-cancelled', null);
        return !!q;
    };
    assert.equal(await render(), true);
    const keeps = [
        ['a size', () => choose(page, 'size', '720p — 1280 × 720')],
        ['a quality step', async () => { await page.focus('#quality'); await page.keyboard.press('ArrowLeft'); }],
        ['a soundtrack', async () => { await shell.dropFiles(['/m/song.mp3']); await h.settle(page); }],
        ['360°', async () => { await page.click('#advanced'); await page.click('#sphere'); await h.settle(page); }],
    ];
    for (const [what, change] of keeps) {
        await change();
        assert.equal(await render(), false, what);
    }
    const forgets = [
        ['the rate', () => choose(page, 'fps', '30 fps')],
        ['a slideshow\'s seconds', async () => {
            await page.fill('#shots li.shot:nth-child(3) input.hold', '2');
            await page.keyboard.press('Tab');
            await h.settle(page);
        }],
        ['a move', () => page.click('li.shot[data-id="2"] button[title="Move up"]')],
        ['sorting', () => page.click('#sort-name')],
        ['an added shot', () => h.dropShots(ctx, [h.sequence({ dir: '/s/more' })])],
        ['a removal', () => page.click('li.shot[data-id="4"] button[title="Remove this shot"]')],
    ];
    for (const [what, change] of forgets) {
        await change();
        await h.settle(page);
        assert.equal(await page.evaluate(() => retimeChoice), null, what);
        assert.equal(await render(), true, what);
    }
    assert.equal(asked, 1 + forgets.length);
    assert.ok((await requests(shell)).every((o) => o.retime === false));
});

test('clips that match the rate: no question, retime sent as true', h.TIME_LIMIT, async (t) => {
    const ctx = await open(t);
    const { page, shell } = ctx;
    // 25.005 is within 0.01 of 25; a clip of unknown rate never differs.
    await h.dropShots(ctx, [BEACH, h.video({ file: '/c/b.mp4', fpsNum: 25005, fpsDen: 1000 }),
        h.video({ file: '/c/c.mp4', fpsNum: 0, fpsDen: 0, duration: 1.0 })]);
    await makeVideo(page);
    assert.equal(await question(page), null);
    assert.equal((await requests(shell))[0].retime, true);
});

// -------------------------------------------------------------------------------------------------
// The request

test('the request carries the shots with their seconds, the rate, quality, size, path, soundtrack and 360°', h.TIME_LIMIT, async (t) => {
    const ctx = await open(t);
    const { page, shell } = ctx;
    const seq = h.sequence({ dir: '/s/intro', width: 1919, height: 1079 });
    const show = h.slideshow({ dir: '/p/trip', width: 1919, height: 1079 });
    await h.dropShots(ctx, [seq, show]);
    await page.fill('input.hold', '1.5');
    await page.keyboard.press('Tab');
    await choose(page, 'fps', '29.97 fps');
    await shell.dropFiles(['/m/song.mp3']);
    await h.settle(page);
    await makeVideo(page);
    assert.deepEqual((await requests(shell))[0], {
        cells: [seq, Object.assign({}, show, { hold: 1.5 })],
        fpsNum: 30000, fpsDen: 1001, crf: 19, outWidth: 1920, outHeight: 1080,
        output: '/s/intro/Combined.mp4', audio: '/m/song.mp3', retime: true, spherical: false,
    });
    assert.deepEqual((await acts(page)).slice(-1), ['Render started (2 shots)']);
    await shell.emit('render-cancelled', null);

    // Every quality step, a chosen size and path, no soundtrack, one shot.
    await page.click('li.shot[data-id="2"] button[title="Remove this shot"]');
    await page.click('#remove-audio');
    await choose(page, 'size', '720p — 1282 × 720');
    await shell.on('dialog.save', { value: '/out/a very long folder name/with more/film.mov' });
    await page.click('#change-output');
    await h.settle(page);
    await page.focus('#quality');
    await page.keyboard.press('Home');
    const crfs = [];
    for (let step = 0; step < 5; step++) {
        await makeVideo(page);
        const sent = (await requests(shell)).pop();
        crfs.push(sent.crf);
        assert.deepEqual([sent.outWidth, sent.outHeight, sent.output, sent.audio, sent.cells.length],
            [1282, 720, '/out/a very long folder name/with more/film.mov.mp4', null, 1]);
        assert.deepEqual((await acts(page)).slice(-1), ['Render started (1 shot)']);
        await shell.emit('render-cancelled', null);
        await page.focus('#quality');
        await page.keyboard.press('ArrowRight');
    }
    assert.deepEqual(crfs, [28, 23, 19, 16, 12]);
});

test('360° request: spherical, the 360° size and the "_360" path', h.TIME_LIMIT, async (t) => {
    const ctx = await open(t, { storage: { 'rsm.advanced': '1' } });
    const { page, shell } = ctx;
    await h.dropShots(ctx, [h.sequence({ dir: '/pano', width: 4000, height: 2100, defaultOutput: '/pano/frame (3).mp4' })]);
    await page.click('#sphere');
    await shell.waitForCall('suggest_output');
    await h.settle(page);
    await makeVideo(page);
    const [sent] = await requests(shell);
    assert.deepEqual([sent.spherical, sent.outWidth, sent.outHeight, sent.output], [true, 3840, 1920, '/pano/frame_360.mp4']);
    await shell.emit('render-cancelled', null);
    await choose(page, 'size', 'Same as the first shot (4000 × 2100)');
    await makeVideo(page);
    const last = (await requests(shell)).pop();
    assert.deepEqual([last.spherical, last.outWidth, last.outHeight], [true, 4000, 2100]);
});

test('a rejected request: its text, the failed view, and "Back" to the settings unchanged', h.TIME_LIMIT, async (t) => {
    const ctx = await open(t, { rules: { start_render: { reject: 'A render is already running.' } } });
    const { page, shell } = ctx;
    await h.dropShots(ctx, [SEQ, h.video({ file: '/c/a.mp4', fpsNum: 24 })]);
    await shell.dropFiles(['/m/song.mp3']);
    await choose(page, 'size', '720p — 1280 × 720');
    const settings = () => settingsOf(page);
    const before = await settings();
    await makeVideo(page);
    assert.equal(await h.view(page), 'failed');
    assert.equal(await h.text(page, '#error-text'), 'A render is already running.');
    assert.deepEqual((await acts(page)).slice(-1), ['Render started (2 shots)']);
    assert.deepEqual(await page.evaluate(() => window.__encoder), []);
    await page.click('#back');
    assert.equal(await h.view(page), 'ready');
    assert.deepEqual(await settings(), before);
});

// -------------------------------------------------------------------------------------------------
// The rendering view and the render's events

const PROGRESS_CASES = [
    [{ frame: 120, total: 240 }, 50],
    [{ frame: 300, total: 240 }, 100],
    [{ frame: 240, total: 240 }, 100],
    [{ frame: 239, total: 240 }, 100], // 99.58
    [{ frame: 1, total: 8 }, 13], // 12.5: a half goes up
    [{ frame: 1, total: 200 }, 1], // 0.5
    [{ frame: 1, total: 3 }, 33],
    [{ frame: 0, total: 240 }, 0],
];

test('progress: the rounded percentage in the bar and the text, never above 100', h.TIME_LIMIT, async (t) => {
    const ctx = await mixedRates(t);
    const { page, shell } = ctx;
    await makeVideo(page);
    await answer(page, 'Re-time to 24 fps');
    assert.equal(await h.view(page), 'rendering');
    assert.equal(await page.$eval('#bar-fill', (b) => b.style.width), '0%');
    assert.equal(await h.text(page, '#progress-text'), 'Starting…');
    for (const [payload, p] of PROGRESS_CASES) {
        await shell.emit('render-progress', payload);
        assert.deepEqual(await page.evaluate(() => [document.getElementById('bar-fill').style.width,
            document.getElementById('progress-text').textContent]), [p + '%', 'Making the video… ' + p + '%'], JSON.stringify(payload));
    }
    // Half filled: the fill eases to half the bar's width.
    await shell.emit('render-progress', { frame: 120, total: 240 });
    await page.waitForFunction(() => document.getElementById('bar-fill').getAnimations().length === 0, null, { polling: 50 });
    const [fill, bar] = await page.$eval('#bar-fill', (b) => [b.getBoundingClientRect().width, b.parentElement.getBoundingClientRect().width]);
    assert.ok(Math.abs(fill - bar / 2) < 1, fill + ' of ' + bar);
    assert.equal(await page.$eval('#bar-fill', (b) => getComputedStyle(b).transitionDuration), '0.15s');
    await ctx.screenshot('render-progress');
    // Stage texts are shown as they come.
    for (const stage of ['Preparing picture 3 of 5…', 'Making the video…']) {
        await shell.emit('render-stage', stage);
        assert.equal(await h.text(page, '#progress-text'), stage);
    }
    assert.equal(await h.view(page), 'rendering');
});

test('"Cancel" asks the native side each time; the view waits for "render-cancelled"', h.TIME_LIMIT, async (t) => {
    const ctx = await mixedRates(t);
    const { page, shell } = ctx;
    await shell.dropFiles(['/m/song.mp3']);
    await h.settle(page);
    await choose(page, 'size', '480p — 854 × 480');
    const settings = () => settingsOf(page);
    await makeVideo(page);
    await answer(page, 'Keep their frames (timing will be off)');
    const before = await settings();
    await page.click('#cancel');
    await page.click('#cancel');
    const calls = await shell.waitForCall('cancel_render', 2);
    assert.deepEqual(calls.map((c) => c.args), [null, null]);
    assert.equal(await h.view(page), 'rendering');
    await shell.emit('render-cancelled', 'ignored');
    assert.equal(await h.view(page), 'ready');
    assert.deepEqual(await settings(), before);
    assert.deepEqual((await acts(page)).slice(-2), ['Render started (2 shots)', 'Render cancelled']);
});

test('done: the whole path, "Show in folder", and "Make another" drops the soundtrack', h.TIME_LIMIT, async (t) => {
    const ctx = await mixedRates(t);
    const { page, shell } = ctx;
    await shell.dropFiles(['/m/song.mp3']);
    await h.settle(page);
    await makeVideo(page);
    await answer(page, 'Re-time to 24 fps');
    await shell.emit('render-progress', { frame: 240, total: 240 });
    const long = '/home/someone/Videos/a rather long folder name for a film/beach and intro (2).mp4';
    await shell.emit('render-done', long);
    assert.equal(await h.view(page), 'done');
    assert.equal(await h.text(page, '#done-path'), long);
    assert.equal(await page.evaluate(() => lastOutput), long);
    assert.deepEqual(await page.$eval('#done-path', (e) => [getComputedStyle(e).wordBreak, getComputedStyle(e).userSelect]), ['break-all', 'text']);
    assert.deepEqual((await acts(page)).slice(-1), ['Render finished']);
    await ctx.screenshot('render-done');
    await page.click('#reveal');
    const [reveal] = await shell.waitForCall('opener.revealItemInDir');
    assert.equal(reveal.args, long);
    assert.equal(await h.view(page), 'done');

    await page.click('#again');
    assert.equal(await h.view(page), 'empty');
    assert.equal(await page.evaluate(() => audio), null);
    await h.dropShots(ctx, [h.sequence({ dir: '/s/next' })]);
    assert.equal(await h.text(page, '#audio-name'), 'No audio. You can also drop an audio file onto this window.');
    // The next render starts from an empty bar.
    await makeVideo(page);
    assert.equal(await page.$eval('#bar-fill', (b) => b.style.width), '0%');
    assert.equal(await h.text(page, '#progress-text'), 'Starting…');
});

const ERROR_CASES = [
    { payload: '', shown: 'The encoder stopped unexpectedly.', noted: '' },
    { payload: null, shown: 'The encoder stopped unexpectedly.', noted: '' },
    {
        payload: 'Couldn\'t use the picture "b.png":\nb.png: Invalid data found when processing input',
        shown: 'Couldn\'t use the picture "b.png":\nb.png: Invalid data found when processing input',
        noted: 'Couldn\'t use the picture "b.png":\nb.png: Invalid data found when processing input',
    },
];

test('a failed render: the encoder\'s text with its line breaks, or the fallback text; the report gets the text', h.TIME_LIMIT, async (t) => {
    const ctx = await mixedRates(t);
    const { page, shell } = ctx;
    for (const c of ERROR_CASES) {
        await makeVideo(page);
        if (await question(page)) await answer(page, 'Re-time to 24 fps');
        await shell.emit('render-error', c.payload);
        assert.equal(await h.view(page), 'failed');
        assert.equal(await h.text(page, '#error-text'), c.shown);
        assert.equal(await page.$eval('#error-text', (e) => e.innerText.split('\n').length), c.shown.split('\n').length);
        assert.equal(await page.evaluate(() => window.__encoder.pop()), c.noted);
        assert.deepEqual((await acts(page)).slice(-1), ['Render failed']);
        if (c.payload === '') await ctx.screenshot('render-failed');
        await page.click('#back');
        assert.equal(await h.view(page), 'ready');
    }
    // An event acts in whatever view the page is in; "Back" without shots goes to the drop zone.
    await page.click('#clear');
    await shell.emit('render-error', 'late');
    assert.equal(await h.view(page), 'failed');
    await page.click('#back');
    assert.equal(await h.view(page), 'empty');
});

// -------------------------------------------------------------------------------------------------
// A render the page did not start: the window loads the page afresh while a render runs on, and
// the native side repeats the render's stage and progress to the new page.

const FRESH_ENDS = [
    { event: 'render-cancelled', payload: null, view: 'empty', focus: 'pick-folder', act: 'Render cancelled' },
    { event: 'render-done', payload: '/v/film.mp4', view: 'done', focus: 'reveal', act: 'Render finished' },
    { event: 'render-error', payload: 'Conversion failed!', view: 'failed', focus: 'report-failed', act: 'Render failed' },
];

test('a fresh page shows the running render at its first report, with Cancel focused, and its end', h.TIME_LIMIT, async (t) => {
    for (const c of FRESH_ENDS) {
        await t.test(c.event, async (st) => {
            const ctx = await open(st);
            const { page, shell } = ctx;
            await page.evaluate(() => { document.getElementById('progress-text').textContent = 'left over'; });
            await shell.emit('render-stage', 'Preparing picture 3 of 10…');
            assert.deepEqual(await page.evaluate(() => [document.body.dataset.view, document.activeElement.id,
                document.getElementById('progress-text').textContent, document.getElementById('bar-fill').style.width]),
            ['rendering', 'cancel', 'Preparing picture 3 of 10…', '0%']);
            await shell.emit('render-progress', { frame: 30, total: 120 });
            assert.equal(await h.text(page, '#progress-text'), 'Making the video… 25%');
            await page.keyboard.press('Enter');
            await shell.waitForCall('cancel_render');
            await shell.emit(c.event, c.payload);
            assert.deepEqual(await page.evaluate(() => [document.body.dataset.view, document.activeElement.id]), [c.view, c.focus]);
            assert.deepEqual(await acts(page), [c.act]);
            assert.equal((await shell.calls('start_render')).length, 0);
        });
    }
    // A first report that is progress alone shows the view just the same.
    const { page, shell } = await open(t);
    await shell.emit('render-progress', { frame: 1, total: 2 });
    assert.deepEqual(await page.evaluate(() => [document.body.dataset.view, document.activeElement.id,
        document.getElementById('progress-text').textContent]), ['rendering', 'cancel', 'Making the video… 50%']);
});

test('the keyboard follows the views: Cancel while rendering, then the first control of the view it leads to', h.TIME_LIMIT, async (t) => {
    const ctx = await open(t);
    const { page, shell } = ctx;
    await h.dropShots(ctx, [SEQ]);
    const focused = () => page.evaluate(() => [document.body.dataset.view, document.activeElement.id]);
    await page.focus('#render');
    await page.keyboard.press('Enter');
    await h.settle(page);
    assert.deepEqual(await focused(), ['rendering', 'cancel']);
    await shell.emit('render-done', '/s/intro/frame.mp4');
    assert.deepEqual(await focused(), ['done', 'reveal']);
    await page.keyboard.press('Tab');
    await page.keyboard.press('Enter');
    assert.deepEqual(await focused(), ['empty', 'pick-folder']);
    // Keys go on from there, not from the footer.
    await page.keyboard.press('Tab');
    assert.deepEqual(await focused(), ['empty', 'pick-file']);
    // A cancelled render returns to the settings' first control; a view change that leaves the
    // focused control on show does not move it.
    await h.dropShots(ctx, [SEQ]);
    await page.focus('#render');
    await page.keyboard.press('Enter');
    await h.settle(page);
    await shell.emit('render-cancelled', null);
    assert.deepEqual(await focused(), ['ready', 'add-files']);
    await page.focus('#advanced');
    await page.click('#render');
    await h.settle(page);
    assert.deepEqual(await focused(), ['rendering', 'cancel']);
    await page.focus('#advanced');
    await shell.emit('render-error', 'broken');
    assert.deepEqual(await focused(), ['failed', 'advanced']);
});

// -------------------------------------------------------------------------------------------------
// Starting over

test('"Start over" clears the shots and the person\'s choices but keeps the soundtrack and the switches', h.TIME_LIMIT, async (t) => {
    const ctx = await open(t, { storage: { 'rsm.advanced': '1' } });
    const { page, shell } = ctx;
    await h.dropShots(ctx, [SEQ, BEACH]);
    await shell.dropFiles(['/m/song.mp3']);
    await h.settle(page);
    await choose(page, 'fps', '24 fps');
    await choose(page, 'size', '720p — 1280 × 720');
    await shell.on('dialog.save', { value: '/out/mine.mp4' });
    await page.click('#change-output');
    await page.focus('#quality');
    await page.keyboard.press('End');
    await makeVideo(page);
    await answer(page, 'Keep their frames (timing will be off)');
    await shell.emit('render-cancelled', null);

    await page.click('#clear');
    assert.equal(await h.view(page), 'empty');
    assert.deepEqual(await page.evaluate(() => [cells.length, fpsTouched, sizeTouched, outputCustom, retimeChoice]),
        [0, false, false, false, null]);
    // Still as they were: soundtrack, rate, quality, the advanced switch, the path text.
    assert.deepEqual(await page.evaluate(() => audio), { path: '/m/song.mp3', duration: 10 });
    assert.equal(await page.$eval('#fps', (s) => s.value), '24/1');
    assert.equal(await h.text(page, '#quality-label'), 'Maximum');
    assert.equal(await page.$eval('#advanced', (e) => e.checked), true);
    assert.equal(await page.evaluate(() => outputPath), '/out/mine.mp4');

    // New shots: the rate, size and path are chosen afresh; the soundtrack is still named.
    await h.dropShots(ctx, [h.video({ file: '/c/fifty.mp4', fpsNum: 50, duration: 2.0 })]);
    assert.equal(await page.$eval('#fps', (s) => s.value), '50/1');
    assert.equal(await page.$eval('#size', (s) => s.value), 'src');
    assert.equal(await page.evaluate(() => outputPath), '/c/fifty.mp4');
    assert.equal(await h.text(page, '#audio-name'), 'song.mp3 · 10.0 s');
    assert.deepEqual((await page.$$eval('#shots li.shot', (r) => r.map((x) => Number(x.dataset.id)))), [3]);
    await makeVideo(page);
    const sent = (await requests(shell)).pop();
    assert.deepEqual([sent.audio, sent.crf, sent.retime], ['/m/song.mp3', 12, true]);
});
