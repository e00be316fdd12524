#include "ceiling.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <system_error>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace tg::core {

namespace {

constexpr double kWin = 27.0 / 37.0;
constexpr double kLoss = 10.0 / 37.0;
// Evaluation stops once a sweep moves no value by more than this.
constexpr double kSweepTolerance = 1e-15;
constexpr int kMaxSweeps = 1'000'000;
constexpr int kMaxImprovements = 200;
// A bet replaces the current one only when it is better by more than
// rounding, so that the rounds end.
constexpr double kBetter = 1e-14;
// Runs of at most this many amounts are weighed one by one.
constexpr std::size_t kLeaf = 8;
// The cheap rounds' bets: this many of the smallest and of the boldest
// amounts, and this many each side of the current one.
constexpr std::size_t kFewSmallest = 24;
constexpr std::size_t kFewBoldest = 4;
constexpr std::size_t kNear = 3;
// Balances a thread takes at a time in the rounds that weigh every bet.
constexpr std::int64_t kChunk = 512;
constexpr unsigned kMaxThreads = 8;
constexpr std::uint64_t kBalancesPerThread = 50'000;

// Asks the caller's keep_going at the start and then about every 50 ms; the
// clock is read once per few thousand steps of work.
class Poll {
public:
    explicit Poll(const std::function<bool()>& keep_going) : keep_going_(keep_going) { ask(); }
    void spent(std::int64_t work) {
        left_ -= work;
        if (left_ > 0) return;
        left_ = kSteps;
        if (Clock::now() - asked_ >= kEvery) ask();
    }

private:
    using Clock = std::chrono::steady_clock;
    static constexpr std::int64_t kSteps = 1 << 15;
    static constexpr Clock::duration kEvery = std::chrono::milliseconds(50);
    void ask() {
        asked_ = Clock::now();
        if (keep_going_ && !keep_going_()) throw CeilingStopped{};
    }
    const std::function<bool()>& keep_going_;
    std::int64_t left_ = kSteps;
    Clock::time_point asked_{};
};

// Index i is the balance floor + i cents; n balances lie below the target.
struct Problem {
    std::int64_t n;
    std::vector<std::int64_t> amounts;      // allowed, ascending, each at most (n - 1) / 9
    std::vector<std::uint32_t> count_upto;  // count_upto[x]: how many amounts are at most x

