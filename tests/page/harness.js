'use strict';
// Browser harness for the page tests: Debian's Chromium driven by playwright-core, the page files
// served from src/, and a fake of the shell's global object (window.shell) put in place before any
// page script runs.
//
// Usage (node:test):
//
//   const { test, before, after } = require('node:test');
//   const assert = require('node:assert/strict');
//   const h = require('./harness');
//
//   let browser;
//   before(async () => { browser = await h.launch(); }, h.TIME_LIMIT);
//   after(async () => { await browser.close(); }, h.TIME_LIMIT);
//
//   test('a drop adds a shot', h.TIME_LIMIT, async (t) => {
//       const { page, shell } = await h.openPage(browser, t, { clock: true });
//       await shell.on('scan_sequence', { value: { cells: [h.sequence()], skipped: [] } });
//       await shell.dropFiles(['/shots/a']);
//       assert.equal(await h.view(page), 'ready');
//   });
//
// TIME_LIMIT: the options that give a test or hook its time limit, so that a hang fails that test
//   by name instead of holding the whole run until CTest ends it. Given to each test rather than
//   with the runner's --test-timeout, which Debian 12's Node 18 does not have; subtests made with
//   t.test() run within their parent's limit.
//
// chromiumPath(env = process.env) -> the browser to run: $CHROMIUM_PATH (CTest passes the one found
//   when the build was configured), else the first executable file named chromium in a folder of
//   $PATH; throws when there is none.
// launch() -> Browser. Headless Chromium from chromiumPath() with
//   --no-sandbox --disable-gpu --disable-background-networking --disable-component-update
//   --disable-sync --no-first-run; playwright gives every launch a fresh temporary user-data
//   folder of its own. Launch once per test file; openPage makes a fresh context per test.
//
// openPage(browser, t, options) -> { page, context, shell, errors, screenshot(name, options) }
//   Opens http://page.test/index.html in a new context. Requests to page.test are answered from
//   src/; every other request is aborted unless the test routes it (page.route) itself.
//   The context is closed when the test t ends (pass null for t and call context.close()).
//   options:
//     clock: true              install playwright's fake clock before the page loads, paused:
//                              page.clock.runFor(ms) / fastForward(ms) drive every timer and
//                              nothing fires by itself (page.clock.resume() lets time run).
//     clockTime: Date|number   the fake clock's starting time (default 2026-01-01T12:00:00Z).
//     colorScheme: 'light'|'dark'   (default 'light')
//     storage: { key: value }  local-storage values present before the page scripts run.
//     brokenStorage: true      every local-storage access throws (getItem, setItem, ...).
//     rules: { name: rule }    shell rules set before the page scripts run (see shell.on).
//     viewport: { width, height }   (default 560 × 880, the window's size)
//     config: { website, feedback }   shell.app.config (default https://reelsmith.app and
//                              feedback@reelsmith.app).
//     goto: false              do not load the page (to add routes first; then call
//                              page.goto(h.PAGE_URL)).
//   errors: a list collecting page errors (uncaught exceptions) and console errors, as texts
//     (not the console's "Failed to load resource" lines for refused requests).
//   screenshot(name, { window }): saves a PNG of the whole page (the body, which scrolls, let out
//     to its full height meanwhile), or with window: true of what the window shows, as
//     <results>/<name>.png and returns its path; <results> is $REELSMITH_SCREENSHOT_DIR, or
//     test-results/page in the repository.
//
// The fake shell. Every operation of window.shell is named: the command calls by the command's
// name ("scan_sequence", "thumbnail", ...), the others as "dialog.open", "dialog.save",
// "opener.openUrl", "opener.revealItemInDir", "app.getVersion". Each call is recorded and
// answered by the rule set for its name:
//     { value: v }            resolve with v (a JSON value)
//     { reject: 'text' }      reject with the text itself as the reason (a string, as the shell does)
//     { hold: true }          keep the call pending until the test answers it (the default)
//     { fn: '(args, name) => ...' }   a function's source, run in the page for each call; it
//                             returns the answer or a promise of it; throwing or rejecting with a
//                             string rejects the call with that string.
//     { queue: [rule, ...] }  the next calls take the rules in turn; once used up, calls hold.
//   Default rules: "app.getVersion" answers "0.6.0"; everything else holds.
//
//   shell.on(name, rule)                set the rule for a name.
//   shell.calls(name?)                  -> [{ id, name, args, state }] every call so far (of that
//                                       name), oldest first; state "pending"|"resolved"|"rejected".
//   shell.pending(name?)                -> the calls still pending.
//   shell.resolve(id, value)            answer a pending call.
//   shell.reject(id, 'text')            reject a pending call with the text.
//   shell.waitForCall(name, n = 1)      wait until at least n calls of that name were made; returns
//                                       the calls of that name.
//   shell.emit(event, payload)          deliver a render event to every listener of that event.
//   shell.listeners()                   -> { event: number of listeners }.
//   shell.fileDrop(type, paths = [])    one file-drop notification ("enter"|"over"|"drop"|"leave").
//   shell.dropFiles(paths)              a whole drop: "enter", "over", then "drop" with the paths.
//   shell.fileUrl(path)                 -> the address the fake's shell.fileUrl gives for a path:
//                                       http://page.test/@file/<path, URI-encoded>. Such
//                                       addresses serve the file from disk (404 when missing).
//   shell.clearCalls()                  forget the recorded calls.
//
// Helpers: PAGE_URL; dropShots({page, shell}, records, {skipped, paths}) -> drops the paths (default
//   each record's dir) and lets scan_sequence answer the records; SUGGEST -> a rule for
//   suggest_output answering "{dir}/{base}.mp4"; view(page) -> the body's data-view; text(page, selector) -> textContent;
//   visible(page, selector) -> whether the element is shown; settle(page) -> waits two animation
//   frames and for microtasks so that answered promises have been applied;
//   sequence/slideshow/video(overrides) -> SequenceInfo records as the native side writes them;
//   writePng(path, width, height) -> writes a small real PNG (for thumbnails).

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');
const { chromium } = require('playwright-core');

