// Matching: candidate pairs from blocking, the evidence of relatives, and the
// one-to-one assignment.
//
// Blocking keeps the cost near linear: a person of database 2 is compared only
// with the persons of database 1 that share one of its keys: a phonetic code
// of the surname (Soundex, Daitch-Mokotoff) with the initial of the given
// name and the birth decade; the given name with the surname's initial and
// the birth year; the surname's Soundex with the birth year; the initials
// with the death year. Persons without a birth year meet every person of
// their phonetic block, in a second pass, so that a missing date never hides
// a match. (The keys are tuned on gedgen pairs with bench/quality/run.sh.)
#include "match.h"
#include "workers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <malloc.h>
#include <thread>
#include <unordered_map>

// Pairs whose own data gives less than this are dropped: relatives alone
// must not pair two persons that nothing of their own ties together, and a
// pair this weak is, with a conflict, at most probable anyway. 5 bits keeps
// what 3 kept on gedgen pairs (bench/quality/run.sh) with a quarter fewer
// pairs held (300 000 persons per side: 3.6 million instead of 4.9).
static constexpr double CANDIDATE_FLOOR = 5.0;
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

// Relational evidence (bits). A matched father or mother is strong: two
// strangers of one name and year rarely have parents that match too. A
// parent matched elsewhere says the two are from different families.
static constexpr double REL_PARENT_AGREE = 4.0;
static constexpr double REL_PARENT_CONFLICT = -5.0;
static constexpr double REL_SPOUSE_AGREE = 4.0;
static constexpr double REL_SPOUSE_CONFLICT = -4.0;
// Each matched child, up to REL_CHILD_CAP of them: children are often
// incomplete in one tree, so one matched child already says much.
static constexpr double REL_CHILD_AGREE = 2.0;
static constexpr int REL_CHILD_CAP = 3;
static constexpr double REL_CHILD_CONFLICT = -3.0;
// Rounds of relational evidence: the assignment is normally stable after two
// or three; the bound only stops an oscillation.
static constexpr int REL_MAX_ROUNDS = 10;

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
};
constexpr int NO_DATE = -32768;

uint64_t hash_mix(uint64_t h, uint64_t v)
{
    h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    h *= 0xFF51AFD7ED558CCDull;
    return h ^ (h >> 32);
}

uint64_t hash_text(std::string_view s)
{
    uint64_t h = 0xCBF29CE484222325ull;
    for (char c : s) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001B3ull;
    }
    return h;
}

uint64_t make_key(KeyKind kind, uint64_t name, uint64_t letter, int when)
{
    return hash_mix(hash_mix(hash_mix(kind, name), letter), static_cast<uint64_t>(when + 40000));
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
    uint64_t initials[2];  ///< initial of the given name as written and of its canonical form
    int initialCount;
    uint64_t surnameInitial;
    bool born, died;       ///< a usable birth (or christening) and death (or burial) span
    int bornLo, bornHi, diedLo, diedHi;
};

KeyParts parts_of(const Person& p)
{
    KeyParts k{};
    k.hasSurname = !p.soundex.empty();
    k.hasGiven = !p.givenKey.empty();
    k.soundex = hash_text(p.soundex);
    k.dm0 = p.dmCodes[0];
    k.dm1 = p.dmCodes[1];
    k.given = hash_text(p.givenKey);
    if (k.hasGiven) {
        k.initials[k.initialCount++] = static_cast<unsigned char>(p.givenKey[0]);
        if (!p.given.empty() && p.given[0] != p.givenKey[0])
            k.initials[k.initialCount++] = static_cast<unsigned char>(p.given[0]);
    } else {
        k.initials[k.initialCount++] = 0;
    }
    k.surnameInitial = k.hasSurname ? static_cast<unsigned char>(p.surname[0]) : 0;
    const MatchDate& birth =
        p.birth.date().kind != DateKind::none ? p.birth.date() : p.christening.date();
    const MatchDate& death =
        p.death.date().kind != DateKind::none ? p.death.date() : p.burial.date();
    k.born = block_years(birth, &k.bornLo, &k.bornHi)
             && floor_div10(k.bornHi) - floor_div10(k.bornLo) < BLOCK_MAX_DECADES;
    k.died = block_years(death, &k.diedLo, &k.diedHi) && k.diedHi - k.diedLo <= BLOCK_YEAR_SPAN;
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

// Keys under which a person of database 1 is filed.
void filed_keys(const Person& p, std::vector<uint64_t>* out)
{
    out->clear();
    KeyParts k = parts_of(p);
    phonetic_keys(k, KEY_ALL_SOUNDEX, KEY_ALL_DM, 0, out);
    if (!k.born)
        phonetic_keys(k, KEY_SOUNDEX, KEY_DM, NO_DATE, out);
    else
        for (int d = floor_div10(k.bornLo); d <= floor_div10(k.bornHi); ++d)
            phonetic_keys(k, KEY_SOUNDEX, KEY_DM, d, out);
    year_keys(k, 0, out);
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
}

}  // namespace

