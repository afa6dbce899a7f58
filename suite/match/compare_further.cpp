// Comparison of the names of two persons beyond one field: names swapped
// or crossed over, a name in another script, another surname of a married
// woman, a title for a surname, and the cheap tests of whether any of these
// can apply to a pair. Each outcome is decided here and only here
// (compare.h); the weights are the model's.
#include "compare.h"
#include "compare_internal.h"
#include "recent.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The '|'-separated parts of a list, one at a time.
template <typename Visit>
bool any_part(std::string_view list, const Visit& visit)
{
    size_t i = 0;
    while (i < list.size()) {
        size_t j = std::min(list.find('|', i), list.size());
        if (j > i && visit(list.substr(i, j - i)))
            return true;
        i = j + 1;
    }
    return false;
}

// The Soundex of a folded surname's core, as Person::soundex holds it.
std::string surname_code(std::string_view folded)
{
    return match_soundex(match_surname_core(folded));
}

// Whether name (a folded surname, code() its Soundex) is one of the
// '|'-separated parts of list, as written or spelt alike with the same
// Soundex (a married name copied with a slip: Hodgsno for Hodgson). Runs for
// most candidate pairs of a married woman, so it scans for the name as
// written first, and makes the codes only for parts spelt alike, the name's
// once.
template <typename Code>
bool listed(std::string_view list, std::string_view name, const Code& code)
{
    if (name.empty())
        return false;
    size_t start = 0;
    for (size_t i = 0; i <= list.size(); ++i) {
        if (i == list.size() || list[i] == '|') {
            if (i - start == name.size() && list.compare(start, name.size(), name) == 0)
                return true;
            start = i + 1;
        }
    }
    bool made = false;
    std::string own;
    return any_part(list, [&](std::string_view other) {
        if (match_jaro_winkler(other, name) < PHONETIC_JW_MIN)
            return false;
        if (!made)
            own = code(), made = true;
        return !own.empty() && surname_code(other) == own;
    });
}

bool listed(std::string_view list, std::string_view name, std::string_view code)
{
    return listed(list, name, [code] { return std::string(code); });
}

std::string_view first_word(std::string_view s)
{
    return s.substr(0, s.find(' '));
}

}  // namespace

// A given name written as a surname against given names, as two given
// names compare: a variant, a nickname or a typo of each other (Airey
// /Catherine/ for Kathryn /Airey/, Noble /Fred/ for Frederick /Noble/).
static bool given_alike(std::string_view surname, std::string_view given)
{
    if (surname.size() < 2)
        return false;
    switch (match_compare_given_texts(surname, given)) {
    case GivenOutcome::same:
    case GivenOutcome::close:
    case GivenOutcome::two_slips:
    case GivenOutcome::same_initials:
    case GivenOutcome::one_side: return true;
    default: return false;
    }
}

