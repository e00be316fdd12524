// The states of one group, found by (balance, level): the states in flat
// arrays that grow by blocks (no copy, so no second copy at the peak), and an
// open-addressing index of their numbers that the walk drops once every state
// is known (group_walk.hpp).
#pragma once

#include "chain.hpp"
#include "mass_map.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace tg::core {

namespace detail {

// An edge's target: a state of the group (>= 0), none (the session stops;
// then both edges are kNone until Group::set_aside_stops), or the entry of a
// higher group (kRaised - k, k indexing the group's list of raised references).
constexpr std::int32_t kNone = -1;
constexpr std::int32_t kRaised = -2;

// An array that only grows at its end, in blocks that never move: growing
// touches no element already there. Cleared, it keeps its blocks for the
// next group.
template <class T>
class BlockArray {
public:
    T& operator[](std::size_t i) { return blocks_[i >> kShift][i & kMask]; }
    const T& operator[](std::size_t i) const { return blocks_[i >> kShift][i & kMask]; }
    std::size_t size() const { return size_; }
    void clear() { size_ = 0; }
    // Every element set to `value`.
    void fill(T value) {
        for (std::size_t b = 0; b * kBlock < size_; ++b) {
            const std::size_t count = size_ - b * kBlock < kBlock ? size_ - b * kBlock : kBlock;
            std::fill_n(blocks_[b].get(), count, value);
        }
    }
    void push_back(T value) {
        if ((size_ >> kShift) == blocks_.size()) blocks_.emplace_back(new T[kBlock]);
        (*this)[size_++] = value;
    }

private:
    static constexpr unsigned kShift = 12;
    static constexpr std::size_t kBlock = std::size_t{1} << kShift;
    static constexpr std::size_t kMask = kBlock - 1;
    std::vector<std::unique_ptr<T[]>> blocks_;
    std::size_t size_ = 0;
};

// The states of one group, found by (balance, level), with the edges the walk
// gives them: 20 bytes a state, and 4 to 8 for the index while it is held.
// Once every state is known only those where the session stops still need
// their balance and level (for the chain's stopped()); they are set aside, and
// such a state's loss edge, negative, numbers it among them. The walk then
// keeps each state's mass in the room of its balance, and its edge count (and
// then Tarjan's number) in the room of its level (solver.hpp): memory given
// back between blocks still in use would stay with the process.
class Group {
public:
    BlockArray<double> balance;
    BlockArray<std::int32_t> level, win, loss;

    std::size_t size() const { return win.size(); }

    void reset() {
        balance.clear();
        level.clear();
        win.clear();
        loss.clear();
        stop_balance_.clear();
        stop_level_.clear();
    }

    // After drop_index: the stops' balances and levels apart, each stop's loss
    // edge then -1 - its number among them; then every balance and level is
    // set to `mass` and `count`, whose room they become (solver.hpp).
    void set_aside_stops(double mass, std::int32_t count) {
        for (std::size_t v = 0; v < size(); ++v) {
            if (loss[v] == kNone) {
                loss[v] = -1 - static_cast<std::int32_t>(stop_balance_.size());
                stop_balance_.push_back(balance[v]);
                stop_level_.push_back(level[v]);
            }
            balance[v] = mass;
            level[v] = count;
        }
    }
    static bool stops(std::int32_t loss_edge) { return loss_edge < 0; }
    double stop_balance(std::int32_t loss_edge) const { return stop_balance_[static_cast<std::size_t>(-1 - loss_edge)]; }
    std::int32_t stop_level(std::int32_t loss_edge) const { return stop_level_[static_cast<std::size_t>(-1 - loss_edge)]; }

    // The state's number, and whether it was added now.
    std::int32_t find_or_add(double b, std::int32_t lv, bool& added) {
        if ((size() + 1) * 2 > slots_.size()) grow();
        const std::uint64_t bits = key_bits(b);
        std::size_t at = hash(bits, lv) >> shift_;
        for (;;) {
            const std::int32_t id = slots_[at];
            if (id < 0) break;
            if (std::bit_cast<std::uint64_t>(balance[id]) == bits && level[id] == lv) {
                added = false;
                return id;
            }
            at = (at + 1) & mask_;
        }
        if (size() >= kMostStates) {
            throw SolveError("one group of the session reaches more than 2**31 - 1 states, more than the solver numbers");
        }
        const auto id = static_cast<std::int32_t>(size());
        balance.push_back(b + 0.0);
        level.push_back(lv);
        win.push_back(kNone);
        loss.push_back(kNone);
        slots_[at] = id;
        if (slots_.size() <= kKeptSlots) used_.push_back(static_cast<std::uint32_t>(at));
        added = true;
        return id;
    }

    // Every state is known: no more look-ups until the next group. A large
    // index is freed; a small one is emptied by the list of its slots taken.
    void drop_index() {
        if (slots_.size() > kKeptSlots) {
            std::vector<std::int32_t>().swap(slots_);
            mask_ = 0;
            shift_ = 64;
        } else {
            for (const std::uint32_t at : used_) slots_[at] = -1;
        }
        used_.clear();
    }

private:
    static constexpr std::size_t kKeptSlots = std::size_t{1} << 16;
    // A state's number is an int32_t, and -1 marks an empty slot.
    static constexpr std::size_t kMostStates = std::numeric_limits<std::int32_t>::max();

    // Fibonacci hashing: the top bits of the product depend on every bit of the key.
    static std::uint64_t hash(std::uint64_t bits, std::int32_t level) {
        return (bits ^ (bits >> 32) ^ (static_cast<std::uint64_t>(static_cast<std::uint32_t>(level)) << 40)) *
               0x9E3779B97F4A7C15ull;
    }

    // The states themselves are the keys: the old index is freed before the
    // new one is filled, so the two are never held at once.
    void grow() {
        const std::size_t size = slots_.empty() ? 1024 : slots_.size() * 2;
        std::vector<std::int32_t>().swap(slots_);
        slots_.assign(size, -1);
        mask_ = size - 1;
        shift_ = 64 - std::countr_zero(size);
        used_.clear();
        const bool listed = size <= kKeptSlots;
        for (std::size_t i = 0; i < this->size(); ++i) {
            std::size_t at = hash(key_bits(balance[i]), level[i]) >> shift_;
            while (slots_[at] >= 0) at = (at + 1) & mask_;
            slots_[at] = static_cast<std::int32_t>(i);
            if (listed) used_.push_back(static_cast<std::uint32_t>(at));
        }
    }

    std::vector<std::int32_t> slots_;  // a state's number, or -1: empty
    std::vector<std::uint32_t> used_;  // the slots taken, while the index is small enough to keep
    std::vector<double> stop_balance_;
    std::vector<std::int32_t> stop_level_;
    std::size_t mask_ = 0;
    int shift_ = 64;
};

}  // namespace detail

}  // namespace tg::core
