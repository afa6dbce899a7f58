// The xref table of load.exe: the file's xrefs of persons and families and
// the database ids they got, and the list of them in file order that the
// maps between the runs are written from.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace loader {

// The file's xrefs of persons and families, in one table so that every
// lookup is one probe: a person's database id, or minus a family's; 0 is
// never an id and stands for "not there".
//
// Nearly every program numbers its records: @I1@, @F27@, @I0042@. Such an
// xref goes to an array of its prefix ("@I", "@I00"), indexed by its number,
// so that the lookups, which mostly follow the file's order, stay in the
// cache. Any other xref, and a number far beyond what its prefix has yet,
// goes to a hash table (open addressing, linear probing, at most half full;
// 8-byte slots holding 32 bits of the hash, so an entry is looked at only
// when those agree; keys of up to 16 bytes inside their entry). Every lookup
// looks in both places, so where a key went never depends on what came
// before. (bench/load/run.sh, 300 000 persons: std::unordered_map<
// std::string, int32_t> took an eighth of run 1 and a hash table alone
// still a tenth, nearly all of it in one cache miss per lookup; with the
// arrays, run 1 went from 1.02-1.23 s to 0.84-0.88 s and the table from 12 %
// of its profile to 2 %.)
class XrefTable {
public:
    // The id stored for key, or 0 when key is not in the table.
    int32_t find(std::string_view key) const
    {
        Numbered n;
        if (numbered(key, &n)) {
            int c = class_of(n);
            if (c >= 0 && n.number < classes_[static_cast<std::size_t>(c)].ids.size()) {
                int32_t id = classes_[static_cast<std::size_t>(c)].ids[n.number];
                if (id != 0 || entries_.empty())
                    return id;
            }
        }
        if (entries_.empty())
            return 0;
        std::size_t i = hashed(key);
        return i == kNone ? 0 : entries_[i].id;
    }

    // Where the id of key is kept, valid until the next insert; *fresh tells
    // whether key was new (its id then 0, for the caller to set).
    int32_t* insert(std::string_view key, bool* fresh)
    {
        Numbered n;
        int c = -1;
        if (numbered(key, &n)) {
            c = class_of(n);
            if (c < 0 && classes_.size() < kMaxClasses) {
                classes_.push_back({n.prefix, n.prefixLength, {}, 0});
                c = static_cast<int>(classes_.size() - 1);
            }
        }
        int32_t* slot = nullptr;
        if (c >= 0) {
            Class& k = classes_[static_cast<std::size_t>(c)];
            if (n.number < k.ids.size()) {
                slot = &k.ids[n.number];
            } else if (n.number < 2 * k.count + 65536) {  // dense enough for an array
                k.ids.resize(std::max<std::size_t>(n.number + 1, 2 * k.ids.size()), 0);
                slot = &k.ids[n.number];
            }
        }
        std::size_t i = entries_.empty() ? kNone : hashed(key);
        if (i != kNone) {
            *fresh = false;
            return &entries_[i].id;
        }
        if (slot != nullptr) {
            *fresh = *slot == 0;
            if (*fresh)
                ++classes_[static_cast<std::size_t>(c)].count;
            return slot;
        }
        *fresh = true;
        return &add_hashed(key)->id;
    }

private:
    static constexpr std::size_t kNone = SIZE_MAX;
    static constexpr std::size_t kMaxClasses = 16;

    // An xref "@", prefix, number, "@": the prefix (the at-sign, anything up
    // to the digits, and their leading zeros) in one word, and the number.
    struct Numbered {
        uint64_t prefix = 0;
        uint32_t prefixLength = 0;
        std::size_t number = 0;
    };
    struct Class {
        uint64_t prefix;
        uint32_t prefixLength;
        std::vector<int32_t> ids;  ///< by number; 0 where none
        std::size_t count;         ///< ids set
    };

    static bool numbered(std::string_view key, Numbered* n)
    {
        if (key.size() < 3 || key.front() != '@' || key.back() != '@')
            return false;
        std::size_t end = key.size() - 1, digits = end;
        while (digits > 1 && key[digits - 1] >= '0' && key[digits - 1] <= '9')
            --digits;
        while (digits + 1 < end && key[digits] == '0')
            ++digits;  // leading zeros belong to the prefix: @I0042@ is not @I42@
        if (digits == end || end - digits > 9 || digits > sizeof n->prefix)
            return false;
        n->prefix = 0;
        std::memcpy(&n->prefix, key.data(), digits);
        n->prefixLength = static_cast<uint32_t>(digits);
        n->number = 0;
        for (std::size_t i = digits; i < end; ++i)
            n->number = n->number * 10 + static_cast<std::size_t>(key[i] - '0');
        return true;
    }

    int class_of(const Numbered& n) const
    {
        if (last_ < classes_.size() && classes_[last_].prefix == n.prefix &&
            classes_[last_].prefixLength == n.prefixLength)
            return static_cast<int>(last_);
        for (std::size_t c = 0; c < classes_.size(); ++c)
            if (classes_[c].prefix == n.prefix && classes_[c].prefixLength == n.prefixLength) {
                last_ = c;
                return static_cast<int>(c);
            }
        return -1;
    }

    // ---- The hash table for the rest ----

    struct Slot {
        uint32_t hash = 0;   ///< the upper half of the key's hash
        uint32_t entry = 0;  ///< 1 + its number in entries_; 0: an empty slot
    };
    struct KeyEntry {
        union {
            char inside[16];      ///< a key of up to 16 bytes
            const char* outside;  ///< a longer one, in blocks_
        };
        uint32_t length = 0;
        int32_t id = 0;
    };

