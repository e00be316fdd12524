// How the engine's code resolves names: module-level names at each use (first
// the module's own dictionary, then the builtins, NameError when neither has
// the name), so the host may replace or delete any module attribute between
// (or during) calls; the built-ins it calls (print, open, round, sorted, max)
// straight from the builtins.
#pragma once

#include "py_call.hpp"

namespace tg {

using py::attr;
using py::builtin;
using py::call;
using py::call_method;
using py::int_obj;
using py::interned;
using py::lookup;

constexpr py::BuiltinRule kBuiltins = py::BuiltinRule::builtins_only;

// print(message) through the built-in print, so a replaced sys.stdout sees it.
inline bool print_line(const char* message) { return py::print_line(kBuiltins, nullptr, message); }

}  // namespace tg
