// The tollgrave_odds module on the shared module frame: its functions, its
// constants, and the rest of its body, which makes the three result types.
#include "ceiling_odds.hpp"
#include "estimate.hpp"
#include "module_frame.hpp"
#include "odds_functions.hpp"
#include "arguments.hpp"
#include "results.hpp"

namespace {

using py::frame::keywords_function;
using tg::odds::ModuleTypes;

// Made once: the frame loads the module once per process (module_frame.hpp).
ModuleTypes g_types{};

// The default shown in the signature comes from the constant that read_cap falls back on when the
// argument is NULL, so the text and the behaviour change together.
constexpr py::frame::KeywordOnly kMaxStates{"max_states",
                                            py::frame::kDecimal<tg::odds::kDefaultMaxStates>.data()};

constexpr auto kSimulatorOdds = py::frame::signature(
    "simulator_odds", {"base_unit", "initial_balance", "goal", "max_loss"}, {kMaxStates});
// This string is only the signature's text. An omitted drop_below reaches read_drop_below as NULL
// and becomes 0 there, which selects the exact Solver over the BoundedSolver, so a new default has
// to be set in both places.
constexpr py::frame::KeywordOnly kDropBelow{"drop_below", "0.0"};
// Passing None and leaving start out mean the same: read_start clears the optional in both cases.
constexpr py::frame::KeywordOnly kStart{"start", "None"};
// Same keyword as kMaxStates with a much lower default, 1,000,000 against 20,000,000, because the
// ceiling solve has its own cap.
constexpr py::frame::KeywordOnly kCeilingMaxStates{"max_states",
                                                   py::frame::kDecimal<tg::odds::kCeilingMaxStates>.data()};

constexpr auto kSessionOdds = py::frame::signature(
    "session_odds", {"base_unit", "initial_balance", "goal", "max_loss", "progression", "max_street_stake"},
    {kMaxStates, kDropBelow, kStart});
constexpr py::frame::KeywordOnly kChips{"chips", "None"};
constexpr py::frame::KeywordOnly kCancel{"cancel", "None"};
// The order of names fixes the slots the body receives: four positional arguments in 0 to 3, then
// max_states in 4, chips in 5 and cancel in 6. ceiling_body passes a + 4 as the keywords, so
// another positional argument would have to move that offset too.
constexpr auto kCeilingOdds = py::frame::signature(
    "ceiling_odds", {"initial_balance", "goal", "max_loss", "max_street_stake"}, {kCeilingMaxStates, kChips, kCancel});
constexpr auto kSessionStake = py::frame::signature("session_stake", {"base_unit", "progression", "losses"});
// session_stop reads these eight by index: progression is 4, balance 6 and losses 7. Reordering
// the names here without changing the indices there would mix up the amounts.
constexpr auto kSessionStop = py::frame::signature(
    "session_stop", {"base_unit", "initial_balance", "goal", "max_loss", "progression", "max_street_stake",
                     "balance", "losses"});

constexpr char kSimulatorOddsDoc[] =
    "Exact odds of one Tollgrave_Simulator session on a fair 37-pocket wheel.\n\n"
    "Walks every state the simulator can reach and solves the chain; 100 * win is\n"
    "the value Tollgrave_Percentage estimates. StateLimitError past max_states.";
constexpr char kSessionOddsDoc[] =
    "Exact odds of a live session's ledger on a fair 37-pocket wheel.\n\n"
    "The stakes follow `progression` (a list of positive ints, then doubling);\n"
    "max_street_stake is the table's limit per street. StateLimitError past max_states.\n"
    "drop_below leaves out the states whose chance is below it (their chance is\n"
    "`dropped`, so each result lies in a proven interval); start=(balance, peak,\n"
    "level) asks from a session's current state (level -1: the base stake).";
constexpr char kCeilingOddsDoc[] =
    "The best chance of reaching the goal over every sequence of nine-street bets.\n\n"
    "A bet of a cents per street (up to max_street_stake) costs 9a, wins with\n"
    "27 of 37 pockets and returns 12a, and may be placed while the balance stays\n"
    "at or above initial_balance - max_loss. Amounts in whole cents. The bets are\n"
    "every whole cent, or with chips (chip values) the sums of them. policy holds\n"
    "the best bet at every balance, as breakpoints. StateLimitError past max_states\n"
    "balances; SolveCancelled once cancel.is_set() (asked about every 50 ms).";
// For example, base_unit 1 with progression [3] gives 9 after no loss, 27 after one and 54 after
// two, the last step being a doubling.
constexpr char kSessionStakeDoc[] =
    "The live session's stake after `losses` losses in a row (0: the base stake).\n\n"
    "round(9 * base_unit * product, 2), the product of the multipliers of the levels\n"
    "lost, the progression's then doublings; None past the last doubling.";
// A losses count past the last doubling raises ValueError here, where session_stake returns None,
// since None from this function already says that the session goes on.
constexpr char kSessionStopDoc[] =
    "The live session's loop test at `balance`, its stake that after `losses` losses.\n\n"
    "None while the session goes on; else (why, result, stake_per_street): why is the\n"
    "first term that fails, \"goal\", \"loss floor\" or \"street limit\", and result the\n"
    "session's result on stopping there: \"Won\", \"Lost\", \"Table Limit\" or \"Tied\".";

PyObject* simulator_body(PyObject*, PyObject* const* a) { return tg::odds::simulator_odds(g_types, a, a[4]); }
PyObject* session_body(PyObject*, PyObject* const* a) { return tg::odds::session_odds(g_types, a, a + 6); }
PyObject* ceiling_body(PyObject*, PyObject* const* a) { return tg::odds::ceiling_odds(g_types, a, a + 4); }
PyObject* stake_body(PyObject*, PyObject* const* a) { return tg::odds::session_stake(a); }
PyObject* stop_body(PyObject*, PyObject* const* a) { return tg::odds::session_stop(a); }

// Each row joins a signature, a body and a docstring. The bodies all have the same C type, so the
// compiler accepts a body paired with another function's signature, and it would then read the
// wrong slots.
PyMethodDef kFunctions[] = {
    keywords_function<kSimulatorOdds, simulator_body, kSimulatorOddsDoc>(),
    keywords_function<kSessionOdds, session_body, kSessionOddsDoc>(),
    keywords_function<kSessionStake, stake_body, kSessionStakeDoc>(),
    keywords_function<kSessionStop, stop_body, kSessionStopDoc>(),
    keywords_function<kCeilingOdds, ceiling_body, kCeilingOddsDoc>(),
};

// PyModule_AddObjectRef takes a reference of its own, so v releases its one on success and failure
// alike. On false a Python exception is set.
bool add_constant(PyObject* module, const char* name, long long value) {
    py::Ref v = py::Ref::steal(PyLong_FromLongLong(value));
    return v && PyModule_AddObjectRef(module, name, v.get()) == 0;
}

// Fills g_types, which the solving functions use without a null check: run_solve, for one, hands
// state_limit_error straight to PyErr_Format. Every failure returns false with the Python
// exception still set.
bool rest_of_body(PyObject* module) {
    if (PyModule_SetDocString(module, "Exact odds of Tollgrave sessions on a fair 37-pocket wheel.") < 0) {
        return false;
    }
    // What the host shows and checks by, so that it copies none of them.
    if (!add_constant(module, "RUNS_PER_ESTIMATE", tg::core::kRunsPerEstimate) ||
        !add_constant(module, "LARGEST_AMOUNT", static_cast<long long>(tg::odds::kLargestAmount)) ||
        !add_constant(module, "DEFAULT_MAX_STATES", static_cast<long long>(tg::odds::kDefaultMaxStates))) {
        return false;
    }
    // Each type is made at most once: an import that fails after making one,
    // when tried again, adds the same type rather than leaking it for another.
    if (!g_types.simulator_odds) g_types.simulator_odds = tg::odds::new_simulator_odds_type();
    // PyModule_AddType names the attribute after the last part of the type's own name, so no name
    // is given here. It takes its own reference, and g_types keeps the first.
    if (!g_types.simulator_odds || PyModule_AddType(module, g_types.simulator_odds) < 0) return false;
    if (!g_types.session_odds) g_types.session_odds = tg::odds::new_session_odds_type();
    if (!g_types.session_odds || PyModule_AddType(module, g_types.session_odds) < 0) return false;
    if (!g_types.ceiling_odds) g_types.ceiling_odds = tg::odds::new_ceiling_odds_type();
    if (!g_types.ceiling_odds || PyModule_AddType(module, g_types.ceiling_odds) < 0) return false;
    // The host tells a solve past its cap from a bad argument by this type, never by the text.
    if (!g_types.state_limit_error) {
        // With ValueError as its base, a caller that catches only ValueError still catches a solve
        // past its cap.
        g_types.state_limit_error = PyErr_NewExceptionWithDoc(
            "tollgrave_odds.StateLimitError",
            "A solve reached more states than its max_states allows (a ValueError).", PyExc_ValueError, nullptr);
    }
    // The module gets a second reference. The one in g_types stays, so the solver can still raise
    // this type if Python code deletes the attribute.
    if (!g_types.state_limit_error || PyModule_AddObjectRef(module, "StateLimitError", g_types.state_limit_error) < 0) {
        return false;
    }
    if (!g_types.solve_cancelled) {
        // The base is Exception, not ValueError, so a handler for bad arguments or for the state
        // cap doesn't swallow a cancelled solve.
        g_types.solve_cancelled = PyErr_NewExceptionWithDoc(
            "tollgrave_odds.SolveCancelled", "A solve stopped early because its cancel flag was set.",
            PyExc_Exception, nullptr);
    }
    return g_types.solve_cancelled && PyModule_AddObjectRef(module, "SolveCancelled", g_types.solve_cancelled) == 0;
}

const py::frame::Definition kDefinition{"tollgrave_odds", {}, kFunctions, rest_of_body,
                                        "tollgrave_odds is already loaded in this process"};

}  // namespace

// Python's import looks for PyInit_ followed by the module's name, so this suffix and the name in
// kDefinition must change together. It stands outside the unnamed namespace because it has to be
// exported from the library.
PyMODINIT_FUNC PyInit_tollgrave_odds(void) { return py::frame::Module<kDefinition>::init(); }
