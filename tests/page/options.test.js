'use strict';
// The render options that follow the shots: shot lengths, frame rates, video sizes, 360° output
// and the length note. Quality, the soundtrack and the output path: soundtrack_output.test.js.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const h = require('./harness');
const support = require('./options_support');

let browser;
before(async () => { browser = await h.launch(); }, h.TIME_LIMIT);
after(async () => { await browser.close(); }, h.TIME_LIMIT);

const open = (t, options) => support.open(browser, t, options);
const { acts, choose, note, noteText, sphereOn } = support;

const options = (page, id) => page.$$eval('#' + id + ' option', (o) => o.map((x) => [x.value, x.text]));
const value = (page, id) => page.$eval('#' + id, (s) => s.value);
const ddText = (page, id) => page.$eval('#' + id + ' + .dd .dd-text', (e) => e.textContent);

// -------------------------------------------------------------------------------------------------
// Shot lengths

test('shot lengths: the page counts the frames of every row of the table shared with the native side', h.TIME_LIMIT, async (t) => {
    const table = JSON.parse(fs.readFileSync(path.join(__dirname, 'frame_counts.json'), 'utf8'));
    assert.ok(table.length > 0);
    const { page } = await open(t);
    // retime true is what the render is sent both before the question is answered and after
    // "Re-time": both must count the same.
    const got = await page.evaluate((rows) => rows.map((c) => {
        setFps(c.fpsNum, c.fpsDen);
        return (c.retime ? [true, null] : [false]).map((choice) => {
            retimeChoice = choice;
            const entry = { info: c.cell };
            return { choice, frames: cellFrames(entry), seconds: cellSeconds(entry) };
        });
    }), table);
    table.forEach((c, i) => {
        for (const g of got[i]) {
            assert.equal(g.frames, c.frames, c.name + ' (retimeChoice ' + g.choice + ')');
            assert.equal(g.seconds, c.frames / (c.fpsNum / c.fpsDen), c.name + ': seconds');
        }
    });
});

test('shot lengths in the rows and the total follow the rate, the seconds per picture and the re-time answer', h.TIME_LIMIT, async (t) => {
    const ctx = await open(t);
    const { page } = ctx;
    const show = h.slideshow({ dir: '/p/trip' });
    await h.dropShots(ctx, [h.sequence({ end: 48, count: 48 }), show, h.video({ file: '/c/beach.mp4', fpsNum: 25, duration: 4.0 })]);
    // The clip set the rate to 25: 48 frames, 3 × 3 s and 4 s.
    const details = () => page.$$eval('#shots .detail', (d) => d.map((x) => x.textContent));
    assert.deepEqual(await details(), ['48 frames · 1920 × 1080 · 1.9 s', '3 pictures · 1920 × 1080 · 9.0 s',
        'Video · 1920 × 1080 · 25 fps · 4.0 s']);
    assert.equal(await h.text(page, '#total-line'), '14.9 seconds in total');
    await choose(page, 'fps', '12 fps');
    assert.deepEqual(await details(), ['48 frames · 1920 × 1080 · 4.0 s', '3 pictures · 1920 × 1080 · 9.0 s',
        'Video · 1920 × 1080 · 25 fps · 4.0 s']);
    // Keeping the clip's frames: 100 frames at 12 fps.
    await page.evaluate(() => { retimeChoice = false; renderAll(); });
    assert.equal((await details())[2], 'Video · 1920 × 1080 · 25 fps · 8.3 s');
    assert.equal(await h.text(page, '#total-line'), '21.3 seconds in total');
    await page.fill('#shots li.shot:nth-child(2) input.hold', '1.3');
    await page.keyboard.press('Tab');
    await h.settle(page);
    // round(3 × 1.3 × 12) = 47 frames; the seconds changed, so the answer is forgotten.
    assert.deepEqual(await details(), ['48 frames · 1920 × 1080 · 4.0 s', '3 pictures · 1920 × 1080 · 3.9 s',
        'Video · 1920 × 1080 · 25 fps · 4.0 s']);
    assert.equal(await page.evaluate(() => retimeChoice), null);
});

// -------------------------------------------------------------------------------------------------
// Frame rates

