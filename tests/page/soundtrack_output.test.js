'use strict';
// Render options: quality, the soundtrack with its line and note, and the output path.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const h = require('./harness');
const support = require('./options_support');

let browser;
before(async () => { browser = await h.launch(); }, h.TIME_LIMIT);
after(async () => { await browser.close(); }, h.TIME_LIMIT);

const open = (t, options) => support.open(browser, t, options);
const { acts, choose, note, noteText, sphereOn } = support;

// -------------------------------------------------------------------------------------------------
// Quality

test('quality: five steps with their labels and hints', h.TIME_LIMIT, async (t) => {
    const ctx = await open(t);
    const { page } = ctx;
    const steps = [
        ['Draft', 'Small file. Fine for a quick check, but compression will be visible.'],
        ['Good', 'Good for sharing and uploading when file size matters.'],
        ['High', 'Looks clean for most work. Recommended for submissions.'],
        ['Very high', 'Larger file, very hard to tell from the original frames.'],
        ['Maximum', 'Largest file. Use if you plan to edit the video further.'],
    ];
    const shown = async () => [await h.text(page, '#quality-label'), await h.text(page, '#quality-hint')];
    assert.deepEqual(await shown(), steps[2]);
    await h.dropShots(ctx, [h.sequence()]);
    await page.focus('#quality');
    await page.keyboard.press('Home');
    for (let i = 0; i < steps.length; i++) {
        assert.deepEqual(await shown(), steps[i], 'step ' + i);
        await page.keyboard.press('ArrowRight');
    }
    assert.deepEqual(await shown(), steps[4]);
    assert.deepEqual(await page.evaluate(() => QUALITY.map((q) => q.crf)), [28, 23, 19, 16, 12]);
});

// -------------------------------------------------------------------------------------------------
// The soundtrack

const AUDIO_CASES = [
    // A 10.0 s soundtrack against videos of these lengths.
    { frames: 251, rate: '25 fps', part: null }, // 10.04 s
    { frames: 249, rate: '25 fps', part: null }, // 9.96 s
    { frames: 303, rate: '30 fps', part: 'The audio (10.0 s) is shorter than the video (10.1 s). It starts at the beginning and the rest of the video will be silent.' },
    { frames: 248, rate: '25 fps', part: 'The audio (10.0 s) is longer than the video (9.9 s), so it will be cut off where the video ends.' },
    { frames: 250, rate: '25 fps', part: null },
];

test('the soundtrack note: lengths within 0.05 s match; beyond, the longer or shorter part', h.TIME_LIMIT, async (t) => {
    const ctx = await open(t);
    const { page, shell } = ctx;
    await shell.on('dialog.open', { value: null });
    await h.dropShots(ctx, [h.sequence()]);
    await page.click('#add-audio');
    const [dlg] = await shell.waitForCall('dialog.open');
    assert.deepEqual(dlg.args, { directory: false, multiple: false,
        filters: [{ name: 'Audio', extensions: ['wav', 'mp3', 'm4a', 'aac', 'aif', 'aiff', 'flac', 'ogg', 'opus'] }],
        title: 'Choose a soundtrack' });
    // A cancelled dialog: no probe.
    assert.equal((await shell.calls('probe_audio')).length, 0);
    await shell.on('dialog.open', { value: '/music/song.mp3' });
    await page.click('#add-audio');
    await shell.waitForCall('dialog.open', 2);
    const [probe] = await shell.waitForCall('probe_audio');
    assert.deepEqual(probe.args, { path: '/music/song.mp3' });
    await h.settle(page);
    assert.equal(await h.text(page, '#audio-name'), 'song.mp3 · 10.0 s');
    assert.equal(await h.visible(page, '#remove-audio'), true);
    assert.deepEqual((await acts(page)).slice(-1), ['Audio added']);
    for (const c of AUDIO_CASES) {
        await page.click('#clear');
        await h.dropShots(ctx, [h.sequence({ end: c.frames, count: c.frames })]);
        await choose(page, 'fps', c.rate);
        assert.equal(await h.text(page, '#audio-name'), 'song.mp3 · 10.0 s');
        const n = await note(page, 'audio-note');
        assert.deepEqual(n, c.part && { text: c.part, info: false, error: false }, c.frames + ' at ' + c.rate);
    }
});

