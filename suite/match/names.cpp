// Names: folding to plain lower-case letters, the parts of a GEDCOM NAME, our
// table of given-name variants and the surname core the phonetic codes are
// taken from (phonetic.cpp has the codes).
//
// Folding is ICU's.
#include "normalise.h"
#include "recent.h"

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>
// ---- Folding ----

// One transliterator for the whole run, built when a name first holds a
// letter beyond the table of Latin letters (match_latin_folds): building it
// costs milliseconds and some 4 MB, using it microseconds.
static icu::Transliterator* folding_transliterator()
{
    static const std::unique_ptr<icu::Transliterator> instance = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Transliterator> made(
            icu::Transliterator::createInstance(MATCH_FOLDING_TRANSFORM, UTRANS_FORWARD, status));
        if (U_FAILURE(status))
            made.reset();
        return made;
    }();
    return instance.get();
}

static bool is_ascii_letter(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Keeps letters (lowered), turns every run of other characters into one blank,
// and drops apostrophes inside words (O'Brien -> obrien).
static std::string keep_letters(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    bool gap = false;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (is_ascii_letter(c)) {
            if (gap && !out.empty())
                out += ' ';
            gap = false;
            out += static_cast<char>(c | 0x20);
        } else if (c == '\'' && !out.empty() && i + 1 < text.size()
                   && is_ascii_letter(static_cast<unsigned char>(text[i + 1])) && !gap) {
            continue;
        } else {
            gap = true;
        }
    }
    return out;
}

// The next code point of UTF-8 text at *i, or -1 for a malformed byte.
static int32_t next_code_point(std::string_view s, size_t* i)
{
    unsigned char c = static_cast<unsigned char>(s[(*i)++]);
    if (c < 0x80)
        return c;
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
    if (extra < 0)
        return -1;
    int32_t cp = c & (0x3F >> extra);
    for (int k = 0; k < extra; ++k) {
        if (*i >= s.size() || (static_cast<unsigned char>(s[*i]) & 0xC0) != 0x80)
            return -1;
        cp = (cp << 6) | (static_cast<unsigned char>(s[(*i)++]) & 0x3F);
    }
    return cp;
}

