// An owned reference to a Python object: moves, never copies, and drops its
// reference when it goes out of scope. Borrowed pointers stay plain PyObject*,
// so the type says who owns what.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <utility>

namespace py {

class Ref {
public:
    Ref() noexcept = default;

    // Takes over a new reference (may be NULL, as returned by a failing API call).
    static Ref steal(PyObject* p) noexcept { return Ref(p); }
    // Adds a reference to a borrowed pointer.
    static Ref borrow(PyObject* p) noexcept {
        Py_XINCREF(p);
        return Ref(p);
    }

    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    Ref(Ref&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    Ref& operator=(Ref&& other) noexcept {
        if (this != &other) {
            PyObject* old = std::exchange(p_, std::exchange(other.p_, nullptr));
            Py_XDECREF(old);
        }
        return *this;
    }
    // Without a thread state this thread does not hold the interpreter lock:
    // it is being ended by the finalizing interpreter (module_frame.hpp), and
    // the reference is left to the process's exit rather than dropped unlocked.
    ~Ref() {
        if (p_ && _PyThreadState_UncheckedGet()) Py_DECREF(p_);
    }

    PyObject* get() const noexcept { return p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }

    // Hands the reference to the caller (for returning to Python).
    PyObject* release() noexcept { return std::exchange(p_, nullptr); }

    // Replaces the held object with a new reference.
    void reset(PyObject* p = nullptr) noexcept {
        PyObject* old = std::exchange(p_, p);
        Py_XDECREF(old);
    }

private:
    explicit Ref(PyObject* p) noexcept : p_(p) {}
    PyObject* p_ = nullptr;
};

}  // namespace py
