'use strict';
// The page's own script: views, drops and pickers, the shot list, the render options and the
// render flow. It shares one global scope with updates.js and feedback.js, which stand apart from
// it: feedback.js only reads some of the names below ($, cells, audio, retimeChoice, QUALITY,
// sphere), so they stay at the top level, and works without them when this script failed.

// ---------------------------------------------------------------------------------------------
// Frame, views and the bridge to the shell

// The shell's one global object; the page reaches the native side through nothing else.
const bridge = window.shell;

const VIDEO_EXTS = ['mp4', 'm4v', 'mov', 'avi', 'mkv', 'webm'];
const IMAGE_EXTS = ['png', 'jpg', 'jpeg', 'tif', 'tiff', 'tga'];
const AUDIO_EXTS = ['wav', 'mp3', 'm4a', 'aac', 'aif', 'aiff', 'flac', 'ogg', 'opus'];

const BANNER_MS = 12000;

function $(id) {
    return document.getElementById(id);
}

// The section each view shows.
const VIEW_SECTIONS = { empty: 'drop', ready: 'settings', rendering: 'rendering', done: 'done', failed: 'failed' };

// While a render runs the keyboard is on Cancel. Otherwise a view that hides the focused control
// hands the focus to its own first control, so that it does not fall to the page and from there
// to the footer. A modal layer keeps the focus it has.
function setView(view) {
    const focused = document.activeElement;
    document.body.dataset.view = view;
    if (document.querySelector('.modal')) return;
    if (view === 'rendering' || (focused && focused !== document.body && !isShown(focused))) {
        focusView();
    }
}

function currentView() {
    return document.body.dataset.view;
}

function act(text) {
    if (typeof Feedback !== 'undefined' && Feedback && typeof Feedback.act === 'function') {
        Feedback.act(text);
    }
}

function el(tag, attributes, ...children) {
    const node = document.createElement(tag);
    for (const [key, value] of Object.entries(attributes || {})) {
        if (key === 'class') {
            node.className = value;
        } else if (key.startsWith('on') && typeof value === 'function') {
            node.addEventListener(key.slice(2), value);
        } else if (value !== false && value !== undefined && value !== null) {
            node.setAttribute(key, value === true ? '' : value);
        }
    }
    for (const child of children) {
        if (child === null || child === undefined || child === false) continue;
        node.append(child);
    }
    return node;
}

// Plural ending for "{n} shot{s}".
function plural(n) {
    return n === 1 ? '' : 's';
}

// A rejected command's reason is the native message itself; anything else is turned into text.
function errText(reason) {
    if (typeof reason === 'string') return reason;
    if (reason && typeof reason.message === 'string') return reason.message;
    return String(reason);
}

function invoke(command, args) {
    return bridge.invoke(command, args);
}

// updates.js and feedback.js make their own banners alike, lasting longer. All share one class, so
// that a new banner of any script replaces the one on show.
function toast(message, label, action) {
    document.querySelectorAll('.upd-banner').forEach((b) => b.remove());
    const bar = el('div', { class: 'upd-banner', role: 'status' }, el('span', {}, message));
    if (label) {
        bar.append(el('button', {
            type: 'button',
            class: 'primary-sm',
            onclick: () => {
                bar.remove();
                if (action) action();
            },
        }, label));
    }
    bar.append(el('button', {
        type: 'button',
        class: 'link',
        'aria-label': 'Dismiss',
        onclick: () => bar.remove(),
    }, '✕'));
    document.body.append(bar);
    setTimeout(() => bar.remove(), BANNER_MS);
    return bar;
}

// What the keyboard can reach inside a modal card or a view.
const FOCUSABLE = 'button, a[href], input, select, textarea, [tabindex]:not([tabindex="-1"])';

function isShown(element) {
    return !!element && element.isConnected && element.getClientRects().length > 0;
}

// The view's own control for the keyboard: Cancel while a render runs, else the first control
// of the view's section.
function focusView() {
    const view = currentView();
    const section = $(VIEW_SECTIONS[view]);
    const target = view === 'rendering' ? $('cancel') : section && Array.from(section.querySelectorAll(FOCUSABLE))
        .find((c) => !c.disabled && isShown(c));
    if (target) target.focus();
}

// A modal layer keeps the keyboard, as the platform's own dialogs do: everything behind it is
// inert (out of reach of focus and pointer), Tab and Shift+Tab cycle through the card's controls,
// a click beside the card takes nothing away, and Escape runs `onEscape` when the layer has such
// an answer (otherwise it does nothing here). Answers the function that lets go, which gives the
// focus back to where it was before the layer opened.
function holdFocus(layer, card, onEscape) {
    const before = document.activeElement;
    const behind = Array.from(document.body.children).filter((e) => e !== layer && !e.inert);
    behind.forEach((e) => { e.inert = true; });
    const controls = () => Array.from(card.querySelectorAll(FOCUSABLE))
        .filter((c) => !c.disabled && c.getClientRects().length > 0);
    function onKey(event) {
        if (event.key === 'Escape') {
            if (onEscape) {
                event.preventDefault();
                onEscape();
            }
            return;
        }
        if (event.key !== 'Tab') return;
        event.preventDefault();
        const list = controls();
        if (!list.length) return;
        const at = list.indexOf(document.activeElement);
        const next = event.shiftKey
            ? (at <= 0 ? list.length - 1 : at - 1)
            : (at < 0 || at === list.length - 1 ? 0 : at + 1);
        list[next].focus();
    }
    function onPress(event) {
        if (event.target === layer) event.preventDefault();
    }
    document.addEventListener('keydown', onKey, true);
    layer.addEventListener('mousedown', onPress);
    return () => {
        document.removeEventListener('keydown', onKey, true);
        behind.forEach((e) => { e.inert = false; });
        if (before && before !== document.body) {
            // The view may have changed meanwhile and taken that control away.
            if (isShown(before) && typeof before.focus === 'function') before.focus();
            else focusView();
        }
    };
}

