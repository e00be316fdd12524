// One session on the page, as the host plays it: its events change the page's model, which is
// drawn at most once a frame (a late join of a long session replays thousands of events, drawn
// once). The page always tells the session's true state: a dropped stream says "connection
// lost" and keeps retrying; a reconnect that finds another session (the host restarted) says so
// and shows nothing of it; a host that shut down is told as such, not as an ordinary stop.
(function (page) {
    'use strict';

    var RETRY_MS = 2000;
    // After a session's end, when the host is asked whether it is still there: a host that
    // shuts down ends its session first and stops answering a moment later.
    var GONE_CHECKS_MS = [300, 1500, 4000, 9000];
    var WARNINGS = {
        mail: 'The record is saved, but the host could not keep the report e-mail.',
        chart: 'The record and the report are saved, but the host could not draw the balance chart.',
        other: 'The record is saved, but the host failed after saving it.'
    };

    var statusLine = page.el('session_status');
    var playsLine = page.el('session_plays');
    var startButton = page.el('start_button');
    var stopButton = page.el('stop_button');
    var resultBox = page.el('session_result');
    var resultText = page.el('result_text');
    var oddsText = page.el('odds_text');
    var stopText = page.el('stop_text');
    var warningText = page.el('warning_text');
    var resultLinks = page.el('result_links');

    var source = null;
    var retryTimer = null;
    var frameAsked = false;
    page.view = null;       // the session on the page: {id, instance, summary, rounds, chart...}

    function where(summary) {
        return summary.casino + ' ' + summary.table;
    }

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

    function newView(id) {
        // Only the rounds the table can show are kept: a long session's page holds no more
        // than a short one's.
        var v = {id: id, instance: null, summary: null, ended: false, hostGone: false,
            rounds: [], dropped: 0, drawnRounds: 0, firstBet: null, bets: 0, lastBet: null,
            chart: new page.Series(), chartDirty: false, chance: new page.Series(),
            chanceDirty: false, statusDirty: true};
        // Methods of the view they are called on: a reconnect refills the same view.
        v.played = function () {
            return this.dropped + this.rounds.length;
        };
        // The engine's point k is after its k-th bet; the first bet's round ties it to the table.
        v.shift = function () {
            return this.firstBet !== null && this.chart.length() > 1 ? this.firstBet - this.chart.xs[1] : 1;
        };
        return v;
    }

    page.follow = function (id) {
        closeSource();
        page.view = newView(id);
        page.clearRounds();
        page.clearChart();
        resultBox.classList.add('hidden');
        playsLine.classList.add('hidden');
        page.showConnection('');
        statusLine.textContent = 'Session ' + id + ': connecting…';
        connect();
    };

    function connect() {
        var followed = page.view;
        // A new stream replays the session from its first event.
        var fresh = newView(followed.id);
        fresh.instance = followed.instance;
        Object.assign(followed, fresh);
        page.clearRounds();
        source = new EventSource('/api/sessions/' + followed.id + '/events');
        source.onopen = function () {
            page.showConnection('');
        };
        source.onmessage = function (message) {
            if (page.view === followed) {
                handle(JSON.parse(message.data));
            }
        };
        source.onerror = function () {
            if (page.view !== followed || source === null) {
                return;
            }
            if (page.isEnded(followed.summary) && followed.ended) {
                closeSource();
                return;
            }
            stopButton.disabled = true;
            page.showConnection('Connection lost: the host cannot be reached; retrying…');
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
        var followed = page.view;
        retryTimer = null;
        page.request('GET', '/api/sessions/' + followed.id).then(function (answer) {
            if (page.view !== followed) {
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
            if (page.view === followed) {
                retryTimer = setTimeout(checkFollowed, RETRY_MS);
            }
        });
    }

    function gone(followed) {
        closeSource();
        var was = followed.summary;
        var text = 'Session ' + followed.id + ' is not on this host any more: the host was ' +
            'restarted.';
        if (was !== null && !page.isEnded(was)) {
            text += ' It had not ended, so it saved nothing.';
            statusLine.textContent = 'Session ' + was.id + ' on ' + where(was) + ': ended with ' +
                'the host, after round ' + followed.played() + '; nothing was saved';
        }
        page.showConnection(text);
        statusLine.dataset.state = 'gone';
        startButton.disabled = false;
        stopButton.disabled = true;
        page.loadHistory(1);
    }

    // The session has ended: whether the host is still there tells an ordinary end from a host
    // that shut down (which ends its session as a stop does).
    function checkHostAfterEnd(v, step) {
        if (step >= GONE_CHECKS_MS.length || page.view !== v) {
            return;
        }
        setTimeout(function () {
            if (page.view !== v) {
                return;
            }
            page.request('GET', '/api/sessions?page=1&per_page=10').then(function (answer) {
                if (page.view === v && answer.status === 200) {
                    page.showHistory(answer.data);
                }
                checkHostAfterEnd(v, step + 1);
            }).catch(function () {
                if (page.view === v) {
                    hostGone(v);
                }
            });
        }, GONE_CHECKS_MS[step]);
    }

    function hostGone(v) {
        v.hostGone = true;
        var s = v.summary;
        var saved = s !== null && s.state === 'done';
        page.showConnection('The host has shut down: the page cannot reach it any more. ' +
            (saved ? 'The session had ended and its record is saved.' :
                'Session ' + v.id + ' ended with it and saved nothing.') +
            ' Start the host again to play on.');
        if (s !== null && !saved) {
            statusLine.textContent = 'Session ' + v.id + ' on ' + where(s) + ': ended when the ' +
                'host shut down, after round ' + v.played() + '; nothing was saved';
            resultText.textContent = 'Ended by the host\u2019s shutdown: nothing was saved.';
        }
        statusLine.dataset.state = 'host_gone';
        startButton.disabled = false;
        stopButton.disabled = true;
    }

    function handle(event) {
        var v = page.view;
        if (event.type === 'state') {
            if (v.instance !== null && event.session.instance !== v.instance) {
                gone(v);    // another run's session under the same number: never shown here
                return;
            }
            if (v.instance === null) {
                v.instance = event.session.instance;
            }
            if (event.session.state === 'playing' && (v.summary === null || v.summary.state !== 'playing')) {
                page.showPendingSettings(event.session.id);
            }
            v.summary = event.session;
            v.statusDirty = true;
            v.chanceDirty = true;
        } else if (event.type === 'round') {
            v.rounds.push(event.round);
            if (v.rounds.length >= 2 * page.ROW_CAP) {
                v.rounds.splice(0, page.ROW_CAP);
                v.dropped += page.ROW_CAP;
            }
            if (event.round.won !== null) {
                v.bets += 1;
                v.lastBet = event.round;
                if (v.firstBet === null) {
                    v.firstBet = event.round.round;
                }
            }
            v.statusDirty = true;
        } else if (event.type === 'chart') {
            v.chart.replaceFrom(event.start, event.xs, event.ys);
            v.chartDirty = true;
        } else if (event.type === 'draw') {
            v.chartDirty = true;
        } else if (event.type === 'chance') {
            if (typeof event.won === 'number') {
                v.chance.push(event.round, event.won);
                // How the latest figure was found: exact, a proven interval, or an estimate.
                v.chanceHow = {method: event.method || 'exact', low: event.low, high: event.high};
                v.chanceDirty = true;
            }
        } else if (event.type === 'end') {
            v.ended = true;
            closeSource();
            lastRoundOnChart(v);
            checkHostAfterEnd(v, 0);
        }
        askFrame();
    }

    // A session stopped before the engine drew its last bet still shows it: the chart ends
    // where the table's rounds end.
    function lastRoundOnChart(v) {
        if (!v.bets || !v.chart.length()) {
            return;
        }
        // The engine's point k is after its k-th bet.
        if (v.bets > v.chart.xs[v.chart.xs.length - 1]) {
            v.chart.push(v.bets, Number(v.lastBet.balance));
            v.chartDirty = true;
        }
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
        var v = page.view;
        if (v === null) {
            return;
        }
        page.drawRounds(v);
        if (v.chartDirty) {
            v.chartDirty = false;
            page.drawChart(v);
        }
        if (v.chanceDirty) {
            v.chanceDirty = false;
            page.drawChance(v);
        }
        if (v.statusDirty && v.summary !== null) {
            v.statusDirty = false;
            showSession(v);
        }
    }

    // A resized window (a phone turned) draws the charts at their new size.
    page.redraw = function () {
        var v = page.view;
        if (v !== null) {
            v.chartDirty = v.chanceDirty = true;
            askFrame();
        }
    };

    function showStatus(v) {
        var s = v.summary;
        var last = v.rounds.length ? v.rounds[v.rounds.length - 1] : null;
        var balance = s.state === 'playing' && last !== null ? last.balance : s.balance;
        var head = 'Session ' + s.id + ' on ' + where(s) + ': ';
        var text = {
            starting: 'starting…',
            waiting_for_settings: 'waiting for settings. Choose Tollgrave, enter the ' +
                'progression and save the settings to start it.',
            playing: 'playing, round ' + v.played() + ', balance ' + page.money(balance) + ' ' +
                s.currency,
            stopping: 'stopping…',
            done: s.result + ', balance ' + page.money(s.balance) + ' ' + s.currency,
            failed: 'failed',
            cancelled: 'stopped before it ended; a session that does not end by itself saves nothing'
        }[s.state];
        statusLine.textContent = head + text;
        statusLine.dataset.state = s.state;
    }

    // What the session plays, as the host runs it: its arguments and the progression the
    // engine read, never the form's values of the moment.
    function showPlays(s) {
        var progression = s.progression === null || s.progression === undefined ?
            (s.state === 'waiting_for_settings' ?
                'the saved settings\u2019 progression, once they are saved' : 'not read') :
            (s.progression.length ? s.progression.join(',') : 'none') + ', then doubling';
        playsLine.textContent = 'Plays: base unit ' + s.base_unit + ' ' + s.currency +
            ' per street on 9 streets, progression ' + progression + '; balance ' +
            page.money(s.initial_balance) + ', goal ' + page.money(s.initial_balance + s.goal) +
            ', floor ' + page.money(s.initial_balance - s.max_loss) + '.';
        playsLine.classList.remove('hidden');
    }

    function showSession(v) {
        var s = v.summary;
        if (v.hostGone) {
            return;
        }
        showStatus(v);
        showPlays(s);
        var running = !page.isEnded(s);
        startButton.disabled = running;
        stopButton.disabled = !running || s.state === 'stopping';
        if (s.state === 'failed') {
            page.showError('The session failed before its record was saved; nothing was kept.');
        }
        if (!running) {
            showResult(v);
        }
    }

    // The files of a session or a record: its record as a page to read, its report and chart.
    page.fileLinks = function (s, box) {
        var links = [];
        if (s.record && s.record.id !== undefined && s.links.record) {
            links.push(page.link('/records/' + s.record.id, 'record #' + s.record.id));
        }
        if (s.links.mail) {
            links.push(page.link(s.links.mail, 'report e-mail'));
        } else if (s.mail_sent_to) {
            links.push(document.createTextNode('report e-mail sent to ' + s.mail_sent_to));
        }
        if (s.links.chart) {
            links.push(page.link(s.links.chart, 'balance chart (PNG)'));
        }
        links.forEach(function (node, i) {
            if (i > 0) {
                box.appendChild(document.createTextNode(' · '));
            }
            box.appendChild(node);
        });
    };

    function showResult(v) {
        var s = v.summary;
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
            resultText.textContent = s.result + ': final balance ' + page.money(r.final_balance) + ' ' +
                s.currency + ' (start ' + page.money(s.initial_balance) + ', goal ' +
                page.money(s.initial_balance + s.goal) + ', floor ' +
                page.money(s.initial_balance - s.max_loss) + '), ' + s.bets + ' bets (' + s.wins +
                ' won) in ' + s.rounds_played + ' rounds, ' + r.total_time + ' at the table.';
            page.noteRecord(v, r.id);
        } else {
            resultText.textContent = s.state === 'failed' ? 'The session failed.' :
                'Stopped: nothing was saved.';
        }
        if (s.odds) {
            oddsText.textContent = s.odds.error ? 'Exact odds not available for this plan.' :
                'Exact odds of this plan on a fair wheel: won ' + page.percent(s.odds.won) +
                ', lost ' + page.percent(s.odds.lost) + ', table limit ' + page.percent(s.odds.table_limit) +
                ', tied ' + page.percent(s.odds.tied) + '; ' + Number(s.odds.expected_bets).toFixed(1) +
                ' bets expected.';
            oddsText.classList.remove('hidden');
        }
        page.fileLinks(s, resultLinks);
        if (s.id !== undefined) {
            if (resultLinks.childNodes.length) {
                resultLinks.appendChild(document.createTextNode(' · '));
            }
            resultLinks.appendChild(page.link('/api/sessions/' + s.id + '/rounds.csv', 'every round (CSV)', true));
        }
        resultBox.classList.remove('hidden');
    }

    // The last session when this server has played none yet: its saved record.
    page.showRecord = function (entry) {
        var r = entry.record;
        statusLine.textContent = 'Last session: record #' + r.id + ' on ' + where(entry) + ', ' +
            r.result + ', balance ' + page.money(r.final_balance) + ' (saved ' +
            String(r.saved_at).replace('T', ' ') + ')';
        statusLine.dataset.state = 'record';
        resultText.textContent = r.result + ': final balance ' + page.money(r.final_balance) +
            ' (start ' + page.money(r.initial_balance) + ', goal ' +
            page.money(Number(r.initial_balance) + Number(r.goal)) + '), base unit ' + r.base_unit +
            ', ' + r.total_time + ' at the table.';
        stopText.classList.toggle('hidden', !r.stop_reason);
        stopText.textContent = r.stop_reason ? 'Stopped because ' + r.stop_reason + '.' : '';
        warningText.classList.add('hidden');
        oddsText.classList.add('hidden');
        resultLinks.textContent = '';
        page.fileLinks(entry, resultLinks);
        resultBox.classList.remove('hidden');
    };

    page.stopSession = function () {
        var v = page.view;
        if (v === null) {
            return;
        }
        stopButton.disabled = true;
        page.request('POST', '/api/sessions/' + v.id + '/stop').then(function (answer) {
            if (answer.status !== 202) {
                page.showError('Not stopped: ' + answer.data.error + '.');
            }
        }).catch(function () {
            page.showConnection('Connection lost: the host cannot be reached; retrying…');
        });
    };
}(window.HostPage = window.HostPage || {}));
