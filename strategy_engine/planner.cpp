// Planning on simulated sessions: the win-probability estimate over ten
// thousand runs of Tollgrave_Simulator, and the search over the host's
// candidate base units.
#include "estimate.hpp"
#include "names.hpp"
#include "own_function_calls.hpp"
#include "pynum.hpp"
#include "simulator.hpp"
#include "thread_turns.hpp"

namespace tg {

namespace {

// estimate_win_percentage(base_unit, initial_balance, goal, max_loss): the
// share of ten thousand runs that answer "yes", in percent, rounded to two
// decimals. False with an exception set; the runs made so far are dropped.
bool estimate_win_percentage(PyObject* module, const SimulatorArgs& args, double& out) {
    static NameCache simulator_name("Tollgrave_Simulator");  // process-wide (module_frame.hpp)
    PyObject* yes = interned("yes");
    if (!yes) return false;
    PyObject* no = interned("no");
    if (!no) return false;
    const long repetition = core::kRunsPerEstimate;
    long result = 0;
    for (long run = 0; run < repetition; ++run) {
        // a replaced simulator may be C-level too (thread_turns.hpp)
        if (!step()) return false;
        // Resolved for every run: the host may rebind the name at any time.
        py::Ref answer = call_function(
            module, simulator_name, Fn::Tollgrave_Simulator,
            {args.base_unit, args.initial_balance, args.goal, args.max_loss}, Tollgrave_Simulator);
        if (!answer) return false;
        // The own simulator answers with these very words; a replacement's
        // answer is compared as `answer == "yes"`.
        const int reached = answer.get() == yes  ? 1
                            : answer.get() == no ? 0
                                                 : PyObject_RichCompareBool(answer.get(), yes, Py_EQ);
        if (reached < 0) return false;
        result += reached;
    }
    // round(result * 100 / repetition, 2): small ints, so one double division is Python's
    out = num::round2(static_cast<double>(result * 100) / static_cast<double>(repetition));
    return true;
}

// base_unit <= goal, then <= initial_balance, then <= max_loss, stopping at
// the first that does not hold: 1 all hold, 0 not, -1 error.
int within_limits(PyObject* base_unit, PyObject* goal, PyObject* initial_balance, PyObject* max_loss) {
    for (PyObject* limit : {goal, initial_balance, max_loss}) {
        int ok = PyObject_RichCompareBool(base_unit, limit, Py_LE);
        if (ok <= 0) return ok;
    }
    return 1;
}

}  // namespace

PyObject* Tollgrave_Percentage(PyObject* module, PyObject* const* args) {
    if (!print_line("Please wait while calculating the probability ...")) return nullptr;
    double percentage;
    if (!estimate_win_percentage(module, simulator_args(args), percentage)) return nullptr;
    return PyFloat_FromDouble(percentage);
}

PyObject* Tollgrave_Optimal_Base_Unit(PyObject* module, PyObject* const* a) {
    PyObject* casino = a[0];
    PyObject* table = a[1];
    PyObject* currency = a[2];
    PyObject* initial_balance = a[3];
    PyObject* goal = a[4];
    PyObject* max_loss = a[5];

    if (!print_line("Please wait while calculating the optimal base unit ...")) return nullptr;
    // The list of estimates is kept as its largest entry and that entry's
    // first position: every entry is a float and none is NaN, so max() keeps
    // the first of equal largest, list.index finds that one, and a later entry
    // takes over only when it is larger. A search over a long iterable of
    // candidates so holds no list that grows with it.
    std::size_t count = 0;
    std::size_t index = 0;
    double max_percentage = 0.0;

    py::Ref spindrel = lookup(module, "Spindrel");
    if (!spindrel) return nullptr;
    py::Ref get_base_units = attr(spindrel.get(), "get_base_units");
    if (!get_base_units) return nullptr;
    py::Ref base_units = call(get_base_units.get(), {casino, table, currency});
    if (!base_units) return nullptr;

    py::Ref candidates = py::Ref::steal(PyObject_GetIter(base_units.get()));
    if (!candidates) return nullptr;
    while (py::Ref base_unit = py::Ref::steal(PyIter_Next(candidates.get()))) {
        // candidates outside the limits cost no session: a long run of them is a loop without bytecode
        if (!step()) return nullptr;
        int within = within_limits(base_unit.get(), goal, initial_balance, max_loss);
        if (within < 0) return nullptr;
        double percentage = 0.0;  // outside the limits: no session is simulated
        if (within) {
            const SimulatorArgs args{base_unit.get(), initial_balance, goal, max_loss};
            if (!estimate_win_percentage(module, args, percentage)) return nullptr;
        }
        if (count == 0 || percentage > max_percentage) {
            max_percentage = percentage;
            index = count;
        }
        ++count;
    }
    if (PyErr_Occurred()) return nullptr;

    if (count == 0) {
        // The built-in max raises its own ValueError, in this interpreter's words.
        py::Ref max = builtin("max");
        if (!max) return nullptr;
        py::Ref none = py::Ref::steal(PyTuple_New(0));
        if (!none) return nullptr;
        py::Ref r = call(max.get(), {none.get()});
        if (r) PyErr_SetString(PyExc_ValueError, "max() iterable argument is empty");  // a replaced max
        return nullptr;
    }
    py::Ref position = py::Ref::steal(PyLong_FromSize_t(index));
    if (!position) return nullptr;
    py::Ref chosen = py::Ref::steal(PyObject_GetItem(base_units.get(), position.get()));
    if (!chosen) return nullptr;
    py::Ref percentage = py::Ref::steal(PyFloat_FromDouble(max_percentage));
    if (!percentage) return nullptr;
    return PyTuple_Pack(2, chosen.get(), percentage.get());
}

}  // namespace tg