test('the soundtrack and clips with sound: the replacing part, the two lines without a soundtrack, "Remove"', h.TIME_LIMIT, async (t) => {
    const ctx = await open(t);
    const { page, shell } = ctx;
    await h.dropShots(ctx, [h.sequence({ end: 25, count: 25 })]);
    assert.equal(await h.text(page, '#audio-name'), 'No audio. You can also drop an audio file onto this window.');
    assert.equal(await h.visible(page, '#remove-audio'), false);
    await h.dropShots(ctx, [h.video({ file: '/c/talk.mp4', fpsNum: 25, duration: 4.0, hasAudio: true })]);
    assert.equal(await h.text(page, '#audio-name'), 'No soundtrack: your video clips keep their own sound, and other shots are ' +
        'silent. You can also drop an audio file onto this window.');
    assert.equal(await note(page, 'audio-note'), null);
    await shell.on('probe_audio', { value: { duration: 5.0 } });
    await shell.dropFiles(['/music/five.wav']);
    await h.settle(page);
    // 25 frames + 4 s = 5.0 s at 25 fps.
    assert.equal(await h.text(page, '#audio-name'), 'five.wav · 5.0 s');
    assert.deepEqual(await note(page, 'audio-note'), { text: 'The soundtrack replaces the sound in your video clips.', info: false, error: false });
    await shell.on('probe_audio', { value: { duration: 12.25 } });
    await shell.dropFiles(['/music/long.flac']);
    await h.settle(page);
    assert.equal(await h.text(page, '#audio-name'), 'long.flac · 12.3 s');
    assert.equal(await noteText(page, 'audio-note'), 'The soundtrack replaces the sound in your video clips. ' +
        'The audio (12.3 s) is longer than the video (5.0 s), so it will be cut off where the video ends.');
    await page.click('#remove-audio');
    assert.equal(await page.evaluate(() => audio), null);
    assert.equal(await h.visible(page, '#remove-audio'), false);
    assert.equal(await note(page, 'audio-note'), null);
    assert.match(await h.text(page, '#audio-name'), /^No soundtrack: your video clips keep their own sound/);
});

test('a rejected soundtrack in the settings: its text in the note in error colours, the old soundtrack stays', h.TIME_LIMIT, async (t) => {
    const ctx = await open(t);
    const { page, shell } = ctx;
    await h.dropShots(ctx, [h.sequence({ end: 250, count: 250 })]);
    await shell.dropFiles(['/music/song.mp3']);
    await h.settle(page);
    const bad = 'Couldn\'t read that audio file. Is it a normal MP3, WAV or M4A file?';
    await shell.on('probe_audio', { reject: bad });
    await shell.dropFiles(['/music/broken.mp3']);
    await h.settle(page);
    assert.deepEqual(await note(page, 'audio-note'), { text: bad, info: false, error: true });
    assert.equal(await page.$eval('#scan-error', (e) => e.hidden), true);
    assert.equal(await h.text(page, '#audio-name'), 'song.mp3 · 10.0 s');
    assert.deepEqual(await page.evaluate(() => audio), { path: '/music/song.mp3', duration: 10 });
    // The next redraw puts the note back into its plain colours.
    await choose(page, 'fps', '30 fps');
    assert.deepEqual(await note(page, 'audio-note'), {
        text: 'The audio (10.0 s) is longer than the video (8.3 s), so it will be cut off where the video ends.',
        info: false, error: false,
    });
});

// -------------------------------------------------------------------------------------------------
// The output path

const STEM_CASES = [
    ['/clips/clip (2).mp4', 'clip_360'],
    ['/clips/Shot.MP4', 'Shot_360'],
    ['/clips/a (12).Mp4', 'a_360'],
    ['/clips/b (x).mp4', 'b (x)_360'],
    ['/clips/c(2).mp4', 'c(2)_360'],
    ['/clips/take 2.mp4', 'take 2_360'],
];

test('the default output: one shot keeps its own name; 360° and several shots ask for a free name', h.TIME_LIMIT, async (t) => {
    const ctx = await open(t);
    const { page, shell } = ctx;
    await h.dropShots(ctx, [h.video({ file: '/clips/clip.mp4', defaultOutput: '/clips/clip (2).mp4' })]);
    assert.equal(await page.evaluate(() => outputPath), '/clips/clip (2).mp4');
    assert.equal(await page.$eval('#output', (e) => e.value), '/clips/clip (2).mp4');
    assert.equal((await shell.calls('suggest_output')).length, 0);
    await sphereOn(page, true);
    let calls = await shell.waitForCall('suggest_output');
    assert.deepEqual(calls.map((c) => c.args), [{ dir: '/clips', base: 'clip_360' }]);
    assert.equal(await page.$eval('#output', (e) => e.value), '/clips/clip_360.mp4');
    await sphereOn(page, false);
    assert.equal(await page.$eval('#output', (e) => e.value), '/clips/clip (2).mp4');
    assert.equal((await shell.calls('suggest_output')).length, 1);

    await h.dropShots(ctx, [h.sequence({ dir: '/s/b' })]);
    calls = await shell.waitForCall('suggest_output', 2);
    assert.deepEqual(calls[1].args, { dir: '/clips', base: 'Combined' });
    assert.equal(await page.$eval('#output', (e) => e.value), '/clips/Combined.mp4');
    await sphereOn(page, true);
    calls = await shell.waitForCall('suggest_output', 3);
    assert.deepEqual(calls[2].args, { dir: '/clips', base: 'Combined_360' });

    // One shot with 360° on: the stem of its own default name.
    await shell.clearCalls();
    for (const [defaultOutput] of STEM_CASES) {
        await page.click('#clear');
        await h.dropShots(ctx, [h.video({ file: '/clips/x.mp4', defaultOutput })]);
    }
    calls = await shell.waitForCall('suggest_output', STEM_CASES.length);
    assert.deepEqual(calls.map((c) => c.args.base), STEM_CASES.map(([, base]) => base));
});

