#include "ceiling_odds.hpp"

#include "arguments.hpp"
#include "ceiling.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <new>
#include <vector>

namespace tg::odds {

namespace {

PyStructSequence_Field kFields[] = {
    {"chance", "best chance of reaching the goal over every sequence of nine-street bets"},
    {"first_bet_per_street", "what the best policy bets per street from the start (0: no bet can be placed)"},
    {"states", "number of balances (in cents) solved"},
    {"policy", "list of (balance, bet per street) breakpoints, ascending: each bet holds from its balance "
               "up to the next one listed (0: no bet); from the loss floor to the target"},
    {nullptr, nullptr},
};

PyStructSequence_Desc kDesc = {
    "tollgrave_odds.CeilingOdds",
    "The best chance of reaching the goal that any sequence of nine-street bets has.",
    kFields,
    3,
};

// An amount of whole cents, as cents.
bool read_cents(PyObject* o, const char* name, std::int64_t& out) {
    Amount a;
    if (!read_amount(o, name, a)) return false;
    // 0.29 * 100 gives 28.999999999999996, which rounds to 29 and passes; 1.005 comes out about
    // half a cent from 100 and is refused. The relative part matters for large amounts: near 1e14
    // cents neighbouring doubles are about 0.016 apart, far more than 1e-6.
    const double cents = std::round(a.value * 100.0);
    // x * 100 of an amount of whole cents is off by a few units in its last place at most
    if (std::fabs(cents - a.value * 100.0) > 1e-6 + 4.5e-16 * std::fabs(cents)) {
        PyErr_Format(PyExc_ValueError, "%s must be a whole number of cents, got %R", name, o);
        return false;
    }
    out = static_cast<std::int64_t>(cents);
    return true;
}

// chips: None (every whole cent), or a list or tuple of chip values, each a
// positive amount of whole cents. Distinct values in cents, ascending.
bool read_chips(PyObject* o, std::vector<std::int64_t>& out) {
    out.clear();
    if (!o || o == Py_None) return true;
    if (!PyList_Check(o) && !PyTuple_Check(o)) {
        PyErr_Format(PyExc_TypeError, "chips must be a list or tuple of chip values, got %.100s", Py_TYPE(o)->tp_name);
        return false;
    }
    // A copy: an item's __index__ could change the list under the loop.
    py::Ref items = py::Ref::steal(PySequence_Tuple(o));
    if (!items) return false;
    const Py_ssize_t n = PyTuple_GET_SIZE(items.get());
    if (n == 0) {
        PyErr_SetString(PyExc_ValueError, "chips must hold at least one chip value (None: every whole cent)");
        return false;
    }
    for (Py_ssize_t i = 0; i < n; ++i) {
        std::int64_t c;
        if (!read_cents(PyTuple_GET_ITEM(items.get(), i), "a chip value", c)) return false;
        if (c <= 0) {
            PyErr_Format(PyExc_ValueError, "a chip value must be greater than 0, got %R", PyTuple_GET_ITEM(items.get(), i));
            return false;
        }
        out.push_back(c);
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    if (out.size() > kMostChips) {
        PyErr_Format(PyExc_ValueError, "chips holds %zu distinct values, more than %zu", out.size(), kMostChips);
        return false;
    }
    return true;
}

// cancel: None, or an object whose is_set() says when to stop (a threading.Event).
bool read_cancel(PyObject* o, py::Ref& is_set) {
    if (!o || o == Py_None) return true;
    is_set = py::Ref::steal(PyObject_GetAttrString(o, "is_set"));
    if (!is_set || !PyCallable_Check(is_set.get())) {
        PyErr_Clear();
        PyErr_Format(PyExc_TypeError, "cancel must be None or have an is_set() method (a threading.Event), got %.100s",
                     Py_TYPE(o)->tp_name);
        return false;
    }
    return true;
}

// The breakpoints of the policy, in money: a pair where the bet changes, from
// the floor up to the target, where the session is won (no bet from there).
py::Ref policy_list(const core::CeilingQuestion& q, const core::CeilingTable& table) {
    py::Ref list = py::Ref::steal(PyList_New(0));
    if (!list) return {};
    auto add = [&](std::int64_t balance, std::int64_t bet) {
        py::Ref pair = py::Ref::steal(Py_BuildValue("(dd)", static_cast<double>(balance) / 100.0,
                                                    static_cast<double>(bet) / 100.0));
        return pair && PyList_Append(list.get(), pair.get()) == 0;
    };
    for (std::size_t i = 0; i < table.bet.size(); ++i) {
        if (i > 0 && table.bet[i] == table.bet[i - 1]) continue;
        if (!add(q.floor + static_cast<std::int64_t>(i), table.bet[i])) return {};
    }
    if ((table.bet.empty() || table.bet.back() != 0) && !add(q.target, 0)) return {};
    return list;
}

}  // namespace

PyTypeObject* new_ceiling_odds_type() { return PyStructSequence_NewType(&kDesc); }

PyObject* ceiling_odds(const ModuleTypes& types, PyObject* const* args, PyObject* const* keywords) {
    std::int64_t balance, goal, loss, limit;
    std::uint64_t max_states = kCeilingMaxStates;
    std::vector<std::int64_t> chips;
    py::Ref is_set;
    if (!read_cents(args[0], "initial_balance", balance) || !read_cents(args[1], "goal", goal) ||
        !read_cents(args[2], "max_loss", loss) || !read_cents(args[3], "max_street_stake", limit) ||
        (keywords[0] && !read_max_states(keywords[0], max_states)) || !read_chips(keywords[1], chips) ||
        !read_cancel(keywords[2], is_set)) {
        return nullptr;
    }
    if (goal <= 0 || loss < 0 || limit <= 0) {
        PyErr_SetString(PyExc_ValueError, "goal and max_street_stake must be greater than 0, max_loss at least 0");
        return nullptr;
    }
    const core::CeilingQuestion q{balance, balance + goal, balance - loss, limit, std::move(chips)};
    const std::uint64_t states = core::ceiling_states(q);
    if (states > max_states) {
        PyErr_Format(types.state_limit_error,
                     "the ceiling spans %llu balances in cents, more than max_states=%llu; raise max_states",
                     static_cast<unsigned long long>(states), static_cast<unsigned long long>(max_states));
        return nullptr;
    }
    core::CeilingAnswer answer{};
    core::CeilingTable table;
    enum class Stop { none, error_set, cancelled, no_memory } stop = Stop::none;
    // Without the interpreter lock throughout; taken back about every 50 ms
    // to let a signal handler run (Ctrl-C stops a long solve) and to ask the
    // cancel flag.
    PyThreadState* saved = PyEval_SaveThread();
    auto keep_going = [&] {
        PyEval_RestoreThread(saved);
        bool go = PyErr_CheckSignals() == 0;
        if (!go) stop = Stop::error_set;
        if (go && is_set) {
            py::Ref flag = py::Ref::steal(PyObject_CallNoArgs(is_set.get()));
            const int set = flag ? PyObject_IsTrue(flag.get()) : -1;
            if (set != 0) {
                go = false;
                stop = set < 0 ? Stop::error_set : Stop::cancelled;
            }
        }
        saved = PyEval_SaveThread();
        return go;
    };
    try {
        answer = core::solve_ceiling(q, max_states, keep_going, &table);
    } catch (const core::CeilingStopped&) {
        // stop says why
    } catch (const std::bad_alloc&) {
        stop = Stop::no_memory;
    }
    PyEval_RestoreThread(saved);
    switch (stop) {
        case Stop::error_set: return nullptr;  // the handler's or is_set's exception
        case Stop::cancelled:
            PyErr_SetString(types.solve_cancelled, "the ceiling's solve was cancelled");
            return nullptr;
        case Stop::no_memory: return PyErr_NoMemory();
        case Stop::none: break;
    }
    py::Ref policy = policy_list(q, table);
    if (!policy) return nullptr;
    py::Ref r = py::Ref::steal(PyStructSequence_New(types.ceiling_odds));
    if (!r) return nullptr;
    PyObject* items[] = {PyFloat_FromDouble(answer.chance),
                         PyFloat_FromDouble(static_cast<double>(answer.first_bet) / 100.0),
                         PyLong_FromUnsignedLongLong(answer.states), policy.release()};
    bool ok = true;
    for (Py_ssize_t i = 0; i < 4; ++i) {
        if (!items[i]) {
            ok = false;
        } else {
            PyStructSequence_SetItem(r.get(), i, items[i]);  // steals
        }
    }
    return ok ? r.release() : nullptr;
}

}  // namespace tg::odds
