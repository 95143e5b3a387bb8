'use strict';
// The shot list: adding, thumbnails, row texts, moving by arrows and by the grip, sorting,
// removing, seconds per picture and the list's header and total.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const h = require('./harness');

let browser;
before(async () => { browser = await h.launch(); }, h.TIME_LIMIT);
after(async () => { await browser.close(); }, h.TIME_LIMIT);

async function open(t, options) {
    const ctx = await h.openPage(browser, t, Object.assign({ rules: { suggest_output: h.SUGGEST } }, options));
    // Activity texts go to the problem-report script; record them on their way.
    await ctx.page.evaluate(() => {
        window.__acts = [];
        if (typeof Feedback !== 'undefined' && Feedback) {
            const real = Feedback.act;
            Feedback.act = (text) => { window.__acts.push(text); if (real) real(text); };
        } else {
            window.Feedback = { act: (text) => window.__acts.push(text), noteEncoder: () => {} };
        }
    });
    return ctx;
}

const rows = (page) => page.$$eval('#shots li.shot', (list) => list.map((r) => ({
    id: Number(r.dataset.id),
    name: r.querySelector('.name').textContent,
    detail: r.querySelector('.detail').textContent,
    warn: Array.from(r.querySelectorAll('.rowwarn')).map((w) => w.textContent),
})));
const names = async (page) => (await rows(page)).map((r) => r.name);
const acts = (page) => page.evaluate(() => window.__acts);

const A = h.sequence({ dir: '/s/a', prefix: 'a_' });
const B = h.sequence({ dir: '/s/b', prefix: 'b_' });
const C = h.sequence({ dir: '/s/c', prefix: 'c_' });
const D = h.sequence({ dir: '/s/d', prefix: 'd_' });

test('added shots are appended in the scan\'s order with ids that never repeat', h.TIME_LIMIT, async (t) => {
    const ctx = await open(t);
    const { page } = ctx;
    await h.dropShots(ctx, [A, B, C], { paths: ['/s'] });
    assert.deepEqual((await rows(page)).map((r) => [r.id, r.name]), [[1, 'a_####.png'], [2, 'b_####.png'], [3, 'c_####.png']]);
    assert.equal(await h.view(page), 'ready');
    await h.dropShots(ctx, [D, h.video()], { paths: ['/s/d', '/clips/clip.mp4'] });
    assert.deepEqual((await rows(page)).map((r) => [r.id, r.name]),
        [[1, 'a_####.png'], [2, 'b_####.png'], [3, 'c_####.png'], [4, 'd_####.png'], [5, 'clip.mp4']]);
    assert.deepEqual(await acts(page), ['Added 3 shots (sequence, sequence, sequence)', 'Added 2 shots (sequence, video)']);
    await page.click('#clear');
    assert.equal(await h.view(page), 'empty');
    await h.dropShots(ctx, [h.slideshow({ files: ['/p/x.jpg'] })]);
    assert.deepEqual((await rows(page)).map((r) => r.id), [6]);
    assert.equal((await acts(page)).pop(), 'Added 1 shot (slideshow)');
});

test('one path is sent as a list of one; the record comes back unchanged in thumbnail', h.TIME_LIMIT, async (t) => {
    const ctx = await open(t);
    const { page, shell } = ctx;
    await page.evaluate(() => { addPaths('/only/one'); });
    const [scan] = await shell.waitForCall('scan_sequence');
    assert.deepEqual(scan.args, { paths: ['/only/one'] });
    const rec = h.video({ file: '/c/x.mov', fpsNum: 30000, fpsDen: 1001, duration: 2.002, hasAudio: true });
    await shell.resolve(scan.id, { cells: [rec], skipped: [] });
    const [thumb] = await shell.waitForCall('thumbnail');
    assert.deepEqual(thumb.args, { cell: rec });
});