test('the last suggestion to arrive sets the path; the box shows the old one meanwhile', h.TIME_LIMIT, async (t) => {
    const ctx = await open(t, { rules: { suggest_output: { hold: true } } });
    const { page, shell } = ctx;
    await h.dropShots(ctx, [h.sequence({ dir: '/s/a' }), h.sequence({ dir: '/s/b' })]);
    await h.dropShots(ctx, [h.sequence({ dir: '/s/c' })]);
    const [first, second] = await shell.waitForCall('suggest_output', 2);
    assert.equal(await page.$eval('#output', (e) => e.value), '');
    await shell.resolve(second.id, '/s/a/Combined (2).mp4');
    assert.equal(await page.$eval('#output', (e) => e.value), '/s/a/Combined (2).mp4');
    await shell.resolve(first.id, '/s/a/Combined.mp4');
    assert.equal(await page.evaluate(() => outputPath), '/s/a/Combined.mp4');
});

test('"Change…": the save dialog, ".mp4" added unless present, and the chosen path holds', h.TIME_LIMIT, async (t) => {
    const ctx = await open(t);
    const { page, shell } = ctx;
    await h.dropShots(ctx, [h.sequence({ dir: '/s/a', defaultOutput: '/s/a/frame.mp4' })]);
    const cases = [
        ['/out/name.MP4', '/out/name.MP4'],
        ['/out/name.mov', '/out/name.mov.mp4'],
        ['/out/final.mp4', '/out/final.mp4'],
        [null, '/out/final.mp4'],
    ];
    let before = '/s/a/frame.mp4';
    for (const [answer, expected] of cases) {
        await shell.on('dialog.save', { value: answer });
        await page.click('#change-output');
        await h.settle(page);
        const calls = await shell.calls('dialog.save');
        assert.deepEqual(calls[calls.length - 1].args, { defaultPath: before, filters: [{ name: 'MP4 video', extensions: ['mp4'] }],
            title: 'Save the video as' });
        assert.equal(await page.evaluate(() => outputPath), expected, String(answer));
        assert.equal(await page.$eval('#output', (e) => e.value), expected);
        before = expected;
    }
    // Shots, 360° and the advanced switch no longer touch it; neither does removing every shot.
    await h.dropShots(ctx, [h.sequence({ dir: '/s/b' })]);
    await sphereOn(page, true);
    await page.click('#advanced');
    await page.click('li.shot[data-id="1"] button[title="Remove this shot"]');
    await page.click('li.shot[data-id="2"] button[title="Remove this shot"]');
    await h.dropShots(ctx, [h.sequence({ dir: '/s/c', defaultOutput: '/s/c/frame.mp4' })]);
    assert.equal(await page.evaluate(() => outputPath), '/out/final.mp4');
    assert.equal((await shell.calls('suggest_output')).length, 0);
    await page.click('#clear');
    await h.dropShots(ctx, [h.sequence({ dir: '/s/c', defaultOutput: '/s/c/frame.mp4' })]);
    assert.equal(await page.$eval('#output', (e) => e.value), '/s/c/frame.mp4');
});

test('the output box: whole up to 46 characters, else "…" and the last 45', h.TIME_LIMIT, async (t) => {
    const ctx = await open(t);
    const { page, shell } = ctx;
    await h.dropShots(ctx, [h.sequence()]);
    const sixty = '/home/someone/Videos/projects/summer-holiday/final/cut_3.mp4';
    assert.equal(sixty.length, 60);
    const cases = [
        [sixty, '…' + sixty.slice(-45)],
        ['/v/' + 'a'.repeat(39) + '.mp4', '/v/' + 'a'.repeat(39) + '.mp4'], // 46
        ['/v/' + 'a'.repeat(40) + '.mp4', '…' + ('/v/' + 'a'.repeat(40) + '.mp4').slice(-45)], // 47
        // Characters, not UTF-16 units: 47 characters of which two need two units each.
        ['/v/\u{1F39E}\u{1F39E}' + 'b'.repeat(38) + '.mp4', '…/\u{1F39E}\u{1F39E}' + 'b'.repeat(38) + '.mp4'],
    ];
    for (const [chosen, shown] of cases) {
        await shell.on('dialog.save', { value: chosen });
        await page.click('#change-output');
        await h.settle(page);
        assert.equal(await page.$eval('#output', (e) => e.value), shown, chosen);
        assert.equal(await page.evaluate(() => outputPath), chosen);
    }
    assert.equal(Array.from(cases[3][1]).length, 46);
    // One line, cut with an ellipsis at its right end.
    assert.deepEqual(await page.$eval('#output', (e) => {
        const s = getComputedStyle(e);
        return [s.whiteSpace, s.textOverflow, e.readOnly];
    }), ['nowrap', 'ellipsis', true]);
});