    static std::string_view view(const KeyEntry& e)
    {
        return {e.length <= sizeof e.inside ? e.inside : e.outside, e.length};
    }

    static uint64_t hash_of(std::string_view key)
    {
        uint64_t h = 0xcbf29ce484222325ull;  // FNV-1a, then a final mix for the low bits
        for (unsigned char c : key) {
            h ^= c;
            h *= 0x100000001b3ull;
        }
        h ^= h >> 33;
        h *= 0xff51afd7ed558ccdull;
        h ^= h >> 33;
        return h;
    }

    // The number of key's entry, or kNone.
    std::size_t hashed(std::string_view key) const
    {
        uint64_t hash = hash_of(key);
        std::size_t mask = index_.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot& slot = index_[i];
            if (slot.entry == 0)
                return kNone;
            const KeyEntry& e = entries_[slot.entry - 1];
            if (slot.hash == static_cast<uint32_t>(hash >> 32) && e.length == key.size() &&
                std::memcmp(view(e).data(), key.data(), key.size()) == 0)
                return slot.entry - 1;
        }
    }

    KeyEntry* add_hashed(std::string_view key)
    {
        if (2 * (entries_.size() + 1) > index_.size())
            grow();
        uint64_t hash = hash_of(key);
        std::size_t mask = index_.size() - 1, i = hash & mask;
        while (index_[i].entry != 0)
            i = (i + 1) & mask;
        KeyEntry e;
        e.length = static_cast<uint32_t>(key.size());
        if (key.size() <= sizeof e.inside)
            std::memcpy(e.inside, key.data(), key.size());
        else
            e.outside = keep(key);
        entries_.push_back(e);
        index_[i] = {static_cast<uint32_t>(hash >> 32), static_cast<uint32_t>(entries_.size())};
        return &entries_.back();
    }

    const char* keep(std::string_view key)
    {
        if (key.size() > left_) {
            std::size_t size = std::max<std::size_t>(key.size(), 1 << 20);
            blocks_.emplace_back(new char[size]);
            free_ = blocks_.back().get();
            left_ = size;
        }
        char* copy = free_;
        std::memcpy(copy, key.data(), key.size());
        free_ += key.size();
        left_ -= key.size();
        return copy;
    }

    void grow()
    {
        std::vector<Slot> old(std::max<std::size_t>(1024, index_.size() * 2));
        old.swap(index_);
        std::size_t mask = index_.size() - 1;
        for (const Slot& slot : old) {
            if (slot.entry == 0)
                continue;
            std::size_t i = hash_of(view(entries_[slot.entry - 1])) & mask;
            while (index_[i].entry != 0)
                i = (i + 1) & mask;
            index_[i] = slot;
        }
    }

    std::vector<Class> classes_;
    mutable std::size_t last_ = 0;  ///< the class used last: the next key is likely of it too
    std::vector<Slot> index_;
    std::vector<KeyEntry> entries_;
    std::vector<std::unique_ptr<char[]>> blocks_;
    char* free_ = nullptr;
    std::size_t left_ = 0;
};

// The file's xrefs of its other records (sources, notes, media... the misc
// file), each with its kind (index into DB_OTHER) and id. Kept apart from the
// persons and families: a link that must name a person or a family looks in
// XrefTable alone, any other pointer here first. The table holds 1 + the
// place of the entry in refs.
struct OtherIds {
    struct Ref {
        int kind;
        int32_t id;
        bool stored = false;  ///< run 2: the record of this xref has been stored
    };
    XrefTable table;
    std::vector<Ref> refs;

    Ref* find(std::string_view key)
    {
        int32_t at = table.find(key);
        return at > 0 ? &refs[static_cast<std::size_t>(at - 1)] : nullptr;
    }
    const Ref* find(std::string_view key) const
    {
        int32_t at = table.find(key);
        return at > 0 ? &refs[static_cast<std::size_t>(at - 1)] : nullptr;
    }
    // False when key has an entry already (which is kept).
    bool add(std::string_view key, int kind, int32_t id)
    {
        bool fresh = false;
        int32_t* slot = table.insert(key, &fresh);
        if (!fresh)
            return false;
        refs.push_back({kind, id});
        *slot = static_cast<int32_t>(refs.size());
        return true;
    }
};

// The xrefs of run 1 that got ids, in the order of the file: what the maps
// hold. The keys are copied into blocks that never move.
struct IdList {
    struct Item {
        const char* key;
        uint32_t length;
        int32_t id;      ///< a person's id, or minus a family's; an other record's id
        int other = -1;  ///< an other record's kind, or -1
    };
    std::vector<Item> items;
    std::vector<std::unique_ptr<char[]>> blocks;
    char* free = nullptr;
    std::size_t left = 0;

    void add(std::string_view key, int32_t id, int other = -1)
    {
        if (key.size() > left) {
            std::size_t size = std::max<std::size_t>(key.size(), 1 << 20);
            blocks.emplace_back(new char[size]);
            free = blocks.back().get();
            left = size;
        }
        if (!key.empty())  // a record without an xref: no bytes, and maybe no block yet
            std::memcpy(free, key.data(), key.size());
        items.push_back({free, static_cast<uint32_t>(key.size()), id, other});
        free += key.size();
        left -= key.size();
    }
};

}  // namespace loader