const REPO = path.resolve(__dirname, '..', '..');
const SRC = path.join(REPO, 'src');
const ORIGIN = 'http://page.test';
const PAGE_URL = ORIGIN + '/index.html';
const FILE_PREFIX = ORIGIN + '/@file/';

// A page test takes seconds; the limit is generous because every file runs its own browser side by
// side with the others on a machine that may be busy with builds.
const TIME_LIMIT = Object.freeze({ timeout: 600000 });

const CHROMIUM_ARGS = [
    '--no-sandbox',
    '--disable-gpu',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    '--no-first-run',
];

const TYPES = {
    '.html': 'text/html; charset=utf-8',
    '.css': 'text/css; charset=utf-8',
    '.js': 'text/javascript; charset=utf-8',
    '.png': 'image/png',
    '.jpg': 'image/jpeg',
    '.jpeg': 'image/jpeg',
    '.ico': 'image/x-icon',
    '.svg': 'image/svg+xml',
};

// The machine's Chromium, found the way a shell finds a command.
function chromiumPath(env = process.env) {
    if (env.CHROMIUM_PATH) return env.CHROMIUM_PATH;
    for (const dir of (env.PATH || '').split(path.delimiter)) {
        if (!dir) continue;
        const file = path.join(dir, 'chromium');
        try {
            fs.accessSync(file, fs.constants.X_OK);
            if (fs.statSync(file).isFile()) return file;
        } catch (e) { /* not in this folder */ }
    }
    throw new Error('chromium is not on PATH: install the Debian package chromium (scripts/setup.sh does)');
}

async function launch() {
    // Playwright must never fetch a browser of its own; the machine's Chromium is the one.
    process.env.PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD = '1';
    return chromium.launch({
        executablePath: chromiumPath(),
        headless: true,
        args: CHROMIUM_ARGS,
    });
}