// ---- The index of database 1 ----

namespace {

// The keys of database 1 sorted, beside the persons filed under them, with a
// table of where each run of keys with the same top bits begins: a lookup
// reads one table entry and a run of one or two keys instead of binary
// searching the whole index (about twenty cache misses for each of the 1.4
// million lookups at 100 000 persons per side; the lookups fell from a third
// of the candidate pass to a few percent, perf record).
struct KeyIndex {
    int shift = 64;                ///< a key's bucket is key >> shift
    std::vector<uint32_t> start;   ///< by bucket, one more at the end: first entry of the bucket
    std::vector<uint64_t> keys;    ///< sorted
    std::vector<int32_t> persons;  ///< person index of each entry of keys
};

// The index of the keys filed in chunks (persons ascending through the
// chunks), built on the workers like a two-digit radix sort: the entries are
// first spread by the top bits of their key into coarse parts (each chunk
// into places of its own, so the order within a part is the chunks' order),
// then each part on its own into its buckets by counting, each bucket sorted
// by key and person and a key filed twice for one person kept once. The
// index is the one the same steps on one thread give. (100 000 persons per
// side: 0.04 s on one thread.)
KeyIndex key_index(std::vector<std::vector<std::pair<uint64_t, int32_t>>>* chunks)
{
    size_t total = 0;
    for (const auto& c : *chunks)
        total += c.size();
    KeyIndex index;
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
    // start; then the parts moved together.
    index.keys.resize(total);
    index.persons.resize(total);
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
                ++at[static_cast<size_t>(keys[e] >> index.shift) - firstBucket + 1];
            for (size_t b = 1; b <= bucketsPerPart; ++b)
                at[b] += at[b - 1];
            spread.resize(to - from);
            std::vector<uint32_t> next(at.begin(), at.end() - 1);
            for (uint32_t e = from; e < to; ++e)
                spread[next[static_cast<size_t>(keys[e] >> index.shift) - firstBucket]++] = {keys[e], persons[e]};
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
    std::vector<uint64_t>().swap(keys);
    std::vector<int32_t>().swap(persons);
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
void key_lookup(const KeyIndex& index, uint64_t key, size_t* begin, size_t* end)
{
    size_t bucket = static_cast<size_t>(key >> index.shift);
    const uint64_t* first = index.keys.data() + index.start[bucket];
    const uint64_t* last = index.keys.data() + index.start[bucket + 1];
    auto range = std::equal_range(first, last, key);
    *begin = static_cast<size_t>(range.first - index.keys.data());
    *end = static_cast<size_t>(range.second - index.keys.data());
}

}  // namespace

// ---- Name comparisons, once per pair of distinct names ----

namespace {

// The folded names of both databases numbered (from 1), each distinct name
// once: a given name with its canonical form, a surname with its phonetic
// codes, all that the name comparisons look at.
// One person's names as numbers, side by side so that a pair reads one cache
// line of each person for all its name comparisons.
struct NameIdsOf {
    uint32_t given;    ///< the given names with their canonical form
    uint32_t surname;  ///< the surname with its phonetic codes
    /// The given name and its canonical form, numbered as words, for persons
    /// with exactly one given name (0 for the others): most persons.
    uint32_t first, key;
};
// The words of a given name by number (numbered as the single given names
// are), each with the number of its canonical form: persons with several
// given names are compared by these numbers, without their texts, as
// match_compare_given compares them.
static constexpr int GIVEN_WORDS_MAX = 4;
struct GivenWords {
    uint8_t count;   ///< words; 0 for an empty given name
    bool byText;     ///< more words than are kept: compare the texts
    uint32_t word[GIVEN_WORDS_MAX], canon[GIVEN_WORDS_MAX];
};

struct NameIds {
    std::vector<NameIdsOf> of1, of2;         ///< by person index
    std::vector<GivenWords> givenWords;      ///< by given-name number
    std::vector<std::string_view> wordText;  ///< by word number
};

// match_compare_given of two persons by the numbers of their given names'
// words; close(x, y) tells whether the words numbered x and y are close
// (match_names_close).
template <typename Close>
GivenOutcome compare_given_words(const GivenWords& a, const GivenWords& b, const Close& close)
{
    if (a.count == 0 || b.count == 0)
        return GivenOutcome::missing;
    bool same = a.canon[0] == b.canon[0];
    if (!same && !close(a.word[0], b.word[0])) {
        bool other = false;
        for (int i = 0; i < a.count && !other; ++i)
            for (int j = 0; j < b.count && !other; ++j)
                other = (i > 0 || j > 0) && a.canon[i] == b.canon[j];
        if (other && (a.count < 2 || b.count < 2))
            return GivenOutcome::other;
        return GivenOutcome::differ;
    }
    if (a.count >= 2 && b.count >= 2 && a.canon[1] != b.canon[1] && !close(a.word[1], b.word[1]))
        return same ? GivenOutcome::same_second_differs : GivenOutcome::close_second_differs;
    return same ? GivenOutcome::same : GivenOutcome::close;
}

struct GivenText {
    std::string_view given, key;
    bool operator==(const GivenText& o) const { return given == o.given && key == o.key; }
};
struct SurnameText {
    std::string_view surname, soundex;
    uint32_t dm0, dm1;
    bool operator==(const SurnameText& o) const
    {
        return surname == o.surname && soundex == o.soundex && dm0 == o.dm0 && dm1 == o.dm1;
    }
};
struct NameTextHash {
    size_t operator()(const GivenText& t) const { return hash_mix(hash_text(t.given), hash_text(t.key)); }
    size_t operator()(const SurnameText& t) const
    {
        return hash_mix(hash_mix(hash_text(t.surname), hash_text(t.soundex)),
                        (static_cast<uint64_t>(t.dm0) << 32) | t.dm1);
    }
};

// The three numberings are independent of each other and run on threads of
// their own (100 000 persons per side: the names were ready 0.07 s after the
// index on one thread, 0.02 to 0.04 s after it on three, same runs).
NameIds name_ids(const Database& d1, const Database& d2)
{
    NameIds ids;
    ids.of1.resize(d1.persons.size());
    ids.of2.resize(d2.persons.size());
    auto each_person = [&](const auto& visit) {
        for (size_t i = 0; i < d1.persons.size(); ++i)
            visit(d1.persons[i], &ids.of1[i]);
        for (size_t i = 0; i < d2.persons.size(); ++i)
            visit(d2.persons[i], &ids.of2[i]);
    };
    size_t persons = d1.persons.size() + d2.persons.size();
    std::vector<std::string_view> givenText{std::string_view()};  // by number
    std::thread givenNames([&] {
        std::unordered_map<GivenText, uint32_t, NameTextHash> given;
        given.reserve(persons / 4);
        each_person([&](const Person& p, NameIdsOf* n) {
            auto [it, added] = given.emplace(GivenText{p.given, p.givenKey},
                                             static_cast<uint32_t>(given.size() + 1));
            if (added)
                givenText.push_back(p.given);
            n->given = it->second;
        });
    });
    std::thread surnames([&] {
        std::unordered_map<SurnameText, uint32_t, NameTextHash> surname;
        surname.reserve(persons / 8);
        each_person([&surname](const Person& p, NameIdsOf* n) {
            n->surname = surname.emplace(SurnameText{p.surname, p.soundex, p.dmCodes[0],
                                                     p.dmCodes[1]},
                                         static_cast<uint32_t>(surname.size() + 1))
                             .first->second;
        });
    });
    std::unordered_map<std::string_view, uint32_t> words;
    ids.wordText.push_back(std::string_view());
    auto word = [&](std::string_view w) {
        auto [it, added] = words.emplace(w, static_cast<uint32_t>(words.size() + 1));
        if (added)
            ids.wordText.push_back(w);
        return it->second;
    };
    each_person([&word](const Person& p, NameIdsOf* n) {
        bool single = !p.given.empty() && p.given.find(' ') == std::string_view::npos;
        n->first = single ? word(p.given) : 0;
        n->key = single ? word(p.givenKey) : 0;
    });
    givenNames.join();
    // The words of every distinct given name (folded: single blanks between
    // words, none around them).
    ids.givenWords.resize(givenText.size());
    for (size_t g = 1; g < givenText.size(); ++g) {
        GivenWords& w = ids.givenWords[g];
        w = GivenWords{};
        std::string_view text = givenText[g];
        while (!text.empty()) {
            size_t end = text.find(' ');
            std::string_view one = text.substr(0, end);
            if (!one.empty()) {
                if (w.count == GIVEN_WORDS_MAX) {
                    w.byText = true;
                    break;
                }
                w.word[w.count] = word(one);
                w.canon[w.count] = word(match_given_canonical(one));
                ++w.count;
            }
            text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        }
    }
    surnames.join();
    return ids;
}

// The places of both databases numbered (from 1), each distinct folded
// place once, with the number of its first part (the town), and the score
// card of every person.
struct Cards {
    std::vector<std::string_view> placeKeys{std::string_view()};  ///< by number
    std::vector<uint32_t> towns{0};                                ///< by number
    std::vector<MatchScoreCard> of1, of2;                           ///< by person index
};

Cards score_cards(const Database& d1, const Database& d2)
{
    Cards c;
    std::unordered_map<std::string_view, uint32_t> places, towns;
    places.reserve((d1.persons.size() + d2.persons.size()) / 2);
    auto number = [&](std::string_view key) -> uint32_t {
        if (key.empty())
            return 0;
        auto [it, added] = places.emplace(key, static_cast<uint32_t>(c.placeKeys.size()));
        if (added) {
            c.placeKeys.push_back(key);
            std::string_view town = key.substr(0, key.find(','));
            c.towns.push_back(towns.emplace(town, static_cast<uint32_t>(towns.size() + 1))
                                  .first->second);
        }
        return it->second;
    };
    for (auto [db, out] : {std::pair{&d1, &c.of1}, std::pair{&d2, &c.of2}}) {
        out->reserve(db->persons.size());
        for (const Person& p : db->persons) {
            uint32_t n[4] = {number(p.birth.placeKey()), number(p.christening.placeKey()),
                             number(p.death.placeKey()), number(p.burial.placeKey())};
            out->push_back(match_score_card(p, n));
        }
    }
    return c;
}

// The outcomes of recent name comparisons of one worker, direct-mapped: a
// slot keeps the last pair of names that hashed to it. The memory is fixed
// whatever the size of the databases, and a miss costs only the comparison,
// so what the cache holds never changes a result. Persons of one block share
// their surname and often their given name; the pairs of whole given names
// repeat less (100 000 persons per side: 2.6 million misses for 3.7 million
// scored pairs, hence the cache of single names below).
template <typename Outcome>
struct OutcomeCache {
    static constexpr int SLOT_BITS = 14;
    std::vector<uint64_t> keys = std::vector<uint64_t>(size_t{1} << SLOT_BITS, 0);  ///< 0: empty
    std::vector<Outcome> outcomes = std::vector<Outcome>(size_t{1} << SLOT_BITS);

