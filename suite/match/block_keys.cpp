// Blocking's keys: what a person of database 1 is filed under, what a
// person of database 2 looks up, and the further keys a large block is
// split by (block_keys.h).
//
// A person of database 2 is compared only with the persons of database 1
// that share one of its keys: a phonetic code of the surname (Soundex,
// Daitch-Mokotoff) with the initial of the given name and the birth decade;
// the given name with the surname's initial and the birth year; the
// surname's Soundex with the birth year; the initials with the death year;
// the town and year of birth with the given initial; the residence's house
// number and street; the names of a spouse, or of both parents; a later
// given name as the first; the day and month of birth with the given name.
// Persons without a birth year meet every person of their phonetic block,
// and of their given name with the surname's initial, in a second pass, so
// that a missing date never hides a match; where a surname is missing on
// one side as well, the given name alone brings them together. (The keys are tuned on gedgen
// pairs with bench/quality/run.sh.) Tried and left out, for what they cost
// against what they found (gedgen, 10 000 persons per side, noise 1, seeds
// 1 and 2, recall of matched pairs 0.8246 and 0.8057 without): the names
// swapped in the phonetic passes (0.8252 and 0.8061, 9 % more candidates);
// the surname's Soundex with each later given name and the birth year
// (0.8263 and 0.8057, 6 % more at noise 0.1); the surname's Soundex with
// both parents' given names (0.8251 and 0.8064, 7 % more at noise 0.1);
// the surname's Soundex with a spouse's given name, which the spouse's
// whole name (family_keys) made all but idle (4 more true pairs of 7 054
// at noise 1, seed 1, for 75 000 more entries in the index at 100 000
// persons per side).
#include "block.h"
#include "block_keys.h"
#include "block_keys_internal.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

// A date spanning more decades than this is no use for blocking; the person
// goes into the pass for persons without dates.
static constexpr int BLOCK_MAX_DECADES = 4;
// BEF and AFT dates, for blocking: the years they are taken to cover.
static constexpr int BLOCK_OPEN_SPAN = 10;
// Years either side of the birth or death year in the keys that name a year.
static constexpr int BLOCK_GIVEN_YEAR_SLACK = 1;

// ---- Keys ----

