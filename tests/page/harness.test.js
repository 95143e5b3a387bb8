'use strict';
// The harness's fake shell behaves as the real shell's contract says, so that page tests built on
// it can be trusted.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const h = require('./harness');

let browser;
before(async () => { browser = await h.launch(); }, h.TIME_LIMIT);
after(async () => { await browser.close(); }, h.TIME_LIMIT);

test('commands answer by rule: value, rejection text, held until answered, function', h.TIME_LIMIT, async (t) => {
    const { page, shell } = await h.openPage(browser, t);
    await shell.on('probe_audio', { value: { duration: 2.5 } });
    await shell.on('suggest_output', { reject: 'Nope.' });
    await shell.on('thumbnail', { fn: (args) => '/thumbs/' + args.cell.dir.length + '.jpg' });
    const out = await page.evaluate(async () => {
        const r = [];
        r.push(await shell.invoke('probe_audio', { path: '/a.wav' }));
        try { await shell.invoke('suggest_output', { dir: '/x', base: 'y' }); } catch (e) { r.push(e); }
        r.push(await shell.invoke('thumbnail', { cell: { dir: '/abc' } }));
        window.__held = shell.invoke('scan_sequence', { paths: ['/p'] });
        return r;
    });
    assert.deepEqual(out, [{ duration: 2.5 }, 'Nope.', '/thumbs/4.jpg']);
    const [held] = await shell.pending('scan_sequence');
    assert.deepEqual(held.args, { paths: ['/p'] });
    await shell.resolve(held.id, { cells: [], skipped: ['x'] });
    assert.deepEqual(await page.evaluate(() => window.__held), { cells: [], skipped: ['x'] });
    assert.deepEqual((await shell.calls()).filter((c) => c.name !== 'app.getVersion').map((c) => [c.name, c.state]), [
        ['probe_audio', 'resolved'], ['suggest_output', 'rejected'], ['thumbnail', 'resolved'],
        ['scan_sequence', 'resolved'],
    ]);
});

test('queued rules answer in turn, then calls hold', h.TIME_LIMIT, async (t) => {
    const { page, shell } = await h.openPage(browser, t);
    await shell.on('dialog.open', { queue: [{ value: '/one' }, { value: null }] });
    const r = await page.evaluate(async () => [
        await shell.dialog.open({ directory: true, multiple: true }),
        await shell.dialog.open({ directory: true, multiple: true }),
    ]);
    assert.deepEqual(r, ['/one', null]);
    await page.evaluate(() => { shell.dialog.open({}); });
    assert.equal((await shell.pending('dialog.open')).length, 1);
});

test('events reach listeners until they unlisten; file drops reach the drop handler', h.TIME_LIMIT, async (t) => {
    const { page, shell } = await h.openPage(browser, t);
    await page.evaluate(async () => {
        window.__got = [];
        window.__un = await shell.listen('render-progress', (p) => window.__got.push(p));
        shell.onFileDrop((d) => window.__got.push(d));
    });
    await shell.emit('render-progress', { frame: 1, total: 2 });
    await shell.dropFiles(['/a b/ü.png']);
    await page.evaluate(() => window.__un());
    await shell.emit('render-progress', { frame: 2, total: 2 });
    assert.deepEqual(await page.evaluate(() => window.__got), [
        { frame: 1, total: 2 },
        { type: 'enter', paths: [] }, { type: 'over', paths: [] }, { type: 'drop', paths: ['/a b/ü.png'] },
    ]);
});

test('local files load through fileUrl; other origins are refused', h.TIME_LIMIT, async (t) => {
    const dir = h.tempDir();
    const png = h.writePng(path.join(dir, 'thumb one.png'), 64, 40);
    const { page, shell } = await h.openPage(browser, t);
    const size = await page.evaluate((url) => new Promise((res) => {
        const img = new Image();
        img.onload = () => res([img.naturalWidth, img.naturalHeight]);
        img.onerror = () => res('error');
        img.src = url;
    }), await page.evaluate((p) => shell.fileUrl(p), png));
    assert.deepEqual(size, [64, 40]);
    assert.equal(shell.fileUrl(png), await page.evaluate((p) => shell.fileUrl(p), png));
    const outside = await page.evaluate(() => fetch('https://example.com/version.json').then(() => 'ok', () => 'refused'));
    assert.equal(outside, 'refused');
});

test('the fake clock drives timers; stored values are there before the scripts run', h.TIME_LIMIT, async (t) => {
    const { page } = await h.openPage(browser, t, { clock: true, storage: { 'rsm.advanced': '1' } });
    assert.equal(await page.evaluate(() => localStorage.getItem('rsm.advanced')), '1');
    await page.evaluate(() => { window.__fired = false; setTimeout(() => { window.__fired = true; }, 12000); });
    await page.clock.runFor(11999);
    assert.equal(await page.evaluate(() => window.__fired), false);
    await page.clock.runFor(1);
    assert.equal(await page.evaluate(() => window.__fired), true);
});

test('broken storage throws on every access', h.TIME_LIMIT, async (t) => {
    const { page } = await h.openPage(browser, t, { brokenStorage: true });
    assert.equal(await page.evaluate(() => { try { localStorage.getItem('x'); return 'read'; } catch (e) { return 'threw'; } }), 'threw');
});

test('Chromium is $CHROMIUM_PATH, else the first executable file named chromium on PATH', h.TIME_LIMIT, (t) => {
    const root = h.tempDir();
    t.after(() => fs.rmSync(root, { recursive: true, force: true }));
    const folder = (name) => { const d = path.join(root, name); fs.mkdirSync(d); return d; };
    const empty = folder('empty');
    const plain = folder('plain');
    fs.writeFileSync(path.join(plain, 'chromium'), '', { mode: 0o644 });
    const nested = folder('nested');
    fs.mkdirSync(path.join(nested, 'chromium'));
    const first = folder('first');
    fs.writeFileSync(path.join(first, 'chromium'), '#!/bin/sh\n', { mode: 0o755 });
    const second = folder('second');
    fs.writeFileSync(path.join(second, 'chromium'), '#!/bin/sh\n', { mode: 0o755 });
    const missing = 'chromium is not on PATH: install the Debian package chromium (scripts/setup.sh does)';
    const cases = [
        { name: 'the variable wins', env: { CHROMIUM_PATH: '/opt/c/chrome', PATH: first }, want: '/opt/c/chrome' },
        { name: 'folders in order, skipping what cannot run', env: { PATH: [empty, plain, nested, '', first, second].join(':') },
            want: path.join(first, 'chromium') },
        { name: 'an empty variable counts as unset', env: { CHROMIUM_PATH: '', PATH: second }, want: path.join(second, 'chromium') },
        { name: 'none runnable', env: { PATH: [empty, plain, nested].join(':') }, error: missing },
        { name: 'no PATH', env: {}, error: missing },
    ];
    for (const c of cases) {
        if (c.error) assert.throws(() => h.chromiumPath(c.env), { message: c.error }, c.name);
        else assert.equal(h.chromiumPath(c.env), c.want, c.name);
    }
});
