// The databases as match sees them: every INDI record read once into a
// Person with its names and events already normalised (person_record.cpp),
// every FAM record into a Family, and the links between them resolved to
// indices; the text store the persons' texts live in; a person's parents.
#include "people.h"
#include "records.h"
#include "workers.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <unordered_map>

#include "../../src/ged/pool.h"
#include "../../src/ged/text.h"

// ---- Text store ----

// Texts go into blocks that are never moved, so the views into them stay
// valid for the life of the database.
static constexpr size_t TEXT_BLOCK_SIZE = 256 * 1024;
// Persons per chunk of the wives' other surnames (match_link_families).
static constexpr size_t WIFE_CHUNK = 16384;

std::string_view text_store_add(TextStore* store, std::string_view text)
{
    if (text.empty())
        return std::string_view();
    if (store->blocks.empty()
        || store->blocks.back().capacity() - store->blocks.back().size() < text.size()) {
        store->blocks.emplace_back();
        store->blocks.back().reserve(text.size() > TEXT_BLOCK_SIZE ? text.size() : TEXT_BLOCK_SIZE);
    }
    std::string& block = store->blocks.back();
    size_t at = block.size();
    block.append(text);
    return std::string_view(block.data() + at, text.size());
}

const EventDate* text_store_add_date(TextStore* store, const MatchDate& date, std::string_view text)
{
    static_assert(std::is_trivially_destructible_v<EventDate>, "dates are never destroyed");
    // The blocks' buffers come from the heap, aligned for any record: the
    // record's offset in its block is made a multiple of its alignment.
    constexpr size_t align = alignof(EventDate);
    size_t bytes = sizeof(EventDate) + text.size();
    auto room = [&](const std::string& block) {
        return block.capacity() - block.size() >= bytes + align - 1;
    };
    if (store->blocks.empty() || !room(store->blocks.back())) {
        store->blocks.emplace_back();
        store->blocks.back().reserve(std::max(bytes + align, TEXT_BLOCK_SIZE));
    }
    std::string& block = store->blocks.back();
    size_t at = (block.size() + align - 1) / align * align;
    block.resize(at + bytes);
    char* place = block.data() + at;
    std::memcpy(place + sizeof(EventDate), text.data(), text.size());
    return new (place) EventDate{date, static_cast<uint32_t>(text.size())};
}

// ---- Adding records ----

namespace {

// The database's normalisation caches, made on its first record.
LoadCaches& caches_of(Database* db)
{
    if (!db->caches) {
        db->caches = std::make_shared<LoadCaches>();
        // Sized for the database up front: rehashing tables of this size as
        // they grow cost a fifth of the whole load.
        size_t expected = static_cast<size_t>(std::max<int32_t>(db->info.persons, 1024));
        db->caches->givenSides.reserve(expected / 2);
        db->caches->dates.reserve(expected);
        db->caches->places.reserve(expected / 4);
        db->caches->surnames.reserve(expected / 8);
    }
    return *db->caches;
}

}  // namespace

void match_add_person(Database* db, GedNode* record)
{
    std::string arena;
    RawPerson raw{};
    if (!match_raw_person(record, &arena, &raw))
        return;
    db->persons.push_back(match_person_from_raw(&db->text, &caches_of(db), db->info, arena, raw));
}

// The Family of a FAM record; its children are appended to children (the
// family's childBegin is where they begin there). byId gives the person
// index of a database id.
Family match_family_of(GedNode* record, const std::vector<int32_t>& byId, std::vector<int32_t>* children)
{
    auto person = [&](GedNode* node) {
        int32_t id = db_parse_id(match_value_of(node), DbKind::indi);
        return id >= 0 && static_cast<size_t>(id) < byId.size() ? byId[static_cast<size_t>(id)] : -1;
    };
    Family f{};
    f.id = match_record_id(record, DbKind::fam);
    f.husband = f.wife = -1;
    f.childBegin = static_cast<uint32_t>(children->size());
    for (GedNode* c = ged_child(record); c; c = ged_sibling(c)) {
        std::string_view tag = match_tag_of(c);
        if (tag == "HUSB" && f.husband < 0) {
            f.husband = person(c);
        } else if (tag == "WIFE" && f.wife < 0) {
            f.wife = person(c);
        } else if (tag == "CHIL") {
            int32_t child = person(c);
            if (child >= 0)
                children->push_back(child);
        }
    }
    f.childCount = static_cast<uint32_t>(children->size()) - f.childBegin;
    return f;
}

void match_add_family(Database* db, GedNode* record, std::vector<int32_t>* personIndexById)
{
    std::vector<int32_t>& byId = *personIndexById;
    if (byId.empty() && !db->persons.empty()) {
        int32_t top = 0;
        for (const Person& p : db->persons)
            top = p.id > top ? p.id : top;
        byId.assign(static_cast<size_t>(top) + 1, -1);
        for (size_t i = 0; i < db->persons.size(); ++i)
            if (byId[static_cast<size_t>(db->persons[i].id)] < 0)
                byId[static_cast<size_t>(db->persons[i].id)] = static_cast<int32_t>(i);
    }
    db->families.push_back(match_family_of(record, byId, &db->children));
}

