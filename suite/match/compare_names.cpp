// Comparison of the names of two persons, field by field: given names and
// surnames (the rules that look beyond one field are compare_further.cpp's).
// Each outcome is decided here and only here (compare.h); the weights are
// the model's.
#include "compare.h"
#include "compare_internal.h"
#include "recent.h"

#include <algorithm>
#include <string>
#include <vector>

// Two slips (Elisabath for Elizabeth) in a long name.
static constexpr size_t TWO_TYPOS_MIN_LENGTH = 7;
// Two slips in a given name of five letters or more (Mihcle for Michel,
// Jafbo for Jacob): within the block that brought the pair together, two
// persons' given names this alike are one name copied twice far more often
// than two names. (gedgen, 10 000 persons per side, seeds 1 and 2: recall
// of matched pairs 0.8818 and 0.8684 instead of 0.8750 and 0.8603 at noise
// 1, 0.9948 and 0.9949 instead of 0.9942 and 0.9949 at noise 0.1, precision
// no lower.)
static constexpr size_t GIVEN_TWO_TYPOS_MIN_LENGTH = 5;
static constexpr double TWO_TYPOS_JW_MIN = 0.7;
// Two slips in a surname of five letters or more: a level of its own
// (SurnameOutcome::two_slips).
static constexpr size_t SURNAME_TWO_SLIPS_MIN_LENGTH = 5;
// No short form of two names is longer (match_given_second_form).
static constexpr size_t SECOND_FORM_MAX_LENGTH = 6;

// ---- Given names ----

// Whether a folded name holds letters that romanisations write differently.
static bool romanisable(std::string_view s)
{
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == 'x' || c == 'j' || c == 'w' || (c == 'h' && i > 0 && (s[i - 1] == 'k' || s[i - 1] == 'c'))
            || (c == 'f' && i + 1 == s.size() && i > 0 && s[i - 1] == 'f'))
            return true;
    }
    return false;
}

bool romanised_alike(std::string_view a, std::string_view b, double jw)
{
    if (jw < ROMANISED_JW_MIN || (!romanisable(a) && !romanisable(b)))
        return false;  // unlike, or both their own keys: nothing beyond the spellings
    std::string ka = match_romanisation_key(a), kb = match_romanisation_key(b);
    if (ka == kb)
        return ka != a || kb != b;
    return ka.size() >= TWO_TYPOS_MIN_LENGTH && kb.size() >= TWO_TYPOS_MIN_LENGTH
           && match_edit_distance(ka, kb, 1) <= 1;
}

bool match_names_close(std::string_view a, std::string_view b)
{
    return match_names_nearness(a, b) != NAMES_APART;
}

// The Daitch-Mokotoff codes of recent given names of one thread,
// direct-mapped by the name (a slot keeps the last name that hashed to it,
// compared in full): the names of a block meet again and again, and making
// the codes costs more than the rest of the comparison. What the slots hold
// never changes a result.
static const std::vector<uint32_t>& given_codes(std::string_view folded)
{
    thread_local RecentByText<std::vector<uint32_t>, 1024> recent;
    return recent.get(folded, [](std::string_view name) { return match_daitch_mokotoff(name); });
}

// Whether two names are close by the tests beside two slips.
static bool close_but_for_two_slips(std::string_view a, std::string_view b, double jw)
{
    if (jw >= NAME_JW_CLOSE)
        return true;
    if (a.size() >= TYPO_MIN_LENGTH && b.size() >= TYPO_MIN_LENGTH
        && match_edit_distance(a, b, 1) <= 1)
        return true;
    // A slip in a variant of the other (Soophie, Sofia): the names of our
    // table nearest to each share one common form. A short form of two
    // names is close to either (Hal, Henry).
    // (The form of b is looked for only where one of a's can meet it.)
    std::string_view sa = a.size() <= SECOND_FORM_MAX_LENGTH ? match_given_second_form(a) : std::string_view();
    std::string_view sb = b.size() <= SECOND_FORM_MAX_LENGTH ? match_given_second_form(b) : std::string_view();
    std::string_view na = match_given_canonical_near(a);
    std::string_view nb = na.empty() && sa.empty() ? std::string_view() : match_given_canonical_near(b);
    if ((!na.empty() && na == nb) || (!sa.empty() && sa == (nb.empty() ? b : nb))
        || (!sb.empty() && sb == (na.empty() ? a : na)))
        return true;
    // Alike names that begin alike are caught above; the codes are for names
    // that sound alike but begin with another letter (Konrad, Conrad).
    if (romanised_alike(a, b, jw))
        return true;
    if (jw < PHONETIC_JW_MIN || a.empty() || b.empty() || a[0] == b[0])
        return false;
    const std::vector<uint32_t> da = given_codes(a);
    const std::vector<uint32_t>& db = given_codes(b);
    for (uint32_t x : da)
        if (std::find(db.begin(), db.end(), x) != db.end())
            return true;
    return false;
}