namespace {

// The Soundex of a folded surname (surname_code), made when first asked for
// and then kept: the swap rules may ask for one name's several times.
class LazyCode {
public:
    explicit LazyCode(std::string_view name) : name_(name) {}
    const std::string& get()
    {
        if (!made_)
            code_ = surname_code(name_), made_ = true;
        return code_;
    }

private:
    std::string_view name_;
    bool made_ = false;
    std::string code_;
};

// The surnames, one written as a given name: the first given name, or all
// of them (a double surname taken for given names: Davila-Sanhdars), the
// same or spelt alike, as two surnames compare (Meijer, Meyer). The codes
// of first and of surname are asked of theirs.
bool swapped_surname_alike(std::string_view first, std::string_view all, std::string_view surname,
                           LazyCode* firstCode, LazyCode* surnameCode)
{
    if (surname.empty())
        return false;
    // (first is all's first word: all of one word is tried once.)
    const std::string_view forms[2] = {first, all};
    for (size_t k = 0; k < (all.size() == first.size() ? 1u : 2u); ++k) {
        std::string_view x = forms[k];
        if (x == surname)
            return true;
        // Names this unlike pass none of the tests of surnames_alike
        // (one slip in four letters or more leaves them more alike).
        if (x.size() < 4)
            continue;
        double jw = match_jaro_winkler(x, surname);
        if (jw >= ROMANISED_JW_MIN && surnames_alike(x, surname, jw, [&] {
                std::string whole;
                const std::string& cx = k == 0 ? firstCode->get() : (whole = surname_code(x));
                return !cx.empty() && cx == surnameCode->get();
            }))
            return true;
    }
    return false;
}

// Whether the first of two persons has given name and surname swapped
// against the other: its given name is the other's surname, or one of the
// other's other surnames (a married woman: Fisher /Beatrice/ for Beatrice
// /Carter/ with Fisher as her married name), and its surname the other's
// given name, each alike as such names compare. The other's surname is
// looked at only where surnameMayBe (the first letters allow it); the
// cheaper tests go first.
bool swapped_against(std::string_view given, std::string_view surname, std::string_view otherGiven,
                     std::string_view otherSurname, std::string_view otherList, bool surnameMayBe)
{
    std::string_view first = first_word(given);
    if (first.empty() || surname.empty() || otherGiven.empty() || first == surname)
        return false;
    LazyCode firstCode(first), otherCode(otherSurname);
    if (!(surnameMayBe && swapped_surname_alike(first, given, otherSurname, &firstCode, &otherCode))
        && (otherList.empty() || !listed(otherList, first, [&] { return firstCode.get(); })))
        return false;
    return given_alike(surname, otherGiven);
}

// Whether one name of the two crossed over agrees: the first given name of
// one is the other's surname, written the same or one slip apart (four
// letters or more). A cheap test: it runs for many pairs whose names
// differ.
bool crossed_alike(std::string_view given, std::string_view surname, std::string_view otherSurname)
{
    std::string_view first = first_word(given);
    if (first.empty() || otherSurname.empty() || first == surname)
        return false;
    return first == otherSurname
           || (first.size() >= 4 && otherSurname.size() >= 4 && match_edit_distance(first, otherSurname, 1) <= 1);
}

}  // namespace

bool match_names_swapped(std::string_view givenA, std::string_view surnameA,
                         std::string_view givenB, std::string_view surnameB)
{
    if (surnameA.empty() || surnameB.empty())
        return false;
    return swapped_against(givenA, surnameA, givenB, surnameB, {}, true)
           || swapped_against(givenB, surnameB, givenA, surnameA, {}, true);
}

namespace {

// The skeletons of recent Latin names of one thread, direct-mapped by the
// name's text (a slot keeps the last name that hashed to it, compared in
// full): one name in Hebrew script meets the same few Latin names of its
// block again and again. Making the skeletons anew for every pair was a
// tenth of all of match (100 000 persons per side, callgrind: 3.1 of 36.3
// billion instructions, for 266 000 pairs); what the slots hold never
// changes a result.
const std::vector<std::string>& latin_skeletons_of(std::string_view folded)
{
    thread_local RecentByText<std::vector<std::string>, 1024> recent;
    return recent.get(folded, [](std::string_view name) { return match_latin_skeletons(name); });
}

}  // namespace

// Whether folded has, for each class of the skeleton, a letter that reads
// as it (match_latin_skeletons: S from s, z or x; K from c, k, q or x; H
// from h; G from g or j; B from b or v; P from p or f): a reading made of
// the name's letters needs them all. A test of letters, made before the
// readings (most Latin names a name in another script meets lack one).
static bool letters_may_read_as(std::string_view script, std::string_view folded)
{
    auto bit = [](char c) { return uint32_t{1} << (c - 'a'); };
    uint32_t have = 0;
    for (char c : folded)
        if (c >= 'a' && c <= 'z')
            have |= bit(c);
    for (char c : script) {
        uint32_t from = 0;
        switch (c) {
        case 'S': from = bit('s') | bit('z') | bit('x'); break;
        case 'K': from = bit('c') | bit('k') | bit('q') | bit('x'); break;
        case 'H': from = bit('h'); break;
        case 'P': from = bit('p') | bit('f'); break;
        case 'T': from = bit('t'); break;
        case 'D': from = bit('d'); break;
        case 'G': from = bit('g') | bit('j'); break;
        case 'B': from = bit('b') | bit('v'); break;
        case 'l': case 'm': case 'n': case 'r': from = bit(c); break;
        default: break;  // a space, or a class this test does not know: no answer
        }
        if (from != 0 && (have & from) == 0)
            return false;
    }
    return true;
}

bool match_skeletons_agree(std::string_view script, std::string_view folded)
{
    size_t consonants = static_cast<size_t>(std::count_if(script.begin(), script.end(),
                                                          [](char c) { return c != ' '; }));
    if (consonants < 2 || folded.empty() || !letters_may_read_as(script, folded))
        return false;
    for (const std::string& s : latin_skeletons_of(folded))
        if (s == script)
            return true;
    return false;
}

