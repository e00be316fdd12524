// The Tollgrave module: its import table, run at load, and the table of the
// nine functions bound after it, on the shared module frame.
#include "functions.hpp"
#include "module_frame.hpp"
#include "thread_turns.hpp"

namespace {

using py::frame::Import;
using py::frame::keywords_function;
using py::frame::one_arg_function;

// These signatures are constexpr because kFunctions passes them as template arguments, which must
// be compile-time constants. Each pairs a function name with its parameter names in positional
// order, so reordering a list changes which argument lands where.
constexpr auto kReadData = py::frame::signature("read_data_from_file", {"file_path"});
constexpr auto kProcessData = py::frame::signature("process_data", {"data"});
constexpr auto kTopNine = py::frame::signature("top_nine_streets", {"dictionnary"});
constexpr auto kFlatNumbers = py::frame::signature("get_flat_numbers_from_streets", {"street_list"});
constexpr auto kStrategy = py::frame::signature(
    "Tollgrave_Strategy", {"casino", "table", "currency", "base_unit", "initial_balance", "goal",
                           "max_loss", "number", "to_addr", "version", "liveStats"});
constexpr auto kBetAmount = py::frame::signature(
    "find_bet_amount", {"Level", "prog", "base_unit", "mode", "balance", "initial_balance_1"});
constexpr auto kSimulator = py::frame::signature(
    "Tollgrave_Simulator", {"base_unit", "initial_balance", "goal", "max_loss"});
constexpr auto kPercentage = py::frame::signature(
    "Tollgrave_Percentage", {"base_unit", "initial_balance", "goal", "max_loss"});
constexpr auto kOptimal = py::frame::signature(
    "Tollgrave_Optimal_Base_Unit",
    {"casino", "table", "currency", "initial_balance", "goal", "max_loss"});

// The one documented function; the others' __doc__ is None.
constexpr char kFlatNumbersDoc[] =
    "\n    Given a list of street numbers, return a flat list of all corresponding roulette "
    "numbers.\n    ";

// In the order of tg::Fn.
PyMethodDef kFunctions[] = {
    one_arg_function<kReadData, tg::read_data_from_file>(),
    one_arg_function<kProcessData, tg::process_data>(),
    one_arg_function<kTopNine, tg::top_nine_streets>(),
    one_arg_function<kFlatNumbers, tg::get_flat_numbers_from_streets, kFlatNumbersDoc>(),
    keywords_function<kStrategy, tg::Tollgrave_Strategy>(),
    keywords_function<kBetAmount, tg::find_bet_amount>(),
    keywords_function<kSimulator, tg::Tollgrave_Simulator>(),
    keywords_function<kPercentage, tg::Tollgrave_Percentage>(),
    keywords_function<kOptimal, tg::Tollgrave_Optimal_Base_Unit>(),
};

// Each row gives a module, the name it is bound to and the names taken from it: tkinter with tk
// acts as "import tkinter as tk", while a null binding with a list acts as "from PIL import Image,
// ImageTk". Bound names matter beyond this table: settle_loss looks up math in the module by name
// at each loss.
const Import kImports[] = {
    {"Spindrel", "Spindrel", {}},
    {"time", "time", {}},
    {"datetime", nullptr, {"datetime"}},
    {"os", "os", {}},
    {"Quantara", "Quantara", {}},
    {"tkinter", "tk", {}},
    {"tkinter", nullptr, {"messagebox"}},
    {"imageio.v3", "iio", {}},
    {"pyautogui", "pyautogui", {}},
    {"json", "json", {}},
    {"pynput.mouse", nullptr, {"Button", "Controller", "Listener"}},
    {"PIL", nullptr, {"Image", "ImageTk"}},
    {"numpy", "np", {}},
    {"Veltrace", "Veltrace", {}},
    {"re", "re", {}},
    {"math", "math", {}},
    {"random", "random", {}},
    {"decimal", nullptr, {"Decimal"}},
    {"collections", nullptr, {"Counter"}},
    {"threading", "threading", {}},
};

// Ignores the module object and hands the result of keep_switch_interval straight back, so a false
// there is a false here.
bool rest_of_body(PyObject*) { return tg::detail::keep_switch_interval(); }

const py::frame::Definition kDefinition{
    "Tollgrave", kImports, kFunctions, rest_of_body, "Tollgrave is already loaded in this process"};

}  // namespace

// Compares the C entry point rather than the name, so a Python function rebound under the same
// name gives false. NameCache::holds_own caches this answer.
bool tg::is_own_builtin(PyObject* obj, Fn fn) {
    // The type check must come first, since PyCFunction_GET_FUNCTION reads the object without
    // checking it.
    return PyCFunction_Check(obj) &&
           PyCFunction_GET_FUNCTION(obj) == kFunctions[static_cast<int>(fn)].ml_meth;
}

// The pointer belongs to the method table, so callers must not free it.
const char* tg::function_name(Fn fn) { return kFunctions[static_cast<int>(fn)].ml_name; }

// The import system finds this symbol by name, so the suffix after PyInit_ must stay equal to the
// module's name.
PyMODINIT_FUNC PyInit_Tollgrave(void) { return py::frame::Module<kDefinition>::init(); }
