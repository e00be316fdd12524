// The session's rounds, newest first: the table keeps the last ROW_CAP rows, so a round costs
// the same late in a long session as early on; the whole session is one click away, as the
// record's page or as CSV.
(function (page) {
    'use strict';

    page.ROW_CAP = 2000;

    var CHUNK = 100;        // rows a <tbody> holds: a chunk out of view is not laid out
    var table = page.el('rounds_table');
    var note = page.el('rounds_note');
    var shown = 0;          // rows in the table

    page.clearRounds = function () {
        Array.prototype.slice.call(table.tBodies).forEach(function (chunk) { chunk.remove(); });
        shown = 0;
        note.textContent = '';
        note.classList.add('hidden');
    };

    function roundRow(round) {
        var row = document.createElement('tr');
        var bet = round.won === null ? '' : (round.won ? 'won' : 'lost');
        [round.round, round.number, round.street === null ? '-' : round.street,
            round.won === null ? '-' : page.money(round.stake), bet, page.money(round.balance)
        ].forEach(function (value) {
            row.insertCell().textContent = value;
        });
        if (bet) {
            row.className = bet;
        }
        return row;
    }

    function topChunk() {
        var top = table.tBodies[0];
        if (!top || top.rows.length >= CHUNK) {
            top = document.createElement('tbody');
            table.insertBefore(top, table.tBodies[0] || null);
        }
        return top;
    }

    // The rounds not drawn yet go on top, newest first; past the cap the oldest rows leave.
    // A replay of thousands of rounds makes only the rows that stay.
    page.drawRounds = function (v) {
        var played = v.played();
        if (v.drawnRounds >= played) {
            return;
        }
        var from = Math.max(v.drawnRounds, played - page.ROW_CAP);
        for (var i = from; i < played; i++) {
            var top = topChunk();
            top.insertBefore(roundRow(v.rounds[i - v.dropped]), top.firstChild);
            shown += 1;
        }
        while (shown > page.ROW_CAP) {
            var last = table.tBodies[table.tBodies.length - 1];
            var extra = shown - page.ROW_CAP;
            if (last.rows.length <= extra) {
                shown -= last.rows.length;
                last.remove();
            } else {
                last.deleteRow(-1);
                shown -= 1;
            }
        }
        v.drawnRounds = played;
        if (played > page.ROW_CAP) {
            showWhole(v);
        }
    };

    // Where the whole session is, once the table shows only its last rows.
    function showWhole(v) {
        var told = 'The table shows the last ' + page.ROW_CAP.toLocaleString('en') + ' of ' +
            v.played().toLocaleString('en') + ' rounds. The whole session: ';
        if (note.firstChild && note.firstChild.nodeType === 3) {
            note.firstChild.textContent = told;
        } else {
            note.textContent = told;
            note.appendChild(page.link('/api/sessions/' + v.id + '/rounds.csv', 'every round (CSV)', true));
        }
        note.classList.remove('hidden');
    }

    // A saved session's record, as a page to read, added to the note once it is saved.
    page.noteRecord = function (v, recordId) {
        if (note.classList.contains('hidden') || note.querySelector('.record-link')) {
            return;
        }
        note.appendChild(document.createTextNode(' · '));
        var a = page.link('/records/' + recordId, 'the record');
        a.className = 'record-link';
        note.appendChild(a);
    };
}(window.HostPage = window.HostPage || {}));