    static size_t slot_of(uint64_t key)
    {
        return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - SLOT_BITS));
    }
    void prefetch(uint32_t idA, uint32_t idB) const
    {
        size_t slot = slot_of((static_cast<uint64_t>(idA) << 32) | idB);
        __builtin_prefetch(&keys[slot]);
        __builtin_prefetch(&outcomes[slot]);
    }

    template <typename Compare>
    Outcome get(uint32_t idA, uint32_t idB, const Compare& compare)
    {
        uint64_t key = (static_cast<uint64_t>(idA) << 32) | idB;  // ids start at 1: never 0
        size_t slot = slot_of(key);
        if (keys[slot] != key) {
            keys[slot] = key;
            outcomes[slot] = compare();
        }
        return outcomes[slot];
    }
};

}  // namespace

// ---- Candidates ----

// How many candidates ahead the pass asks for the names and the score card
// of a candidate.
static constexpr size_t CANDIDATE_PREFETCH = 4;

std::vector<MatchPair> match_candidates(const Database& d1, const Database& d2,
                                        const MatchSettings& settings)
{
    (void)settings;
    // The weights and the numbers of the names are made beside the index
    // (together 0.1 s of wall time at 100 000 persons per side, timed around
    // each step).
    NameWeights weights;
    NameIds ids;
    Cards cards;
    std::thread names([&] { ids = name_ids(d1, d2); });
    std::thread scoreCards([&] { cards = score_cards(d1, d2); });
    std::thread nameWeights([&] { weights = match_name_weights(d2); });
    // The index of database 1.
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
    KeyIndex byKey = key_index(&filed);
    match_trace("index of database 1");
    names.join();
    scoreCards.join();
    nameWeights.join();
    match_names_prepare();  // the shared tables exist before the workers read them
    malloc_trim(0);  // what the numberings freed, before the peak of the pairs (141 -> 137 MB)
    std::vector<std::vector<MatchPair>> chunks = run_in_chunks<MatchPair>(
        d2.persons.size(), [&](size_t begin, size_t end, std::vector<MatchPair>* out) {
            std::vector<uint64_t> probe;
            std::vector<int32_t> found;
            OutcomeCache<GivenOutcome> givenCache;
            OutcomeCache<SurnameOutcome> surnameCache;
            OutcomeCache<uint8_t> closeCache;  // bool, kept in bytes
            PlaceComparer places{&cards.placeKeys, &cards.towns};
            // Persons with one given name each: the canonical forms agree, or
            // the names are close, or they differ (match_names_close). Pairs
            // of single names repeat far more than pairs of whole given names;
            // with the caches the candidate pass at 100 000 persons per side
            // took 6.8 instead of 7.6 s of processor time (GNU time, same run).
            auto compare_given = [&](const NameIdsOf& x, const NameIdsOf& y, const Person& a,
                                     const Person& b) {
                if (x.first && y.first) {
                    if (x.key == y.key)
                        return GivenOutcome::same;
                    bool close = closeCache.get(x.first, y.first, [&] {
                        return match_names_close(a.given, b.given);
                    });
                    return close ? GivenOutcome::close : GivenOutcome::differ;
                }
                return givenCache.get(x.given, y.given, [&] {
                    const GivenWords& gx = ids.givenWords[x.given];
                    const GivenWords& gy = ids.givenWords[y.given];
                    if (gx.byText || gy.byText)
                        return match_compare_given(a, b);
                    return compare_given_words(gx, gy, [&](uint32_t u, uint32_t v) {
                        return closeCache.get(u, v, [&] {
                            return match_names_close(ids.wordText[u], ids.wordText[v]);
                        }) != 0;
                    });
                });
            };
            for (size_t j = begin; j < end; ++j) {
                probe_keys(d2.persons[j], &probe);
                found.clear();
                // The lookups and the candidates wait on memory, not on the
                // processor: what they will read is asked for ahead.
                for (uint64_t k : probe)
                    __builtin_prefetch(&byKey.start[static_cast<size_t>(k >> byKey.shift)]);
                for (uint64_t k : probe)
                    __builtin_prefetch(
                        &byKey.keys[byKey.start[static_cast<size_t>(k >> byKey.shift)]]);
                for (uint64_t k : probe) {
                    size_t begin1, end1;
                    key_lookup(byKey, k, &begin1, &end1);
                    if (end1 - begin1 > BLOCK_MAX_RUN)
                        continue;
                    const int32_t* filedUnder = byKey.persons.data();
                    found.insert(found.end(), filedUnder + begin1, filedUnder + end1);
                }
                std::sort(found.begin(), found.end());
                found.erase(std::unique(found.begin(), found.end()), found.end());
                for (size_t f = 0; f < found.size(); ++f) {
                    // Two steps: the names of a candidate far ahead, then
                    // (with its names at hand) the slots of its name
                    // comparisons and its score card.
                    if (f + 2 * CANDIDATE_PREFETCH < found.size())
                        __builtin_prefetch(
                            &ids.of1[static_cast<size_t>(found[f + 2 * CANDIDATE_PREFETCH])]);
                    if (f + CANDIDATE_PREFETCH < found.size()) {
                        size_t ahead = static_cast<size_t>(found[f + CANDIDATE_PREFETCH]);
                        const NameIdsOf& x = ids.of1[ahead];
                        const NameIdsOf& y = ids.of2[j];
                        if (x.first && y.first)
                            closeCache.prefetch(x.first, y.first);
                        else
                            givenCache.prefetch(x.given, y.given);
                        surnameCache.prefetch(x.surname, y.surname);
                        __builtin_prefetch(&cards.of1[ahead]);
                    }
                    int32_t i = found[f];
                    const Person& a = d1.persons[static_cast<size_t>(i)];
                    const Person& b = d2.persons[j];
                    const NameIdsOf& x = ids.of1[static_cast<size_t>(i)];
                    const NameIdsOf& y = ids.of2[j];
                    GivenOutcome given = compare_given(x, y, a, b);
                    SurnameOutcome surname = surnameCache.get(
                        x.surname, y.surname,
                        [&] { return match_compare_surnames(a, b); });
                    PairEvidence e = match_score_cards(
                        cards.of1[static_cast<size_t>(i)], cards.of2[j], weights.given[j],
                        weights.surname[j], given, surname, &places);
                    if (e.weight < CANDIDATE_FLOOR)
                        continue;
                    MatchPair p{};
                    p.a = i;
                    p.b = static_cast<int32_t>(j);
                    p.weight = static_cast<float>(e.weight);
                    p.agrees = static_cast<uint16_t>(e.agrees);
                    p.conflicts = static_cast<uint16_t>(e.conflicts);
                    p.score = static_cast<int16_t>(match_score_percent(p.weight));
                    out->push_back(p);
                }
            }
        });
    match_trace("candidates scored");
    byKey = KeyIndex();  // room for the pairs
    ids = NameIds();
    cards = Cards();
    // The chunks run through database 2 in order and each person's pairs
    // come in the order of database 1, so spreading them by a in chunk order
    // (counting) leaves them sorted by (a, b) without a sort (100 000
    // persons per side: 0.05 s of wall time less than sorting them).
    std::vector<uint32_t> at(d1.persons.size() + 1, 0);
    for (const auto& c : chunks)
        for (const MatchPair& p : c)
            ++at[static_cast<size_t>(p.a) + 1];
    for (size_t i = 1; i < at.size(); ++i)
        at[i] += at[i - 1];
    std::vector<MatchPair> pairs(at.back());
    for (auto& c : chunks) {
        for (const MatchPair& p : c)
            pairs[at[static_cast<size_t>(p.a)]++] = p;
        std::vector<MatchPair>().swap(c);
    }
    // The index and the chunks were spread over the workers' malloc arenas;
    // their pages go back now rather than stay on top of what comes next.
    malloc_trim(0);
    return pairs;
}

