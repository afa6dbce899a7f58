// A table from texts to values for the caches of the load: what each
// distinct NAME, DATE or PLAC value normalised to, looked up once per value
// of every record. Internal to suite/match.
//
// The values lie in one array in the order they came, the slots of the hash
// table hold a 32-bit hash and an index into it (open addressing, linear
// probing, at most half full): a lookup reads one slot and, mostly, the one
// entry it names, a new value costs no allocation of its own, and dropping
// the table frees two arrays (the node-based maps before took an allocation
// per value, and 0.04 s of one thread to drop at 100 000 persons per side).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

template <typename Value>
class TextTable {
public:
    /// Room for about n texts before the slots grow.
    void reserve(size_t n)
    {
        entries_.reserve(n);
        if (slots_.size() < 2 * n)
            rehash(slot_count_for(n));
    }
    size_t size() const { return entries_.size(); }

    using Entry = std::pair<std::string_view, Value>;

    /// The text as kept and its value, or null.
    Entry* find(std::string_view text)
    {
        if (slots_.empty())
            return nullptr;
        uint32_t h = hash_of(text);
        for (size_t i = h & mask_;; i = (i + 1) & mask_) {
            const Slot& s = slots_[i];
            if (s.entry == 0)
                return nullptr;
            if (s.hash == h && entries_[s.entry - 1].first == text)
                return &entries_[s.entry - 1];
        }
    }

    /// Keeps value for text, which must not be in the table yet; text must
    /// stay valid for the life of the table. The reference is good until the
    /// next insert.
    Value& insert(std::string_view text, Value value)
    {
        if (2 * (entries_.size() + 1) > slots_.size())
            rehash(slots_.empty() ? FIRST_SLOTS : 2 * slots_.size());
        entries_.emplace_back(text, std::move(value));
        place(Slot{hash_of(text), static_cast<uint32_t>(entries_.size())});
        return entries_.back().second;
    }

    /// The texts and their values, in the order they were inserted.
    const std::vector<Entry>& entries() const { return entries_; }

private:
    struct Slot {
        uint32_t hash;   ///< of the text (its low bits: where the probe starts)
        uint32_t entry;  ///< 1 + index into entries_; 0: a free slot
    };
    static constexpr size_t FIRST_SLOTS = 64;

    static uint32_t hash_of(std::string_view text)
    {
        uint64_t h = std::hash<std::string_view>()(text);
        return static_cast<uint32_t>(h ^ (h >> 32));
    }
    static size_t slot_count_for(size_t n)
    {
        size_t slots = FIRST_SLOTS;
        while (slots < 2 * n)
            slots *= 2;
        return slots;
    }

    void place(Slot slot)
    {
        size_t i = slot.hash & mask_;
        while (slots_[i].entry != 0)
            i = (i + 1) & mask_;
        slots_[i] = slot;
    }
    void rehash(size_t count)
    {
        std::vector<Slot> old(count, Slot{0, 0});
        old.swap(slots_);
        mask_ = count - 1;
        for (const Slot& s : old)
            if (s.entry != 0)
                place(s);
    }

    std::vector<Slot> slots_;
    size_t mask_ = 0;
    std::vector<Entry> entries_;
};

// A TextTable the threads reading one database share, in shards by hash,
// each under a lock of its own: what one thread normalised, another finds
// instead of making it again (a thread's own table holds what it met
// itself, and asks here only for what it has not). 100 000 persons per
// side, each thread on its own: 70 000 given sides were normalised for
// 26 000 distinct ones.
template <typename Value>
class SharedTextTable {
public:
    /// The text as kept and its value: the one in the table, or make()'s
    /// (a pair of the text as kept, valid for the life of the table, and
    /// the value), made under the shard's lock so that each text is made
    /// once.
    template <typename Make>
    std::pair<std::string_view, Value> get(std::string_view text, const Make& make)
    {
        Shard& shard = shards_[(std::hash<std::string_view>()(text) >> 40) % SHARDS];
        std::lock_guard<std::mutex> hold(shard.lock);
        if (auto* known = shard.table.find(text))
            return *known;
        std::pair<std::string_view, Value> made = make();
        shard.table.insert(made.first, made.second);
        return made;
    }

private:
    static constexpr size_t SHARDS = 64;
    struct Shard {
        std::mutex lock;
        TextTable<Value> table;
    };
    std::array<Shard, SHARDS> shards_;
};
