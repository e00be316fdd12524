// The Tollgrave module: multi-phase initialisation, the import table run at
// load and the table of the nine functions bound after it.
#include "args.hpp"
#include "functions.hpp"
#include "names.hpp"

#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <string>

namespace {

// The module exists once per process and in one interpreter only: a second
// import (also after removal from sys.modules) gets this object back.
PyInterpreterState* g_interpreter = nullptr;
PyObject* g_module = nullptr;  // strong reference, set once a load has succeeded

// ---- argument binding for the positional-or-keyword functions ----

template <std::size_t N>
PyObject* call_bound(const char* fname, const char* const (&names)[N],
                     PyObject* (*body)(PyObject*, PyObject* const*), PyObject* module,
                     PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    PyObject* bound[N];
    if (!py::bind_arguments(fname, names, N, args, nargsf, kwnames, bound)) return nullptr;
    return body(module, bound);
}

constexpr const char* kStrategyParams[] = {"casino",  "table",          "currency", "base_unit",
                                           "initial_balance", "goal",   "max_loss", "number",
                                           "to_addr", "version",        "liveStats"};
constexpr const char* kBetAmountParams[] = {"Level", "prog",    "base_unit",
                                            "mode",  "balance", "initial_balance_1"};
constexpr const char* kSessionParams[] = {"base_unit", "initial_balance", "goal", "max_loss"};
constexpr const char* kOptimalParams[] = {"casino", "table",    "currency",
                                          "initial_balance", "goal", "max_loss"};

PyObject* strategy_entry(PyObject* m, PyObject* const* a, Py_ssize_t n, PyObject* kw) {
    return call_bound("Tollgrave_Strategy", kStrategyParams, tg::Tollgrave_Strategy, m, a, n, kw);
}
PyObject* bet_amount_entry(PyObject* m, PyObject* const* a, Py_ssize_t n, PyObject* kw) {
    return call_bound("find_bet_amount", kBetAmountParams, tg::find_bet_amount, m, a, n, kw);
}
PyObject* simulator_entry(PyObject* m, PyObject* const* a, Py_ssize_t n, PyObject* kw) {
    return call_bound("Tollgrave_Simulator", kSessionParams, tg::Tollgrave_Simulator, m, a, n, kw);
}
PyObject* percentage_entry(PyObject* m, PyObject* const* a, Py_ssize_t n, PyObject* kw) {
    return call_bound("Tollgrave_Percentage", kSessionParams, tg::Tollgrave_Percentage, m, a, n, kw);
}
PyObject* optimal_entry(PyObject* m, PyObject* const* a, Py_ssize_t n, PyObject* kw) {
    return call_bound("Tollgrave_Optimal_Base_Unit", kOptimalParams, tg::Tollgrave_Optimal_Base_Unit,
                      m, a, n, kw);
}

#define FASTCALL(f) reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(f))

// The text signatures give inspect and help() the parameters; CPython strips
// them from __doc__, which then stays None (or the one documented sentence).
PyMethodDef kFunctions[] = {
    {"read_data_from_file", tg::read_data_from_file, METH_O,
     "read_data_from_file($module, file_path, /)\n--\n\n"},
    {"process_data", tg::process_data, METH_O, "process_data($module, data, /)\n--\n\n"},
    {"top_nine_streets", tg::top_nine_streets, METH_O,
     "top_nine_streets($module, dictionnary, /)\n--\n\n"},
    {"get_flat_numbers_from_streets", tg::get_flat_numbers_from_streets, METH_O,
     "get_flat_numbers_from_streets($module, street_list, /)\n--\n\n"
     "\n    Given a list of street numbers, return a flat list of all corresponding roulette "
     "numbers.\n    "},
    {"Tollgrave_Strategy", FASTCALL(strategy_entry), METH_FASTCALL | METH_KEYWORDS,
     "Tollgrave_Strategy($module, casino, table, currency, base_unit, initial_balance, goal, "
     "max_loss, number, to_addr, version, liveStats)\n--\n\n"},
    {"find_bet_amount", FASTCALL(bet_amount_entry), METH_FASTCALL | METH_KEYWORDS,
     "find_bet_amount($module, Level, prog, base_unit, mode, balance, initial_balance_1)\n--\n\n"},
    {"Tollgrave_Simulator", FASTCALL(simulator_entry), METH_FASTCALL | METH_KEYWORDS,
     "Tollgrave_Simulator($module, base_unit, initial_balance, goal, max_loss)\n--\n\n"},
    {"Tollgrave_Percentage", FASTCALL(percentage_entry), METH_FASTCALL | METH_KEYWORDS,
     "Tollgrave_Percentage($module, base_unit, initial_balance, goal, max_loss)\n--\n\n"},
    {"Tollgrave_Optimal_Base_Unit", FASTCALL(optimal_entry), METH_FASTCALL | METH_KEYWORDS,
     "Tollgrave_Optimal_Base_Unit($module, casino, table, currency, initial_balance, goal, "
     "max_loss)\n--\n\n"},
};

// ---- the import table ----

struct Import {
    const char* module;                 // absolute module name
    const char* bound_as;               // plain import: the name it is bound under
    std::initializer_list<const char*> names;  // from-import: the names taken, bound as themselves
};

const Import kImports[] = {
    {"Spindrel", "Spindrel", {}},
    {"time", "time", {}},
    {"datetime", nullptr, {"datetime"}},
    {"os", "os", {}},
    {"Quantara", "Quantara", {}},
    {"tkinter", "tk", {}},
    {"tkinter", nullptr, {"messagebox"}},
    {"imageio.v3", "iio", {}},
    {"pyautogui", "pyautogui", {}},
    {"json", "json", {}},
    {"pynput.mouse", nullptr, {"Button", "Controller", "Listener"}},
    {"PIL", nullptr, {"Image", "ImageTk"}},
    {"numpy", "np", {}},
    {"Veltrace", "Veltrace", {}},
    {"re", "re", {}},
    {"math", "math", {}},
    {"random", "random", {}},
    {"decimal", nullptr, {"Decimal"}},
    {"collections", nullptr, {"Counter"}},
    {"threading", "threading", {}},
};

// What the IMPORT_NAME instruction does: call builtins.__import__.
py::Ref import_name(PyObject* module, const char* name, PyObject* fromlist) {
    py::Ref import = tg::builtin("__import__");
    if (!import) return {};
    py::Ref name_obj = py::Ref::steal(PyUnicode_FromString(name));
    py::Ref level = py::Ref::steal(PyLong_FromLong(0));
    if (!name_obj || !level) return {};
    PyObject* globals = PyModule_GetDict(module);
    PyObject* argv[] = {name_obj.get(), globals, globals, fromlist, level.get()};
    return py::Ref::steal(PyObject_Vectorcall(import.get(), argv, 5, nullptr));
}

// What the IMPORT_FROM instruction does: the attribute, else the submodule
// from sys.modules, else ImportError naming the name and the package.
py::Ref import_from(PyObject* package, const char* name) {
    py::Ref name_obj = py::Ref::steal(PyUnicode_FromString(name));
    if (!name_obj) return {};
    py::Ref value = py::Ref::steal(PyObject_GetAttr(package, name_obj.get()));
    if (value) return value;
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return {};
    PyErr_Clear();
    py::Ref pkgname = tg::attr(package, "__name__");
    if (!pkgname || !PyUnicode_Check(pkgname.get())) {
        PyErr_Clear();
        pkgname.reset();
    } else {
        py::Ref full = py::Ref::steal(PyUnicode_FromFormat("%U.%U", pkgname.get(), name_obj.get()));
        if (!full) return {};
        py::Ref sub = py::Ref::steal(PyImport_GetModule(full.get()));
        if (sub || PyErr_Occurred()) return sub;
    }
    py::Ref shown = pkgname ? py::Ref::borrow(pkgname.get())
                            : py::Ref::steal(PyUnicode_FromString("<unknown module name>"));
    if (!shown) return {};
    py::Ref path = py::Ref::steal(PyModule_GetFilenameObject(package));
    py::Ref message;
    if (!path || !PyUnicode_Check(path.get())) {
        PyErr_Clear();
        path.reset();
        message.reset(PyUnicode_FromFormat("cannot import name %R from %R (unknown location)",
                                           name_obj.get(), shown.get()));
    } else {
        message.reset(PyUnicode_FromFormat("cannot import name %R from %R (%S)", name_obj.get(),
                                           shown.get(), path.get()));
    }
    if (message) PyErr_SetImportError(message.get(), pkgname.get(), path.get());
    return {};
}

bool run_import(PyObject* module, const Import& entry) {
    if (entry.bound_as) {
        py::Ref top = import_name(module, entry.module, Py_None);
        if (!top) return false;
        // `import a.b as c` binds the submodule, reached attribute by attribute.
        py::Ref target = std::move(top);
        const char* dot = entry.module;
        while ((dot = std::strchr(dot, '.')) != nullptr) {
            ++dot;
            const char* end = std::strchr(dot, '.');
            std::string part = end ? std::string(dot, end) : std::string(dot);
            target = import_from(target.get(), part.c_str());
            if (!target) return false;
        }
        return PyModule_AddObjectRef(module, entry.bound_as, target.get()) == 0;
    }
    py::Ref fromlist = py::Ref::steal(PyTuple_New(static_cast<Py_ssize_t>(entry.names.size())));
    if (!fromlist) return false;
    Py_ssize_t i = 0;
    for (const char* name : entry.names) {
        PyObject* s = PyUnicode_FromString(name);
        if (!s) return false;
        PyTuple_SET_ITEM(fromlist.get(), i++, s);
    }
    py::Ref package = import_name(module, entry.module, fromlist.get());
    if (!package) return false;
    for (const char* name : entry.names) {
        py::Ref value = import_from(package.get(), name);
        if (!value || PyModule_AddObjectRef(module, name, value.get()) < 0) return false;
    }
    return true;
}

// ---- initialisation ----

PyObject* create_module(PyObject* spec, PyModuleDef*) {
    PyInterpreterState* interp = PyInterpreterState_Get();
    if (g_interpreter && g_interpreter != interp) {
        PyErr_SetString(PyExc_ImportError,
                        "Tollgrave can be loaded into one interpreter of a process only");
        return nullptr;
    }
    g_interpreter = interp;
    if (g_module) {
        // The interpreter forgets the module's (empty) state block when create
        // hands back an existing module and gives it a new one when it runs
        // exec; freed here, the old block is not stranded by every re-import.
        PyMem_Free(PyModule_GetState(g_module));
        return Py_NewRef(g_module);
    }
    py::Ref name = tg::attr(spec, "name");
    if (!name) return nullptr;
    return PyModule_NewObject(name.get());
}

int exec_module(PyObject* module) {
    if (module == g_module) return 0;  // a later import of the loaded module
    if (g_module) {
        PyErr_SetString(PyExc_RuntimeError, "Tollgrave is already loaded in this process");
        return -1;
    }
    for (const Import& entry : kImports) {
        if (!run_import(module, entry)) return -1;
    }
    py::Ref modname = py::Ref::steal(PyModule_GetNameObject(module));
    if (!modname) return -1;
    for (PyMethodDef& def : kFunctions) {
        py::Ref fn = py::Ref::steal(PyCFunction_NewEx(&def, module, modname.get()));
        if (!fn || PyModule_AddObjectRef(module, def.ml_name, fn.get()) < 0) return -1;
    }
    g_module = Py_NewRef(module);
    return 0;
}

PyModuleDef_Slot kSlots[] = {
    {Py_mod_create, reinterpret_cast<void*>(create_module)},
    {Py_mod_exec, reinterpret_cast<void*>(exec_module)},
    {Py_mod_multiple_interpreters, Py_MOD_MULTIPLE_INTERPRETERS_NOT_SUPPORTED},
    {0, nullptr},
};

PyModuleDef kModule = {
    PyModuleDef_HEAD_INIT,
    "Tollgrave",
    nullptr,  // no docstring
    0,        // no per-module state
    nullptr,  // the functions are bound by the execute step, after the imports
    kSlots,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

bool tg::is_own_builtin(PyObject* obj, Fn fn) {
    return PyCFunction_Check(obj) &&
           PyCFunction_GET_FUNCTION(obj) == kFunctions[static_cast<int>(fn)].ml_meth;
}

PyMODINIT_FUNC PyInit_Tollgrave(void) { return PyModuleDef_Init(&kModule); }