// The space a banner takes at the bottom of the window: its height and its margins above and
// below. The page's scrolling area ends above it (style.css), so no control lies under a banner,
// whichever script showed it.
const BANNER_MARGIN = 16;

function keepBannerRoom() {
    const banner = document.querySelector('.upd-banner');
    const room = banner ? Math.ceil(banner.getBoundingClientRect().height) + 2 * BANNER_MARGIN : 0;
    document.documentElement.style.setProperty('--banner-room', room + 'px');
}

function watchBanners() {
    const sizes = new ResizeObserver(keepBannerRoom);
    new MutationObserver((changes) => {
        for (const change of changes) {
            change.addedNodes.forEach((node) => {
                if (node.classList && node.classList.contains('upd-banner')) sizes.observe(node);
            });
            change.removedNodes.forEach((node) => {
                if (node.classList && node.classList.contains('upd-banner')) sizes.unobserve(node);
            });
        }
        keepBannerRoom();
    }).observe(document.body, { childList: true });
}

function showError(message, isInfo) {
    const line = $('scan-error');
    line.textContent = message || '';
    line.hidden = !message;
    line.classList.toggle('error', !isInfo);
}

// Storage can be switched off or full; the page then behaves as if nothing was stored.
const store = {
    get(key) {
        try {
            return window.localStorage.getItem(key);
        } catch (e) {
            return null;
        }
    },
    set(key, value) {
        try {
            window.localStorage.setItem(key, value);
        } catch (e) {
            // ignored: the preference is simply not kept
        }
    },
};

function baseName(path) {
    return String(path).split(/[\\/]/).pop();
}

function isAudio(path) {
    const text = String(path);
    const dot = text.lastIndexOf('.');
    const ext = (dot >= 0 ? text.slice(dot + 1) : text).toLowerCase();
    return AUDIO_EXTS.includes(ext);
}

// A drop-down list opens this far from its button, keeps this far from the edge of the visible
// part of the page, and is never made shorter than MENU_LEAST to fit.
const MENU_GAP = 4;
const MENU_MARGIN = 8;
const MENU_LEAST = 80;

// The system's own pop-up would use the operating system's menu font, so the two selection boxes
// are hidden and shown through this list instead.
function enhanceSelect(select) {
    const button = el('button', { type: 'button', class: 'dd-btn', 'aria-haspopup': 'listbox' });
    const menu = el('div', { class: 'dd-menu', role: 'listbox', hidden: true });
    const wrap = el('div', { class: 'dd' }, button, menu);
    select.after(wrap);
    // The highlighted item lives with the list, so that the arrow keys move it from wherever it
    // last was.
    const dropDown = { select, button, menu, wrap, highlight: 0 };
    button.addEventListener('click', () => toggleMenu(dropDown));
    button.addEventListener('keydown', (event) => onDropDownKey(dropDown, event));
    document.addEventListener('click', (event) => {
        if (!wrap.contains(event.target)) closeMenu(dropDown);
    });
    fillDropDown(dropDown);
    return { refresh: () => fillDropDown(dropDown) };
}

function highlightItem(dropDown, index) {
    const items = Array.from(dropDown.menu.children);
    if (!items.length) return;
    dropDown.highlight = Math.max(0, Math.min(items.length - 1, index));
    items.forEach((item, i) => item.classList.toggle('active', i === dropDown.highlight));
    if (!dropDown.menu.hidden) items[dropDown.highlight].scrollIntoView({ block: 'nearest' });
}

// The button shows the selected option's text; the menu is made afresh from the options.
function fillDropDown(dropDown) {
    const { select, button, menu } = dropDown;
    const chosen = select.options[select.selectedIndex];
    button.textContent = '';
    button.append(el('span', { class: 'dd-text' }, chosen ? chosen.text : ''),
                  el('span', { class: 'dd-caret' }, '▾'));
    menu.textContent = '';
    Array.from(select.options).forEach((option, i) => {
        const selected = i === select.selectedIndex;
        menu.append(el('div', {
            class: 'dd-item' + (selected ? ' selected' : ''),
            role: 'option',
            'aria-selected': selected ? 'true' : 'false',
            onclick: (event) => {
                event.stopPropagation();
                chooseItem(dropDown, i);
            },
        }, el('span', { class: 'dd-mark' }, selected ? '✓ ' : ''), option.text));
    });
    highlightItem(dropDown, dropDown.highlight);
}

// Below the button when the list fits there in the visible part of the page, else on the
// side with more room; the list is never taller than that room.
function placeMenu(dropDown) {
    const { button, menu, wrap } = dropDown;
    wrap.classList.remove('up');
    menu.style.maxHeight = '';
    const area = visibleArea(scrollerOf(wrap));
    const box = button.getBoundingClientRect();
    const below = area.bottom - box.bottom - MENU_GAP - MENU_MARGIN;
    const above = box.top - area.top - MENU_GAP - MENU_MARGIN;
    const tall = menu.offsetHeight;
    if (tall <= below) return;
    const up = above > below;
    wrap.classList.toggle('up', up);
    const room = Math.floor(up ? above : below);
    if (tall > room) menu.style.maxHeight = Math.max(room, MENU_LEAST) + 'px';
}

function openMenu(dropDown) {
    document.querySelectorAll('.dd-menu').forEach((m) => { m.hidden = true; });
    dropDown.menu.hidden = false;
    placeMenu(dropDown);
}

function closeMenu(dropDown) {
    dropDown.menu.hidden = true;
}

// A click on the button: a closed list opens on the selected item, an open one closes.
function toggleMenu(dropDown) {
    if (dropDown.menu.hidden) {
        openMenu(dropDown);
        highlightItem(dropDown, dropDown.select.selectedIndex);
    } else {
        closeMenu(dropDown);
    }
}

// The selection box takes the item and tells its own change handlers, also when the item was
// already selected.
function chooseItem(dropDown, index) {
    dropDown.select.selectedIndex = index;
    fillDropDown(dropDown);
    closeMenu(dropDown);
    dropDown.select.dispatchEvent(new Event('change', { bubbles: true }));
}

