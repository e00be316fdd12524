// The tollgrave_odds module: multi-phase initialisation, its two result
// types in the module's state, and its two functions.
#include "args.hpp"
#include "odds_functions.hpp"
#include "results.hpp"

#include <cstddef>
#include <vector>

namespace {

using tg::odds::ModuleTypes;

ModuleTypes& types_of(PyObject* module) { return *static_cast<ModuleTypes*>(PyModule_GetState(module)); }

// Binds the required positional-or-keyword parameters `names` and the
// keyword-only `max_states` (NULL when not given).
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

PyObject* simulator_entry(PyObject* m, PyObject* const* a, Py_ssize_t n, PyObject* kw) {
    PyObject* bound[4];
    PyObject* cap;
    if (!bind("simulator_odds", kSimulatorParams, a, n, kw, bound, &cap)) return nullptr;
    return tg::odds::simulator_odds(types_of(m), bound, cap);
}

PyObject* session_entry(PyObject* m, PyObject* const* a, Py_ssize_t n, PyObject* kw) {
    PyObject* bound[6];
    PyObject* cap;
    if (!bind("session_odds", kSessionParams, a, n, kw, bound, &cap)) return nullptr;
    return tg::odds::session_odds(types_of(m), bound, cap);
}

#define FASTCALL(f) reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(f))

PyMethodDef kFunctions[] = {
    {"simulator_odds", FASTCALL(simulator_entry), METH_FASTCALL | METH_KEYWORDS,
     "simulator_odds($module, base_unit, initial_balance, goal, max_loss, *, max_states=20000000)\n--\n\n"
     "Exact odds of one Tollgrave_Simulator session on a fair 37-pocket wheel.\n\n"
     "Walks every state the simulator can reach and solves the chain; 100 * win is\n"
     "the value Tollgrave_Percentage estimates. Raises ValueError past max_states."},
    {"session_odds", FASTCALL(session_entry), METH_FASTCALL | METH_KEYWORDS,
     "session_odds($module, base_unit, initial_balance, goal, max_loss, progression, max_street_stake, "
     "*, max_states=20000000)\n--\n\n"
     "Exact odds of a live session's ledger on a fair 37-pocket wheel.\n\n"
     "The stakes follow `progression` (then doubling), max_street_stake is the table's\n"
     "limit per street. Raises ValueError past max_states."},
    {nullptr, nullptr, 0, nullptr},
};

int exec_module(PyObject* module) {
    ModuleTypes& t = types_of(module);
    t.simulator_odds = tg::odds::new_simulator_odds_type();
    if (!t.simulator_odds || PyModule_AddType(module, t.simulator_odds) < 0) return -1;
    t.session_odds = tg::odds::new_session_odds_type();
    if (!t.session_odds || PyModule_AddType(module, t.session_odds) < 0) return -1;
    return 0;
}

int traverse(PyObject* module, visitproc visit, void* arg) {
    ModuleTypes& t = types_of(module);
    Py_VISIT(t.simulator_odds);
    Py_VISIT(t.session_odds);
    return 0;
}

int clear(PyObject* module) {
    ModuleTypes& t = types_of(module);
    Py_CLEAR(t.simulator_odds);
    Py_CLEAR(t.session_odds);
    return 0;
}

void free_module(void* module) { clear(static_cast<PyObject*>(module)); }

PyModuleDef_Slot kSlots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(exec_module)},
    {0, nullptr},
};

PyModuleDef kModule = {
    PyModuleDef_HEAD_INIT,
    "tollgrave_odds",
    "Exact odds of Tollgrave sessions on a fair 37-pocket wheel.",
    sizeof(ModuleTypes),
    kFunctions,
    kSlots,
    traverse,
    clear,
    free_module,
};

}  // namespace

PyMODINIT_FUNC PyInit_tollgrave_odds(void) { return PyModuleDef_Init(&kModule); }