bool match_alternate_agrees(std::string_view alternates, std::string_view given)
{
    std::string_view first = first_word(given);
    if (first.empty())
        return false;
    std::string_view key = match_given_canonical(first);
    return any_part(alternates, [&](std::string_view alt) {
        size_t i = 0;
        while (i < alt.size()) {
            size_t j = std::min(alt.find(' ', i), alt.size());
            std::string_view w = alt.substr(i, j - i);
            if (w == first || match_given_canonical(w) == key)
                return true;
            i = j + 1;
        }
        return false;
    });
}

namespace {

enum FurtherInput : uint8_t {
    FURTHER_GIVEN_SKELETON = 1,
    FURTHER_SURNAME_SKELETON = 2,
    FURTHER_ALTERNATES = 4,
    FURTHER_OTHER_SURNAMES = 8,
    FURTHER_TERRITORIAL = 16,
};

// Surnames the rules beyond the names may change: different, or two slips
// apart (which a married name or a swap explains better).
bool surname_open(SurnameOutcome s)
{
    return s == SurnameOutcome::differ || s == SurnameOutcome::two_slips;
}

bool given_open(GivenOutcome g)
{
    return g == GivenOutcome::differ || g == GivenOutcome::other || g == GivenOutcome::later_same;
}

}  // namespace

// A name as one of 16 bits: equal names, equal bits; 16 for none.
static uint8_t name_bit(std::string_view s)
{
    if (s.empty())
        return 16;
    uint32_t h = 2166136261u;
    for (char c : s)
        h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return static_cast<uint8_t>(h >> 28);
}

static bool has_bit(uint16_t bits, uint8_t bit)
{
    return bit < 16 && (bits >> bit) & 1;
}

// The first two letters of a person's given names (0 past the first word)
// and of its surname, as MatchFurtherInputs holds them.
static void given_letters(const Person& p, char* out)
{
    for (size_t k = 0; k < 2; ++k)
        out[k] = k < p.given.size() && p.given[k] != ' ' ? p.given[k] : 0;
}

static void surname_letters(const Person& p, char* out)
{
    for (size_t k = 0; k < 2; ++k)
        out[k] = k < p.surname.size() ? p.surname[k] : 0;
}

// The other surnames as bits of their Soundex codes: a name listed as
// written, or spelt alike with the same code (listed), sets the bit of the
// surname's own code.
// The bits of recent lists of one thread are kept, direct-mapped by the
// list (a slot keeps the last list that hashed to it, compared in full): a
// married woman meets the candidates of her blocks one after the other, and
// the codes cost more than the comparison. What the slots hold never
// changes a result.
static uint16_t other_bits(const Person& p)
{
    thread_local RecentByText<uint16_t, 256> recent;
    return recent.get(p.otherSurnames(), [](std::string_view list) {
        uint16_t bits = 0;
        any_part(list, [&](std::string_view s) {
            bits = static_cast<uint16_t>(bits | (1u << name_bit(surname_code(s))));
            return false;
        });
        return bits;
    });
}

MatchFurtherInputs match_names_further_inputs(const Person& p)
{
    MatchFurtherInputs in{};
    in.bits = static_cast<uint8_t>((p.givenSkeleton().empty() ? 0 : FURTHER_GIVEN_SKELETON)
                                   | (p.surnameSkeleton().empty() ? 0 : FURTHER_SURNAME_SKELETON)
                                   | (p.alternates().empty() ? 0 : FURTHER_ALTERNATES)
                                   | (p.otherSurnames().empty() ? 0 : FURTHER_OTHER_SURNAMES)
                                   | (p.territorial ? FURTHER_TERRITORIAL : 0));
    given_letters(p, in.given);
    surname_letters(p, in.surname);
    in.surnameBit = name_bit(p.soundex);
    in.otherBits = other_bits(p);
    return in;
}

// Whether a name can be the other within one slip (match_names_swapped's
// test) by its first two letters: one slip keeps the first letter, the
// second, or moves one of them by one place.
static bool may_be_alike(const char* x, const char* y)
{
    return x[0] && y[0]
           && (x[0] == y[0] || (x[1] && x[1] == y[1]) || (x[1] && x[1] == y[0]) || (y[1] && x[0] == y[1]));
}