// The keys work as on the platform's own lists: the arrows move from the current value (on
// a closed list they open it one item away from it), Escape closes without changing the
// value, and Tab closes the list and lets the focus move on.
function onDropDownKey(dropDown, event) {
    if (event.key === 'Escape' || event.key === 'Tab') {
        closeMenu(dropDown);
    } else if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
        event.preventDefault();
        const step = event.key === 'ArrowDown' ? 1 : -1;
        if (dropDown.menu.hidden) {
            openMenu(dropDown);
            highlightItem(dropDown, dropDown.select.selectedIndex + step);
        } else {
            highlightItem(dropDown, dropDown.highlight + step);
        }
    } else if (event.key === 'Enter' && !dropDown.menu.hidden) {
        event.preventDefault();
        chooseItem(dropDown, dropDown.highlight);
    }
}

function advancedOn() {
    return $('advanced').checked;
}

function sphere() {
    return advancedOn() && $('sphere').checked;
}

// The open dialog answers nothing, one path or a list of paths.
function asList(answer) {
    if (answer === null || answer === undefined) return [];
    return (Array.isArray(answer) ? answer : [answer]).filter((p) => typeof p === 'string' && p);
}

async function pickFolders() {
    const paths = asList(await bridge.dialog.open({ directory: true, multiple: true, title: 'Choose folders of pictures or frames' }));
    if (paths.length) addPaths(paths);
}

async function pickFiles() {
    const paths = asList(await bridge.dialog.open({
        directory: false,
        multiple: true,
        filters: [{ name: 'Pictures and videos', extensions: IMAGE_EXTS.concat(VIDEO_EXTS) }],
        title: 'Choose pictures or videos',
    }));
    if (paths.length) addPaths(paths);
}

function applyAdvanced() {
    const on = advancedOn();
    $('advanced-card').hidden = !on;
    if (!on) $('sphere').checked = false;
    store.set('rsm.advanced', on ? '1' : '0');
    if (cells.length) {
        rebuildSizes();
        updateOutputDefault();
        renderAll();
    }
}

function onFileDrop(event) {
    if (event.type === 'enter' || event.type === 'over') {
        document.body.classList.add('dragging');
        return;
    }
    document.body.classList.remove('dragging');
    if (event.type !== 'drop') return;
    const paths = (event.paths || []).filter((p) => typeof p === 'string' && p);
    if (!paths.length) return;
    const view = currentView();
    if (view !== 'empty' && view !== 'ready') return;
    const shots = paths.filter((p) => !isAudio(p));
    if (shots.length) {
        addPaths(shots);
        return;
    }
    const first = paths[0];
    setAudio(first).then((ok) => {
        if (ok && view === 'empty') showError('Audio added: ' + baseName(first) + '. Now drop your shots.', true);
    });
}

// ---------------------------------------------------------------------------------------------
// The shot list

let cells = [];
let nextId = 1;

function indexOfId(id) {
    return cells.findIndex((c) => c.id === id);
}

async function addPaths(paths) {
    showError('');
    const list = Array.isArray(paths) ? paths : [paths];
    let answer;
    try {
        answer = await invoke('scan_sequence', { paths: list });
    } catch (reason) {
        const message = errText(reason);
        if (cells.length) {
            toast(message);
        } else {
            showError(message);
            setView('empty');
        }
        return;
    }
    const found = (answer && answer.cells) || [];
    for (const info of found) {
        const entry = { id: nextId++, info, thumb: '' };
        cells.push(entry);
        loadThumb(entry);
    }
    act('Added ' + found.length + ' shot' + plural(found.length) + ' (' +
        found.map((info) => info.mode).join(', ') + ')');
    cellsChanged();
    if (cells.length) setView('ready');
    const skipped = (answer && answer.skipped) || [];
    if (skipped.length) toast('Skipped: ' + skipped.join(' '));
}

function rowOf(id) {
    return document.querySelector('#shots li.shot[data-id="' + id + '"]');
}

function loadThumb(entry) {
    invoke('thumbnail', { cell: entry.info }).then((path) => {
        entry.thumb = bridge.fileUrl(path);
        const row = rowOf(entry.id);
        const img = row && row.querySelector('img.thumb');
        if (img) {
            img.style.visibility = '';
            img.src = entry.thumb;
        }
    }, () => {
        // A missing thumbnail is not worth a message: the placeholder stays.
    });
}

function labelOf(entry) {
    const info = entry.info;
    const files = info.files || [];
    if (info.mode === 'video') return baseName(files[0] || '');
    if (info.mode === 'slideshow') {
        if (files.length === 1) return baseName(files[0]);
        return 'Slideshow · ' + (baseName(info.dir) || 'pictures');
    }
    return info.prefix + '#'.repeat(info.pad) + '.' + info.ext;
}

function detailOf(entry) {
    const info = entry.info;
    const secs = cellSeconds(entry).toFixed(1);
    const size = info.width + ' × ' + info.height;
    if (info.mode === 'video') {
        return 'Video · ' + size + ' · ' + fpsLabel(info.fpsNum / info.fpsDen) + ' · ' + secs + ' s' +
            (info.hasAudio ? ' · has sound' : '');
    }
    if (info.mode === 'slideshow') {
        return info.count + ' picture' + plural(info.count) + ' · ' + size + ' · ' + secs + ' s';
    }
    return info.count + ' frames · ' + size + ' · ' + secs + ' s';
}

function rowWarnings(entry) {
    const info = entry.info;
    const out = [];
    const isSequence = info.mode !== 'slideshow' && info.mode !== 'video';
    if (isSequence && info.missing > 0) {
        out.push(info.missing + ' missing frame' + plural(info.missing) + '; the previous frame is held');
    }
    if (info.sizeMismatch) {
        out.push(info.mode === 'slideshow'
            ? 'pictures differ in size; each is fitted without stretching'
            : 'some frames differ in size; they are resized to match the first');
    }
    if (info.otherSequences > 0) out.push('the folder has other sequences; only the longest is used');
    if (fpsMismatch(entry)) {
        out.push(fpsLabel(info.fpsNum / info.fpsDen) + ', not ' + fpsLabel(projFps().f));
    }
    return out;
}