test('a rejected scan: drop zone in error colours when empty, a banner when shots exist', h.TIME_LIMIT, async (t) => {
    const ctx = await open(t);
    const { page, shell } = ctx;
    const text = 'No image sequence found there. Looking for PNG, JPEG, TIFF or TGA files with frame numbers.';
    await shell.on('scan_sequence', { reject: text });
    await shell.dropFiles(['/empty']);
    assert.equal(await h.view(page), 'empty');
    assert.deepEqual(await page.$eval('#scan-error', (e) => [e.textContent, e.hidden, e.classList.contains('error')]), [text, false, true]);
    assert.equal(await page.$$eval('.upd-banner', (a) => a.length), 0);
    // The next drop clears the line first.
    await h.dropShots(ctx, [A]);
    assert.equal(await page.$eval('#scan-error', (e) => e.hidden), true);
    await shell.on('scan_sequence', { reject: 'notes.txt: not a picture or video the app can use.' });
    await shell.dropFiles(['/notes.txt']);
    assert.equal(await h.view(page), 'ready');
    assert.deepEqual(await page.$$eval('.upd-banner span', (a) => a.map((b) => b.textContent)),
        ['notes.txt: not a picture or video the app can use.']);
    assert.equal(await page.$$eval('.upd-banner .primary-sm', (a) => a.length), 0);
    assert.equal((await rows(page)).length, 1);
});

test('items that gave no shot show in one banner', h.TIME_LIMIT, async (t) => {
    const ctx = await open(t);
    const { page } = ctx;
    await h.dropShots(ctx, [A], { skipped: ['notes.txt: not a picture or video the app can use.', 'bad.mov: broken'] });
    assert.deepEqual(await page.$$eval('.upd-banner span', (a) => a.map((b) => b.textContent)),
        ['Skipped: notes.txt: not a picture or video the app can use. bad.mov: broken']);
});

test('two scans in flight each append when their own answer arrives', h.TIME_LIMIT, async (t) => {
    const ctx = await open(t);
    const { page, shell } = ctx;
    await shell.dropFiles(['/s/a']);
    await shell.dropFiles(['/s/b']);
    const [first, second] = await shell.waitForCall('scan_sequence', 2);
    await shell.resolve(second.id, { cells: [B], skipped: [] });
    await shell.resolve(first.id, { cells: [A], skipped: [] });
    assert.deepEqual((await rows(page)).map((r) => [r.id, r.name]), [[1, 'b_####.png'], [2, 'a_####.png']]);
});

test('thumbnails: placeholder first, late and out of order, kept across redraws, ignored for removed rows', h.TIME_LIMIT, async (t) => {
    const dir = h.tempDir();
    const png = (n) => h.writePng(path.join(dir, n + '.png'), 80, 50);
    const ctx = await open(t);
    const { page, shell } = ctx;
    await h.dropShots(ctx, [A, B, C]);
    const thumbs = await shell.waitForCall('thumbnail', 3);
    const img = (id) => page.$eval('li.shot[data-id="' + id + '"] img.thumb', (i) => ({
        src: i.getAttribute('src'), hidden: getComputedStyle(i).visibility === 'hidden',
        loaded: i.complete && i.naturalWidth, width: i.getBoundingClientRect().width,
    }));
    // No address before the answer: the placeholder shows and nothing is loaded.
    assert.deepEqual(await img(1), { src: null, hidden: false, loaded: 0, width: 64 });

    await shell.resolve(thumbs[2].id, png('c'));
    await shell.resolve(thumbs[0].id, png('a'));
    await page.waitForFunction(() => Array.from(document.querySelectorAll('img.thumb[src]')).every((i) => i.complete && i.naturalWidth));
    assert.equal((await img(3)).src, shell.fileUrl(path.join(dir, 'c.png')));
    assert.equal((await img(3)).loaded, 80);
    assert.equal((await img(1)).src, shell.fileUrl(path.join(dir, 'a.png')));
    assert.equal((await img(2)).src, null);

    // A redraw keeps the addresses that arrived.
    await page.click('li.shot[data-id="1"] button[title="Move down"]');
    assert.equal((await img(1)).src, shell.fileUrl(path.join(dir, 'a.png')));

    // Removing row 2 before its thumbnail arrives: the late answer changes nothing on show.
    await page.click('li.shot[data-id="2"] button[title="Remove this shot"]');
    const before = await page.$eval('#shots', (e) => e.innerHTML);
    await shell.resolve(thumbs[1].id, png('b'));
    assert.equal(await page.$eval('#shots', (e) => e.innerHTML), before);
});

