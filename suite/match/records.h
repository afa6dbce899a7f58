// Internal to suite/match: what the reading of one record (person_record.cpp)
// hands to the load of whole databases (load.cpp) and to the reading of
// families (people.cpp). A record is first copied raw
// into an arena (match_raw_person), so that the record library's pool can be
// reused at once, and normalised later, on any thread, through caches of the
// values already seen (match_person_from_raw).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "people.h"
#include "text_table.h"

// The tag of a node as a view (up to white space).
std::string_view match_tag_of(GedNode* node);

// The value of a node, trailing white space removed.
std::string_view match_value_of(GedNode* node);

// The id of a stored record, as suite/db writes it; -1 for none.
int32_t match_record_id(GedNode* record, DbKind kind);

// What a distinct NAME value normalises to.
struct NameInfo {
    std::string_view display, given, givenKey, surname, soundex;
    uint32_t dm[2];
    std::string_view alternates, surnameAlternates;  ///< '|'-separated, folded
    std::string_view givenSkeleton, surnameSkeleton;
    bool territorial;
};

// A NAME is read as its two sides, each normalised once per distinct text:
// what comes before the surname's slashes (and after them), and the
// surname between them. Whole names repeat little, their sides much:
// 100 000 persons per side hold 52 000 distinct NAME values but 13 000
// distinct given sides and 2 200 surnames.
struct GivenSide {
    std::string_view given, givenKey;  ///< folded given names; canonical form of the first
    std::string_view alternates;       ///< '|'-separated, folded
    std::string_view territory;        ///< the designation, the surname of a NAME without one
    std::string_view givenSkeleton;    ///< of given names in Hebrew or Arabic script
};
/// A folded surname as kept, its Soundex and first two Daitch-Mokotoff codes.
struct SurnameCodes {
    std::string_view surname;
    std::string_view soundex;
    uint32_t dm[2];
};
struct SurnameSide {
    std::string_view surname;            ///< folded; empty: none (or a placeholder)
    SurnameCodes codes;                  ///< of the folded surname
    std::string_view surnameAlternates;  ///< '|'-separated, folded
    std::string_view surnameSkeleton;    ///< of a surname in Hebrew or Arabic script
    uint32_t skeletonDm[2];              ///< the codes of its consonants, in place of the folded surname's
    bool abjad;                          ///< written in Hebrew or Arabic script
};

// What the threads reading one database normalised, for one another: the
// costly values only (a NAME's sides, a surname's codes, a date), each
// looked up here once a thread's own cache has missed it.
struct SharedCaches {
    SharedTextTable<GivenSide> givenSides;
    SharedTextTable<SurnameSide> surnameSides;
    SharedTextTable<SurnameCodes> surnames;
    SharedTextTable<const EventDate*> dates;
};

// Caches of the normalisation while a database is loaded, dropped after it.
// The keys are views into the database's text store, so a lookup with the
// view of a record's value allocates nothing.
struct LoadCaches {
    TextTable<GivenSide> givenSides;           ///< given side of a NAME (given_side_key)
    TextTable<SurnameSide> surnameSides;       ///< the text between a NAME's slashes
    TextTable<const EventPlace*> places;       ///< PLAC value
    TextTable<const EventDate*> dates;         ///< DATE value
    TextTable<const EventAddress*> addresses;  ///< ADDR value
    /// where the dates and places go; handed to the database after the load
    std::unique_ptr<EventStore> events = std::make_unique<EventStore>();
    TextTable<uint16_t> sources;
    TextTable<SurnameCodes> surnames;  ///< folded surname
    std::string scratch;  ///< room for a text being made, kept from one NAME to the next
    /// those of the other threads reading the database; null: none
    SharedCaches* shared = nullptr;
};

// What the loader keeps of an INDI record while the database is read: the
// values it needs, copied into one arena, so that the normalisation can run
// afterwards on several threads (the record library reads one record at a
// time into a pool of its own, which threads cannot share).
struct RawText {
    uint32_t at;    ///< offset in the arena
    uint32_t size;  ///< bytes
};

enum RawEvent { RAW_BIRTH, RAW_CHRISTENING, RAW_DEATH, RAW_BURIAL, RAW_RESIDENCE, RAW_EVENTS };

struct RawPerson {
    int32_t id;
    char sex;
    RawText name, xref, source;
    RawText otherNames;  ///< the other NAME values and the _MARNM surnames (as "/name/"), '\n'-separated
    RawText stableId;    ///< the primary stable identifier key
    RawText otherId;     ///< the FamilySearch id key beside a _UID primary
    RawText address;     ///< the ADDR of the first residence with one
    RawText date[RAW_EVENTS], place[RAW_EVENTS];
};

// The first NAME, the sex, for each kind of event the first one that gives
// a date or a place (its first DATE and PLAC), the ADDR of the first
// residence with one, the source file and the xref, the other NAMEs and
// married surnames, the primary stable identifier and a FamilySearch id
// beside a _UID, copied into arena. False for a record without a database id.
bool match_raw_person(GedNode* record, std::string* arena, RawPerson* raw);

// The Person of a raw record, its texts in text and normalised through cache.
Person match_person_from_raw(TextStore* text, LoadCaches* cache, const DbInfo& info,
                             const std::string& arena, const RawPerson& raw);

// A FAM record as read before the persons' indices are known: its id and
// the HUSB, WIFE and CHIL lines it has, in order (links[linkBegin...]), so
// that the families can be read beside the persons.
struct RawLink {
    enum Role : int32_t { none, husband, wife, child } role;
    int32_t id;  ///< database id of the person named; -1: none
};
struct RawFamily {
    int32_t id;
    uint32_t linkBegin, linkCount;
};
RawFamily match_raw_family(GedNode* record, std::vector<RawLink>* links);
// The Family of a raw FAM record; its children are appended to children
// (the family's childBegin is where they begin there). byId gives the
// person index of a database id.
Family match_family_from_raw(const RawFamily& raw, const std::vector<RawLink>& links,
                             const std::vector<int32_t>& byId, std::vector<int32_t>* children);
// Both at once, for one record.
Family match_family_of(GedNode* record, const std::vector<int32_t>& byId,
                       std::vector<int32_t>* children);
