// The nine module functions, as their C++ bodies see them: the module object
// and the bound arguments (borrowed), returning a new reference or NULL with
// an exception set. module.cpp turns them into built-in function objects.
#pragma once

#include "py_ref.hpp"

namespace tg {

// Position of each function in the module's function table.
enum class Fn {
    read_data_from_file,
    process_data,
    top_nine_streets,
    get_flat_numbers_from_streets,
    Tollgrave_Strategy,
    find_bet_amount,
    Tollgrave_Simulator,
    Tollgrave_Percentage,
    Tollgrave_Optimal_Base_Unit,
};

// True when `obj` is this module's own built-in for `fn` (not a replacement
// the host bound in its place), so the caller may run the C++ body directly.
bool is_own_builtin(PyObject* obj, Fn fn);

// The module-level name of `fn`.
const char* function_name(Fn fn);

PyObject* read_data_from_file(PyObject* module, PyObject* file_path);
PyObject* process_data(PyObject* module, PyObject* data);
PyObject* top_nine_streets(PyObject* module, PyObject* dictionnary);
PyObject* get_flat_numbers_from_streets(PyObject* module, PyObject* street_list);

// args: casino, table, currency, base_unit, initial_balance, goal, max_loss,
//       number, to_addr, version, liveStats
PyObject* Tollgrave_Strategy(PyObject* module, PyObject* const* args);
// args: Level, prog, base_unit, mode, balance, initial_balance_1
PyObject* find_bet_amount(PyObject* module, PyObject* const* args);
// args: base_unit, initial_balance, goal, max_loss
PyObject* Tollgrave_Simulator(PyObject* module, PyObject* const* args);
// args: base_unit, initial_balance, goal, max_loss
PyObject* Tollgrave_Percentage(PyObject* module, PyObject* const* args);
// args: casino, table, currency, initial_balance, goal, max_loss
PyObject* Tollgrave_Optimal_Base_Unit(PyObject* module, PyObject* const* args);

}  // namespace tg
