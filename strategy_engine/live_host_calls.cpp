// The live session's ways of reaching the host and the clock. Nothing here is
// cached: each call resolves `Spindrel`, `time` and the street functions anew.
#include "functions.hpp"
#include "live_session.hpp"
#include "pynum.hpp"

namespace tg::live {

namespace {

constexpr std::size_t kMaxArgs = 16;

// Appends `args` to argv[n..]. An argument that is NULL (its making failed,
// with the error set) or one too many ends the call before it is made.
bool append_args(PyObject** argv, std::size_t& n, std::initializer_list<PyObject*> args) {
    for (PyObject* a : args) {
        if (!a || n == kMaxArgs) {
            if (!PyErr_Occurred()) PyErr_SetString(PyExc_SystemError, "bad host call arguments");
            return false;
        }
        argv[n++] = a;
    }
    return true;
}

}  // namespace

py::Ref call(PyObject* f, std::initializer_list<PyObject*> args, PyObject* kwnames) {
    if (!f) return {};
    PyObject* argv[kMaxArgs];
    std::size_t n = 0;
    if (!append_args(argv, n, args)) return {};
    const std::size_t nkw = kwnames ? static_cast<std::size_t>(PyTuple_GET_SIZE(kwnames)) : 0;
    return py::Ref::steal(PyObject_Vectorcall(f, argv, n - nkw, kwnames));
}

py::Ref call_method(PyObject* obj, const char* name, std::initializer_list<PyObject*> args) {
    if (!obj) return {};
    py::Ref method = attr(obj, name);
    if (!method) return {};
    return call(method.get(), args);
}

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

py::Ref at_table(Session& s, const char* op, std::initializer_list<PyObject*> extra) {
    py::Ref method = host_op(s, op);
    if (!method) return {};
    PyObject* argv[kMaxArgs] = {s.casino, s.table};
    std::size_t n = 2;
    if (!append_args(argv, n, extra)) return {};
    return py::Ref::steal(PyObject_Vectorcall(method.get(), argv, n, nullptr));
}

int ask_table(Session& s, const char* op) {
    py::Ref answer = at_table(s, op);
    if (!answer) return -1;
    return PyObject_IsTrue(answer.get());
}

namespace {

bool sleep_for(Session& s, py::Ref seconds) {
    if (!seconds) return false;
    py::Ref time = lookup(s.module, "time");
    if (!time) return false;
    return static_cast<bool>(call_method(time.get(), "sleep", {seconds.get()}));
}

}  // namespace

bool pause_int(Session& s, long seconds) { return sleep_for(s, int_obj(seconds)); }

bool pause_float(Session& s, double seconds) {
    return sleep_for(s, py::Ref::steal(PyFloat_FromDouble(seconds)));
}

int compare(PyObject* a, PyObject* b, int op) {
    if (!a || !b) return -1;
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

py::Ref table_limit(Session& s) {
    py::Ref limits = at_table(s, "max_bets");
    if (!limits) return {};
    py::Ref two = int_obj(2);
    if (!two) return {};
    return py::Ref::steal(PyObject_GetItem(limits.get(), two.get()));
}

bool have_chart(Session& s) {
    if (s.chart) return true;
    PyErr_SetString(PyExc_UnboundLocalError,
                    "cannot access local variable 'chart' where it is not associated with a value");
    return false;
}

bool select_streets(Session& s) {
    py::Ref rank = lookup(s.module, "top_nine_streets");
    if (!rank) return false;
    PyObject* tally = s.winning_streets_counter.get();
    if (is_own_builtin(rank.get(), Fn::top_nine_streets)) {
        s.winning_streets = py::Ref::steal(top_nine_streets(s.module, tally));
    } else {
        s.winning_streets = call(rank.get(), {tally});
    }
    if (!s.winning_streets) return false;

    py::Ref expand = lookup(s.module, "get_flat_numbers_from_streets");
    if (!expand) return false;
    PyObject* streets = s.winning_streets.get();
    if (is_own_builtin(expand.get(), Fn::get_flat_numbers_from_streets)) {
        s.winning_numbers = py::Ref::steal(get_flat_numbers_from_streets(s.module, streets));
    } else {
        s.winning_numbers = call(expand.get(), {streets});
    }
    return static_cast<bool>(s.winning_numbers);
}

}  // namespace tg::live
