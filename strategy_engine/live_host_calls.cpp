// The live session's ways of reaching the host and the clock. Nothing here is
// cached: each call resolves `Spindrel`, `time` and the street functions anew.
#include "live_session.hpp"
#include "own_function_calls.hpp"
#include "pynum.hpp"

namespace tg::live {

// Kept apart from host() for callers that must fetch the operation before they work out its
// arguments, as a Python call does.
py::Ref host_op(Session& s, const char* op) {
    py::Ref spindrel = lookup(s.module, "Spindrel");
    if (!spindrel) return {};
    return attr(spindrel.get(), op);
}

py::Ref host(Session& s, const char* op, std::initializer_list<PyObject*> args) {
    py::Ref method = host_op(s, op);
    if (!method) return {};
    return call(method.get(), args);
}

// Gives 1, 0 or -1 on error, so test for a negative value first.
int ask_table(Session& s, const char* op) {
    py::Ref answer = at_table(s, op);
    if (!answer) return -1;
    return PyObject_IsTrue(answer.get());
}

namespace {

// time.sleep(seconds), `time` looked up now.
bool sleep_for(Session& s, PyObject* seconds) {
    py::Ref time = lookup(s.module, "time");
    if (!time) return false;
    return static_cast<bool>(call_method(time.get(), "sleep", {seconds}));
}

}  // namespace

bool pause_int(Session& s, long seconds) {
    py::Ref pause = int_obj(seconds);
    return pause && sleep_for(s, pause.get());
}

bool pause_float(Session& s, double seconds) {
    py::Ref pause = py::Ref::steal(PyFloat_FromDouble(seconds));
    return pause && sleep_for(s, pause.get());
}

// Unlike PyObject_RichCompareBool, this has no shortcut for identical objects: a NaN compared with
// itself stays unequal, as in Python.
int compare(PyObject* a, PyObject* b, int op) {
    py::Ref r = py::Ref::steal(PyObject_RichCompare(a, b, op));
    if (!r) return -1;
    return PyObject_IsTrue(r.get());
}

py::Ref stake_per_street(Session& s) {
    py::Ref nine = int_obj(9);
    if (!nine) return {};
    py::Ref share = py::Ref::steal(PyNumber_TrueDivide(s.bet_amount.get(), nine.get()));
    if (!share) return {};
    return num::round2(share.get());
}

// Only item 2 of the host's answer is used; the session's outcome compares it with the stake per
// street.
py::Ref table_limit(Session& s) {
    py::Ref limits = at_table(s, "max_bets");
    if (!limits) return {};
    py::Ref two = int_obj(2);
    if (!two) return {};
    return py::Ref::steal(PyObject_GetItem(limits.get(), two.get()));
}

// The chart exists only if liveStats was true when it was to be opened. Its truth is asked again
// later and may differ by then; this raises an error instead of letting a null chart be used.
bool have_chart(Session& s) {
    if (s.chart) return true;
    PyErr_SetString(PyExc_UnboundLocalError,
                    "cannot access local variable 'chart' where it is not associated with a value");
    return false;
}

bool select_streets(Session& s) {
    // The streets must come first, since the numbers are derived from them. If the second call
    // fails, the new streets are already in place.
    s.winning_streets = call_function(s.module, Fn::top_nine_streets,
                                      {s.winning_streets_counter.get()}, top_nine_streets);
    if (!s.winning_streets) return false;
    s.winning_numbers = call_function(s.module, Fn::get_flat_numbers_from_streets,
                                      {s.winning_streets.get()}, get_flat_numbers_from_streets);
    return static_cast<bool>(s.winning_numbers);
}

}  // namespace tg::live