// Runs in the page before its scripts: the fake window.shell.
function installFakeShell(init) {
    const state = {
        nextId: 1,
        calls: [],
        waiting: new Map(),
        rules: Object.assign({ 'app.getVersion': { value: '0.6.0' } }, init.rules || {}),
        listeners: {},
        dropHandlers: [],
    };
    window.__fakeShell = state;

    function answer(call, rule) {
        const settle = (ok, v) => {
            if (call.state !== 'pending') return;
            call.state = ok ? 'resolved' : 'rejected';
            call.result = v;
            const w = state.waiting.get(call.id);
            state.waiting.delete(call.id);
            if (ok) w.resolve(v);
            else w.reject(v);
        };
        if (rule.queue) {
            const next = rule.queue.shift();
            if (next) answer(call, next);
            return;
        }
        if ('value' in rule) settle(true, rule.value);
        else if ('reject' in rule) settle(false, rule.reject);
        else if (rule.fn) {
            try {
                const f = (0, eval)('(' + rule.fn + ')');
                Promise.resolve(f(call.args, call.name)).then(
                    (v) => settle(true, v),
                    (e) => settle(false, typeof e === 'string' ? e : String(e && e.message || e)));
            } catch (e) {
                settle(false, typeof e === 'string' ? e : String(e && e.message || e));
            }
        }
    }

    function call(name, args) {
        const c = { id: state.nextId++, name, args: args === undefined ? null : JSON.parse(JSON.stringify(args)), state: 'pending' };
        state.calls.push(c);
        return new Promise((resolve, reject) => {
            state.waiting.set(c.id, { resolve, reject });
            answer(c, state.rules[name] || { hold: true });
        });
    }

    state.resolve = (id, value) => {
        const c = state.calls.find((x) => x.id === id);
        if (c) answer(c, { value });
    };
    state.reject = (id, text) => {
        const c = state.calls.find((x) => x.id === id);
        if (c) answer(c, { reject: text });
    };
    state.emit = (event, payload) => {
        for (const h of (state.listeners[event] || []).slice()) h(payload);
    };
    state.fileDrop = (type, paths) => {
        for (const h of state.dropHandlers.slice()) h({ type, paths: paths || [] });
    };

    window.shell = {
        invoke: (command, args) => call(command, args),
        listen: (event, handler) => {
            (state.listeners[event] = state.listeners[event] || []).push(handler);
            return Promise.resolve(() => {
                const list = state.listeners[event] || [];
                const i = list.indexOf(handler);
                if (i >= 0) list.splice(i, 1);
            });
        },
        onFileDrop: (handler) => {
            state.dropHandlers.push(handler);
            return Promise.resolve(() => {
                const i = state.dropHandlers.indexOf(handler);
                if (i >= 0) state.dropHandlers.splice(i, 1);
            });
        },
        fileUrl: (p) => init.filePrefix + encodeURIComponent(p),
        dialog: {
            open: (opts) => call('dialog.open', opts),
            save: (opts) => call('dialog.save', opts),
        },
        opener: {
            openUrl: (url) => call('opener.openUrl', url),
            revealItemInDir: (p) => call('opener.revealItemInDir', p),
        },
        app: { getVersion: () => call('app.getVersion', null), config: Object.freeze(init.config) },
    };

    if (init.brokenStorage) {
        const fail = () => { throw new DOMException('storage is off', 'SecurityError'); };
        Object.defineProperty(window, 'localStorage', { get: fail, configurable: true });
    } else if (init.storage) {
        try {
            if (!sessionStorage.getItem('__fakeStorageDone')) {
                for (const [k, v] of Object.entries(init.storage)) localStorage.setItem(k, v);
                sessionStorage.setItem('__fakeStorageDone', '1');
            }
        } catch (e) { /* ignored: the test sees it by the page's behaviour */ }
    }
}

