'use strict';
// Problem reports: error capture and its filters, the activity log, the encoder message and its
// redaction, the report text, the mail link with its limits and short body, the dialog, "Email it"
// and copying. The page runs in Chromium with the fake shell and the browser's fake clock (paused
// at START, so every time stamp is known).
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const h = require('./harness');

const TO = 'feedback@reelsmith.app';
const START = new Date('2026-01-01T12:00:00Z').getTime();
const STAMP = '2026-01-01 12:00:00';
const UA = 'Mozilla/5.0 (X11; Linux x86_64) TestEngine/1.0';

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

// Runs in the page before its scripts: the platform facts the report reads, and a clipboard that
// records what was written ("async" works, "fallback" has no asynchronous clipboard, as in an
// insecure page, so the document's copy command is used).
function pageFacts(facts) {
    const define = (name, value) => Object.defineProperty(Navigator.prototype, name, { get: () => value, configurable: true });
    define('platform', facts.platform);
    define('language', facts.language);
    define('userAgent', facts.userAgent);
    window.__clip = [];
    if (facts.clipboard === 'async') {
        Object.defineProperty(Navigator.prototype, 'clipboard', {
            get: () => ({ writeText: async (t) => { window.__clip.push(['async', t]); } }),
            configurable: true,
        });
    } else {
        Object.defineProperty(Navigator.prototype, 'clipboard', {
            get: () => ({ writeText: async () => { throw new DOMException('Write permission denied.', 'NotAllowedError'); } }),
            configurable: true,
        });
        const real = document.execCommand.bind(document);
        document.execCommand = (command, ...rest) => {
            const area = [...document.body.children].filter((e) => e.tagName === 'TEXTAREA').pop();
            const style = area && getComputedStyle(area);
            window.__clip.push(['command', command, area && area.value,
                style && style.position, style && style.opacity,
                area && area.selectionStart, area && area.selectionEnd]);
            return facts.clipboard === 'broken' ? false : real(command, ...rest);
        };
    }
}

// Opens the page as openPage does, with the platform facts above; options.mainJs, when given,
// answers the request for main.js in place of the page's own file.
async function openFb(t, options = {}) {
    const facts = {
        platform: options.platform !== undefined ? options.platform : 'Linux x86_64',
        language: options.language !== undefined ? options.language : 'en-US',
        userAgent: options.userAgent || UA,
        clipboard: options.clipboard || 'async',
    };
    const opened = await h.openPage(browser, t, Object.assign({}, options, { clock: false, goto: false }));
    const { page } = opened;
    await pausedClock(page, options.clockTime || START);
    await page.addInitScript(pageFacts, facts);
    if (options.mainJs) await page.route('**/main.js', options.mainJs);
    await page.goto(h.PAGE_URL);
    await h.settle(page);
    return Object.assign(opened, { facts });
}

const build = (page, options) => page.evaluate((o) => Feedback.build(o), options);
const stored = (page) => page.evaluate(() => JSON.parse(localStorage.getItem('rsm.errors')));
const bannerTexts = (page) => page.$$eval('.upd-banner', (list) => list.map((b) => b.textContent));
const clip = (page) => page.evaluate(() => window.__clip);
const click = (page, selector) => page.$eval(selector, (b) => b.click());
const tick = (page, i) => page.$$eval('.fb-check input', (boxes, k) => boxes[k].click(), i);

function reportHead(facts, extra = {}) {
    return [
        '=== REELSMITH REPORT ===',
        'Type: ' + (extra.type || 'Bug'),
        'Time: ' + (extra.stamp || STAMP),
        'Version: ' + (extra.version || '0.6.0'),
        'Platform: ' + (facts.platform || '?') + ' · ' + (facts.language || '?'),
        'Engine: ' + (extra.engine || facts.userAgent),
        'Window: 560x880 · Screen: ' + (extra.view || 'empty'),
    ];
}

// The mail link's parts, decoded.
function parseMail(url) {
    const m = /^mailto:([^?]*)\?subject=([^&]*)&body=(.*)$/.exec(url);
    assert.ok(m, 'a mail link: ' + url.slice(0, 80));
    return { to: m[1], subject: decodeURIComponent(m[2]), body: decodeURIComponent(m[3]), url };
}

async function openDialog(page, type = 'bug') {
    await click(page, type === 'idea' ? '#suggest' : '#report-bug');
    await page.waitForSelector('.modal .modal-card');
}

async function typeText(page, value) {
    await page.fill('.fb-text', value);
}

async function emailIt(page, shell) {
    const before = (await shell.calls('opener.openUrl')).length;
    await click(page, '.modal-btns button.primary-sm');
    await shell.waitForCall('opener.openUrl', before + 1);
    await h.settle(page);
    const calls = await shell.calls('opener.openUrl');
    return parseMail(calls[calls.length - 1].args);
}

test('an uncaught error and an unhandled command rejection are captured and kept', h.TIME_LIMIT, async (t) => {
    const { page, shell } = await openFb(t);
    await shell.on('scan_sequence', { reject: 'Nothing usable was dropped.' });
    await page.evaluate(() => { shell.invoke('scan_sequence', { paths: [] }); });
    await h.settle(page);
    await page.evaluate(() => {
        window.dispatchEvent(new ErrorEvent('error', {
            message: 'Uncaught TypeError: x is undefined',
            filename: 'http://page.test/sub/main.js',
            lineno: 123,
            error: { stack: 'TypeError: x is undefined\n  at a (main.js:123)\n  at b (main.js:9)\n  at c (main.js:1)\n  at d (main.js:2)\n  at e (main.js:3)' },
        }));
        const button = document.createElement('button');
        button.id = 'throws';
        button.textContent = 'throws';
        button.addEventListener('click', () => { throw new RangeError('deep'); });
        document.body.prepend(button);
    });
    await page.click('#throws');
    await h.settle(page);
    const list = await stored(page);
    assert.equal(list.length, 3);
    assert.deepEqual(list[0], { t: STAMP, msg: 'Unhandled promise rejection: Nothing usable was dropped.', where: '', stack: '' });
    assert.deepEqual(list[1], {
        t: STAMP, msg: 'Uncaught TypeError: x is undefined', where: 'main.js:123',
        stack: 'TypeError: x is undefined |   at a (main.js:123) |   at b (main.js:9) |   at c (main.js:1)',
    });
    assert.equal(list[2].msg, 'Uncaught RangeError: deep');
    assert.match(list[2].where, /:\d+$/);
    assert.match(list[2].stack, /^RangeError: deep \| /);
    // A rejection with an Error object takes its message and stack; one with no message, its text.
    await page.evaluate(() => {
        const e = new Error('from an error');
        Promise.reject(e);
        Promise.reject(42);
    });
    await h.settle(page);
    const more = (await stored(page)).slice(3);
    assert.deepEqual(more.map((e) => [e.msg, e.where]), [
        ['Unhandled promise rejection: from an error', ''],
        ['Unhandled promise rejection: 42', ''],
    ]);
    assert.match(more[0].stack, /^Error: from an error \| /);
});