void match_link_families(Database* db)
{
    std::vector<uint32_t> count(db->persons.size() + 1, 0);
    for (size_t fi = 0; fi < db->families.size(); ++fi) {
        const Family& f = db->families[fi];
        for (uint32_t k = 0; k < f.childCount; ++k) {
            Person& child = db->persons[static_cast<size_t>(db->children[f.childBegin + k])];
            if (child.parentFamily < 0)
                child.parentFamily = static_cast<int32_t>(fi);
        }
        if (f.husband >= 0)
            ++count[static_cast<size_t>(f.husband)];
        if (f.wife >= 0 && f.wife != f.husband)
            ++count[static_cast<size_t>(f.wife)];
    }
    uint32_t at = 0;
    for (size_t i = 0; i < db->persons.size(); ++i) {
        db->persons[i].spouseBegin = at;
        db->persons[i].spouseCount = 0;
        at += count[i];
    }
    db->spouseFamilies.assign(at, -1);
    for (size_t fi = 0; fi < db->families.size(); ++fi) {
        const Family& f = db->families[fi];
        int32_t partners[2] = {f.husband, f.wife != f.husband ? f.wife : -1};
        for (int32_t partner : partners) {
            if (partner < 0)
                continue;
            Person& p = db->persons[static_cast<size_t>(partner)];
            db->spouseFamilies[p.spouseBegin + p.spouseCount++] = static_cast<int32_t>(fi);
        }
    }
    if (db->caches) {
        db->events.push_back(std::move(db->caches->events));
        db->caches.reset();
    }
    // A wife may be written under her husband's surname in another tree: his
    // surnames join her other surnames (in forms of her own, kept beside the
    // database's other records). Most wives have no other forms, and the
    // wives of one surname then share one record (100 000 persons per side:
    // 3 MB less). The persons are taken in chunks on the workers, each with
    // its own records and texts (100 000 persons per side: 0.008-0.017 s of
    // one thread, the last step of the read).
    struct Wives {
        std::unique_ptr<EventStore> forms;
        TextStore text;
    };
    std::vector<Wives> chunks((db->persons.size() + WIFE_CHUNK - 1) / WIFE_CHUNK);
    WorkerPool::instance().run(chunks.size(), [&](size_t chunk) {
        Wives& wives = chunks[chunk];
        std::unordered_map<std::string_view, const PersonForms*> bySurnames;
        std::string surnames;
        size_t end = std::min(db->persons.size(), (chunk + 1) * WIFE_CHUNK);
        for (size_t i = chunk * WIFE_CHUNK; i < end; ++i) {
            Person& p = db->persons[i];
            if (p.sex != 'F' || p.spouseCount == 0)
                continue;
            // Her husbands' surnames after her own other ones; usually one
            // husband's, which is then kept as his surname is.
            std::string_view only;
            size_t added = 0;
            surnames.assign(p.otherSurnames());
            match_each_spouse(*db, static_cast<int32_t>(i), [&](int32_t other) {
                std::string_view s = db->persons[static_cast<size_t>(other)].surname;
                if (s.empty() || s == p.surname)
                    return;
                if (!surnames.empty())
                    surnames += '|';
                surnames += s;
                only = s;
                ++added;
            });
            if (added == 0)
                continue;
            // A wife without other forms shares the record of those with her
            // surnames.
            bool alone = p.otherSurnames().empty() && added == 1;
            bool plain = p.forms == nullptr;
            if (plain) {
                auto known = bySurnames.find(alone ? only : std::string_view(surnames));
                if (known != bySurnames.end()) {
                    p.forms = known->second;
                    continue;
                }
            }
            PersonForms forms = p.forms ? *p.forms : PersonForms{};
            forms.otherSurnames = alone ? only : text_store_add(&wives.text, surnames);
            if (!wives.forms)
                wives.forms = std::make_unique<EventStore>();
            p.forms = wives.forms->forms.add(forms);
            if (plain)
                bySurnames.emplace(forms.otherSurnames, p.forms);
        }
    });
    for (Wives& wives : chunks) {
        if (wives.forms)
            db->events.push_back(std::move(wives.forms));
        for (std::string& block : wives.text.blocks)
            db->text.blocks.push_back(std::move(block));
    }
}

// ---- Relatives ----

int32_t match_father(const Database& db, int32_t person)
{
    int32_t fam = db.persons[static_cast<size_t>(person)].parentFamily;
    return fam < 0 ? -1 : db.families[static_cast<size_t>(fam)].husband;
}

int32_t match_mother(const Database& db, int32_t person)
{
    int32_t fam = db.persons[static_cast<size_t>(person)].parentFamily;
    return fam < 0 ? -1 : db.families[static_cast<size_t>(fam)].wife;
}
