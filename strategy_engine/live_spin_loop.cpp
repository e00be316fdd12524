// The heart of a live session: the start-up observation of the table's recent
// results, then the betting loop: bet while betting is open, settle when the
// round is decided, move the progression and re-rank the streets, one second
// per pass, until the goal, the loss floor or the table limit stops it.
#include "bet_placement.hpp"
#include "live_session.hpp"
#include "pynum.hpp"
#include "thread_turns.hpp"

namespace tg::live {

namespace {

// The street of a number: (n - 1) // 3 + 1, the interpreter's way.
py::Ref street_of(PyObject* n) {
    py::Ref one = int_obj(1);
    if (!one) return {};
    py::Ref three = int_obj(3);
    if (!three) return {};
    py::Ref less = py::Ref::steal(PyNumber_Subtract(n, one.get()));
    if (!less) return {};
    py::Ref row = py::Ref::steal(PyNumber_FloorDivide(less.get(), three.get()));
    if (!row) return {};
    return py::Ref::steal(PyNumber_Add(row.get(), one.get()));
}

// tally[street] += 1; a street that is not a tally key raises KeyError.
bool count_win(Session& s, PyObject* number) {
    py::Ref street = street_of(number);
    if (!street) return false;
    PyObject* tally = s.winning_streets_counter.get();
    py::Ref count = py::Ref::steal(PyObject_GetItem(tally, street.get()));
    if (!count) return false;
    py::Ref one = int_obj(1);
    if (!one) return false;
    py::Ref raised = py::Ref::steal(PyNumber_InPlaceAdd(count.get(), one.get()));
    return raised && PyObject_SetItem(tally, street.get(), raised.get()) == 0;
}

// tally[street] = max(tally.values()) + 1: the latest winning street goes to
// the top. Only the twelve streets the tally was made with may change: any
// other street raises KeyError as the history read does, and the tally stays.
bool raise_to_top(Session& s, PyObject* number) {
    PyObject* tally = s.winning_streets_counter.get();
    py::Ref max = builtin("max");
    if (!max) return false;
    py::Ref values = call_method(tally, "values", {});
    if (!values) return false;
    py::Ref highest = call(max.get(), {values.get()});
    if (!highest) return false;
    py::Ref one = int_obj(1);
    if (!one) return false;
    py::Ref top = py::Ref::steal(PyNumber_Add(highest.get(), one.get()));
    if (!top) return false;
    py::Ref street = street_of(number);
    if (!street) return false;
    py::Ref known = py::Ref::steal(PyObject_GetItem(tally, street.get()));
    if (!known) return false;
    return PyObject_SetItem(tally, street.get(), top.get()) == 0;
}

int is_nonzero(PyObject* number) {
    py::Ref zero = int_obj(0);
    if (!zero) return -1;
    return compare(number, zero.get(), Py_NE);
}

// Reads result_check(casino, table, i) into s.result.
bool read_result(Session& s, long i) {
    py::Ref index = int_obj(i);
    if (!index) return false;
    s.result = at_table(s, "result_check", index.get());
    return static_cast<bool>(s.result);
}

// The three terms of the loop's condition, left to right, stopping at the
// first false one. The second is also the loss rule of the session result.
int keeps_going(Session& s) {
    py::Ref target = py::Ref::steal(PyNumber_Add(s.initial_balance, s.goal));
    if (!target) return -1;
    int below_goal = compare(s.balance.get(), target.get(), Py_LT);
    if (below_goal <= 0) return below_goal;
    int above_floor = within_loss_floor(s);
    if (above_floor <= 0) return above_floor;
    py::Ref per_street = stake_per_street(s);
    if (!per_street) return -1;
    py::Ref limit = table_limit(s);
    if (!limit) return -1;
    return compare(per_street.get(), limit.get(), Py_LE);
}

bool update_chart(Session& s) {
    if (!have_chart(s)) return false;
    py::Ref update = attr(s.chart.get(), "update_graph");
    if (!update) return false;
    py::Ref name = text("Tollgrave");
    if (!name) return false;
    py::Ref stake = num::round2(s.bet_amount.get());
    if (!stake) return false;
    if (!call(update.get(), {name.get(), s.spins.get(), s.balances.get(), stake.get()})) {
        return false;
    }
    return static_cast<bool>(call_method(s.chart.get(), "keep_alive", {}));
}

bool bet(Session& s) {
    py::Ref x = int_obj(s.spin - 1);
    if (!x || PyList_Append(s.spins.get(), x.get()) < 0) return false;
    if (PyList_Append(s.balances.get(), s.balance.get()) < 0) return false;
    if (s.win_on_first != 1) {
        int live = PyObject_IsTrue(s.liveStats);
        if (live < 0 || (live && !update_chart(s))) return false;
    }
    if (!place_bet(s)) return false;
    py::Ref left = py::Ref::steal(PyNumber_Subtract(s.balance.get(), s.bet_amount.get()));
    if (!left) return false;
    s.balance = num::round2(left.get());
    return static_cast<bool>(s.balance);
}

bool settle_win(Session& s) {
    py::Ref nine = int_obj(9);
    if (!nine) return false;
    py::Ref twelve = int_obj(12);
    if (!twelve) return false;
    py::Ref share = py::Ref::steal(PyNumber_TrueDivide(s.bet_amount.get(), nine.get()));
    if (!share) return false;
    py::Ref payout = py::Ref::steal(PyNumber_Multiply(twelve.get(), share.get()));
    if (!payout) return false;
    py::Ref sum = py::Ref::steal(PyNumber_Add(s.balance.get(), payout.get()));
    if (!sum) return false;
    s.balance = num::round2(sum.get());
    if (!s.balance) return false;
    py::Ref peak = num::round2(s.last_balance.get());
    if (!peak) return false;
    int at_peak = compare(s.balance.get(), peak.get(), Py_GE);
    if (at_peak < 0) return false;
    if (at_peak) {
        s.last_balance = num::round2(s.balance.get());
        if (!s.last_balance) return false;
        s.counter = -1;
        s.bet_amount = base_stake(s);
        if (!s.bet_amount) return false;
    }
    return true;
}

// Iterates prog[counter], prog[counter - 1], ..., prog[0], reading each item
// only when asked for it, as a generator expression would.
struct LevelsIter {
    PyObject_HEAD
    PyObject* prog;
    long long next;
};

PyObject* levels_next(PyObject* self) {
    auto* it = reinterpret_cast<LevelsIter*>(self);
    if (it->next < 0) return nullptr;
    py::Ref index = int_obj(it->next--);
    if (!index) return nullptr;
    PyObject* level = PyObject_GetItem(it->prog, index.get());
    if (!level && PyErr_ExceptionMatches(PyExc_StopIteration)) {
        // A generator turns a StopIteration raised in its body into RuntimeError.
        PyObject* stop = PyErr_GetRaisedException();
        PyErr_SetString(PyExc_RuntimeError, "generator raised StopIteration");
        PyObject* error = PyErr_GetRaisedException();
        PyException_SetCause(error, Py_NewRef(stop));
        PyException_SetContext(error, stop);
        PyErr_SetRaisedException(error);
    }
    return level;
}

void levels_dealloc(PyObject* self) {
    auto* it = reinterpret_cast<LevelsIter*>(self);
    PyTypeObject* type = Py_TYPE(self);
    Py_XDECREF(it->prog);
    type->tp_free(self);
    Py_DECREF(type);
}

PyType_Slot kLevelsSlots[] = {
    {Py_tp_iter, reinterpret_cast<void*>(PyObject_SelfIter)},
    {Py_tp_iternext, reinterpret_cast<void*>(levels_next)},
    {Py_tp_dealloc, reinterpret_cast<void*>(levels_dealloc)},
    {0, nullptr},
};

PyType_Spec kLevelsSpec = {"Tollgrave.progression_levels", sizeof(LevelsIter), 0,
                           Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, kLevelsSlots};

py::Ref levels_down_from(PyObject* prog, long long counter) {
    static PyObject* type = nullptr;  // made once, process-wide (module_frame.hpp)
    if (!type) {
        type = PyType_FromSpec(&kLevelsSpec);
        if (!type) return {};
    }
    auto* it = PyObject_New(LevelsIter, reinterpret_cast<PyTypeObject*>(type));
    if (!it) return {};
    it->prog = Py_NewRef(prog);
    it->next = counter;
    return py::Ref::steal(reinterpret_cast<PyObject*>(it));
}

bool settle_loss(Session& s) {
    s.counter += 1;
    py::Ref math = lookup(s.module, "math");
    if (!math) return false;
    py::Ref prod = attr(math.get(), "prod");
    if (!prod) return false;
    py::Ref levels = levels_down_from(s.prog.get(), s.counter);
    if (!levels) return false;
    s.prog_product = call(prod.get(), {levels.get()});
    if (!s.prog_product) return false;
    py::Ref nine = int_obj(9);
    if (!nine) return false;
    py::Ref base = py::Ref::steal(PyNumber_Multiply(nine.get(), s.base_unit));
    if (!base) return false;
    py::Ref stake = py::Ref::steal(PyNumber_Multiply(base.get(), s.prog_product.get()));
    if (!stake) return false;
    s.bet_amount = num::round2(stake.get());
    return static_cast<bool>(s.bet_amount);
}

bool settle(Session& s) {
    s.spin += 1;
    if (!read_result(s, 1)) return false;
    int won = PySequence_Contains(s.winning_numbers.get(), s.result.get());
    if (won < 0) return false;
    if (!(won ? settle_win(s) : settle_loss(s))) return false;
    int hit = is_nonzero(s.result.get());
    if (hit < 0) return false;
    if (hit) {
        if (!raise_to_top(s, s.result.get())) return false;
        if (!select_streets(s)) return false;
    }
    return true;
}

}  // namespace

py::Ref base_stake(Session& s) {
    py::Ref nine = int_obj(9);
    if (!nine) return {};
    py::Ref stake = py::Ref::steal(PyNumber_Multiply(nine.get(), s.base_unit));
    if (!stake) return {};
    return num::round2(stake.get());
}

int within_loss_floor(Session& s) {
    py::Ref left = py::Ref::steal(PyNumber_Subtract(s.balance.get(), s.bet_amount.get()));
    if (!left) return -1;
    py::Ref floor = py::Ref::steal(PyNumber_Subtract(s.initial_balance, s.max_loss));
    if (!floor) return -1;
    return compare(left.get(), floor.get(), Py_GE);
}

bool observe_start(Session& s) {
    int open = ask_table(s, "can_I_bet");
    if (open < 0) return false;
    if (open) {
        for (long i = 1; i <= 13; ++i) {
            if (!read_result(s, i)) return false;
            int hit = is_nonzero(s.result.get());
            if (hit < 0 || (hit && !count_win(s, s.result.get()))) return false;
        }
        if (!select_streets(s)) return false;
    }
    // The round running now goes by without a bet; its number is read once
    // betting reopens, and first counts at the next re-selection.
    if (!at_table(s, "bet_time_closed")) return false;
    open = ask_table(s, "can_I_bet");
    if (open < 0) return false;
    if (open) {
        if (!read_result(s, 1)) return false;
        int hit = is_nonzero(s.result.get());
        if (hit < 0 || (hit && !raise_to_top(s, s.result.get()))) return false;
    }
    return true;
}

bool betting_loop(Session& s) {
    for (;;) {
        // Each pass pauses through the host's time.sleep, which need not let go of the lock.
        if (!pass_turn()) return false;
        int go = keeps_going(s);
        if (go < 0) return false;
        if (!go) return true;

        int open = ask_table(s, "can_I_bet");
        if (open < 0 || (open && !bet(s))) return false;
        s.win_on_first = 0;

        int closed = ask_table(s, "bet_time_closed");
        if (closed < 0) return false;
        if (closed) {
            int next_open = ask_table(s, "can_I_bet");
            if (next_open < 0 || (next_open && !settle(s))) return false;
        }
        if (!pause_int(s, 1)) return false;
    }
}

}  // namespace tg::live