const LOAD_RATES = [
    ['1/1', '1 fps'], ['2/1', '2 fps'], ['4/1', '4 fps'], ['8/1', '8 fps'], ['12/1', '12 fps'], ['15/1', '15 fps'],
    ['24000/1001', '23.976 fps'], ['24/1', '24 fps'], ['25/1', '25 fps'], ['30000/1001', '29.97 fps'], ['30/1', '30 fps'],
    ['50/1', '50 fps'], ['60/1', '60 fps'],
];

function withInserted(before, option) {
    const list = LOAD_RATES.slice();
    const i = before ? list.findIndex(([v]) => v === before) : list.length;
    list.splice(i, 0, option);
    return list;
}

const RATE_CASES = [
    { clip: [25, 1], selected: '25/1', list: LOAD_RATES },
    { clip: [24000, 1001], selected: '24000/1001', list: LOAD_RATES },
    { clip: [48, 1], selected: '48/1', list: withInserted('50/1', ['48/1', '48 fps']) },
    { clip: [60000, 1001], selected: '60000/1001', list: withInserted('60/1', ['60000/1001', '59.94 fps']) },
    { clip: [12500, 1000], selected: '12500/1000', list: withInserted('15/1', ['12500/1000', '12.5 fps']) },
    { clip: [120000, 1001], selected: '120000/1001', list: withInserted(null, ['120000/1001', '119.88 fps']) },
    // The texts are compared exactly: 50/2 is a new option although 25/1 is the same rate; it goes
    // before the first rate that is greater, after 25/1.
    { clip: [50, 2], selected: '50/2', list: withInserted('30000/1001', ['50/2', '25 fps']) },
];

for (const c of RATE_CASES) {
    test('a first clip of ' + c.clip.join('/') + ' selects "' + c.selected + '"', h.TIME_LIMIT, async (t) => {
        const ctx = await open(t);
        const { page } = ctx;
        await h.dropShots(ctx, [h.video({ fpsNum: c.clip[0], fpsDen: c.clip[1] })]);
        assert.deepEqual(await options(page, 'fps'), c.list);
        assert.equal(await value(page, 'fps'), c.selected);
        assert.equal(await ddText(page, 'fps'), c.list.find(([v]) => v === c.selected)[1]);
        assert.deepEqual(await page.$$eval('#fps + .dd .dd-item', (a) => a.map((i) => i.textContent)),
            c.list.map(([v, text]) => (v === c.selected ? '✓ ' : '') + text));
        assert.equal(await note(page, 'fps-note'), null);
    });
}

test('inserted rates stay; the person\'s rate holds against new clips until "Start over"', h.TIME_LIMIT, async (t) => {
    const ctx = await open(t);
    const { page } = ctx;
    await h.dropShots(ctx, [h.video({ file: '/c/a48.mp4', fpsNum: 48 })]);
    await choose(page, 'fps', '30 fps');
    await h.dropShots(ctx, [h.video({ file: '/c/b60.mp4', fpsNum: 60000, fpsDen: 1001 })]);
    assert.equal(await value(page, 'fps'), '30/1');
    await page.click('#clear');
    assert.deepEqual(await options(page, 'fps'), withInserted('50/1', ['48/1', '48 fps']));
    await h.dropShots(ctx, [h.video({ file: '/c/b60.mp4', fpsNum: 60000, fpsDen: 1001 })]);
    assert.equal(await value(page, 'fps'), '60000/1001');
    await h.dropShots(ctx, [h.video({ file: '/c/c48.mp4', fpsNum: 48 })]);
    // Adding re-chooses from the first clip; 48/1 was not inserted a second time.
    assert.equal(await value(page, 'fps'), '60000/1001');
    const list = await options(page, 'fps');
    assert.equal(list.filter(([v]) => v === '48/1').length, 1);
    assert.deepEqual(list.slice(-4), [['48/1', '48 fps'], ['50/1', '50 fps'], ['60000/1001', '59.94 fps'], ['60/1', '60 fps']]);
});

test('fpsLabel: three decimals at most, trailing zeros and point dropped', h.TIME_LIMIT, async (t) => {
    const { page } = await open(t);
    const cases = [
        [1, '1 fps'], [10, '10 fps'], [100, '100 fps'], [24000 / 1001, '23.976 fps'], [30000 / 1001, '29.97 fps'],
        [60000 / 1001, '59.94 fps'], [12.5, '12.5 fps'], [100.5, '100.5 fps'], [7.1249, '7.125 fps'], [0.25, '0.25 fps'],
    ];
    assert.deepEqual(await page.evaluate((list) => list.map(([r]) => fpsLabel(r)), cases), cases.map(([, text]) => text));
});