function buildRow(entry, index) {
    const info = entry.info;
    const files = info.files || [];
    const img = el('img', {
        class: 'thumb',
        alt: '',
        src: entry.thumb || false,
        onerror: () => { img.style.visibility = 'hidden'; },
    });
    const meta = el('div', { class: 'meta' },
        el('div', { class: 'name' }, labelOf(entry)),
        el('div', { class: 'detail' }, detailOf(entry)),
        ...rowWarnings(entry).map((w) => el('div', { class: 'rowwarn' }, w)));
    if (info.mode === 'slideshow' && files.length > 1) {
        meta.append(el('details', { class: 'slides' },
            el('summary', {}, 'Order of the pictures'),
            el('ol', { class: 'slide-list' }, ...files.map((f) => el('li', {}, baseName(f))))));
    }
    let holdbox = null;
    if (info.mode === 'slideshow') {
        const field = el('input', {
            type: 'number',
            class: 'hold',
            min: '0.5',
            max: '60',
            step: '0.5',
            'aria-label': 'Seconds per picture',
        });
        field.value = String(info.hold);
        field.addEventListener('change', () => onHoldChange(entry, field));
        holdbox = el('label', { class: 'holdbox' }, field, ' s each');
    }
    const last = cells.length - 1;
    const buttons = el('div', { class: 'rowbtns' },
        el('button', {
            type: 'button', class: 'icon', title: 'Move up', 'aria-label': 'Move up',
            disabled: index === 0,
            onclick: () => { const i = indexOfId(entry.id); moveCell(i, i - 1); },
        }, '↑'),
        el('button', {
            type: 'button', class: 'icon', title: 'Move down', 'aria-label': 'Move down',
            disabled: index === last,
            onclick: () => { const i = indexOfId(entry.id); moveCell(i, i + 1); },
        }, '↓'),
        el('button', {
            type: 'button', class: 'icon', title: 'Remove this shot', 'aria-label': 'Remove this shot',
            onclick: () => removeCell(indexOfId(entry.id)),
        }, '✕'));
    return el('li', { class: 'shot', 'data-id': String(entry.id) },
        el('button', { type: 'button', class: 'grip', title: 'Drag to reorder', 'aria-label': 'Drag to reorder' }, '⋮⋮'),
        img, meta, holdbox, buttons);
}

function renderShots() {
    const list = $('shots');
    list.textContent = '';
    cells.forEach((entry, i) => list.append(buildRow(entry, i)));
}

function moveCell(from, to) {
    if (to < 0 || to >= cells.length || to === from || from < 0 || from >= cells.length) return;
    const [entry] = cells.splice(from, 1);
    cells.splice(to, 0, entry);
    retimeChoice = null;
    rebuildSizes();
    updateOutputDefault();
    renderAll();
}

// A row held this near the top or bottom of the visible part of the page scrolls the page, at
// most this many pixels a second, faster the closer it is to the edge. The speed does not depend
// on how often the window draws.
const EDGE_ZONE = 48;
const EDGE_SPEED = 1000;

// The box that scrolls around `element`: the nearest ancestor that scrolls, else the document.
function scrollerOf(element) {
    for (let e = element.parentElement; e && e !== document.documentElement; e = e.parentElement) {
        if (/^(auto|scroll)$/.test(getComputedStyle(e).overflowY)) return e;
    }
    return document.scrollingElement || document.documentElement;
}

// The part of the window a scroller shows, in window coordinates.
function visibleArea(scroller) {
    if (scroller === document.scrollingElement || scroller === document.documentElement) {
        return { top: 0, bottom: window.innerHeight };
    }
    const box = scroller.getBoundingClientRect();
    const top = Math.max(0, box.top + scroller.clientTop);
    return { top, bottom: Math.min(window.innerHeight, top + scroller.clientHeight) };
}

