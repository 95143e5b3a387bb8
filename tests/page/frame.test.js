'use strict';
// The page's frame: document, views, file drops, pickers, drop-down lists, banners, the drop
// zone's message line and the "Advanced options" switch.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const h = require('./harness');

let browser;
before(async () => { browser = await h.launch(); }, h.TIME_LIMIT);
after(async () => { await browser.close(); }, h.TIME_LIMIT);

async function open(t, options) {
    const ctx = await h.openPage(browser, t, Object.assign({ rules: { suggest_output: h.SUGGEST } }, options));
    return ctx;
}

test('the document at load: title, views, texts and hidden parts', h.TIME_LIMIT, async (t) => {
    const { page, errors } = await open(t);
    assert.equal(await page.title(), 'Reelsmith');
    assert.equal(await page.getAttribute('html', 'lang'), 'en');
    assert.equal(await h.view(page), 'empty');
    const shown = await page.evaluate(() => Array.from(document.querySelectorAll('main > section'))
        .filter((s) => getComputedStyle(s).display !== 'none').map((s) => s.id));
    assert.deepEqual(shown, ['drop']);
    assert.equal(await h.text(page, '.drop-title'), 'Drop your shots here');
    assert.equal(await h.text(page, '#pick-folder'), 'Choose folders…');
    assert.equal(await h.text(page, '#pick-file'), 'Choose pictures or videos…');
    assert.equal(await page.innerText('.drop-hint'),
        'A folder of numbered frames, some pictures, or video clips (MP4, MOV).\n' +
        'Add several to join them into one video; you can reorder them next.\n' +
        'PNG, JPEG, TIFF and TGA pictures are supported.');
    for (const id of ['scan-error', 'fps-note', 'length-note', 'size-note', 'big-note', 'remove-audio',
        'audio-note', 'advanced-card', 'sphere-note']) {
        assert.equal(await page.$eval('#' + id, (e) => e.hidden), true, id);
    }
    assert.equal(await page.$eval('#size', (e) => e.options.length), 0);
    assert.deepEqual(await page.$eval('#quality', (e) => [e.min, e.max, e.step, e.value]), ['0', '4', '1', '2']);
    assert.equal(await h.text(page, '#audio-name'), 'No audio. You can also drop an audio file onto this window.');
    assert.equal(await h.text(page, '#progress-text'), 'Starting…');
    assert.equal(await h.text(page, '#render'), 'Make video');
    // The selection boxes never show; their drop-down lists do.
    assert.equal(await page.$eval('#fps', (e) => getComputedStyle(e).display), 'none');
    assert.equal(await page.$eval('#fps + .dd .dd-btn', (e) => e.textContent), '24 fps▾');
    // Scripts load in the given order after main.js, and the page-global names exist.
    assert.deepEqual(await page.evaluate(() => Array.from(document.scripts).map((s) => s.getAttribute('src'))),
        ['main.js', 'updates.js', 'feedback.js']);
    assert.deepEqual(await page.evaluate(() => [typeof $, Array.isArray(cells), audio, retimeChoice,
        QUALITY.length, typeof sphere, sphere()]), ['function', true, null, null, 5, 'function', false]);
    assert.deepEqual(await page.evaluate(() => Object.keys(window.__fakeShell.listeners).sort()),
        ['render-cancelled', 'render-done', 'render-error', 'render-progress', 'render-stage']);
    // No command is called before the person adds something.
    assert.deepEqual((await (await h.openPage(browser, t)).shell.calls())
        .filter((c) => !c.name.includes('.')), []);
    assert.deepEqual(errors, []);
});

test('views show exactly their own section; heading and footer always show', h.TIME_LIMIT, async (t) => {
    const { page } = await open(t);
    const cases = [['empty', 'drop'], ['ready', 'settings'], ['rendering', 'rendering'], ['done', 'done'], ['failed', 'failed']];
    for (const [v, section] of cases) {
        await page.evaluate((x) => setView(x), v);
        const shown = await page.evaluate(() => Array.from(document.querySelectorAll('main > section'))
            .filter((s) => getComputedStyle(s).display !== 'none').map((s) => s.id));
        assert.deepEqual(shown, [section], v);
        assert.ok(await h.visible(page, '#foot'), v);
        assert.ok(await h.visible(page, '.app-title'), v);
    }
});