test('a rejected thumbnail keeps the placeholder; an address that fails to load hides the image in place', h.TIME_LIMIT, async (t) => {
    const ctx = await open(t);
    const { page, shell, errors } = ctx;
    await h.dropShots(ctx, [A, B]);
    const thumbs = await shell.waitForCall('thumbnail', 2);
    await shell.reject(thumbs[0].id, 'no thumbnail');
    await shell.resolve(thumbs[1].id, '/nowhere/missing.jpg');
    await page.waitForFunction(() => getComputedStyle(document.querySelector('li.shot[data-id="2"] img.thumb')).visibility === 'hidden');
    const state = await page.$$eval('img.thumb', (a) => a.map((i) => [i.getAttribute('src') !== null,
        getComputedStyle(i).visibility, i.getBoundingClientRect().width]));
    assert.deepEqual(state, [[false, 'visible', 64], [true, 'hidden', 64]]);
    assert.equal(await page.$$eval('.upd-banner', (a) => a.length), 0);
    assert.equal(await page.$eval('#scan-error', (e) => e.hidden), true);
    assert.deepEqual(errors.filter((e) => /main\.js/.test(e)), []);
});

test('row texts: labels, detail lines and warnings', h.TIME_LIMIT, async (t) => {
    const ctx = await open(t);
    const { page } = ctx;
    const cells = [
        h.sequence({ dir: '/s/a', prefix: 'shot_', pad: 4, ext: 'png', start: 1, end: 50, count: 48, missing: 2, otherSequences: 1 }),
        h.sequence({ dir: '/s/b', prefix: '', pad: 3, ext: 'TIF', start: 10, end: 20, count: 10, missing: 1, sizeMismatch: true, width: 640, height: 480 }),
        h.slideshow({ dir: '/p/holiday', sizeMismatch: true }),
        h.slideshow({ dir: '', files: ['a.jpg', 'b.jpg'] }),
        h.slideshow({ dir: '/p/one', files: ['/p/one/only.png'] }),
        h.video({ file: '/c/first.mp4', fpsNum: 25, fpsDen: 1, duration: 4.0, hasAudio: true }),
        h.video({ file: 'C:\\clips\\second.MOV', fpsNum: 30000, fpsDen: 1001, duration: 2.0 }),
    ];
    await h.dropShots(ctx, cells);
    // The first clip sets the video's rate to 25 fps.
    assert.deepEqual(await rows(page), [
        { id: 1, name: 'shot_####.png', detail: '48 frames · 1920 × 1080 · 2.0 s',
            warn: ['2 missing frames; the previous frame is held', 'the folder has other sequences; only the longest is used'] },
        { id: 2, name: '###.TIF', detail: '10 frames · 640 × 480 · 0.4 s',
            warn: ['1 missing frame; the previous frame is held', 'some frames differ in size; they are resized to match the first'] },
        { id: 3, name: 'Slideshow · holiday', detail: '3 pictures · 1920 × 1080 · 9.0 s',
            warn: ['pictures differ in size; each is fitted without stretching'] },
        { id: 4, name: 'Slideshow · pictures', detail: '2 pictures · 1920 × 1080 · 6.0 s', warn: [] },
        { id: 5, name: 'only.png', detail: '1 picture · 1920 × 1080 · 3.0 s', warn: [] },
        { id: 6, name: 'first.mp4', detail: 'Video · 1920 × 1080 · 25 fps · 4.0 s · has sound', warn: [] },
        { id: 7, name: 'second.MOV', detail: 'Video · 1920 × 1080 · 29.97 fps · 2.0 s', warn: ['29.97 fps, not 25 fps'] },
    ]);
    // Picture lists only for slideshows of several pictures; the seconds box for every slideshow.
    const parts = await page.$$eval('#shots li.shot', (list) => list.map((r) => [
        r.querySelector('.slides') ? Array.from(r.querySelectorAll('.slides li')).map((li) => li.textContent) : null,
        r.querySelector('.holdbox') ? r.querySelector('.holdbox').textContent + '|' + r.querySelector('input.hold').value : null,
    ]));
    assert.deepEqual(parts, [
        [null, null], [null, null], [['a.jpg', 'b.jpg', 'c.jpg'], ' s each|3'], [['a.jpg', 'b.jpg'], ' s each|3'],
        [null, ' s each|3'], [null, null], [null, null],
    ]);
    assert.equal(await page.$eval('.slides summary', (s) => s.textContent), 'Order of the pictures');
    assert.deepEqual(await page.$eval('input.hold', (i) => [i.min, i.max, i.step, i.getAttribute('aria-label')]),
        ['0.5', '60', '0.5', 'Seconds per picture']);
    assert.deepEqual(await page.$eval('li.shot .grip', (g) => [g.textContent, g.title, g.getAttribute('aria-label')]),
        ['⋮⋮', 'Drag to reorder', 'Drag to reorder']);
    assert.deepEqual(await page.$$eval('li.shot:first-child .rowbtns button', (a) => a.map((b) => [b.textContent, b.title])),
        [['↑', 'Move up'], ['↓', 'Move down'], ['✕', 'Remove this shot']]);
});