uint8_t match_names_nearness(std::string_view a, std::string_view b)
{
    double jw = match_jaro_winkler(a, b);
    if (close_but_for_two_slips(a, b, jw))
        return NAMES_CLOSE;
    // (Names two slips apart are at least this alike: the slips are
    // counted only then.)
    if (jw >= TWO_TYPOS_JW_MIN && a.size() >= GIVEN_TWO_TYPOS_MIN_LENGTH
        && b.size() >= GIVEN_TWO_TYPOS_MIN_LENGTH && match_edit_distance(a, b, 2) <= 2)
        return NAMES_TWO_SLIPS;
    return NAMES_APART;
}

namespace {

// The given names of a person as texts, for match_given_outcome. The first
// canonical form is the person's givenKey.
struct GivenTexts {
    std::vector<std::string_view> words;
    std::string_view key;

    explicit GivenTexts(const Person& p) : GivenTexts(p.given, p.givenKey) {}
    GivenTexts(std::string_view s, std::string_view first) : key(first) { match_words(s, &words); }
    size_t count() const { return words.size(); }
    std::string_view word(size_t i) const { return words[i]; }
    std::string_view text(size_t i) const { return words[i]; }
    std::string_view canon(size_t i) const { return i == 0 ? key : match_given_canonical(words[i]); }
};

}  // namespace

bool match_is_initial_of(std::string_view a, std::string_view b)
{
    if (a.size() > b.size())
        std::swap(a, b);
    return a.size() == 1 && b.size() > 1 && b[0] == a[0];
}

GivenOutcome match_compare_given(const Person& a, const Person& b)
{
    return match_given_outcome(GivenTexts(a), GivenTexts(b), match_names_nearness);
}

GivenOutcome match_compare_given_texts(std::string_view a, std::string_view b)
{
    auto first = [](std::string_view s) { return match_given_canonical(s.substr(0, s.find(' '))); };
    return match_given_outcome(GivenTexts(a, first(a)), GivenTexts(b, first(b)), match_names_nearness);
}

// ---- Surnames ----

SurnameOutcome match_compare_surnames(const Person& a, const Person& b)
{
    if (a.surname.empty() || b.surname.empty())
        return SurnameOutcome::missing;
    if (a.surname == b.surname)
        return SurnameOutcome::same;
    bool phonetic = (!a.soundex.empty() && a.soundex == b.soundex)
                    || (a.dmCodes[0] != 0 && (a.dmCodes[0] == b.dmCodes[0]
                                              || a.dmCodes[0] == b.dmCodes[1]))
                    || (a.dmCodes[1] != 0 && (a.dmCodes[1] == b.dmCodes[0]
                                              || a.dmCodes[1] == b.dmCodes[1]));
    double jw = match_jaro_winkler(a.surname, b.surname);
    if (surnames_alike(a.surname, b.surname, jw, [phonetic] { return phonetic; }))
        return SurnameOutcome::close;
    // Two slips, one in each tree or two in one (Kzein for Klein against
    // Kleiin): a level of its own, since many surnames of one pattern are
    // as near (Hansen, Larsen, Jensen).
    if (jw >= TWO_TYPOS_JW_MIN && a.surname.size() >= SURNAME_TWO_SLIPS_MIN_LENGTH
        && b.surname.size() >= SURNAME_TWO_SLIPS_MIN_LENGTH && match_edit_distance(a.surname, b.surname, 2) <= 2)
        return SurnameOutcome::two_slips;
    return SurnameOutcome::differ;
}
