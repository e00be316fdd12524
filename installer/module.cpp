// The Add_strategy_Tollgrave module: multi-phase initialisation whose execute
// step is the module body (imports, the five functions, the install run).
// The body runs once per process. The method table stays empty: the body
// makes the functions itself, after its imports, so they land in that order.
#include "args.hpp"
#include "installer.hpp"

#include <cstddef>

namespace {

// The module exists once per process, in the main interpreter only: a second
// import (also after removal from sys.modules) gets this object back.
PyObject* g_module = nullptr;  // strong reference, set once the body has run

using Body = PyObject* (*)(PyObject*, PyObject* const*);

template <std::size_t N>
PyObject* call_bound(const char* fname, const char* const (&names)[N], Body body,
                     PyObject* module, PyObject* const* args, Py_ssize_t nargsf,
                     PyObject* kwnames) {
    PyObject* bound[N];
    if (!py::bind_arguments(fname, names, N, args, nargsf, kwnames, bound)) return nullptr;
    return body(module, bound);
}

constexpr const char* kInsertParams[] = {"file_path", "code_to_add", "target_line"};
constexpr const char* kDeleteParams[] = {"file_path", "start_markers"};

PyObject* after_line_entry(PyObject* m, PyObject* const* a, Py_ssize_t n, PyObject* kw) {
    return call_bound("add_code_after_line", kInsertParams, inst::add_code_after_line, m, a, n, kw);
}
PyObject* after_two_lines_entry(PyObject* m, PyObject* const* a, Py_ssize_t n, PyObject* kw) {
    return call_bound("add_code_after_two_lines", kInsertParams, inst::add_code_after_two_lines, m,
                      a, n, kw);
}
PyObject* after_three_lines_entry(PyObject* m, PyObject* const* a, Py_ssize_t n, PyObject* kw) {
    return call_bound("add_code_after_three_lines", kInsertParams,
                      inst::add_code_after_three_lines, m, a, n, kw);
}
PyObject* html_blocks_entry(PyObject* m, PyObject* const* a, Py_ssize_t n, PyObject* kw) {
    return call_bound("delete_blocks_from_html_file", kDeleteParams,
                      inst::delete_blocks_from_html_file, m, a, n, kw);
}
PyObject* js_blocks_entry(PyObject* m, PyObject* const* a, Py_ssize_t n, PyObject* kw) {
    return call_bound("delete_blocks_from_js_file", kDeleteParams, inst::delete_blocks_from_js_file,
                      m, a, n, kw);
}

#define FASTCALL(f) reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(f))

// The text signatures give inspect and help() the parameters; CPython strips
// them from __doc__, which leaves None for the insertion functions and the
// documented text for the block removers.
PyMethodDef kFunctions[] = {
    {"add_code_after_line", FASTCALL(after_line_entry), METH_FASTCALL | METH_KEYWORDS,
     "add_code_after_line($module, file_path, code_to_add, target_line)\n--\n\n"},
    {"add_code_after_two_lines", FASTCALL(after_two_lines_entry), METH_FASTCALL | METH_KEYWORDS,
     "add_code_after_two_lines($module, file_path, code_to_add, target_line)\n--\n\n"},
    {"add_code_after_three_lines", FASTCALL(after_three_lines_entry),
     METH_FASTCALL | METH_KEYWORDS,
     "add_code_after_three_lines($module, file_path, code_to_add, target_line)\n--\n\n"},
    {"delete_blocks_from_html_file", FASTCALL(html_blocks_entry), METH_FASTCALL | METH_KEYWORDS,
     "delete_blocks_from_html_file($module, file_path, start_markers)\n--\n\n"
     "\n"
     "    Removes all blocks of code in an HTML file starting with any marker in start_markers\n"
     "    until the corresponding closing tag.\n"
     "    \n"
     "    :param file_path: Path to the HTML file.\n"
     "    :param start_markers: List of start markers that signify the beginning of a block to "
     "remove.\n"
     "    "},
    {"delete_blocks_from_js_file", FASTCALL(js_blocks_entry), METH_FASTCALL | METH_KEYWORDS,
     "delete_blocks_from_js_file($module, file_path, start_markers)\n--\n\n"
     "\n"
     "    Removes all blocks of code in a file starting with any marker in start_markers until "
     "the next closing brace.\n"
     "    \n"
     "    :param file_path: Path to the JavaScript file.\n"
     "    :param start_markers: List of start markers that signify the beginning of a block to "
     "remove.\n"
     "    "},
};

// `import name` in the body: builtins.__import__ (taken from the builtins,
// as the import statement does) with the module's globals, bound under the
// same name.
bool import_and_bind(PyObject* module, const char* name) {
    PyObject* builtins = PyEval_GetBuiltins();
    PyObject* import = builtins ? PyDict_GetItemString(builtins, "__import__") : nullptr;
    if (!import) {
        if (!PyErr_Occurred()) PyErr_SetString(PyExc_ImportError, "__import__ not found");
        return false;
    }
    py::Ref name_obj = py::Ref::steal(PyUnicode_FromString(name));
    py::Ref level = py::Ref::steal(PyLong_FromLong(0));
    if (!name_obj || !level) return false;
    PyObject* globals = PyModule_GetDict(module);
    PyObject* argv[] = {name_obj.get(), globals, globals, Py_None, level.get()};
    py::Ref imported = py::Ref::steal(PyObject_Vectorcall(import, argv, 5, nullptr));
    return imported && PyModule_AddObjectRef(module, name, imported.get()) == 0;
}

PyObject* create_module(PyObject* spec, PyModuleDef*) {
    // The edits are made once per process; a module living in an interpreter
    // that may end before the process does could not keep that promise.
    if (PyInterpreterState_Get() != PyInterpreterState_Main()) {
        PyErr_SetString(PyExc_ImportError,
                        "Add_strategy_Tollgrave can be loaded into the main interpreter only");
        return nullptr;
    }
    if (g_module) {
        // The interpreter forgets the module's (empty) state block when create
        // hands back an existing module and gives it a new one when it runs
        // exec; freed here, the old block is not stranded by every re-import.
        PyMem_Free(PyModule_GetState(g_module));
        return Py_NewRef(g_module);
    }
    py::Ref name = inst::attr(spec, "name");
    if (!name) return nullptr;
    return PyModule_NewObject(name.get());
}

int exec_module(PyObject* module) {
    if (module == g_module) return 0;  // a later import: the install has been made
    if (g_module) {
        PyErr_SetString(PyExc_RuntimeError,
                        "Add_strategy_Tollgrave has already been installed in this process");
        return -1;
    }
    if (!import_and_bind(module, "os") || !import_and_bind(module, "sys")) return -1;
    py::Ref modname = py::Ref::steal(PyModule_GetNameObject(module));
    if (!modname) return -1;
    for (PyMethodDef& def : kFunctions) {
        py::Ref fn = py::Ref::steal(PyCFunction_NewEx(&def, module, modname.get()));
        if (!fn || PyModule_AddObjectRef(module, def.ml_name, fn.get()) < 0) return -1;
    }
    if (!inst::install(module)) return -1;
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
    "Add_strategy_Tollgrave",
    nullptr,  // no docstring
    0,        // no per-module state
    nullptr,  // the body makes the functions
    kSlots,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

PyMODINIT_FUNC PyInit_Add_strategy_Tollgrave(void) { return PyModuleDef_Init(&kModule); }
