// Bet placement. The host plans how the stake is made of chips: either "Old
// way" (a chip-to-count mapping per street) or an optimised pair of chip steps
// and double presses. Streets are always clicked in ascending order.
#include "bet_placement.hpp"

#include "pynum.hpp"
#include "unpack.hpp"

namespace tg::live {

namespace {

// The host operation is fetched before the stake is worked out, so a missing operation fails
// first, as it would in a Python call expression. An empty result means a Python error is set. The
// plan itself is handed back unchecked: place_bet tells its two shapes apart.
py::Ref ask_plan(Session& s) {
    py::Ref optimize = host_op(s, "optimize_bet_placement");
    if (!optimize) return {};
    py::Ref nine = int_obj(9);
    if (!nine) return {};
    py::Ref stake = num::round2(s.bet_amount.get());
    if (!stake) return {};
    return call(optimize.get(),
                {s.casino, s.table, s.currency, nine.get(), stake.get(), s.version});
}

// Runs once per chip, before the street clicks that depend on the selection. Only success counts;
// what the host answers is dropped.
bool select_chip(Session& s, PyObject* chip) {
    py::Ref selected = at_table(s, "click_at_base_unit", s.currency, chip, s.balance.get(),
                                s.initial_balance, s.version);
    return static_cast<bool>(selected);
}

// sorted(winning_streets), made afresh for every street loop.
py::Ref streets_in_order(Session& s) {
    // The loops walk a new list, so a change to s.winning_streets during the clicks, which run
    // host code, cannot disturb a walk already under way.
    py::Ref sorted = builtin("sorted");
    if (!sorted) return {};
    return call(sorted.get(), {s.winning_streets.get()});
}

// for _ in range(times): body(); `times` must be an int, as for range().
template <class Body>
bool repeat(PyObject* times, Body&& body) {
    // A real range object brings Python's own rules for the count: 3 gives three passes, zero or a
    // negative number gives none, and a float raises TypeError.
    py::Ref steps = call(reinterpret_cast<PyObject*>(&PyRange_Type), {times});
    if (!steps) return false;
    py::Ref it = py::Ref::steal(PyObject_GetIter(steps.get()));
    if (!it) return false;
    while (py::Ref step = py::Ref::steal(PyIter_Next(it.get()))) {
        // A false body has already set its error, so the remaining passes are dropped.
        if (!body()) return false;
    }
    // PyIter_Next returns null both at the end and on failure; only the error indicator tells them
    // apart. The other iterator loops here end with the same test.
    return !PyErr_Occurred();
}

// The pause follows a successful click only; a failed click returns at once with its error still
// set.
bool click_street(Session& s, PyObject* street) {
    return at_table(s, "click_on_triple", street) && pause_float(s, 0.1);
}

// The host is asked to compose one street's share, not the whole stake, because every chip is then
// clicked on each street. With a bet_amount of 4.5 the share is 0.5; a plan of {0.1: 5} selects
// the 0.1 chip once and clicks each of nine streets five times, which makes 4.5 again.
bool place_old_way(Session& s) {
    py::Ref combine = host_op(s, "find_best_combination");
    if (!combine) return false;
    py::Ref per_street = stake_per_street(s);
    if (!per_street) return false;
    py::Ref plan =
        call(combine.get(), {s.casino, s.table, s.currency, per_street.get(), s.version});
    if (!plan) return false;
    py::Ref items = call_method(plan.get(), "items", {});
    if (!items) return false;
    py::Ref it = py::Ref::steal(PyObject_GetIter(items.get()));
    if (!it) return false;
    while (py::Ref entry = py::Ref::steal(PyIter_Next(it.get()))) {
        py::Ref chip, count;
        if (!unpack2(entry.get(), chip, count)) return false;
        if (!select_chip(s, chip.get())) return false;
        py::Ref streets = streets_in_order(s);
        if (!streets) return false;
        py::Ref street_it = py::Ref::steal(PyObject_GetIter(streets.get()));
        if (!street_it) return false;
        while (py::Ref street = py::Ref::steal(PyIter_Next(street_it.get()))) {
            // All clicks of one chip on a street come in a row before the next street: a count of
            // 2 on streets 1 and 4 gives 1, 1, 4, 4.
            if (!repeat(count.get(), [&] { return click_street(s, street.get()); })) return false;
        }
        if (PyErr_Occurred()) return false;
    }
    return !PyErr_Occurred();
}

// bets and doubles are read side by side by index. Each step lays its chip once on every street
// and then presses double, and the order matters if a press doubles all that lies on the table:
// with bets (0.1, 0.5) and doubles (2, 0), a street goes 0.1, 0.2, 0.4 and then 0.9, whereas
// laying both chips first would give 2.4.
bool place_optimised(Session& s) {
    // The first answer only told the shape; the plan is asked for again.
    py::Ref plan = ask_plan(s);
    if (!plan) return false;
    py::Ref bets, doubles;
    if (!unpack2(plan.get(), bets, doubles)) return false;
    // The length of bets alone sets the number of steps. Entries of doubles beyond it are not
    // read, and a missing one fails only after that step's chips are laid.
    const Py_ssize_t steps = PyObject_Length(bets.get());
    if (steps < 0) return false;
    py::Ref zero = int_obj(0);
    if (!zero) return false;
    // Doubling at the base level waits a little longer than at a raised level.
    const double double_pause = s.counter == -1 ? 0.21 : 0.2;
    for (Py_ssize_t j = 0; j < steps; ++j) {
        py::Ref index = int_obj(j);
        if (!index) return false;
        py::Ref chip = py::Ref::steal(PyObject_GetItem(bets.get(), index.get()));
        if (!chip) return false;
        // A chip of zero lays nothing, but the step goes on to its double presses. The answer is
        // 1, 0 or -1, and -1 must be caught first because it would count as true.
        int lays = compare(chip.get(), zero.get(), Py_NE);
        if (lays < 0) return false;
        if (lays) {
            // `click_at_base_unit(..., bets[j], ...)` reads the item again, after
            // the callee has been fetched.
            py::Ref select = host_op(s, "click_at_base_unit");
            if (!select) return false;
            chip = py::Ref::steal(PyObject_GetItem(bets.get(), index.get()));
            if (!chip) return false;
            if (!call(select.get(), {s.casino, s.table, s.currency, chip.get(), s.balance.get(),
                                     s.initial_balance, s.version})) {
                return false;
            }
            py::Ref streets = streets_in_order(s);
            if (!streets) return false;
            py::Ref street_it = py::Ref::steal(PyObject_GetIter(streets.get()));
            if (!street_it) return false;
            while (py::Ref street = py::Ref::steal(PyIter_Next(street_it.get()))) {
                if (!click_street(s, street.get())) return false;
            }
            if (PyErr_Occurred()) return false;
        }
        py::Ref presses = py::Ref::steal(PyObject_GetItem(doubles.get(), index.get()));
        if (!presses) return false;
        int doubling = compare(presses.get(), zero.get(), Py_NE);
        if (doubling < 0) return false;
        if (!doubling) continue;
        // `range(doubles[j])` reads the item again.
        presses = py::Ref::steal(PyObject_GetItem(doubles.get(), index.get()));
        if (!presses) return false;
        // Each press is followed by its pause, also the last one, so the next step's chip
        // selection does not come right on top of it.
        if (!repeat(presses.get(), [&] {
                return at_table(s, "click_at_double", s.initial_balance, s.version) &&
                       pause_float(s, double_pause);
            })) {
            return false;
        }
    }
    return true;
}

}  // namespace

// The first plan serves only to pick the branch; both branches ask the host again for what they
// place. The comparison can fail in Python code, so -1 is ruled out before the value is used as a
// condition, where it would choose the old way.
bool place_bet(Session& s) {
    py::Ref shape = ask_plan(s);
    if (!shape) return false;
    py::Ref old_way = text("Old way");
    if (!old_way) return false;
    int old = compare(shape.get(), old_way.get(), Py_EQ);
    if (old < 0) return false;
    return old ? place_old_way(s) : place_optimised(s);
}

}  // namespace tg::live
