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

bool session_stakes(const Amount& u, PyObject* progression, const core::SessionAmounts& a,
                    std::uint64_t max_states, core::SessionStakes& out) {
    const double target = a.initial_balance + a.goal;
    const double floor = a.initial_balance - a.max_loss;
    // A stake past this leaves every balance below the goal under the floor.
    const double beyond_reach = std::fabs(target) + std::fabs(floor) + 1;
    const double nine_u = 9.0 * u.value;  // exact for an int of at most 1e12
    const auto length = static_cast<long long>(PyList_GET_SIZE(progression));
    // counters -1 to max_states - 1; a cap this large leaves the other bounds to end the table
    const long long last_counter =
        max_states < (1ull << 62) ? static_cast<long long>(max_states) - 1 : length + core::kDoublings;

    out = core::SessionStakes{};
    py::Ref product = py::Ref::steal(PyLong_FromLong(1));
    if (!product) return false;
    py::Ref two = py::Ref::steal(PyLong_FromLong(2));
    if (!two) return false;
    py::Ref nine = py::Ref::steal(PyLong_FromLong(9));
    if (!nine) return false;
    // An int base unit as the plain int it is (its double is exact).
    py::Ref unit;
    if (u.is_int) {
        unit = py::Ref::steal(PyLong_FromLongLong(static_cast<long long>(u.value)));
        if (!unit) return false;
    }
    long long counter = -1;
    for (; counter <= last_counter; ++counter) {
        double stake, per_street;
        if (counter < 0) {
            stake = u.is_int ? nine_u : num::round2(nine_u);
        } else {
            const long long at = core::multiplier_at(counter, length);
            if (at == core::kNoMultiplier) break;
            py::Ref m = at == core::kDoubling ? py::Ref::borrow(two.get()) : progression_item(progression, at);
            if (!m) return false;
            product.reset(PyNumber_Multiply(product.get(), m.get()));
            if (!product) return false;
            if (u.is_int) {
                py::Ref exact = py::Ref::steal(PyNumber_Multiply(nine.get(), unit.get()));
                if (!exact) return false;
                exact.reset(PyNumber_Multiply(exact.get(), product.get()));
                if (!exact) return false;
                stake = PyLong_AsDouble(exact.get());
                if (stake == -1.0 && PyErr_Occurred()) {
                    PyErr_Clear();
                    stake = HUGE_VAL;
                }
                if (!(std::fabs(stake) < num::kTwo53)) {
                    // Beyond every reach; its stake per street is the int's own true division.
                    py::Ref share = py::Ref::steal(PyNumber_TrueDivide(exact.get(), nine.get()));
                    if (!share) {
                        PyErr_Clear();
                        return too_large(counter + 1);
                    }
                    per_street = num::round2(PyFloat_AS_DOUBLE(share.get()));
                    out.stake.push_back(stake);
                    out.per_street.push_back(per_street);
                    out.payout.push_back(0);  // never paid: no balance passes the loop test
                    return true;
                }
            } else {
                // float * int: the int is converted to the nearest float, or OverflowError
                const double p = PyLong_AsDouble(product.get());
                if (p == -1.0 && PyErr_Occurred()) {
                    PyErr_Clear();
                    out.runs_out = "where the live session raises OverflowError (the progression's "
                                   "product is too large for a float)";
                    return true;
                }
                stake = num::round2(nine_u * p);
            }
        }
        per_street = core::stake_per_street(stake);
        out.stake.push_back(stake);
        out.per_street.push_back(per_street);
        out.payout.push_back(core::win_payout(stake));
        if (stake > beyond_reach || per_street > a.max_street_stake) return true;
    }
    out.runs_out = counter <= last_counter
                       ? "past the progression and its " + std::to_string(core::kDoublings) +
                             " doublings, where the live session raises IndexError"
                       : "past the levels max_states allows";  // not reached: the cap stops the solve first
    return true;
}

}  // namespace tg::odds