test('drops count only in the empty and ready views; the dragging class follows the drag', h.TIME_LIMIT, async (t) => {
    const ctx = await open(t);
    const { page, shell } = ctx;
    await shell.on('scan_sequence', { value: { cells: [h.sequence()], skipped: [] } });
    for (const v of ['empty', 'ready', 'rendering', 'done', 'failed']) {
        await shell.clearCalls();
        await page.evaluate((x) => setView(x), v);
        await shell.fileDrop('enter');
        assert.equal(await page.evaluate(() => document.body.classList.contains('dragging')), true, v);
        await shell.fileDrop('over');
        assert.equal(await page.evaluate(() => document.body.classList.contains('dragging')), true, v);
        await shell.fileDrop('drop', ['/shots/a']);
        assert.equal(await page.evaluate(() => document.body.classList.contains('dragging')), false, v);
        const scans = await shell.calls('scan_sequence');
        if (v === 'empty' || v === 'ready') {
            assert.deepEqual(scans.map((c) => c.args), [{ paths: ['/shots/a'] }], v);
        } else {
            assert.deepEqual(scans, [], v);
            assert.equal(await h.view(page), v);
        }
    }
    await shell.fileDrop('enter');
    await shell.fileDrop('leave');
    assert.equal(await page.evaluate(() => document.body.classList.contains('dragging')), false);
    // A drop with no paths does nothing.
    await shell.clearCalls();
    await page.evaluate(() => setView('empty'));
    await shell.fileDrop('drop', []);
    assert.deepEqual(await shell.calls('scan_sequence'), []);
});

test('the drop zone lights up in the accent colour while something is dragged over the window', h.TIME_LIMIT, async (t) => {
    const { page, shell } = await open(t);
    const border = () => page.$eval('#drop', (e) => getComputedStyle(e).borderTopColor);
    await page.evaluate(() => document.getElementById('drop').style.transition = 'none');
    assert.notEqual(await border(), 'rgb(47, 107, 255)');
    await shell.fileDrop('enter');
    assert.equal(await border(), 'rgb(47, 107, 255)');
});

test('audio among the dropped paths: soundtrack only when every path is audio', h.TIME_LIMIT, async (t) => {
    const ctx = await open(t);
    const { page, shell } = ctx;
    await shell.on('probe_audio', { value: { duration: 12.5 } });
    await shell.on('scan_sequence', { value: { cells: [h.sequence()], skipped: [] } });

    await shell.dropFiles(['/music/Song.MP3', '/music/other.wav']);
    assert.deepEqual((await shell.calls('probe_audio')).map((c) => c.args), [{ path: '/music/Song.MP3' }]);
    assert.deepEqual(await shell.calls('scan_sequence'), []);
    assert.equal(await h.text(page, '#scan-error'), 'Audio added: Song.MP3. Now drop your shots.');
    assert.equal(await page.$eval('#scan-error', (e) => e.classList.contains('error')), false);
    assert.equal(await h.visible(page, '#scan-error'), true);
    assert.deepEqual(await page.evaluate(() => audio), { path: '/music/Song.MP3', duration: 12.5 });

    // Shots with audio among them: the audio is left out and the soundtrack stays.
    await shell.dropFiles(['/shots/a', '/music/new.flac']);
    assert.deepEqual((await shell.calls('scan_sequence')).map((c) => c.args), [{ paths: ['/shots/a'] }]);
    assert.equal((await shell.calls('probe_audio')).length, 1);
    assert.equal(await h.view(page), 'ready');
    assert.equal(await h.text(page, '#audio-name'), 'Song.MP3 · 12.5 s');

    // In the ready view an audio drop gives no drop-zone line.
    await shell.dropFiles(['/music/b.ogg']);
    assert.equal(await h.text(page, '#scan-error'), '');
    assert.equal(await page.$eval('#scan-error', (e) => e.hidden), true);
    assert.equal(await h.text(page, '#audio-name'), 'b.ogg · 12.5 s');
});

test('what counts as audio', h.TIME_LIMIT, async (t) => {
    const { page } = await open(t);
    const cases = [
        ['/m/a.MP3', true], ['/m/a.wav', true], ['/m/folder.wav', true], ['C:\\m\\x.Opus', true],
        ['/m/a.m4a', true], ['/m/a.aiff', true], ['/m/wav', false], ['/m/a.mp4', false], ['/m/a.png', false],
        ['/m/a.wav.png', false], ['/m.wav/clip', false],
    ];
    for (const [p, want] of cases) assert.equal(await page.evaluate((x) => isAudio(x), p), want, p);
});