const FPS_NOTE_CASES = [
    {
        name: 'one clip',
        clips: [h.video({ file: '/c/a.mp4', fpsNum: 25 }), h.video({ file: '/c/b.mp4', fpsNum: 30 })],
        note: 'A video clip isn\'t 25 fps: b.mp4 (30 fps). When you make the video you\'ll be asked whether to re-time them to 25 fps.',
    },
    {
        name: 'two clips',
        clips: [h.video({ file: '/c/a.mp4', fpsNum: 25 }), h.video({ file: '/c/b.mp4', fpsNum: 30 }),
            h.video({ file: '/c/c.mov', fpsNum: 30000, fpsDen: 1001 })],
        note: '2 video clips aren\'t 25 fps: b.mp4 (30 fps), c.mov (29.97 fps). When you make the video you\'ll be asked whether to re-time them to 25 fps.',
    },
    {
        name: 'within 0.01 fps',
        clips: [h.video({ file: '/c/a.mp4', fpsNum: 25 }), h.video({ file: '/c/b.mp4', fpsNum: 25005, fpsDen: 1000 })],
        note: null,
    },
    {
        name: 'just beyond 0.01 fps',
        clips: [h.video({ file: '/c/a.mp4', fpsNum: 25 }), h.video({ file: '/c/b.mp4', fpsNum: 25011, fpsDen: 1000 })],
        note: 'A video clip isn\'t 25 fps: b.mp4 (25.011 fps). When you make the video you\'ll be asked whether to re-time them to 25 fps.',
    },
    {
        name: 'a clip of unknown rate',
        clips: [h.video({ file: '/c/a.mp4', fpsNum: 25 }), h.video({ file: '/c/b.mp4', fpsNum: 0, fpsDen: 0 })],
        note: null,
    },
];

test('the rate note: who, which clips, and the ending by the re-time answer', h.TIME_LIMIT, async (t) => {
    const ctx = await open(t);
    const { page } = ctx;
    for (const c of FPS_NOTE_CASES) {
        await h.dropShots(ctx, c.clips);
        assert.equal(await noteText(page, 'fps-note'), c.note, c.name);
        await page.click('#clear');
    }
    await h.dropShots(ctx, FPS_NOTE_CASES[1].clips);
    const endings = [
        [true, 'They will be re-timed to 25 fps: frames are repeated or dropped so they keep their real speed.'],
        [false, 'Their frames will be used as they are, so they will play faster or slower than they should.'],
        [null, 'When you make the video you\'ll be asked whether to re-time them to 25 fps.'],
    ];
    for (const [choice, ending] of endings) {
        await page.evaluate((c) => { retimeChoice = c; renderAll(); }, choice);
        assert.deepEqual(await note(page, 'fps-note'), {
            text: '2 video clips aren\'t 25 fps: b.mp4 (30 fps), c.mov (29.97 fps). ' + ending, info: false, error: false,
        });
    }
    // The person picking 30 fps: now a.mp4 and c.mov differ, and the answer is forgotten.
    await page.evaluate(() => { retimeChoice = false; });
    await choose(page, 'fps', '30 fps');
    assert.equal(await noteText(page, 'fps-note'), '2 video clips aren\'t 30 fps: a.mp4 (25 fps), c.mov (29.97 fps). ' +
        'When you make the video you\'ll be asked whether to re-time them to 30 fps.');
});

// -------------------------------------------------------------------------------------------------
// Video sizes

