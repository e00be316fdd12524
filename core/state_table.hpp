// The states of one group, found by (balance, level): an open-addressing
// table over the nodes the group walk (group_walk.hpp) works on.
#pragma once

#include "mass_map.hpp"

#include <bit>
#include <cstdint>
#include <vector>

namespace tg::core {

namespace detail {

// An edge's target: a state of the group (>= 0), none (the session stops;
// then both edges are kNone), or the entry of a higher group (kRaised - k,
// k indexing the group's list of raised references).
constexpr std::int32_t kNone = -1;
constexpr std::int32_t kRaised = -2;

struct Node {
    double balance;
    double mass;            // chance flowing in; then the expected visits
    std::int32_t level;
    std::int32_t win, loss;
    std::int32_t in_edges;  // from other states, not yet passed on
};

// The states of one group, found by (balance, level).
class Group {
public:
    std::vector<Node> nodes;

    void reset() {
        for (const std::uint32_t at : used_) slots_[at].id = -1;
        used_.clear();
        nodes.clear();
    }

    // The state's number, and whether it was added now.
    std::int32_t find_or_add(double balance, std::int32_t level, bool& added) {
        if ((nodes.size() + 1) * 2 > slots_.size()) grow();
        const std::uint64_t bits = key_bits(balance);
        std::size_t at = hash(bits, level) >> shift_;
        for (;;) {
            const Slot& s = slots_[at];
            if (s.id < 0) break;
            if (s.bits == bits && s.level == level) {
                added = false;
                return s.id;
            }
            at = (at + 1) & mask_;
        }
        const auto id = static_cast<std::int32_t>(nodes.size());
        nodes.push_back(Node{balance + 0.0, 0.0, level, kNone, kNone, 0});
        slots_[at] = Slot{bits, level, id};
        used_.push_back(static_cast<std::uint32_t>(at));
        added = true;
        return id;
    }

private:
    struct Slot {
        std::uint64_t bits;
        std::int32_t level;
        std::int32_t id;  // -1: empty
    };

    // Fibonacci hashing: the top bits of the product depend on every bit of the key.
    static std::uint64_t hash(std::uint64_t bits, std::int32_t level) {
        return (bits ^ (bits >> 32) ^ (static_cast<std::uint64_t>(static_cast<std::uint32_t>(level)) << 40)) *
               0x9E3779B97F4A7C15ull;
    }

    void grow() {
        const std::size_t size = slots_.empty() ? 1024 : slots_.size() * 2;
        slots_.assign(size, Slot{0, 0, -1});
        mask_ = size - 1;
        shift_ = 64 - std::countr_zero(size);
        used_.clear();
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            const Node& n = nodes[i];
            const std::uint64_t bits = key_bits(n.balance);
            std::size_t at = hash(bits, n.level) >> shift_;
            while (slots_[at].id >= 0) at = (at + 1) & mask_;
            slots_[at] = Slot{bits, n.level, static_cast<std::int32_t>(i)};
            used_.push_back(static_cast<std::uint32_t>(at));
        }
    }

    std::vector<Slot> slots_;
    std::vector<std::uint32_t> used_;  // the slots taken, to empty them again
    std::size_t mask_ = 0;
    int shift_ = 64;
};

}  // namespace detail

}  // namespace tg::core
