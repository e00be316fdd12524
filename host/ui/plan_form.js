// The form as the player fills it: the tables and their base units, the values kept across a
// reload, the saved settings in words, and the start, which plays what the form shows: it saves
// the form first, and a form that cannot be saved starts nothing.
(function (page) {
    'use strict';

    var FORM_KEY = 'spindrel.form';
    var START_FIELDS = ['table', 'base_unit', 'initial_balance', 'goal', 'max_loss', 'to_addr'];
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

    var form = page.el('strategy_form');
    var tableSelect = page.el('table_input');
    var baseUnitInput = page.el('base_unit_input');
    page.form = form;
    page.tables = [];
    page.saved = null;      // the settings document the host holds, as it last said

    // A field of the saved settings (the progression) has its words with them, in scripts.js.
    page.wordsFor = function (field, code) {
        if (LABELS[field] && WORDS[code]) {
            return LABELS[field] + WORDS[code];
        }
        return (SETTINGS_WORDS[field] || {})[code] || null;
    };

    page.tableOf = function (value) {
        return page.tables.filter(function (t) { return t.table === value; })[0] || null;
    };

    // The base units the chosen table offers, as suggestions: any amount its chips can make
    // may be typed, and the host says whether they can.
    page.fillBaseUnits = function () {
        var table = page.tableOf(tableSelect.value);
        var list = page.el('base_unit_choices');
        list.textContent = '';
        (table ? table.base_units : []).forEach(function (unit) {
            var option = document.createElement('option');
            option.value = String(unit);
            option.textContent = String(unit) + ' ' + table.currency;
            list.appendChild(option);
        });
    };

    page.loadTables = function () {
        return page.request('GET', '/api/tables').then(function (answer) {
            page.tables = answer.data;
            page.tables.forEach(function (table) {
                var option = document.createElement('option');
                option.value = table.table;
                option.dataset.casino = table.casino;
                option.textContent = table.casino + ' ' + table.table + ' (' + table.currency + ')';
                tableSelect.appendChild(option);
            });
            page.fillBaseUnits();
        });
    };

    // The installed progression field comes with a placeholder only; it gets a label.
    page.progressionLabel = function () {
        var input = page.el('Tollgrave_progs_input');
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
    };

    // The form's values outlive a reload: kept in this browser as they are typed.
    page.keepForm = function () {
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
    };

    function setField(name, value) {
        var field = form.elements[name];
        if (!field || typeof value !== 'string') {
            return;
        }
        if (name === 'strategy') {
            if (value !== '' && field.value !== value) {
                field.value = value;
                field.dispatchEvent(new Event('change'));
            }
        } else if (name === 'table') {
            if (page.tableOf(value)) {
                field.value = value;
                page.fillBaseUnits();
            }
        } else if (field.tagName !== 'SELECT') {
            field.value = value;
        }
    }

    // The form as it was: the values typed in this browser, then every saved setting as the
    // host holds it (those are what the next session plays).
    page.restoreForm = function (saved) {
        var values = null;
        try {
            values = JSON.parse(localStorage.getItem(FORM_KEY) || 'null');
        } catch (e) {
            values = null;
        }
        if (values !== null && typeof values === 'object') {
            setField('strategy', values.strategy);
            setField('table', values.table);
            Object.keys(values).forEach(function (name) {
                if (name !== 'strategy' && name !== 'table') {
                    setField(name, values[name]);
                }
            });
        }
        if (saved) {
            setField('strategy', saved.strategy);
            Object.keys(saved).forEach(function (name) {
                if (name !== 'strategy') {
                    setField(name, saved[name]);
                }
            });
            page.keepForm();
        }
    };

    function sameDocument(a, b) {
        if (a === null || b === null) {
            return false;
        }
        var keys = Object.keys(a);
        return keys.length === Object.keys(b).length &&
            keys.every(function (k) { return b[k] === a[k]; });
    }

    // Whether the form is what the host holds; when not, the player is told before Start.
    page.formIsSaved = function () {
        return sameDocument(collectFormData(form), page.saved);
    };

    page.noteUnsaved = function () {
        var differs = form.elements.strategy.value !== '' && !page.formIsSaved();
        var line = page.el('unsaved_notice');
        line.classList.toggle('hidden', !differs);
    };

    // The settings the next session reads, in words; null when it will wait for a save.
    page.showPendingSettings = function (readBy) {
        return page.request('GET', '/api/settings').then(function (answer) {
            var saved = answer.data.document;
            if (saved !== null && answer.data.base_unit !== undefined && saved.base_unit === undefined) {
                saved = Object.assign({}, saved, {base_unit: String(answer.data.base_unit)});
            }
            page.saved = saved;
            if (saved !== null) {
                showSavedSettings(saved);
                showSettingsMessage('The next session reads these settings.', false);
            } else if (readBy !== undefined) {
                showSavedSettings({});
                showSettingsMessage('Read by session ' + readBy + '; the next session waits ' +
                    'for the settings to be saved.', false);
            }
            page.noteUnsaved();
            return saved;
        });
    };

    function amount(name) {
        var text = form.elements[name].value.trim();
        return text === '' ? null : Number(text);
    }

    page.clearFieldErrors = function () {
        START_FIELDS.forEach(function (name) { showFieldError(name, ''); });
    };

    // Checked in the page first, so the common slips are told at once, beside their field;
    // the host's answer is the verdict.
    page.startArguments = function () {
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
                showFieldError(name, page.wordsFor(name, code));
                faults += 1;
            }
        });
        if (!faults && args.max_loss > args.initial_balance) {
            showFieldError('max_loss', page.wordsFor('max_loss', 'above_balance'));
            faults += 1;
        }
        if (!/^[^@\s]+@[^@\s]+$/.test(args.to_addr)) {
            showFieldError('to_addr', page.wordsFor('to_addr', 'not_an_address'));
            faults += 1;
        }
        return faults ? null : args;
    };

    var NOT_SAVED = 'Not started: the form is not saved, so a session would not play what it ' +
        'shows. See the settings above.';

    function post(args) {
        return page.request('POST', '/api/sessions', args).then(function (answer) {
            // A host that takes no progression with the start checks it at the save alone.
            if (answer.status === 400 && answer.data.field === 'progression' &&
                    answer.data.code === 'unknown' && args.progression !== undefined) {
                var rest = Object.assign({}, args);
                delete rest.progression;
                return post(rest);
            }
            return answer;
        });
    }

    // Start plays what the form shows: the form is saved first (unless the host holds it
    // already), then the session starts with the progression the form holds, which the host
    // checks against what it saved.
    page.startSession = function () {
        var startButton = page.el('start_button');
        page.showError('');
        page.clearFieldErrors();
        if (form.elements.strategy.value !== 'Tollgrave') {
            page.showError('Not started: this host plays the Tollgrave strategy. Choose it, enter ' +
                'the progression and save the settings.');
            return;
        }
        var args = page.startArguments();
        if (args === null) {
            page.showError('Not started: see the fields marked in the form.');
            return;
        }
        if (form.elements.Tollgrave_progs) {
            args.progression = form.elements.Tollgrave_progs.value;
        }
        startButton.disabled = true;
        // Nothing is saved while another session runs: a save would release a session that
        // waits for settings, which a refused start must leave as it was.
        var data = collectFormData(form);
        page.request('GET', '/api/sessions?page=1&per_page=1').then(function (answer) {
            var running = answer.status === 200 ? answer.data.running : null;
            if (running !== null && running !== undefined) {
                page.showError('Not started: session ' + running + ' has not ended; one session ' +
                    'plays at a time.');
                var view = page.view;
                if (view === null || view.id !== running) {
                    page.follow(running);
                } else {
                    startButton.disabled = !page.isEnded(view.summary);
                }
                return null;
            }
            return page.formIsSaved() ? true : saveSettings(data);
        }).then(function (saved) {
            if (saved === null) {
                return null;
            }
            if (!saved) {
                page.showError(NOT_SAVED);
                startButton.disabled = false;
                return null;
            }
            page.saved = data;
            page.noteUnsaved();
            return post(args).then(function (answer) {
                if (answer.status === 202) {
                    page.follow(answer.data.id);
                    return;
                }
                var words = page.wordsFor(answer.data.field, answer.data.code);
                if (answer.data.code === 'not_saved') {
                    page.showError(NOT_SAVED);
                } else if (answer.status === 400 && words && showFieldError(answer.data.field, words)) {
                    page.showError('Not started: see the fields marked in the form.');
                } else if (answer.status === 409 || answer.status === 503) {
                    page.showError('Not started: ' + answer.data.error);
                } else {
                    page.showError('Not started: the host refused the request.');
                }
                var view = page.view;
                if (answer.status === 409 && answer.data.id !== undefined &&
                        (view === null || view.id !== answer.data.id)) {
                    page.follow(answer.data.id);     // show the session that is in the way
                } else {
                    startButton.disabled = view !== null && view.summary !== null &&
                        !page.isEnded(view.summary);
                }
            });
        }).catch(function () {
            page.showError('Not started: the host cannot be reached.');
            startButton.disabled = false;
        });
    };
}(window.HostPage = window.HostPage || {}));
