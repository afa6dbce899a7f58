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

// A direct-mapped table of SLOTS slots by the text's hash: a slot keeps the
// last text that hashed to it, compared in full, and the value made of it.
// What the slots hold never changes a result. One per thread (thread_local
// at the caller); a reference from get is good until the next get.
template <typename Value, size_t SLOTS>
class RecentByText {
public:
    template <typename Make>
    const Value& get(std::string_view text, const Make& make)
    {
        uint32_t h = 2166136261u;  // FNV-1a
        for (char c : text)
            h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
        Slot& slot = slots_[h % SLOTS];
        if (!slot.used || slot.text != text) {
            slot.value = make(text);
            slot.text.assign(text);
            slot.used = true;
        }
        return slot.value;
    }

private:
    struct Slot {
        bool used = false;
        std::string text;
        Value value{};
    };
    std::vector<Slot> slots_ = std::vector<Slot>(SLOTS);
};