// ---- One-to-one assignment ----

// Greedy by total weight: the best pair is taken first and both its persons
// leave the field. With scores as skewed as ours (a true pair usually far
// ahead of its rivals) this is what an optimal assignment gives, at n log n.
std::vector<MatchPair> match_assign(const std::vector<MatchPair>& pairs, int minScore)
{
    // Sort positions, not pairs: the pair list is the largest thing in memory.
    // The persons ride along for the ties (every pair held to CONFLICT_CAP
    // ties with every other), so that the sort never reaches back into the
    // pair list: 300 000 persons per side, the last assignment took 0.45 s
    // with the ties looked up there and 0.24 s without (timed around it).
    // The order as two integers: the total weight descending, then the
    // persons. Comparing them is cheaper than comparing the doubles and then
    // the persons. The entries are made and sorted on the workers (100 000
    // persons per side, the last assignment's sort: 0.025 s comparing
    // doubles, 0.017 s the integers, about 0.005 s on the workers).
    struct Entry {
        uint64_t rank;     ///< descending in the total weight
        uint64_t persons;  ///< a, then b
        uint32_t at;
    };
    auto rank_of = [](double total) {
        if (total == 0.0)
            total = 0.0;  // -0 and +0 are one weight
        uint64_t bits;
        std::memcpy(&bits, &total, sizeof bits);
        uint64_t ascending = (bits >> 63) ? ~bits : bits | (uint64_t{1} << 63);
        return ~ascending;
    };
    constexpr size_t ENTRY_CHUNK = 32768;
    auto parts = run_in_chunks<Entry>(
        pairs.size(),
        [&](size_t begin, size_t end, std::vector<Entry>* out) {
            for (size_t i = begin; i < end; ++i)
                if (pairs[i].score >= minScore)
                    out->push_back({rank_of(match_total_weight(pairs[i])),
                                    (static_cast<uint64_t>(static_cast<uint32_t>(pairs[i].a)) << 32)
                                        | static_cast<uint32_t>(pairs[i].b),
                                    static_cast<uint32_t>(i)});
        },
        ENTRY_CHUNK);
    size_t entries = 0;
    for (const auto& part : parts)
        entries += part.size();
    std::vector<Entry> order;
    order.reserve(entries);
    int32_t top1 = 0, top2 = 0;
    for (auto& part : parts) {
        for (const Entry& e : part) {
            top1 = std::max(top1, static_cast<int32_t>(e.persons >> 32) + 1);
            top2 = std::max(top2, static_cast<int32_t>(e.persons & 0xFFFFFFFFu) + 1);
        }
        order.insert(order.end(), part.begin(), part.end());
        std::vector<Entry>().swap(part);
    }
    parallel_sort(&order, [](const Entry& x, const Entry& y) {
        return x.rank != y.rank ? x.rank < y.rank : x.persons < y.persons;
    });
    // The greedy pass reads only the entries; the pairs it takes are then
    // collected in their own order, which keeps them sorted by (a, b) when
    // the list was (the pass read the pair list at random before, and sorted
    // what it took: 100 000 persons per side, 0.013 s of each assignment's
    // 0.024 s, timed around each step).
    std::vector<char> used1(static_cast<size_t>(top1)), used2(static_cast<size_t>(top2));
    std::vector<char> taken(pairs.size());
    size_t count = 0;
    for (const Entry& e : order) {
        size_t a = static_cast<size_t>(e.persons >> 32), b = static_cast<size_t>(e.persons & 0xFFFFFFFFu);
        if (used1[a] || used2[b])
            continue;
        used1[a] = used2[b] = 1;
        taken[e.at] = 1;
        ++count;
    }
    std::vector<MatchPair> chosen;
    chosen.reserve(count);
    for (size_t i = 0; i < pairs.size(); ++i)
        if (taken[i])
            chosen.push_back(pairs[i]);
    auto byPersons = [](const MatchPair& x, const MatchPair& y) {
        return x.a != y.a ? x.a < y.a : x.b < y.b;
    };
    if (!std::is_sorted(chosen.begin(), chosen.end(), byPersons))
        std::sort(chosen.begin(), chosen.end(), byPersons);
    return chosen;
}

