// The checks on what a caller hands the solver: numbers, a progression, a cap.
// Each returns false with TypeError or ValueError set, naming the argument.
#pragma once

#include "py_ref.hpp"

#include <cstdint>
#include <vector>

namespace tg::odds {

// An amount as Python would compute with it: an int (magnitude at most 1e12,
// so every int the session makes stays exact in a double) or a finite float
// of at most 1e12. Ints, floats and their subclasses are taken by value; an
// object with __index__ counts as the int it gives; bool is refused.
struct Amount {
    double value = 0;
    bool is_int = false;
    py::Ref object;  // the plain int or float of that value
};

bool read_amount(PyObject* o, const char* name, Amount& out);

// An amount that must be greater than 0.
bool read_base_unit(PyObject* o, Amount& out);

// A list of ints, each at least 1; copied as plain ints.
bool read_progression(PyObject* o, std::vector<py::Ref>& out);

// A positive int.
bool read_max_states(PyObject* o, std::uint64_t& out);

}  // namespace tg::odds