test('a rejected soundtrack shows its text in the drop zone outside the ready view', h.TIME_LIMIT, async (t) => {
    const { page, shell } = await open(t);
    await shell.on('probe_audio', { reject: 'broken.wav: Invalid data found when processing input' });
    await shell.dropFiles(['/m/broken.wav']);
    assert.equal(await h.text(page, '#scan-error'), 'broken.wav: Invalid data found when processing input');
    assert.equal(await page.$eval('#scan-error', (e) => e.classList.contains('error')), true);
    assert.equal(await page.evaluate(() => audio), null);
});

test('pickers: folders, files with their filter, cancel and empty choices', h.TIME_LIMIT, async (t) => {
    const { page, shell } = await open(t);
    await shell.on('dialog.open', { queue: [{ value: ['/f/one', '/f/two'] }, { value: null }, { value: [] }, { value: '/p/pic.png' }] });
    await page.click('#pick-folder');
    await shell.waitForCall('scan_sequence');
    await page.click('#pick-folder');
    await page.click('#pick-file');
    await page.click('#pick-file');
    await shell.waitForCall('scan_sequence', 2);
    await h.settle(page);
    const dialogs = await shell.calls('dialog.open');
    const pictures = { name: 'Pictures and videos', extensions: ['png', 'jpg', 'jpeg', 'tif', 'tiff', 'tga', 'mp4', 'm4v', 'mov', 'avi', 'mkv', 'webm'] };
    // Each dialog's title names its task.
    const folders = { directory: true, multiple: true, title: 'Choose folders of pictures or frames' };
    const files = { directory: false, multiple: true, filters: [pictures], title: 'Choose pictures or videos' };
    assert.deepEqual(dialogs.map((c) => c.args), [folders, folders, files, files]);
    assert.deepEqual((await shell.calls('scan_sequence')).map((c) => c.args), [
        { paths: ['/f/one', '/f/two'] }, { paths: ['/p/pic.png'] },
    ]);
});

test('the settings view\'s own pickers add to the list', h.TIME_LIMIT, async (t) => {
    const ctx = await open(t);
    const { page, shell } = ctx;
    await h.dropShots(ctx, [h.sequence()]);
    await shell.on('dialog.open', { queue: [{ value: ['/f/more'] }, { value: ['/f/clip.mp4'] }] });
    await page.click('#add-folder');
    await page.click('#add-files');
    await shell.waitForCall('scan_sequence', 3);
    assert.deepEqual((await shell.calls('dialog.open')).map((c) => c.args.directory), [true, false]);
});