// ---- Relational evidence ----

namespace {

// Parents, spouses and children of every person, computed once for all
// rounds: a round then reads small arrays instead of the persons and their
// families (looking up the parents alone was 2 % of the processor time of
// a match at 100 000 persons per side, perf record).
struct RelativeLists {
    std::vector<int32_t> father, mother;            ///< by person, -1: none
    std::vector<uint32_t> spouseBegin, childBegin;  ///< by person, one extra at the end
    std::vector<int32_t> spouses, children;
};

RelativeLists relative_lists(const Database& db)
{
    RelativeLists r;
    size_t n = db.persons.size();
    r.father.resize(n);
    r.mother.resize(n);
    r.spouseBegin.resize(n + 1);
    r.childBegin.resize(n + 1);
    // Counted first, so that the lists are made at their size.
    size_t spouses = 0, children = 0;
    for (size_t i = 0; i < n; ++i) {
        int32_t p = static_cast<int32_t>(i);
        r.father[i] = match_father(db, p);
        r.mother[i] = match_mother(db, p);
        r.spouseBegin[i] = static_cast<uint32_t>(spouses);
        r.childBegin[i] = static_cast<uint32_t>(children);
        match_each_spouse(db, p, [&](int32_t) { ++spouses; });
        match_each_child(db, p, [&](int32_t) { ++children; });
    }
    r.spouseBegin[n] = static_cast<uint32_t>(spouses);
    r.childBegin[n] = static_cast<uint32_t>(children);
    r.spouses.reserve(spouses);
    r.children.reserve(children);
    for (size_t i = 0; i < n; ++i) {
        match_each_spouse(db, static_cast<int32_t>(i), [&](int32_t s) { r.spouses.push_back(s); });
        match_each_child(db, static_cast<int32_t>(i), [&](int32_t c) { r.children.push_back(c); });
    }
    return r;
}

struct Span {
    const int32_t* begin;
    const int32_t* end;
    bool empty() const { return begin == end; }
};

Span spouses_of(const RelativeLists& r, int32_t p)
{
    return {r.spouses.data() + r.spouseBegin[static_cast<size_t>(p)],
            r.spouses.data() + r.spouseBegin[static_cast<size_t>(p) + 1]};
}

Span children_of(const RelativeLists& r, int32_t p)
{
    return {r.children.data() + r.childBegin[static_cast<size_t>(p)],
            r.children.data() + r.childBegin[static_cast<size_t>(p) + 1]};
}

// Who each person is matched to in the current assignment (-1: nobody).
struct Matching {
    std::vector<int32_t> of1;  ///< database 1 person -> database 2 person
    std::vector<int32_t> of2;  ///< database 2 person -> database 1 person
};

Matching matching_of(const std::vector<MatchPair>& chosen, size_t n1, size_t n2, int threshold)
{
    Matching m{std::vector<int32_t>(n1, -1), std::vector<int32_t>(n2, -1)};
    for (const MatchPair& p : chosen) {
        if (p.score < threshold)
            continue;
        m.of1[static_cast<size_t>(p.a)] = p.b;
        m.of2[static_cast<size_t>(p.b)] = p.a;
    }
    return m;
}

double parent_evidence(int32_t pa, int32_t pb, const Matching& m)
{
    if (pa < 0 || pb < 0)
        return 0.0;
    int32_t to = m.of1[static_cast<size_t>(pa)];
    if (to == pb)
        return REL_PARENT_AGREE;
    if (to >= 0 && m.of2[static_cast<size_t>(pb)] >= 0)
        return REL_PARENT_CONFLICT;
    return 0.0;
}

bool contains(Span v, int32_t x)
{
    return std::find(v.begin, v.end, x) != v.end;
}

// How many of as are matched into bs, and whether, both being known, one of
// them is matched to somebody outside the other set: then none agreeing is a
// conflict (her husband in one tree is another woman's husband in the other).
int set_agreement(Span as, Span bs, const Matching& m, bool* elsewhere)
{
    int agree = 0;
    bool outside = false;
    for (const int32_t* x = as.begin; x != as.end; ++x) {
        int32_t to = m.of1[static_cast<size_t>(*x)];
        if (to >= 0 && contains(bs, to))
            ++agree;
        else if (to >= 0)
            outside = true;
    }
    for (const int32_t* y = bs.begin; y != bs.end; ++y) {
        int32_t to = m.of2[static_cast<size_t>(*y)];
        if (to >= 0 && !contains(as, to))
            outside = true;
    }
    *elsewhere = outside && !as.empty() && !bs.empty();
    return agree;
}

double relational_evidence(const RelativeLists& r1, const RelativeLists& r2, const MatchPair& p,
                           const Matching& m)
{
    size_t a = static_cast<size_t>(p.a), b = static_cast<size_t>(p.b);
    double w = parent_evidence(r1.father[a], r2.father[b], m)
               + parent_evidence(r1.mother[a], r2.mother[b], m);
    bool all = false;
    int spouses = set_agreement(spouses_of(r1, p.a), spouses_of(r2, p.b), m, &all);
    if (spouses > 0)
        w += REL_SPOUSE_AGREE;
    else if (all)
        w += REL_SPOUSE_CONFLICT;
    int children = set_agreement(children_of(r1, p.a), children_of(r2, p.b), m, &all);
    if (children > 0)
        w += REL_CHILD_AGREE * std::min(children, REL_CHILD_CAP);
    else if (all)
        w += REL_CHILD_CONFLICT;
    return w;
}

// For each person, the persons whose relational evidence reads who that
// person is matched to: its children (it is their parent), its spouses, its
// parents (it is their child). A round then recomputes only the pairs with a
// person whose relative changed partner; the others keep what they had, bit
// for bit. Every relationship of every family is listed, so the lists hold
// at least what relational_evidence reads. 300 000 persons per side: the ten
// rounds took 3.7 s recomputing every one of 3.6 million pairs each time, and
// 1.8 s this way, most of it now the assignments (timed around them).
struct Dependents {
    std::vector<uint32_t> begin;  ///< by person, one more at the end
    std::vector<int32_t> persons;
};

Dependents dependents_of(const Database& db)
{
    Dependents d;
    std::vector<std::pair<int32_t, int32_t>> edges;  // (person, dependent)
    for (const Family& f : db.families) {
        const int32_t* kids = db.children.data() + f.childBegin;
        for (int32_t partner : {f.husband, f.wife}) {
            if (partner < 0)
                continue;
            int32_t other = partner == f.husband ? f.wife : f.husband;
            if (other >= 0 && other != partner)
                edges.emplace_back(partner, other);
            for (uint32_t k = 0; k < f.childCount; ++k) {
                edges.emplace_back(partner, kids[k]);
                edges.emplace_back(kids[k], partner);
            }
        }
    }
    d.begin.assign(db.persons.size() + 1, 0);
    for (const auto& e : edges)
        ++d.begin[static_cast<size_t>(e.first) + 1];
    for (size_t i = 1; i < d.begin.size(); ++i)
        d.begin[i] += d.begin[i - 1];
    d.persons.resize(edges.size());
    std::vector<uint32_t> at(d.begin.begin(), d.begin.end() - 1);
    for (const auto& e : edges)
        d.persons[at[static_cast<size_t>(e.first)]++] = e.second;
    return d;
}

// Marks in dirty the dependents of every person whose partner differs
// between was and now.
void mark_dirty(const std::vector<int32_t>& was, const std::vector<int32_t>& now,
                const Dependents& dependents, std::vector<char>* dirty)
{
    std::fill(dirty->begin(), dirty->end(), 0);
    for (size_t x = 0; x < now.size(); ++x) {
        if (was[x] == now[x])
            continue;
        for (uint32_t k = dependents.begin[x]; k < dependents.begin[x + 1]; ++k)
            (*dirty)[static_cast<size_t>(dependents.persons[k])] = 1;
    }
}

bool same_pairs(const std::vector<MatchPair>& x, const std::vector<MatchPair>& y)
{
    if (x.size() != y.size())
        return false;
    for (size_t i = 0; i < x.size(); ++i)
        if (x[i].a != y[i].a || x[i].b != y[i].b)
            return false;
    return true;
}

}  // namespace