// Whether the swap rules of match_names_further can apply to two persons by
// the first letters of their names: one of the names crossed over alike.
static bool swap_may_apply(const char* givenA, const char* surnameA, const char* givenB,
                           const char* surnameB)
{
    return may_be_alike(givenA, surnameB) || may_be_alike(givenB, surnameA);
}

// Whether any rule of match_names_further can apply: never false where one
// would (it may be true where none does; match_names_further then decides).
bool match_names_further_may_apply(const MatchFurtherInputs& x, const MatchFurtherInputs& y,
                                   GivenOutcome given, SurnameOutcome surname)
{
    uint8_t a = x.bits, b = y.bits;
    bool surnameDiffers = surname_open(surname);
    bool givenMayChange = (((a ^ b) & FURTHER_GIVEN_SKELETON) || ((a | b) & FURTHER_ALTERNATES))
                          && given_open(given);
    return (given == GivenOutcome::differ && surnameDiffers
            && swap_may_apply(x.given, x.surname, y.given, y.surname))
           || givenMayChange
           || (((a ^ b) & FURTHER_SURNAME_SKELETON) && surnameDiffers)
           || ((has_bit(x.otherBits, y.surnameBit) || has_bit(y.otherBits, x.surnameBit))
               && (surnameDiffers || surname == SurnameOutcome::missing)
               && (given != GivenOutcome::differ || givenMayChange))
           || (((a | b) & FURTHER_TERRITORIAL) && surnameDiffers)
           || (given == GivenOutcome::differ && surname == SurnameOutcome::missing
               && ((!x.surname[0] && may_be_alike(x.given, y.surname))
                   || (!y.surname[0] && may_be_alike(y.given, x.surname))));
}

bool match_names_further_may_apply(const Person& a, const Person& b, GivenOutcome given,
                                   SurnameOutcome surname)
{
    // The tests of the inputs' version, one at a time, the cheap ones
    // first: most persons have no other forms, and their names' letters are
    // read only for the last test.
    bool surnameDiffers = surname_open(surname);
    if ((a.territorial || b.territorial) && surnameDiffers)
        return true;
    if ((a.givenSkeleton().empty() != b.givenSkeleton().empty() || !a.alternates().empty()
         || !b.alternates().empty())
        && given_open(given))
        return true;  // givenMayChange; false from here on
    if (a.surnameSkeleton().empty() != b.surnameSkeleton().empty() && surnameDiffers)
        return true;
    if ((surnameDiffers || surname == SurnameOutcome::missing) && given != GivenOutcome::differ
        && ((!a.otherSurnames().empty() && has_bit(other_bits(a), name_bit(b.soundex)))
            || (!b.otherSurnames().empty() && has_bit(other_bits(b), name_bit(a.soundex)))))
        return true;
    bool oneSurname = surname == SurnameOutcome::missing && a.surname.empty() != b.surname.empty();
    if (given != GivenOutcome::differ || !(surnameDiffers || oneSurname))
        return false;
    char givenA[2], givenB[2], surnameA[2], surnameB[2];
    given_letters(a, givenA);
    given_letters(b, givenB);
    surname_letters(a, surnameA);
    surname_letters(b, surnameB);
    if (oneSurname)
        return a.surname.empty() ? may_be_alike(givenA, surnameB) : may_be_alike(givenB, surnameA);
    return swap_may_apply(givenA, surnameA, givenB, surnameB);
}