// Rows move with pointer events: the web platform's drag and drop would clash with the window's
// own file drops. The row's offset is measured in the page, not in the window, so that a page
// scrolled during the drag (by the wheel, or by holding the row near an edge) keeps the row under
// the pointer and drops it where the pointer is now.
function onGripDown(event) {
    const list = $('shots');
    const grip = event.target.closest && event.target.closest('.grip');
    if (!grip || !list.contains(grip)) return;
    const rows = Array.from(list.children);
    if (rows.length < 2) return;
    event.preventDefault();
    try {
        grip.setPointerCapture(event.pointerId);
    } catch (e) {
        // a pointer that is already gone cannot be captured; the window listeners still follow it
    }
    const row = grip.closest('li.shot');
    const i = rows.indexOf(row);
    const y0 = event.clientY;
    const scroller = scrollerOf(list);
    const scrollEvents = scroller === document.scrollingElement ? window : scroller;
    const top0 = scroller.scrollTop;
    // Layout positions, not on-screen ones: rows may still be easing back from a previous drag.
    const pitch = rows[1].offsetTop - rows[0].offsetTop;
    const heights = rows.map((r) => r.getBoundingClientRect().height);
    let pointerY = y0;
    let t = i;
    // The pending animation frame of the edge scrolling, and the time of the last one.
    let frame = 0;
    let last = 0;
    row.classList.add('dragging');

    function place() {
        const dy = pointerY - y0 + scroller.scrollTop - top0;
        row.style.transform = 'translateY(' + dy + 'px)';
        const steps = pitch > 0 ? Math.floor(dy / pitch + 0.5) : 0;
        t = Math.max(0, Math.min(rows.length - 1, i + steps));
        rows.forEach((r, k) => {
            if (k === i) return;
            let shift = 0;
            if (i < t && k > i && k <= t) shift = -heights[i];
            else if (t < i && k >= t && k < i) shift = heights[i];
            r.style.transform = shift ? 'translateY(' + shift + 'px)' : '';
        });
    }

    // Pixels a second: negative upward, 0 away from the edges.
    function edgeSpeed() {
        const area = visibleArea(scroller);
        const above = area.top + EDGE_ZONE - pointerY;
        const below = pointerY - (area.bottom - EDGE_ZONE);
        if (above > 0) return -EDGE_SPEED * Math.min(1, above / EDGE_ZONE);
        if (below > 0) return EDGE_SPEED * Math.min(1, below / EDGE_ZONE);
        return 0;
    }

    // Runs once a frame while the row is held near an edge and the page can still scroll.
    function autoScroll(now) {
        frame = 0;
        const speed = edgeSpeed();
        if (!speed) return;
        // The first frame only takes the time; a long pause between frames counts as a short one.
        const elapsed = last ? Math.min(100, now - last) : 0;
        last = now;
        const before = scroller.scrollTop;
        const step = speed * elapsed / 1000;
        if (step) {
            scroller.scrollTop = before + (step > 0 ? Math.ceil(step) : Math.floor(step));
            if (scroller.scrollTop === before) return;
            place();
        }
        frame = requestAnimationFrame(autoScroll);
    }

    function move(ev) {
        pointerY = ev.clientY;
        place();
        if (!frame) {
            last = 0;
            frame = requestAnimationFrame(autoScroll);
        }
    }

    function end() {
        window.removeEventListener('pointermove', move);
        window.removeEventListener('pointerup', end);
        window.removeEventListener('pointercancel', end);
        scrollEvents.removeEventListener('scroll', place);
        if (frame) cancelAnimationFrame(frame);
        frame = 0;
        rows.forEach((r) => {
            r.style.transform = '';
            r.classList.remove('dragging');
        });
        if (t !== i) moveCell(i, t);
    }

    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', end);
    window.addEventListener('pointercancel', end);
    scrollEvents.addEventListener('scroll', place, { passive: true });
}

function removeCell(index) {
    if (index < 0 || index >= cells.length) return;
    cells.splice(index, 1);
    if (!cells.length) {
        setView('empty');
        return;
    }
    cellsChanged();
}

const nameCollator = new Intl.Collator(undefined, { numeric: true, sensitivity: 'base' });

function sortKey(entry) {
    const info = entry.info;
    if (info.mode === 'video') return baseName((info.files || [])[0] || '');
    return baseName(info.dir) + ' ' + info.prefix;
}

function sortByName() {
    // Array sorting is stable, so equal keys keep their order.
    cells.sort((a, b) => nameCollator.compare(sortKey(a), sortKey(b)));
    retimeChoice = null;
    rebuildSizes();
    updateOutputDefault();
    renderAll();
}

function onHoldChange(entry, field) {
    const raw = field.value.trim();
    let v = Number(raw);
    if (raw === '' || !Number.isFinite(v) || v === 0) v = 3;
    v = Math.max(0.5, Math.min(60, v));
    entry.info.hold = v;
    field.value = String(v);
    retimeChoice = null;
    renderAll();
}

function updateTotals() {
    const n = cells.length;
    $('shots-title').textContent = n === 1 ? 'Shot' : 'Shots (' + n + ')';
    $('sort-name').hidden = n < 2;
    $('shots-hint').textContent = n < 2
        ? 'To join several shots into one video, drop more files onto this window, or use “Add pictures or videos…”.'
        : 'Drag the ⋮⋮ handle to put the shots in order, or use the arrows. Drop more files onto this window to add them.';
    $('total-line').textContent = totalSeconds().toFixed(1) + ' seconds in total';
}

function cellsChanged() {
    retimeChoice = null;
    if (!cells.length) return;
    if (!fpsTouched) {
        const clip = cells.find((c) => c.info.mode === 'video');
        // A clip whose rate is unknown has nothing to offer as the video's rate.
        if (clip && clip.info.fpsNum > 0 && clip.info.fpsDen > 0) setFps(clip.info.fpsNum, clip.info.fpsDen);
    }
    rebuildSizes();
    updateOutputDefault();
    renderAll();
}

function renderAll() {
    if (!cells.length) return;
    renderShots();
    updateTotals();
    updateFpsNote();
    updateLength();
    updateSizeNote();
    updateAudio();
    updateSphereNote();
    updateQuality();
    showOutput();
}

// ---------------------------------------------------------------------------------------------
// Render options and notes

let fpsTouched = false;
let sizeTouched = false;
let autoSized = false;
let audio = null;
let outputPath = '';
let outputCustom = false;

const QUALITY = [
    { label: 'Draft', crf: 28, hint: 'Small file. Fine for a quick check, but compression will be visible.' },
    { label: 'Good', crf: 23, hint: 'Good for sharing and uploading when file size matters.' },
    { label: 'High', crf: 19, hint: 'Looks clean for most work. Recommended for submissions.' },
    { label: 'Very high', crf: 16, hint: 'Larger file, very hard to tell from the original frames.' },
    { label: 'Maximum', crf: 12, hint: 'Largest file. Use if you plan to edit the video further.' },
];

const SIZES = [
    { id: 'src', label: 'Same as the first shot' },
    { id: '2160', label: '4K (2160p)', height: 2160 },
    { id: '1080', label: 'HD (1080p)', height: 1080 },
    { id: '720', label: '720p', height: 720 },
    { id: '480', label: '480p', height: 480 },
];

const SIZES360 = [
    { id: 'src', label: 'Same as the first shot' },
    { id: '360-7680', label: '8K 360', size: [7680, 3840] },
    { id: '360-5760', label: '6K 360', size: [5760, 2880] },
    { id: '360-3840', label: '4K 360', size: [3840, 1920] },
    { id: '360-2880', label: '2.8K 360', size: [2880, 1440] },
];

// Beyond this many pixels H.264 players start to give up (4K UHD is 3840 × 2160).
const HUGE_PIXELS = 4096 * 2304;