function makeShellApi(page) {
    const ev = (fn, arg) => page.evaluate(fn, arg);
    const api = {
        on: (name, rule) => ev(([n, r]) => { window.__fakeShell.rules[n] = r; }, [name, normRule(rule)]),
        calls: (name) => ev((n) => window.__fakeShell.calls
            .filter((c) => !n || c.name === n)
            .map((c) => ({ id: c.id, name: c.name, args: c.args, state: c.state })), name || null),
        pending: async (name) => (await api.calls(name)).filter((c) => c.state === 'pending'),
        resolve: async (id, value) => { await ev(([i, v]) => window.__fakeShell.resolve(i, v), [id, value]); await settle(page); },
        reject: async (id, text) => { await ev(([i, t]) => window.__fakeShell.reject(i, t), [id, text]); await settle(page); },
        waitForCall: async (name, n = 1) => {
            await page.waitForFunction(([nm, k]) =>
                window.__fakeShell.calls.filter((c) => c.name === nm).length >= k, [name, n], { polling: 10, timeout: 5000 });
            return api.calls(name);
        },
        emit: async (event, payload) => { await ev(([e, p]) => window.__fakeShell.emit(e, p), [event, payload === undefined ? null : payload]); await settle(page); },
        listeners: () => ev(() => Object.fromEntries(Object.entries(window.__fakeShell.listeners).map(([k, v]) => [k, v.length]))),
        fileDrop: async (type, paths) => { await ev(([t, p]) => window.__fakeShell.fileDrop(t, p), [type, paths || []]); await settle(page); },
        dropFiles: async (paths) => {
            await api.fileDrop('enter');
            await api.fileDrop('over');
            await api.fileDrop('drop', paths);
        },
        fileUrl: (p) => FILE_PREFIX + encodeURIComponent(p),
        clearCalls: () => ev(() => { window.__fakeShell.calls = window.__fakeShell.calls.filter((c) => c.state === 'pending'); }),
    };
    return api;
}

function normRule(rule) {
    if (rule && typeof rule.fn === 'function') return Object.assign({}, rule, { fn: rule.fn.toString() });
    if (rule && rule.queue) return { queue: rule.queue.map(normRule) };
    return rule;
}

// Lets answered promises and the redraws they cause run.
// A message-channel round trip is not a timer, so it also works while the fake clock is paused.
async function settle(page) {
    await page.evaluate(async () => {
        for (let i = 0; i < 3; i++) {
            await new Promise((r) => {
                const ch = new MessageChannel();
                ch.port1.onmessage = () => r();
                ch.port2.postMessage(0);
            });
        }
    }).catch(() => {});
}

function resultsDir() {
    const dir = process.env.REELSMITH_SCREENSHOT_DIR || path.join(REPO, 'test-results', 'page');
    fs.mkdirSync(dir, { recursive: true });
    return dir;
}

async function serve(route) {
    const url = new URL(route.request().url());
    if (url.pathname.startsWith('/@file/')) {
        const file = decodeURIComponent(url.pathname.slice('/@file/'.length));
        try {
            const body = fs.readFileSync(file);
            return route.fulfill({ status: 200, body, contentType: TYPES[path.extname(file).toLowerCase()] || 'application/octet-stream' });
        } catch (e) {
            return route.fulfill({ status: 404, body: 'not found' });
        }
    }
    const rel = path.normalize(decodeURIComponent(url.pathname)).replace(/^([/\\])+/, '');
    const file = path.join(SRC, rel || 'index.html');
    if (!file.startsWith(SRC + path.sep) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
        return route.fulfill({ status: 404, body: 'not found' });
    }
    return route.fulfill({
        status: 200,
        body: fs.readFileSync(file),
        contentType: TYPES[path.extname(file)] || 'application/octet-stream',
        headers: { 'Cache-Control': 'no-store' },
    });
}