    std::size_t count(std::int64_t x) const {
        const std::int64_t top = static_cast<std::int64_t>(count_upto.size()) - 1;
        return count_upto[static_cast<std::size_t>(std::clamp<std::int64_t>(x, 0, top))];
    }
    // How many amounts (the smallest ones) are worth weighing at i: those the
    // floor allows, and of those whose win reaches the target only the
    // smallest, since a larger one only deepens the loss (the chance never
    // falls as the balance rises).
    std::size_t choices(std::int64_t i) const {
        const std::int64_t to_target = (n - i + 2) / 3;
        return std::min(count(i / 9), count(to_target - 1) + 1);
    }
};

inline double q_value(const double* v, std::int64_t i, std::int64_t a) {
    return kWin * v[i + 3 * a] + kLoss * v[i - 9 * a];
}

// The policy's chances, by Gauss-Seidel sweeps from the top balance down, so
// that a win reads a value of this sweep's.
void evaluate(const Problem& p, const std::vector<std::int64_t>& bet, double* v, Poll& poll) {
    for (int sweep = 0; sweep < kMaxSweeps; ++sweep) {
        double change = 0;
        for (std::int64_t i = p.n - 1; i >= 0; --i) {
            const std::int64_t a = bet[static_cast<std::size_t>(i)];
            if (a == 0) continue;
            const double next = q_value(v, i, a);
            change = std::max(change, std::fabs(next - v[i]));
            v[i] = next;
        }
        poll.spent(p.n);
        if (change <= kSweepTolerance) return;
    }
}

// Rounds of improvement over a few bets at each balance (the smallest, the
// boldest, those next to the current one, the runner-up last found), each
// new bet's chance taken at once, each round's policy then evaluated: cheap,
// and it brings the rounds that weigh every bet near the optimum.
void cheap_rounds(const Problem& p, std::vector<std::int64_t>& bet, const std::vector<std::int64_t>& alt,
                  double* v, Poll& poll) {
    for (int round = 0; round < kMaxImprovements; ++round) {
        bool changed = false;
        for (std::int64_t i = p.n - 1; i >= 0; --i) {
            const std::size_t k = p.choices(i);
            if (k == 0) continue;
            const std::size_t at = static_cast<std::size_t>(i);
            const double current = q_value(v, i, bet[at]);
            double best = current;
            std::int64_t best_a = bet[at];
            auto weigh = [&](std::size_t from, std::size_t to) {
                for (std::size_t c = from; c < to; ++c) {
                    const double x = q_value(v, i, p.amounts[c]);
                    if (x > best) {
                        best = x;
                        best_a = p.amounts[c];
                    }
                }
            };
            weigh(0, std::min(k, kFewSmallest));
            weigh(k - std::min(k, kFewBoldest), k);
            const std::size_t now = p.count(bet[at]) - 1;
            weigh(now - std::min(now, kNear), std::min(k, now + kNear + 1));
            if (alt[at] != 0) {
                const std::size_t other = p.count(alt[at]) - 1;
                weigh(other, other + 1);
            }
            if (best > current + kBetter) {
                bet[at] = best_a;
                v[i] = best;
                changed = true;
            }
            poll.spent(static_cast<std::int64_t>(kFewSmallest + kFewBoldest + 2 * kNear));
        }
        if (!changed) return;
        evaluate(p, bet, v, poll);
    }
}

struct Run {
    std::size_t lo, hi;  // amounts[lo, hi)
};

struct Weighed {
    std::int64_t bet;     // the best
    double chance;        // its chance
    std::int64_t second;  // the best of the others weighed one by one (0: none)
};

// The best of the first `choices` amounts at i, when better than the current
// bet by more than kBetter (else the current bet stays), and the runner-up.
// v is read for the chances, `top` (the running maximum of v) for the bounds
// on a run.
Weighed best_bet(const Problem& p, std::int64_t i, std::size_t choices, const double* v, const double* top,
                 std::int64_t current, std::vector<Run>& stack, std::int64_t& work) {
    const std::int64_t* am = p.amounts.data();
    const double floor_best = q_value(v, i, current) + kBetter;
    Weighed w{current, q_value(v, i, current), 0};
    double second = -1.0;
    stack.clear();
    stack.push_back({0, choices});
    while (!stack.empty()) {
        const Run r = stack.back();
        stack.pop_back();
        ++work;
        const double bound = kWin * top[i + 3 * am[r.hi - 1]] + kLoss * top[i - 9 * am[r.lo]];
        if (bound <= std::max(w.chance, floor_best)) continue;
        if (r.hi - r.lo <= kLeaf) {
            for (std::size_t k = r.hi; k-- > r.lo;) {
                if (am[k] == w.bet) continue;
                const double x = q_value(v, i, am[k]);
                if (x > w.chance) {
                    second = w.chance;
                    w.second = w.bet;
                    w.chance = x;
                    w.bet = am[k];
                } else if (x > second) {
                    second = x;
                    w.second = am[k];
                }
            }
            work += static_cast<std::int64_t>(r.hi - r.lo);
            continue;
        }
        const std::size_t mid = r.lo + (r.hi - r.lo) / 2;
        stack.push_back({r.lo, mid});
        stack.push_back({mid, r.hi});  // the larger amounts first: bold play is most often near best
    }
    if (w.chance <= floor_best) {  // not better by more than rounding: the current bet stays
        w.bet = current;
        w.chance = floor_best - kBetter;
    }
    return w;
}

// The cores this process may run on (its affinity, where the system tells it).
unsigned cores_usable() {
#if defined(__linux__)
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
#endif
    return std::max(1u, std::thread::hardware_concurrency());
}

unsigned worker_count(std::uint64_t states) {
    const unsigned cores = cores_usable();
    const std::uint64_t useful = states / kBalancesPerThread + 1;
    return static_cast<unsigned>(std::min<std::uint64_t>({cores, kMaxThreads, useful}));
}

}  // namespace

std::uint64_t ceiling_states(const CeilingQuestion& q) {
    return q.target > q.floor ? static_cast<std::uint64_t>(q.target - q.floor) : 0;
}