// Half away from zero, as the render counts frames.
function nearest(v) {
    return v < 0 ? -Math.round(-v) : Math.round(v);
}

// Half upward: sizes and the progress percentage. Math.round is exact; adding 0.5 and flooring
// is not (0.49999999999999994 + 0.5 gives 1).
function roundUp(v) {
    return Math.round(v);
}

function cellFrames(entry) {
    const info = entry.info;
    const f = projFps().f;
    let x;
    if (info.mode === 'slideshow') {
        x = nearest(f * (info.count * info.hold));
    } else if (info.mode === 'video') {
        let r = f;
        if (retimeChoice === false && info.fpsDen !== 0) {
            const own = info.fpsNum / info.fpsDen;
            if (own !== 0) r = own;
        }
        x = nearest(r * info.duration);
    } else {
        x = info.end - info.start + 1;
    }
    return x >= 1 ? x : 1;
}

function cellSeconds(entry) {
    return cellFrames(entry) / projFps().f;
}

function totalSeconds() {
    return cells.reduce((sum, entry) => sum + cellSeconds(entry), 0);
}

function fpsLabel(rate) {
    const text = (Math.round(rate * 1000) / 1000).toFixed(3).replace(/0+$/, '').replace(/\.$/, '');
    return text + ' fps';
}

function rateOf(value) {
    const [n, d] = String(value).split('/').map((x) => parseInt(x, 10));
    return { n, d, f: n / d };
}

function projFps() {
    return rateOf($('fps').value);
}

function setFps(n, d) {
    const select = $('fps');
    const value = n + '/' + d;
    const options = Array.from(select.options);
    if (!options.some((o) => o.value === value)) {
        const f = n / d;
        const before = options.find((o) => rateOf(o.value).f > f) || null;
        select.insertBefore(new Option(fpsLabel(f), value), before);
    }
    select.value = value;
    fpsDD.refresh();
}

function even(x) {
    return x + (x % 2);
}

function sizeList() {
    return sphere() ? SIZES360 : SIZES;
}

function targetSize(id) {
    const first = cells.length ? cells[0].info : { width: 0, height: 0 };
    const W = first.width;
    const H = first.height;
    const fixed = SIZES360.find((s) => s.id === id && s.size);
    if (fixed) return fixed.size.slice();
    const scaled = SIZES.find((s) => s.id === id && s.height);
    if (scaled) return [even(roundUp(W * scaled.height / H)), scaled.height];
    return [even(W), even(H)];
}

function isTwoByOne(info) {
    return Math.abs(info.width / info.height - 2) < 0.02;
}

function rebuildSizes() {
    const select = $('size');
    const remembered = select.value;
    select.textContent = '';
    for (const s of sizeList()) {
        const [w, h] = targetSize(s.id);
        const text = s.id === 'src' ? s.label + ' (' + w + ' × ' + h + ')' : s.label + ' — ' + w + ' × ' + h;
        select.append(new Option(text, s.id));
    }
    autoSized = false;
    const ids = sizeList().map((s) => s.id);
    if (!sizeTouched || !ids.includes(remembered)) {
        if (sphere()) {
            select.value = cells.length && isTwoByOne(cells[0].info) ? 'src' : '360-3840';
        } else if (hugeCell()) {
            select.value = '1080';
            autoSized = true;
        } else {
            select.value = 'src';
        }
    } else {
        select.value = remembered;
    }
    sizeDD.refresh();
}

function updateQuality() {
    const step = QUALITY[Number($('quality').value)] || QUALITY[2];
    $('quality-label').textContent = step.label;
    $('quality-hint').textContent = step.hint;
}

function fpsMismatch(entry) {
    const info = entry.info;
    return info.mode === 'video' && info.fpsDen > 0 &&
        Math.abs(info.fpsNum / info.fpsDen - projFps().f) > 0.01;
}

function hasClipAudio() {
    return cells.some((c) => c.info.mode === 'video' && c.info.hasAudio);
}

function hugeCell() {
    if (sphere()) return null;
    return cells.find((c) => c.info.width * c.info.height > HUGE_PIXELS) || null;
}

async function setAudio(path) {
    let answer;
    try {
        answer = await invoke('probe_audio', { path });
    } catch (reason) {
        const message = errText(reason);
        if (currentView() === 'ready') {
            const note = $('audio-note');
            note.textContent = message;
            note.classList.add('error');
            note.hidden = false;
        } else {
            showError(message);
        }
        return false;
    }
    audio = { path, duration: Number(answer && answer.duration) || 0 };
    act('Audio added');
    updateAudio();
    return true;
}

async function pickAudio() {
    const paths = asList(await bridge.dialog.open({
        directory: false,
        multiple: false,
        filters: [{ name: 'Audio', extensions: AUDIO_EXTS }],
        title: 'Choose a soundtrack',
    }));
    if (paths.length) setAudio(paths[0]);
}

function updateAudio() {
    $('remove-audio').hidden = !audio;
    const note = $('audio-note');
    note.hidden = true;
    note.classList.remove('error');
    note.textContent = '';
    const name = $('audio-name');
    if (!audio) {
        name.textContent = hasClipAudio()
            ? 'No soundtrack: your video clips keep their own sound, and other shots are silent. You can also drop an audio file onto this window.'
            : 'No audio. You can also drop an audio file onto this window.';
        return;
    }
    const d = audio.duration;
    name.textContent = baseName(audio.path) + ' · ' + d.toFixed(1) + ' s';
    if (!cells.length) return;
    const parts = [];
    if (hasClipAudio()) parts.push('The soundtrack replaces the sound in your video clips.');
    const v = totalSeconds();
    if (d > v + 0.05) {
        parts.push('The audio (' + d.toFixed(1) + ' s) is longer than the video (' + v.toFixed(1) +
            ' s), so it will be cut off where the video ends.');
    } else if (d < v - 0.05) {
        parts.push('The audio (' + d.toFixed(1) + ' s) is shorter than the video (' + v.toFixed(1) +
            ' s). It starts at the beginning and the rest of the video will be silent.');
    }
    if (parts.length) {
        note.textContent = parts.join(' ');
        note.hidden = false;
    }
}