async function openPage(browser, t, options = {}) {
    const context = await browser.newContext({
        viewport: options.viewport || { width: 560, height: 880 },
        colorScheme: options.colorScheme || 'light',
        serviceWorkers: 'block',
    });
    if (t && typeof t.after === 'function') t.after(() => context.close().catch(() => {}));
    // Nothing leaves the machine: only page.test is answered, tests add their own routes on top.
    await context.route('**/*', (route) => {
        const url = route.request().url();
        if (url.startsWith(ORIGIN + '/')) return serve(route);
        return route.abort('blockedbyclient');
    });
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(String(e && e.stack || e)));
    // Refused requests (the network is closed to the page) are not the page's errors.
    page.on('console', (m) => {
        if (m.type() === 'error' && !/^Failed to load resource/.test(m.text())) errors.push(m.text());
    });
    if (options.clock) {
        // Paused: time moves only by runFor/fastForward/pauseAt/resume, so timer tests are exact.
        // The clock runs between install and pause, so it starts a minute early: pausing at a
        // moment already past is refused.
        const start = options.clockTime || new Date('2026-01-01T12:00:00Z');
        await page.clock.install({ time: new Date(start.getTime() - 60000) });
        await page.clock.pauseAt(start);
    }
    await page.addInitScript(installFakeShell, {
        rules: Object.fromEntries(Object.entries(options.rules || {}).map(([k, v]) => [k, normRule(v)])),
        storage: options.storage || null,
        brokenStorage: !!options.brokenStorage,
        filePrefix: FILE_PREFIX,
        config: Object.assign({ website: 'https://reelsmith.app', feedback: 'feedback@reelsmith.app' }, options.config || {}),
    });
    if (options.goto !== false) {
        await page.goto(PAGE_URL);
        await settle(page);
    }
    const shell = makeShellApi(page);
    const screenshot = async (name, options = {}) => {
        const file = path.join(resultsDir(), name + '.png');
        if (options.window) {
            await page.screenshot({ path: file, animations: 'disabled' });
            return file;
        }
        // The page scrolls inside its body; for a picture of the whole page the body is let out
        // to its full height meanwhile, and scrolled back where it was afterwards.
        const top = await page.evaluate(() => {
            const style = document.createElement('style');
            style.id = '__whole-page';
            style.textContent = 'html, body { height: auto !important; overflow: visible !important; }';
            const at = document.body.scrollTop;
            document.head.append(style);
            return at;
        });
        await page.screenshot({ path: file, fullPage: true, animations: 'disabled' });
        await page.evaluate((at) => {
            document.getElementById('__whole-page').remove();
            document.body.scrollTop = at;
        }, top);
        return file;
    };
    return { page, context, shell, errors, screenshot };
}

// Drops paths (default one folder per shot) and lets scan_sequence answer with these records.
async function dropShots(ctx, cells, options = {}) {
    const { page, shell } = ctx;
    const before = (await shell.calls('scan_sequence')).length;
    await shell.on('scan_sequence', { value: { cells, skipped: options.skipped || [] } });
    await shell.dropFiles(options.paths || cells.map((c) => c.dir));
    await shell.waitForCall('scan_sequence', before + 1);
    await settle(page);
}

// suggest_output answers "{dir}/{base}.mp4" (a stand-in for the native free-name search).
const SUGGEST = { fn: (args) => args.dir + '/' + args.base + '.mp4' };

const view = (page) => page.evaluate(() => document.body.dataset.view);
const text = (page, selector) => page.$eval(selector, (e) => e.textContent);
const visible = (page, selector) => page.isVisible(selector);

// SequenceInfo records in the native writer's key order.
function record(fields) {
    return Object.assign({
        dir: '/shots/a', prefix: 'frame_', pad: 4, ext: 'png', start: 1, end: 48, count: 48,
        missing: 0, width: 1920, height: 1080, firstFrame: '/shots/a/frame_0001.png',
        defaultOutput: '/shots/a/frame.mp4', otherSequences: 0, sizeMismatch: false,
        mode: 'sequence', files: [], hold: 3.0, fpsNum: 0, fpsDen: 0, duration: 0.0, hasAudio: false,
    }, fields);
}