test('drop-down list: click, choose, keys, highlight, outside click', h.TIME_LIMIT, async (t) => {
    const ctx = await open(t);
    const { page } = ctx;
    await h.dropShots(ctx, [h.sequence()]);
    const btn = '#fps + .dd .dd-btn';
    const menu = '#fps + .dd .dd-menu';
    await page.evaluate(() => {
        window.__changes = 0;
        document.getElementById('fps').addEventListener('change', () => window.__changes++);
    });
    const state = () => page.evaluate(() => {
        const m = document.querySelector('#fps + .dd .dd-menu');
        const items = Array.from(m.children);
        return {
            open: !m.hidden,
            active: items.findIndex((i) => i.classList.contains('active')),
            selected: items.filter((i) => i.getAttribute('aria-selected') === 'true').map((i) => i.textContent),
            value: document.getElementById('fps').value,
            changes: window.__changes,
        };
    });
    // The menu lists every option, the selected one marked with a tick.
    assert.deepEqual(await page.$$eval(menu + ' [role=option]', (a) => a.map((i) => i.textContent)), [
        '1 fps', '2 fps', '4 fps', '8 fps', '12 fps', '15 fps', '23.976 fps', '✓ 24 fps', '25 fps', '29.97 fps',
        '30 fps', '50 fps', '60 fps']);
    assert.equal(await page.$eval(menu, (m) => m.getAttribute('role')), 'listbox');

    // ArrowDown on a closed list opens it one item after the selected one (24 fps).
    await page.focus(btn);
    await page.keyboard.press('ArrowDown');
    assert.deepEqual(await state(), { open: true, active: 8, selected: ['✓ 24 fps'], value: '24/1', changes: 0 });
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('ArrowUp');
    assert.equal((await state()).active, 6);
    await page.keyboard.press('Escape');
    assert.equal((await state()).open, false);
    // Reopened, the highlight starts from the value again, not from where it was left.
    await page.keyboard.press('ArrowDown');
    assert.deepEqual(await state(), { open: true, active: 8, selected: ['✓ 24 fps'], value: '24/1', changes: 0 });
    await page.keyboard.press('Enter');
    assert.deepEqual(await state(), { open: false, active: 8, selected: ['✓ 25 fps'], value: '25/1', changes: 1 });
    assert.equal(await page.$eval(btn, (e) => e.textContent), '25 fps▾');

    // A click that opens the list puts the highlight on the selected item; arrows clamp at the end.
    await page.evaluate(() => { document.getElementById('fps').value = '50/1'; fpsDD.refresh(); });
    await page.click(btn);
    assert.equal((await state()).active, 11);
    for (let i = 0; i < 4; i++) await page.keyboard.press('ArrowDown');
    assert.equal((await state()).active, 12);
    // A click outside closes it.
    await page.click('.app-title');
    assert.equal((await state()).open, false);
    // Choosing the item already selected still dispatches "change".
    await page.click(btn);
    await page.click(menu + ' .dd-item.selected');
    assert.deepEqual(await state(), { open: false, active: 11, selected: ['✓ 50 fps'], value: '50/1', changes: 2 });
    // The second click on the button closes; opening one list closes the other.
    await page.click('#size + .dd .dd-btn');
    await page.click(btn);
    assert.equal(await page.$eval(menu, (m) => m.hidden), false);
    assert.equal(await page.$eval('#size + .dd .dd-menu', (m) => m.hidden), true);
    await page.click(btn);
    assert.equal(await page.$eval(menu, (m) => m.hidden), true);
});

test('drop-down list keys work as the platform\'s: from the value, Escape and Tab close unchanged', h.TIME_LIMIT, async (t) => {
    const btn = '#fps + .dd .dd-btn';
    const cases = [
        { keys: ['ArrowDown'], value: '25/1', open: true, active: '29.97 fps' },
        { keys: ['ArrowDown', 'ArrowDown', 'ArrowDown', 'Enter'], value: '50/1', open: false, changes: 1 },
        { keys: ['ArrowUp', 'Enter'], value: '24/1', open: false, changes: 1 },
        { keys: ['ArrowDown', 'ArrowDown', 'Escape'], value: '25/1', open: false },
        // Escape and reopening: the arrows start from the value again.
        { keys: ['ArrowDown', 'ArrowDown', 'Escape', 'ArrowUp'], value: '25/1', open: true, active: '24 fps' },
        { keys: ['ArrowDown', 'ArrowDown', 'Tab'], value: '25/1', open: false, focus: '#size + .dd .dd-btn' },
        { keys: ['ArrowDown', 'Shift+Tab'], value: '25/1', open: false, focus: '#shots li.shot:last-child button[title="Remove this shot"]' },
        // A click opens on the value too.
        { click: true, keys: ['ArrowDown', 'Enter'], value: '30000/1001', open: false, changes: 1 },
    ];
    for (const c of cases) {
        await t.test((c.click ? 'click, ' : '') + c.keys.join(' '), async (st) => {
            const ctx = await open(st);
            const { page } = ctx;
            await h.dropShots(ctx, [h.sequence()]);
            await page.evaluate(() => {
                const fps = document.getElementById('fps');
                fps.value = '25/1';
                fpsDD.refresh();
                window.__changes = 0;
                fps.addEventListener('change', () => window.__changes++);
            });
            if (c.click) await page.click(btn);
            else await page.focus(btn);
            for (const key of c.keys) await page.keyboard.press(key);
            const got = await page.evaluate((focus) => {
                const m = document.querySelector('#fps + .dd .dd-menu');
                const active = m.querySelector('.dd-item.active');
                return {
                    value: document.getElementById('fps').value,
                    open: !m.hidden,
                    active: active ? active.lastChild.textContent : null,
                    changes: window.__changes,
                    focused: focus ? document.activeElement === document.querySelector(focus) : null,
                };
            }, c.focus || null);
            assert.equal(got.value, c.value);
            assert.equal(got.open, c.open);
            if (c.active) assert.equal(got.active, c.active);
            assert.equal(got.changes, c.changes || 0);
            if (c.focus) assert.equal(got.focused, true, 'focus on ' + c.focus);
            // The list never covers the controls below it once it is closed.
            assert.equal(await page.$eval('#size + .dd .dd-menu', (m) => m.hidden), true);
        });
    }
});