function shortPath(path) {
    const chars = Array.from(String(path));
    return chars.length > 46 ? '…' + chars.slice(-45).join('') : chars.join('');
}

function showOutput() {
    $('output').value = shortPath(outputPath);
}

async function updateOutputDefault() {
    if (outputCustom || !cells.length) return;
    const on = sphere();
    const first = cells[0].info;
    if (cells.length === 1 && !on) {
        outputPath = first.defaultOutput;
        showOutput();
        return;
    }
    let stem = cells.length > 1 ? 'Combined' : baseName(first.defaultOutput).replace(/( \(\d+\))?\.mp4$/i, '');
    if (on) stem += '_360';
    const path = await invoke('suggest_output', { dir: first.dir, base: stem });
    // A path the person chose while the suggestion was on its way wins.
    if (outputCustom) return;
    outputPath = path;
    showOutput();
}

async function changeOutput() {
    const chosen = await bridge.dialog.save({
        defaultPath: outputPath,
        filters: [{ name: 'MP4 video', extensions: ['mp4'] }],
        title: 'Save the video as',
    });
    if (typeof chosen !== 'string' || !chosen) return;
    outputPath = /\.mp4$/i.test(chosen) ? chosen : chosen + '.mp4';
    outputCustom = true;
    showOutput();
}

function showNote(id, text, extraClass) {
    const note = $(id);
    note.classList.remove('info');
    if (!text) {
        note.hidden = true;
        note.textContent = '';
        return;
    }
    note.textContent = text;
    if (extraClass) note.classList.add(extraClass);
    note.hidden = false;
}

function updateFpsNote() {
    const clips = cells.filter(fpsMismatch);
    if (!clips.length) {
        showNote('fps-note', '');
        return;
    }
    const fl = fpsLabel(projFps().f);
    const who = clips.length === 1 ? 'A video clip isn\'t' : clips.length + ' video clips aren\'t';
    const names = clips.map((c) => baseName(c.info.files[0]) + ' (' + fpsLabel(c.info.fpsNum / c.info.fpsDen) + ')').join(', ');
    let ending;
    if (retimeChoice === true) {
        ending = 'They will be re-timed to ' + fl + ': frames are repeated or dropped so they keep their real speed.';
    } else if (retimeChoice === false) {
        ending = 'Their frames will be used as they are, so they will play faster or slower than they should.';
    } else {
        ending = 'When you make the video you\'ll be asked whether to re-time them to ' + fl + '.';
    }
    showNote('fps-note', who + ' ' + fl + ': ' + names + '. ' + ending);
}

function updateLength() {
    const only = cells.length === 1 ? cells[0].info : null;
    const secs = totalSeconds();
    if (!only || only.mode === 'slideshow' || only.mode === 'video' || !(secs < 3)) {
        showNote('length-note', '');
        return;
    }
    showNote('length-note', 'This video will only be ' + secs.toFixed(1) + ' seconds long (' + only.count +
        ' frames at ' + fpsLabel(projFps().f) + '), so each picture is on screen for a fraction of a second. ' +
        'If these are still pictures for a slideshow, choose a lower frame rate: at 1 fps each picture stays up for 1 second.');
}

function updateSizeNote() {
    const [w, h] = targetSize($('size').value);
    const small = cells.filter((c) => c.info.width < w && c.info.height < h);
    if (!small.length) {
        showNote('size-note', '');
    } else {
        const one = small.length === 1;
        showNote('size-note', (one ? 'A shot is' : small.length + ' shots are') + ' smaller than the ' + w + ' × ' + h +
            ' video, so ' + (one ? 'it' : 'they') + ' will be enlarged: bigger, but not sharper. For a sharp ' + w +
            ' × ' + h + ' video, make your pictures or frames at that size to begin with.');
    }
    updateBigNote();
}

function updateBigNote() {
    showNote('big-note', '');
    const huge = hugeCell();
    if (!huge) return;
    const id = $('size').value;
    const size = huge.info.width + ' × ' + huge.info.height;
    if (id === 'src') {
        showNote('big-note', 'Your pictures are ' + size + ', bigger than 4K. Video this large often won\'t play smoothly, ' +
            'or at all, on many computers, phones and online players. HD (1080p) is the safe choice.');
    } else if (autoSized && id === '1080') {
        showNote('big-note', 'Your pictures are ' + size + ', bigger than 4K, so the video size has been set to HD (1080p) ' +
            'so it plays everywhere. You can change it above.', 'info');
    }
}

function updateSphereNote() {
    const off = sphere() ? cells.filter((c) => Math.abs(c.info.width / c.info.height - 2) > 0.02) : [];
    if (!off.length) {
        showNote('sphere-note', '');
        return;
    }
    const one = off.length === 1;
    showNote('sphere-note', '360° video must be 2:1 (like 3840 × 1920). ' + (one ? 'One shot isn\'t' : off.length + ' shots aren\'t') +
        ' 2:1, so ' + (one ? 'it' : 'they') + ' will be stretched to fill the frame. If ' +
        (one ? 'it isn\'t' : 'they aren\'t') + ' an equirectangular render, turn 360° off.');
}

// ---------------------------------------------------------------------------------------------
// The render flow and the result views

let retimeChoice = null;
let lastOutput = '';

