// match, the databases as match sees them: the persons and families of
// database 1 and database 2 read from suite/db, with their names and events
// normalised (normalise.h) once per distinct value, and the links between
// them resolved to indices.
//
// A Database is built by match_load_databases (or, in tests, record by record
// with match_add_person, match_add_family and match_link_families) and is
// read-only afterwards: every later stage takes it by const reference, and
// its string_views stay valid for its life.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "../db/db.h"
#include "normalise.h"


// A DATE value as stored, with what it means; and a PLAC value with its
// folded form. Dates and places repeat across persons, so each distinct one
// is kept once and the persons' events point to it. A date is kept in the
// database's text, its value right after it (a database holds a record for
// most persons' dates: 24 bytes each less than with a view of its own).
struct EventDate {
    MatchDate date;
    uint32_t size;  ///< bytes of the value

    /// the DATE value as stored, for the report
    std::string_view text() const { return {reinterpret_cast<const char*>(this + 1), size}; }
};
struct EventPlace {
    std::string_view text;  ///< the PLAC value as stored
    std::string_view key;   ///< folded parts, comma-separated ("salem,essex,massachusetts")
};
// The ADDR of a residence: the house number and the street, folded, kept
// once per distinct value like the dates and places.
struct EventAddress {
    std::string_view text;    ///< the ADDR value as stored, for the report
    std::string_view number;  ///< the house number, folded ("12a"); empty: none
    std::string_view street;  ///< the rest, folded ("coghill close"); empty: none
};
// Records kept in large blocks that never move. Large, so that they come
// from blocks of memory of their own and not from among the normalisation
// caches, which are dropped after the load: mixed with them, what the caches
// leave free could not be given back.
template <typename T>
struct RecordBlocks {
    static constexpr size_t BLOCK = 8192;
    struct Free {
        void operator()(T* block) const { std::allocator<T>().deallocate(block, BLOCK); }
    };
    std::vector<std::unique_ptr<T, Free>> blocks;  ///< raw until records fill them
    size_t used = BLOCK;                            ///< records in the last block
    const T* add(const T& record)
    {
        static_assert(std::is_trivially_destructible_v<T>, "records are never destroyed one by one");
        if (used == BLOCK) {
            blocks.emplace_back(std::allocator<T>().allocate(BLOCK));
            used = 0;
        }
        return new (blocks.back().get() + used++) T(record);
    }
};
// What some persons carry beyond one NAME: other names, the consonants of a
// name in a script without written vowels, a stable identifier. Kept apart,
// so that a person without any holds one null pointer.
struct PersonForms {
    std::string_view alternates;       ///< folded given names in brackets or quotes and of other NAMEs, '|'-separated
    std::string_view otherSurnames;    ///< folded surnames of other NAMEs, _MARNM and (women) husbands, '|'-separated
    std::string_view givenSkeleton;    ///< consonant skeleton of a given name in Hebrew or Arabic script
    std::string_view surnameSkeleton;  ///< the same of the surname
    std::string_view stableId;         ///< the primary stable identifier key (match_stable_id): _UID before FamilySearch
    std::string_view otherId;          ///< the FamilySearch id key beside a _UID primary
    bool any() const
    {
        return !alternates.empty() || !otherSurnames.empty() || !givenSkeleton.empty()
               || !surnameSkeleton.empty() || !stableId.empty();
    }
};

struct EventStore {
    RecordBlocks<EventPlace> places;
    RecordBlocks<EventAddress> addresses;
    RecordBlocks<PersonForms> forms;
};

// One event of a person: its date and place (none when null).
struct MatchEvent {
    const EventDate* when;
    const EventPlace* where;

    const MatchDate& date() const { return when ? when->date : noDate; }
    std::string_view dateText() const { return when ? when->text() : std::string_view(); }
    std::string_view place() const { return where ? where->text : std::string_view(); }
    std::string_view placeKey() const { return where ? where->key : std::string_view(); }
    static constexpr MatchDate noDate{0, 0, 0, 0, DateKind::none, false};
};