test('the highlighted item scrolls into view in a long list', h.TIME_LIMIT, async (t) => {
    const ctx = await open(t);
    const { page } = ctx;
    await h.dropShots(ctx, [h.sequence()]);
    await page.evaluate(() => {
        const s = document.getElementById('fps');
        for (let i = 0; i < 30; i++) s.append(new Option('extra ' + i, (100 + i) + '/1'));
        fpsDD.refresh();
    });
    await page.focus('#fps + .dd .dd-btn');
    for (let i = 0; i < 40; i++) await page.keyboard.press('ArrowDown');
    const seen = await page.evaluate(() => {
        const m = document.querySelector('#fps + .dd .dd-menu');
        const a = m.querySelector('.active').getBoundingClientRect();
        const r = m.getBoundingClientRect();
        return [a.top >= r.top - 1, a.bottom <= r.bottom + 1, r.height <= 260, m.scrollTop > 0];
    });
    assert.deepEqual(seen, [true, true, true, true]);
});

test('a scrolled drop-down list draws its items only inside its border', h.TIME_LIMIT, async (t) => {
    const ctx = await open(t);
    const { page } = ctx;
    await h.dropShots(ctx, [h.sequence()]);
    await page.evaluate(() => {
        const s = document.getElementById('fps');
        for (let i = 0; i < 30; i++) s.append(new Option('extra ' + i, (100 + i) + '/1'));
        fpsDD.refresh();
    });
    await page.click('#fps + .dd .dd-btn');
    await page.keyboard.press('ArrowDown');
    // Whatever the scroll, the three pixels inside the list's top and bottom edges show no item.
    const intruders = await page.evaluate(() => {
        const m = document.querySelector('#fps + .dd .dd-menu');
        const found = [];
        for (let top = 0; top <= m.scrollHeight - m.clientHeight; top += 3) {
            m.scrollTop = top;
            const r = m.getBoundingClientRect();
            const x = r.left + r.width / 3;
            for (const y of [r.top + 1, r.top + 2, r.top + 3, r.bottom - 3, r.bottom - 2, r.bottom - 1]) {
                const e = document.elementFromPoint(x, y);
                if (e !== m) found.push(top + ':' + Math.round(y - r.top) + ' ' + (e && e.textContent));
            }
        }
        return found;
    });
    assert.deepEqual(intruders, []);
    await ctx.screenshot('drop-down-scrolled');
});

test('a drop-down list opens upward when there is no room below, and never leaves the visible page', h.TIME_LIMIT, async (t) => {
    const ctx = await open(t, { viewport: { width: 560, height: 500 } });
    const { page } = ctx;
    await h.dropShots(ctx, [h.sequence()]);
    // Opens the frame-rate list with its button scrolled to `block`; where the list lies.
    const openAt = async (block) => {
        await page.evaluate((b) => {
            document.querySelectorAll('.dd-menu').forEach((m) => { m.hidden = true; });
            document.querySelector('#fps + .dd .dd-btn').scrollIntoView({ block: b });
        }, block);
        await page.click('#fps + .dd .dd-btn');
        return page.evaluate(() => {
            const m = document.querySelector('#fps + .dd .dd-menu').getBoundingClientRect();
            const b = document.querySelector('#fps + .dd .dd-btn').getBoundingClientRect();
            const area = document.body.getBoundingClientRect();
            const banner = document.querySelector('.upd-banner');
            return {
                above: m.bottom <= b.top - 3.5,
                below: m.top >= b.bottom + 3.5,
                inside: m.top >= Math.max(0, area.top) && m.bottom <= Math.min(innerHeight, area.bottom),
                clearOfBanner: !banner || m.bottom <= banner.getBoundingClientRect().top,
                height: Math.round(m.height),
            };
        });
    };
    assert.deepEqual(await openAt('start'), { above: false, below: true, inside: true, clearOfBanner: true, height: 260 });
    assert.deepEqual(await openAt('end'), { above: true, below: false, inside: true, clearOfBanner: true, height: 260 });
    await ctx.screenshot('drop-down-upward', { window: true });
    // Above a banner too.
    await page.evaluate(() => toast('A banner along the bottom of the window'));
    assert.deepEqual(await openAt('end'), { above: true, below: false, inside: true, clearOfBanner: true, height: 260 });
    await page.evaluate(() => document.querySelectorAll('.upd-banner').forEach((b) => b.remove()));
    // Room on neither side for the whole list: the larger side, and the list scrolls within it.
    await page.setViewportSize({ width: 560, height: 300 });
    const small = await openAt('center');
    assert.equal(small.inside, true);
    assert.ok(small.height < 260 && small.height >= 80, String(small.height));
    assert.ok(small.above || small.below);
    assert.equal(await page.$eval('#fps + .dd .dd-menu', (m) => m.scrollHeight > m.clientHeight), true);
});