std::vector<MatchPair> match_databases(const Database& d1, const Database& d2,
                                       const MatchSettings& settings)
{
    // The lists of relatives of each database are made beside the candidates
    // (100 000 persons per side: beside the first assignment, which is
    // shorter, the first round waited about 0.01 s for them; here they add
    // some 9 MB to the peak of memory).
    RelativeLists r1, r2;
    Dependents dep1, dep2;
    std::thread lists1, lists2;
    if (settings.relational) {
        lists1 = std::thread([&] {
            r1 = relative_lists(d1);
            dep1 = dependents_of(d1);
        });
        lists2 = std::thread([&] {
            r2 = relative_lists(d2);
            dep2 = dependents_of(d2);
        });
    }
    std::vector<MatchPair> pairs = match_candidates(d1, d2, settings);
    if (settings.relational) {
        std::vector<MatchPair> chosen = match_assign(pairs, settings.threshold);
        match_trace("first assignment");
        lists1.join();
        lists2.join();
        std::vector<char> dirty1(d1.persons.size()), dirty2(d2.persons.size());
        // Before the first round nobody is matched: every pair's relational
        // evidence is 0, what relational_evidence gives for no matches.
        Matching was{std::vector<int32_t>(d1.persons.size(), -1),
                     std::vector<int32_t>(d2.persons.size(), -1)};
        std::vector<MatchPair> before;  // the assignment two rounds back
        bool endNext = false;
        for (int round = 0; round < REL_MAX_ROUNDS; ++round) {
            Matching m = matching_of(chosen, d1.persons.size(), d2.persons.size(),
                                     settings.threshold);
            mark_dirty(was.of1, m.of1, dep1, &dirty1);
            mark_dirty(was.of2, m.of2, dep2, &dirty2);
            run_in_chunks<char>(pairs.size(), [&](size_t begin, size_t end, std::vector<char>*) {
                for (size_t i = begin; i < end; ++i) {
                    MatchPair& p = pairs[i];
                    if (!dirty1[static_cast<size_t>(p.a)] && !dirty2[static_cast<size_t>(p.b)])
                        continue;
                    p.relational = static_cast<float>(relational_evidence(r1, r2, p, m));
                    p.score = static_cast<int16_t>(match_score_percent(match_total_weight(p)));
                }
            });
            std::vector<MatchPair> next = match_assign(pairs, settings.threshold);
            bool stable = same_pairs(next, chosen);
            // Every pair's evidence follows from the assignment before it, so
            // an assignment that comes back after two rounds alternates with
            // the one between from then on: the rounds left would end in this
            // one's state when an even number of them are left, else in the
            // next one's. (300 000 persons per side: twenty pairs flip from
            // the fourth round on, and the six rounds after it took 0.3 s.)
            bool cycle = !stable && !endNext && same_pairs(next, before);
            match_trace("relational round");
            before.swap(chosen);
            chosen.swap(next);
            was = std::move(m);
            if (stable || endNext)
                break;
            if (cycle) {
                if ((REL_MAX_ROUNDS - 1 - round) % 2 == 0)
                    break;
                endNext = true;
            }
        }
    }
    std::vector<MatchPair> chosen = match_assign(pairs, settings.probable);
    match_trace("final assignment");
    return chosen;
}
