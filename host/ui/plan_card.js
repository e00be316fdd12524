// The plan before a session: the exact odds of the form's plan as the player types (all four
// results, and a sign while the host solves), and the advisor's plan, which one button puts
// into the form.
(function (page) {
    'use strict';

    var PLAN_WAIT_MS = 400;     // a pause in typing before the odds are asked for
    var planTimer = null;
    var planAsked = 0;          // only the newest answer is shown
    var advised = null;         // the advisor's form fields for the shown advice
    var askedQuery = null;      // the plan of the newest request, and of the odds shown
    var shownQuery = null;

    page.planPanel = function () {
        var panel = document.createElement('section');
        panel.id = 'plan_card';
        panel.className = 'card';
        panel.innerHTML = '<h2 class="card-title">Your plan\'s odds</h2><div class="card-body">' +
            '<p id="plan_working" class="working hidden" role="status">Solving the odds…</p>' +
            '<p id="plan_odds" class="odds" role="status"></p>' +
            '<p id="plan_advice" class="odds"></p></div><div class="card-footer">' +
            '<button type="button" id="advice_button" class="button secondary">Ask the advisor</button>' +
            '<button type="button" id="use_advice_button" class="button secondary hidden">Use this plan</button></div>';
        page.form.appendChild(panel);
        page.el('advice_button').addEventListener('click', askAdvice);
        page.el('use_advice_button').addEventListener('click', useAdvice);
    };

    function planQuery() {
        var form = page.form;
        var tableSelect = page.el('table_input');
        var progs = form.elements.Tollgrave_progs;
        var plan = {table: tableSelect.value, base_unit: form.elements.base_unit.value.trim(),
            initial_balance: form.elements.initial_balance.value.trim(),
            goal: form.elements.goal.value.trim(), max_loss: form.elements.max_loss.value.trim()};
        var option = tableSelect.options[tableSelect.selectedIndex];
        if (option && option.dataset.casino) {
            plan.casino = option.dataset.casino;
        }
        if (progs) {
            plan.progression = progs.value.trim();
        }
        return plan;
    }

    // A refusal in the page's words: the field's own line when the host names one it knows.
    function planRefusal(answer, status) {
        var words = answer && page.wordsFor(answer.field, answer.code);
        if (answer && !words && (answer.field === 'progression' || answer.field === 'Tollgrave_progs')) {
            return 'No odds: the progression must be whole numbers from 1 to 1000, separated by commas, e.g. 2,3.';
        }
        if (words) {
            return 'No odds: ' + words + '.';
        }
        if (status === 422) {
            return 'No odds: the search is too large for the page; lower the balance, the goal or the loss limit.';
        }
        if (status === 429 || status === 503) {
            return 'No odds yet: the host is busy; try again in a moment.';
        }
        return 'No odds for these settings: check the amounts and the progression.';
    }

    function planWords(plan) {
        if (!plan || plan.method === null || typeof plan.won !== 'number') {
            return 'No exact odds for this plan: it is too large to solve here, or its first bet cannot be placed.';
        }
        return 'Won ' + page.percent(plan.won) + ', lost ' + page.percent(plan.lost) +
            ', table limit ' + page.percent(plan.table_limit) + ', tied ' + page.percent(plan.tied) +
            '; ending above the start ' + page.percent(plan.above_start) + ', expected loss ' +
            page.money(plan.expected_loss) + ' (exact, fair wheel).';
    }

    function working(on) {
        page.el('plan_working').classList.toggle('hidden', !on);
        page.el('plan_odds').classList.toggle('stale', on);
    }

    function askOdds() {
        var asked = ++planAsked;
        var line = page.el('plan_odds');
        var query = new URLSearchParams(planQuery()).toString();
        askedQuery = query;
        working(true);
        page.request('GET', '/api/odds?' + query).then(function (answer) {
            if (asked !== planAsked) {
                return;
            }
            working(false);
            shownQuery = query;
            line.textContent = answer.status === 200 ? planWords(answer.data.plan) :
                planRefusal(answer.data, answer.status);
        }).catch(function () {
            if (asked === planAsked) {
                working(false);
                shownQuery = null;
                line.textContent = 'No odds: the host cannot be reached.';
            }
        });
    }

    page.oddsSoon = function () {
        clearTimeout(planTimer);
        // A field left without a change (its blur is a change event) asks nothing again.
        var query = new URLSearchParams(planQuery()).toString();
        if (query === shownQuery) {
            planAsked += 1;     // an answer still coming is of another plan
            askedQuery = query;
            working(false);
            return;
        }
        if (query === askedQuery) {
            return;             // its answer is coming
        }
        // Shown at once: the odds on the card are of the form as it was until the answer comes.
        working(true);
        planTimer = setTimeout(askOdds, PLAN_WAIT_MS);
    };

    function askAdvice() {
        var line = page.el('plan_advice');
        var use = page.el('use_advice_button');
        var body = planQuery();
        ['base_unit', 'initial_balance', 'goal', 'max_loss'].forEach(function (name) {
            body[name] = body[name] === '' ? null : Number(body[name]);
        });
        line.textContent = 'The advisor is searching…';
        use.classList.add('hidden');
        page.request('POST', '/api/advice', body).then(function (answer) {
            if (answer.status !== 200) {
                line.textContent = planRefusal(answer.data, answer.status).replace('No odds', 'No advice');
                return;
            }
            var best = answer.data.best;
            advised = answer.data.fill;
            if (!best || !advised) {
                line.textContent = 'The advisor found no plan whose first bet can be placed.';
                return;
            }
            line.textContent = 'The advisor suggests base unit ' + best.base_unit + ', goal ' +
                page.money(best.goal) + ', loss limit ' + page.money(best.max_loss) + ', progression ' +
                advised.progression + ': won ' + page.percent(best.won) + ', expected loss ' +
                page.money(best.expected_loss) + ' (ceiling for these bets ' +
                page.percent(answer.data.ceiling.chance) + ').';
            use.classList.remove('hidden');
        }).catch(function () {
            line.textContent = 'No advice: the host cannot be reached.';
        });
    }

    // The advised plan goes into the form; Start then saves it and plays it.
    function useAdvice() {
        if (!advised) {
            return;
        }
        var form = page.form;
        form.elements.base_unit.value = String(advised.base_unit);
        form.elements.goal.value = advised.goal;
        form.elements.max_loss.value = advised.max_loss;
        if (form.elements.Tollgrave_progs) {
            form.elements.Tollgrave_progs.value = advised.progression;
        }
        page.keepForm();
        page.noteUnsaved();
        page.oddsSoon();
    }
}(window.HostPage = window.HostPage || {}));
