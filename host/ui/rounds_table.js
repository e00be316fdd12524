// The session's rounds, newest first: the table keeps the last ROW_CAP rows, so a round costs
// the same late in a long session as early on; the whole session is one click away, as the
// record's page or as CSV.
(function (page) {
    'use strict';

    page.ROW_CAP = 2000;

    var body = page.el('rounds_body');
    var note = page.el('rounds_note');

    page.clearRounds = function () {
        body.textContent = '';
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

    // The rounds not drawn yet go on top; past the cap the oldest rows leave. A replay of
    // thousands of rounds makes only the rows that stay.
    page.drawRounds = function (v) {
        var rounds = v.rounds;
        if (v.drawnRounds >= rounds.length) {
            return;
        }
        var from = Math.max(v.drawnRounds, rounds.length - page.ROW_CAP);
        var rows = document.createDocumentFragment();
        for (var i = rounds.length - 1; i >= from; i--) {
            rows.appendChild(roundRow(rounds[i]));
        }
        body.insertBefore(rows, body.firstChild);
        while (body.rows.length > page.ROW_CAP) {
            body.deleteRow(-1);
        }
        v.drawnRounds = rounds.length;
        if (rounds.length > page.ROW_CAP) {
            showWhole(v);
        }
    };

    // Where the whole session is, once the table shows only its last rows.
    function showWhole(v) {
        var told = 'The table shows the last ' + page.ROW_CAP.toLocaleString('en') + ' of ' +
            v.rounds.length.toLocaleString('en') + ' rounds. The whole session: ';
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
