// Tollgrave_Simulator: one session of the strategy on random spins. Per spin,
// in this order: find_bet_amount for the loop test, Quantara.spin_wheel(),
// find_bet_amount for the stake, the win test 7 <= result <= 33, and on a win
// find_bet_amount once more for the credit. Every use looks its name up anew.
//
// Two engines play the same session. The exact engine works on Python objects
// through the number protocol. The fast engine works in doubles and runs while
// every value is a float or an int that a double holds exactly and while
// find_bet_amount is still the module's own built-in; before any operation it
// cannot vouch for, it hands its state to the exact engine at the start of
// that step, so the session goes on exactly as the exact engine alone plays it.
#include "simulator.hpp"

#include "bet_sizing.hpp"
#include "functions.hpp"
#include "name_cache.hpp"
#include "names.hpp"
#include "pynum.hpp"

#include <bit>
#include <cmath>
#include <cstdint>

// Python's float arithmetic rounds after every operation; a fused multiply-add
// would not.
#if defined(__clang__)
#pragma clang fp contract(off)
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#endif

namespace tg {

namespace {

// The module-level names of a session, resolved at every use (name_cache.hpp).
NameCache g_find_bet_amount("find_bet_amount");
NameCache g_Quantara("Quantara");
NameCache g_spin_wheel("spin_wheel");

// Quantara.spin_wheel(), both names resolved now.
py::Ref spin(PyObject* module) {
    py::Ref quantara = g_Quantara.lookup(module);
    if (!quantara) return {};
    py::Ref wheel = g_spin_wheel.attr(quantara.get());
    if (!wheel) return {};
    return py::Ref::steal(PyObject_Vectorcall(wheel.get(), nullptr, 0, nullptr));
}

// What the fast engine's names resolved to at a count of watched_changes():
// while the count stays, the watched dicts hold the same objects, so the
// same answers hold without asking the caches again.
struct Seen {
    std::uint64_t bet_amount = 0;  // find_bet_amount was the own built-in
    std::uint64_t wheel = 0;       // Quantara was `quantara` and its spin_wheel `spin_wheel`
    PyObject* quantara = nullptr;  // borrowed, both: held by the watched dicts
    PyTypeObject* quantara_type = nullptr;
    PyObject* spin_wheel = nullptr;
};
Seen g_seen;  // shared by all sessions: it is only ever as good as the count it was taken at

// Whether find_bet_amount still holds the own built-in: 1, 0, or -1 (NameError).
inline int own_stake(PyObject* module, Seen& seen) {
    if (seen.bet_amount == watched_changes()) return 1;
    int own = g_find_bet_amount.holds_own(module, Fn::find_bet_amount);
    if (own == 1 && g_find_bet_amount.remembered()) seen.bet_amount = watched_changes();
    return own;
}

inline py::Ref fast_spin(PyObject* module, Seen& seen) {
    // A module's or namespace's dict cannot be replaced, but its class can be
    // reassigned without any dict changing, hence the type test.
    if (seen.wheel == watched_changes() && Py_TYPE(seen.quantara) == seen.quantara_type) {
        py::Ref wheel = py::Ref::borrow(seen.spin_wheel);  // held for the call, as the interpreter does
        return py::Ref::steal(PyObject_Vectorcall(wheel.get(), nullptr, 0, nullptr));
    }
    py::Ref quantara = g_Quantara.lookup(module);
    if (!quantara) return {};
    const bool quantara_remembered = g_Quantara.remembered();
    py::Ref wheel = g_spin_wheel.attr(quantara.get());
    if (!wheel) return {};
    if (quantara_remembered && g_spin_wheel.remembered()) {
        seen.wheel = watched_changes();
        seen.quantara = quantara.get();
        seen.quantara_type = Py_TYPE(quantara.get());
        seen.spin_wheel = wheel.get();
    }
    return py::Ref::steal(PyObject_Vectorcall(wheel.get(), nullptr, 0, nullptr));
}

// 7 <= result <= 33, chained as Python does it: the second comparison only
// when the first holds, each taken by its truth value.
int is_win(PyObject* result) {
    if (PyLong_CheckExact(result) && PyUnstable_Long_IsCompact(reinterpret_cast<PyLongObject*>(result))) {
        const Py_ssize_t v = PyUnstable_Long_CompactValue(reinterpret_cast<PyLongObject*>(result));
        return v >= 7 && v <= 33;
    }
    py::Ref seven = int_obj(7);
    if (!seven) return -1;
    int c = PyObject_RichCompareBool(seven.get(), result, Py_LE);
    if (c <= 0) return c;
    py::Ref top = int_obj(33);
    if (!top) return -1;
    return PyObject_RichCompareBool(result, top.get(), Py_LE);
}

// A base unit of 0 makes every stake 0 and such a session never ends, so a
// session about to draw its first spin with base_unit <= 0 is refused. One
// that ends before its first spin, or fails earlier, does so as it would.
int refuse(PyObject* base_unit) {
    PyErr_Format(PyExc_ValueError, "base_unit must be greater than 0, got %R", base_unit);
    return -1;
}

// 1 when base_unit <= 0 (ValueError set), 0 when it may play, -1 on error.
int refused(PyObject* base_unit) {
    py::Ref zero = int_obj(0);
    if (!zero) return -1;
    int r = PyObject_RichCompareBool(base_unit, zero.get(), Py_LE);
    if (r > 0) refuse(base_unit);
    return r;
}

// A session may be long (or, with a replaced find_bet_amount or wheel, never
// end): now and then let signal handlers run, as the interpreter's own loop
// would, so that Ctrl-C stops it. The count runs on across sessions: an
// estimate of many short sessions on a C-level wheel runs no bytecode either.
// False with the handler's exception set.
std::uint32_t g_spins = 0;
inline bool signals_ok() {
    return (++g_spins & 0xFFFF) != 0 || PyErr_CheckSignals() == 0;
}

// Where a session is taken up: the loop test before a spin, the stake right
// after a spin (result drawn), or the credit of a win (stake already paid).
enum class Step { test, stake, credit };

// ---- the exact engine ----

struct Exact {
    PyObject* base_unit = nullptr;  // the caller's argument, borrowed
    py::Ref initial_balance, max_loss, goal;  // as rounded in the setup
    py::Ref balance, initial_balance_1, Level;
    py::Ref result;  // the spin being settled, when taken up at Step::stake
    bool spun = false;  // a spin was drawn, so base_unit has passed the check
};

// find_bet_amount(Level, 3, base_unit, "Agressive", balance, initial_balance_1)
py::Ref exact_stake(PyObject* module, const Exact& s) {
    py::Ref f = g_find_bet_amount.lookup(module);
    if (!f) return {};
    py::Ref three = int_obj(3);
    PyObject* agressive = interned("Agressive");
    if (!three || !agressive) return {};
    if (is_own_builtin(f.get(), Fn::find_bet_amount)) {
        return bet_amount(module, s.Level.get(), three.get(), s.base_unit, agressive, s.balance.get(),
                          s.initial_balance_1.get());
    }
    PyObject* argv[] = {s.Level.get(), three.get(), s.base_unit, agressive, s.balance.get(),
                        s.initial_balance_1.get()};
    return py::Ref::steal(PyObject_Vectorcall(f.get(), argv, 6, nullptr));
}

int play_exact(PyObject* module, Exact& s, Step step) {
    for (;;) {
        if (step == Step::test) {
            // balance >= (initial_balance - max_loss) + B and balance < initial_balance + goal,
            // evaluated left to right
            py::Ref floor = py::Ref::steal(PyNumber_Subtract(s.initial_balance.get(), s.max_loss.get()));
            if (!floor) return -1;
            py::Ref b = exact_stake(module, s);
            if (!b) return -1;
            py::Ref limit = py::Ref::steal(PyNumber_Add(floor.get(), b.get()));
            if (!limit) return -1;
            int go = PyObject_RichCompareBool(s.balance.get(), limit.get(), Py_GE);
            if (go < 0) return -1;
            if (!go) break;
            py::Ref target = py::Ref::steal(PyNumber_Add(s.initial_balance.get(), s.goal.get()));
            if (!target) return -1;
            go = PyObject_RichCompareBool(s.balance.get(), target.get(), Py_LT);
            if (go < 0) return -1;
            if (!go) break;
            if (!s.spun) {
                if (refused(s.base_unit) != 0) return -1;
                s.spun = true;
            }
            if (!signals_ok()) return -1;
            s.result = spin(module);
            if (!s.result) return -1;
            step = Step::stake;
        }
        if (step == Step::stake) {
            py::Ref b = exact_stake(module, s);
            if (!b) return -1;
            py::Ref left = py::Ref::steal(PyNumber_Subtract(s.balance.get(), b.get()));
            if (!left) return -1;
            s.balance = num::round2(left.get());
            if (!s.balance) return -1;
            int win = is_win(s.result.get());
            if (win < 0) return -1;
            if (!win) {
                py::Ref one = int_obj(1);
                if (!one) return -1;
                s.Level.reset(PyNumber_Add(s.Level.get(), one.get()));
                if (!s.Level) return -1;
                step = Step::test;
                continue;
            }
        }
        // balance + round(12 * B / 9, 2), the sum itself not rounded
        py::Ref b = exact_stake(module, s);
        if (!b) return -1;
        py::Ref twelve = int_obj(12), nine = int_obj(9);
        if (!twelve || !nine) return -1;
        py::Ref t = py::Ref::steal(PyNumber_Multiply(twelve.get(), b.get()));
        if (!t) return -1;
        t.reset(PyNumber_TrueDivide(t.get(), nine.get()));
        if (!t) return -1;
        py::Ref credit = num::round2(t.get());
        if (!credit) return -1;
        s.balance.reset(PyNumber_Add(s.balance.get(), credit.get()));
        if (!s.balance) return -1;
        int up = PyObject_RichCompareBool(s.balance.get(), s.initial_balance_1.get(), Py_GT);
        if (up < 0) return -1;
        if (up) {
            s.Level = int_obj(1);
            if (!s.Level) return -1;
            s.initial_balance_1 = py::Ref::borrow(s.balance.get());
        }
        step = Step::test;
    }
    py::Ref target = py::Ref::steal(PyNumber_Add(s.initial_balance.get(), s.goal.get()));
    if (!target) return -1;
    return PyObject_RichCompareBool(s.balance.get(), target.get(), Py_GE);
}

// ---- the fast engine ----

constexpr double kTwo53 = 9007199254740992.0;

// A number as the session holds it: its value, and whether Python holds it
// as an int (then integral and below 2**53 in magnitude, so the double is
// exact, and comparing it with a float as a double is Python's exact
// comparison) or as a float.
struct Num {
    double v;
    bool is_int;
};

// Python's +, - and * (an int with a float gives a float); false when an int
// result may lie beyond what a double holds exactly. Rounding is monotonic
// and 2**53 is a double, so a true result below 2**53 is the one computed,
// and one at or above it computes to at least 2**53.
inline bool fits(const Num& r) { return !r.is_int || std::fabs(r.v) < kTwo53; }
inline bool add(Num a, Num b, Num& out) {
    out = {a.v + b.v, a.is_int && b.is_int};
    return fits(out);
}
inline bool sub(Num a, Num b, Num& out) {
    out = {a.v - b.v, a.is_int && b.is_int};
    return fits(out);
}
inline bool mul(Num a, Num b, Num& out) {
    out = {a.v * b.v, a.is_int && b.is_int};
    return fits(out);
}
// round(x, 2) of a float. x * 100 rounded to the nearest integer, ties to
// even (the sum with 1.5 * 2**52 lands where doubles are whole numbers), is
// the answer unless x * 100 rounded to a half-integer, where the bits lost in
// x * 100 decide: that case, and large or non-finite x, go to num::round2.
inline double round2(double x) {
    const double hi = x * 100.0;
    if (!(std::fabs(hi) < 1125899906842624.0)) return num::round2(x);  // 2**50
    constexpr double shift = 6755399441055744.0;  // 1.5 * 2**52
    const double r = (hi + shift) - shift;
    const double t = hi - r;
    if (t == 0.5 || t == -0.5) return num::round2(x);
    return std::copysign(r, x) / 100.0;  // round(-0.001, 2) is -0.0
}
// round(x, 2): an int comes back as it is.
inline Num round2(Num a) { return a.is_int ? a : Num{round2(a.v), false}; }

// 2.0 ** k for 0 <= k <= 1023, built from its bits.
inline double pow2(std::int64_t k) { return std::bit_cast<double>(static_cast<std::uint64_t>(1023 + k) << 52); }

// find_bet_amount(Level, 3, u, "Agressive", ...): round(9 * u, 2) at level 1,
// round(9 * 3 * u * 2 ** (Level - 2), 2) above. False leaves it to the exact
// engine: an int stake past 2**53, or a float stake whose power of two Python
// cannot convert to float (it raises OverflowError there).
inline bool stake(Num u, std::int64_t Level, Num& out) {
    Num t;
    if (Level == 1) {
        if (!mul({9.0, true}, u, t)) return false;
        out = round2(t);
        return true;
    }
    const std::int64_t k = Level - 2;
    if (k < 0 || k > (u.is_int ? 52 : 1023)) return false;
    if (!mul({27.0, true}, u, t) || !mul(t, {pow2(k), true}, t)) return false;
    out = round2(t);
    return true;
}

py::Ref to_object(Num x) {
    return py::Ref::steal(x.is_int ? PyLong_FromLongLong(static_cast<long long>(x.v)) : PyFloat_FromDouble(x.v));
}

int play_fast(PyObject* module, PyObject* base_unit, Num u, Num initial_balance,
              Num max_loss, Num goal) {
    Num balance = initial_balance;
    Num initial_balance_1 = initial_balance;
    std::int64_t Level = 1;
    bool spun = false;
    Seen& seen = g_seen;
    py::Ref result;
    Num floor, target, b, limit;
    Step at = Step::test;

    if (!sub(initial_balance, max_loss, floor) || !add(initial_balance, goal, target)) goto hand_over;
    for (;;) {
        at = Step::test;
        switch (own_stake(module, seen)) {
            case -1: return -1;
            case 0: goto hand_over;
        }
        if (!stake(u, Level, b) || !add(floor, b, limit)) goto hand_over;
        if (!(balance.v >= limit.v && balance.v < target.v)) break;

        if (!spun) {
            if (u.v <= 0) return refuse(base_unit);  // false for NaN, as Python's <= is
            spun = true;
        }
        if (!signals_ok()) return -1;
        result = fast_spin(module, seen);
        if (!result) return -1;

        at = Step::stake;
        switch (own_stake(module, seen)) {
            case -1: return -1;
            case 0: goto hand_over;
        }
        Num left;
        if (!sub(balance, b, left)) goto hand_over;  // b: same level, so the stake of the test
        balance = round2(left);
        switch (is_win(result.get())) {
            case -1: return -1;
            case 0: ++Level; continue;
        }

        at = Step::credit;
        switch (own_stake(module, seen)) {
            case -1: return -1;
            case 0: goto hand_over;
        }
        Num t;
        if (!mul({12.0, true}, b, t)) goto hand_over;
        // int / int below 2**53 is one correctly rounded double division in Python too
        balance = {balance.v + round2(t.v / 9.0), false};
        if (balance.v > initial_balance_1.v) {
            Level = 1;
            initial_balance_1 = balance;
        }
    }
    return balance.v >= target.v;

hand_over: {
    // Everything here is as it stood at the start of step `at`.
    Exact s;
    s.base_unit = base_unit;
    s.initial_balance = to_object(initial_balance);
    s.max_loss = to_object(max_loss);
    s.goal = to_object(goal);
    s.balance = to_object(balance);
    s.initial_balance_1 = to_object(initial_balance_1);
    s.Level = py::Ref::steal(PyLong_FromLongLong(Level));
    s.result = std::move(result);
    s.spun = spun;
    if (!s.initial_balance || !s.max_loss || !s.goal || !s.balance || !s.initial_balance_1 || !s.Level) {
        return -1;
    }
    return play_exact(module, s, at);
}
}

inline bool fast_number(PyObject* o, Num& out) {
    if (!num::exact_double(o, &out.v)) return false;
    out.is_int = !PyFloat_CheckExact(o);
    return true;
}

}  // namespace

int simulate_session(PyObject* module, PyObject* const* args) {
    PyObject* base_unit = args[0];

    Num u, ib, g, ml;
    if (fast_number(args[0], u) && fast_number(args[1], ib) && fast_number(args[2], g) &&
        fast_number(args[3], ml)) {
        // initial_balance, initial_balance_1 and balance: round(initial_balance, 2),
        // rounded once more for balance, which changes nothing for an int or a float
        const Num initial_balance = round2(ib);
        const Num max_loss = round2(ml);
        const Num goal = round2(g);
        return play_fast(module, base_unit, u, initial_balance, max_loss, goal);
    }

    Exact s;
    s.base_unit = base_unit;
    s.initial_balance = num::round2(args[1]);
    if (!s.initial_balance) return -1;
    s.initial_balance_1 = py::Ref::borrow(s.initial_balance.get());
    s.balance = num::round2(s.initial_balance.get());
    if (!s.balance) return -1;
    s.max_loss = num::round2(args[3]);
    if (!s.max_loss) return -1;
    s.goal = num::round2(args[2]);
    if (!s.goal) return -1;
    s.Level = int_obj(1);
    if (!s.Level) return -1;
    return play_exact(module, s, Step::test);
}

PyObject* Tollgrave_Simulator(PyObject* module, PyObject* const* args) {
    int yes = simulate_session(module, args);
    if (yes < 0) return nullptr;
    PyObject* answer = interned(yes ? "yes" : "no");
    return answer ? Py_NewRef(answer) : nullptr;
}

}  // namespace tg