test('noteError: what is ignored, and how an entry is cut', h.TIME_LIMIT, async (t) => {
    const { page } = await openFb(t);
    const cases = [
        { msg: 'Script error.', kept: false },
        { msg: 'Script error', kept: false },
        { msg: '  script ERROR.  ', kept: false },
        { msg: 'Uncaught Script error.', kept: false },
        { msg: 'ResizeObserver loop completed with undelivered notifications.', kept: false },
        { msg: 'oh: resizeobserver LOOP limit exceeded', kept: false },
        { msg: '', kept: false },
        { msg: '   \n ', kept: false },
        { msg: undefined, kept: false },
        { msg: 'Script error in the middle', kept: true },
        { msg: 'Script error.x', kept: true },
        { msg: '  padded  ', kept: true, as: 'padded' },
    ];
    for (const c of cases) {
        const before = (await stored(page) || []).length;
        await page.evaluate((m) => Feedback.noteError(m, 'x.js:1', ''), c.msg);
        const list = await stored(page) || [];
        assert.equal(list.length - before, c.kept ? 1 : 0, JSON.stringify(c.msg));
        if (c.kept) assert.equal(list[list.length - 1].msg, c.as || c.msg);
    }
    const stack = Array.from({ length: 6 }, (_, i) => 'line ' + i + ' ' + 'y'.repeat(150)).join('\n');
    await page.evaluate(([m, s]) => Feedback.noteError(m, undefined, s), ['m'.repeat(301), stack]);
    const last = (await stored(page)).pop();
    assert.equal(last.msg, 'm'.repeat(300));
    assert.equal(last.where, '');
    assert.equal(last.stack, stack.split('\n').slice(0, 4).join(' | ').slice(0, 400));
    assert.equal(last.stack.length, 400);
});

test('"Something went wrong." shows once per 60 s and "Report it" opens a problem report', h.TIME_LIMIT, async (t) => {
    const { page } = await openFb(t);
    const note = (m) => page.evaluate((x) => Feedback.noteError(x, '', ''), m);
    await note('first');
    assert.deepEqual(await bannerTexts(page), ['Something went wrong.Report it✕']);
    await click(page, '.upd-banner button.link');
    await page.clock.runFor(10000);
    await note('second, 10 s later');
    assert.deepEqual(await bannerTexts(page), []);
    await page.clock.runFor(50000);
    await note('third, exactly 60 s later');
    assert.deepEqual(await bannerTexts(page), []);
    await page.clock.runFor(1000);
    await note('fourth, 61 s later');
    assert.deepEqual(await bannerTexts(page), ['Something went wrong.Report it✕']);
    assert.equal((await stored(page)).length, 4);
    await click(page, '.upd-banner button.primary-sm');
    assert.deepEqual(await bannerTexts(page), []);
    assert.equal(await page.$eval('.seg button.on', (b) => b.textContent), 'Report a problem');
    // This script's banners last 14 s.
    await click(page, '.modal-btns button:not(.primary-sm)');
    await page.clock.runFor(61000);
    await note('fifth');
    await page.clock.runFor(13999);
    assert.equal((await bannerTexts(page)).length, 1);
    await page.clock.runFor(1);
    assert.deepEqual(await bannerTexts(page), []);
});

test('21 errors keep the last 20, which survive a reload', h.TIME_LIMIT, async (t) => {
    const { page } = await openFb(t);
    for (let i = 1; i <= 21; i++) {
        await page.evaluate((n) => Feedback.noteError('error ' + n, 'main.js:' + n, ''), i);
    }
    const list = await stored(page);
    assert.equal(list.length, 20);
    assert.equal(list[0].msg, 'error 2');
    assert.equal(list[19].msg, 'error 21');

    await page.reload();
    await h.settle(page);
    assert.equal((await stored(page)).length, 20);
    await openDialog(page);
    const note = await page.$$eval('.fb-check', (rows) => rows.map((r) => [r.textContent.trim(), r.querySelector('input').checked]));
    assert.deepEqual(note[1], ['Include recent app errors — 20 captured', true]);
    const report = (await build(page, { type: 'bug', text: '', errors: true })).split('\n');
    const from = report.indexOf('--- Recent errors (20) ---');
    assert.ok(from > 0);
    assert.deepEqual(report.slice(from + 1, from + 9), Array.from({ length: 8 }, (_, i) =>
        STAMP + '  error ' + (14 + i) + '  @main.js:' + (14 + i)));
    assert.equal(report[from + 9], '=== END REPORT ===');
});

test('"rsm.errors" that is missing, not JSON or not a list gives an empty list', h.TIME_LIMIT, async (t) => {
    for (const value of [undefined, 'not json', '{"msg":"x"}', '"text"', '3']) {
        await t.test(String(value), async (st) => {
            const { page } = await openFb(st, { storage: value === undefined ? {} : { 'rsm.errors': value } });
            await openDialog(page);
            const row = await page.$$eval('.fb-check', (rows) => [rows[1].textContent.trim(), rows[1].querySelector('input').checked]);
            assert.deepEqual(row, ['Include recent app errors — none captured', false]);
            assert.ok(!(await build(page, { errors: true })).includes('Recent errors'));
        });
    }
});

test('the activity log keeps the last 15 lines and lasts only as long as the page', h.TIME_LIMIT, async (t) => {
    const { page } = await openFb(t);
    for (let i = 1; i <= 16; i++) {
        await page.evaluate((n) => Feedback.act('step ' + n), i);
        await page.clock.runFor(1000);
    }
    const report = (await build(page, { activity: true })).split('\n');
    const from = report.indexOf('--- Recent activity ---');
    assert.equal(report[from - 1], '');
    assert.deepEqual(report.slice(from + 1), Array.from({ length: 15 }, (_, i) =>
        '12:00:' + String(i + 1).padStart(2, '0') + '  step ' + (i + 2)).concat(['=== END REPORT ===']));
    assert.ok(!(await build(page, { activity: false })).includes('Recent activity'));
    await page.reload();
    await h.settle(page);
    assert.ok(!(await build(page, { activity: true })).includes('Recent activity'));
});

