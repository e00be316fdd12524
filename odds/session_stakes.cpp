#include "session_stakes.hpp"

#include "numbers.hpp"
#include "session_rules.hpp"

#include <cmath>
#include <string>

namespace tg::odds {

namespace {

bool too_large(long long losses) {
    PyErr_Format(PyExc_ValueError,
                 "progression: the stake after %lld losses in a row is too large to work with", losses);
    return false;
}

}  // namespace

bool StakeWalk::start(const Amount& u, PyObject* progression) {
    progression_ = progression;
    length_ = static_cast<long long>(PyList_GET_SIZE(progression));
    counter_ = -1;
    // 9 * base_unit: exact as a double for an int of at most 1e12, the int kept an int
    nine_u_ = u.is_int ? py::Ref::steal(PyLong_FromLongLong(9 * static_cast<long long>(u.value)))
                       : py::Ref::steal(PyFloat_FromDouble(9.0 * u.value));
    if (!nine_u_) return false;
    product_ = py::Ref::steal(PyLong_FromLong(1));
    if (!product_) return false;
    two_ = py::Ref::steal(PyLong_FromLong(2));
    if (!two_) return false;
    return make_stake();
}

bool StakeWalk::next() {
    ++counter_;
    const long long at = core::multiplier_at(counter_, length_);
    if (at == core::kNoMultiplier) {
        stake_.reset();
        return true;
    }
    py::Ref m = at == core::kDoubling ? py::Ref::borrow(two_.get()) : progression_item(progression_, at);
    if (!m) return false;
    product_.reset(PyNumber_Multiply(product_.get(), m.get()));
    if (!product_) return false;
    return make_stake();
}

// round(9 * base_unit * product, 2): a float rounds, an int is itself.
bool StakeWalk::make_stake() {
    py::Ref t = py::Ref::steal(PyNumber_Multiply(nine_u_.get(), product_.get()));
    if (!t) return false;
    if (PyFloat_CheckExact(t.get())) t.reset(PyFloat_FromDouble(num::round2(PyFloat_AS_DOUBLE(t.get()))));
    stake_ = std::move(t);
    return static_cast<bool>(stake_);
}

bool stake_figures(PyObject* stake, double& value, double& per_street) {
    if (PyFloat_CheckExact(stake)) {
        value = PyFloat_AS_DOUBLE(stake);
        per_street = core::stake_per_street(value);
        return true;
    }
    value = PyLong_AsDouble(stake);
    if (value == -1.0 && PyErr_Occurred()) {
        PyErr_Clear();
        value = HUGE_VAL;
    }
    if (std::fabs(value) < num::kTwo53) {
        per_street = core::stake_per_street(value);
        return true;
    }
    py::Ref nine = py::Ref::steal(PyLong_FromLong(9));
    if (!nine) return false;
    py::Ref share = py::Ref::steal(PyNumber_TrueDivide(stake, nine.get()));
    if (!share) return false;
    per_street = num::round2(PyFloat_AS_DOUBLE(share.get()));
    return true;
}

bool session_stakes(const Amount& u, PyObject* progression, const core::SessionAmounts& a,
                    std::uint64_t max_states, core::SessionStakes& out) {
    const double target = a.initial_balance + a.goal;
    const double floor = a.initial_balance - a.max_loss;
    // A stake past this leaves every balance below the goal under the floor.
    const double beyond_reach = std::fabs(target) + std::fabs(floor) + 1;
    // counters -1 to max_states - 1; a cap this large leaves the other bounds to end the table
    const long long last_counter =
        max_states < (1ull << 62) ? static_cast<long long>(max_states) - 1
                                  : static_cast<long long>(PyList_GET_SIZE(progression)) + core::kDoublings;

    out = core::SessionStakes{};
    StakeWalk walk;
    bool made = walk.start(u, progression);
    for (; walk.counter() <= last_counter; made = walk.next()) {
        if (!made) {
            if (!u.is_int && PyErr_ExceptionMatches(PyExc_OverflowError)) {
                // float * int: the product is converted to a float, and is too large for one
                PyErr_Clear();
                out.runs_out = "where the live session raises OverflowError (the progression's "
                               "product is too large for a float)";
                return true;
            }
            return false;
        }
        if (walk.ended()) {
            out.runs_out = "past the progression and its " + std::to_string(core::kDoublings) +
                           " doublings, where the live session raises IndexError";
            return true;
        }
        double stake, per_street;
        if (!stake_figures(walk.stake(), stake, per_street)) {
            if (!PyErr_ExceptionMatches(PyExc_OverflowError)) return false;
            PyErr_Clear();
            return too_large(walk.counter() + 1);
        }
        if (!PyFloat_CheckExact(walk.stake()) && !(std::fabs(stake) < num::kTwo53)) {
            // An int beyond every reach: no balance passes the loop test with it.
            out.stake.push_back(stake);
            out.per_street.push_back(per_street);
            out.payout.push_back(0);  // never paid
            return true;
        }
        out.stake.push_back(stake);
        out.per_street.push_back(per_street);
        out.payout.push_back(core::win_payout(stake));
        if (stake > beyond_reach || per_street > a.max_street_stake) return true;
    }
    out.runs_out = "past the levels max_states allows";  // not reached: the cap stops the solve first
    return true;
}

}  // namespace tg::odds
