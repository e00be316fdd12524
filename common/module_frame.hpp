// The frame of an extension module: multi-phase initialisation whose execute
// step is the module body (its imports, its functions bound in table order,
// then whatever else the body does), run once per process; the functions'
// argument binding; and one boundary per entry point where a C++ allocation
// failure becomes MemoryError instead of ending the process.
//
// No entry point is noexcept. A thread that takes the interpreter lock back
// while the interpreter finalizes is ended by pthread_exit, which unwinds its
// stack with abi::__forced_unwind through the interpreter's frames and ours;
// a noexcept frame on the way would turn that into std::terminate and abort
// the process, where a thread running Python code simply ends.
//
// Process-wide state. A module built on this frame is created once per
// process, in the main interpreter only, and never unloaded: importing it
// again, also after its removal from sys.modules, gives the same module back.
// So whatever its code keeps in statics for the life of the process (interned
// names, name caches and their dict watcher, types made once) holds objects
// of that one interpreter only, and stays valid for as long as it is used.
// The statics say "process-wide (module_frame.hpp)" and rely on this.
//
// A module states what it is in a Definition and hands that to Module:
//
//     const py::frame::Definition kDefinition{"name", kImports, kFunctions, body, "refusal"};
//     PyMODINIT_FUNC PyInit_name(void) { return py::frame::Module<kDefinition>::init(); }
#pragma once

#include "args.hpp"
#include "py_call.hpp"

#if defined(__GLIBCXX__)
#include <cxxabi.h>
#endif

#include <array>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <new>
#include <span>
#include <string>
#include <type_traits>

namespace py::frame {

// ---- the boundary of an entry point ----

// body() with a failed allocation turned into MemoryError (`failed` returned).
// The forced unwind of a thread ended at finalization passes through.
template <class Result, class Body>
Result guarded(Result failed, Body&& body) {
    try {
        return body();
#if defined(__GLIBCXX__)
    } catch (abi::__forced_unwind&) {
        throw;
#endif
        // (libc++, the --zig build's runtime, runs no handler during a
        // forced unwind: only cleanups, so it passes through as it is.)
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
        return failed;
    }
}

// ---- module functions ----

// The body of a function of positional-or-keyword parameters: the module and
// the bound arguments (borrowed), returning a new reference or NULL.
using ArgsBody = PyObject* (*)(PyObject* module, PyObject* const* args);
// The body of a function of exactly one positional argument.
using OneArgBody = PyObject* (*)(PyObject* module, PyObject* arg);

// A keyword-only parameter: its name, and its default as the text signature shows it.
struct KeywordOnly {
    const char* name;
    const char* default_text;
};

// A function's name and its parameters, in order: N positional-or-keyword,
// then K keyword-only.
template <std::size_t N, std::size_t K = 0>
struct Signature {
    static constexpr std::size_t size = N;
    static constexpr std::size_t keyword_only = K;
    const char* name;
    const char* params[N];
    std::array<KeywordOnly, K> kwonly;
};

template <std::size_t N>
constexpr Signature<N> signature(const char* name, const char* const (&params)[N]) {
    Signature<N> s{name, {}, {}};
    for (std::size_t i = 0; i < N; ++i) s.params[i] = params[i];
    return s;
}

template <std::size_t N, std::size_t K>
constexpr Signature<N, K> signature(const char* name, const char* const (&params)[N],
                                    const KeywordOnly (&kwonly)[K]) {
    Signature<N, K> s{name, {}, {}};
    for (std::size_t i = 0; i < N; ++i) s.params[i] = params[i];
    for (std::size_t i = 0; i < K; ++i) s.kwonly[i] = kwonly[i];
    return s;
}

// The METH_FASTCALL | METH_KEYWORDS entry of `Body`: binds the arguments with
// CPython's own errors, then runs the body with the N positional-or-keyword
// arguments followed by the K keyword-only ones (NULL for one not given).
template <const auto& Sig, ArgsBody Body>
PyObject* keywords_entry(PyObject* module, PyObject* const* args, Py_ssize_t nargsf,
                         PyObject* kwnames) {
    using S = std::remove_cvref_t<decltype(Sig)>;
    static constexpr auto kwonly = [] {
        std::array<const char*, S::keyword_only> names{};
        for (std::size_t i = 0; i < S::keyword_only; ++i) names[i] = Sig.kwonly[i].name;
        return names;
    }();
    return guarded<PyObject*>(nullptr, [&]() -> PyObject* {
        PyObject* bound[S::size + S::keyword_only];
        if (!bind_arguments(Sig.name, Sig.params, S::size, kwonly.data(), S::keyword_only, args, nargsf,
                            kwnames, bound)) {
            return nullptr;
        }
        return Body(module, bound);
    });
}

// The METH_O entry of `Body`.
template <OneArgBody Body>
PyObject* one_arg_entry(PyObject* module, PyObject* arg) {
    return guarded<PyObject*>(nullptr, [&] { return Body(module, arg); });
}

namespace detail {

constexpr std::size_t length(const char* s) {
    std::size_t n = 0;
    while (s[n]) ++n;
    return n;
}

// "name($module, a, b, *, k=default)\n--\n\n" (", /" before the parenthesis
// for a positional-only parameter), then `doc`. The text signature gives
// inspect and help() the parameters; CPython strips it from __doc__, which is
// then `doc`, or None for an empty one.
template <const auto& Sig, bool PositionalOnly, const char* Doc>
constexpr auto make_docstring() {
    constexpr std::size_t size = [] {
        std::size_t n = length(Sig.name) + length("($module") + length(")\n--\n\n") + length(Doc) + 1;
        for (const char* p : Sig.params) n += length(", ") + length(p);
        if (!Sig.kwonly.empty()) n += length(", *");
        for (const KeywordOnly& k : Sig.kwonly) n += length(", ") + length(k.name) + 1 + length(k.default_text);
        return PositionalOnly ? n + length(", /") : n;
    }();
    std::array<char, size> text{};
    std::size_t i = 0;
    auto put = [&](const char* s) {
        while (*s) text[i++] = *s++;
    };
    put(Sig.name);
    put("($module");
    for (const char* p : Sig.params) {
        put(", ");
        put(p);
    }
    if (!Sig.kwonly.empty()) put(", *");
    for (const KeywordOnly& k : Sig.kwonly) {
        put(", ");
        put(k.name);
        put("=");
        put(k.default_text);
    }
    if (PositionalOnly) put(", /");
    put(")\n--\n\n");
    put(Doc);
    return text;
}

template <const auto& Sig, bool PositionalOnly, const char* Doc>
inline constexpr auto kDocstring = make_docstring<Sig, PositionalOnly, Doc>();

}  // namespace detail

inline constexpr char kNoDoc[] = "";

// The decimal digits of V, as a constant text (a default in a text signature).
template <unsigned long long V>
inline constexpr auto kDecimal = [] {
    constexpr std::size_t digits = [] {
        std::size_t n = 1;
        for (unsigned long long v = V; v >= 10; v /= 10) ++n;
        return n;
    }();
    std::array<char, digits + 1> text{};
    unsigned long long v = V;
    for (std::size_t i = digits; i-- > 0; v /= 10) text[i] = static_cast<char>('0' + v % 10);
    return text;
}();

// Table entries of the two kinds, their text signatures made from `Sig`.
template <const auto& Sig, ArgsBody Body, const char* Doc = kNoDoc>
PyMethodDef keywords_function() {
    return {Sig.name,
            reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&keywords_entry<Sig, Body>)),
            METH_FASTCALL | METH_KEYWORDS, detail::kDocstring<Sig, false, Doc>.data()};
}