function sequence(overrides = {}) {
    const dir = overrides.dir || '/shots/a';
    const prefix = overrides.prefix !== undefined ? overrides.prefix : 'frame_';
    const start = overrides.start !== undefined ? overrides.start : 1;
    const pad = overrides.pad !== undefined ? overrides.pad : 4;
    const ext = overrides.ext || 'png';
    return record(Object.assign({
        dir, prefix, pad, ext, start,
        firstFrame: dir + '/' + prefix + String(start).padStart(pad, '0') + '.' + ext,
        defaultOutput: dir + '/' + (prefix.replace(/[\s._-]+$/, '') || 'video') + '.mp4',
    }, overrides));
}

function slideshow(overrides = {}) {
    const dir = overrides.dir || '/pics/holiday';
    const files = overrides.files || [dir + '/a.jpg', dir + '/b.jpg', dir + '/c.jpg'];
    return record(Object.assign({
        dir, prefix: '', pad: 0, ext: 'jpg', start: 1, end: files.length, count: files.length,
        missing: 0, firstFrame: files[0], mode: 'slideshow', files,
        defaultOutput: dir + '/' + (dir.split('/').pop() || 'slideshow') + '.mp4',
    }, overrides));
}

function video(overrides = {}) {
    const file = overrides.file || '/clips/clip.mp4';
    const dir = file.slice(0, file.lastIndexOf('/')) || '.';
    const name = file.slice(file.lastIndexOf('/') + 1);
    const stem = name.replace(/\.[^.]*$/, '');
    const o = Object.assign({}, overrides);
    delete o.file;
    const fpsNum = o.fpsNum !== undefined ? o.fpsNum : 25;
    const fpsDen = o.fpsDen !== undefined ? o.fpsDen : 1;
    const duration = o.duration !== undefined ? o.duration : 4.0;
    return record(Object.assign({
        dir, prefix: stem, pad: 0, ext: name.split('.').pop(), start: 1, end: 1,
        count: Math.max(1, Math.round(fpsDen ? fpsNum / fpsDen * duration : 0)), missing: 0,
        firstFrame: file, defaultOutput: dir + '/' + stem + '.mp4', mode: 'video', files: [file],
        fpsNum, fpsDen, duration,
    }, o));
}

// A small real PNG of one colour, for thumbnails.
function writePng(file, width = 64, height = 40, rgb = [200, 80, 40]) {
    const crcTable = Array.from({ length: 256 }, (_, n) => {
        let c = n;
        for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
        return c >>> 0;
    });
    const crc = (buf) => {
        let c = 0xffffffff;
        for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
        return (c ^ 0xffffffff) >>> 0;
    };
    const chunk = (type, data) => {
        const len = Buffer.alloc(4);
        len.writeUInt32BE(data.length);
        const td = Buffer.concat([Buffer.from(type, 'ascii'), data]);
        const c = Buffer.alloc(4);
        c.writeUInt32BE(crc(td));
        return Buffer.concat([len, td, c]);
    };
    const ihdr = Buffer.alloc(13);
    ihdr.writeUInt32BE(width, 0);
    ihdr.writeUInt32BE(height, 4);
    ihdr[8] = 8; ihdr[9] = 2; ihdr[10] = 0; ihdr[11] = 0; ihdr[12] = 0;
    const row = Buffer.concat([Buffer.from([0]), Buffer.from(Array.from({ length: width }, () => rgb).flat())]);
    const raw = Buffer.concat(Array.from({ length: height }, () => row));
    const png = Buffer.concat([
        Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
        chunk('IHDR', ihdr), chunk('IDAT', zlib.deflateSync(raw)), chunk('IEND', Buffer.alloc(0)),
    ]);
    fs.mkdirSync(path.dirname(file), { recursive: true });
    fs.writeFileSync(file, png);
    return file;
}

function tempDir(prefix = 'rs-page-') {
    return fs.mkdtempSync(path.join(os.tmpdir(), prefix));
}

module.exports = {
    REPO, SRC, PAGE_URL, ORIGIN, CHROMIUM_ARGS, TIME_LIMIT,
    chromiumPath, launch, openPage, settle, view, text, visible, dropShots, SUGGEST,
    sequence, slideshow, video, writePng, tempDir,
};
