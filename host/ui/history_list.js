// Every session in the records, newest first, ten a page, with their files.
(function (page) {
    'use strict';

    var history = {page: 1, pages: 1};
    var SHOWN_STATE = {cancelled: 'stopped', failed: 'failed', playing: 'playing',
        stopping: 'stopping', starting: 'starting', waiting_for_settings: 'waiting'};

    page.loadHistory = function (number) {
        return page.request('GET', '/api/sessions?page=' + number + '&per_page=10').then(function (answer) {
            if (answer.status !== 200) {
                page.el('history_status').textContent = 'The records cannot be read just now.';
                return answer;
            }
            page.showHistory(answer.data);
            return answer;
        });
    };

    page.showHistory = function (listing) {
        history = {page: listing.page, pages: listing.pages};
        var body = page.el('history_body');
        body.textContent = '';
        page.el('history_status').textContent = listing.total ?
            listing.total + (listing.total === 1 ? ' session' : ' sessions') + ', newest first.' :
            'No sessions recorded yet.';
        listing.sessions.forEach(function (s) {
            var row = body.insertRow();
            var when = (s.saved_at || s.started_at || '').replace('T', ' ');
            var result = s.state === 'done' ? s.result : SHOWN_STATE[s.state];
            [when, s.casino + ' ' + s.table, result,
                s.balance === null || s.balance === undefined ? '' : page.money(s.balance)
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
                    page.follow(s.id);
                });
                files.appendChild(show);
                if (Object.keys(s.links).length) {
                    files.appendChild(document.createTextNode(' · '));
                }
            }
            page.fileLinks(s, files);
        });
        page.el('history_page').textContent = 'page ' + listing.page + ' of ' + listing.pages;
        page.el('history_newer').disabled = listing.page <= 1;
        page.el('history_older').disabled = listing.page >= listing.pages;
    };

    page.historyButtons = function () {
        page.el('history_newer').addEventListener('click', function () {
            page.loadHistory(Math.max(1, history.page - 1));
        });
        page.el('history_older').addEventListener('click', function () {
            page.loadHistory(Math.min(history.pages, history.page + 1));
        });
    };
}(window.HostPage = window.HostPage || {}));
