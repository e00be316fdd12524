// The host page's start-up, when the reference host serves it: the parts are wired together,
// the form is restored as it was (with what the host saved), and the page shows the session
// playing now, or this server's last one. Opened as a file, the page is the form alone.
(function (page) {
    'use strict';

    if (!isServed()) {
        return;
    }

    var form = page.form;
    var card = page.el('session_card');
    card.classList.remove('hidden');
    card.parentElement.classList.add('with-session');
    page.el('history_card').classList.remove('hidden');

    page.el('start_button').addEventListener('click', page.startSession);
    page.el('stop_button').addEventListener('click', page.stopSession);
    page.el('table_input').addEventListener('change', function () { page.fillBaseUnits(); });
    form.addEventListener('input', page.keepForm);
    form.addEventListener('change', page.keepForm);
    form.addEventListener('input', page.noteUnsaved);
    form.addEventListener('change', page.noteUnsaved);
    form.addEventListener('settingssaved', function (event) {
        page.saved = event.detail;
        page.noteUnsaved();
    });
    page.planPanel();
    form.addEventListener('input', page.oddsSoon);
    form.addEventListener('change', page.oddsSoon);
    page.historyButtons();
    page.progressionLabel();
    var resized = null;
    window.addEventListener('resize', function () {
        clearTimeout(resized);
        resized = setTimeout(page.redraw, 100);
    });

    page.loadTables().then(function () {
        return page.showPendingSettings();
    }).then(function (saved) {
        page.restoreForm(saved);
        page.noteUnsaved();
        page.oddsSoon();
    }).then(function () {
        return page.loadHistory(1);
    }).then(function (answer) {
        // The session running now, else this server's last one.
        var listing = answer.data;
        var shownId = listing.running !== null ? listing.running : listing.last;
        if (shownId !== null && shownId !== undefined) {
            page.follow(shownId);
        } else if (listing.sessions.length) {
            page.showRecord(listing.sessions[0]);
        }
    }).catch(function () {
        page.showError('The host cannot be reached.');
    });
}(window.HostPage = window.HostPage || {}));