void match_names_further(const Person& a, const Person& b, GivenOutcome* given,
                         SurnameOutcome* surname)
{
    if (!match_names_further_may_apply(a, b, *given, *surname))
        return;
    // A name in Hebrew or Arabic script against a romanisation: the folded
    // letters differ, the consonants may agree.
    if (!a.givenSkeleton().empty() != !b.givenSkeleton().empty()) {
        const Person& script = a.givenSkeleton().empty() ? b : a;
        const Person& latin = a.givenSkeleton().empty() ? a : b;
        if (given_open(*given) && match_skeletons_agree(script.givenSkeleton(), latin.given))
            *given = GivenOutcome::skeleton;
    }
    if (!a.surnameSkeleton().empty() != !b.surnameSkeleton().empty()) {
        const Person& script = a.surnameSkeleton().empty() ? b : a;
        const Person& latin = a.surnameSkeleton().empty() ? a : b;
        if (surname_open(*surname) && match_skeletons_agree(script.surnameSkeleton(), latin.surname))
            *surname = SurnameOutcome::skeleton;
    }
    // Both names in the script, in the other order than the romanisation's
    // (one tree writes the surname first, or one side has them swapped):
    // each name's consonants agree with the other's name crossed over.
    if (given_open(*given) && surname_open(*surname)
        && !a.givenSkeleton().empty() != !b.givenSkeleton().empty()) {
        const Person& script = a.givenSkeleton().empty() ? b : a;
        const Person& latin = a.givenSkeleton().empty() ? a : b;
        if (!script.surnameSkeleton().empty() && latin.surnameSkeleton().empty()
            && match_skeletons_agree(script.givenSkeleton(), latin.surname)
            && match_skeletons_agree(script.surnameSkeleton(), first_word(latin.given))) {
            *given = GivenOutcome::swapped;
            *surname = SurnameOutcome::swapped;
        }
    }
    if (given_open(*given) && (!a.alternates().empty() || !b.alternates().empty())
        && (match_alternate_agrees(a.alternates(), b.given) || match_alternate_agrees(b.alternates(), a.given)))
        *given = GivenOutcome::alternate;
    // Married and maiden names: either's surname among the other's other
    // surnames, the given names not differing (a wife's other surname is
    // her husband's, and so that of all his family). Two wives of one
    // husband share his surname among their other surnames: that is no
    // agreement of their own surnames.
    if ((surname_open(*surname) || *surname == SurnameOutcome::missing)
        && *given != GivenOutcome::differ
        && (!a.otherSurnames().empty() || !b.otherSurnames().empty())
        && (listed(a.otherSurnames(), b.surname, b.soundex) || listed(b.otherSurnames(), a.surname, a.soundex)))
        *surname = SurnameOutcome::married;
    if (surname_open(*surname) && (a.territorial || b.territorial))
        *surname = SurnameOutcome::missing;  // Duke of Normandy, King of England: one man
    // Given name and surname swapped on one side: both agree crossed over,
    // or one of them is written the same crossed over and the other was
    // changed besides (Dubos /Françoise/ for Sophie /Dubos/, the given name
    // replaced; Jacobs /Anna/ for Anna /Smits/, a married name). Which side
    // swapped cannot be told from one name, so that one is the surname's
    // (crossed) and the given names differ as they did.
    if (*given == GivenOutcome::differ && surname_open(*surname)) {
        // (The swap is looked for only where the first letters of the names
        // crossed over allow it, as swap_may_apply says.)
        char givenA[2], givenB[2], surnameA[2], surnameB[2];
        given_letters(a, givenA);
        given_letters(b, givenB);
        surname_letters(a, surnameA);
        surname_letters(b, surnameB);
        // (A married woman's other surname stands for the surname's part:
        // then only the given name's letters tell.)
        // (A surname crossed over may be a later given name of the other
        // side, which kept a name the swapped side left out: Walker
        // /Christopher/ for Joseph Christopher /Walker/.)
        bool first = may_be_alike(givenA, surnameB), second = may_be_alike(givenB, surnameA);
        bool moreA = a.given.find(' ') != std::string_view::npos;
        bool moreB = b.given.find(' ') != std::string_view::npos;
        bool aSwapped = (first || !b.otherSurnames().empty()) && (second || moreB)
                        && swapped_against(a.given, a.surname, b.given, b.surname, b.otherSurnames(), first);
        bool bSwapped = !aSwapped && (second || !a.otherSurnames().empty()) && (first || moreA)
                        && swapped_against(b.given, b.surname, a.given, a.surname, a.otherSurnames(), second);
        if (aSwapped || bSwapped) {
            *given = GivenOutcome::swapped;
            *surname = SurnameOutcome::swapped;
        } else if ((first && crossed_alike(a.given, a.surname, b.surname))
                   || (second && crossed_alike(b.given, b.surname, a.surname))) {
            *surname = SurnameOutcome::crossed;
        }
    }
    // A surname on one side only, the other side's names swapped: the given
    // name of the side without one is the other's surname (Marit // and
    // Hansen /Marit/). The given names agree; of the surnames one is
    // missing.
    if (*given == GivenOutcome::differ && *surname == SurnameOutcome::missing
        && a.surname.empty() != b.surname.empty()
        && (a.surname.empty() ? given_alike(b.surname, a.given) : given_alike(a.surname, b.given)))
        *given = GivenOutcome::swapped;
}
