#include "name_cache.hpp"

#include "names.hpp"

#include <cstring>

// The watcher, the count and the namespace type are process-wide (module_frame.hpp).

namespace tg {

// Bumped before any change to any watched dict (the watcher runs before the
// change is made), so a stamp taken when a name was found tells whether the
// dict may since have let go of what it held.
std::uint64_t detail::watched_changes = 1;

namespace {

std::uint64_t& g_changes = detail::watched_changes;
int g_watcher = -1;  // -1 not registered yet, -2 none to be had (caching off)

int on_dict_change(PyDict_WatchEvent, PyObject*, PyObject*, PyObject*) {
    ++g_changes;
    return 0;
}

bool watch(PyObject* dict) {
    if (g_watcher == -1) {
        g_watcher = PyDict_AddWatcher(on_dict_change);
        if (g_watcher < 0) {
            PyErr_Clear();
            g_watcher = -2;
        }
    }
    if (g_watcher < 0) return false;
    if (PyDict_Watch(g_watcher, dict) < 0) {
        PyErr_Clear();
        return false;
    }
    return true;
}

// types.SimpleNamespace, the built-in static type (sys.implementation is one).
PyTypeObject* namespace_type() {
    static PyTypeObject* type = nullptr;
    static bool tried = false;
    if (!tried) {
        tried = true;
        PyObject* impl = PySys_GetObject("implementation");  // borrowed, no error when missing
        if (impl) {
            PyTypeObject* t = Py_TYPE(impl);
            if (!(t->tp_flags & Py_TPFLAGS_HEAPTYPE) && std::strcmp(t->tp_name, "types.SimpleNamespace") == 0 &&
                t->tp_getattro == PyObject_GenericGetAttr && t->tp_dictoffset > 0) {
                type = t;
            }
        }
    }
    return type;
}

// The dict whose item `name` is obj.name whenever it has one: for exact
// modules and namespaces, whose types (immutable built-ins) hold no attribute
// of that name, so the generic look-up goes straight to the instance dict.
PyObject* plain_dict(PyObject* obj) {
    PyTypeObject* t = Py_TYPE(obj);
    if (t == &PyModule_Type) return PyModule_GetDict(obj);
    if (t == namespace_type()) {
        PyObject* d = *reinterpret_cast<PyObject**>(reinterpret_cast<char*>(obj) + t->tp_dictoffset);
        return d && PyDict_CheckExact(d) ? d : nullptr;
    }
    return nullptr;
}

}  // namespace

PyObject* NameCache::name() {
    if (!name_) name_ = interned(text_);
    return name_;
}

PyObject* NameCache::current(PyObject* dict) const {
    return found_ && stamp_ == g_changes && dict_ == dict ? found_ : nullptr;
}

void NameCache::remember(PyObject* dict, PyObject* found) {
    last_remembered_ = watch(dict);
    if (!last_remembered_) return;
    dict_ = dict;
    found_ = found;
    stamp_ = g_changes;
    own_ = -1;
}

py::Ref NameCache::lookup(PyObject* module) {
    PyObject* dict = PyModule_GetDict(module);
    last_remembered_ = true;
    if (PyObject* f = current(dict)) return py::Ref::borrow(f);
    last_remembered_ = false;
    PyObject* key = name();
    if (!key) return {};
    PyObject* found = PyDict_GetItemWithError(dict, key);
    if (!found) return PyErr_Occurred() ? py::Ref() : tg::lookup(module, key);  // builtins or NameError
    remember(dict, found);
    return py::Ref::borrow(found);
}

int NameCache::holds_own(PyObject* module, Fn fn) {
    PyObject* dict = PyModule_GetDict(module);
    if (current(dict) && own_ >= 0) {
        last_remembered_ = true;
        return own_;
    }
    py::Ref f = lookup(module);
    if (!f) return -1;
    const int own = is_own_builtin(f.get(), fn) ? 1 : 0;
    if (current(dict) == f.get()) own_ = own;
    return own;
}

py::Ref NameCache::attr(PyObject* obj) {
    last_remembered_ = false;
    PyObject* key = name();
    if (!key) return {};
    if (PyObject* dict = plain_dict(obj)) {
        if (PyObject* f = current(dict)) {
            last_remembered_ = true;
            return py::Ref::borrow(f);
        }
        PyObject* found = PyDict_GetItemWithError(dict, key);
        if (found) {
            remember(dict, found);
            return py::Ref::borrow(found);
        }
        if (PyErr_Occurred()) return {};
    }
    return py::Ref::steal(PyObject_GetAttr(obj, key));
}

}  // namespace tg
