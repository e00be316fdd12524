/*
 * Builds the two Python result types and fills their instances from C++ figures. Each descriptor
 * fixes the slot order, and the builder functions write by bare index, so a field list and its
 * builder must change together. Every builder returns an empty Ref on failure, with the Python
 * error set by the call that failed.
 */
#include "results.hpp"

namespace tg::odds {

namespace {

PyStructSequence_Field kSimulatorFields[] = {
    {"win", "chance that the session answers \"yes\" (reaches its goal)"},
    {"expected_spins", "expected number of spins of the session"},
    {"states", "number of distinct states the session can reach"},
    {nullptr, nullptr},
};

PyStructSequence_Desc kSimulatorDesc = {
    "tollgrave_odds.SimulatorOdds",
    "Exact odds of one Tollgrave_Simulator session on a fair 37-pocket wheel.",
    kSimulatorFields,
    3,
};

PyStructSequence_Field kSessionFields[] = {
    {"won", "chance of the result \"Won\""},
    {"lost", "chance of the result \"Lost\""},
    {"table_limit", "chance of the result \"Table Limit\""},
    {"tied", "chance of the result \"Tied\""},
    {"expected_bets", "expected number of bets of the session"},
    {"expected_balance", "expected final balance"},
    {"states", "number of distinct states the session can reach"},
    {"final_balances", "list of (final balance, chance) pairs, ascending by balance"},
    {"dropped", "chance of the sessions left out by drop_below (0 for an exact solve)"},
    {nullptr, nullptr},
};

// Seven of the nine fields count as the tuple: len() is 7 and unpacking ends at states, while
// final_balances and dropped (slots 7 and 8) are reached by name only.
PyStructSequence_Desc kSessionDesc = {
    "tollgrave_odds.SessionOdds",
    "Exact odds of a live session's ledger on a fair 37-pocket wheel.",
    kSessionFields,
    7,
};

// Taking the null check here lets callers pass a freshly made object straight in; on false the
// error is already set.
bool set(PyObject* result, Py_ssize_t i, PyObject* value) {
    if (!value) return false;
    PyStructSequence_SetItem(result, i, value);  // steals
    return true;
}

}  // namespace

PyTypeObject* new_simulator_odds_type() { return PyStructSequence_NewType(&kSimulatorDesc); }
PyTypeObject* new_session_odds_type() { return PyStructSequence_NewType(&kSessionDesc); }

py::Ref simulator_odds_result(PyTypeObject* type, double win, double expected_spins, std::uint64_t states) {
    py::Ref r = py::Ref::steal(PyStructSequence_New(type));
    if (!r) return {};
    if (!set(r.get(), 0, PyFloat_FromDouble(win)) || !set(r.get(), 1, PyFloat_FromDouble(expected_spins)) ||
        !set(r.get(), 2, PyLong_FromUnsignedLongLong(states))) {
        return {};
    }
    return r;
}

py::Ref session_odds_result(PyTypeObject* type, const SessionFigures& f) {
    py::Ref finals = py::Ref::steal(PyList_New(static_cast<Py_ssize_t>(f.final_balances.size())));
    if (!finals) return {};
    for (std::size_t i = 0; i < f.final_balances.size(); ++i) {
        PyObject* pair = Py_BuildValue("(dd)", f.final_balances[i].first, f.final_balances[i].second);
        if (!pair) return {};
        // The list takes over the pair. If a later pair fails, the slots still empty are NULL,
        // which the list's deallocation accepts.
        PyList_SET_ITEM(finals.get(), static_cast<Py_ssize_t>(i), pair);
    }
    py::Ref r = py::Ref::steal(PyStructSequence_New(type));
    if (!r) return {};
    // Same order as the first six entries of kSessionFields, since the loop index is the slot
    // number.
    const double figures[] = {f.won, f.lost, f.table_limit, f.tied, f.expected_bets, f.expected_balance};
    for (Py_ssize_t i = 0; i < 6; ++i) {
        if (!set(r.get(), i, PyFloat_FromDouble(figures[i]))) return {};
    }
    if (!set(r.get(), 6, PyLong_FromUnsignedLongLong(f.states))) return {};
    // release() gives up the list's reference because set hands it to the result; keeping it as
    // well would free the list twice.
    if (!set(r.get(), 7, finals.release())) return {};
    return set(r.get(), 8, PyFloat_FromDouble(f.dropped)) ? std::move(r) : py::Ref();
}

}  // namespace tg::odds