test('arrows move a row one place and are disabled at the ends', h.TIME_LIMIT, async (t) => {
    const ctx = await open(t);
    const { page } = ctx;
    const disabled = () => page.$$eval('#shots li.shot', (list) => list.map((r) =>
        Array.from(r.querySelectorAll('.rowbtns button')).slice(0, 2).map((b) => b.disabled)));
    await h.dropShots(ctx, [A]);
    assert.deepEqual(await disabled(), [[true, true]]);
    await h.dropShots(ctx, [B, C]);
    assert.deepEqual(await disabled(), [[true, false], [false, false], [false, true]]);
    await page.click('li.shot[data-id="1"] button[title="Move down"]');
    assert.deepEqual(await names(page), ['b_####.png', 'a_####.png', 'c_####.png']);
    await page.click('li.shot[data-id="3"] button[title="Move up"]');
    assert.deepEqual(await names(page), ['b_####.png', 'c_####.png', 'a_####.png']);
    // Out-of-range moves do nothing.
    await page.evaluate(() => { moveCell(0, -1); moveCell(2, 3); moveCell(1, 1); });
    assert.deepEqual(await names(page), ['b_####.png', 'c_####.png', 'a_####.png']);
});

// Drags row `from` by `pitches` times the pitch with the mouse, checking the other rows' shifts
// halfway through when asked.
async function gripDrag(page, from, pitches, check) {
    // Rows ease back after a drag; measure once they are still.
    await page.waitForFunction(() => document.getAnimations().length === 0, null, { polling: 50 });
    const geo = await page.$$eval('#shots li.shot', (list) => list.map((r) => {
        const b = r.getBoundingClientRect();
        const g = r.querySelector('.grip').getBoundingClientRect();
        return { top: r.offsetTop, height: b.height, gx: g.left + g.width / 2, gy: g.top + g.height / 2 };
    }));
    const pitch = geo.length > 1 ? geo[1].top - geo[0].top : geo[0].height;
    const { gx, gy } = geo[from];
    await page.mouse.move(gx, gy);
    await page.mouse.down();
    await page.mouse.move(gx, gy + pitches * pitch / 2, { steps: 2 });
    await page.mouse.move(gx, gy + pitches * pitch, { steps: 2 });
    if (check) await check(geo);
    await page.mouse.up();
    await h.settle(page);
}

test('grip: rounding to the nearest place, clamping at both ends', h.TIME_LIMIT, async (t) => {
    const ctx = await open(t);
    const { page } = ctx;
    await h.dropShots(ctx, [A, B, C, D]);
    const cases = [
        { from: 0, pitches: 0.4, want: ['a', 'b', 'c', 'd'] },
        { from: 1, pitches: -0.4, want: ['a', 'b', 'c', 'd'] },
        { from: 0, pitches: 1.5, want: ['b', 'c', 'a', 'd'] },
        { from: 2, pitches: -1.5, want: ['b', 'a', 'c', 'd'] },
        { from: 1, pitches: 9, want: ['b', 'c', 'd', 'a'] },
        { from: 2, pitches: -9, want: ['d', 'b', 'c', 'a'] },
        { from: 0, pitches: 0.6, want: ['b', 'd', 'c', 'a'] },
    ];
    for (const c of cases) {
        await gripDrag(page, c.from, c.pitches);
        assert.deepEqual((await names(page)).map((n) => n[0]), c.want, JSON.stringify(c));
        assert.equal(await page.$$eval('li.shot.dragging', (a) => a.length), 0);
        assert.deepEqual(await page.$$eval('li.shot', (a) => a.map((r) => r.style.transform)), ['', '', '', '']);
    }
});