const SIZE_CASES = [
    {
        first: [1920, 1080], selected: 'src', sizeNote: null,
        list: [['src', 'Same as the first shot (1920 × 1080)'], ['2160', '4K (2160p) — 3840 × 2160'],
            ['1080', 'HD (1080p) — 1920 × 1080'], ['720', '720p — 1280 × 720'], ['480', '480p — 854 × 480']],
    },
    {
        first: [1919, 1079], selected: 'src',
        sizeNote: 'A shot is smaller than the 1920 × 1080 video, so it will be enlarged: bigger, but not sharper. ' +
            'For a sharp 1920 × 1080 video, make your pictures or frames at that size to begin with.',
        // 3841.78 → 3842, 1920.78 → 1921 → 1922, 1280.52 → 1281 → 1282, 853.68 → 854
        list: [['src', 'Same as the first shot (1920 × 1080)'], ['2160', '4K (2160p) — 3842 × 2160'],
            ['1080', 'HD (1080p) — 1922 × 1080'], ['720', '720p — 1282 × 720'], ['480', '480p — 854 × 480']],
    },
    {
        // An exact half goes up: 1001 × 480 / 960 = 500.5 gives 501, made even 502. The shot is
        // narrower than 1002 × 960 but not lower: no note.
        first: [1001, 960], selected: 'src', sizeNote: null,
        list: [['src', 'Same as the first shot (1002 × 960)'], ['2160', '4K (2160p) — 2252 × 2160'],
            ['1080', 'HD (1080p) — 1126 × 1080'], ['720', '720p — 752 × 720'], ['480', '480p — 502 × 480']],
    },
    {
        first: [6000, 4000], selected: '1080', sizeNote: null,
        list: [['src', 'Same as the first shot (6000 × 4000)'], ['2160', '4K (2160p) — 3240 × 2160'],
            ['1080', 'HD (1080p) — 1620 × 1080'], ['720', '720p — 1080 × 720'], ['480', '480p — 720 × 480']],
    },
];

for (const c of SIZE_CASES) {
    test('sizes for a first shot of ' + c.first.join(' × '), h.TIME_LIMIT, async (t) => {
        const ctx = await open(t);
        const { page } = ctx;
        await h.dropShots(ctx, [h.sequence({ width: c.first[0], height: c.first[1] })]);
        assert.deepEqual(await options(page, 'size'), c.list);
        assert.equal(await value(page, 'size'), c.selected);
        assert.equal(await ddText(page, 'size'), c.list.find(([v]) => v === c.selected)[1]);
        assert.equal(await noteText(page, 'size-note'), c.sizeNote);
        const [w, h2] = await page.evaluate(() => targetSize(document.getElementById('size').value));
        assert.equal(w % 2 + h2 % 2, 0);
    });
}

test('the size note counts shots smaller in both directions', h.TIME_LIMIT, async (t) => {
    const ctx = await open(t);
    const { page } = ctx;
    await h.dropShots(ctx, [
        h.sequence({ dir: '/s/a', width: 1920, height: 1080 }),
        h.sequence({ dir: '/s/b', width: 1000, height: 2400 }),
        h.sequence({ dir: '/s/c', width: 1280, height: 720 }),
    ]);
    assert.equal(await noteText(page, 'size-note'), 'A shot is smaller than the 1920 × 1080 video, so it will be enlarged: ' +
        'bigger, but not sharper. For a sharp 1920 × 1080 video, make your pictures or frames at that size to begin with.');
    await choose(page, 'size', '4K (2160p) — 3840 × 2160');
    assert.deepEqual(await note(page, 'size-note'), {
        text: '2 shots are smaller than the 3840 × 2160 video, so they will be enlarged: bigger, but not sharper. ' +
            'For a sharp 3840 × 2160 video, make your pictures or frames at that size to begin with.',
        info: false, error: false,
    });
    await choose(page, 'size', '480p — 854 × 480');
    assert.equal(await note(page, 'size-note'), null);
});

test('very large pictures: HD chosen by itself with the info note; the person\'s choices change the note', h.TIME_LIMIT, async (t) => {
    const ctx = await open(t);
    const { page } = ctx;
    await h.dropShots(ctx, [h.sequence({ width: 6000, height: 4000 })]);
    assert.equal(await value(page, 'size'), '1080');
    assert.deepEqual(await note(page, 'big-note'), {
        text: 'Your pictures are 6000 × 4000, bigger than 4K, so the video size has been set to HD (1080p) so it plays ' +
            'everywhere. You can change it above.',
        info: true, error: false,
    });
    await choose(page, 'size', 'Same as the first shot (6000 × 4000)');
    assert.deepEqual(await note(page, 'big-note'), {
        text: 'Your pictures are 6000 × 4000, bigger than 4K. Video this large often won\'t play smoothly, or at all, on ' +
            'many computers, phones and online players. HD (1080p) is the safe choice.',
        info: false, error: false,
    });
    await choose(page, 'size', '720p — 1080 × 720');
    assert.equal(await note(page, 'big-note'), null);
    // HD picked by the person is not the automatic choice: no note.
    await choose(page, 'size', 'HD (1080p) — 1620 × 1080');
    assert.equal(await note(page, 'big-note'), null);
    assert.equal(await page.evaluate(() => [sizeTouched, autoSized].join()), 'true,false');
});

