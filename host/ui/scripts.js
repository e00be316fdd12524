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

document.getElementById('strategy_form').addEventListener('submit', function (event) {
    event.preventDefault();
    var preview = document.getElementById('form_data_preview');
    preview.textContent = JSON.stringify(collectFormData(event.target), null, 4);
});

toggleQuenbyOptions();
togglePellucidOptions();
