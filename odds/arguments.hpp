// The checks on what a caller hands the solver: numbers, a progression, a cap.
// Each returns false with TypeError or ValueError set, naming the argument.
#pragma once

#include "py_ref.hpp"
#include "round2.hpp"

#include <cstdint>
#include <vector>

namespace tg::odds {

// The largest magnitude of an amount: every int amount, and every int the
// session makes from it, stays exact in a double, and the chains' steps stay
// on num::round2's fast branch (|x * 100| < 2**50). With every amount at most
// this cap, a step rounds only values
// of at most 14/3 of it: a balance that passes the loop test lies between
// initial_balance - max_loss and initial_balance + goal (each at most 2 caps
// from 0), so its stake is at most goal + max_loss (2 caps), the win's
// credit or payout, 12 * stake / 9, at most 8/3 caps, and a balance after a
// win, or a peak, at most 2 + 8/3 caps.
inline constexpr double kLargestAmount = 1e12;
inline constexpr double kLargestStepped = 5 * kLargestAmount;  // above 14/3 caps, for the doubles' rounding
static_assert(kLargestStepped * 100 < num::kTwo50, "the chains' round2 stays on its fast branch");

// An amount as Python would compute with it: an int (magnitude at most 1e12,
// so every int the session makes stays exact in a double) or a finite float
// of at most 1e12. Ints, floats and their subclasses are taken by value; an
// object with __index__ counts as the int it gives; bool is refused.
struct Amount {
    double value = 0;
    bool is_int = false;
};

bool read_amount(PyObject* o, const char* name, Amount& out);

// A balance a session holds: as an amount, of at most kLargestStepped in
// magnitude (no balance of a session of amounts within the cap is larger).
bool read_balance(PyObject* o, Amount& out);

// An amount that must be greater than 0.
bool read_base_unit(PyObject* o, Amount& out);

// A list of ints, each at least 1. Checked here, not copied: the stakes are
// made from the list later, and only as far as a session can go.
bool read_progression(PyObject* o);

// Item i (below the list's length) of a progression read_progression took,
// as a plain int, checked again: a later argument's __index__ may have
// changed the list meanwhile. Null with the error set.
py::Ref progression_item(PyObject* progression, Py_ssize_t i);

// A positive int.
bool read_max_states(PyObject* o, std::uint64_t& out);

// cancel: None, or an object with an is_set() method (a threading.Event); `is_set` is
// then its bound method, asked before a solve and at its pauses. TypeError otherwise.
bool read_cancel(PyObject* o, py::Ref& is_set);

}  // namespace tg::odds
