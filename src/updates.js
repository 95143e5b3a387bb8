// Update check: reads the product website's version file and tells the person when a newer
// version exists. It only informs; nothing is downloaded or installed.
//
// The script keeps everything inside one function scope so that nothing it declares collides with
// the other page scripts, which share the global scope; only `Updates` is page-global.
var Updates = (function () {
    'use strict';

    const DAY_MS = 86400000;
    const AUTO_DELAY_MS = 4000;
    const BANNER_MS = 20000;

    // The website base address is a build setting that the shell hands to the page; the security
    // policy and the opener's allowed addresses are built from the same value.
    function site() {
        return shell.app.config.website;
    }

    function byId(id) {
        return document.getElementById(id);
    }

    // Storage that fails reads as no value and swallows writes: checks then count as on and due.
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
            // Nothing to do: the setting simply does not last.
        }
    }

    // A version piece counts as the number it begins with, so "0-beta" and "x" both count as 0.
    function pieces(version) {
        return String(version)
            .split(/[.-]/)
            .map(function (piece) {
                const m = /^\s*(\d+)/.exec(piece);
                return m ? parseInt(m[1], 10) : 0;
            });
    }

    function newer(latest, current) {
        const a = pieces(latest);
        const b = pieces(current);
        for (let i = 0; i < 4; i++) {
            const x = a[i] || 0;
            const y = b[i] || 0;
            if (x !== y) {
                return x > y;
            }
        }
        return false;
    }

    function banner(message, label, action) {
        document.querySelectorAll('.upd-banner').forEach(function (b) {
            b.remove();
        });
        const bar = document.createElement('div');
        bar.className = 'upd-banner';
        bar.setAttribute('role', 'status');
        const text = document.createElement('span');
        text.textContent = message;
        bar.appendChild(text);
        if (label) {
            const go = document.createElement('button');
            go.type = 'button';
            go.className = 'primary-sm';
            go.textContent = label;
            go.addEventListener('click', function () {
                bar.remove();
                action();
            });
            bar.appendChild(go);
        }
        const dismiss = document.createElement('button');
        dismiss.type = 'button';
        dismiss.className = 'link';
        dismiss.title = 'Dismiss';
        dismiss.textContent = '✕';
        dismiss.addEventListener('click', function () {
            bar.remove();
        });
        bar.appendChild(dismiss);
        document.body.appendChild(bar);
        setTimeout(function () {
            bar.remove();
        }, BANNER_MS);
    }

    function lastCheck() {
        const last = Number(storeGet('updChecked'));
        return Number.isNaN(last) ? 0 : last;
    }

    // Failures of the shell (the version request, the opener) are left unhandled on purpose: the
    // page's error capture records them like any other page failure.
    async function check(manual) {
        const current = await shell.app.getVersion();
        if (!manual) {
            if (storeGet('noUpdateCheck') === '1') {
                return;
            }
            if (Date.now() - lastCheck() < DAY_MS) {
                return;
            }
        }
        let answer;
        try {
            const reply = await fetch(site() + '/version.json', { cache: 'no-store' });
            answer = await reply.json();
        } catch (e) {
            if (manual) {
                banner("Couldn't reach the update server. Are you online?");
            }
            return;
        }
        // Any reply whose body is JSON counts as an answer, whatever its HTTP status.
        storeSet('updChecked', String(Date.now()));
        const latest = answer !== null && typeof answer === 'object' ? answer.version : undefined;
        if (latest !== undefined && latest !== null && String(latest) !== '' &&
            newer(latest, current)) {
            banner('Version ' + String(latest) + ' is available (you have ' + current + ').',
                   'Get it', function () {
                       return shell.opener.openUrl(site() + '/');
                   });
        } else if (manual) {
            banner("You're up to date (version " + current + ').');
        }
    }

    function init() {
        shell.app.getVersion().then(function (version) {
            byId('ver').textContent = 'Version ' + version;
            const auto = byId('auto-update');
            auto.checked = storeGet('noUpdateCheck') !== '1';
            auto.addEventListener('change', function () {
                storeSet('noUpdateCheck', auto.checked ? '0' : '1');
            });
            byId('check-updates').addEventListener('click', function () {
                check(true);
            });
            byId('open-help').addEventListener('click', function () {
                shell.opener.openUrl(site() + '/help/');
            });
            setTimeout(function () {
                check(false);
            }, AUTO_DELAY_MS);
        });
    }

    return { init: init };
})();

Updates.init();