// The controls that a banner lies over, as far as they show in the visible part of the page.
const coveredControls = (page) => page.evaluate(() => {
    const banner = document.querySelector('.upd-banner').getBoundingClientRect();
    const area = document.body.getBoundingClientRect();
    const top = Math.max(0, area.top);
    const bottom = Math.min(innerHeight, area.bottom);
    return Array.from(document.querySelectorAll('button, input, select, textarea, a[href], .dd-btn'))
        .filter((c) => !c.closest('.upd-banner') && c.getClientRects().length > 0)
        .filter((c) => {
            const r = c.getBoundingClientRect();
            const shownTop = Math.max(r.top, top);
            const shownBottom = Math.min(r.bottom, bottom);
            return shownBottom > shownTop && shownBottom > banner.top && shownTop < banner.bottom &&
                r.right > banner.left && r.left < banner.right;
        })
        .map((c) => c.id || c.textContent);
});

test('a banner never lies over a control: the page scrolls in the space above it', h.TIME_LIMIT, async (t) => {
    const ctx = await open(t, { viewport: { width: 560, height: 700 } });
    const { page } = ctx;
    const long = 'Skipped: ' + Array.from({ length: 12 }, (_, k) => 'notes-' + k + '.txt').join(' ');
    await page.evaluate((m) => toast(m, 'Undo', () => {}), long);
    await h.settle(page);
    // The drop zone with the footer at the bottom of the window.
    assert.deepEqual(await coveredControls(page), []);
    assert.equal(await page.$eval('#advanced', (e) => e.getBoundingClientRect().bottom <= document.querySelector('.upd-banner').getBoundingClientRect().top), true);
    await ctx.screenshot('banner-empty-view', { window: true });
    // A long settings view, at every scroll position.
    await h.dropShots(ctx, Array.from({ length: 12 }, (_, k) => h.sequence({ dir: '/s/' + k })));
    await page.evaluate((m) => toast(m), long);
    await h.settle(page);
    const positions = await page.evaluate(() => document.body.scrollHeight - document.body.clientHeight);
    assert.ok(positions > 500, String(positions));
    for (let y = 0; y <= positions + 40; y += 40) {
        await page.evaluate((top) => { document.body.scrollTop = top; }, y);
        assert.deepEqual(await coveredControls(page), [], 'scrolled to ' + y);
    }
    // "Make video" and the footer can be scrolled into full view above the banner.
    assert.equal(await page.evaluate(() => {
        const b = document.querySelector('.upd-banner').getBoundingClientRect();
        return ['render', 'report-bug', 'auto-update'].every((id) => document.getElementById(id).getBoundingClientRect().bottom <= b.top);
    }), true);
    await ctx.screenshot('banner-settings-end', { window: true });
    // Without a banner the page has the whole window again.
    await page.click('.upd-banner button.link');
    await h.settle(page);
    assert.equal(await page.evaluate(() => document.body.getBoundingClientRect().height), 700);
});

