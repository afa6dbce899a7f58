// Blocking: the keys of a person, the index of database 1, the candidates of
// a person of database 2.
//
// A person of database 2 is compared only with the persons of database 1
// that share one of its keys: a phonetic code of the surname (Soundex,
// Daitch-Mokotoff) with the initial of the given name and the birth decade;
// the given name with the surname's initial and the birth year; the
// surname's Soundex with the birth year; the initials with the death year;
// the residence's house number and street.
// Persons without a birth year meet every person of their phonetic block, in
// a second pass, so that a missing date never hides a match. (The keys are
// tuned on gedgen pairs with bench/quality/run.sh.)
#include "block.h"
#include "workers.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Decades either side searched: a birth year may be shifted or vague by this
// many years and still meet its candidates.
static constexpr int BLOCK_YEAR_SLACK = 3;
// A date spanning more decades than this is no use for blocking; the person
// goes into the pass for persons without dates.
static constexpr int BLOCK_MAX_DECADES = 4;
// BEF and AFT dates, for blocking: the years they are taken to cover.
static constexpr int BLOCK_OPEN_SPAN = 10;
// A key shared by more persons of database 1 than this is too common to
// tell anything (the surname code of a large family with no date, say); the
// person's other, narrower keys find its candidates. Keeps the cost linear
// as databases grow.
static constexpr uint32_t BLOCK_MAX_RUN = 300;
// Years either side of the birth or death year in the keys that name a year.
static constexpr int BLOCK_GIVEN_YEAR_SLACK = 1;
// Dates spanning more years than this get no keys that name a year.
static constexpr int BLOCK_YEAR_SPAN = 4;
// A given name longer than this is no name to block on (its code would cost
// more than it tells).
static constexpr size_t BLOCK_NAME_MAX = 64;

// ---- Keys ----

