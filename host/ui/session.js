// The live session of the host page, when the reference host serves it: a session starts from
// the form, its rounds and its balance chart show as they happen, and its result at the end.
// The chart is drawn at each of the engine's keep_alive calls, from the points of its
// update_graph calls, as a windowed chart would be.
(function () {
    'use strict';

    if (!isServed()) {
        return;
    }

    var form = document.getElementById('strategy_form');
    var card = document.getElementById('session_card');
    var statusLine = document.getElementById('session_status');
    var errorLine = document.getElementById('session_error');
    var startButton = document.getElementById('start_button');
    var stopButton = document.getElementById('stop_button');
    var roundsBody = document.getElementById('rounds_body');
    var resultBox = document.getElementById('session_result');
    var resultText = document.getElementById('result_text');
    var oddsText = document.getElementById('odds_text');
    var stopText = document.getElementById('stop_text');
    var resultLinks = document.getElementById('result_links');
    var line = document.getElementById('balance_line');

    var ENDED = ['done', 'failed', 'cancelled'];
    var CHART = {left: 48, right: 632, top: 8, bottom: 224};

    var source = null;
    var shown = null;       // the latest summary of the session on the page
    var chart = {xs: [], ys: []};

    card.classList.remove('hidden');
    card.parentElement.classList.add('with-session');

    function money(amount) {
        return Number(amount).toLocaleString('en', {minimumFractionDigits: 2, maximumFractionDigits: 2});
    }

    function percent(p) {
        return (100 * p).toFixed(2) + '%';
    }

    function request(method, path, body) {
        var init = {method: method, headers: {}};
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

    function isEnded(summary) {
        return summary !== null && ENDED.indexOf(summary.state) >= 0;
    }

    // -- the form ------------------------------------------------------------------------

    function loadTables() {
        return request('GET', '/api/tables').then(function (answer) {
            var select = document.getElementById('table_input');
            answer.data.forEach(function (table) {
                var option = document.createElement('option');
                option.value = table.table;
                option.dataset.casino = table.casino;
                option.textContent = table.casino + ' ' + table.table + ' (' + table.currency + ')';
                select.appendChild(option);
            });
        });
    }

    // What the next session will read: the saved document, unless a session has read and
    // emptied it (then the next one waits for the settings to be saved).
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

    function startArguments() {
        var select = document.getElementById('table_input');
        var option = select.options[select.selectedIndex];
        var args = {
            table: select.value,
            base_unit: amount('base_unit'),
            initial_balance: amount('initial_balance'),
            goal: amount('goal'),
            max_loss: amount('max_loss'),
            to_addr: form.elements.to_addr.value.trim()
        };
        if (option) {
            args.casino = option.dataset.casino;
        }
        return args;
    }

    function startSession() {
        showError('');
        if (form.elements.strategy.value !== 'Tollgrave') {
            showError('Not started: this host plays the Tollgrave strategy. Choose it, enter ' +
                'the progression and save the settings.');
            return;
        }
        startButton.disabled = true;
        request('POST', '/api/sessions', startArguments()).then(function (answer) {
            if (answer.status === 202) {
                follow(answer.data.id);
                return;
            }
            showError('Not started: ' + answer.data.error);
            if (answer.status === 409 && answer.data.id !== undefined &&
                    (shown === null || shown.id !== answer.data.id)) {
                follow(answer.data.id);     // show the session that is in the way
            } else {
                startButton.disabled = !isEnded(shown) && shown !== null;
            }
        }).catch(function (error) {
            showError('Not started: the host cannot be reached (' + error.message + ')');
            startButton.disabled = false;
        });
    }

    function stopSession() {
        if (shown === null) {
            return;
        }
        stopButton.disabled = true;
        request('POST', '/api/sessions/' + shown.id + '/stop').then(function (answer) {
            if (answer.status !== 202) {
                showError(answer.data.error);
            }
        });
    }

    // -- one session -----------------------------------------------------------------------

    function follow(id) {
        if (source !== null) {
            source.close();
        }
        shown = null;
        chart = {xs: [], ys: []};
        roundsBody.textContent = '';
        line.setAttribute('points', '');
        resultBox.classList.add('hidden');
        statusLine.textContent = 'Session ' + id + ': connecting…';
        source = new EventSource('/api/sessions/' + id + '/events');
        source.onmessage = function (message) {
            handle(JSON.parse(message.data));
        };
    }

    function handle(event) {
        if (event.type === 'state') {
            showSession(event.session);
        } else if (event.type === 'round') {
            addRound(event.round);
        } else if (event.type === 'chart') {
            // Points from `start` on replace what the page had from there.
            chart.xs = chart.xs.slice(0, event.start).concat(event.xs);
            chart.ys = chart.ys.slice(0, event.start).concat(event.ys);
        } else if (event.type === 'draw') {
            drawChart();
        } else if (event.type === 'end') {
            source.close();
            source = null;
        }
    }

    function where(summary) {
        return summary.casino + ' ' + summary.table;
    }

    function showStatus() {
        var s = shown;
        var head = 'Session ' + s.id + ' on ' + where(s) + ': ';
        var balance = 'balance ' + money(s.balance) + ' ' + s.currency;
        var text = {
            starting: 'starting…',
            waiting_for_settings: 'waiting for settings. Choose Tollgrave, enter the ' +
                'progression and save the settings to start it.',
            playing: 'playing, round ' + roundsBody.rows.length + ', ' + balance,
            stopping: 'stopping…',
            done: s.result + ', ' + balance,
            failed: 'failed',
            cancelled: 'stopped before it ended; a session that does not end by itself saves nothing'
        }[s.state];
        statusLine.textContent = head + text;
        statusLine.dataset.state = s.state;
    }

    function showSession(summary) {
        if (summary.state === 'playing' && (shown === null || shown.state !== 'playing')) {
            showPendingSettings(summary.id);
        }
        shown = summary;
        showStatus();
        var running = !isEnded(summary);
        startButton.disabled = running;
        stopButton.disabled = !running || summary.state === 'stopping';
        if (summary.state === 'failed') {
            showError('The session failed: ' + summary.error);
        }
        if (running) {
            return;
        }
        showResult(summary);
    }

    function addRound(round) {
        var row = roundsBody.insertRow(0);
        var bet = round.won === null ? '' : (round.won ? 'won' : 'lost');
        [round.round, round.number, round.street === null ? '-' : round.street,
            round.won === null ? '-' : money(round.stake), bet, money(round.balance)
        ].forEach(function (value) {
            row.insertCell().textContent = value;
        });
        if (bet) {
            row.className = bet;
        }
        if (shown !== null && shown.state === 'playing') {
            shown.balance = round.balance;
            showStatus();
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

    function showResult(s) {
        resultText.textContent = '';
        stopText.classList.toggle('hidden', !s.stop_reason);
        stopText.textContent = s.stop_reason ? 'Stopped because ' + s.stop_reason + '.' : '';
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
            oddsText.textContent = s.odds.error ? 'Exact odds not available: ' + s.odds.error :
                'Exact odds of this plan on a fair wheel: won ' + percent(s.odds.won) +
                ', lost ' + percent(s.odds.lost) + ', table limit ' + percent(s.odds.table_limit) +
                ', tied ' + percent(s.odds.tied) + '; ' + Number(s.odds.expected_bets).toFixed(1) +
                ' bets expected.';
            oddsText.classList.remove('hidden');
        }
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
                resultLinks.appendChild(document.createTextNode(' · '));
            }
            resultLinks.appendChild(node);
        });
        resultBox.classList.remove('hidden');
    }

    // -- the chart -------------------------------------------------------------------------

    function level(id, y) {
        var element = document.getElementById(id);
        element.setAttribute('y1', y.toFixed(1));
        element.setAttribute('y2', y.toFixed(1));
    }

    function drawChart() {
        if (chart.xs.length === 0 || shown === null) {
            return;
        }
        var ys = chart.ys.map(Number);
        var start = Number(shown.initial_balance);
        var goal = start + Number(shown.goal);
        var floor = start - Number(shown.max_loss);
        var lo = ys.reduce(function (a, b) { return Math.min(a, b); }, floor);
        var hi = ys.reduce(function (a, b) { return Math.max(a, b); }, goal);
        var last = Math.max(1, Number(chart.xs[chart.xs.length - 1]));
        var width = CHART.right - CHART.left;
        var height = CHART.bottom - CHART.top;
        function sx(x) {
            return CHART.left + width * Number(x) / last;
        }
        function sy(y) {
            return CHART.bottom - height * (y - lo) / (hi - lo || 1);
        }
        line.setAttribute('points', chart.xs.map(function (x, i) {
            return sx(x).toFixed(1) + ',' + sy(ys[i]).toFixed(1);
        }).join(' '));
        level('chart_goal', sy(goal));
        level('chart_start', sy(start));
        level('chart_floor', sy(floor));
        document.getElementById('chart_top').textContent = money(hi);
        document.getElementById('chart_bottom').textContent = money(lo);
        document.getElementById('chart_last').textContent = 'spin ' + last;
    }

    // -- start-up --------------------------------------------------------------------------

    startButton.addEventListener('click', startSession);
    stopButton.addEventListener('click', stopSession);

    loadTables().then(function () {
        return showPendingSettings();
    }).then(function () {
        return request('GET', '/api/sessions');
    }).then(function (answer) {
        var running = answer.data.filter(function (s) {
            return ENDED.indexOf(s.state) < 0;
        });
        if (running.length > 0) {
            follow(running[running.length - 1].id);
        }
    }).catch(function (error) {
        showError('The host cannot be reached (' + error.message + ')');
    });
}());