test('redaction of home-folder names in the encoder message, errors and file names', h.TIME_LIMIT, async (t) => {
    const { page } = await openFb(t);
    const cases = [
        ['Error opening C:\\Users\\ab cd\\Videos\\x.mp4', 'Error opening C:\\Users\\… cd\\Videos\\x.mp4'],
        ['/home/ab/in.png: No such file', '/home/…/in.png: No such file'],
        ['/HOME/ab/in.png', '/HOME/ab/in.png'],
        ['c:/users/ab', 'c:/users/…'],
        ['d:\\USERS/ab\\x and E:/Users\\cd/y', 'd:\\USERS/…\\x and E:/Users\\…/y'],
        ['/Users/Jane Doe/x.mov', '/Users/… Doe/x.mov'],
        ["'/home/ab' and \"/home/cd\"", "'/home/…' and \"/home/…\""],
        ['/users/ab and /home/ and C:\\Users\\', '/users/ab and /home/ and C:\\Users\\'],
        ['/home/ab/one /home/cd/two', '/home/…/one /home/…/two'],
    ];
    for (const [input, expected] of cases) {
        await page.evaluate((x) => Feedback.noteEncoder(x), '  ' + input + '\n');
        const report = (await build(page, { encoder: true })).split('\n');
        const at = report.indexOf('--- Encoder message (last failed render) ---');
        assert.equal(report[at + 1], expected, input);
        await page.evaluate((x) => Feedback.noteError(x, '/home/ab/main.js:1', 'at /home/ab/a.js:1\nat C:\\Users\\ab\\b.js:2'), input);
        const errs = (await build(page, { errors: true })).split('\n');
        const last = errs.length - 2;
        assert.equal(errs[last], '    at /home/…/a.js:1 | at C:\\Users\\…\\b.js:2', input);
        assert.equal(errs[last - 1], STAMP + '  ' + expected + '  @/home/ab/main.js:1', input);
    }
    // The person's own text and the activity lines are never changed.
    await page.evaluate(() => Feedback.act('Added /home/ab'));
    const own = await build(page, { text: 'my /home/ab file', activity: true });
    assert.ok(own.includes('\nmy /home/ab file\n'));
    assert.ok(own.includes('  Added /home/ab\n'));
});

test('the encoder message: the last 700 characters, and an empty render error clears it', h.TIME_LIMIT, async (t) => {
    const { page, shell } = await openFb(t);
    const long = 'first line\n' + 'x'.repeat(1000) + '\nlast line';
    await shell.emit('render-error', long);
    await openDialog(page);
    const row = await page.$$eval('.fb-check', (rows) => [rows[0].textContent.trim(), rows[0].querySelector('input').checked]);
    assert.deepEqual(row, ['Include the encoder’s error message — from the last failed render', true]);
    const report = await page.$eval('.fb-prev', (p) => p.value);
    assert.ok(report.includes('\n--- Encoder message (last failed render) ---\n' + long.slice(-700) + '\n=== END REPORT ==='));
    await page.keyboard.press('Escape');

    await shell.emit('render-error', '');
    await openDialog(page);
    const after = await page.$$eval('.fb-check', (rows) => [rows[0].textContent.trim(), rows[0].querySelector('input').checked]);
    assert.deepEqual(after, ['Include the encoder’s error message — none this session', false]);
    assert.ok(!(await build(page, { encoder: true })).includes('Encoder message'));
});

test('build: the report with no shots, for each type and text', h.TIME_LIMIT, async (t) => {
    const long = 'Mozilla/5.0 \t (X11;\n Linux)  ' + 'z'.repeat(200);
    const { page, facts } = await openFb(t, { platform: '', language: '', userAgent: long });
    const engine = long.replace(/\s+/g, ' ').slice(0, 160);
    const head = (type) => reportHead(facts, { type, engine }).join('\n');
    assert.equal(await build(page, { type: 'bug', text: '' }),
        head('Bug') + '\nShots: none loaded\n\n--- What happened ---\n(no description)\n=== END REPORT ===');
    assert.equal(await build(page, { type: 'idea', text: '  Make it purple  \n' }),
        head('Idea') + '\nShots: none loaded\n\n--- Idea ---\nMake it purple\n=== END REPORT ===');
    assert.equal(await build(page, { type: 'other', text: ' \n\t ' }),
        head('Bug') + '\nShots: none loaded\n\n--- What happened ---\n\n=== END REPORT ===');
    // The switches add nothing when there is nothing to add.
    assert.equal(await build(page, { type: 'bug', text: 'x', errors: true, encoder: true, activity: true, names: true }),
        head('Bug') + '\nShots: none loaded\n\n--- What happened ---\nx\n=== END REPORT ===');
    assert.ok(head('Bug').includes('\nPlatform: ? · ?\n'));
});

