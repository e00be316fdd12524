// Late binding at the cost of a compare. The simulated sessions resolve
// find_bet_amount, Quantara and Quantara.spin_wheel at every use, tens of
// millions of times per estimate. A NameCache remembers where its name was
// last found; the dict it was found in is watched (PyDict_Watch), and any
// change to any watched dict invalidates every cache, so a cached answer is
// always the one a fresh look-up would give. The watcher runs in whichever
// thread makes the change, under the interpreter lock, so a change another
// thread makes while the engine has let go of the lock (thread_turns.hpp) is
// counted before the engine looks again.
#pragma once

#include "functions.hpp"
#include "py_ref.hpp"

#include <cstdint>

namespace tg {

namespace detail {
extern std::uint64_t watched_changes;
}

// Changes made so far to the watched dicts (counted before each is made): an
// answer a cache gave at one count still holds while the count stays.
inline std::uint64_t watched_changes() { return detail::watched_changes; }

class NameCache {
public:
    explicit constexpr NameCache(const char* name) : text_(name) {}

    // As tg::lookup(module, name): module dict, then builtins, else NameError.
    py::Ref lookup(PyObject* module);

    // Whether the module-level name now holds the module's own built-in for
    // `fn`: 1 yes, 0 no, -1 with NameError set.
    int holds_own(PyObject* module, Fn fn);

    // As PyObject_GetAttr(obj, name). Answers from the cache only for objects
    // whose attributes are their dict's items: exact modules and
    // types.SimpleNamespace (built-in types that hold no such attribute and
    // cannot be given one).
    py::Ref attr(PyObject* obj);

    // The interned name, or NULL with an error set.
    PyObject* name();

    // Whether the last answer given was the remembered one (found in a
    // watched dict) and nothing watched has changed since.
    bool remembered() const { return last_remembered_ && found_ && stamp_ == watched_changes(); }

private:
    PyObject* current(PyObject* dict) const;  // borrowed, when the cache answers for `dict`
    void remember(PyObject* dict, PyObject* found);

    const char* text_;
    PyObject* name_ = nullptr;
    PyObject* dict_ = nullptr;   // where found_ was found, watched
    PyObject* found_ = nullptr;  // borrowed: the dict holds it while nothing changed
    std::uint64_t stamp_ = 0;
    int own_ = -1;  // holds_own's answer for found_, -1 not known yet
    bool last_remembered_ = false;
};

}  // namespace tg