std::vector<std::int64_t> makeable_amounts(const std::vector<std::int64_t>& chips, std::int64_t up_to) {
    std::vector<std::int64_t> out;
    if (up_to < 1) return out;
    if (chips.empty()) {
        out.resize(static_cast<std::size_t>(up_to));
        for (std::int64_t a = 1; a <= up_to; ++a) out[static_cast<std::size_t>(a - 1)] = a;
        return out;
    }
    // Unbounded knapsack over the sums: reach[s] when s is a sum of chips.
    std::vector<char> reach(static_cast<std::size_t>(up_to) + 1, 0);
    reach[0] = 1;
    for (const std::int64_t c : chips) {
        if (c < 1 || c > up_to) continue;
        for (std::int64_t s = c; s <= up_to; ++s) {
            reach[static_cast<std::size_t>(s)] |= reach[static_cast<std::size_t>(s - c)];
        }
    }
    for (std::int64_t s = 1; s <= up_to; ++s) {
        if (reach[static_cast<std::size_t>(s)]) out.push_back(s);
    }
    return out;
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
    Poll poll(keep_going);
    out.states = states;

    Problem p{static_cast<std::int64_t>(states), {}, {}};
    // No bet above (n - 1) / 9 fits above the floor at any balance below the target.
    const std::int64_t up_to = std::min(q.limit, (p.n - 1) / 9);
    p.amounts = makeable_amounts(q.chips, up_to);
    p.count_upto.assign(static_cast<std::size_t>(std::max<std::int64_t>(up_to, 0)) + 1, 0);
    for (const std::int64_t a : p.amounts) ++p.count_upto[static_cast<std::size_t>(a)];
    for (std::size_t x = 1; x < p.count_upto.size(); ++x) p.count_upto[x] += p.count_upto[x - 1];
    const std::int64_t largest = p.amounts.empty() ? 0 : p.amounts.back();

    // Bold play first: the largest bet that counts, at every balance.
    std::vector<std::int64_t> bet(states, 0);
    for (std::int64_t i = 0; i < p.n; ++i) {
        const std::size_t k = p.choices(i);
        if (k > 0) bet[static_cast<std::size_t>(i)] = p.amounts[k - 1];
    }
    // v holds the n balances below the target, then 1.0 for as far as a win
    // can reach past it, so that no read needs a test.
    const std::size_t width = states + 3 * static_cast<std::size_t>(largest) + 1;
    std::vector<double> values(width, 1.0);
    std::fill(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(states), 0.0);
    std::vector<double> top(width, 1.0);
    double* const v = values.data();
    evaluate(p, bet, v, poll);

    // alt[i]: the runner-up when i was last weighed whole, which the cheap
    // rounds weigh too; next[i]: i's chance under its new bet.
    std::vector<double> next(states, 0.0);
    std::vector<std::int64_t> alt(states, 0);
    const unsigned threads = worker_count(states);
    for (out.improvements = 0; out.improvements < kMaxImprovements; ++out.improvements) {
        cheap_rounds(p, bet, alt, v, poll);
        // The running maximum bounds v from above over any run of balances below an index.
        double m = 0;
        for (std::size_t j = 0; j < states; ++j) top[j] = m = std::max(m, v[j]);
        // Every bet at every balance, weighed against v as it is now (the
        // balances are shared among threads; none writes what another reads).
        std::atomic<std::int64_t> next_chunk{p.n};
        std::atomic<bool> stop{false}, changed{false};
        auto work_through = [&](bool polls) {
            std::vector<Run> stack;
            stack.reserve(128);
            std::int64_t work = 0;
            for (;;) {
                const std::int64_t hi = next_chunk.fetch_sub(kChunk);
                if (hi <= 0 || stop.load(std::memory_order_relaxed)) return;
                for (std::int64_t i = hi - 1; i >= std::max<std::int64_t>(hi - kChunk, 0); --i) {
                    const std::size_t k = p.choices(i);
                    const std::size_t at = static_cast<std::size_t>(i);
                    next[at] = v[i];
                    if (k == 0) continue;
                    const Weighed w = best_bet(p, i, k, v, top.data(), bet[at], stack, work);
                    if (w.second != 0) alt[at] = w.second;
                    if (w.bet != bet[at]) {
                        bet[at] = w.bet;
                        next[at] = w.chance;
                        changed.store(true, std::memory_order_relaxed);
                    }
                }
                if (polls) {
                    poll.spent(work);
                    work = 0;
                }
            }
        };
        std::vector<std::thread> pool;
        try {
            for (unsigned t = 1; t < threads; ++t) {
                try {
                    pool.emplace_back(work_through, false);
                } catch (const std::system_error&) {
                    break;  // no thread to be had: the ones running share the work
                }
            }
            work_through(true);
        } catch (...) {
            stop = true;
            for (auto& t : pool) t.join();
            throw;
        }
        for (auto& t : pool) t.join();
        if (!changed) break;
        // A step of value iteration as well: each new bet's chance as weighed.
        for (std::size_t j = 0; j < states; ++j) v[j] = std::max(v[j], next[j]);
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