test('build: each kind of shot, the settings line and every switch', h.TIME_LIMIT, async (t) => {
    const { page, shell, facts } = await openFb(t);
    await shell.on('thumbnail', { reject: 'no thumbnail' });
    await shell.on('suggest_output', h.SUGGEST);
    await shell.on('probe_audio', { value: { duration: 12.345 } });
    const shots = [
        h.sequence({ dir: '/home/ab/shots', prefix: 'shot_', pad: 4, start: 1, end: 100, count: 99, missing: 1 }),
        h.sequence({ dir: 'C:\\Users\\ab\\seq', prefix: 'f', pad: 3, ext: 'exr', start: 5, end: 7, count: 3, width: 640, height: 360 }),
        h.slideshow({ dir: '/pics', files: ['/Users/ab/p/a.jpg', '/pics/b.jpg'], width: 800, height: 600, sizeMismatch: true }),
        h.slideshow({ dir: '/one', files: ['/one/solo.png'], width: 100, height: 50, hold: 0.5 }),
        h.video({ file: '/home/ab/clips/a clip.mov', fpsNum: 30000, fpsDen: 1001, duration: 12.34, width: 1920, height: 1080, hasAudio: true }),
        h.video({ file: '/clips/quiet.mp4', fpsNum: 25, fpsDen: 1, duration: 2, width: 1280, height: 720 }),
    ];
    await h.dropShots({ page, shell }, shots);
    assert.equal(await h.view(page), 'ready');
    const settingsOf = async (extra) => {
        const sel = await page.evaluate(() => ['fps', 'size'].map((id) => {
            const s = document.getElementById(id);
            return s.options[s.selectedIndex].text;
        }));
        return 'Settings: ' + sel[0] + ' · size ' + sel[1] + ' · quality ' + extra;
    };
    const lines = [
        'Shots: 6',
        '  1. sequence 99 frames (1-100, 1 missing), 1920x1080, .png',
        '  2. sequence 3 frames (5-7), 640x360, .exr',
        '  3. slideshow of 2 pictures, 800x600, 3 s each (sizes differ)',
        '  4. slideshow of 1 picture, 100x50, 0.5 s each',
        '  5. video 1920x1080, 29.970 fps, 12.3 s, sound',
        '  6. video 1280x720, 25.000 fps, 2.0 s',
    ];
    const names = [
        ' · /home/…/shots/shot_####.png',
        ' · C:\\Users\\…\\seq/f###.exr',
        ' · /Users/…/p/a.jpg, /pics/b.jpg',
        ' · /one/solo.png',
        ' · /home/…/clips/a clip.mov',
        ' · /clips/quiet.mp4',
    ];
    const head = reportHead(facts, { view: 'ready' });
    const tail = ['', '--- What happened ---', 'it broke', '=== END REPORT ==='];
    assert.deepEqual((await build(page, { type: 'bug', text: 'it broke' })).split('\n'), head.concat(lines,
        [await settingsOf('High (CRF 19) · soundtrack no · 360 off · clip frame rates n/a or not asked')], tail));
    assert.deepEqual((await build(page, { type: 'bug', text: 'it broke', names: true })).split('\n'), head.concat(
        lines.map((l, i) => (i === 0 ? l : l + names[i - 1])),
        [await settingsOf('High (CRF 19) · soundtrack no · 360 off · clip frame rates n/a or not asked')], tail));

    // A soundtrack, 360° output, another quality and each re-time answer.
    await shell.dropFiles(['/music/song.wav']);
    await shell.waitForCall('probe_audio');
    await h.settle(page);
    await page.$eval('#quality', (q) => { q.value = '4'; q.dispatchEvent(new Event('input')); q.dispatchEvent(new Event('change')); });
    await page.check('#advanced');
    await page.check('#sphere');
    for (const [choice, said] of [[true, 're-timed'], [false, 'kept'], [null, 'n/a or not asked']]) {
        await page.evaluate((c) => { retimeChoice = c; }, choice);
        const report = (await build(page, { type: 'bug', text: 'it broke' })).split('\n');
        assert.equal(report[head.length + lines.length],
            await settingsOf('Maximum (CRF 12) · soundtrack yes, 12.3 s · 360 on · clip frame rates ' + said));
    }

    // Every switch at once, in the report's order.
    await page.evaluate(() => {
        Feedback.noteEncoder('encoder said no');
        Feedback.noteError('an error', '', 'at x\nat y');
        Feedback.act('did a thing');
    });
    const all = (await build(page, { type: 'idea', text: 'idea', encoder: true, errors: true, activity: true, names: true })).split('\n');
    const at = all.indexOf('--- Idea ---');
    assert.deepEqual(all.slice(at), [
        '--- Idea ---', 'idea',
        '', '--- Encoder message (last failed render) ---', 'encoder said no',
        '', '--- Recent errors (1) ---', STAMP + '  an error', '    at x | at y',
        '', '--- Recent activity ---',
        '12:00:00  Added 6 shots (sequence, sequence, slideshow, slideshow, video, video)',
        '12:00:00  Audio added', '12:00:00  360 on', '12:00:00  did a thing',
        '=== END REPORT ===',
    ]);
});

test('the report dialog: its parts, the switch, the notes and a preview that follows every input', h.TIME_LIMIT, async (t) => {
    const { page } = await openFb(t);
    await openDialog(page);
    const card = await page.$eval('.modal .modal-card', (c) => ({
        role: c.getAttribute('role'),
        name: c.getAttribute('aria-label'),
        heading: c.querySelector('h2').textContent,
        seg: [...c.querySelectorAll('.seg button')].map((b) => [b.textContent, b.classList.contains('on')]),
        label: c.querySelector('.fb-label').textContent,
        placeholder: c.querySelector('.fb-text').placeholder,
        checks: [...c.querySelectorAll('.fb-check')].map((r) => [r.textContent.trim(), r.querySelector('input').checked, r.querySelector('b').textContent]),
        hint: c.querySelector('p.hint').textContent,
        buttons: [...c.querySelectorAll('.modal-btns button')].map((b) => [b.textContent, b.className]),
        prevReadOnly: c.querySelector('.fb-prev').readOnly,
        heights: [getComputedStyle(c.querySelector('.fb-text')).height, getComputedStyle(c.querySelector('.fb-prev')).height,
            getComputedStyle(c.querySelector('.fb-prev')).fontSize, getComputedStyle(c.querySelector('.fb-text')).resize],
    }));
    assert.deepEqual(card, {
        role: 'dialog',
        name: 'Help improve Reelsmith',
        heading: 'Help improve Reelsmith',
        seg: [['Report a problem', true], ['Suggest a feature', false]],
        label: 'What happened, and what were you trying to do?',
        placeholder: 'e.g. “I dropped my frames, chose 1080p and it said it couldn’t save the file”',
        checks: [
            ['Include the encoder’s error message — none this session', false, 'Include the encoder’s error message'],
            ['Include recent app errors — none captured', false, 'Include recent app errors'],
            ['Include recent activity — the last few things you did', false, 'Include recent activity'],
            ['Include my file and folder names — only if you’re happy for me to see them; they may contain names', false, 'Include my file and folder names'],
        ],
        hint: 'Nothing is sent automatically. “Email it” opens a message to ' + TO + ' in your own email program with this report already in it, for you to review and send. No name or account is attached. No email program? Copy the report instead.',
        buttons: [['Cancel', ''], ['Email it', 'primary-sm']],
        prevReadOnly: true,
        heights: ['88px', '150px', '11.5px', 'vertical'],
    });
    assert.ok(await page.$eval('.modal-card', (c) => c.textContent.includes('This is exactly what will be sent (version and device details are always included):')));
    const preview = () => page.$eval('.fb-prev', (p) => p.value);
    assert.equal(await preview(), await build(page, { type: 'bug', text: '' }));

    // The text area takes the focus 60 ms after opening.
    assert.notEqual(await page.evaluate(() => document.activeElement.className), 'fb-text');
    await page.clock.runFor(60);
    assert.equal(await page.evaluate(() => document.activeElement.className), 'fb-text');

    await page.keyboard.type('It froze');
    assert.ok((await preview()).includes('\n--- What happened ---\nIt froze\n'));
    await page.keyboard.press('Backspace');
    assert.ok((await preview()).includes('\n--- What happened ---\nIt froz\n'));

    await page.click('.seg button:nth-child(2)');
    const idea = await page.$eval('.modal-card', (c) => [c.querySelector('.fb-label').textContent, c.querySelector('.fb-text').placeholder,
        [...c.querySelectorAll('.seg button')].map((b) => b.classList.contains('on'))]);
    assert.deepEqual(idea, ['What would you like Reelsmith to do?', 'Describe the feature or improvement…', [false, true]]);
    assert.ok((await preview()).startsWith('=== REELSMITH REPORT ===\nType: Idea\n'));
    assert.ok((await preview()).includes('\n--- Idea ---\nIt froz\n'));

    await page.evaluate(() => Feedback.act('late activity'));
    await tick(page, 2);
    assert.ok((await preview()).includes('\n--- Recent activity ---\n12:00:00  late activity\n'));
    // The "Time:" line is rebuilt on each refresh.
    await page.clock.runFor(5000);
    await page.click('.seg button:nth-child(1)');
    assert.ok((await preview()).includes('\nTime: 2026-01-01 12:00:05\n'));
});