test('banners: one at a time, action and dismiss buttons, gone after 12 seconds', h.TIME_LIMIT, async (t) => {
    const { page } = await open(t, { clock: true });
    const banners = () => page.$$eval('.upd-banner', (a) => a.map((b) => b.textContent));
    await page.evaluate(() => { window.__acted = 0; toast('First'); });
    await page.clock.runFor(5000);
    await page.evaluate(() => toast('Second', 'Do it', () => window.__acted++));
    assert.deepEqual(await banners(), ['SecondDo it✕']);
    // The second lasts its own 12 s: the first's timer does not take it away.
    await page.clock.runFor(7000);
    assert.deepEqual(await banners(), ['SecondDo it✕']);
    await page.clock.runFor(4999);
    assert.deepEqual(await banners(), ['SecondDo it✕']);
    await page.clock.runFor(1);
    assert.deepEqual(await banners(), []);
    // Action: removes the banner, then acts; dismiss only removes.
    await page.evaluate(() => toast('Third', 'Do it', () => window.__acted++));
    await page.click('.upd-banner .primary-sm');
    assert.deepEqual([await banners(), await page.evaluate(() => window.__acted)], [[], 1]);
    await page.evaluate(() => toast('Fourth'));
    assert.equal(await page.$$eval('.upd-banner button', (a) => a.length), 1);
    await page.click('.upd-banner button');
    assert.deepEqual(await banners(), []);
    // A banner of another script is replaced too.
    await page.evaluate(() => {
        const b = document.createElement('div');
        b.className = 'upd-banner';
        b.textContent = 'other';
        document.body.append(b);
        toast('Mine');
    });
    assert.deepEqual(await banners(), ['Mine✕']);
});

test('the drop zone message line: error, info and clearing', h.TIME_LIMIT, async (t) => {
    const { page } = await open(t);
    const line = () => page.$eval('#scan-error', (e) => [e.textContent, e.hidden, e.classList.contains('error')]);
    await page.evaluate(() => showError('Bad thing'));
    assert.deepEqual(await line(), ['Bad thing', false, true]);
    await page.evaluate(() => showError('Just so you know', true));
    assert.deepEqual(await line(), ['Just so you know', false, false]);
    await page.evaluate(() => showError(''));
    assert.deepEqual((await line()).slice(0, 2), ['', true]);
});

test('"Advanced options" at load follows the stored value', h.TIME_LIMIT, async (t) => {
    const cases = [['1', true], ['0', false], ['true', false], [null, false]];
    for (const [stored, on] of cases) {
        const { page } = await open(t, stored === null ? {} : { storage: { 'rsm.advanced': stored } });
        assert.deepEqual(await page.evaluate(() => [advancedOn(), !document.getElementById('advanced-card').hidden,
            document.getElementById('sphere').checked]), [on, on, false], String(stored));
    }
});

test('"Advanced options" switch: stored, hides the card and turns 360° off', h.TIME_LIMIT, async (t) => {
    const ctx = await open(t);
    const { page } = ctx;
    await h.dropShots(ctx, [h.sequence({ width: 4000, height: 2000 })]);
    await page.check('#advanced');
    assert.equal(await page.evaluate(() => localStorage.getItem('rsm.advanced')), '1');
    assert.equal(await h.visible(page, '#advanced-card'), true);
    await page.check('#sphere');
    assert.equal(await page.evaluate(() => sphere()), true);
    assert.equal(await page.$eval('#size', (s) => s.options[1].value), '360-7680');
    await page.uncheck('#advanced');
    assert.deepEqual(await page.evaluate(() => [sphere(), document.getElementById('sphere').checked,
        localStorage.getItem('rsm.advanced'), document.getElementById('advanced-card').hidden]), [false, false, '0', true]);
    assert.deepEqual(await page.$$eval('#size option', (a) => a.map((o) => o.value)), ['src', '2160', '1080', '720', '480']);
});

test('storage that fails reads as off and is not kept, without breaking the page', h.TIME_LIMIT, async (t) => {
    const { page, errors } = await open(t, { brokenStorage: true });
    assert.equal(await page.evaluate(() => advancedOn()), false);
    await page.check('#advanced');
    assert.equal(await page.$eval('#advanced-card', (e) => e.hidden), false);
    assert.equal(await page.evaluate(() => store.get('rsm.advanced')), null);
    assert.deepEqual(errors.filter((e) => /main\.js/.test(e)), []);
});

test('element builder: class, listeners, attributes and children', h.TIME_LIMIT, async (t) => {
    const { page } = await open(t);
    const out = await page.evaluate(() => {
        let clicked = 0;
        const n = el('button', { class: 'a b', onclick: () => clicked++, disabled: true, title: false, 'data-x': 'y' },
            'one', el('i', {}, 'two'));
        n.disabled = false;
        n.click();
        return [n.outerHTML, clicked];
    });
    assert.deepEqual(out, ['<button class="a b" data-x="y">one<i>two</i></button>', 1]);
    assert.deepEqual(await page.evaluate(() => [baseName('C:\\x\\y.png'), baseName('/a/b/'), baseName('/a/b/c d.mp4')]),
        ['y.png', '', 'c d.mp4']);
});
