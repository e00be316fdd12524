// What every part of the host page shares: the page's namespace, its way of asking the host,
// of writing money and chances, and of drawing SVG. The parts are loaded in order after
// scripts.js; page_start.js wires them together once all are loaded.
(function (page) {
    'use strict';

    page.ENDED = ['done', 'failed', 'cancelled'];
    page.SVG = 'http://www.w3.org/2000/svg';

    page.el = function (id) {
        return document.getElementById(id);
    };

    page.money = function (amount) {
        return Number(amount).toLocaleString('en', {minimumFractionDigits: 2, maximumFractionDigits: 2});
    };

    page.percent = function (p) {
        return (100 * p).toFixed(2) + '%';
    };

    // This page's name to the server: its newer request for the odds or the advice replaces,
    // and stops, its earlier one.
    var PAGE_ID = Math.random().toString(36).slice(2) + Date.now().toString(36);

    // {status, data} of a JSON request; a host that cannot be reached rejects.
    page.request = function (method, path, body) {
        var init = {method: method, headers: {'X-Tollgrave-Page': PAGE_ID}};
        if (body !== undefined) {
            init.headers['Content-Type'] = 'application/json';
            init.body = JSON.stringify(body);
        }
        return fetch(path, init).then(function (response) {
            return response.json().then(function (data) {
                return {status: response.status, data: data};
            });
        });
    };

    page.isEnded = function (summary) {
        return summary !== null && page.ENDED.indexOf(summary.state) >= 0;
    };

    function shown(id, text) {
        var line = page.el(id);
        line.textContent = text;
        line.classList.toggle('hidden', text === '');
    }

    page.showError = function (text) {
        shown('session_error', text);
    };

    page.showConnection = function (text) {
        shown('connection_status', text);
    };

    page.svg = function (name, attrs, text) {
        var element = document.createElementNS(page.SVG, name);
        Object.keys(attrs).forEach(function (key) {
            element.setAttribute(key, attrs[key]);
        });
        if (text !== undefined) {
            element.textContent = text;
        }
        return element;
    };

    // About `count` round steps (1, 2 or 5 times a power of ten) that cover lo..hi.
    page.ticks = function (lo, hi, count) {
        var span = hi - lo;
        if (!(span > 0)) {
            return [lo];
        }
        var raw = span / count;
        var power = Math.pow(10, Math.floor(Math.log10(raw)));
        var step = [1, 2, 5, 10].map(function (m) { return m * power; })
            .filter(function (s) { return s >= raw; })[0];
        var found = [];
        for (var t = Math.ceil(lo / step) * step; t <= hi + step * 1e-9; t += step) {
            found.push(Math.round(t / step) * step);
        }
        return found;
    };

    // A link the player reads in a new tab: never one that opens JSON.
    page.link = function (href, text, download) {
        var a = document.createElement('a');
        a.href = href;
        a.textContent = text;
        if (download) {
            a.setAttribute('download', '');
        } else {
            a.target = '_blank';
            a.rel = 'noopener';
        }
        return a;
    };
}(window.HostPage = window.HostPage || {}));