test('the dialog closes by Cancel or Escape, not by a click beside it, and never opens twice', h.TIME_LIMIT, async (t) => {
    const { page } = await openFb(t);
    const modals = () => page.$$eval('.modal', (l) => l.length);
    await openDialog(page);
    await click(page, '#report-bug');
    await click(page, '#suggest');
    assert.equal(await modals(), 1);
    await page.mouse.click(5, 5);
    assert.equal(await modals(), 1);
    await page.keyboard.press('Escape');
    assert.equal(await modals(), 0);

    await click(page, '#report-failed');
    assert.equal(await page.$eval('.seg button.on', (b) => b.textContent), 'Report a problem');
    await click(page, '.modal-btns button:not(.primary-sm)');
    assert.equal(await modals(), 0);

    await page.evaluate(() => Feedback.open('idea'));
    assert.equal(await page.$eval('.seg button.on', (b) => b.textContent), 'Suggest a feature');
    await page.keyboard.press('Escape');
    // Escape closes only this dialog: another modal is left alone.
    await page.evaluate(() => {
        const other = document.createElement('div');
        other.className = 'modal';
        other.id = 'other-modal';
        document.body.append(other);
    });
    await page.keyboard.press('Escape');
    assert.equal(await modals(), 1);
    await page.evaluate(() => Feedback.open('bug'));
    assert.equal(await modals(), 1);
    assert.equal(await page.$$eval('.modal-card', (l) => l.length), 0);
});

test('the dialog keeps the keyboard: Tab and Shift+Tab cycle inside it, focus comes back when it closes', h.TIME_LIMIT, async (t) => {
    const { page } = await openFb(t);
    // Where the keyboard is: inside the card (with what it is) or behind it.
    const focused = () => page.evaluate(() => {
        const e = document.activeElement;
        const what = e.id ? '#' + e.id : e.className || e.type || e.textContent;
        return (e.closest('.modal-card') ? 'in: ' : 'out: ') + (e.tagName === 'BUTTON' ? e.textContent : what);
    });
    await page.focus('#report-bug');
    await page.keyboard.press('Enter');
    await page.waitForSelector('.modal .modal-card');
    await page.clock.runFor(60);
    assert.equal(await focused(), 'in: fb-text');
    const walk = [];
    for (let i = 0; i < 11; i++) {
        await page.keyboard.press('Tab');
        walk.push(await focused());
    }
    assert.deepEqual(walk, ['in: checkbox', 'in: checkbox', 'in: checkbox', 'in: checkbox', 'in: fb-prev',
        'in: No email program? Copy the report instead.', 'in: Cancel', 'in: Email it', 'in: Report a problem',
        'in: Suggest a feature', 'in: fb-text']);
    await page.keyboard.press('Shift+Tab');
    await page.keyboard.press('Shift+Tab');
    await page.keyboard.press('Shift+Tab');
    assert.equal(await focused(), 'in: Email it');
    // What lies behind the layer cannot take the focus.
    await page.evaluate(() => document.getElementById('suggest').focus());
    assert.equal(await focused(), 'in: Email it');
    await page.keyboard.press('Escape');
    assert.equal(await page.$$eval('.modal', (l) => l.length), 0);
    assert.equal(await focused(), 'out: Report a problem');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'report-bug');
});

test('a text closed without sending comes back in the next dialog of either kind, until it is sent', h.TIME_LIMIT, async (t) => {
    const { page, shell } = await openFb(t);
    await shell.on('opener.openUrl', { queue: [{ reject: 'No application knows how to open mailto: links' }, { value: null }] });
    const shown = () => page.$eval('.modal-card', (c) => [c.querySelector('.seg button.on').textContent,
        c.querySelector('.fb-text').value, c.querySelector('.fb-prev').value]);
    const text = 'It froze at 40%\nwhile making the video';
    const closes = [
        ['Escape', () => page.keyboard.press('Escape')],
        ['Cancel', () => click(page, '.modal-btns button:not(.primary-sm)')],
    ];
    await openDialog(page);
    await typeText(page, text);
    for (const [how, close] of closes) {
        await close();
        assert.equal(await page.$$eval('.modal', (l) => l.length), 0, how);
        await openDialog(page);
        assert.deepEqual(await shown(), ['Report a problem', text, await build(page, { type: 'bug', text })], how);
    }
    // The kinds share the text, as the dialog's own switch does; what changed last is kept.
    await page.keyboard.press('Escape');
    await openDialog(page, 'idea');
    assert.deepEqual(await shown(), ['Suggest a feature', text, await build(page, { type: 'idea', text })]);
    await typeText(page, text + ' again');
    await page.keyboard.press('Escape');
    await openDialog(page);
    assert.equal((await shown())[1], text + ' again');
    // A mail link that does not open leaves the report on the clipboard, not sent: the text stays.
    await emailIt(page, shell);
    assert.equal(await page.$$eval('.modal', (l) => l.length), 0);
    await openDialog(page);
    assert.equal((await shown())[1], text + ' again');
    // Handed to the mail program, it is gone.
    await emailIt(page, shell);
    await openDialog(page);
    assert.deepEqual(await shown(), ['Report a problem', '', await build(page, { type: 'bug', text: '' })]);
});

test('"Email it" refuses an empty or blank text', h.TIME_LIMIT, async (t) => {
    const { page, shell } = await openFb(t);
    await openDialog(page);
    for (const value of ['', '  \n\t ']) {
        await typeText(page, value);
        await click(page, '.modal-btns button.primary-sm');
        await h.settle(page);
        assert.deepEqual(await page.evaluate(() => [document.activeElement.className, document.querySelectorAll('.modal').length]),
            ['fb-text bad', 1]);
        assert.equal(await page.$eval('.fb-text', (a) => getComputedStyle(a).outlineColor), 'rgb(209, 36, 47)');
    }
    assert.deepEqual(await shell.calls('opener.openUrl'), []);
    assert.deepEqual(await clip(page), []);
    // The outline stays until the dialog closes.
    await typeText(page, 'now something');
    assert.equal(await page.$eval('.fb-text', (a) => a.className), 'fb-text bad');
    await page.keyboard.press('Escape');
    await openDialog(page);
    assert.equal(await page.$eval('.fb-text', (a) => a.className), 'fb-text');
});

