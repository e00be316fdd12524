// Spindrel's strategy form: each strategy with options of its own shows its
// row while it is the chosen strategy, and the form is saved as the settings
// object that the strategies read at the start of a session.

function toggleQuenbyOptions() {
    var strategyDropdown = document.getElementById('option_menu_strategy');
    var quenbyContainer = document.getElementById('Quenby-options-container');

    strategyDropdown.addEventListener('change', function () {
        if (strategyDropdown.value === 'Quenby') {
            quenbyContainer.classList.remove('hidden');
        } else {
            quenbyContainer.classList.add('hidden');
        }
    });
}

function togglePellucidOptions() {
    var strategyDropdown = document.getElementById('option_menu_strategy');
    var pellucidContainer = document.getElementById('pellucid-center-container');
    var pellucidInput = document.getElementById('pellucid_center_input');

    strategyDropdown.addEventListener('change', function () {
        if (strategyDropdown.value === 'Pellucid') {
            pellucidContainer.classList.remove('hidden');
        } else {
            pellucidContainer.classList.add('hidden');
            pellucidInput.value = "";
        }
    });
}

// Every named field of the form that the strategies read, keyed by its name. The session's own
// arguments (marked data-start: table, amounts, address) go with the start of a session, so the
// saved settings never show amounts other than those the session plays.
function collectFormData(form) {
    var data = {};
    new FormData(form).forEach(function (value, key) {
        var field = form.elements[key];
        if (field && field.hasAttribute && field.hasAttribute('data-start')) {
            return;
        }
        data[key] = value;
    });
    return data;
}

// A refusal beside its field, in the page's own words; '' clears it.
function showFieldError(name, text) {
    var line = document.getElementById(name + '_error');
    var field = document.getElementsByName(name)[0];
    if (!line && field) {
        line = document.createElement('p');
        line.id = name + '_error';
        line.className = 'field-error hidden';
        field.insertAdjacentElement('afterend', line);
    }
    if (!line) {
        return false;
    }
    line.textContent = text;
    line.classList.toggle('hidden', text === '');
    if (field) {
        field.classList.toggle('invalid', text !== '');
        if (text !== '') {
            field.setAttribute('aria-invalid', 'true');
        } else {
            field.removeAttribute('aria-invalid');
        }
    }
    return true;
}

// What the page says for a refused setting, by the field and the kind of fault the host names.
var SETTINGS_WORDS = {
    Tollgrave_progs: {
        not_whole_numbers: 'Progression must be whole numbers separated by commas, e.g. 2,4,6',
        below_one: 'Every multiplier of the progression must be 1 or more',
        out_of_range: 'The progression takes at most 30 multipliers, each from 1 to 1000',
        missing: 'Choose Tollgrave and enter the progression'
    },
    base_unit: {
        not_a_number: 'Base unit must be a number',
        out_of_range: 'Base unit must be more than 0',
        not_whole_cents: 'Base unit must be a whole number of cents',
        no_chips: 'Base unit cannot be laid with the table\'s chips'
    }
};

// The saved settings in the player's words, one a line; a field of no strategy shown here
// keeps its own name, with spaces.
var SETTINGS_LABELS = {
    strategy: 'Strategy',
    Tollgrave_progs: 'Progression',
    quenby_spins: 'Spins to observe',
    pellucid_center: 'Lucky number',
    base_unit: 'Base unit'
};

function showSavedSettings(data) {
    var lines = [];
    Object.keys(data).forEach(function (key) {
        if (data[key] === '') {
            return;
        }
        var label = SETTINGS_LABELS[key] || key.replace(/_/g, ' ');
        lines.push(label + ': ' + data[key]);
    });
    document.getElementById('form_data_preview').textContent =
        lines.length ? lines.join('\n') : 'Nothing saved for the next session yet.';
}

// Served by the host, the page saves the settings where the strategies read them and shows
// what was saved, or why it was refused; opened as a file, it can only show them.
function isServed() {
    return location.protocol === 'http:' || location.protocol === 'https:';
}

function showSettingsMessage(text, isError) {
    var message = document.getElementById('settings_message');
    message.textContent = text;
    message.classList.toggle('error', isError);
    message.classList.toggle('hidden', text === '');
}

function saveSettings(data) {
    if (!isServed()) {
        showSavedSettings(data);
        return Promise.resolve(true);
    }
    return fetch('/api/settings', {
        method: 'POST',
        headers: {'Content-Type': 'application/json'},
        body: JSON.stringify(data)
    }).then(function (response) {
        return response.json().then(function (answer) {
            Object.keys(SETTINGS_WORDS).forEach(function (name) { showFieldError(name, ''); });
            if (!response.ok) {
                var words = (SETTINGS_WORDS[answer.field] || {})[answer.code];
                if (words && showFieldError(answer.field, words)) {
                    showSettingsMessage('Not saved: ' + words + '.', true);
                } else {
                    showSettingsMessage('Not saved: the host refused these settings.', true);
                }
                return false;
            }
            showSavedSettings(answer.document);
            document.getElementById('strategy_form').dispatchEvent(
                new CustomEvent('settingssaved', {detail: answer.document}));
            showSettingsMessage(answer.released.length
                ? 'Saved; the waiting session reads them now.'
                : 'Saved; the next session reads them.', false);
            return true;
        });
    }).catch(function (error) {
        showSettingsMessage('Not saved: the host cannot be reached.', true);
        return false;
    });
}

document.getElementById('strategy_form').addEventListener('submit', function (event) {
    event.preventDefault();
    saveSettings(collectFormData(event.target));
});

toggleQuenbyOptions();
togglePellucidOptions();
