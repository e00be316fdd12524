// The live session of the host page, when the reference host serves it: a session starts from
// the form, its rounds and its balance chart show as they happen, and its result at the end.
//
// The page shows one session at a time, and always its true state: events only change the
// page's model, which is drawn at most once a frame (a late join of a long session replays
// thousands of events, drawn once); a dropped stream says "connection lost" and keeps retrying;
// a reconnect that finds another session (the host restarted) says so and shows nothing of it.
// A reload shows the current session, or the last one, and the form's values as they were.
(function () {
    'use strict';

    if (!isServed()) {
        return;
    }

    var form = document.getElementById('strategy_form');
    var card = document.getElementById('session_card');
    var statusLine = document.getElementById('session_status');
    var connectionLine = document.getElementById('connection_status');
    var playsLine = document.getElementById('session_plays');
    var errorLine = document.getElementById('session_error');
    var startButton = document.getElementById('start_button');
    var stopButton = document.getElementById('stop_button');
    var roundsBody = document.getElementById('rounds_body');
    var resultBox = document.getElementById('session_result');
    var resultText = document.getElementById('result_text');
    var oddsText = document.getElementById('odds_text');
    var stopText = document.getElementById('stop_text');
    var warningText = document.getElementById('warning_text');
    var resultLinks = document.getElementById('result_links');
    var chartSvg = document.getElementById('balance_chart');
    var line = document.getElementById('balance_line');
    var grid = document.getElementById('chart_grid');
    var tableSelect = document.getElementById('table_input');
    var baseUnitSelect = document.getElementById('base_unit_input');

    var ENDED = ['done', 'failed', 'cancelled'];
    var SVG = 'http://www.w3.org/2000/svg';
    var CHART = {width: 720, height: 260, right: 16, top: 12, bottom: 30};
    var RETRY_MS = 2000;
    var FORM_KEY = 'spindrel.form';
    var START_FIELDS = ['table', 'base_unit', 'initial_balance', 'goal', 'max_loss', 'to_addr'];

    var tables = [];
    var source = null;
    var view = null;        // the session on the page: {id, instance, summary, rounds, chart...}
    var retryTimer = null;
    var frameAsked = false;
    var history = {page: 1, pages: 1};

    card.classList.remove('hidden');
    card.parentElement.classList.add('with-session');
    document.getElementById('history_card').classList.remove('hidden');

    function money(amount) {
        return Number(amount).toLocaleString('en', {minimumFractionDigits: 2, maximumFractionDigits: 2});
    }

    function percent(p) {
        return (100 * p).toFixed(2) + '%';
    }

    // This page's name to the server: its newer request for the odds or the advice replaces,
    // and stops, its earlier one.
    var PAGE_ID = Math.random().toString(36).slice(2) + Date.now().toString(36);

    function request(method, path, body) {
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
    }

    function showError(text) {
        errorLine.textContent = text;
        errorLine.classList.toggle('hidden', text === '');
    }

    function showConnection(text) {
        connectionLine.textContent = text;
        connectionLine.classList.toggle('hidden', text === '');
    }

    function isEnded(summary) {
        return summary !== null && ENDED.indexOf(summary.state) >= 0;
    }

    // -- the form ------------------------------------------------------------------------

    function progressionLabel() {
        // The installed progression field comes with a placeholder only; it gets a label.
        var input = document.getElementById('Tollgrave_progs_input');
        if (!input || document.querySelector('label[for="Tollgrave_progs_input"]')) {
            return;
        }
        var label = document.createElement('label');
        label.htmlFor = 'Tollgrave_progs_input';
        label.className = 'progression-label';
        label.textContent = 'Progression';
        input.parentElement.insertAdjacentElement('beforebegin', label);
        var hint = document.createElement('p');
        hint.className = 'hint';
        hint.textContent = 'Multipliers of the base unit after each loss, e.g. 2,3; then doubling.';
        input.parentElement.insertAdjacentElement('afterend', hint);
    }

    function tableOf(value) {
        return tables.filter(function (t) { return t.table === value; })[0] || null;
    }

    // The base units the chosen table offers; the one chosen before stays when it can.
    function fillBaseUnits(wanted) {
        var table = tableOf(tableSelect.value);
        var keep = wanted !== undefined ? String(wanted) : baseUnitSelect.value;
        baseUnitSelect.textContent = '';
        (table ? table.base_units : []).forEach(function (unit) {
            var option = document.createElement('option');
            option.value = String(unit);
            option.textContent = String(unit) + ' ' + table.currency;
            baseUnitSelect.appendChild(option);
        });
        if (Array.prototype.some.call(baseUnitSelect.options, function (o) { return o.value === keep; })) {
            baseUnitSelect.value = keep;
        }
    }

    function loadTables() {
        return request('GET', '/api/tables').then(function (answer) {
            tables = answer.data;
            tables.forEach(function (table) {
                var option = document.createElement('option');
                option.value = table.table;
                option.dataset.casino = table.casino;
                option.textContent = table.casino + ' ' + table.table + ' (' + table.currency + ')';
                tableSelect.appendChild(option);
            });
            fillBaseUnits('1');
        });
    }

    // The form's values outlive a reload: kept in this browser as they are typed.
    function keepForm() {
        var values = {};
        Array.prototype.forEach.call(form.elements, function (field) {
            if (field.name && field.type !== 'submit') {
                values[field.name] = field.value;
            }
        });
        try {
            localStorage.setItem(FORM_KEY, JSON.stringify(values));
        } catch (e) {
            // A browser that keeps nothing for the page forgets the form at a reload.
        }
    }

    function restoreForm() {
        var values = null;
        try {
            values = JSON.parse(localStorage.getItem(FORM_KEY) || 'null');
        } catch (e) {
            values = null;
        }
        if (values === null || typeof values !== 'object') {
            return;
        }
        var strategy = form.elements.strategy;
        if (typeof values.strategy === 'string' && values.strategy !== '') {
            strategy.value = values.strategy;
            strategy.dispatchEvent(new Event('change'));
        }
        if (typeof values.table === 'string' && tableOf(values.table)) {
            tableSelect.value = values.table;
        }
        fillBaseUnits(values.base_unit);
        Object.keys(values).forEach(function (name) {
            var field = form.elements[name];
            if (!field || name === 'strategy' || name === 'table' || name === 'base_unit' ||
                    typeof values[name] !== 'string' || field.tagName === 'SELECT') {
                return;
            }
            field.value = values[name];
        });
    }

    function showPendingSettings(readBy) {
        return request('GET', '/api/settings').then(function (answer) {
            if (answer.data.document !== null) {
                document.getElementById('form_data_preview').textContent =
                    JSON.stringify(answer.data.document, null, 4);
                showSettingsMessage('The next session reads these settings.', false);
            } else if (readBy !== undefined) {
                showSettingsMessage('Read by session ' + readBy + '; the next session waits ' +
                    'for the settings to be saved.', false);
            }
        });
    }

    function amount(name) {
        var text = form.elements[name].value.trim();
        return text === '' ? null : Number(text);
    }

    // The page's own words for a refused argument, by field and kind of fault.
    var LABELS = {table: 'Table', base_unit: 'Base unit', initial_balance: 'Balance',
        goal: 'Profit goal', max_loss: 'Loss limit', to_addr: 'Report to'};
    var WORDS = {
        not_a_number: ' must be a number',
        out_of_range: ' must be more than 0 and at most 1,000,000,000,000',
        not_whole_cents: ' must be a whole number of cents',
        missing: ' must be given',
        empty: ' must be given',
        above_balance: ' must not be more than the balance',
        no_chips: ' cannot be laid with this table\'s chips; choose one the table offers',
        not_an_address: ' must be one e-mail address',
        unknown_table: ': choose one of the tables',
        currency: ': the table plays in another currency'
    };

    function wordsFor(field, code) {
        return LABELS[field] && WORDS[code] ? LABELS[field] + WORDS[code] : null;
    }

    function clearFieldErrors() {
        START_FIELDS.forEach(function (name) { showFieldError(name, ''); });
    }

    // Checked in the page first, so the common slips are told at once, beside their field.
    function startArguments() {
        var option = tableSelect.options[tableSelect.selectedIndex];
        var args = {
            table: tableSelect.value,
            base_unit: amount('base_unit'),
            initial_balance: amount('initial_balance'),
            goal: amount('goal'),
            max_loss: amount('max_loss'),
            to_addr: form.elements.to_addr.value.trim()
        };
        if (option) {
            args.casino = option.dataset.casino;
        }
        var faults = 0;
        ['initial_balance', 'goal', 'max_loss', 'base_unit'].forEach(function (name) {
            var value = args[name];
            var code = value === null || !isFinite(value) ? 'not_a_number' :
                (value <= 0 || value > 1e12 ? 'out_of_range' : null);
            if (code) {
                showFieldError(name, wordsFor(name, code));
                faults += 1;
            }
        });
        if (!faults && args.max_loss > args.initial_balance) {
            showFieldError('max_loss', wordsFor('max_loss', 'above_balance'));
            faults += 1;
        }
        if (!/^[^@\s]+@[^@\s]+$/.test(args.to_addr)) {
            showFieldError('to_addr', wordsFor('to_addr', 'not_an_address'));
            faults += 1;
        }
        return faults ? null : args;
    }

    function startSession() {
        showError('');
        clearFieldErrors();
        if (form.elements.strategy.value !== 'Tollgrave') {
            showError('Not started: this host plays the Tollgrave strategy. Choose it, enter ' +
                'the progression and save the settings.');
            return;
        }
        var args = startArguments();
        if (args === null) {
            showError('Not started: see the fields marked in the form.');
            return;
        }
        startButton.disabled = true;
        request('POST', '/api/sessions', args).then(function (answer) {
            if (answer.status === 202) {
                follow(answer.data.id);
                return;
            }
            var words = wordsFor(answer.data.field, answer.data.code);
            if (answer.status === 400 && words && showFieldError(answer.data.field, words)) {
                showError('Not started: see the fields marked in the form.');
            } else if (answer.status === 409 || answer.status === 503) {
                showError('Not started: ' + answer.data.error);
            } else {
                showError('Not started: the host refused the request.');
            }
            if (answer.status === 409 && answer.data.id !== undefined &&
                    (view === null || view.id !== answer.data.id)) {
                follow(answer.data.id);     // show the session that is in the way
            } else {
                startButton.disabled = view !== null && view.summary !== null &&
                    !isEnded(view.summary);
            }
        }).catch(function () {
            showError('Not started: the host cannot be reached.');
            startButton.disabled = false;
        });
    }

    function stopSession() {
        if (view === null) {
            return;
        }
        stopButton.disabled = true;
        request('POST', '/api/sessions/' + view.id + '/stop').then(function (answer) {
            if (answer.status !== 202) {
                showError('Not stopped: ' + answer.data.error + '.');
            }
        }).catch(function () {
            showConnection('Connection lost: the host cannot be reached; retrying…');
        });
    }

    // -- one session -----------------------------------------------------------------------

    function closeSource() {
        if (source !== null) {
            source.close();
            source = null;
        }
        if (retryTimer !== null) {
            clearTimeout(retryTimer);
            retryTimer = null;
        }
    }

    function follow(id) {
        closeSource();
        view = {id: id, instance: null, summary: null, rounds: [], drawnRounds: 0,
            chart: {xs: [], ys: []}, chartDirty: false, chance: [], statusDirty: true};
        roundsBody.textContent = '';
        line.setAttribute('points', '');
        grid.textContent = '';
        ['chart_goal', 'chart_goal_label', 'chart_floor', 'chart_floor_label', 'chart_start'].forEach(function (name) {
            document.getElementById(name).classList.add('hidden');
        });
        document.getElementById('chart_x_title').textContent = '';
        document.getElementById('chance_panel').classList.add('hidden');
        resultBox.classList.add('hidden');
        playsLine.classList.add('hidden');
        showConnection('');
        statusLine.textContent = 'Session ' + id + ': connecting…';
        connect();
    }

    function connect() {
        var followed = view;
        // A new stream replays the session from its first event.
        followed.rounds = [];
        followed.drawnRounds = 0;
        followed.chart = {xs: [], ys: []};
        followed.chance = [];
        roundsBody.textContent = '';
        source = new EventSource('/api/sessions/' + followed.id + '/events');
        source.onopen = function () {
            showConnection('');
        };
        source.onmessage = function (message) {
            if (view === followed) {
                handle(JSON.parse(message.data));
            }
        };
        source.onerror = function () {
            if (view !== followed || source === null) {
                return;
            }
            if (isEnded(followed.summary) && followed.ended) {
                closeSource();
                return;
            }
            stopButton.disabled = true;
            showConnection('Connection lost: the host cannot be reached; retrying…');
            if (source.readyState === EventSource.CLOSED) {
                // Refused rather than dropped (the host restarted, or it is another session
                // now): ask the host what it knows of this session before trying again.
                source.close();
                source = null;
                retryTimer = setTimeout(checkFollowed, RETRY_MS);
            }
        };
    }

    // After a refused reconnect: the same session on the same server run is followed again;
    // any other answer means the session is not on this host any more.
    function checkFollowed() {
        var followed = view;
        retryTimer = null;
        request('GET', '/api/sessions/' + followed.id).then(function (answer) {
            if (view !== followed) {
                return;
            }
            if (answer.status === 200 && answer.data.instance === followed.instance) {
                connect();
            } else if (answer.status === 200 || answer.status === 404) {
                gone(followed);
            } else {
                retryTimer = setTimeout(checkFollowed, RETRY_MS);
            }
        }).catch(function () {
            if (view === followed) {
                retryTimer = setTimeout(checkFollowed, RETRY_MS);
            }
        });
    }

    function gone(followed) {
        closeSource();
        var was = followed.summary;
        var text = 'Session ' + followed.id + ' is not on this host any more: the host was ' +
            'restarted.';
        if (was !== null && !isEnded(was)) {
            text += ' It had not ended, so it saved nothing.';
            statusLine.textContent = 'Session ' + was.id + ' on ' + where(was) + ': ended with ' +
                'the host, after round ' + followed.rounds.length + '; nothing was saved';
        }
        showConnection(text);
        statusLine.dataset.state = 'gone';
        startButton.disabled = false;
        stopButton.disabled = true;
        loadHistory(1);
    }

    function handle(event) {
        var v = view;
        if (event.type === 'state') {
            if (v.instance !== null && event.session.instance !== v.instance) {
                gone(v);    // another run's session under the same number: never shown here
                return;
            }
            if (v.instance === null) {
                v.instance = event.session.instance;
            }
            if (event.session.state === 'playing' && (v.summary === null || v.summary.state !== 'playing')) {
                showPendingSettings(event.session.id);
            }
            v.summary = event.session;
            v.statusDirty = true;
        } else if (event.type === 'round') {
            v.rounds.push(event.round);
            v.statusDirty = true;
        } else if (event.type === 'chart') {
            // Points from `start` on replace what the page had from there.
            v.chart.xs = v.chart.xs.slice(0, event.start).concat(event.xs);
            v.chart.ys = v.chart.ys.slice(0, event.start).concat(event.ys);
        } else if (event.type === 'draw') {
            v.chartDirty = true;
        } else if (event.type === 'chance') {
            v.chance.push(event);
        } else if (event.type === 'end') {
            v.ended = true;
            closeSource();
            loadHistory(1);
        }
        askFrame();
    }

    function askFrame() {
        if (!frameAsked) {
            frameAsked = true;
            requestAnimationFrame(render);
        }
    }

    // Everything the events changed, drawn once.
    function render() {
        frameAsked = false;
        var v = view;
        if (v === null) {
            return;
        }
        if (v.drawnRounds < v.rounds.length) {
            var rows = document.createDocumentFragment();
            for (var i = v.rounds.length - 1; i >= v.drawnRounds; i--) {
                rows.appendChild(roundRow(v.rounds[i]));
            }
            roundsBody.insertBefore(rows, roundsBody.firstChild);
            v.drawnRounds = v.rounds.length;
        }
        if (v.chartDirty) {
            v.chartDirty = false;
            drawChart(v);
        }
        if (v.chance.length) {
            drawChance(v);
        }
        if (v.statusDirty && v.summary !== null) {
            v.statusDirty = false;
            showSession(v);
        }
    }

    function roundRow(round) {
        var row = document.createElement('tr');
        var bet = round.won === null ? '' : (round.won ? 'won' : 'lost');
        [round.round, round.number, round.street === null ? '-' : round.street,
            round.won === null ? '-' : money(round.stake), bet, money(round.balance)
        ].forEach(function (value) {
            row.insertCell().textContent = value;
        });
        if (bet) {
            row.className = bet;
        }
        return row;
    }

    function where(summary) {
        return summary.casino + ' ' + summary.table;
    }

    function showStatus(v) {
        var s = v.summary;
        var last = v.rounds.length ? v.rounds[v.rounds.length - 1] : null;
        var balance = s.state === 'playing' && last !== null ? last.balance : s.balance;
        var head = 'Session ' + s.id + ' on ' + where(s) + ': ';
        var text = {
            starting: 'starting…',
            waiting_for_settings: 'waiting for settings. Choose Tollgrave, enter the ' +
                'progression and save the settings to start it.',
            playing: 'playing, round ' + v.rounds.length + ', balance ' + money(balance) + ' ' +
                s.currency,
            stopping: 'stopping…',
            done: s.result + ', balance ' + money(s.balance) + ' ' + s.currency,
            failed: 'failed',
            cancelled: 'stopped before it ended; a session that does not end by itself saves nothing'
        }[s.state];
        statusLine.textContent = head + text;
        statusLine.dataset.state = s.state;
    }

    // What the session plays, as the host runs it: its arguments and the progression the
    // engine read, never the form's values of the moment.
    function showPlays(s) {
        var progression = s.progression === null ? (s.state === 'waiting_for_settings' ?
            'the saved settings\u2019 progression, once they are saved' : 'not read') :
            (s.progression.length ? s.progression.join(',') : 'none') + ', then doubling';
        playsLine.textContent = 'Plays: base unit ' + s.base_unit + ' ' + s.currency +
            ' per street on 9 streets, progression ' + progression + '; balance ' +
            money(s.initial_balance) + ', goal ' + money(s.initial_balance + s.goal) +
            ', floor ' + money(s.initial_balance - s.max_loss) + '; seed ' + s.seed + '.';
        playsLine.classList.remove('hidden');
    }

    function showSession(v) {
        var s = v.summary;
        showStatus(v);
        showPlays(s);
        var running = !isEnded(s);
        startButton.disabled = running;
        stopButton.disabled = !running || s.state === 'stopping';
        if (s.state === 'failed') {
            showError('The session failed before its record was saved; nothing was kept.');
        }
        if (!running) {
            showResult(s);
        }
    }

    function link(href, text) {
        var a = document.createElement('a');
        a.href = href;
        a.textContent = text;
        a.target = '_blank';
        a.rel = 'noopener';
        return a;
    }

    var WARNINGS = {
        mail: 'The record is saved, but the host could not keep the report e-mail.',
        chart: 'The record and the report are saved, but the host could not draw the balance chart.',
        other: 'The record is saved, but the host failed after saving it.'
    };

    function fileLinks(s, box) {
        var links = [];
        if (s.links.record) {
            links.push(link(s.links.record, 'record #' + s.record.id));
        }
        if (s.links.mail) {
            links.push(link(s.links.mail, 'report e-mail'));
        } else if (s.mail_sent_to) {
            links.push(document.createTextNode('report e-mail sent to ' + s.mail_sent_to));
        }
        if (s.links.chart) {
            links.push(link(s.links.chart, 'balance chart (PNG)'));
        }
        links.forEach(function (node, i) {
            if (i > 0) {
                box.appendChild(document.createTextNode(' · '));
            }
            box.appendChild(node);
        });
    }

    function showResult(s) {
        resultText.textContent = '';
        stopText.classList.toggle('hidden', !s.stop_reason);
        stopText.textContent = s.stop_reason ? 'Stopped because ' + s.stop_reason + '.' : '';
        var warnings = (s.warnings || []).map(function (w) { return WARNINGS[w.kind] || WARNINGS.other; });
        warningText.textContent = warnings.join(' ');
        warningText.classList.toggle('hidden', warnings.length === 0);
        oddsText.classList.add('hidden');
        resultLinks.textContent = '';
        if (s.state === 'done') {
            var r = s.record;
            resultText.textContent = s.result + ': final balance ' + money(r.final_balance) + ' ' +
                s.currency + ' (start ' + money(s.initial_balance) + ', goal ' +
                money(s.initial_balance + s.goal) + ', floor ' +
                money(s.initial_balance - s.max_loss) + '), ' + s.bets + ' bets (' + s.wins +
                ' won) in ' + s.rounds_played + ' rounds, ' + r.total_time + ' at the table.';
        } else {
            resultText.textContent = s.state === 'failed' ? 'The session failed.' :
                'Stopped: nothing was saved.';
        }
        if (s.odds) {
            oddsText.textContent = s.odds.error ? 'Exact odds not available for this plan.' :
                'Exact odds of this plan on a fair wheel: won ' + percent(s.odds.won) +
                ', lost ' + percent(s.odds.lost) + ', table limit ' + percent(s.odds.table_limit) +
                ', tied ' + percent(s.odds.tied) + '; ' + Number(s.odds.expected_bets).toFixed(1) +
                ' bets expected.';
            oddsText.classList.remove('hidden');
        }
        fileLinks(s, resultLinks);
        resultBox.classList.remove('hidden');
    }

    // The last session when this server has played none yet: its saved record.
    function showRecord(entry) {
        var r = entry.record;
        statusLine.textContent = 'Last session: record #' + r.id + ' on ' + where(entry) + ', ' +
            r.result + ', balance ' + money(r.final_balance) + ' (saved ' +
            String(r.saved_at).replace('T', ' ') + ')';
        statusLine.dataset.state = 'record';
        resultText.textContent = r.result + ': final balance ' + money(r.final_balance) +
            ' (start ' + money(r.initial_balance) + ', goal ' +
            money(Number(r.initial_balance) + Number(r.goal)) + '), base unit ' + r.base_unit +
            ', ' + r.total_time + ' at the table.';
        stopText.classList.toggle('hidden', !r.stop_reason);
        stopText.textContent = r.stop_reason ? 'Stopped because ' + r.stop_reason + '.' : '';
        warningText.classList.add('hidden');
        oddsText.classList.add('hidden');
        resultLinks.textContent = '';
        fileLinks(entry, resultLinks);
        resultBox.classList.remove('hidden');
    }

    // -- the chart -------------------------------------------------------------------------

    // About `count` round steps (1, 2 or 5 times a power of ten) that cover lo..hi.
    function ticks(lo, hi, count) {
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
    }

    function svg(name, attrs, text) {
        var element = document.createElementNS(SVG, name);
        Object.keys(attrs).forEach(function (key) {
            element.setAttribute(key, attrs[key]);
        });
        if (text !== undefined) {
            element.textContent = text;
        }
        return element;
    }

    function level(id, labelId, y, left, right, text) {
        var element = document.getElementById(id);
        element.setAttribute('x1', left.toFixed(1));
        element.setAttribute('x2', right.toFixed(1));
        element.setAttribute('y1', y.toFixed(1));
        element.setAttribute('y2', y.toFixed(1));
        element.classList.remove('hidden');
        if (labelId) {
            var label = document.getElementById(labelId);
            label.setAttribute('x', (right - 4).toFixed(1));
            label.setAttribute('y', (y - 4).toFixed(1));
            label.textContent = text;
            label.classList.remove('hidden');
        }
    }

    // Fitted to the balance as played; the goal, the start and the floor are drawn where they
    // fall within that range. The x-axis counts rounds.
    function drawChart(v) {
        var s = v.summary;
        if (v.chart.xs.length === 0 || s === null) {
            return;
        }
        var xs = v.chart.xs.map(Number);
        var ys = v.chart.ys.map(Number);
        var start = Number(s.initial_balance);
        var goal = start + Number(s.goal);
        var floor = start - Number(s.max_loss);
        var lo = Math.min.apply(null, ys.concat([start]));
        var hi = Math.max.apply(null, ys.concat([start]));
        // A flat balance still gets a scale: one whole bet of the base unit on each side.
        var pad = Math.max((hi - lo) * 0.08, 9 * Number(s.base_unit) || 1);
        lo -= pad;
        hi += pad;
        var yTicks = ticks(lo, hi, 6);
        var labels = yTicks.map(money);
        var widest = labels.reduce(function (a, b) { return Math.max(a, b.length); }, 0);
        var left = 14 + 6.6 * widest;
        var right = CHART.width - CHART.right;
        var bottom = CHART.height - CHART.bottom;
        // The engine counts its points from 0; the table counts rounds from 1. The first bet
        // ties the two together.
        var bets = v.rounds.filter(function (r) { return r.won !== null; });
        var shift = bets.length && xs.length > 1 ? bets[0].round - xs[1] : 1;
        var first = xs[0] + shift;
        var last = Math.max(first + 1, xs[xs.length - 1] + shift);
        function sx(round) {
            return left + (right - left) * (round - first) / (last - first);
        }
        function sy(y) {
            return bottom - (bottom - CHART.top) * (y - lo) / (hi - lo);
        }
        grid.textContent = '';
        yTicks.forEach(function (t, i) {
            grid.appendChild(svg('line', {x1: left, x2: right, y1: sy(t).toFixed(1), y2: sy(t).toFixed(1), 'class': 'chart-grid'}));
            grid.appendChild(svg('text', {x: left - 6, y: (sy(t) + 4).toFixed(1), 'text-anchor': 'end', 'class': 'chart-label'}, labels[i]));
        });
        ticks(first, last, 6).filter(function (t) { return t === Math.floor(t); }).forEach(function (t) {
            grid.appendChild(svg('line', {x1: sx(t).toFixed(1), x2: sx(t).toFixed(1), y1: bottom, y2: bottom + 4, 'class': 'chart-axis'}));
            grid.appendChild(svg('text', {x: sx(t).toFixed(1), y: bottom + 16, 'text-anchor': 'middle', 'class': 'chart-label chart-x-label'}, String(t)));
        });
        grid.appendChild(svg('line', {x1: left, x2: right, y1: bottom, y2: bottom, 'class': 'chart-axis'}));
        var title = document.getElementById('chart_x_title');
        title.setAttribute('x', (left - 6).toFixed(1));
        title.setAttribute('y', bottom + 16);
        title.textContent = 'round';
        line.setAttribute('points', xs.map(function (x, i) {
            return sx(x + shift).toFixed(1) + ',' + sy(ys[i]).toFixed(1);
        }).join(' '));
        [['chart_goal', 'chart_goal_label', goal, 'goal ' + money(goal)],
            ['chart_floor', 'chart_floor_label', floor, 'floor ' + money(floor)],
            ['chart_start', null, start, '']].forEach(function (limit) {
            var shownHere = limit[2] >= lo && limit[2] <= hi;
            if (shownHere) {
                level(limit[0], limit[1], sy(limit[2]), left, right, limit[3]);
            } else {
                document.getElementById(limit[0]).classList.add('hidden');
                if (limit[1]) {
                    document.getElementById(limit[1]).classList.add('hidden');
                }
            }
        });
    }

    // The live chance from here, when the host sends one per round: {round, won} (0 to 1).
    function drawChance(v) {
        var panel = document.getElementById('chance_panel');
        var chart = document.getElementById('chance_chart');
        var points = v.chance.filter(function (c) { return typeof c.won === 'number'; });
        if (!points.length) {
            return;
        }
        panel.classList.remove('hidden');
        var latest = points[points.length - 1];
        document.getElementById('chance_text').textContent = 'Chance of reaching the goal from round ' +
            latest.round + ': ' + percent(latest.won);
        var left = 48, right = 704, top = 8, bottom = 92;
        var first = points[0].round, last = Math.max(first + 1, latest.round);
        chart.textContent = '';
        [0, 0.5, 1].forEach(function (p) {
            var y = bottom - (bottom - top) * p;
            chart.appendChild(svg('line', {x1: left, x2: right, y1: y, y2: y, 'class': 'chart-grid'}));
            chart.appendChild(svg('text', {x: left - 6, y: y + 4, 'text-anchor': 'end', 'class': 'chart-label'}, (100 * p) + '%'));
        });
        chart.appendChild(svg('polyline', {'class': 'chart-line chance-line', points: points.map(function (c) {
            return (left + (right - left) * (c.round - first) / (last - first)).toFixed(1) + ',' +
                (bottom - (bottom - top) * c.won).toFixed(1);
        }).join(' ')}));
    }

    // -- history ---------------------------------------------------------------------------

    function loadHistory(page) {
        return request('GET', '/api/sessions?page=' + page + '&per_page=10').then(function (answer) {
            if (answer.status !== 200) {
                document.getElementById('history_status').textContent =
                    'The records cannot be read just now.';
                return answer;
            }
            showHistory(answer.data);
            return answer;
        });
    }

    function showHistory(listing) {
        history = {page: listing.page, pages: listing.pages};
        var body = document.getElementById('history_body');
        body.textContent = '';
        document.getElementById('history_status').textContent = listing.total ?
            listing.total + (listing.total === 1 ? ' session' : ' sessions') + ', newest first.' :
            'No sessions recorded yet.';
        listing.sessions.forEach(function (s) {
            var row = body.insertRow();
            var when = (s.saved_at || s.started_at || '').replace('T', ' ');
            var result = s.state === 'done' ? s.result : {cancelled: 'stopped', failed: 'failed',
                playing: 'playing', stopping: 'stopping', starting: 'starting',
                waiting_for_settings: 'waiting'}[s.state];
            [when, s.casino + ' ' + s.table, result,
                s.balance === null || s.balance === undefined ? '' : money(s.balance)
            ].forEach(function (value) {
                row.insertCell().textContent = value;
            });
            var files = row.insertCell();
            if (s.id !== null) {
                var show = document.createElement('a');
                show.href = '#session-' + s.id;
                show.textContent = 'session ' + s.id;
                show.addEventListener('click', function (e) {
                    e.preventDefault();
                    follow(s.id);
                });
                files.appendChild(show);
                if (Object.keys(s.links).length) {
                    files.appendChild(document.createTextNode(' · '));
                }
            }
            fileLinks(s, files);
        });
        document.getElementById('history_page').textContent =
            'page ' + listing.page + ' of ' + listing.pages;
        document.getElementById('history_newer').disabled = listing.page <= 1;
        document.getElementById('history_older').disabled = listing.page >= listing.pages;
    }

    // -- the plan before a session: its exact odds as the player types, and the advice --------

    var PLAN_WAIT_MS = 400;     // a pause in typing before the odds are asked for
    var planTimer = null;
    var planAsked = 0;          // only the newest answer is shown
    var advised = null;         // the advisor's form fields for the shown advice

    function planPanel() {
        var panel = document.createElement('section');
        panel.id = 'plan_card';
        panel.className = 'card';
        panel.innerHTML = '<h2 class="card-title">Your plan\'s odds</h2><div class="card-body">' +
            '<p id="plan_odds" class="odds" role="status"></p>' +
            '<p id="plan_advice" class="odds"></p></div><div class="card-footer">' +
            '<button type="button" id="advice_button" class="button secondary">Ask the advisor</button>' +
            '<button type="button" id="use_advice_button" class="button secondary hidden">Use this plan</button></div>';
        form.appendChild(panel);
    }

    function planQuery() {
        var progs = form.elements.Tollgrave_progs;
        var plan = {table: tableSelect.value, base_unit: form.elements.base_unit.value.trim(),
            initial_balance: form.elements.initial_balance.value.trim(),
            goal: form.elements.goal.value.trim(), max_loss: form.elements.max_loss.value.trim()};
        var option = tableSelect.options[tableSelect.selectedIndex];
        if (option && option.dataset.casino) {
            plan.casino = option.dataset.casino;
        }
        if (progs && progs.value.trim() !== '') {
            plan.progression = progs.value.trim();
        }
        return plan;
    }

    // A refusal in the page's words: the field's own line when the host names one it knows.
    function planRefusal(answer, status) {
        var words = answer && wordsFor(answer.field, answer.code);
        if (answer && answer.field === 'progression') {
            return 'No odds: the progression must be whole numbers from 1 to 1000, separated by commas, e.g. 2,3.';
        }
        if (words) {
            return 'No odds: ' + words + '.';
        }
        if (status === 422) {
            return 'No odds: the search is too large for the page; lower the balance, the goal or the loss limit.';
        }
        if (status === 429 || status === 503) {
            return 'No odds yet: the host is busy; try again in a moment.';
        }
        return 'No odds for these settings: check the amounts and the progression.';
    }

    function planWords(plan) {
        if (!plan || plan.method === null || typeof plan.won !== 'number') {
            return 'No exact odds for this plan: it is too large to solve here, or its first bet cannot be placed.';
        }
        return 'Won ' + percent(plan.won) + ', lost ' + percent(plan.lost) + ', ending above the start ' +
            percent(plan.above_start) + ', expected loss ' + money(plan.expected_loss) +
            ' (exact, fair wheel).';
    }

    function askOdds() {
        var asked = ++planAsked;
        var line = document.getElementById('plan_odds');
        var query = new URLSearchParams(planQuery()).toString();
        request('GET', '/api/odds?' + query).then(function (answer) {
            if (asked !== planAsked) {
                return;
            }
            line.textContent = answer.status === 200 ? planWords(answer.data.plan) :
                planRefusal(answer.data, answer.status);
        }).catch(function () {
            if (asked === planAsked) {
                line.textContent = 'No odds: the host cannot be reached.';
            }
        });
    }

    function oddsSoon() {
        clearTimeout(planTimer);
        planTimer = setTimeout(askOdds, PLAN_WAIT_MS);
    }

    function askAdvice() {
        var line = document.getElementById('plan_advice');
        var use = document.getElementById('use_advice_button');
        var body = planQuery();
        ['base_unit', 'initial_balance', 'goal', 'max_loss'].forEach(function (name) {
            body[name] = body[name] === '' ? null : Number(body[name]);
        });
        line.textContent = 'The advisor is searching…';
        use.classList.add('hidden');
        request('POST', '/api/advice', body).then(function (answer) {
            if (answer.status !== 200) {
                line.textContent = planRefusal(answer.data, answer.status).replace('No odds', 'No advice');
                return;
            }
            var best = answer.data.best;
            advised = answer.data.fill;
            if (!best || !advised) {
                line.textContent = 'The advisor found no plan whose first bet can be placed.';
                return;
            }
            line.textContent = 'The advisor suggests base unit ' + best.base_unit + ', goal ' +
                money(best.goal) + ', loss limit ' + money(best.max_loss) + ', progression ' +
                advised.progression + ': won ' + percent(best.won) + ', expected loss ' +
                money(best.expected_loss) + ' (ceiling for these bets ' +
                percent(answer.data.ceiling.chance) + ').';
            use.classList.remove('hidden');
        }).catch(function () {
            line.textContent = 'No advice: the host cannot be reached.';
        });
    }

    function useAdvice() {
        if (!advised) {
            return;
        }
        var unit = String(advised.base_unit);
        if (!Array.prototype.some.call(baseUnitSelect.options, function (o) { return o.value === unit; })) {
            var option = document.createElement('option');
            option.value = option.textContent = unit;
            baseUnitSelect.appendChild(option);
        }
        baseUnitSelect.value = unit;
        form.elements.goal.value = advised.goal;
        form.elements.max_loss.value = advised.max_loss;
        if (form.elements.Tollgrave_progs) {
            form.elements.Tollgrave_progs.value = advised.progression;
        }
        keepForm();
        oddsSoon();
    }

    // -- start-up --------------------------------------------------------------------------

    startButton.addEventListener('click', startSession);
    stopButton.addEventListener('click', stopSession);
    tableSelect.addEventListener('change', function () { fillBaseUnits(); });
    form.addEventListener('input', keepForm);
    form.addEventListener('change', keepForm);
    planPanel();
    form.addEventListener('input', oddsSoon);
    form.addEventListener('change', oddsSoon);
    document.getElementById('advice_button').addEventListener('click', askAdvice);
    document.getElementById('use_advice_button').addEventListener('click', useAdvice);
    document.getElementById('history_newer').addEventListener('click', function () {
        loadHistory(Math.max(1, history.page - 1));
    });
    document.getElementById('history_older').addEventListener('click', function () {
        loadHistory(Math.min(history.pages, history.page + 1));
    });
    progressionLabel();

    loadTables().then(function () {
        restoreForm();
        oddsSoon();
        return showPendingSettings();
    }).then(function () {
        return loadHistory(1);
    }).then(function (answer) {
        // The session running now, else this server's last one.
        var listing = answer.data;
        var shownId = listing.running !== null ? listing.running : listing.last;
        if (shownId !== null && shownId !== undefined) {
            follow(shownId);
        } else if (listing.sessions.length) {
            showRecord(listing.sessions[0]);
        }
    }).catch(function () {
        showError('The host cannot be reached.');
    });
}());
