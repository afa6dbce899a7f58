// What a thread computed of recent texts, kept for when the same text comes
// again: the names of a block meet again and again, and making their codes
// or forms costs more than the comparison that asks for them. Internal to
// suite/match.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A direct-mapped table by the text's hash: a slot keeps the last text that
// hashed to it, compared in full, and the value made of it. What the slots
// hold never changes a result. One per thread (thread_local at the caller);
// a reference from get is good until the next get. The table starts small
// and doubles, dropping what it holds, each time it has missed twice as
// often as it has slots, up to SLOTS: a thread that meets few texts keeps
// few slots (made at SLOTS from the start, they were some 300 KB on each
// thread, whatever the size of the databases).
template <typename Value, size_t SLOTS>
class RecentByText {
    static_assert(SLOTS > 0 && (SLOTS & (SLOTS - 1)) == 0, "a power of two");
    static constexpr size_t FIRST_SLOTS = SLOTS < 64 ? SLOTS : 64;

public:
    template <typename Make>
    const Value& get(std::string_view text, const Make& make)
    {
        uint32_t h = 2166136261u;  // FNV-1a
        for (char c : text)
            h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
        Slot* slot = &slots_[h & (slots_.size() - 1)];
        if (!slot->used || slot->text != text) {
            if (slots_.size() < SLOTS && ++misses_ > 2 * slots_.size()) {
                std::vector<Slot>(2 * slots_.size()).swap(slots_);
                misses_ = 0;
                slot = &slots_[h & (slots_.size() - 1)];
            }
            slot->value = make(text);
            slot->text.assign(text);
            slot->used = true;
        }
        return slot->value;
    }

    size_t slots() const { return slots_.size(); }

private:
    struct Slot {
        bool used = false;
        std::string text;
        Value value{};
    };
    std::vector<Slot> slots_ = std::vector<Slot>(FIRST_SLOTS);
    size_t misses_ = 0;  ///< since the table last grew
};