std::string match_fold(std::string_view utf8)
{
    bool ascii = std::all_of(utf8.begin(), utf8.end(),
                             [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii)
        return keep_letters(utf8);
    // Latin letters with diacritics through the table made at build time
    // (bench/match/run.sh, 100 000 persons per side: reading both databases
    // took 2.1 s with a transliterator call per new name, 1.4 s with a
    // table).
    std::string latin;
    latin.reserve(utf8.size());
    bool other = false;
    for (size_t i = 0; i < utf8.size() && !other;) {
        int32_t cp = next_code_point(utf8, &i);
        if (cp < 0x80 && cp >= 0)
            latin += static_cast<char>(cp);
        else if (cp >= 0x80 && cp < static_cast<int32_t>(MATCH_LATIN_FOLDS_END))
            latin += match_latin_folds[cp - 0x80];
        else if (cp >= 0x300 && cp < 0x370)
            continue;  // a combining mark after its letter: the letter stays
        else
            other = true;
    }
    if (!other)
        return keep_letters(latin);
    icu::Transliterator* fold = folding_transliterator();
    if (!fold)
        return keep_letters(latin);
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(
        icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    {
        // One transliterator serves all threads, one at a time: names in
        // other scripts are few, and a clone per thread costs milliseconds.
        static std::mutex lock;
        std::lock_guard<std::mutex> hold(lock);
        fold->transliterate(text);
    }
    std::string folded;
    text.toUTF8String(folded);
    return keep_letters(folded);
}

// ---- Given-name variants ----

// Each row is one name as researchers write it in several languages, short
// forms and nicknames; the first word is the common form. A word belongs to
// one row only. Sex is not encoded: the scoring checks sex on its own.
static const char* const kGivenVariants[] = {
    "abigail abby abbie nabby",
    "agnes agnete agnese inez ines",
    "albert albrecht alberto bert",
    "alexander alex alexandre alessandro alejandro sandy sasha aleksander",
    "alexandra alexandrine",
    "alfred alf alfie alfredo",
    "alice alicia alys alisa",
    "andrew andreas andre andrea andres andrzej andy drew",
    "anne ann anna annie anita nancy nan annette anneke anja",
    "anthony antony anton antonio antoine tony",
    "antoinette antonia",
    "arthur artur art",
    "barbara barb babs barbra",
    "bartholomew bartholomaus bart",
    "benjamin ben benny benji",
    "bernard bernhard bernardo bernd barney",
    "bridget brigitte brigid birgit bridgette biddy",
    "caspar kaspar casper jasper gaspard gaspare",
    "caroline carolina carol carole karoline lina",
    "catherine katherine katharine catharine katharina catharina katarina katrina katrin "
    "kathrin catrin kathryn kathleen cathy kathy kate katie katy kitty kathe kaethe "
    "caterina catalina ekaterina",
    "charles karl carl carlos carlo charlie chuck",
    "charlotte lotte lottie carlotta",
    "christian christiaan kristian christen karsten",
    "christina christine kristina kirsten kerstin kirstin christiane tina",
    "christopher kristoffer christoph cristoforo kit",
    "conrad konrad kurt",
    "cornelius cornelis kees neil",
    "daniel dan danny daniele",
    "david dave davey davide",
    "deborah debora debbie deb",
    "dorothy dorothea dorothee dora dolly dot",
    "edward eduard edouard eduardo edoardo ed eddie ted teddy ned",
    "eleanor elinor eleonora leonora nora ella nell nellie",
    "elizabeth else elisabeth elisabetta elizabet elsbeth elspeth eliza elise elsa elsie liesel "
    "lisbeth liz lizzie lisa beth betty betsy bess bessie isabel isabella isabelle "
    "isobel ilse",
    "emily emilie emilia amelia",
    "emma emme",
    "ernest ernst ernesto ernie",
    "esther ester hester hetty",
    "eva eve evelina",
    "frances francisca franziska fanny",
    "francis franz francois francesco francisco frank frans paco pancho",
    "frederick frederic friedrich federico fritz fred freddy",
    "george georg georges jorge giorgio jurgen joris",
    "gertrude gertrud trude gertie",
    "gustav gustaf gustave gustavo gus",
    "hannah hanna johanna joanna joan jane jana janet jeanette jennet joanne jo",
    "harold harald hal",
    "harriet harriett harriot hattie hatty",
    "helen helena helene ellen elena lena",
    "henry heinrich henri henrik hendrik enrico enrique harry hank heinz",
    "hugh hugo hugues",
    "jacob jakob jacobus jacques giacomo jakub jake",
    "james jim jimmy jamie jaime diego jem",
    "john johann johannes johan jan hans jean juan giovanni ivan jon johnny jack jock "
    "jens janos",
    "joseph josef jose giuseppe joe joey jozef beppe pepe pepa yosef yusuf youssef yousef",
    "julia julie julianne juliana juliane",
    "lawrence laurence lorenz lorenzo laurent larry",
    "leonard leonhard leonardo len lenny",
    "louis ludwig lewis luis luigi ludovic lou",
    "louise louisa luise luisa",
    "lucy lucia lucie luzia",
    "magdalena magdalene madeleine madeline magda",
    "margaret margarethe margaretha margarete margarita marguerite margit greta gretchen "
    "grete maggie meg peggy madge marjorie",
    "martha marta marthe patty",
    "martin martinus martino marty",
    "mary maria marie mari mariya marija molly polly mae mamie maja mia",
    "matthew matthias mathias matthaus matteo mateo mattias matt",
    "michael michel michele miguel mikhail michal mike mick mickey",
    "muhammad mohammed mohamed mohammad muhammed mehmed mehmet",
    "nicholas nicolas nikolaus niklas nicola niccolo nikolai klaus claus nick",
    "olaf olof olov ola",
    "patrick patricio padraig pat paddy",
    "paul paulus pablo paolo pavel pawel",
    "peter pieter pierre pedro pietro piotr petrus pete",
    "philip philipp phillip filip felipe filippo phil",
    "rebecca rebekah rebekka becky",
    "richard ricardo riccardo rick dick richie",
    "robert roberto rupert rob robbie bob bobby",
    "rudolph rudolf rodolfo rudi rudy",
    "samuel sam sammy",
    "sarah sara sally sadie",
    "sophia sophie sofia sofie",
    "stephen steven stefan stephan stefano etienne esteban steve",
    "susan susanna susannah susanne suzanne sue susie",
    "theodore theodor teodoro theo",
    "thomas tomas tommaso tom tommy",
    "vincent vincenzo vicente vinzenz",
    "walter walther gualtiero walt wally",
    "william wilhelm willem guillaume guglielmo guillermo will willy willie bill billy",
};

// Short forms that stand for a second name as well as for their row's
// (Hal for Henry as for Harold, Lena for Magdalena as for Helena): the
// short form and the common form of the other name.
static const std::pair<std::string_view, std::string_view> kGivenSecondForms[] = {
    {"hal", "henry"}, {"lena", "magdalena"}, {"nell", "helen"}, {"nellie", "helen"},
    {"ted", "theodore"}, {"teddy", "theodore"}, {"nora", "honora"},
};

std::string_view match_given_second_form(std::string_view folded)
{
    // Asked of most pairs of short given names that differ: the first
    // letters of the short forms turn the others away before the texts.
    static const auto firstLetters = [] {
        std::array<bool, 256> letters{};
        for (const auto& entry : kGivenSecondForms)
            letters[static_cast<unsigned char>(entry.first[0])] = true;
        return letters;
    }();
    if (folded.empty() || !firstLetters[static_cast<unsigned char>(folded[0])])
        return {};
    for (const auto& [name, form] : kGivenSecondForms)
        if (name == folded)
            return form;
    return {};
}

static const std::unordered_map<std::string_view, std::string_view>& given_table()
{
    static std::unordered_map<std::string_view, std::string_view> table;
    if (table.empty()) {
        for (const char* row : kGivenVariants) {
            std::string_view words(row);
            std::string_view first = words.substr(0, words.find(' '));
            size_t i = 0;
            while (i < words.size()) {
                size_t j = words.find(' ', i);
                if (j == std::string_view::npos)
                    j = words.size();
                table.emplace(words.substr(i, j - i), first);
                i = j + 1;
            }
        }
    }
    return table;
}

// The names of the table of at least NEAR_MIN_LENGTH letters, filed under
// each form with one letter left out: a name one slip from a name of the
// table (a letter left out, added, changed, or two swapped) shares such a
// form with it, or is one (symmetric deletion; the slip is checked after).
static constexpr size_t NEAR_MIN_LENGTH = 4;

static const std::unordered_multimap<std::string, std::string_view>& near_table()
{
    static std::unordered_multimap<std::string, std::string_view> table;
    if (table.empty()) {
        for (const auto& [name, canonical] : given_table()) {
            if (name.size() < NEAR_MIN_LENGTH)
                continue;
            for (size_t k = 0; k < name.size(); ++k) {
                std::string shorter(name);
                shorter.erase(k, 1);
                table.emplace(std::move(shorter), name);
            }
        }
    }
    return table;
}

// Whether a and b are one slip apart: a letter left out or added, a letter
// changed, or two neighbours swapped.
static bool one_slip(std::string_view a, std::string_view b)
{
    if (a.size() < b.size())
        std::swap(a, b);
    if (a.size() > b.size() + 1)
        return false;
    size_t i = 0;
    while (i < b.size() && a[i] == b[i])
        ++i;
    if (i == b.size())
        return a.size() > b.size();  // the last letter added, or equal
    if (a.size() > b.size())
        return a.substr(i + 1) == b.substr(i);
    return a.substr(i + 1) == b.substr(i + 1)
           || (i + 1 < a.size() && a[i] == b[i + 1] && a[i + 1] == b[i]
               && a.substr(i + 2) == b.substr(i + 2));
}

void match_names_prepare()
{
    given_table();
    near_table();
}

std::string_view match_given_canonical(std::string_view folded)
{
    const auto& table = given_table();
    auto it = table.find(folded);
    return it == table.end() ? folded : it->second;
}

// The search of match_given_canonical_near for a name not in the table.
static std::string_view near_form(std::string_view folded)
{
    const auto& table = given_table();
    const auto& near = near_table();
    std::string_view found;
    bool ambiguous = false;
    auto consider = [&](std::string_view name) {
        if (!one_slip(folded, name))
            return;
        std::string_view canonical = table.find(name)->second;
        if (found.empty())
            found = canonical;
        else if (found != canonical)
            ambiguous = true;
    };
    // The name with a letter added to one of the table's: one of its forms
    // with a letter left out is that name.
    std::string shorter;
    for (size_t k = 0; k < folded.size(); ++k) {
        shorter.assign(folded);
        shorter.erase(k, 1);
        if (auto it = table.find(shorter); it != table.end() && shorter.size() >= NEAR_MIN_LENGTH)
            consider(it->first);
        auto range = near.equal_range(shorter);  // a letter changed, or two swapped
        for (auto i = range.first; i != range.second; ++i)
            consider(i->second);
    }
    auto range = near.equal_range(std::string(folded));  // a letter left out
    for (auto i = range.first; i != range.second; ++i)
        consider(i->second);
    return ambiguous ? std::string_view() : found;
}

std::string_view match_given_canonical_near(std::string_view folded)
{
    // The forms of recent names of one thread, direct-mapped by the name (a
    // slot keeps the last name that hashed to it, compared in full): the
    // names of a block meet again and again, and the search makes a form of
    // the name for each letter. What the slots hold never changes a result.
    thread_local RecentByText<std::string_view, 4096> recent;
    return recent.get(folded, [](std::string_view name) {
        const auto& table = given_table();
        if (auto it = table.find(name); it != table.end())
            return it->second;
        if (name.size() >= NEAR_MIN_LENGTH && name.size() <= 64)
            return near_form(name);
        return std::string_view();
    });
}

// ---- Surname core ----

// Particles that some writers keep in front of a surname and others drop.
static bool is_particle(std::string_view word)
{
    static const char* const words[] = {"van", "von", "der", "den", "de", "la", "le", "du",
                                        "des", "di", "da", "del", "della", "ten", "ter", "zu",
                                        "af", "al", "el", "st", "saint", "o"};
    for (const char* w : words)
        if (word == w)
            return true;
    return false;
}

std::string match_surname_core(std::string_view surname)
{
    // Keep the last word that is not a particle, and everything after it;
    // "mc" and "mac" join the word after them so McDonald and MacDonald meet.
    std::vector<std::string_view> words;
    match_words(surname, &words);
    size_t first = 0;
    while (first + 1 < words.size() && is_particle(words[first]))
        ++first;
    std::string core;
    for (size_t k = first; k < words.size(); ++k)
        core += words[k];
    if (core.rfind("mac", 0) == 0 && core.size() > 4)
        core = "mc" + core.substr(3);
    return core;
}

