// Probability mass by balance: an open-addressing table keyed by the
// double's value (0.0 and -0.0 are one key, as in a dict), with removal.
#pragma once

#include <bit>
#include <cstdint>
#include <vector>

namespace tg::core {

inline std::uint64_t key_bits(double x) { return std::bit_cast<std::uint64_t>(x + 0.0); }

// MurmurHash3's finaliser: keys differ in few bits (whole numbers and halves
// end in zeros), and every bit must reach the slot.
inline std::uint64_t mix(std::uint64_t h) {
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return h;
}

class MassMap {
public:
    // Adds `mass` at `key`; true when the key was not there.
    bool add(double key, double mass) {
        if ((size_ + 1) * 2 > slots_.size()) grow();
        const std::uint64_t bits = key_bits(key);
        std::size_t at = mix(bits) & mask_;
        while (slots_[at].used) {
            if (slots_[at].bits == bits) {
                slots_[at].mass += mass;
                return false;
            }
            at = (at + 1) & mask_;
        }
        slots_[at] = {bits, mass, true};
        ++size_;
        return true;
    }

    // Removes `key` and returns its mass (0 when absent).
    double take(double key) {
        if (slots_.empty()) return 0;
        const std::uint64_t bits = key_bits(key);
        std::size_t at = mix(bits) & mask_;
        while (slots_[at].used) {
            if (slots_[at].bits == bits) {
                const double mass = slots_[at].mass;
                erase(at);
                return mass;
            }
            at = (at + 1) & mask_;
        }
        return 0;
    }

    template <class F>
    void for_each(F&& f) const {
        for (const Slot& s : slots_) {
            if (s.used) f(std::bit_cast<double>(s.bits), s.mass);
        }
    }

    std::size_t size() const { return size_; }

private:
    struct Slot {
        std::uint64_t bits;
        double mass;
        bool used;
    };

    // Backward-shift removal: later entries of the run move up, so no
    // tombstones are left behind.
    void erase(std::size_t at) {
        std::size_t hole = at;
        for (std::size_t next = (at + 1) & mask_; slots_[next].used; next = (next + 1) & mask_) {
            const std::size_t home = mix(slots_[next].bits) & mask_;
            // move the entry into the hole unless its home lies in (hole, next]
            if (((next - home) & mask_) >= ((next - hole) & mask_)) {
                slots_[hole] = slots_[next];
                hole = next;
            }
        }
        slots_[hole].used = false;
        --size_;
    }

    void grow() {
        std::vector<Slot> old = std::move(slots_);
        const std::size_t n = old.empty() ? 64 : old.size() * 2;
        slots_.assign(n, Slot{0, 0, false});
        mask_ = n - 1;
        size_ = 0;
        for (const Slot& s : old) {
            if (!s.used) continue;
            std::size_t at = mix(s.bits) & mask_;
            while (slots_[at].used) at = (at + 1) & mask_;
            slots_[at] = s;
            ++size_;
        }
    }

    std::vector<Slot> slots_;
    std::size_t mask_ = 0, size_ = 0;
};

}  // namespace tg::core