test('"Email it" with the whole report: subject, body, banners and closing', h.TIME_LIMIT, async (t) => {
    const { page, shell } = await openFb(t);
    await shell.on('opener.openUrl', { value: null });
    await openDialog(page, 'idea');
    await typeText(page, '  Please   add\n\ta dark theme for the preview window and the rest of the app too  ');
    const mail = await emailIt(page, shell);
    assert.equal(mail.to, TO);
    assert.equal(mail.subject, '[Reelsmith][Idea] v0.6.0 — Please add a dark theme for the preview window and the ');
    const report = await build(page, { type: 'idea', text: '  Please   add\n\ta dark theme for the preview window and the rest of the app too  ' });
    assert.equal(mail.body, report.replace(/\n/g, '\r\n'));
    assert.ok(mail.url.includes('%0D%0A'));
    assert.equal(mail.url, 'mailto:' + TO + '?subject=' + encodeURIComponent(mail.subject) + '&body=' + encodeURIComponent(mail.body));
    assert.deepEqual(await clip(page), []);
    assert.equal(await page.$$eval('.modal', (l) => l.length), 0);
    assert.deepEqual(await bannerTexts(page), ['Opening your email with the report filled in…✕']);
    await page.clock.runFor(4499);
    assert.deepEqual(await bannerTexts(page), ['Opening your email with the report filled in…✕']);
    await page.clock.runFor(1);
    assert.deepEqual(await bannerTexts(page), ['If no email window opened, use "Copy the report" and send it to ' + TO + '✕']);
});

test('the mail link\'s limit: 1900 characters on Windows, 8000 elsewhere', h.TIME_LIMIT, async (t) => {
    // The report grows by one unreserved character per character of text, so the link's length
    // can be set exactly.
    const cases = [
        { platform: 'Win32', extra: 0, short: false },
        { platform: 'Win32', extra: 1, short: true },
        { platform: 'Windows NT', extra: 1, short: true },
        { platform: 'Linux x86_64', extra: 1, short: false, limit: 1900 },
        { platform: 'Linux x86_64', extra: 0, short: false, limit: 8000 },
        { platform: 'Linux x86_64', extra: 1, short: true, limit: 8000 },
        { platform: 'MacIntel', extra: 1, short: true, limit: 8000 },
    ];
    for (const c of cases) {
        await t.test(c.platform + ' ' + (c.limit || 1900) + '+' + c.extra, async (st) => {
            const { page, shell } = await openFb(st, { platform: c.platform });
            await shell.on('opener.openUrl', { value: null });
            const limit = c.limit || (c.platform.includes('Win') ? 1900 : 8000);
            const lengthFor = (text) => page.evaluate((x) => {
                const o = { type: 'bug', text: x };
                const subject = Feedback.TAG + '[Bug] v0.6.0 — ' + x.slice(0, 55);
                return ('mailto:' + Feedback.TO + '?subject=' + encodeURIComponent(subject) + '&body=' +
                    encodeURIComponent(Feedback.build(o).replace(/\n/g, '\r\n'))).length;
            }, text);
            const base = await lengthFor('a'.repeat(100));
            const text = 'a'.repeat(100 + (limit - base) + c.extra);
            assert.equal(await lengthFor(text), limit + c.extra);
            await openDialog(page);
            await typeText(page, text);
            const mail = await emailIt(page, shell);
            const full = await build(page, { type: 'bug', text });
            if (c.short) {
                assert.ok(mail.body.startsWith('BUG\r\n'));
                assert.deepEqual(await clip(page), [['async', full]]);
                assert.deepEqual(await bannerTexts(page), ['Opening your email… the full report is on your clipboard. Paste it in.✕']);
            } else {
                assert.equal(mail.body, full.replace(/\n/g, '\r\n'));
                assert.equal(mail.url.length, limit + c.extra);
                assert.deepEqual(await clip(page), []);
            }
        });
    }
});

test('the short body: text cut at 700, the last 3 errors, Ctrl or Cmd by platform', h.TIME_LIMIT, async (t) => {
    const cases = [
        // Each "é" takes six characters in the link, so these go out with the short body.
        { platform: 'Win32', text: 'é'.repeat(700), said: 'é'.repeat(700), key: 'Ctrl' },
        { platform: 'Win32', text: '  ' + 'é'.repeat(701) + '  ', said: 'é'.repeat(700) + '…', key: 'Ctrl' },
        { platform: 'MacIntel', text: 'd'.repeat(9000), said: 'd'.repeat(700) + '…', key: 'Cmd', type: 'idea' },
        { platform: 'Linux armv8l', text: 'e'.repeat(9000), said: 'e'.repeat(700) + '…', key: 'Ctrl' },
    ];
    for (const c of cases) {
        await t.test(c.platform + ' ' + c.text.length, async (st) => {
            const { page, shell } = await openFb(st, { platform: c.platform, language: 'de-CH' });
            await shell.on('opener.openUrl', { value: null });
            await openDialog(page, c.type);
            await typeText(page, c.text);
            const mail = await emailIt(page, shell);
            assert.equal(mail.body, [c.type === 'idea' ? 'IDEA' : 'BUG', c.said, '', 'Version: 0.6.0',
                'Platform: ' + c.platform + ' · de-CH', '',
                '(The full report is on your clipboard. Paste it here with ' + c.key + '+V)', ''].join('\r\n'));
        });
    }
    await t.test('with errors', async (st) => {
        const { page, shell } = await openFb(st, { platform: 'Win32' });
        await shell.on('opener.openUrl', { value: null });
        for (const m of ['one', 'two /home/ab/x', 'f'.repeat(141), 'g'.repeat(140)]) {
            await page.evaluate((x) => Feedback.noteError(x, '', ''), m);
        }
        await openDialog(page);
        await typeText(page, 'h'.repeat(2000));
        let mail = await emailIt(page, shell);
        assert.equal(mail.body, ['BUG', 'h'.repeat(700) + '…', '', 'Version: 0.6.0', 'Platform: Win32 · en-US', '',
            'Latest errors:', '- two /home/…/x', '- ' + 'f'.repeat(140) + '…', '- ' + 'g'.repeat(140), '',
            '(The full report is on your clipboard. Paste it here with Ctrl+V)', ''].join('\r\n'));
        // Without the errors switch the short body leaves them out.
        await openDialog(page);
        await tick(page, 1);
        await typeText(page, 'h'.repeat(2000));
        mail = await emailIt(page, shell);
        assert.ok(!mail.body.includes('Latest errors:'));
    });
});