namespace {

constexpr int NO_DATE = -32768;

uint64_t make_key(KeyKind kind, uint64_t name, uint64_t letter, int when)
{
    uint64_t h = match_hash_mix(match_hash_mix(match_hash_mix(kind, name), letter),
                                static_cast<uint64_t>(when + 40000));
    return (h & ~BLOCK_LOW_BITS) | kind;
}

// The years a date allows, for blocking; false when there is none or it is
// too vague to block on.
bool block_years(const MatchDate& d, int* lo, int* hi)
{
    if (d.kind == DateKind::none)
        return false;
    *lo = d.yearLo;
    *hi = d.yearHi;
    if (d.kind == DateKind::about) {
        *lo -= 2;
        *hi += 2;
    } else if (d.kind == DateKind::before) {
        *lo -= BLOCK_OPEN_SPAN;
    } else if (d.kind == DateKind::after) {
        *hi += BLOCK_OPEN_SPAN;
    }
    return true;
}

// A birth span narrow enough for the keys that name a year.
bool dated(const KeyParts& k)
{
    return k.born && k.bornHi - k.bornLo <= BLOCK_YEAR_SPAN;
}

int floor_div10(int y)
{
    return y >= 0 ? y / 10 : -((-y + 9) / 10);
}

// The phonetic keys of one person at one decade (or NO_DATE).
void phonetic_keys(const KeyParts& k, KeyKind soundex, KeyKind dm, int decade,
                   std::vector<uint64_t>* out)
{
    if (!k.hasSurname)
        return;
    for (int i = 0; i < k.initialCount; ++i) {
        out->push_back(make_key(soundex, k.soundex, k.initials[i], decade));
        if (k.dm0)
            out->push_back(make_key(dm, k.dm0, k.initials[i], decade));
        if (k.dm1)
            out->push_back(make_key(dm, k.dm1, k.initials[i], decade));
    }
}

// The keys that name a year: birth years lo..hi, and death years.
void year_keys(const KeyParts& k, int slack, std::vector<uint64_t>* out)
{
    if (k.born && k.bornHi - k.bornLo <= BLOCK_YEAR_SPAN) {
        for (int y = k.bornLo - slack; y <= k.bornHi + slack; ++y) {
            if (k.hasGiven)
                out->push_back(make_key(KEY_GIVEN, k.given, k.surnameInitial, y));
            if (k.hasSurname)
                out->push_back(make_key(KEY_YEAR, k.soundex, 0, y));
        }
    }
    if (k.died)
        for (int y = k.diedLo - slack; y <= k.diedHi + slack; ++y)
            for (int i = 0; i < k.initialCount; ++i)
                out->push_back(make_key(KEY_DEATH, k.initials[i], k.surnameInitial, y));
}

// The keys of the passes that are filed and looked up alike: the full birth
// and death dates, the names in either field, the given name's code with
// the birth or the death year, town and year for persons without a name.
void pass_keys(const KeyParts& k, int slack, std::vector<uint64_t>* out)
{
    if (k.birthDate)
        out->push_back(make_key(KEY_BIRTH_DATE, k.birthDate, 0, 0));
    if (k.deathDate)
        out->push_back(make_key(KEY_DEATH_DATE, k.deathDate, 0, 0));
    if (k.died && k.givenSoundex)
        for (int y = k.diedLo; y <= k.diedHi; ++y)
            for (char sex : {'M', 'F'})
                if (k.sex == sex || k.sex == 'U')
                    out->push_back(make_key(KEY_GIVEN_DEATH, k.givenSoundex,
                                            static_cast<unsigned char>(sex), y));
    if (k.names)
        out->push_back(make_key(KEY_NAMES, k.names, 0, 0));
    if (k.born && k.bornHi - k.bornLo <= BLOCK_YEAR_SPAN) {
        for (int y = k.bornLo - slack; y <= k.bornHi + slack; ++y) {
            if (k.town)
                out->push_back(make_key(KEY_PLACE_YEAR, k.town, 0, y));
            // A surname replaced or misspelt past its codes, with the given
            // name written another way, still meets in the town and year
            // of birth.
            if (k.birthTown)
                for (int i = 0; i < k.initialCount; ++i)
                    out->push_back(make_key(KEY_TOWN_YEAR, k.birthTown, k.initials[i], y));
        }
        // The given name's code is common: the block is split by the sex
        // (a person of unknown sex under both) and takes the years the date
        // states, no more.
        if (k.givenSoundex)
            for (int y = k.bornLo; y <= k.bornHi; ++y)
                for (char sex : {'M', 'F'})
                    if (k.sex == sex || k.sex == 'U')
                        out->push_back(make_key(KEY_GIVEN_YEAR, k.givenSoundex,
                                                static_cast<unsigned char>(sex), y));
    }
}

// The keys of a surname other than the person's own (its Soundex code),
// with the birth years lo..hi: the Soundex with the year, and the Soundex
// blocks as the person's own surname's (filed: at the birth decades, or in
// the pass without dates; probing: as probe_keys does).
void alternate_surname_keys(const KeyParts& k, const std::string& code, int slack, bool filed,
                            std::vector<uint64_t>* out)
{
    bool narrow = k.born && k.bornHi - k.bornLo <= BLOCK_YEAR_SPAN;
    if (narrow)
        for (int y = k.bornLo - slack; y <= k.bornHi + slack; ++y)
            out->push_back(make_key(KEY_YEAR, match_hash_text(code), 0, y));
    KeyParts other = k;
    other.hasSurname = true;
    other.soundex = match_hash_text(code);
    other.dm0 = other.dm1 = 0;
    if (filed) {
        phonetic_keys(other, KEY_ALL_SOUNDEX, KEY_ALL_DM, 0, out);
        if (!k.born)
            phonetic_keys(other, KEY_SOUNDEX, KEY_DM, NO_DATE, out);
        else
            for (int d = floor_div10(k.bornLo); d <= floor_div10(k.bornHi); ++d)
                phonetic_keys(other, KEY_SOUNDEX, KEY_DM, d, out);
    } else if (!k.born) {
        phonetic_keys(other, KEY_ALL_SOUNDEX, KEY_ALL_DM, 0, out);
    } else {
        phonetic_keys(other, KEY_SOUNDEX, KEY_DM, NO_DATE, out);
        for (int d = floor_div10(k.bornLo - BLOCK_YEAR_SLACK);
             d <= floor_div10(k.bornHi + BLOCK_YEAR_SLACK); ++d)
            phonetic_keys(other, KEY_SOUNDEX, KEY_DM, d, out);
    }
}

// The Soundex of each of a person's other surnames (married and maiden
// names): under these a person written with the other surname in the other
// tree is met. A person without a surname takes the father's: a child, or
// a wife by her maiden name, whose surname one tree left out. (gedgen,
// seed 1, 10 000 persons per side: 45 more of 7 054 true pairs at noise 1,
// 16 at noise 0.5; 0.3 % more candidates at 100 000 persons per side,
// noise 0.1.)
void other_surname_keys(const Database& db, int32_t person, const KeyParts& k, int slack, bool filed,
                        std::vector<uint64_t>* out)
{
    const Person& p = db.persons[static_cast<size_t>(person)];
    std::string_view list = p.otherSurnames();
    for (size_t i = 0; i < list.size();) {
        size_t j = std::min(list.find('|', i), list.size());
        std::string code = match_soundex(match_surname_core(list.substr(i, j - i)));
        i = j + 1;
        if (!code.empty() && code != p.soundex)
            alternate_surname_keys(k, code, slack, filed, out);
    }
    int32_t father = match_father(db, person);
    if (!k.hasSurname && father >= 0) {
        std::string_view code = db.persons[static_cast<size_t>(father)].soundex;
        if (!code.empty())
            alternate_surname_keys(k, std::string(code), slack, filed, out);
    }
}

// The residence's house number with the Soundex of its street, filed and
// looked up alike, so that a person whose names were replaced or left out
// still meets the records of the same address (a household shares it: the
// comparison, not the key, tells its members apart).
void address_key(const Person& p, std::vector<uint64_t>* out)
{
    if (!p.address || p.address->number.empty() || p.address->street.empty())
        return;
    std::string street = match_soundex(p.address->street);
    if (!street.empty())
        out->push_back(make_key(KEY_ADDRESS, match_hash_text(p.address->number),
                                match_hash_text(street), 0));
}

// The Soundex of a folded name's first word (0: none).
uint64_t first_word_code(std::string_view folded)
{
    std::string_view first = folded.substr(0, folded.find(' '));
    if (first.size() > BLOCK_NAME_MAX)
        return 0;
    std::string code = match_soundex(first);
    return code.empty() ? 0 : match_hash_text(code);
}

// The names of a person's family, filed and looked up alike: a person
// whose own names were replaced or misspelt past their codes still meets
// the records that give a spouse the same given name and surname (by their
// Soundex), or both parents the same given names and the person the same
// given initial. (Measured on gedgen pairs, seed 1: at noise 1, 10 000
// persons per side, 161 and 54 more of the 7 054 true pairs; at 100 000
// persons per side, noise 0.1, 4.7 % and 0.9 % more candidates. The
// parents' names with the surname's Soundex instead of the initial brought
// siblings together, whom the comparison then took for one person: 0.9977
// precision instead of 0.9984 at 10 000 persons per side, noise 0.1.)
void family_keys(const Database& db, int32_t person, const KeyParts& k, std::vector<uint64_t>* out)
{
    match_each_spouse(db, person, [&](int32_t spouse) {
        const Person& s = db.persons[static_cast<size_t>(spouse)];
        uint64_t given = first_word_code(s.given);
        if (given && !s.soundex.empty())
            out->push_back(make_key(KEY_SPOUSE_NAMES, given, match_hash_text(s.soundex), 0));
    });
    int32_t father = match_father(db, person), mother = match_mother(db, person);
    if (father < 0 || mother < 0)
        return;
    uint64_t f = first_word_code(db.persons[static_cast<size_t>(father)].given);
    uint64_t m = first_word_code(db.persons[static_cast<size_t>(mother)].given);
    if (f && m)
        for (int i = 0; i < k.initialCount; ++i)
            out->push_back(make_key(KEY_PARENTS, match_hash_mix(f, m), k.initials[i], 0));
}

// The Soundex of each later given name with the surname's, as the names
// in either field are filed and looked up (KEY_NAMES): a first given name
// left out or added (Peter Ernest and Ernest) still meets. (By the birth
// decade, with keys of its own for the first name against the later ones:
// 6 498 of 7 054 true pairs at noise 1 instead of 6 513, for 1 % fewer
// candidates and 250 000 more entries in the index at 100 000 persons per
// side, noise 0.1.)
void later_name_keys(const Person& p, const KeyParts& k, std::vector<uint64_t>* out)
{
    if (!k.hasSurname)
        return;
    std::string_view given = p.given;
    for (size_t i = given.find(' '); i != std::string_view::npos;) {
        size_t j = std::min(given.find(' ', i + 1), given.size());
        std::string_view word = given.substr(i + 1, j - i - 1);
        i = j < given.size() ? j : std::string_view::npos;
        if (word.size() < 2 || word.size() > BLOCK_NAME_MAX)
            continue;  // an initial tells too little
        std::string code = match_soundex(word);
        if (code.empty())
            continue;
        uint64_t h = match_hash_text(code);
        if (h != k.givenSoundex)
            out->push_back(make_key(KEY_NAMES, std::min(h, k.soundex) * 31 + std::max(h, k.soundex), 0, 0));
    }
}

// The day and month of a full birth date, with its century and the given
// name's Soundex: a year written with a digit slipped or two transposed
// (1880 and 1808) where the surname was changed too. The century keeps the
// blocks from growing with the span of the years. (The same by the
// surname's Soundex, and of the death date, found 10 more true pairs of
// 7 054 at noise 1 for 140 000 more entries in the index at 100 000 persons
// per side.)
void day_month_keys(const KeyParts& k, std::vector<uint64_t>* out)
{
    if (k.birthDate && k.givenSoundex)
        out->push_back(make_key(KEY_DAY_MONTH, k.givenSoundex,
                                match_hash_mix(k.birthDate % 10000, k.birthDate / 1000000), 0));
}

// A surname on one side only where one side has no birth year (the keys
// by the year, KEY_GIVEN, meet the rest). A person of database 1 without a
// surname is filed under the given name with no surname initial, 0 without
// a year and 1 with one, which only a lookup without a year reads (0 also
// one without a surname); a lookup without a surname reads the given name
// with every surname initial, whatever the dates. (gedgen, 10 000 persons
// per side, noise 1,
// seeds 1, 2 and 12: 37 more of 22 370 true pairs; 2.0 % more candidates
// at 100 000 persons per side, noise 0.1. Left out: the lookups with a
// year of the persons of database 1 with neither surname nor year, 12
// pairs more for 1.6 % more candidates, every namesake of database 2
// meeting the few such; filing the persons without a year a second time,
// for the lookups with a year without a surname only, 4 pairs fewer for
// 0.2 % fewer candidates and 1.3 % more entries in the index.)
void surname_missing_keys(const KeyParts& k, std::vector<uint64_t>* out)
{
    if (!k.hasGiven)
        return;
    if (!dated(k) || !k.hasSurname)
        out->push_back(make_key(KEY_ALL_GIVEN, k.given, 0, 0));
    if (!dated(k))
        out->push_back(make_key(KEY_ALL_GIVEN, k.given, 1, 0));
    if (!k.hasSurname)
        for (uint64_t letter = 'a'; letter <= 'z'; ++letter)
            out->push_back(make_key(KEY_ALL_GIVEN, k.given, letter, 0));
}

}  // namespace