template <const auto& Sig, OneArgBody Body, const char* Doc = kNoDoc>
PyMethodDef one_arg_function() {
    static_assert(std::remove_cvref_t<decltype(Sig)>::size == 1, "one parameter");
    return {Sig.name, &one_arg_entry<Body>, METH_O, detail::kDocstring<Sig, true, Doc>.data()};
}

// ---- the imports of the body ----

struct Import {
    const char* module;                        // absolute module name
    const char* bound_as;                      // plain import: the name it is bound under
    std::initializer_list<const char*> names;  // from-import: the names taken, bound as themselves
};

namespace detail {

// What the IMPORT_NAME instruction does: call the builtins' __import__, else
// ImportError "__import__ not found", as the interpreter says it.
inline Ref import_name(PyObject* module, const char* name, PyObject* fromlist) {
    PyObject* key = interned("__import__");
    if (!key) return {};
    PyObject* builtins = PyEval_GetBuiltins();
    PyObject* import = builtins ? PyDict_GetItemWithError(builtins, key) : nullptr;
    if (!import) {
        if (!PyErr_Occurred()) PyErr_SetString(PyExc_ImportError, "__import__ not found");
        return {};
    }
    Ref hold = Ref::borrow(import);  // the call may rebind builtins.__import__
    Ref name_obj = Ref::steal(PyUnicode_FromString(name));
    if (!name_obj) return {};
    Ref level = Ref::steal(PyLong_FromLong(0));
    if (!level) return {};
    PyObject* globals = PyModule_GetDict(module);
    PyObject* argv[] = {name_obj.get(), globals, globals, fromlist, level.get()};
    return Ref::steal(PyObject_Vectorcall(import, argv, 5, nullptr));
}

// What the IMPORT_FROM instruction does: the attribute, else the submodule
// from sys.modules, else ImportError naming the name and the package.
inline Ref import_from(PyObject* package, const char* name) {
    Ref name_obj = Ref::steal(PyUnicode_FromString(name));
    if (!name_obj) return {};
    Ref value = Ref::steal(PyObject_GetAttr(package, name_obj.get()));
    if (value) return value;
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return {};
    PyErr_Clear();
    Ref pkgname = attr(package, "__name__");
    if (!pkgname || !PyUnicode_Check(pkgname.get())) {
        PyErr_Clear();
        pkgname.reset();
    } else {
        Ref full = Ref::steal(PyUnicode_FromFormat("%U.%U", pkgname.get(), name_obj.get()));
        if (!full) return {};
        Ref sub = Ref::steal(PyImport_GetModule(full.get()));
        if (sub || PyErr_Occurred()) return sub;
    }
    Ref shown = pkgname ? Ref::borrow(pkgname.get())
                        : Ref::steal(PyUnicode_FromString("<unknown module name>"));
    if (!shown) return {};
    Ref path = Ref::steal(PyModule_GetFilenameObject(package));
    Ref message;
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

// One import statement of the body, binding what it imports in the module.
inline bool run_import(PyObject* module, const Import& entry) {
    if (entry.bound_as) {
        Ref top = import_name(module, entry.module, Py_None);
        if (!top) return false;
        // `import a.b as c` binds the submodule, reached attribute by attribute.
        Ref target = std::move(top);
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
    Ref fromlist = Ref::steal(PyTuple_New(static_cast<Py_ssize_t>(entry.names.size())));
    if (!fromlist) return false;
    Py_ssize_t i = 0;
    for (const char* name : entry.names) {
        PyObject* s = PyUnicode_FromString(name);
        if (!s) return false;
        PyTuple_SET_ITEM(fromlist.get(), i++, s);
    }
    Ref package = import_name(module, entry.module, fromlist.get());
    if (!package) return false;
    for (const char* name : entry.names) {
        Ref value = import_from(package.get(), name);
        if (!value || PyModule_AddObjectRef(module, name, value.get()) < 0) return false;
    }
    return true;
}

inline bool bind_functions(PyObject* module, std::span<PyMethodDef> functions) {
    Ref modname = Ref::steal(PyModule_GetNameObject(module));
    if (!modname) return false;
    for (PyMethodDef& def : functions) {
        Ref fn = Ref::steal(PyCFunction_NewEx(&def, module, modname.get()));
        if (!fn || PyModule_AddObjectRef(module, def.ml_name, fn.get()) < 0) return false;
    }
    return true;
}

}  // namespace detail

// ---- the module ----

struct Definition {
    const char* name;                   // the module's name
    std::span<const Import> imports;    // the body's imports, run first, in order
    std::span<PyMethodDef> functions;   // then bound, in order
    bool (*rest_of_body)(PyObject*);    // then the rest of the body (may be null); false with an error set
    const char* already_loaded;         // RuntimeError text for executing another module object
};

template <const Definition& D>
class Module {
public:
    static PyObject* init() noexcept {
        static PyModuleDef_Slot slots[] = {
            {Py_mod_create, reinterpret_cast<void*>(&create)},
            {Py_mod_exec, reinterpret_cast<void*>(&exec)},
            {Py_mod_multiple_interpreters, Py_MOD_MULTIPLE_INTERPRETERS_NOT_SUPPORTED},
            {0, nullptr},
        };
        static PyModuleDef def = {
            PyModuleDef_HEAD_INIT,
            D.name,
            nullptr,  // no docstring
            0,        // no per-module state
            nullptr,  // the functions are bound by the body, after its imports
            slots,
            nullptr,
            nullptr,
            nullptr,
        };
        return PyModuleDef_Init(&def);
    }

private:
    static inline PyObject* loaded_ = nullptr;  // strong reference, set once the body has run

    static PyObject* create(PyObject* spec, PyModuleDef*) {
        return guarded<PyObject*>(nullptr, [&]() -> PyObject* {
            // Kept once per process, the module cannot live in an interpreter
            // that may end before the process does.
            if (PyInterpreterState_Get() != PyInterpreterState_Main()) {
                PyErr_Format(PyExc_ImportError, "%s can be loaded into the main interpreter only",
                             D.name);
                return nullptr;
            }
            if (loaded_) {
                // The interpreter forgets the module's (empty) state block when
                // create hands back an existing module and gives it a new one
                // when it runs exec; freed here, the old block is not stranded
                // by every re-import.
                PyMem_Free(PyModule_GetState(loaded_));
                return Py_NewRef(loaded_);
            }
            Ref name = attr(spec, "name");
            if (!name) return nullptr;
            return PyModule_NewObject(name.get());
        });
    }

    static int exec(PyObject* module) {
        return guarded(-1, [&] {
            if (module == loaded_) return 0;  // a later import of the loaded module
            if (loaded_) {
                PyErr_SetString(PyExc_RuntimeError, D.already_loaded);
                return -1;
            }
            for (const Import& entry : D.imports) {
                if (!detail::run_import(module, entry)) return -1;
            }
            if (!detail::bind_functions(module, D.functions)) return -1;
            if (D.rest_of_body && !D.rest_of_body(module)) return -1;
            loaded_ = Py_NewRef(module);
            return 0;
        });
    }
};

}  // namespace py::frame