test('a refused mail link copies the report and names the address', h.TIME_LIMIT, async (t) => {
    const { page, shell } = await openFb(t);
    await shell.on('opener.openUrl', { reject: 'No application knows how to open mailto: links' });
    await openDialog(page);
    await typeText(page, 'broken');
    await emailIt(page, shell);
    await h.settle(page);
    assert.deepEqual(await clip(page), [['async', await build(page, { type: 'bug', text: 'broken' })]]);
    assert.deepEqual(await bannerTexts(page), ["Couldn't open your email program. The report is on your clipboard; send it to " + TO + '.✕']);
    assert.equal(await page.$$eval('.modal', (l) => l.length), 0);
    await page.clock.runFor(10000);
    assert.deepEqual(await bannerTexts(page), ["Couldn't open your email program. The report is on your clipboard; send it to " + TO + '.✕']);
});

test('when nothing reaches the clipboard the dialog stays open with the text, and no mail claims it', h.TIME_LIMIT, async (t) => {
    const failed = 'It is selected in the preview: copy it from there and send it to ' + TO + '.✕';
    await t.test('no mail program', async (st) => {
        const { page, shell } = await openFb(st, { clipboard: 'broken' });
        await shell.on('opener.openUrl', { reject: 'No application is registered as handling this file' });
        await openDialog(page);
        await typeText(page, 'my words stay');
        await emailIt(page, shell);
        await h.settle(page);
        assert.deepEqual(await bannerTexts(page), ['Couldn\'t open your email program or copy the report. ' + failed]);
        assert.equal(await page.$$eval('.modal', (l) => l.length), 1);
        assert.equal(await page.$eval('.fb-text', (a) => a.value), 'my words stay');
        assert.equal(await page.evaluate(() => document.activeElement.className), 'fb-prev');
        // No follow-up banner replaces the explanation.
        await page.clock.runFor(5000);
        assert.deepEqual(await bannerTexts(page), ['Couldn\'t open your email program or copy the report. ' + failed]);
    });
    await t.test('a short body', async (st) => {
        const { page, shell } = await openFb(st, { clipboard: 'broken', platform: 'Win32' });
        await shell.on('opener.openUrl', { value: null });
        await openDialog(page);
        await typeText(page, 'w'.repeat(2000));
        await click(page, '.modal-btns button.primary-sm');
        await h.settle(page);
        assert.deepEqual(await shell.calls('opener.openUrl'), []);
        assert.deepEqual(await bannerTexts(page), ['Couldn\'t copy the report. ' + failed]);
        assert.equal(await page.$eval('.fb-text', (a) => a.value.length), 2000);
    });
});

test('copying: the asynchronous clipboard, else the copy command on a hidden text area', h.TIME_LIMIT, async (t) => {
    for (const kind of ['async', 'fallback', 'broken']) {
        await t.test(kind, async (st) => {
            const { page } = await openFb(st, { clipboard: kind });
            await openDialog(page);
            await typeText(page, 'copy me');
            await click(page, 'p.hint button.link');
            await page.waitForSelector('.upd-banner');
            const report = await build(page, { type: 'bug', text: 'copy me' });
            const got = await clip(page);
            if (kind === 'async') {
                assert.deepEqual(got, [['async', report]]);
            } else {
                assert.deepEqual(got, [['command', 'copy', report, 'fixed', '0', 0, report.length]]);
            }
            // The banner says the report was copied only when it was.
            if (kind === 'broken') {
                assert.deepEqual(await bannerTexts(page), ['Couldn\'t copy the report. It is selected in the preview: ' +
                    'copy it from there and send it to ' + TO + '.✕']);
                assert.deepEqual(await page.evaluate(() => {
                    const p = document.activeElement;
                    return [p.className, p.selectionStart, p.selectionEnd === p.value.length];
                }), ['fb-prev', 0, true]);
            } else {
                assert.deepEqual(await bannerTexts(page), ['Report copied✕']);
            }
            assert.equal(await page.$$eval('.modal', (l) => l.length), 1);
            assert.equal(await page.$$eval('body > textarea', (l) => l.length), 0);
        });
    }
});

test('reports say "dev" while the shell has not told the version', h.TIME_LIMIT, async (t) => {
    const { page, shell } = await openFb(t, { rules: { 'app.getVersion': { hold: true } } });
    assert.equal((await build(page, {})).split('\n')[3], 'Version: dev');
    await shell.on('opener.openUrl', { value: null });
    await openDialog(page);
    await typeText(page, 'where is the version');
    const mail = await emailIt(page, shell);
    assert.equal(mail.subject, '[Reelsmith][Bug] vdev — where is the version');
    for (const call of await shell.pending('app.getVersion')) await shell.resolve(call.id, '0.6.1');
    assert.equal((await build(page, {})).split('\n')[3], 'Version: 0.6.1');
});

test('the page\'s own unhandled failures are captured: a refused "Help" address', h.TIME_LIMIT, async (t) => {
    const { page, shell } = await openFb(t);
    await shell.on('opener.openUrl', { reject: 'Not allowed to open the address https://reelsmith.app/help/' });
    await click(page, '#open-help');
    await shell.waitForCall('opener.openUrl');
    await h.settle(page);
    const list = await stored(page);
    assert.deepEqual(list, [{ t: STAMP, msg: 'Unhandled promise rejection: Not allowed to open the address https://reelsmith.app/help/', where: '', stack: '' }]);
    assert.deepEqual(await bannerTexts(page), ['Something went wrong.Report it✕']);
});

// main.js as it may fail to reach the page: not there at all, cut off half way (a damaged
// install), or stopping with an exception before any of its declarations has run, which leaves
// its let and const names unreadable for good. The page's first error, when there is one, comes
// before feedback.js listens and is not captured.
const MAIN_SOURCE = require('node:fs').readFileSync(require('node:path').join(h.SRC, 'main.js'), 'utf8');
const MAIN_FAILURES = [
    { name: 'missing', serve: (route) => route.fulfill({ status: 404, body: 'not found' }), errors: [] },
    {
        name: 'cut half way',
        serve: (route) => route.fulfill({ contentType: 'text/javascript', body: MAIN_SOURCE.slice(0, MAIN_SOURCE.length >> 1) }),
        errors: [/^SyntaxError: /],
    },
    {
        name: 'stopping at its start',
        serve: (route) => route.fulfill({
            contentType: 'text/javascript',
            body: MAIN_SOURCE.replace(/^'use strict';\n/, "'use strict';\nthrow new Error('The shell is too old');\n"),
        }),
        errors: [/^Error: The shell is too old\n/],
    },
];
assert.ok(MAIN_SOURCE.startsWith("'use strict';\n"), 'main.js begins as the failures above expect');