// ---- What keys and facets are made of ----

KeyParts block_key_parts(const Person& p)
{
    KeyParts k{};
    k.hasSurname = !p.soundex.empty();
    k.hasGiven = !p.givenKey.empty();
    k.soundex = match_hash_text(p.soundex);
    k.dm0 = p.dmCodes[0];
    k.dm1 = p.dmCodes[1];
    k.given = match_hash_text(p.givenKey);
    if (k.hasGiven && !p.givenSkeleton().empty()) {
        // A name in a script without written vowels: its romanisation may
        // begin with any letter (יצחק: Yitzchak, Itzhak).
        for (char c = 'a'; c <= 'z'; ++c)
            k.initials[k.initialCount++] = static_cast<unsigned char>(c);
    } else if (k.hasGiven) {
        k.initials[k.initialCount++] = static_cast<unsigned char>(p.givenKey[0]);
        if (!p.given.empty() && p.given[0] != p.givenKey[0])
            k.initials[k.initialCount++] = static_cast<unsigned char>(p.given[0]);
    } else {
        k.initials[k.initialCount++] = 0;
    }
    k.surnameInitial = k.hasSurname ? static_cast<unsigned char>(p.surname[0]) : 0;
    k.sex = p.sex;
    const MatchDate& birth =
        p.birth.date().kind != DateKind::none ? p.birth.date() : p.christening.date();
    const MatchDate& death =
        p.death.date().kind != DateKind::none ? p.death.date() : p.burial.date();
    k.born = block_years(birth, &k.bornLo, &k.bornHi)
             && floor_div10(k.bornHi) - floor_div10(k.bornLo) < BLOCK_MAX_DECADES;
    k.died = block_years(death, &k.diedLo, &k.diedHi) && k.diedHi - k.diedLo <= BLOCK_YEAR_SPAN;
    std::string_view first = std::string_view(p.given).substr(0, p.given.find(' '));
    std::string code = first.size() <= BLOCK_NAME_MAX ? match_soundex(first) : std::string();
    k.givenSoundex = code.empty() ? 0 : match_hash_text(code);
    if (k.givenSoundex && k.hasSurname)
        k.names = std::min(k.givenSoundex, k.soundex) * 31 + std::max(k.givenSoundex, k.soundex);
    auto full_date = [](const MatchDate& d) -> uint64_t {
        if (d.kind != DateKind::exact || !d.month || !d.day || d.yearLo != d.yearHi)
            return 0;
        int lo = std::min<int>(d.month, d.day), hi = std::max<int>(d.month, d.day);
        return static_cast<uint64_t>(d.yearLo) * 10000 + static_cast<uint64_t>(lo * 100 + hi);
    };
    k.birthDate = full_date(birth);
    k.deathDate = full_date(death);
    if (!k.hasSurname && !k.hasGiven && k.born) {
        std::string_view town = p.birth.placeKey().substr(0, p.birth.placeKey().find(','));
        k.town = town.empty() ? 0 : match_hash_text(town);
    }
    const MatchEvent& born = p.birth.where ? p.birth : p.christening;
    std::string_view birthTown = born.placeKey().substr(0, born.placeKey().find(','));
    k.birthTown = birthTown.empty() ? 0 : match_hash_text(birthTown);
    return k;
}

