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

// Every named field of the form, keyed by its name.
function collectFormData(form) {
    var data = {};
    new FormData(form).forEach(function (value, key) {
        data[key] = value;
    });
    return data;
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
    var preview = document.getElementById('form_data_preview');
    if (!isServed()) {
        preview.textContent = JSON.stringify(data, null, 4);
        return Promise.resolve(true);
    }
    return fetch('/api/settings', {
        method: 'POST',
        headers: {'Content-Type': 'application/json'},
        body: JSON.stringify(data)
    }).then(function (response) {
        return response.json().then(function (answer) {
            if (!response.ok) {
                showSettingsMessage('Not saved: ' + answer.error, true);
                return false;
            }
            preview.textContent = JSON.stringify(answer.document, null, 4);
            showSettingsMessage(answer.released.length
                ? 'Saved; the waiting session reads them now.'
                : 'Saved; the next session reads them.', false);
            return true;
        });
    }).catch(function (error) {
        showSettingsMessage('Not saved: the host cannot be reached (' + error.message + ')', true);
        return false;
    });
}

document.getElementById('strategy_form').addEventListener('submit', function (event) {
    event.preventDefault();
    saveSettings(collectFormData(event.target));
});

toggleQuenbyOptions();
togglePellucidOptions();
