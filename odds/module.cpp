// The tollgrave_odds module on the shared module frame: its two functions,
// and the rest of its body, which makes the two result types.
#include "module_frame.hpp"
#include "odds_functions.hpp"
#include "results.hpp"

#include <cstddef>
#include <vector>

namespace {

using tg::odds::ModuleTypes;

// Made once: the frame loads the module once per process (module_frame.hpp).
ModuleTypes g_types{};

// Binds the required positional-or-keyword parameters `names` and the
// keyword-only `max_states` (NULL when not given), with CPython's own errors.
template <std::size_t N>
bool bind(const char* fname, const char* const (&names)[N], PyObject* const* args, Py_ssize_t nargsf,
          PyObject* kwnames, PyObject** out, PyObject** max_states) {
    *max_states = nullptr;
    const Py_ssize_t nargs = PyVectorcall_NARGS(nargsf);
    const Py_ssize_t nkw = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
    Py_ssize_t at = -1;
    for (Py_ssize_t k = 0; k < nkw; ++k) {
        PyObject* key = PyTuple_GET_ITEM(kwnames, k);
        if (PyUnicode_Check(key) && PyUnicode_CompareWithASCIIString(key, "max_states") == 0) at = k;
    }
    if (at < 0) return py::bind_arguments(fname, names, N, args, nargsf, kwnames, out);
    *max_states = args[nargs + at];
    std::vector<PyObject*> rest(args, args + nargs);
    py::Ref rest_names = py::Ref::steal(PyTuple_New(nkw - 1));
    if (!rest_names) return false;
    for (Py_ssize_t k = 0, j = 0; k < nkw; ++k) {
        if (k == at) continue;
        rest.push_back(args[nargs + k]);
        PyTuple_SET_ITEM(rest_names.get(), j++, Py_NewRef(PyTuple_GET_ITEM(kwnames, k)));
    }
    return py::bind_arguments(fname, names, N, rest.data(), nargs, nkw > 1 ? rest_names.get() : nullptr, out);
}

constexpr const char* kSimulatorParams[] = {"base_unit", "initial_balance", "goal", "max_loss"};
constexpr const char* kSessionParams[] = {"base_unit", "initial_balance", "goal",
                                          "max_loss",  "progression",     "max_street_stake"};

PyObject* simulator_entry(PyObject*, PyObject* const* a, Py_ssize_t n, PyObject* kw) noexcept {
    return py::frame::guarded<PyObject*>(nullptr, [&]() -> PyObject* {
        PyObject* bound[4];
        PyObject* cap;
        if (!bind("simulator_odds", kSimulatorParams, a, n, kw, bound, &cap)) return nullptr;
        return tg::odds::simulator_odds(g_types, bound, cap);
    });
}

PyObject* session_entry(PyObject*, PyObject* const* a, Py_ssize_t n, PyObject* kw) noexcept {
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
    g_types.simulator_odds = tg::odds::new_simulator_odds_type();
    if (!g_types.simulator_odds || PyModule_AddType(module, g_types.simulator_odds) < 0) return false;
    g_types.session_odds = tg::odds::new_session_odds_type();
    return g_types.session_odds && PyModule_AddType(module, g_types.session_odds) == 0;
}

const py::frame::Definition kDefinition{"tollgrave_odds", {}, kFunctions, rest_of_body,
                                        "tollgrave_odds is already loaded in this process"};

}  // namespace

PyMODINIT_FUNC PyInit_tollgrave_odds(void) { return py::frame::Module<kDefinition>::init(); }
