// The Tollgrave module: its import table, run at load, and the table of the
// nine functions bound after it, on the shared module frame.
#include "functions.hpp"
#include "module_frame.hpp"

namespace {

using py::frame::Import;
using py::frame::keywords_function;
using py::frame::one_arg_function;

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

// In the order of tg::Fn. __doc__ stays None but for the one documented sentence.
PyMethodDef kFunctions[] = {
    one_arg_function<tg::read_data_from_file>("read_data_from_file",
                                              "read_data_from_file($module, file_path, /)\n--\n\n"),
    one_arg_function<tg::process_data>("process_data", "process_data($module, data, /)\n--\n\n"),
    one_arg_function<tg::top_nine_streets>("top_nine_streets",
                                           "top_nine_streets($module, dictionnary, /)\n--\n\n"),
    one_arg_function<tg::get_flat_numbers_from_streets>(
        "get_flat_numbers_from_streets",
        "get_flat_numbers_from_streets($module, street_list, /)\n--\n\n"
        "\n    Given a list of street numbers, return a flat list of all corresponding roulette "
        "numbers.\n    "),
    keywords_function<kStrategy, tg::Tollgrave_Strategy>(
        "Tollgrave_Strategy($module, casino, table, currency, base_unit, initial_balance, goal, "
        "max_loss, number, to_addr, version, liveStats)\n--\n\n"),
    keywords_function<kBetAmount, tg::find_bet_amount>(
        "find_bet_amount($module, Level, prog, base_unit, mode, balance, initial_balance_1)\n--\n\n"),
    keywords_function<kSimulator, tg::Tollgrave_Simulator>(
        "Tollgrave_Simulator($module, base_unit, initial_balance, goal, max_loss)\n--\n\n"),
    keywords_function<kPercentage, tg::Tollgrave_Percentage>(
        "Tollgrave_Percentage($module, base_unit, initial_balance, goal, max_loss)\n--\n\n"),
    keywords_function<kOptimal, tg::Tollgrave_Optimal_Base_Unit>(
        "Tollgrave_Optimal_Base_Unit($module, casino, table, currency, initial_balance, goal, "
        "max_loss)\n--\n\n"),
};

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

const py::frame::Definition kDefinition{
    "Tollgrave", kImports, kFunctions, nullptr, "Tollgrave is already loaded in this process"};

}  // namespace

bool tg::is_own_builtin(PyObject* obj, Fn fn) {
    return PyCFunction_Check(obj) &&
           PyCFunction_GET_FUNCTION(obj) == kFunctions[static_cast<int>(fn)].ml_meth;
}

PyMODINIT_FUNC PyInit_Tollgrave(void) { return py::frame::Module<kDefinition>::init(); }
