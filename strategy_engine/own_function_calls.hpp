// Calls the engine makes to its own module functions by name. The name is
// resolved at each call, and the host may have bound anything to it; while
// it holds the module's own built-in, the C++ body runs directly instead of
// a call through the interpreter, with the same result.
#pragma once

#include "functions.hpp"
#include "name_cache.hpp"
#include "names.hpp"

#include <initializer_list>
#include <type_traits>

namespace tg {

namespace detail {

// fn(*args) for `found`, what fn's name held.
template <class Body>
py::Ref call_found(PyObject* module, PyObject* found, Fn fn, std::initializer_list<PyObject*> args,
                   Body&& body) {
    if (!is_own_builtin(found, fn)) return call(found, args);
    if constexpr (std::is_invocable_v<Body, PyObject*, PyObject* const*>) {
        return py::Ref::steal(body(module, args.begin()));
    } else {
        return py::Ref::steal(body(module, *args.begin()));  // a one-argument function
    }
}

}  // namespace detail

// fn(*args), the module-level name of `fn` looked up now; `body` is fn's C++
// body (module, args) or, for a one-argument function, (module, arg).
template <class Body>
py::Ref call_function(PyObject* module, Fn fn, std::initializer_list<PyObject*> args, Body&& body) {
    py::Ref found = lookup(module, function_name(fn));
    if (!found) return {};
    return detail::call_found(module, found.get(), fn, args, body);
}

// The same with the name resolved through `name`, a cache of fn's name.
template <class Body>
py::Ref call_function(PyObject* module, NameCache& name, Fn fn, std::initializer_list<PyObject*> args,
                      Body&& body) {
    py::Ref found = name.lookup(module);
    if (!found) return {};
    return detail::call_found(module, found.get(), fn, args, body);
}

}  // namespace tg