namespace {

enum KeyKind : uint64_t {
    KEY_SOUNDEX = 1,      ///< surname Soundex, given initial, birth decade
    KEY_DM = 2,           ///< surname Daitch-Mokotoff code, given initial, birth decade
    KEY_GIVEN = 3,        ///< canonical given name, surname initial, birth year
    KEY_ALL_SOUNDEX = 4,  ///< surname Soundex, given initial: the pass without dates
    KEY_ALL_DM = 5,       ///< Daitch-Mokotoff code, given initial: the pass without dates
    KEY_DEATH = 7,        ///< given and surname initials, death year
    KEY_YEAR = 8,         ///< surname Soundex, birth year: given names that differ in initial
    KEY_BIRTH_DATE = 9,   ///< the full birth date, day and month in either order
    KEY_NAMES = 10,       ///< Soundex of surname and of given name, in either field
    KEY_GIVEN_YEAR = 11,  ///< Soundex of the given name, sex, birth year: surname replaced or missing
    KEY_PLACE_YEAR = 12,  ///< town and year of birth, for persons without a name
    KEY_DEATH_DATE = 14,  ///< the full death date, day and month in either order
    KEY_GIVEN_DEATH = 15, ///< Soundex of the given name, sex, death year
    KEY_ID = 13,          ///< the stable identifier (_UID, FamilySearch id)
    KEY_ADDRESS = 16,     ///< house number and Soundex of the street: names replaced or missing
};
constexpr int NO_DATE = -32768;

uint64_t make_key(KeyKind kind, uint64_t name, uint64_t letter, int when)
{
    return match_hash_mix(match_hash_mix(match_hash_mix(kind, name), letter), static_cast<uint64_t>(when + 40000));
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

int floor_div10(int y)
{
    return y >= 0 ? y / 10 : -((-y + 9) / 10);
}

// What the keys of one person are made of.
struct KeyParts {
    bool hasSurname, hasGiven;
    uint64_t soundex, dm0, dm1, given;
    uint64_t initials[26];  ///< initial of the given name as written and of its canonical form; every letter for a name in Hebrew or Arabic script
    int initialCount;
    uint64_t surnameInitial;
    bool born, died;       ///< a usable birth (or christening) and death (or burial) span
    int bornLo, bornHi, diedLo, diedHi;
    uint64_t givenSoundex;  ///< Soundex of the first given name (0: none)
    uint64_t names;         ///< the two Soundex codes in either order (0: a name missing)
    uint64_t birthDate;     ///< the full birth date (0: none)
    uint64_t deathDate;     ///< the full death date (0: none)
    uint64_t town;          ///< town of birth of a person without a name (0: none or named)
    char sex;               ///< 'M', 'F' or 'U'
};

KeyParts parts_of(const Person& p)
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
    return k;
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
        for (int y = k.bornLo - slack; y <= k.bornHi + slack; ++y)
            if (k.town)
                out->push_back(make_key(KEY_PLACE_YEAR, k.town, 0, y));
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

// The Soundex of each of a person's other surnames (married and maiden
// names), with the birth years lo..hi: under these a person written with
// the other surname in the other tree is met.
// Also their Soundex blocks as the person's own surname's (filed: at the
// birth decades, or in the pass without dates; probing: as probe_keys does).
void other_surname_keys(const Person& p, const KeyParts& k, int slack, bool filed,
                        std::vector<uint64_t>* out)
{
    std::string_view list = p.otherSurnames();
    bool narrow = k.born && k.bornHi - k.bornLo <= BLOCK_YEAR_SPAN;
    for (size_t i = 0; i < list.size();) {
        size_t j = std::min(list.find('|', i), list.size());
        std::string code = match_soundex(match_surname_core(list.substr(i, j - i)));
        i = j + 1;
        if (code.empty() || code == p.soundex)
            continue;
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

// Keys under which a person of database 1 is filed.
void filed_keys(const Person& p, std::vector<uint64_t>* out)
{
    out->clear();
    if (!p.stableId().empty())
        out->push_back(make_key(KEY_ID, match_hash_text(p.stableId()), 0, 0));
    address_key(p, out);
    KeyParts k = parts_of(p);
    phonetic_keys(k, KEY_ALL_SOUNDEX, KEY_ALL_DM, 0, out);
    if (!k.born)
        phonetic_keys(k, KEY_SOUNDEX, KEY_DM, NO_DATE, out);
    else
        for (int d = floor_div10(k.bornLo); d <= floor_div10(k.bornHi); ++d)
            phonetic_keys(k, KEY_SOUNDEX, KEY_DM, d, out);
    year_keys(k, 0, out);
    pass_keys(k, 0, out);
    other_surname_keys(p, k, 0, true, out);
}

// Keys a person of database 2 looks up.
void probe_keys(const Person& p, std::vector<uint64_t>* out)
{
    out->clear();
    KeyParts k = parts_of(p);
    if (!k.born) {
        phonetic_keys(k, KEY_ALL_SOUNDEX, KEY_ALL_DM, 0, out);  // everyone of the block
    } else {
        phonetic_keys(k, KEY_SOUNDEX, KEY_DM, NO_DATE, out);   // database 1 without dates
        for (int d = floor_div10(k.bornLo - BLOCK_YEAR_SLACK);
             d <= floor_div10(k.bornHi + BLOCK_YEAR_SLACK); ++d)
            phonetic_keys(k, KEY_SOUNDEX, KEY_DM, d, out);
    }
    year_keys(k, BLOCK_GIVEN_YEAR_SLACK, out);
    pass_keys(k, BLOCK_GIVEN_YEAR_SLACK, out);
    // Names as real trees write them, looked up without filing anything
    // more: the same stable identifier; given name and surname swapped (the
    // given name's Soundex as a surname's); a surname missing on one side.
    if (!p.stableId().empty())
        out->push_back(make_key(KEY_ID, match_hash_text(p.stableId()), 0, 0));
    address_key(p, out);
    other_surname_keys(p, k, BLOCK_GIVEN_YEAR_SLACK, false, out);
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
                out->push_back(make_key(KEY_YEAR, match_hash_text(swapped), 0, y));
            if (k.hasSurname)
                out->push_back(make_key(KEY_GIVEN, surnameAsGiven, static_cast<unsigned char>(p.given[0]), y));
            if (k.hasSurname) {
                out->push_back(make_key(KEY_GIVEN, k.given, 0, y));
            } else {
                for (uint64_t letter = 'a'; letter <= 'z'; ++letter)
                    out->push_back(make_key(KEY_GIVEN, k.given, letter, y));
            }
        }
    }
}

}  // namespace

// ---- The index of database 1 ----

namespace {

// The index of the keys filed in chunks (persons ascending through the
// chunks), built on the workers like a two-digit radix sort: the entries are
// first spread by the top bits of their key into coarse parts (each chunk
// into places of its own, so the order within a part is the chunks' order),
// then each part on its own into its buckets by counting, each bucket sorted
// by key and person and a key filed twice for one person kept once. The
// index is the one the same steps on one thread give. (100 000 persons per
// side: 0.04 s on one thread.)
BlockIndex key_index(std::vector<std::vector<std::pair<uint64_t, int32_t>>>* chunks)
{
    size_t total = 0;
    for (const auto& c : *chunks)
        total += c.size();
    BlockIndex index;
    // About four entries a bucket: the table stays small beside the keys
    // and a bucket's keys share a cache line or two.
    int bits = 1;
    while (bits < 31 && (size_t{4} << bits) < total)
        ++bits;
    index.shift = 64 - bits;
    const int partBits = std::min(bits, 8);
    const int partShift = 64 - partBits;
    const size_t parts = size_t{1} << partBits;
    const size_t bucketsPerPart = size_t{1} << (bits - partBits);
    const size_t chunkCount = chunks->size();

    // Where each chunk's entries of each part go: parts in order, within a
    // part the chunks in order.
    std::vector<uint32_t> place(chunkCount * parts, 0);
    run_in_chunks<char>(chunkCount, [&](size_t begin, size_t end, std::vector<char>*) {
        for (size_t c = begin; c < end; ++c)
            for (const auto& entry : (*chunks)[c])
                ++place[c * parts + static_cast<size_t>(entry.first >> partShift)];
    }, 1);
    std::vector<uint32_t> partStart(parts + 1, 0);
    uint32_t sum = 0;
    for (size_t p = 0; p < parts; ++p) {
        partStart[p] = sum;
        for (size_t c = 0; c < chunkCount; ++c) {
            uint32_t n = place[c * parts + p];
            place[c * parts + p] = sum;
            sum += n;
        }
    }
    partStart[parts] = sum;
    std::vector<uint64_t> keys(total);
    std::vector<int32_t> persons(total);
    run_in_chunks<char>(chunkCount, [&](size_t begin, size_t end, std::vector<char>*) {
        for (size_t c = begin; c < end; ++c) {
            uint32_t* next = &place[c * parts];
            for (const auto& [key, person] : (*chunks)[c]) {
                uint32_t to = next[static_cast<size_t>(key >> partShift)]++;
                keys[to] = key;
                persons[to] = person;
            }
            std::vector<std::pair<uint64_t, int32_t>>().swap((*chunks)[c]);
        }
    }, 1);

    // Each part into its buckets, sorted, repeats dropped, kept at the part's
    // start; then the parts moved together. A part is copied out before it
    // is written back, so the entries are sorted where they lie: a second
    // pair of arrays beside them was the peak of match's memory (100 000
    // persons per side: 178 MB).
    index.keys = std::move(keys);
    index.persons = std::move(persons);
    index.start.assign((size_t{1} << bits) + 1, 0);
    std::vector<uint32_t> kept(parts, 0);
    run_in_chunks<char>(parts, [&](size_t begin, size_t end, std::vector<char>*) {
        std::vector<uint32_t> at(bucketsPerPart + 1);
        std::vector<std::pair<uint64_t, int32_t>> spread, bucket;
        for (size_t p = begin; p < end; ++p) {
            uint32_t from = partStart[p], to = partStart[p + 1];
            size_t firstBucket = p * bucketsPerPart;
            std::fill(at.begin(), at.end(), 0);
            for (uint32_t e = from; e < to; ++e)
                ++at[static_cast<size_t>(index.keys[e] >> index.shift) - firstBucket + 1];
            for (size_t b = 1; b <= bucketsPerPart; ++b)
                at[b] += at[b - 1];
            spread.resize(to - from);
            std::vector<uint32_t> next(at.begin(), at.end() - 1);
            for (uint32_t e = from; e < to; ++e)
                spread[next[static_cast<size_t>(index.keys[e] >> index.shift) - firstBucket]++] = {
                    index.keys[e], index.persons[e]};
            uint32_t out = from;
            for (size_t b = 0; b < bucketsPerPart; ++b) {
                bucket.assign(spread.begin() + at[b], spread.begin() + at[b + 1]);
                std::sort(bucket.begin(), bucket.end());
                for (size_t e = 0; e < bucket.size(); ++e) {
                    if (e > 0 && bucket[e] == bucket[e - 1])
                        continue;
                    index.keys[out] = bucket[e].first;
                    index.persons[out] = bucket[e].second;
                    ++out;
                }
                index.start[firstBucket + b + 1] = out - from;  // within the part, for now
            }
            kept[p] = out - from;
        }
    }, 1);
    std::vector<uint32_t> partOut(parts + 1, 0);
    for (size_t p = 0; p < parts; ++p)
        partOut[p + 1] = partOut[p] + kept[p];
    run_in_chunks<char>(parts, [&](size_t begin, size_t end, std::vector<char>*) {
        for (size_t p = begin; p < end; ++p)
            for (size_t b = 0; b < bucketsPerPart; ++b)
                index.start[p * bucketsPerPart + b + 1] += partOut[p];
    }, 16);
    // Moving the parts towards the front, in order: a part never lands on one
    // not yet moved.
    for (size_t p = 0; p < parts; ++p)
        if (partOut[p] != partStart[p]) {
            std::memmove(&index.keys[partOut[p]], &index.keys[partStart[p]], kept[p] * sizeof(uint64_t));
            std::memmove(&index.persons[partOut[p]], &index.persons[partStart[p]],
                         kept[p] * sizeof(int32_t));
        }
    index.keys.resize(partOut[parts]);
    index.persons.resize(partOut[parts]);
    return index;
}

// The entries [*begin, *end) of index filed under key.
void key_lookup(const BlockIndex& index, uint64_t key, size_t* begin, size_t* end)
{
    size_t bucket = static_cast<size_t>(key >> index.shift);
    const uint64_t* first = index.keys.data() + index.start[bucket];
    const uint64_t* last = index.keys.data() + index.start[bucket + 1];
    auto range = std::equal_range(first, last, key);
    *begin = static_cast<size_t>(range.first - index.keys.data());
    *end = static_cast<size_t>(range.second - index.keys.data());
}

}  // namespace

BlockIndex match_block_index(const Database& d1)
{
    auto filed = run_in_chunks<std::pair<uint64_t, int32_t>>(
        d1.persons.size(),
        [&d1](size_t begin, size_t end, std::vector<std::pair<uint64_t, int32_t>>* out) {
            std::vector<uint64_t> keys;
            for (size_t i = begin; i < end; ++i) {
                filed_keys(d1.persons[i], &keys);
                for (uint64_t k : keys)
                    out->emplace_back(k, static_cast<int32_t>(i));
            }
            out->shrink_to_fit();  // all chunks are held at once
        });
    return key_index(&filed);
}

void match_block_candidates(const BlockIndex& index, const Person& b,
                            std::vector<uint64_t>* probe, std::vector<int32_t>* found)
{
    probe_keys(b, probe);
    found->clear();
    // The lookups wait on memory, not on the processor: what they will read
    // is asked for ahead.
    for (uint64_t k : *probe)
        __builtin_prefetch(&index.start[static_cast<size_t>(k >> index.shift)]);
    for (uint64_t k : *probe)
        __builtin_prefetch(&index.keys[index.start[static_cast<size_t>(k >> index.shift)]]);
    for (uint64_t k : *probe) {
        size_t begin1, end1;
        key_lookup(index, k, &begin1, &end1);
        if (end1 - begin1 > BLOCK_MAX_RUN)
            continue;
        const int32_t* filedUnder = index.persons.data();
        found->insert(found->end(), filedUnder + begin1, filedUnder + end1);
    }
    std::sort(found->begin(), found->end());
    found->erase(std::unique(found->begin(), found->end()), found->end());
}