function askRetime(clips) {
    return new Promise((resolve) => {
        const fl = fpsLabel(projFps().f);
        let layer = null;
        let release = null;
        const answer = (value) => () => {
            release();
            layer.remove();
            resolve(value);
        };
        const card = el('div', { class: 'modal-card', role: 'dialog', 'aria-modal': 'true', 'aria-label': 'Different frame rates' },
            el('h2', {}, 'Different frame rates'),
            el('p', {}, 'The finished video is ' + fl + ', but ' + (clips.length === 1 ? 'this clip isn\'t' : 'these clips aren\'t') + ':'),
            el('ul', { class: 'retime-list' }, ...clips.map((c) =>
                el('li', {}, baseName(c.info.files[0]) + ': ' + fpsLabel(c.info.fpsNum / c.info.fpsDen)))),
            el('p', { class: 'hint' }, 'Re-timing repeats (or drops) frames so each clip keeps its real speed and length. ' +
                'If you keep the clips\' frames as they are, every frame is used once at ' + fl +
                ', so those clips will play faster or slower than they should. Mixing frame rates is best avoided.'),
            el('div', { class: 'modal-btns' },
                el('button', { type: 'button', onclick: answer(null) }, 'Cancel'),
                el('button', { type: 'button', onclick: answer(false) }, 'Keep their frames (timing will be off)'),
                el('button', { type: 'button', class: 'primary', onclick: answer(true) }, 'Re-time to ' + fl)));
        layer = el('div', { class: 'modal' }, card);
        document.body.append(layer);
        // Closing the question is its "Cancel"; the keyboard starts on its first button.
        release = holdFocus(layer, card, answer(null));
        card.querySelector('button').focus();
    });
}

async function makeVideo() {
    const clips = cells.filter(fpsMismatch);
    if (clips.length && retimeChoice === null) {
        const choice = await askRetime(clips);
        if (choice === null) return;
        retimeChoice = choice;
        renderAll();
    }
    const rate = projFps();
    const [outWidth, outHeight] = targetSize($('size').value);
    const opts = {
        cells: cells.map((c) => c.info),
        fpsNum: rate.n,
        fpsDen: rate.d,
        crf: (QUALITY[Number($('quality').value)] || QUALITY[2]).crf,
        outWidth,
        outHeight,
        output: outputPath,
        audio: audio ? audio.path : null,
        retime: retimeChoice !== false,
        spherical: sphere(),
    };
    $('bar-fill').style.width = '0%';
    $('progress-text').textContent = 'Starting…';
    setView('rendering');
    act('Render started (' + cells.length + ' shot' + plural(cells.length) + ')');
    try {
        await invoke('start_render', { opts });
    } catch (reason) {
        $('error-text').textContent = errText(reason);
        setView('failed');
    }
}

// A render reports itself to any page: also to one loaded afresh while the render ran on, which
// has not seen it start. Such a page shows it from its first report on.
function showRendering() {
    if (currentView() === 'rendering') return;
    $('bar-fill').style.width = '0%';
    $('progress-text').textContent = 'Starting…';
    setView('rendering');
}

function onProgress(payload) {
    showRendering();
    const frame = Number(payload && payload.frame);
    const total = Number(payload && payload.total);
    const p = Math.min(100, roundUp(frame / total * 100)) || 0;
    $('bar-fill').style.width = p + '%';
    $('progress-text').textContent = 'Making the video… ' + p + '%';
}

function onStage(text) {
    showRendering();
    $('progress-text').textContent = text === null || text === undefined ? '' : String(text);
}

function onDone(path) {
    act('Render finished');
    lastOutput = String(path);
    $('done-path').textContent = lastOutput;
    setView('done');
}

function onCancelled() {
    act('Render cancelled');
    // A page loaded afresh during the render has no shots to go back to.
    setView(cells.length ? 'ready' : 'empty');
}

function onRenderError(text) {
    const message = typeof text === 'string' ? text : '';
    act('Render failed');
    if (typeof Feedback !== 'undefined' && Feedback && typeof Feedback.noteEncoder === 'function') {
        Feedback.noteEncoder(message);
    }
    $('error-text').textContent = message || 'The encoder stopped unexpectedly.';
    setView('failed');
}

function startOver() {
    cells = [];
    fpsTouched = false;
    sizeTouched = false;
    outputCustom = false;
    retimeChoice = null;
    setView('empty');
}

// ---------------------------------------------------------------------------------------------
// Start-up

const fpsDD = enhanceSelect($('fps'));
const sizeDD = enhanceSelect($('size'));

$('pick-folder').addEventListener('click', () => pickFolders());
$('add-folder').addEventListener('click', () => pickFolders());
$('pick-file').addEventListener('click', () => pickFiles());
$('add-files').addEventListener('click', () => pickFiles());
$('sort-name').addEventListener('click', sortByName);
$('shots').addEventListener('pointerdown', onGripDown);
$('fps').addEventListener('change', () => {
    fpsTouched = true;
    retimeChoice = null;
    renderAll();
});
$('size').addEventListener('change', () => {
    sizeTouched = true;
    autoSized = false;
    updateSizeNote();
});
$('quality').addEventListener('input', updateQuality);
$('quality').addEventListener('change', updateQuality);
$('sphere').addEventListener('change', () => {
    act(sphere() ? '360 on' : '360 off');
    if (!cells.length) return;
    rebuildSizes();
    updateOutputDefault();
    renderAll();
});
$('add-audio').addEventListener('click', () => pickAudio());
$('remove-audio').addEventListener('click', () => {
    audio = null;
    updateAudio();
});
$('change-output').addEventListener('click', () => changeOutput());
$('render').addEventListener('click', () => makeVideo());
$('cancel').addEventListener('click', () => invoke('cancel_render'));
$('clear').addEventListener('click', startOver);
$('again').addEventListener('click', () => {
    audio = null;
    updateAudio();
    startOver();
});
$('back').addEventListener('click', () => setView(cells.length ? 'ready' : 'empty'));
$('reveal').addEventListener('click', () => bridge.opener.revealItemInDir(lastOutput));
$('advanced').addEventListener('change', applyAdvanced);

$('advanced').checked = store.get('rsm.advanced') === '1';
$('advanced-card').hidden = !$('advanced').checked;
$('sphere').checked = false;
updateQuality();

bridge.listen('render-progress', onProgress);
bridge.listen('render-stage', onStage);
bridge.listen('render-done', onDone);
bridge.listen('render-cancelled', onCancelled);
bridge.listen('render-error', onRenderError);

bridge.onFileDrop(onFileDrop);
watchBanners();