const HUGE_CASES = [
    { shots: [[4096, 2304]], selected: 'src', big: null },
    { shots: [[4097, 2304]], selected: '1080', big: '4097 × 2304' },
    { shots: [[3840, 2160], [5000, 3000], [8000, 4000]], selected: '1080', big: '5000 × 3000' },
];

test('what counts as very large: above 4096 × 2304 pixels, the first such shot is named', h.TIME_LIMIT, async (t) => {
    const ctx = await open(t);
    const { page } = ctx;
    for (const c of HUGE_CASES) {
        await h.dropShots(ctx, c.shots.map(([width, height], i) => h.sequence({ dir: '/s/' + i, width, height })));
        assert.equal(await value(page, 'size'), c.selected, c.shots.join(' '));
        const big = await noteText(page, 'big-note');
        assert.equal(big && big.slice('Your pictures are '.length, 'Your pictures are '.length + c.big.length), c.big);
        await page.click('#clear');
    }
});

const SPHERE_CASES = [
    { first: [4000, 2000], selected: 'src', note: null },
    { first: [4030, 2000], selected: 'src', note: null },
    { first: [4050, 2000], selected: '360-3840', note: 'One shot isn\'t 2:1, so it will be stretched to fill the frame. If it isn\'t' },
    { first: [4000, 2100], selected: '360-3840', note: 'One shot isn\'t 2:1, so it will be stretched to fill the frame. If it isn\'t' },
];

test('360°: the 360° list, "src" only for a 2:1 first shot, and the 360° note', h.TIME_LIMIT, async (t) => {
    const ctx = await open(t);
    const { page } = ctx;
    for (const c of SPHERE_CASES) {
        await h.dropShots(ctx, [h.sequence({ width: c.first[0], height: c.first[1] })]);
        await sphereOn(page, true);
        assert.deepEqual(await options(page, 'size'), [
            ['src', 'Same as the first shot (' + c.first.join(' × ') + ')'], ['360-7680', '8K 360 — 7680 × 3840'],
            ['360-5760', '6K 360 — 5760 × 2880'], ['360-3840', '4K 360 — 3840 × 1920'], ['360-2880', '2.8K 360 — 2880 × 1440']]);
        assert.equal(await value(page, 'size'), c.selected, c.first.join(' × '));
        assert.equal(await noteText(page, 'sphere-note'), c.note &&
            '360° video must be 2:1 (like 3840 × 1920). ' + c.note + ' an equirectangular render, turn 360° off.');
        await sphereOn(page, false);
        assert.equal(await value(page, 'size'), 'src');
        assert.equal(await note(page, 'sphere-note'), null);
        await page.click('#clear');
    }
    await h.dropShots(ctx, [h.sequence({ dir: '/s/a', width: 4000, height: 2000 }), h.sequence({ dir: '/s/b', width: 1920, height: 1080 }),
        h.sequence({ dir: '/s/c', width: 800, height: 600 })]);
    await sphereOn(page, true);
    assert.equal(await noteText(page, 'sphere-note'), '360° video must be 2:1 (like 3840 × 1920). 2 shots aren\'t 2:1, so they ' +
        'will be stretched to fill the frame. If they aren\'t an equirectangular render, turn 360° off.');
    assert.deepEqual((await acts(page)).slice(-1), ['360 on']);
    await sphereOn(page, false);
    assert.deepEqual((await acts(page)).slice(-1), ['360 off']);
});

