#include "ceiling.hpp"

#include <algorithm>
#include <cmath>

namespace tg::core {

namespace {

constexpr double kWin = 27.0 / 37.0;
constexpr double kLoss = 10.0 / 37.0;
// Evaluation stops once a sweep moves no value by more than this.
constexpr double kSweepTolerance = 1e-15;
constexpr int kMaxSweeps = 1'000'000;
constexpr int kMaxImprovements = 200;

// Index i is the balance floor + i cents; n balances lie below the target.
struct Problem {
    std::int64_t n;
    std::int64_t limit;

    // The largest bet worth weighing at i: the floor allows up to i / 9, the
    // table its limit, and a bet past the one whose win just reaches the
    // target only deepens the loss (the chance never falls as the balance rises).
    std::int64_t largest(std::int64_t i) const {
        const std::int64_t to_target = (n - i + 2) / 3;
        return std::min({i / 9, limit, to_target});
    }
};

// Asks the caller's keep_going once per few million steps of work.
class Poll {
public:
    explicit Poll(const std::function<bool()>& keep_going) : keep_going_(keep_going) {}
    void spent(std::int64_t work) {
        left_ -= work;
        if (left_ > 0) return;
        left_ = kEvery;
        if (keep_going_ && !keep_going_()) throw CeilingStopped{};
    }

private:
    static constexpr std::int64_t kEvery = 4'000'000;
    const std::function<bool()>& keep_going_;
    std::int64_t left_ = kEvery;
};

// v holds the n balances below the target, then 1.0 for as far as a win can
// reach past it, so that no read needs a test.
inline double q_value(const double* v, std::int64_t i, std::int64_t a) {
    return kWin * v[i + 3 * a] + kLoss * v[i - 9 * a];
}

// The policy's chances, by Gauss-Seidel sweeps from below (from the top
// balance down, so that a loss reads a value of this sweep's).
void evaluate(const Problem& p, const std::vector<std::int64_t>& bet, double* v, Poll& poll) {
    for (int sweep = 0; sweep < kMaxSweeps; ++sweep) {
        poll.spent(p.n);
        double change = 0;
        for (std::int64_t i = p.n - 1; i >= 0; --i) {
            const std::int64_t a = bet[static_cast<std::size_t>(i)];
            if (a == 0) continue;
            const double next = q_value(v, i, a);
            change = std::max(change, std::fabs(next - v[i]));
            v[i] = next;
        }
        if (change <= kSweepTolerance) return;
    }
}

}  // namespace

std::uint64_t ceiling_states(const CeilingQuestion& q) {
    return q.target > q.floor ? static_cast<std::uint64_t>(q.target - q.floor) : 0;
}

CeilingAnswer solve_ceiling(const CeilingQuestion& q, std::uint64_t max_states,
                            const std::function<bool()>& keep_going, CeilingTable* table) {
    CeilingAnswer out{};
    if (q.balance >= q.target) {
        out.chance = 1.0;
        return out;
    }
    if (q.balance < q.floor || q.limit < 1) return out;
    const std::uint64_t states = ceiling_states(q);
    if (states > max_states) throw CeilingTooLarge(states);
    const Problem p{static_cast<std::int64_t>(states), q.limit};
    out.states = states;

    // Bold play first: the largest bet that counts, at every balance.
    std::vector<std::int64_t> bet(states);
    for (std::int64_t i = 0; i < p.n; ++i) bet[static_cast<std::size_t>(i)] = std::max<std::int64_t>(0, p.largest(i));
    // a win lands at most 2 cents past the target (Problem::largest)
    std::vector<double> values(states + 3, 1.0);
    std::fill(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(states), 0.0);
    double* const v = values.data();
    Poll poll(keep_going);
    evaluate(p, bet, v, poll);

    // Policy improvement: a bet replaces the current one only when it is
    // better by more than rounding, so that the rounds end.
    for (out.improvements = 0; out.improvements < kMaxImprovements; ++out.improvements) {
        bool changed = false;
        for (std::int64_t i = p.n - 1; i >= 0; --i) {
            const std::int64_t top = p.largest(i);
            if (top < 1) continue;
            poll.spent(top);
            const std::size_t at = static_cast<std::size_t>(i);
            const double current = q_value(v, i, bet[at]);
            double best = current;
            std::int64_t best_a = bet[at];
            for (std::int64_t a = top; a >= 1; --a) {
                const double x = kWin * v[i + 3 * a] + kLoss * v[i - 9 * a];
                if (x > best) {
                    best = x;
                    best_a = a;
                }
            }
            if (best > current + 1e-14) {
                bet[at] = best_a;
                v[i] = best;  // a step of value iteration as well: the next balances down see it
                changed = true;
            }
        }
        if (!changed) break;
        evaluate(p, bet, v, poll);
    }
    const std::size_t start = static_cast<std::size_t>(q.balance - q.floor);
    out.chance = v[start];
    out.first_bet = bet[start];
    if (table) {
        values.resize(states);
        table->chance = std::move(values);
        table->bet = std::move(bet);
    }
    return out;
}

}  // namespace tg::core