test('grip: while dragging, the row follows and the rows it passes make room', h.TIME_LIMIT, async (t) => {
    const ctx = await open(t);
    const { page } = ctx;
    await h.dropShots(ctx, [A, B, C, D]);
    await gripDrag(page, 0, 1.5, async (geo) => {
        const state = await page.$$eval('#shots li.shot', (list) => list.map((r) => [r.classList.contains('dragging'), r.style.transform]));
        const pitch = geo[1].top - geo[0].top;
        const h0 = geo[0].height;
        assert.ok(Number.isInteger(pitch * 1.5 * 2), 'pitch ' + pitch);
        assert.deepEqual(state, [
            [true, 'translateY(' + 1.5 * pitch + 'px)'],
            [false, 'translateY(' + -h0 + 'px)'],
            [false, 'translateY(' + -h0 + 'px)'],
            [false, ''],
        ]);
    });
    await gripDrag(page, 3, -1.5, async (geo) => {
        const h3 = geo[3].height;
        const state = await page.$$eval('#shots li.shot', (list) => list.map((r) => r.style.transform));
        assert.deepEqual(state.slice(0, 3), ['', '', 'translateY(' + h3 + 'px)']);
    });
    assert.deepEqual((await names(page)).map((n) => n[0]), ['b', 'c', 'd', 'a']);
});

test('grip: with one row a press does nothing, not even suppressing its default action', h.TIME_LIMIT, async (t) => {
    const ctx = await open(t);
    const { page } = ctx;
    await h.dropShots(ctx, [A]);
    await page.evaluate(() => {
        window.__prevented = [];
        window.addEventListener('pointerdown', (e) => window.__prevented.push(e.defaultPrevented));
    });
    await gripDrag(page, 0, 0.3);
    assert.deepEqual(await page.evaluate(() => window.__prevented), [false]);
    assert.equal(await page.$$eval('li.shot.dragging', (a) => a.length), 0);
    await h.dropShots(ctx, [B]);
    await gripDrag(page, 0, 0.3);
    assert.deepEqual(await page.evaluate(() => window.__prevented), [false, true]);
    // A press outside a grip is left alone.
    await page.click('li.shot[data-id="1"] .meta');
    assert.deepEqual(await page.evaluate(() => window.__prevented), [false, true, false]);
});

// The dragged row as the person sees it, and what lies under the pointer at (x, y).
const dragState = (page, x, y) => page.evaluate(([px, py]) => {
    const row = document.querySelector('li.shot.dragging');
    const box = row && row.getBoundingClientRect();
    const under = document.elementFromPoint(px, py);
    return {
        scrolled: document.body.scrollTop,
        underPointer: !!box && box.top <= py && py <= box.bottom,
        inWindow: !!box && box.top >= 0 && box.bottom <= innerHeight,
        name: row && row.querySelector('.name').textContent,
        at: under && under.closest('li.shot') && under.closest('li.shot').querySelector('.name').textContent,
    };
}, [x, y]);

