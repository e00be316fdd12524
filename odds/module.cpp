// The tollgrave_odds module on the shared module frame: its two functions,
// and the rest of its body, which makes the two result types.
#include "module_frame.hpp"
#include "odds_functions.hpp"
#include "results.hpp"

#include <cstddef>

namespace {

using tg::odds::ModuleTypes;

// Made once: the frame loads the module once per process (module_frame.hpp).
ModuleTypes g_types{};

// Binds the required positional-or-keyword parameters `names` and the
// keyword-only `max_states` (NULL when not given), with the errors CPython
// gives for such a signature.
template <std::size_t N>
bool bind(const char* fname, const char* const (&names)[N], PyObject* const* args, Py_ssize_t nargsf,
          PyObject* kwnames, PyObject** out, PyObject** max_states) {
    const Py_ssize_t nargs = PyVectorcall_NARGS(nargsf);
    constexpr auto n = static_cast<Py_ssize_t>(N);
    if (nargs > n) {
        PyErr_Format(PyExc_TypeError, "%.200s() takes at most %zd positional arguments (%zd given)", fname, n,
                     nargs);
        return false;
    }
    for (Py_ssize_t i = 0; i < n; ++i) out[i] = i < nargs ? args[i] : nullptr;
    *max_states = nullptr;
    const Py_ssize_t nkw = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
    for (Py_ssize_t k = 0; k < nkw; ++k) {
        PyObject* key = PyTuple_GET_ITEM(kwnames, k);
        if (!PyUnicode_Check(key)) {
            PyErr_SetString(PyExc_TypeError, "keywords must be strings");
            return false;
        }
        PyObject** slot = nullptr;
        Py_ssize_t at = -1;
        if (PyUnicode_CompareWithASCIIString(key, "max_states") == 0) {
            slot = max_states;
        } else {
            for (Py_ssize_t i = 0; i < n && !slot; ++i) {
                if (PyUnicode_CompareWithASCIIString(key, names[i]) == 0) {
                    slot = &out[i];
                    at = i;
                }
            }
        }
        if (!slot) {
            PyErr_Format(PyExc_TypeError, "'%S' is an invalid keyword argument for %.200s()", key, fname);
            return false;
        }
        if (at >= 0 && at < nargs) {
            PyErr_Format(PyExc_TypeError, "argument for %.200s() given by name ('%s') and position (%zd)", fname,
                         names[at], at + 1);
            return false;
        }
        if (*slot) {
            PyErr_Format(PyExc_TypeError, "%.200s() got multiple values for argument '%S'", fname, key);
            return false;
        }
        *slot = args[nargs + k];
    }
    for (Py_ssize_t i = nargs; i < n; ++i) {
        if (!out[i]) {
            PyErr_Format(PyExc_TypeError, "%.200s() missing required argument '%s' (pos %zd)", fname, names[i],
                         i + 1);
            return false;
        }
    }
    return true;
}

constexpr const char* kSimulatorParams[] = {"base_unit", "initial_balance", "goal", "max_loss"};
constexpr const char* kSessionParams[] = {"base_unit", "initial_balance", "goal",
                                          "max_loss",  "progression",     "max_street_stake"};

PyObject* simulator_entry(PyObject*, PyObject* const* a, Py_ssize_t n, PyObject* kw) {
    return py::frame::guarded<PyObject*>(nullptr, [&]() -> PyObject* {
        PyObject* bound[4];
        PyObject* cap;
        if (!bind("simulator_odds", kSimulatorParams, a, n, kw, bound, &cap)) return nullptr;
        return tg::odds::simulator_odds(g_types, bound, cap);
    });
}

PyObject* session_entry(PyObject*, PyObject* const* a, Py_ssize_t n, PyObject* kw) {
    return py::frame::guarded<PyObject*>(nullptr, [&]() -> PyObject* {
        PyObject* bound[6];
        PyObject* cap;
        if (!bind("session_odds", kSessionParams, a, n, kw, bound, &cap)) return nullptr;
        return tg::odds::session_odds(g_types, bound, cap);
    });
}

#define FASTCALL(f) reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(f))

PyMethodDef kFunctions[] = {
    {"simulator_odds", FASTCALL(simulator_entry), METH_FASTCALL | METH_KEYWORDS,
     "simulator_odds($module, base_unit, initial_balance, goal, max_loss, *, max_states=20000000)\n--\n\n"
     "Exact odds of one Tollgrave_Simulator session on a fair 37-pocket wheel.\n\n"
     "Walks every state the simulator can reach and solves the chain; 100 * win is\n"
     "the value Tollgrave_Percentage estimates. ValueError past max_states."},
    {"session_odds", FASTCALL(session_entry), METH_FASTCALL | METH_KEYWORDS,
     "session_odds($module, base_unit, initial_balance, goal, max_loss, progression, max_street_stake, "
     "*, max_states=20000000)\n--\n\n"
     "Exact odds of a live session's ledger on a fair 37-pocket wheel.\n\n"
     "The stakes follow `progression` (a list of positive ints, then doubling);\n"
     "max_street_stake is the table's limit per street. ValueError past max_states."},
};

bool rest_of_body(PyObject* module) {
    if (PyModule_SetDocString(module, "Exact odds of Tollgrave sessions on a fair 37-pocket wheel.") < 0) {
        return false;
    }
    // Each type is made at most once: an import that fails after making one,
    // when tried again, adds the same type rather than leaking it for another.
    if (!g_types.simulator_odds) g_types.simulator_odds = tg::odds::new_simulator_odds_type();
    if (!g_types.simulator_odds || PyModule_AddType(module, g_types.simulator_odds) < 0) return false;
    if (!g_types.session_odds) g_types.session_odds = tg::odds::new_session_odds_type();
    return g_types.session_odds && PyModule_AddType(module, g_types.session_odds) == 0;
}

const py::frame::Definition kDefinition{"tollgrave_odds", {}, kFunctions, rest_of_body,
                                        "tollgrave_odds is already loaded in this process"};

}  // namespace

PyMODINIT_FUNC PyInit_tollgrave_odds(void) { return py::frame::Module<kDefinition>::init(); }