struct Person {
    int32_t id;                 ///< n of the database id @I<n>@
    uint16_t source;            ///< index into Database::info.sources
    char sex;                   ///< 'M', 'F' or 'U'
    bool territorial;           ///< the surname is a territorial designation (of Aragon)
    std::string_view xref;      ///< the xref in the loaded GEDCOM file
    std::string_view name;      ///< display name: the NAME value without slashes
    std::string_view given;     ///< folded given names
    std::string_view givenKey;  ///< canonical form of the first given name
    std::string_view surname;   ///< folded surname
    std::string_view soundex;   ///< Soundex of the surname core
    uint32_t dmCodes[2];        ///< first two Daitch-Mokotoff codes of the surname core (0: none)
    const PersonForms* forms;   ///< the other forms of the person's names and its stable id; null: none
    MatchEvent birth, christening, death, burial;
    MatchEvent residence;       ///< the first residence with a place (its place only)
    const EventAddress* address;  ///< the ADDR of the first residence with one; null: none
    int32_t parentFamily;       ///< index of the first family the person is a child of, or -1

    uint32_t spouseBegin;       ///< first entry in Database::spouseFamilies
    uint32_t spouseCount;       ///< families the person is a partner in

    std::string_view alternates() const { return forms ? forms->alternates : std::string_view(); }
    std::string_view otherSurnames() const { return forms ? forms->otherSurnames : std::string_view(); }
    std::string_view givenSkeleton() const { return forms ? forms->givenSkeleton : std::string_view(); }
    std::string_view surnameSkeleton() const { return forms ? forms->surnameSkeleton : std::string_view(); }
    std::string_view stableId() const { return forms ? forms->stableId : std::string_view(); }
    std::string_view otherId() const { return forms ? forms->otherId : std::string_view(); }
    std::string_view addressText() const { return address ? address->text : std::string_view(); }
};

struct Family {
    int32_t id;           ///< n of the database id @F<n>@
    int32_t husband;      ///< person index or -1
    int32_t wife;         ///< person index or -1
    uint32_t childBegin;  ///< first entry in Database::children
    uint32_t childCount;
};

// Stable storage for the texts the persons point to.
struct TextStore {
    std::deque<std::string> blocks;  ///< each block is filled up to its capacity, never moved
};
std::string_view text_store_add(TextStore* store, std::string_view text);
// A date and its value kept in store (EventDate).
const EventDate* text_store_add_date(TextStore* store, const MatchDate& date, std::string_view text);

struct LoadCaches;

struct Database {
    int number;                           ///< 1 or 2
    DbInfo info;                          ///< the master file
    std::vector<Person> persons;          ///< in file order
    std::vector<Family> families;         ///< in file order
    std::vector<int32_t> children;        ///< person indices, by family
    std::vector<int32_t> spouseFamilies;  ///< family indices, by person
    TextStore text;                       ///< what the string_views point into
    std::vector<std::unique_ptr<EventStore>> events;  ///< what the persons' events point to
    std::shared_ptr<LoadCaches> caches;   ///< normalisation caches while loading; null after
};

enum class LoadResult { ok, missing, empty, damaged };

// Reads databases 1 and 2 of the current directory into d1 and d2, with
// results[k] and, on damaged, errors[k] naming the file and what is wrong,
// for database k + 1.
void match_load_databases(Database* d1, Database* d2, LoadResult results[2],
                          std::string errors[2]);

// Adds one INDI or FAM record to db, as match_load_databases does; for tests.
// Families must come after the persons they name; match_link_families ends
// the load.
void match_add_person(Database* db, GedNode* record);
void match_add_family(Database* db, GedNode* record,
                      std::vector<int32_t>* personIndexById);
void match_link_families(Database* db);

// Relatives of a person, as person indices.
int32_t match_father(const Database& db, int32_t person);
int32_t match_mother(const Database& db, int32_t person);
// visit(other) for each spouse of person (the other partner of each family
// the person is a partner in), then for each child of those families; no
// list is made (the rounds and the report walk them for every pair).
template <typename Visit>
void match_each_spouse(const Database& db, int32_t person, const Visit& visit)
{
    const Person& p = db.persons[static_cast<size_t>(person)];
    for (uint32_t k = 0; k < p.spouseCount; ++k) {
        const Family& f = db.families[static_cast<size_t>(db.spouseFamilies[p.spouseBegin + k])];
        int32_t other = f.husband == person ? f.wife : f.husband;
        if (other >= 0 && other != person)
            visit(other);
    }
}
template <typename Visit>
void match_each_child(const Database& db, int32_t person, const Visit& visit)
{
    const Person& p = db.persons[static_cast<size_t>(person)];
    for (uint32_t k = 0; k < p.spouseCount; ++k) {
        const Family& f = db.families[static_cast<size_t>(db.spouseFamilies[p.spouseBegin + k])];
        for (uint32_t c = 0; c < f.childCount; ++c)
            visit(db.children[f.childBegin + c]);
    }
}