test('grip: in a long list a row held near an edge scrolls the page, the wheel too, and it lands under the pointer', h.TIME_LIMIT, async (t) => {
    const ctx = await open(t);
    const { page } = ctx;
    const many = Array.from({ length: 52 }, (_, k) => h.sequence({ dir: '/s/' + k, prefix: 'shot' + String(k).padStart(2, '0') + '_' }));
    await h.dropShots(ctx, many);
    const height = await page.evaluate(() => innerHeight);
    const grip = await page.$eval('li.shot .grip', (g) => {
        const b = g.getBoundingClientRect();
        return { x: b.left + b.width / 2, y: b.top + b.height / 2 };
    });
    await page.mouse.move(grip.x, grip.y);
    await page.mouse.down();
    // Held at the bottom edge, the page scrolls by itself, and the row goes along with the pointer.
    const low = height - 10;
    await page.mouse.move(grip.x, low, { steps: 4 });
    await page.waitForFunction(() => document.body.scrollTop > 600, null, { polling: 50, timeout: 10000 });
    const mid = Math.round(height / 2);
    await page.mouse.move(grip.x, mid, { steps: 2 });
    let seen = await dragState(page, grip.x, mid);
    assert.deepEqual([seen.name, seen.underPointer, seen.inWindow], ['shot00_####.png', true, true]);
    // Away from the edges it stays where it is.
    const still = seen.scrolled;
    await page.waitForTimeout(300);
    assert.equal((await dragState(page, grip.x, mid)).scrolled, still);
    // The wheel scrolls the page under the held row, which stays under the pointer.
    await page.mouse.wheel(0, 500);
    await page.waitForFunction((s) => document.body.scrollTop > s + 300, still, { polling: 50, timeout: 10000 });
    await h.settle(page);
    seen = await dragState(page, grip.x, mid);
    assert.deepEqual([seen.name, seen.underPointer, seen.inWindow], ['shot00_####.png', true, true]);
    await page.mouse.up();
    await h.settle(page);
    // Dropped where the pointer is now: the row under the pointer is the one that was dragged.
    seen = await dragState(page, grip.x, mid);
    assert.equal(seen.at, 'shot00_####.png');
    const order = await names(page);
    assert.equal(order.length, 52);
    assert.ok(order.indexOf('shot00_####.png') > 10, order.join(' '));
    assert.equal(await page.$$eval('li.shot.dragging', (a) => a.length), 0);

    // Held at the top edge, the page scrolls back up, and the row lands near the top.
    const second = await page.$eval('li.shot:nth-child(40) .grip', (g) => {
        g.scrollIntoView({ block: 'center' });
        const b = g.getBoundingClientRect();
        return { x: b.left + b.width / 2, y: b.top + b.height / 2, name: g.closest('li').querySelector('.name').textContent };
    });
    await page.mouse.move(second.x, second.y);
    await page.mouse.down();
    await page.mouse.move(second.x, 5, { steps: 4 });
    await page.waitForFunction(() => document.body.scrollTop === 0, null, { polling: 50, timeout: 20000 });
    // The first place of the list (its row is shifted down meanwhile to make room).
    const top = await page.$eval('#shots', (l) => l.getBoundingClientRect().top + l.firstElementChild.offsetHeight / 2);
    await page.mouse.move(second.x, top, { steps: 2 });
    seen = await dragState(page, second.x, top);
    assert.deepEqual([seen.name, seen.underPointer], [second.name, true]);
    await page.mouse.up();
    await h.settle(page);
    assert.equal((await names(page))[0], second.name);
});

test('sort by name: numbers as numbers, case and accents keep their order, hidden for one shot', h.TIME_LIMIT, async (t) => {
    const ctx = await open(t);
    const { page } = ctx;
    await h.dropShots(ctx, [h.video({ file: '/c/clip10.mp4' })]);
    assert.equal(await page.$eval('#sort-name', (e) => e.hidden), true);
    await h.dropShots(ctx, [
        h.video({ file: '/c/clip9.mp4' }),
        h.video({ file: '/c/Été.mp4' }), h.video({ file: '/c/ete.mp4' }), h.video({ file: '/c/ETE.mp4' }),
        h.sequence({ dir: '/s/Alpha', prefix: 'z_' }), h.sequence({ dir: '/s/alpha', prefix: 'b_' }),
    ]);
    assert.equal(await page.$eval('#sort-name', (e) => e.hidden), false);
    assert.equal(await page.$eval('#sort-name', (e) => e.title), 'Put the shots in name order');
    await page.evaluate(() => { retimeChoice = false; });
    await page.click('#sort-name');
    assert.deepEqual(await names(page), ['b_####.png', 'z_####.png', 'clip9.mp4', 'clip10.mp4', 'Été.mp4', 'ete.mp4', 'ETE.mp4']);
    assert.equal(await page.evaluate(() => retimeChoice), null);
    assert.deepEqual(await page.evaluate(() => cells.map(sortKey).slice(0, 3)), ['alpha b_', 'Alpha z_', 'clip9.mp4']);
});