test('360°: a size picked by hand survives the switch when both lists have it', h.TIME_LIMIT, async (t) => {
    const ctx = await open(t);
    const { page } = ctx;
    await h.dropShots(ctx, [h.sequence({ width: 1920, height: 1080 })]);
    // Without a choice of the person's, the automatic choice follows the switch.
    await sphereOn(page, true);
    assert.equal(await value(page, 'size'), '360-3840');
    await sphereOn(page, false);
    assert.equal(await value(page, 'size'), 'src');
    // "src" picked by hand is in both lists.
    await choose(page, 'size', 'Same as the first shot (1920 × 1080)');
    await sphereOn(page, true);
    assert.equal(await value(page, 'size'), 'src');
    assert.equal(await ddText(page, 'size'), 'Same as the first shot (1920 × 1080)');
    await sphereOn(page, false);
    assert.equal(await value(page, 'size'), 'src');
    // "720" is only in the normal list: 360° chooses by itself, and back again the 360° id is gone too.
    await choose(page, 'size', '720p — 1280 × 720');
    await sphereOn(page, true);
    assert.equal(await value(page, 'size'), '360-3840');
    await choose(page, 'size', '6K 360 — 5760 × 2880');
    assert.deepEqual(await page.evaluate(() => targetSize('360-5760')), [5760, 2880]);
    await sphereOn(page, false);
    assert.equal(await value(page, 'size'), 'src');
});

test('360°: very large 2:1 pictures get neither HD nor the big-picture note', h.TIME_LIMIT, async (t) => {
    const ctx = await open(t);
    const { page } = ctx;
    await h.dropShots(ctx, [h.sequence({ width: 8000, height: 4000 })]);
    assert.equal(await value(page, 'size'), '1080');
    await sphereOn(page, true);
    assert.equal(await value(page, 'size'), 'src');
    assert.equal(await note(page, 'big-note'), null);
    assert.equal(await page.evaluate(() => hugeCell()), null);
    await sphereOn(page, false);
    assert.equal(await value(page, 'size'), '1080');
    assert.equal((await note(page, 'big-note')).info, true);
});

// -------------------------------------------------------------------------------------------------
// The length note

const LENGTH_CASES = [
    { rate: '24 fps', shots: [h.sequence({ end: 48, count: 48 })], secs: '2.0', count: 48, fl: '24 fps' },
    { rate: '12 fps', shots: [h.sequence({ end: 48, count: 48 })], secs: null },
    { rate: '25 fps', shots: [h.sequence({ end: 48, count: 48 })], secs: '1.9', count: 48, fl: '25 fps' },
    // 72 frames are 3.0 s: not below 3. 71 are 2.96 s, shown as 3.0.
    { rate: '24 fps', shots: [h.sequence({ end: 72, count: 72 })], secs: null },
    { rate: '24 fps', shots: [h.sequence({ end: 71, count: 71 })], secs: '3.0', count: 71, fl: '24 fps' },
    // {count} is the number of frames found, the length counts the frame numbers.
    { rate: '24 fps', shots: [h.sequence({ end: 48, count: 40, missing: 8 })], secs: '2.0', count: 40, fl: '24 fps' },
    { rate: '24 fps', shots: [h.sequence({ dir: '/s/a', end: 10, count: 10 }), h.sequence({ dir: '/s/b', end: 10, count: 10 })], secs: null },
    { rate: '24 fps', shots: [h.slideshow({ files: ['/p/a.jpg', '/p/b.jpg'], hold: 0.5 })], secs: null },
    { rate: '24 fps', shots: [h.video({ fpsNum: 24, duration: 1.0 })], secs: null },
];

test('the length note: one short sequence only', h.TIME_LIMIT, async (t) => {
    const ctx = await open(t);
    const { page } = ctx;
    for (const c of LENGTH_CASES) {
        await h.dropShots(ctx, c.shots);
        await choose(page, 'fps', c.rate);
        const expected = c.secs && 'This video will only be ' + c.secs + ' seconds long (' + c.count + ' frames at ' + c.fl +
            '), so each picture is on screen for a fraction of a second. If these are still pictures for a slideshow, ' +
            'choose a lower frame rate: at 1 fps each picture stays up for 1 second.';
        assert.equal(await noteText(page, 'length-note'), expected, JSON.stringify(c));
        await page.click('#clear');
    }
});

test('the length note follows the rate in place: 24 fps shows it, 12 fps hides it', h.TIME_LIMIT, async (t) => {
    const ctx = await open(t);
    const { page } = ctx;
    await h.dropShots(ctx, [h.sequence({ end: 48, count: 48 })]);
    assert.match(await noteText(page, 'length-note'), /^This video will only be 2\.0 seconds long \(48 frames at 24 fps\)/);
    assert.equal((await note(page, 'length-note')).info, false);
    await choose(page, 'fps', '12 fps');
    assert.equal(await note(page, 'length-note'), null);
    assert.equal(await h.text(page, '#total-line'), '4.0 seconds in total');
});
