// The outcomes of recent comparisons of one thread, direct-mapped by a key of
// two numbers: a slot keeps the last key that hashed to it. What the slots
// hold never changes a result, only whether a comparison is made again.
// Internal to suite/match.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The table starts with 2^MIN_BITS slots and doubles, dropping what it
// holds, each time it has missed twice as often as it has slots, up to
// 2^MAX_BITS: a thread that meets few pairs keeps a small table. (Sized at
// the largest from the start, the tables of every thread and every pass were
// a quarter of match's memory at 10 000 persons per side, its speed the same
// at 100 000 and beyond, where every table soon grows to the largest.)
template <typename Outcome, int MIN_BITS, int MAX_BITS>
class RecentSlots {
    static_assert(0 < MIN_BITS && MIN_BITS <= MAX_BITS && MAX_BITS < 32, "slot bits");

public:
    // Key 0 marks an empty slot: callers' keys are never 0.
    void prefetch(uint64_t key) const
    {
        size_t slot = slot_of(key);
        __builtin_prefetch(&keys_[slot]);
        __builtin_prefetch(&outcomes_[slot]);
    }

    template <typename Compare>
    Outcome get(uint64_t key, const Compare& compare)
    {
        size_t slot = slot_of(key);
        if (keys_[slot] != key) {
            if (bits_ < MAX_BITS && ++misses_ > (size_t{2} << bits_)) {
                grow();
                slot = slot_of(key);
            }
            keys_[slot] = key;
            outcomes_[slot] = compare();
        }
        return outcomes_[slot];
    }

    size_t slots() const { return keys_.size(); }

private:
    size_t slot_of(uint64_t key) const
    {
        return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - bits_));
    }
    void grow()
    {
        ++bits_;
        misses_ = 0;
        keys_.assign(size_t{1} << bits_, 0);
        outcomes_.assign(size_t{1} << bits_, Outcome{});
    }

    int bits_ = MIN_BITS;
    size_t misses_ = 0;  ///< since the table last grew
    std::vector<uint64_t> keys_ = std::vector<uint64_t>(size_t{1} << MIN_BITS, 0);
    std::vector<Outcome> outcomes_ = std::vector<Outcome>(size_t{1} << MIN_BITS);
};