test('seconds per picture: committed values are cleaned and clamped', h.TIME_LIMIT, async (t) => {
    const ctx = await open(t);
    const { page } = ctx;
    await h.dropShots(ctx, [h.slideshow()]);
    const cases = [['', 3], ['0', 3], ['abc', 3], ['0.2', 0.5], ['100', 60], ['1.3', 1.3], ['-4', 0.5], ['7', 7]];
    for (const [typed, want] of cases) {
        await page.evaluate(() => { retimeChoice = true; });
        await page.evaluate((v) => {
            const f = document.querySelector('input.hold');
            f.value = v;
            f.dispatchEvent(new Event('change', { bubbles: true }));
        }, typed);
        assert.deepEqual(await page.evaluate(() => [cells[0].info.hold, document.querySelector('input.hold').value, retimeChoice]),
            [want, String(want), null], typed);
        // 3 pictures at 24 fps: the row and the total follow.
        const secs = (Math.round(3 * want * 24) / 24).toFixed(1);
        assert.equal((await rows(page))[0].detail, '3 pictures · 1920 × 1080 · ' + secs + ' s', typed);
        assert.equal(await h.text(page, '#total-line'), secs + ' seconds in total', typed);
    }
    // Typing with the keyboard commits on leaving the field.
    await page.fill('input.hold', '2.5');
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => cells[0].info.hold), 2.5);
});

test('header, hint and total follow the number of shots', h.TIME_LIMIT, async (t) => {
    const ctx = await open(t);
    const { page } = ctx;
    await h.dropShots(ctx, [A]);
    assert.equal(await h.text(page, '#shots-title'), 'Shot');
    assert.equal(await h.text(page, '#shots-hint'),
        'To join several shots into one video, drop more files onto this window, or use “Add pictures or videos…”.');
    assert.equal(await h.text(page, '#total-line'), '2.0 seconds in total');
    await h.dropShots(ctx, [h.slideshow()]);
    assert.equal(await h.text(page, '#shots-title'), 'Shots (2)');
    assert.equal(await h.text(page, '#shots-hint'),
        'Drag the ⋮⋮ handle to put the shots in order, or use the arrows. Drop more files onto this window to add them.');
    assert.equal(await h.text(page, '#total-line'), '11.0 seconds in total');
});

test('removing: the rest is refreshed; the last one returns to the drop zone and keeps the chosen path', h.TIME_LIMIT, async (t) => {
    const ctx = await open(t);
    const { page, shell } = ctx;
    await h.dropShots(ctx, [A, B]);
    await shell.on('dialog.save', { value: '/out/mine.mp4' });
    await page.click('#change-output');
    await page.waitForFunction(() => outputCustom);
    await page.click('li.shot[data-id="1"] button[title="Remove this shot"]');
    assert.deepEqual(await names(page), ['b_####.png']);
    assert.equal(await h.text(page, '#shots-title'), 'Shot');
    await page.click('li.shot[data-id="2"] button[title="Remove this shot"]');
    assert.equal(await h.view(page), 'empty');
    await h.dropShots(ctx, [C]);
    assert.equal(await page.$eval('#output', (e) => e.value), '/out/mine.mp4');
    assert.equal(await page.evaluate(() => outputPath), '/out/mine.mp4');
});

test('the automatic frame rate: moves and sorting keep it, removing and adding re-choose it', h.TIME_LIMIT, async (t) => {
    const ctx = await open(t);
    const { page } = ctx;
    const fps = () => page.$eval('#fps', (s) => s.value);
    await h.dropShots(ctx, [h.video({ file: '/c/b25.mp4', fpsNum: 25 }), h.video({ file: '/c/a30.mp4', fpsNum: 30 })]);
    assert.equal(await fps(), '25/1');
    await page.click('li.shot[data-id="2"] button[title="Move up"]');
    assert.equal(await fps(), '25/1');
    await page.click('#sort-name');
    assert.deepEqual(await names(page), ['a30.mp4', 'b25.mp4']);
    assert.equal(await fps(), '25/1');
    await page.click('li.shot[data-id="1"] button[title="Remove this shot"]');
    assert.equal(await fps(), '30/1');
    await h.dropShots(ctx, [h.video({ file: '/c/c50.mp4', fpsNum: 50 })]);
    assert.equal(await fps(), '30/1');
    // The person's own choice holds until "Start over".
    await page.click('#fps + .dd .dd-btn');
    await page.click('#fps + .dd .dd-item:has-text("12 fps")');
    await page.click('li.shot[data-id="2"] button[title="Remove this shot"]');
    assert.equal(await fps(), '12/1');
    await page.click('#clear');
    await h.dropShots(ctx, [h.video({ file: '/c/d60.mp4', fpsNum: 60 })]);
    assert.equal(await fps(), '60/1');
    // Without clips the selection stays as it was.
    await page.click('#clear');
    await h.dropShots(ctx, [A]);
    assert.equal(await fps(), '60/1');
});