uint32_t block_facet_value(uint64_t h)
{
    uint32_t v = static_cast<uint32_t>(h ^ (h >> 32));
    return v == BLOCK_FACET_MISSING ? v + 1 : v;
}

int block_kin_names(const Database& db, int32_t person, uint32_t* out)
{
    int n = 0;
    auto kin = [&](uint64_t role, int32_t other) {
        if (other < 0 || n == BLOCK_KIN_MAX)
            return;
        std::string_view name = db.persons[static_cast<size_t>(other)].givenKey;
        if (!name.empty())
            out[n++] = block_facet_value(match_hash_mix(role, match_hash_text(name)));
    };
    kin('F', match_father(db, person));
    kin('M', match_mother(db, person));
    match_each_spouse(db, person, [&](int32_t spouse) { kin('S', spouse); });
    return n;
}

// ---- The keys of a person ----

// Keys under which a person of database 1 is filed.
void block_filed_keys(const Database& db, int32_t person, std::vector<uint64_t>* out)
{
    const Person& p = db.persons[static_cast<size_t>(person)];
    out->clear();
    if (!p.stableId().empty())
        out->push_back(make_key(KEY_ID, match_hash_text(p.stableId()), 0, 0));
    if (!p.otherId().empty())
        out->push_back(make_key(KEY_ID, match_hash_text(p.otherId()), 0, 0));
    address_key(p, out);
    KeyParts k = block_key_parts(p);
    phonetic_keys(k, KEY_ALL_SOUNDEX, KEY_ALL_DM, 0, out);
    if (k.hasGiven && k.hasSurname)
        out->push_back(make_key(KEY_ALL_GIVEN, k.given, k.surnameInitial, 0));
    else if (k.hasGiven)
        out->push_back(make_key(KEY_ALL_GIVEN, k.given, dated(k) ? 1 : 0, 0));
    if (!k.born)
        phonetic_keys(k, KEY_SOUNDEX, KEY_DM, NO_DATE, out);
    else
        for (int d = floor_div10(k.bornLo); d <= floor_div10(k.bornHi); ++d)
            phonetic_keys(k, KEY_SOUNDEX, KEY_DM, d, out);
    year_keys(k, 0, out);
    pass_keys(k, 0, out);
    other_surname_keys(db, person, k, 0, true, out);
    family_keys(db, person, k, out);
    later_name_keys(p, k, out);
    day_month_keys(k, out);
}

