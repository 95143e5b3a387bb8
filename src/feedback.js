// Problem reports and feature suggestions. The report travels as a pre-filled e-mail opened in the
// person's own mail program (or as text on the clipboard); the application itself sends nothing.
// The script also gathers what makes a report useful: page errors, the encoder's message of the
// last failed render and a short log of what the person did.
//
// Everything lives inside one function scope so that nothing collides with the other page scripts;
// only `Feedback` is page-global. The dialog is the way to report a page that is broken, so it
// must work when the main script failed to load or stopped part way: the script builds its
// elements, banners and storage with helpers of its own, and of the main script it only reads
// state by the global names listed in `pageGlobal`, each checked before use.
var Feedback = (function () {
    'use strict';

    // The feedback address is a build setting that the shell hands to the page.
    const TO = shell.app.config.feedback;
    const TAG = '[Reelsmith]';
    const MAX_ERR = 20;
    const MAX_ACT = 15;
    const BANNER_MS = 14000;
    const TOAST_GAP_MS = 60000;
    const FOCUS_DELAY_MS = 60;
    const FOLLOW_UP_MS = 4500;
    const ERRORS_KEY = 'rsm.errors';

    let version = 'dev';
    let errors = [];
    const acts = [];
    let encoder = '';
    let toastedAt = 0;
    // The text of a dialog closed without sending, offered again by the next dialog of either kind
    // (the kinds share their text, as the dialog's switch does) until it is sent or the page ends.
    let draft = '';

    // Local storage as the whole page uses it: a storage that fails gives no value on reading,
    // and a failing write is ignored.
    function storeGet(key) {
        try {
            return window.localStorage.getItem(key);
        } catch (e) {
            return null;
        }
    }

    function storeSet(key, value) {
        try {
            window.localStorage.setItem(key, value);
        } catch (e) {
            // The list in memory keeps working; it just does not survive a restart.
        }
    }

    // Builds an element: "class" sets the class name, a key beginning with "on" adds a listener
    // for the event the rest of the key names, any other key is an attribute (true sets it empty,
    // false or absent leaves it out); the children, texts or elements, are appended in order.
    function make(tag, attributes, ...children) {
        const node = document.createElement(tag);
        Object.keys(attributes || {}).forEach(function (key) {
            const value = attributes[key];
            if (key === 'class') {
                node.className = value;
            } else if (key.startsWith('on') && typeof value === 'function') {
                node.addEventListener(key.slice(2), value);
            } else if (value !== false && value !== undefined && value !== null) {
                node.setAttribute(key, value === true ? '' : value);
            }
        });
        children.forEach(function (child) {
            if (child !== null && child !== undefined && child !== false) {
                node.append(child);
            }
        });
        return node;
    }

    function stamp() {
        return new Date().toISOString().replace('T', ' ').slice(0, 19);
    }

    function timeOfDay() {
        return new Date().toISOString().slice(11, 19);
    }

    function text(value) {
        return value === undefined || value === null ? '' : String(value);
    }

    function cut(value, max) {
        return value.length > max ? value.slice(0, max) + '…' : value;
    }

    // Only what the page wrote is trusted as a list of entries; anything else starts afresh.
    function loadErrors() {
        const raw = storeGet(ERRORS_KEY);
        if (raw === null) {
            return [];
        }
        try {
            const list = JSON.parse(raw);
            if (!Array.isArray(list)) {
                return [];
            }
            return list.filter(function (entry) {
                return entry !== null && typeof entry === 'object';
            });
        } catch (e) {
            return [];
        }
    }

    // Banners share one class with those of the other page scripts, so that a new one of any
    // script replaces the one on show.
    function banner(message, label, action) {
        document.querySelectorAll('.upd-banner').forEach(function (b) {
            b.remove();
        });
        const bar = make('div', { class: 'upd-banner', role: 'status' }, make('span', {}, message));
        if (label) {
            bar.append(make('button', {
                type: 'button',
                class: 'primary-sm',
                onclick: function () {
                    bar.remove();
                    action();
                },
            }, label));
        }
        bar.append(make('button', {
            type: 'button',
            class: 'link',
            'aria-label': 'Dismiss',
            onclick: function () {
                bar.remove();
            },
        }, '✕'));
        document.body.append(bar);
        setTimeout(function () {
            bar.remove();
        }, BANNER_MS);
    }

    // The name of the person's home folder is the part of a path most likely to identify them.
    function redact(value) {
        if (!value) {
            return '';
        }
        return String(value)
            .replace(/\/Users\/[^/\s'"]+/g, '/Users/…')
            .replace(/\/home\/[^/\s'"]+/g, '/home/…')
            .replace(/([A-Za-z]:[\\/]Users[\\/])[^\\/\s'"]+/gi, '$1…');
    }

    function noteError(msg, where, stack) {
        const message = text(msg).trim();
        if (message === '' || /ResizeObserver loop/i.test(message) ||
            /Script error\.?$/i.test(message)) {
            return;
        }
        errors.push({
            t: stamp(),
            msg: message.slice(0, 300),
            where: text(where),
            stack: text(stack).split('\n').slice(0, 4).join(' | ').slice(0, 400),
        });
        while (errors.length > MAX_ERR) {
            errors.shift();
        }
        storeSet(ERRORS_KEY, JSON.stringify(errors.slice(-MAX_ERR)));
        const now = Date.now();
        if (now - toastedAt > TOAST_GAP_MS) {
            toastedAt = now;
            banner('Something went wrong.', 'Report it', function () {
                open('bug');
            });
        }
    }

    function act(what) {
        acts.push(timeOfDay() + '  ' + text(what));
        while (acts.length > MAX_ACT) {
            acts.shift();
        }
    }

    function noteEncoder(message) {
        encoder = redact(message).trim();
    }

    function platformName() {
        return navigator.platform || '';
    }

    function platformLine() {
        return 'Platform: ' + (platformName() || '?') + ' · ' + (navigator.language || '?');
    }

    // The main script's state, looked up by its global names. Any of them may be missing (the
    // script did not load), and one declared with let or const stays unreadable for good when the
    // script stopped before reaching it, so a failed read counts as missing too.
    function pageGlobal(name) {
        try {
            switch (name) {
            case '$':
                return typeof $ === 'undefined' ? undefined : $;
            case 'cells':
                return typeof cells === 'undefined' ? undefined : cells;
            case 'QUALITY':
                return typeof QUALITY === 'undefined' ? undefined : QUALITY;
            case 'audio':
                return typeof audio === 'undefined' ? undefined : audio;
            case 'sphere':
                return typeof sphere === 'undefined' ? undefined : sphere;
            case 'retimeChoice':
                return typeof retimeChoice === 'undefined' ? undefined : retimeChoice;
            }
        } catch (e) {
            // Declared but never set: the main script stopped before it.
        }
        return undefined;
    }

    function element(id) {
        const byId = pageGlobal('$');
        return typeof byId === 'function' ? byId(id) : document.getElementById(id);
    }

    // Whether 360° output is on; off when the main script cannot tell.
    function sphereOn() {
        const sphereFn = pageGlobal('sphere');
        try {
            return typeof sphereFn === 'function' && !!sphereFn();
        } catch (e) {
            return false;
        }
    }

    function selectedText(id) {
        const box = element(id);
        if (!box || !box.options || box.selectedIndex < 0) {
            return '';
        }
        return box.options[box.selectedIndex].text;
    }

    function shotWhat(info) {
        const size = info.width + 'x' + info.height;
        if (info.mode === 'video') {
            return 'video ' + size + ', ' + (info.fpsNum / info.fpsDen).toFixed(3) + ' fps, ' +
                Number(info.duration).toFixed(1) + ' s' + (info.hasAudio ? ', sound' : '');
        }
        if (info.mode === 'slideshow') {
            return 'slideshow of ' + info.count + ' picture' + (info.count === 1 ? '' : 's') + ', ' +
                size + ', ' + String(info.hold) + ' s each' +
                (info.sizeMismatch ? ' (sizes differ)' : '');
        }
        return 'sequence ' + info.count + ' frames (' + info.start + '-' + info.end +
            (info.missing ? ', ' + info.missing + ' missing' : '') + '), ' + size + ', .' +
            info.ext;
    }

    function shotNames(info) {
        const files = info.files || [];
        if (info.mode === 'video') {
            return text(files[0]);
        }
        if (info.mode === 'slideshow') {
            return files.join(', ');
        }
        return info.dir + '/' + info.prefix + '#'.repeat(info.pad) + '.' + info.ext;
    }

    function qualityText() {
        const table = pageGlobal('QUALITY');
        const slider = element('quality');
        const entry = table && slider ? table[Number(slider.value)] : undefined;
        return entry ? entry.label + ' (CRF ' + entry.crf + ')' : '?';
    }

    function settingsLine() {
        const track = pageGlobal('audio');
        const retime = pageGlobal('retimeChoice');
        const clips = retime === true ? 're-timed' : retime === false ? 'kept' : 'n/a or not asked';
        return 'Settings: ' + selectedText('fps') + ' · size ' + selectedText('size') +
            ' · quality ' + qualityText() +
            ' · soundtrack ' + (track ? 'yes, ' + Number(track.duration).toFixed(1) + ' s' : 'no') +
            ' · 360 ' + (sphereOn() ? 'on' : 'off') +
            ' · clip frame rates ' + clips;
    }

    function shotLines(options) {
        const list = pageGlobal('cells');
        if (!Array.isArray(list) || list.length === 0) {
            return ['Shots: none loaded'];
        }
        const lines = ['Shots: ' + list.length];
        list.forEach(function (cell, k) {
            const info = cell.info;
            let line = '  ' + (k + 1) + '. ' + shotWhat(info);
            if (options.names) {
                line += ' · ' + redact(shotNames(info));
            }
            lines.push(line);
        });
        lines.push(settingsLine());
        return lines;
    }

    function build(options) {
        const o = options || {};
        const idea = o.type === 'idea';
        const view = document.body.getAttribute('data-view');
        const lines = [
            '=== REELSMITH REPORT ===',
            'Type: ' + (idea ? 'Idea' : 'Bug'),
            'Time: ' + stamp(),
            'Version: ' + version,
            platformLine(),
            'Engine: ' + navigator.userAgent.replace(/\s+/g, ' ').slice(0, 160),
            'Window: ' + window.innerWidth + 'x' + window.innerHeight + ' · Screen: ' + (view || '?'),
        ].concat(shotLines(o));
        lines.push('', idea ? '--- Idea ---' : '--- What happened ---');
        const said = text(o.text);
        lines.push(said === '' ? '(no description)' : said.trim());
        if (o.encoder && encoder) {
            lines.push('', '--- Encoder message (last failed render) ---', encoder.slice(-700));
        }
        if (o.errors && errors.length > 0) {
            lines.push('', '--- Recent errors (' + errors.length + ') ---');
            errors.slice(-8).forEach(function (e) {
                let item = text(e.t) + '  ' + redact(e.msg);
                if (e.where) {
                    item += '  @' + e.where;
                }
                if (e.stack) {
                    item += '\n    ' + redact(e.stack);
                }
                lines.push(item);
            });
        }
        if (o.activity && acts.length > 0) {
            lines.push('', '--- Recent activity ---');
            acts.forEach(function (line) {
                lines.push(line);
            });
        }
        lines.push('=== END REPORT ===');
        return lines.join('\n');
    }

    function shortBody(o) {
        const said = text(o.text).trim();
        const lines = [
            o.type === 'idea' ? 'IDEA' : 'BUG',
            said === '' ? '(no description)' : cut(said, 700),
            '',
            'Version: ' + version,
            platformLine(),
        ];
        if (o.errors && errors.length > 0) {
            lines.push('', 'Latest errors:');
            errors.slice(-3).forEach(function (e) {
                lines.push('- ' + cut(redact(e.msg), 140));
            });
        }
        lines.push('', '(The full report is on your clipboard. Paste it here with ' +
            (platformName().includes('Mac') ? 'Cmd' : 'Ctrl') + '+V)', '');
        return lines.join('\r\n');
    }

    // Mail programs on Windows accept links of only about 2,000 characters; past the limit the
    // link carries a short body and the full report goes to the clipboard.
    function mailLink(o, report) {
        const summary = text(o.text).replace(/\s+/g, ' ').trim().slice(0, 55) || 'no description';
        const subject = TAG + '[' + (o.type === 'idea' ? 'Idea' : 'Bug') + '] v' + version + ' — ' +
            summary;
        const limit = platformName().includes('Win') ? 1900 : 8000;
        const head = 'mailto:' + TO + '?subject=' + encodeURIComponent(subject) + '&body=';
        const whole = head + encodeURIComponent(report.replace(/\n/g, '\r\n'));
        if (whole.length <= limit) {
            return { url: whole, short: false };
        }
        return { url: head + encodeURIComponent(shortBody(o)), short: true };
    }

    async function copy(value) {
        try {
            await navigator.clipboard.writeText(value);
            return true;
        } catch (e) {
            // Falls through to the document's copy command.
        }
        const area = make('textarea', { readonly: true });
        area.value = value;
        area.style.position = 'fixed';
        area.style.top = '0';
        area.style.left = '0';
        area.style.opacity = '0';
        document.body.append(area);
        area.select();
        let copied = false;
        try {
            copied = document.execCommand('copy');
        } catch (e) {
            copied = false;
        }
        area.remove();
        return copied;
    }

    const CHECKS = [
        {
            key: 'encoder',
            label: 'Include the encoder’s error message',
            note: function () {
                return encoder ? 'from the last failed render' : 'none this session';
            },
        },
        {
            key: 'errors',
            label: 'Include recent app errors',
            note: function () {
                return errors.length > 0 ? errors.length + ' captured' : 'none captured';
            },
        },
        {
            key: 'activity',
            label: 'Include recent activity',
            note: function () {
                return 'the last few things you did';
            },
        },
        {
            key: 'names',
            label: 'Include my file and folder names',
            note: function () {
                return 'only if you’re happy for me to see them; they may contain names';
            },
        },
    ];

    // The dialog's options at opening: the text of a dialog closed unsent, and the diagnostics
    // ticked when there are any.
    function startOptions(type) {
        return {
            type: type === 'idea' ? 'idea' : 'bug',
            text: draft,
            errors: errors.length > 0,
            encoder: encoder !== '',
            activity: false,
            names: false,
        };
    }

    // One half of the switch between a problem report and a feature suggestion.
    function typeButton(dialog, type, label) {
        return make('button', {
            type: 'button',
            onclick: function () {
                dialog.opts.type = type;
                refresh(dialog);
            },
        }, label);
    }

    // The row of one diagnostic; its note is fixed when the dialog opens.
    function checkRow(dialog, check) {
        const box = make('input', {
            type: 'checkbox',
            onchange: function () {
                refresh(dialog);
            },
        });
        box.checked = dialog.opts[check.key];
        dialog.boxes[check.key] = box;
        return make('label', { class: 'fb-check' }, box, ' ', make('b', {}, check.label),
                    make('span', { class: 'fb-note' }, ' — ' + check.note()));
    }

    // The options follow the controls, the texts follow the type, and the preview is built anew.
    function refresh(dialog) {
        const opts = dialog.opts;
        opts.text = dialog.area.value;
        CHECKS.forEach(function (check) {
            opts[check.key] = dialog.boxes[check.key].checked;
        });
        const idea = opts.type === 'idea';
        dialog.label.textContent = idea ? 'What would you like Reelsmith to do?'
                                        : 'What happened, and what were you trying to do?';
        dialog.area.placeholder = idea
            ? 'Describe the feature or improvement…'
            : 'e.g. “I dropped my frames, chose 1080p and it said it couldn’t save the file”';
        dialog.bugButton.classList.toggle('on', !idea);
        dialog.ideaButton.classList.toggle('on', idea);
        dialog.preview.value = build(opts);
    }

    // Only a report handed to the mail program counts as sent; anything else keeps the text.
    function close(dialog, how) {
        draft = how === 'sent' ? '' : dialog.area.value;
        dialog.release();
        dialog.layer.remove();
        document.removeEventListener('keydown', dialog.onKey);
    }

    // Nothing reached the clipboard: the dialog stays open with the person's text, and the
    // report is selected in the preview for them to copy by hand.
    function copyFailed(dialog, what) {
        banner(what + ' It is selected in the preview: copy it from there and send it to ' +
               TO + '.');
        dialog.preview.focus();
        dialog.preview.select();
    }

    // The link for a machine without a mail program; the dialog stays open.
    function copyInstead(dialog) {
        copy(build(dialog.opts)).then(function (copied) {
            if (copied) {
                banner('Report copied');
            } else {
                copyFailed(dialog, 'Couldn\'t copy the report.');
            }
        });
    }

    async function emailIt(dialog) {
        const area = dialog.area;
        if (area.value.trim() === '') {
            area.focus();
            area.classList.add('bad');
            return;
        }
        const report = build(dialog.opts);
        const mail = mailLink(dialog.opts, report);
        // The short body tells the reader that the full report is on the clipboard, so it
        // goes out only when it is.
        if (mail.short && !(await copy(report))) {
            copyFailed(dialog, 'Couldn\'t copy the report.');
            return;
        }
        try {
            await shell.opener.openUrl(mail.url);
        } catch (e) {
            if (!(await copy(report))) {
                copyFailed(dialog, 'Couldn\'t open your email program or copy the report.');
                return;
            }
            banner('Couldn\'t open your email program. The report is on your clipboard; ' +
                   'send it to ' + TO + '.');
            close(dialog);
            return;
        }
        banner(mail.short
            ? 'Opening your email… the full report is on your clipboard. Paste it in.'
            : 'Opening your email with the report filled in…');
        setTimeout(function () {
            banner('If no email window opened, use "Copy the report" and send it to ' + TO);
        }, FOLLOW_UP_MS);
        close(dialog, 'sent');
    }

    function dialogCard(dialog, checkRows) {
        const copyLink = make('button', {
            type: 'button',
            class: 'link',
            onclick: function () {
                copyInstead(dialog);
            },
        }, 'No email program? Copy the report instead.');
        const cancel = make('button', {
            type: 'button',
            onclick: function () {
                close(dialog);
            },
        }, 'Cancel');
        const send = make('button', {
            type: 'button',
            class: 'primary-sm',
            onclick: function () {
                emailIt(dialog);
            },
        }, 'Email it');
        const parts = [
            make('h2', {}, 'Help improve Reelsmith'),
            make('div', { class: 'seg' }, dialog.bugButton, dialog.ideaButton),
            dialog.label,
            dialog.area,
        ].concat(checkRows, [
            make('label', { class: 'fb-prev-label' },
                 'This is exactly what will be sent (version and device details are always ' +
                 'included):'),
            dialog.preview,
            make('p', { class: 'hint' },
                 'Nothing is sent automatically. “Email it” opens a message to ' + TO +
                 ' in your own email program with this report already in it, for you to review ' +
                 'and send. No name or account is attached. ', copyLink),
            make('div', { class: 'modal-btns' }, cancel, send),
        ]);
        return make('div', {
            class: 'modal-card',
            role: 'dialog',
            'aria-modal': 'true',
            'aria-label': 'Help improve Reelsmith',
        }, ...parts);
    }

    // What the keyboard can reach inside the card.
    const FOCUSABLE = 'button, a[href], input, select, textarea, [tabindex]:not([tabindex="-1"])';

    // While the dialog is open it keeps the keyboard, as the platform's own dialogs do: everything
    // behind it is inert (out of reach of focus and pointer), Tab and Shift+Tab cycle through the
    // card's controls, and a press beside the card takes nothing away. Answers the function that
    // lets go, which gives the focus back to where it was, when that control is still on show.
    function keepKeyboard(layer, card) {
        const before = document.activeElement;
        const behind = Array.from(document.body.children).filter(function (e) {
            return e !== layer && !e.inert;
        });
        behind.forEach(function (e) {
            e.inert = true;
        });
        function onKey(event) {
            if (event.key !== 'Tab') {
                return;
            }
            event.preventDefault();
            const list = Array.from(card.querySelectorAll(FOCUSABLE)).filter(function (c) {
                return !c.disabled && c.getClientRects().length > 0;
            });
            if (list.length === 0) {
                return;
            }
            const at = list.indexOf(document.activeElement);
            const next = event.shiftKey ? (at <= 0 ? list.length - 1 : at - 1)
                                        : (at < 0 || at === list.length - 1 ? 0 : at + 1);
            list[next].focus();
        }
        function onPress(event) {
            if (event.target === layer) {
                event.preventDefault();
            }
        }
        document.addEventListener('keydown', onKey, true);
        layer.addEventListener('mousedown', onPress);
        return function () {
            document.removeEventListener('keydown', onKey, true);
            behind.forEach(function (e) {
                e.inert = false;
            });
            if (before && before !== document.body && before.isConnected &&
                before.getClientRects().length > 0) {
                before.focus();
            }
        };
    }

    function open(type) {
        if (document.querySelector('.modal')) {
            return;
        }
        const dialog = { opts: startOptions(type), boxes: {} };
        dialog.area = make('textarea', {
            class: 'fb-text',
            oninput: function () {
                refresh(dialog);
            },
        });
        dialog.area.value = dialog.opts.text;
        dialog.label = make('label', { class: 'fb-label' });
        dialog.preview = make('textarea', { class: 'fb-prev', readonly: true });
        dialog.bugButton = typeButton(dialog, 'bug', 'Report a problem');
        dialog.ideaButton = typeButton(dialog, 'idea', 'Suggest a feature');
        const card = dialogCard(dialog, CHECKS.map(function (check) {
            return checkRow(dialog, check);
        }));
        dialog.layer = make('div', { class: 'modal' }, card);
        dialog.onKey = function (event) {
            if (event.key === 'Escape') {
                close(dialog);
            }
        };

        document.body.append(dialog.layer);
        document.addEventListener('keydown', dialog.onKey);
        dialog.release = keepKeyboard(dialog.layer, card);
        refresh(dialog);
        setTimeout(function () {
            dialog.area.focus();
        }, FOCUS_DELAY_MS);
    }

    // The version request is not waited for: reports name "dev" until it answers, and for good
    // when the shell never does.
    shell.app.getVersion().then(function (v) {
        version = v;
    }, function () {});

    errors = loadErrors();

    window.addEventListener('error', function (event) {
        const file = text(event.filename);
        const where = file.slice(file.lastIndexOf('/') + 1) + ':' + event.lineno;
        noteError(event.message, where, event.error && event.error.stack);
    });

    window.addEventListener('unhandledrejection', function (event) {
        const reason = event.reason;
        const said = reason !== null && reason !== undefined && text(reason.message) !== ''
            ? text(reason.message)
            : String(reason);
        noteError('Unhandled promise rejection: ' + said, '',
                  reason !== null && reason !== undefined ? reason.stack : '');
    });

    [['report-bug', 'bug'], ['report-failed', 'bug'], ['suggest', 'idea']].forEach(function (pair) {
        const button = document.getElementById(pair[0]);
        if (button) {
            button.addEventListener('click', function () {
                open(pair[1]);
            });
        }
    });

    return {
        open: open,
        act: act,
        noteError: noteError,
        noteEncoder: noteEncoder,
        build: build,
        TO: TO,
        TAG: TAG,
    };
})();