const HELP_REFUSED = 'Not allowed to open the address https://reelsmith.app/help/';
const HELP_ERROR = { t: STAMP, msg: 'Unhandled promise rejection: ' + HELP_REFUSED, where: '', stack: '' };

test('without main.js the report dialog still captures, shows, copies and sends its report', h.TIME_LIMIT, async (t) => {
    for (const failure of MAIN_FAILURES) {
        await t.test(failure.name, async (st) => {
            const { page, shell, errors, facts } = await openFb(st, { mainJs: failure.serve });
            assert.equal(errors.length, failure.errors.length, errors.join('\n'));
            failure.errors.forEach((pattern, i) => assert.match(errors[i], pattern));
            assert.equal(await page.evaluate(() => typeof Feedback), 'object');
            // updates.js stands alone too: the version is shown and its controls work.
            assert.equal(await h.text(page, '#ver'), 'Version 0.6.0');

            // A failure of the page after load is captured, kept and announced.
            await shell.on('opener.openUrl', { reject: HELP_REFUSED });
            await click(page, '#open-help');
            await shell.waitForCall('opener.openUrl');
            await h.settle(page);
            assert.deepEqual(await stored(page), [HELP_ERROR]);
            assert.deepEqual(await bannerTexts(page), ['Something went wrong.Report it✕']);

            await click(page, '.upd-banner button.primary-sm');
            await page.waitForSelector('.modal .modal-card');
            const rows = await page.$$eval('.fb-check', (list) => list.map((r) => [r.textContent.trim(), r.querySelector('input').checked]));
            assert.deepEqual(rows.slice(0, 2), [
                ['Include the encoder’s error message — none this session', false],
                ['Include recent app errors — 1 captured', true],
            ]);
            const report = reportHead(facts).concat(['Shots: none loaded', '', '--- What happened ---']);
            const tail = ['', '--- Recent errors (1) ---', STAMP + '  ' + HELP_ERROR.msg, '=== END REPORT ==='];
            assert.equal(await page.$eval('.fb-prev', (p) => p.value), report.concat(['(no description)'], tail).join('\n'));

            // The dialog keeps the keyboard by itself.
            await page.clock.runFor(60);
            assert.equal(await page.evaluate(() => document.activeElement.className), 'fb-text');
            await page.focus('.modal-btns button.primary-sm');
            await page.keyboard.press('Tab');
            assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Report a problem');
            await page.evaluate(() => document.getElementById('suggest').focus());
            assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Report a problem');

            await click(page, 'p.hint button.link');
            await page.waitForSelector('.upd-banner');
            assert.deepEqual(await clip(page), [['async', report.concat(['(no description)'], tail).join('\n')]]);
            assert.deepEqual(await bannerTexts(page), ['Report copied✕']);

            await shell.on('opener.openUrl', { value: null });
            await typeText(page, 'The window stays empty');
            const mail = await emailIt(page, shell);
            assert.equal(mail.to, TO);
            assert.equal(mail.subject, '[Reelsmith][Bug] v0.6.0 — The window stays empty');
            assert.equal(mail.body, report.concat(['The window stays empty'], tail).join('\r\n'));
            assert.equal(await page.$$eval('.modal', (l) => l.length), 0);
            assert.deepEqual(await bannerTexts(page), ['Opening your email with the report filled in…✕']);
            // The follow-up comes 4.5 s later and, as every banner of this script, lasts 14 s.
            await page.clock.runFor(4500);
            const followUp = 'If no email window opened, use "Copy the report" and send it to ' + TO + '✕';
            assert.deepEqual(await bannerTexts(page), [followUp]);
            await page.clock.runFor(13999);
            assert.deepEqual(await bannerTexts(page), [followUp]);
            await page.clock.runFor(1);
            assert.deepEqual(await bannerTexts(page), []);

            // The captured error survives a restart; the footer opens the dialog and Escape closes
            // it, giving the keyboard back.
            await page.reload();
            await h.settle(page);
            assert.deepEqual(await stored(page), [HELP_ERROR]);
            await page.focus('#report-bug');
            await page.keyboard.press('Enter');
            await page.waitForSelector('.modal .modal-card');
            assert.equal(await page.$$eval('.fb-check', (rows) => rows[1].textContent.trim()),
                'Include recent app errors — 1 captured');
            await page.keyboard.press('Escape');
            assert.equal(await page.$$eval('.modal', (l) => l.length), 0);
            assert.equal(await page.evaluate(() => document.activeElement.id), 'report-bug');
        });
    }
});

test('local storage that throws: errors are captured and reported all the same, only not kept', h.TIME_LIMIT, async (t) => {
    const variants = [
        { name: 'with main.js' },
        { name: 'without main.js', mainJs: MAIN_FAILURES[0].serve },
    ];
    for (const variant of variants) {
        await t.test(variant.name, async (st) => {
            const { page, shell, errors, facts } = await openFb(st, { brokenStorage: true, mainJs: variant.mainJs });
            // Nothing escapes from reading the storage at load.
            assert.deepEqual(errors, []);
            assert.equal(await page.evaluate(() => typeof Feedback), 'object');
            await shell.on('opener.openUrl', { reject: HELP_REFUSED });
            await click(page, '#open-help');
            await shell.waitForCall('opener.openUrl');
            await h.settle(page);
            assert.deepEqual(await bannerTexts(page), ['Something went wrong.Report it✕']);
            // The refused address is the page's one failure: writing the list to the storage
            // adds none.
            assert.equal(errors.length, 1, errors.join('\n'));

            await openDialog(page);
            assert.equal(await page.$$eval('.fb-check', (rows) => rows[1].textContent.trim()),
                'Include recent app errors — 1 captured');
            const report = reportHead(facts).concat(['Shots: none loaded', '', '--- What happened ---']);
            const tail = ['', '--- Recent errors (1) ---', STAMP + '  ' + HELP_ERROR.msg, '=== END REPORT ==='];
            assert.equal(await page.$eval('.fb-prev', (p) => p.value), report.concat(['(no description)'], tail).join('\n'));
            await shell.on('opener.openUrl', { value: null });
            await typeText(page, 'Nothing is remembered');
            const mail = await emailIt(page, shell);
            assert.equal(mail.body, report.concat(['Nothing is remembered'], tail).join('\r\n'));

            await page.reload();
            await h.settle(page);
            await openDialog(page);
            assert.equal(await page.$$eval('.fb-check', (rows) => rows[1].textContent.trim()),
                'Include recent app errors — none captured');
            assert.equal(errors.length, 1, errors.join('\n'));
        });
    }
});