// Keys a person of database 2 looks up.
void block_probe_keys(const Database& db, int32_t person, std::vector<uint64_t>* out)
{
    const Person& p = db.persons[static_cast<size_t>(person)];
    out->clear();
    KeyParts k = block_key_parts(p);
    if (!k.born) {
        phonetic_keys(k, KEY_ALL_SOUNDEX, KEY_ALL_DM, 0, out);  // everyone of the block
        // A surname whose codes differ (a letter changed): the given name
        // with the surname's initial, whatever the dates. Only the person
        // without a date looks it up: the same lookup by the dated person
        // of the persons of database 1 without a date (gedgen, 10 000
        // persons per side, noise 1, seeds 1 and 2: 0.8275 and 0.8102
        // recall instead of 0.8268 and 0.8089) took 3 % more candidates
        // at 100 000 persons per side for 3 true pairs more.
        if (k.hasGiven && k.hasSurname)
            out->push_back(make_key(KEY_ALL_GIVEN, k.given, k.surnameInitial, 0));
    } else {
        phonetic_keys(k, KEY_SOUNDEX, KEY_DM, NO_DATE, out);   // database 1 without dates
        for (int d = floor_div10(k.bornLo - BLOCK_YEAR_SLACK);
             d <= floor_div10(k.bornHi + BLOCK_YEAR_SLACK); ++d)
            phonetic_keys(k, KEY_SOUNDEX, KEY_DM, d, out);
    }
    year_keys(k, BLOCK_GIVEN_YEAR_SLACK, out);
    surname_missing_keys(k, out);
    family_keys(db, person, k, out);
    later_name_keys(p, k, out);
    day_month_keys(k, out);
    pass_keys(k, BLOCK_GIVEN_YEAR_SLACK, out);
    // Names as real trees write them, looked up without filing anything
    // more: the same stable identifier (of either kind); given name and surname swapped (the
    // given name's Soundex as a surname's); a surname missing on one side.
    if (!p.stableId().empty())
        out->push_back(make_key(KEY_ID, match_hash_text(p.stableId()), 0, 0));
    if (!p.otherId().empty())
        out->push_back(make_key(KEY_ID, match_hash_text(p.otherId()), 0, 0));
    address_key(p, out);
    other_surname_keys(db, person, k, BLOCK_GIVEN_YEAR_SLACK, false, out);
    // A surname on one side only, by the death year where the birth is
    // not known: the initials with no surname initial, or with every one.
    if (k.died && !(k.born && k.bornHi - k.bornLo <= BLOCK_YEAR_SPAN))
        for (int y = k.diedLo - BLOCK_GIVEN_YEAR_SLACK; y <= k.diedHi + BLOCK_GIVEN_YEAR_SLACK; ++y)
            for (int i = 0; i < k.initialCount; ++i) {
                if (k.hasSurname)
                    out->push_back(make_key(KEY_DEATH, k.initials[i], 0, y));
                else
                    for (uint64_t letter = 'a'; letter <= 'z'; ++letter)
                        out->push_back(make_key(KEY_DEATH, k.initials[i], letter, y));
            }
    if (k.born && k.bornHi - k.bornLo <= BLOCK_YEAR_SPAN && k.hasGiven) {
        std::string swapped = match_soundex(p.given.substr(0, p.given.find(' ')));
        uint64_t surnameAsGiven = match_hash_text(match_given_canonical(p.surname));
        for (int y = k.bornLo - BLOCK_GIVEN_YEAR_SLACK; y <= k.bornHi + BLOCK_GIVEN_YEAR_SLACK; ++y) {
            if (!swapped.empty() && swapped != p.soundex)
                out->push_back(make_key(KEY_YEAR, match_hash_text(swapped), 0, y) | BLOCK_PROBE_SWAPPED);
            if (k.hasSurname)
                out->push_back(make_key(KEY_GIVEN, surnameAsGiven, static_cast<unsigned char>(p.given[0]), y)
                               | BLOCK_PROBE_SWAPPED);
            if (k.hasSurname) {
                out->push_back(make_key(KEY_GIVEN, k.given, 0, y));
            } else {
                for (uint64_t letter = 'a'; letter <= 'z'; ++letter)
                    out->push_back(make_key(KEY_GIVEN, k.given, letter, y));
            }
        }
    }
}
