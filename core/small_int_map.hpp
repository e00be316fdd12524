// A map of non-negative ints to ints for a few entries at a time among many
// keys: open addressing, with removal by backward shift (no tombstones), so it
// stays the size of what it holds, not of the keys it has seen.
#pragma once

#include <cstdint>
#include <vector>

namespace tg::core {

class SmallIntMap {
public:
    // The value at `key`, or -1.
    std::int32_t find(std::int32_t key) const {
        if (slots_.empty()) return -1;
        for (std::size_t at = home(key);; at = (at + 1) & mask_) {
            if (slots_[at].key == key) return slots_[at].value;
            if (slots_[at].key < 0) return -1;
        }
    }

    // For a key not in the map.
    void insert(std::int32_t key, std::int32_t value) {
        if ((size_ + 1) * 2 > slots_.size()) grow();
        std::size_t at = home(key);
        while (slots_[at].key >= 0) at = (at + 1) & mask_;
        slots_[at] = {key, value};
        ++size_;
    }

    // Removes `key` and returns its value, or -1 when absent.
    std::int32_t take(std::int32_t key) {
        if (slots_.empty()) return -1;
        std::size_t at = home(key);
        for (; slots_[at].key != key; at = (at + 1) & mask_) {
            if (slots_[at].key < 0) return -1;
        }
        const std::int32_t value = slots_[at].value;
        std::size_t hole = at;
        for (std::size_t next = (at + 1) & mask_; slots_[next].key >= 0; next = (next + 1) & mask_) {
            // move the entry into the hole unless its home lies in (hole, next]
            if (((next - home(slots_[next].key)) & mask_) >= ((next - hole) & mask_)) {
                slots_[hole] = slots_[next];
                hole = next;
            }
        }
        slots_[hole].key = -1;
        --size_;
        return value;
    }

private:
    struct Slot {
        std::int32_t key, value;  // key -1: empty
    };

    std::size_t home(std::int32_t key) const {
        return static_cast<std::size_t>((static_cast<std::uint64_t>(static_cast<std::uint32_t>(key)) *
                                         0x9E3779B97F4A7C15ull) >> shift_);
    }

    void grow() {
        std::vector<Slot> old = std::move(slots_);
        const std::size_t n = old.empty() ? 64 : old.size() * 2;
        slots_.assign(n, Slot{-1, 0});
        mask_ = n - 1;
        shift_ = 64;
        for (std::size_t s = n; s > 1; s >>= 1) --shift_;
        size_ = 0;
        for (const Slot& s : old) {
            if (s.key >= 0) insert(s.key, s.value);
        }
    }

    std::vector<Slot> slots_;
    std::size_t mask_ = 0, size_ = 0;
    int shift_ = 64;
};

}  // namespace tg::core
