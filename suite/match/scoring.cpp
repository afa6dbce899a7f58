// Scoring: the evidence that two persons are one, in bits (log2 of the
// likelihood ratio, after Fellegi and Sunter). Each field adds the weight of
// its agreement, or subtracts the weight of its disagreement; a missing field
// adds nothing. Agreement weights are log2(m/u), m being how often the field
// agrees for the same person in two researchers' trees and u how often it
// agrees for two different persons that blocking brought together.
#include "match.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

// ---- Weights (bits) ----

// m of names: the generator and real trees alike show about one name in ten
// changed by a variant, a typo or a nickname our table misses.
static constexpr double NAME_M = 0.9;
// u of a name is how often it occurs among the persons of the database,
// smoothed towards one in fifty as if fifty more persons had been seen: a
// small database says little about how common a name is, a large one a lot.
static constexpr double NAME_U_PRIOR_PERSONS = 50.0;
// Smallest u we believe for a name: even a name carried by one person in a
// large database can be met by chance, so no name agreement counts more.
static constexpr double NAME_U_MIN = 1.0 / 2000.0;
// Names that differ: log2((1 - m) / (1 - u)) with u small for surnames; for
// given names m of a plain difference is nearer 1 in 100 once variants and
// typos are caught.
static constexpr double GIVEN_DISAGREE = -7.0;
static constexpr double SURNAME_DISAGREE = -6.0;
// Jaro-Winkler at or above this is a typo or a spelling variant (Smith/Smyth
// 0.89 falls below, so it is caught by the phonetic codes instead).
static constexpr double NAME_JW_CLOSE = 0.9;
// An equal phonetic code counts only with some likeness of spelling as well:
// Daitch-Mokotoff codes are coarse (Thwaite and David share 373000), while
// Kohn and Cohn (0.83) are the cases the codes are for.
static constexpr double PHONETIC_JW_MIN = 0.75;
// One slip of the pen (Adan for Adam, Jphn for John) in a name of at least
// this many letters; in shorter names one letter is too much of the name.
static constexpr size_t TYPO_MIN_LENGTH = 3;
// Two slips (Elisabath for Elizabeth) in a long name.
static constexpr size_t TWO_TYPOS_MIN_LENGTH = 7;
// A close spelling or an equal phonetic code: most of an agreement.
static constexpr double NAME_CLOSE_SHARE = 0.6;
// The first given names differ but another given name agrees (one tree calls
// a person by a middle name): weak evidence for.
static constexpr double GIVEN_OTHER_AGREE = 1.5;

// Persons whose given names or sexes differ are at most probable, whatever
// else agrees: twins share surname, parents, birth date and place, and
// nothing but the given name (or the sex) tells them apart; a person must
// judge such a pair. 6.5 bits is a score of about 70.
static constexpr double CONFLICT_CAP = 6.5;
static constexpr uint32_t CAPPING_CONFLICTS = FIELD_GIVEN | FIELD_SEX | FIELD_BIRTH_DATE | FIELD_DEATH_DATE;
// Names alone never make a match: a tree holds namesakes (cousins named
// after one grandfather), so a pair is matched only when a date agrees or a
// relative is matched too (an agreeing place is not enough: namesakes of one
// family were mostly born in one town); otherwise it stays probable for a person to judge.
static constexpr uint32_t CORROBORATING = FIELD_BIRTH_DATE | FIELD_CHR_DATE | FIELD_DEATH_DATE
                                          | FIELD_BURIAL_DATE;

// A birth on one side and a death on the other, where nothing else of the
// kind can be compared: the death may not come before the birth, nor more
// than a long life after it.
static constexpr int LIFE_SPAN_MAX = 105;

// Both have a second given name and they differ: against, and (as a given
// name conflict) the pair is at most probable. Weaker than a differing first
// name, because a tree may write a second name that the other tree's source
// left out and a third one in its place.
static constexpr double SECOND_GIVEN_CONFLICT = -4.0;

// Sex: agreement doubles the odds (u = 1/2); a conflict is nearly always a
// different person (m of a conflict about 1 in 100, u 1/2).
static constexpr double SEX_AGREE = 0.9;
static constexpr double SEX_CONFLICT = -7.0;

// Dates, per event. One year in a span of about sixty that blocking lets
// through: u = 1/60, m = 0.75 for the same year.
static constexpr double DATE_YEAR_AGREE = 5.0;
// Month and day on top of the year: u = 1/12 and 1/30 again.
static constexpr double DATE_MONTH_AGREE = 2.5;
static constexpr double DATE_DAY_AGREE = 3.0;
// The same year but a different month or day stated on both sides: a slip of
// the pen, still most of the year's weight.
static constexpr double DATE_DETAIL_CONFLICT = -1.5;
// Two full dates in one year with another day and another month: one slip of
// the pen changes the day, the month or the year, not two of them, so this
// is two persons. (The same day in another month is such a slip.)
static constexpr double DATE_FULL_CONFLICT = -2.0;
// Years one apart (a shifted date, a dual year read differently).
static constexpr double DATE_NEAR = 1.5;
// Years 3 to 5, 6 to 15, and more than 15 apart.
static constexpr double DATE_OFF_SMALL = -3.0;
static constexpr double DATE_OFF_MEDIUM = -6.0;
static constexpr double DATE_OFF_LARGE = -9.0;
// Dates that overlap but are vague (BEF 1850 against 1842) say little: at
// least this much, and they do not count as agreeing unless the weight
// reaches DATE_AGREE_MIN (ABT against a year, about 2.7, does; a span of more
// than eight years does not).
static constexpr double DATE_VAGUE_AGREE = 0.5;
static constexpr double DATE_AGREE_MIN = 2.0;
// An approximate date: how many years either side ABT 1842 allows.
static constexpr int ABOUT_SLACK = 2;
// BEF 1842 and AFT 1842: how far before or after.
static constexpr int OPEN_SPAN = 20;
// Years between birth and christening (or death and burial) when one tree
// has only the one and the other only the other.
static constexpr int EVENT_PAIR_SLACK = 1;
// The weight of the second date of a pair of events (christening beside
// birth, burial beside death): the two come from one record so they are not
// independent evidence.
static constexpr double SECOND_EVENT_SHARE = 0.4;
// Death dates weigh less than birth dates: many trees leave them out or
// estimate them.
static constexpr double DEATH_SHARE = 0.8;

// Places (first part, the town): u of the same town about 1/20 in a family's
// region, m about 0.7 because places are written so differently.
static constexpr double PLACE_AGREE = 2.5;
static constexpr double PLACE_CLOSE = 1.2;
static constexpr double PLACE_DISAGREE = -1.0;

// The odds against a candidate pair being the same person, before any
// evidence: a person meets about forty candidates in its blocks.
static constexpr double PRIOR_BITS = 5.3;

// ---- Names ----

double match_agree_weight(uint32_t count, uint32_t persons)
{
    if (persons == 0)
        return 0.0;
    double u = (static_cast<double>(count) + 1.0)
               / (static_cast<double>(persons) + NAME_U_PRIOR_PERSONS);
    u = std::max(u, NAME_U_MIN);
    return std::log2(NAME_M / u);
}

NameWeights match_name_weights(const Database& db)
{
    std::unordered_map<std::string_view, uint32_t> given, surname;
    for (const Person& p : db.persons) {
        if (!p.givenKey.empty())
            ++given[p.givenKey];
        if (!p.surname.empty())
            ++surname[p.surname];
    }
    NameWeights w;
    uint32_t n = static_cast<uint32_t>(db.persons.size());
    w.given.reserve(db.persons.size());
    w.surname.reserve(db.persons.size());
    for (const Person& p : db.persons) {
        w.given.push_back(static_cast<float>(
            p.givenKey.empty() ? 0.0 : match_agree_weight(given[p.givenKey], n)));
        w.surname.push_back(static_cast<float>(
            p.surname.empty() ? 0.0 : match_agree_weight(surname[p.surname], n)));
    }
    return w;
}

static std::string_view first_word(std::string_view s)
{
    return s.substr(0, s.find(' '));
}

// The n-th word of a blank-separated text (empty past the end).
static std::string_view word_at(std::string_view s, size_t* pos)
{
    while (*pos < s.size() && s[*pos] == ' ')
        ++*pos;
    size_t start = *pos;
    while (*pos < s.size() && s[*pos] != ' ')
        ++*pos;
    return s.substr(start, *pos - start);
}

// Any given name after the first of one that equals (canonically) any of the
// other's. Allocates nothing: it runs for most pairs whose first names differ.
static bool other_given_agrees(std::string_view a, std::string_view b)
{
    size_t pa = 0;
    for (int i = 0;; ++i) {
        std::string_view wa = word_at(a, &pa);
        if (wa.empty())
            return false;
        std::string_view ca = match_given_canonical(wa);
        size_t pb = 0;
        for (int j = 0;; ++j) {
            std::string_view wb = word_at(b, &pb);
            if (wb.empty())
                break;
            if ((i > 0 || j > 0) && ca == match_given_canonical(wb))
                return true;
        }
    }
}

// Two spellings of one given name that our table does not know: a typo, or
// a spelling variant that sounds alike (Konrad, Conrad).
bool match_names_close(std::string_view a, std::string_view b)
{
    double jw = match_jaro_winkler(a, b);
    if (jw >= NAME_JW_CLOSE)
        return true;
    if (a.size() >= TYPO_MIN_LENGTH && b.size() >= TYPO_MIN_LENGTH
        && match_edit_distance(a, b, 1) <= 1)
        return true;
    if (a.size() >= TWO_TYPOS_MIN_LENGTH && b.size() >= TWO_TYPOS_MIN_LENGTH
        && match_edit_distance(a, b, 2) <= 2)
        return true;
    // Alike names that begin alike are caught above; the codes are for names
    // that sound alike but begin with another letter (Konrad, Conrad).
    if (jw < PHONETIC_JW_MIN || a.empty() || b.empty() || a[0] == b[0])
        return false;
    std::vector<uint32_t> da = match_daitch_mokotoff(a), db = match_daitch_mokotoff(b);
    for (uint32_t x : da)
        if (std::find(db.begin(), db.end(), x) != db.end())
            return true;
    return false;
}

static bool has_second(std::string_view given)
{
    return given.find(' ') != std::string_view::npos;
}

// The second given names, when both persons have one and they differ
// (canonically and in spelling): Ada Emma and Ada Florence are two persons.
static bool second_given_conflicts(std::string_view a, std::string_view b)
{
    size_t pa = 0, pb = 0;
    word_at(a, &pa);
    word_at(b, &pb);
    std::string_view sa = word_at(a, &pa), sb = word_at(b, &pb);
    if (sa.empty() || sb.empty())
        return false;
    return match_given_canonical(sa) != match_given_canonical(sb) && !match_names_close(sa, sb);
}

GivenOutcome match_compare_given(const Person& a, const Person& b)
{
    if (a.given.empty() || b.given.empty())
        return GivenOutcome::missing;
    bool same = a.givenKey == b.givenKey;
    if (!same && !match_names_close(first_word(a.given), first_word(b.given))) {
        if (other_given_agrees(a.given, b.given) && (!has_second(a.given) || !has_second(b.given)))
            return GivenOutcome::other;  // one tree uses the name the person went by
        return GivenOutcome::differ;
    }
    if (second_given_conflicts(a.given, b.given))
        return same ? GivenOutcome::same_second_differs : GivenOutcome::close_second_differs;
    return same ? GivenOutcome::same : GivenOutcome::close;
}

static double given_weight(GivenOutcome outcome, double agree, uint32_t* agrees,
                           uint32_t* conflicts)
{
    switch (outcome) {
    case GivenOutcome::missing:
        return 0.0;
    case GivenOutcome::other:
        return GIVEN_OTHER_AGREE;
    case GivenOutcome::differ:
        *conflicts |= FIELD_GIVEN;
        return GIVEN_DISAGREE;
    case GivenOutcome::same_second_differs:
        *conflicts |= FIELD_GIVEN;
        return agree + SECOND_GIVEN_CONFLICT;
    case GivenOutcome::close_second_differs:
        *conflicts |= FIELD_GIVEN;
        return agree * NAME_CLOSE_SHARE + SECOND_GIVEN_CONFLICT;
    case GivenOutcome::same:
        *agrees |= FIELD_GIVEN;
        return agree;
    case GivenOutcome::close:
        break;
    }
    *agrees |= FIELD_GIVEN;
    return agree * NAME_CLOSE_SHARE;
}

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
    if ((phonetic && jw >= PHONETIC_JW_MIN) || jw >= NAME_JW_CLOSE
        || (a.surname.size() >= TYPO_MIN_LENGTH && match_edit_distance(a.surname, b.surname, 1) <= 1))
        return SurnameOutcome::close;
    return SurnameOutcome::differ;
}

static double surname_weight(SurnameOutcome outcome, double agree, uint32_t* agrees,
                             uint32_t* conflicts)
{
    switch (outcome) {
    case SurnameOutcome::missing:
        return 0.0;
    case SurnameOutcome::same:
        *agrees |= FIELD_SURNAME;
        return agree;
    case SurnameOutcome::close:
        *agrees |= FIELD_SURNAME;
        return agree * NAME_CLOSE_SHARE;
    case SurnameOutcome::differ:
        break;
    }
    *conflicts |= FIELD_SURNAME;
    return SURNAME_DISAGREE;
}

// ---- Dates ----

// The years a date allows, widened by what its qualifier means.
static void date_span(const MatchDate& d, int* lo, int* hi)
{
    *lo = d.yearLo;
    *hi = d.yearHi;
    switch (d.kind) {
    case DateKind::about: *lo -= ABOUT_SLACK; *hi += ABOUT_SLACK; break;
    case DateKind::before: *lo -= OPEN_SPAN; break;
    case DateKind::after: *hi += OPEN_SPAN; break;
    default: break;
    }
}

double match_date_weight(const MatchDate& a, const MatchDate& b, bool* agree, bool* conflict)
{
    *agree = *conflict = false;
    if (a.kind == DateKind::none || b.kind == DateKind::none)
        return 0.0;
    int aLo, aHi, bLo, bHi;
    date_span(a, &aLo, &aHi);
    date_span(b, &bLo, &bHi);
    int gap = std::max(aLo, bLo) - std::min(aHi, bHi);  // > 0: years between the spans
    if (gap <= 0) {
        int width = std::max(aHi - aLo, bHi - bLo) + 1;
        double w = DATE_YEAR_AGREE - std::log2(static_cast<double>(width));
        if (width == 1 && a.kind == DateKind::exact && b.kind == DateKind::exact && a.month
            && b.month) {
            if (a.month != b.month && a.day && b.day && a.day != b.day) {
                *conflict = true;  // two full dates of one year: two persons
                return DATE_FULL_CONFLICT;
            }
            if (a.month != b.month) {
                *agree = true;  // the year does
                return w + DATE_DETAIL_CONFLICT;
            }
            w += DATE_MONTH_AGREE;
            if (a.day && b.day)
                w += a.day == b.day ? DATE_DAY_AGREE : DATE_DETAIL_CONFLICT;
        }
        w = std::max(w, DATE_VAGUE_AGREE);
        *agree = w >= DATE_AGREE_MIN;
        return w;
    }
    if (gap == 1) {
        bool narrow = (aHi - aLo) + (bHi - bLo) == 0;
        // 8 APR 1811 against 8 APR 1810: the same day, the year misread or
        // counted another way.
        if (narrow && a.kind == DateKind::exact && b.kind == DateKind::exact && a.day && b.day
            && a.month == b.month && a.day == b.day) {
            *agree = true;
            return DATE_YEAR_AGREE;
        }
        return narrow ? DATE_NEAR : 0.0;
    }
    if (gap == 2)
        return 0.0;
    *conflict = true;
    if (gap <= 5)
        return DATE_OFF_SMALL;
    if (gap <= 15)
        return DATE_OFF_MEDIUM;
    return DATE_OFF_LARGE;
}

// A date that stands in for a missing one of its pair (christening for birth,
// burial for death): it may lie a year off.
static MatchDate loosened(MatchDate d)
{
    if (d.kind == DateKind::none)
        return d;
    d.yearHi = static_cast<int16_t>(d.yearHi + EVENT_PAIR_SLACK);
    d.yearLo = static_cast<int16_t>(d.yearLo - EVENT_PAIR_SLACK);
    d.month = d.day = 0;
    if (d.kind == DateKind::exact)
        d.kind = DateKind::range;
    return d;
}

static std::string_view first_part(std::string_view place)
{
    return place.substr(0, place.find(','));
}

// Whether the shorter place is the longer one with its first parts left off
// ("denmark" in "arhus,jylland,denmark"): less detail, not a different place.
static bool place_within(std::string_view a, std::string_view b)
{
    if (a.size() > b.size())
        std::swap(a, b);
    return b.size() > a.size() && b.substr(b.size() - a.size()) == a
           && b[b.size() - a.size() - 1] == ',';
}

double match_place_weight(std::string_view a, std::string_view b, bool* agree, bool* conflict)
{
    *agree = *conflict = false;
    if (a.empty() || b.empty())
        return 0.0;
    std::string_view ta = first_part(a), tb = first_part(b);
    if (ta == tb) {
        *agree = true;
        return PLACE_AGREE;
    }
    if (place_within(a, b))
        return 0.0;
    if (match_jaro_winkler(ta, tb) >= NAME_JW_CLOSE) {
        *agree = true;
        return PLACE_CLOSE;
    }
    *conflict = true;
    return PLACE_DISAGREE;
}

// How the places of one event of two persons compare: the weight of
// match_place_weight and its agree and conflict flags, for the event
// (EVENT_BIRTH ...). The scoring below asks only through this, so that
// persons and score cards (places by number) are scored by the same code.
enum { EVENT_BIRTH, EVENT_CHRISTENING, EVENT_DEATH, EVENT_BURIAL };

template <typename Places>
static double place_weight(const Places& places, int event, double share, uint32_t bit,
                           uint32_t* agrees, uint32_t* conflicts)
{
    bool agree, conflict;
    double w = places(event, &agree, &conflict);
    *agrees |= agree ? bit : 0;
    *conflicts |= conflict ? bit : 0;
    return w * share;
}

// One pair of events (birth and christening, or death and burial): the main
// dates compared, the second ones too; where one side has only the main event
// and the other only the second, those two are compared, loosened.
template <typename Places>
static double event_pair_weight(const MatchDate& aMain, const MatchDate& aSecond,
                                const MatchDate& bMain, const MatchDate& bSecond, int mainEvent,
                                const Places& places, double share, uint32_t mainBits,
                                uint32_t secondBits, uint32_t* agrees, uint32_t* conflicts)
{
    const uint32_t mainDate = mainBits & (FIELD_BIRTH_DATE | FIELD_DEATH_DATE);
    const uint32_t mainPlace = mainBits & ~mainDate;
    const uint32_t secondDate = secondBits & (FIELD_CHR_DATE | FIELD_BURIAL_DATE);
    const uint32_t secondPlace = secondBits & ~secondDate;
    double w = 0.0;
    bool ag = false, co = false;
    bool aHasMain = aMain.kind != DateKind::none;
    bool bHasMain = bMain.kind != DateKind::none;
    bool aHasSecond = aSecond.kind != DateKind::none;
    bool bHasSecond = bSecond.kind != DateKind::none;
    if (aHasMain && bHasMain) {
        w += share * match_date_weight(aMain, bMain, &ag, &co);
        *agrees |= ag ? mainDate : 0;
        *conflicts |= co ? mainDate : 0;
        if (aHasSecond && bHasSecond) {
            w += share * SECOND_EVENT_SHARE * match_date_weight(aSecond, bSecond, &ag, &co);
            *agrees |= ag ? secondDate : 0;
            *conflicts |= co ? secondDate : 0;
        }
    } else if (aHasSecond && bHasSecond) {
        w += share * match_date_weight(aSecond, bSecond, &ag, &co);
        *agrees |= ag ? secondDate : 0;
        *conflicts |= co ? secondDate : 0;
    } else if ((aHasMain && bHasSecond) || (aHasSecond && bHasMain)) {
        MatchDate x = aHasMain ? aMain : loosened(aSecond);
        MatchDate y = bHasMain ? bMain : loosened(bSecond);
        w += share * match_date_weight(x, y, &ag, &co);
        *agrees |= ag ? mainDate : 0;
        *conflicts |= co ? mainDate : 0;
    }
    w += place_weight(places, mainEvent, share, mainPlace, agrees, conflicts);
    w += place_weight(places, mainEvent + 1, share * SECOND_EVENT_SHARE, secondPlace, agrees,
                      conflicts);
    return w;
}

// The year of a birth (or christening) and of a death (or burial); 0 when
// there is none.
static int year_of(const MatchDate& main, const MatchDate& second)
{
    const MatchDate& d = main.kind != DateKind::none ? main : second;
    return d.kind == DateKind::none ? 0 : d.yearLo;
}

// dates: birth, christening, death, burial.
static double life_span_weight(const MatchDate* a, const MatchDate* b, uint32_t* conflicts)
{
    int aBirth = year_of(a[EVENT_BIRTH], a[EVENT_CHRISTENING]);
    int bBirth = year_of(b[EVENT_BIRTH], b[EVENT_CHRISTENING]);
    int aDeath = year_of(a[EVENT_DEATH], a[EVENT_BURIAL]);
    int bDeath = year_of(b[EVENT_DEATH], b[EVENT_BURIAL]);
    if ((aBirth && bBirth) || (aDeath && bDeath))
        return 0.0;  // compared as events already
    int birth = aBirth ? aBirth : bBirth;
    int death = aBirth ? bDeath : aDeath;
    if (!birth || !death)
        return 0.0;
    int span = death - birth;
    if (span >= -ABOUT_SLACK && span <= LIFE_SPAN_MAX)
        return 0.0;
    *conflicts |= FIELD_DEATH_DATE;
    return span < 0 ? DATE_OFF_LARGE : DATE_OFF_MEDIUM;
}

// ---- A pair ----

// The evidence of two persons from their sexes, the dates of their four
// events (birth, christening, death, burial), how their names compared and
// how the places of each event compare (places).
template <typename Places>
static PairEvidence score(char sexA, char sexB, const MatchDate* a, const MatchDate* b,
                          double givenAgree, double surnameAgree, GivenOutcome given,
                          SurnameOutcome surname, const Places& places)
{
    PairEvidence e{0.0, 0, 0};
    e.weight += given_weight(given, givenAgree, &e.agrees, &e.conflicts);
    e.weight += surname_weight(surname, surnameAgree, &e.agrees, &e.conflicts);
    if (sexA != 'U' && sexB != 'U') {
        if (sexA == sexB) {
            e.weight += SEX_AGREE;
            e.agrees |= FIELD_SEX;
        } else {
            e.weight += SEX_CONFLICT;
            e.conflicts |= FIELD_SEX;
        }
    }
    e.weight += event_pair_weight(a[EVENT_BIRTH], a[EVENT_CHRISTENING], b[EVENT_BIRTH],
                                  b[EVENT_CHRISTENING], EVENT_BIRTH, places, 1.0,
                                  FIELD_BIRTH_DATE | FIELD_BIRTH_PLACE,
                                  FIELD_CHR_DATE | FIELD_CHR_PLACE, &e.agrees, &e.conflicts);
    e.weight += event_pair_weight(a[EVENT_DEATH], a[EVENT_BURIAL], b[EVENT_DEATH],
                                  b[EVENT_BURIAL], EVENT_DEATH, places, DEATH_SHARE,
                                  FIELD_DEATH_DATE | FIELD_DEATH_PLACE,
                                  FIELD_BURIAL_DATE | FIELD_BURIAL_PLACE, &e.agrees, &e.conflicts);
    e.weight += life_span_weight(a, b, &e.conflicts);
    if ((e.conflicts & CAPPING_CONFLICTS) || !(e.agrees & CORROBORATING))
        e.weight = std::min(e.weight, CONFLICT_CAP);
    return e;
}

PairEvidence match_score_persons(const Person& a, const Person& b, double givenAgree,
                                 double surnameAgree)
{
    return match_score_compared(a, b, givenAgree, surnameAgree, match_compare_given(a, b),
                                match_compare_surnames(a, b));
}

PairEvidence match_score_compared(const Person& a, const Person& b, double givenAgree,
                                  double surnameAgree, GivenOutcome given, SurnameOutcome surname)
{
    const MatchEvent* ea[4] = {&a.birth, &a.christening, &a.death, &a.burial};
    const MatchEvent* eb[4] = {&b.birth, &b.christening, &b.death, &b.burial};
    MatchDate da[4], db[4];
    for (int k = 0; k < 4; ++k) {
        da[k] = ea[k]->date();
        db[k] = eb[k]->date();
    }
    auto places = [&](int event, bool* agree, bool* conflict) {
        return match_place_weight(ea[event]->placeKey(), eb[event]->placeKey(), agree, conflict);
    };
    return score(a.sex, b.sex, da, db, givenAgree, surnameAgree, given, surname, places);
}

// ---- Score cards ----

MatchScoreCard match_score_card(const Person& p, const uint32_t places[4])
{
    MatchScoreCard c{};
    c.dates[EVENT_BIRTH] = p.birth.date();
    c.dates[EVENT_CHRISTENING] = p.christening.date();
    c.dates[EVENT_DEATH] = p.death.date();
    c.dates[EVENT_BURIAL] = p.burial.date();
    for (int k = 0; k < 4; ++k)
        c.places[k] = places[k];
    c.sex = p.sex;
    return c;
}

PlaceOutcome match_place_outcome(std::string_view a, std::string_view b)
{
    bool agree, conflict;
    double w = match_place_weight(a, b, &agree, &conflict);
    if (agree)
        return w == PLACE_AGREE ? PlaceOutcome::same : PlaceOutcome::close;
    if (conflict)
        return PlaceOutcome::differ;
    return a.empty() || b.empty() ? PlaceOutcome::missing : PlaceOutcome::within;
}

PlaceOutcome PlaceComparer::compare(uint32_t a, uint32_t b)
{
    if (a == 0 || b == 0)
        return PlaceOutcome::missing;
    if (a == b || (*towns)[a] == (*towns)[b])
        return PlaceOutcome::same;  // the towns agree
    uint64_t key = (static_cast<uint64_t>(a) << 32) | b;
    size_t slot = static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - SLOT_BITS));
    if (slots[slot] != key) {
        slots[slot] = key;
        outcomes[slot] = match_place_outcome((*keys)[a], (*keys)[b]);
    }
    return outcomes[slot];
}

static_assert(sizeof(MatchScoreCard) <= 56, "the card stays small: the candidate pass reads one per pair");

PairEvidence match_score_cards(const MatchScoreCard& a, const MatchScoreCard& b,
                               double givenAgree, double surnameAgree, GivenOutcome given,
                               SurnameOutcome surname, PlaceComparer* comparer)
{
    auto places = [&](int event, bool* agree, bool* conflict) {
        PlaceOutcome o = comparer->compare(a.places[event], b.places[event]);
        *agree = o == PlaceOutcome::same || o == PlaceOutcome::close;
        *conflict = o == PlaceOutcome::differ;
        switch (o) {
        case PlaceOutcome::same: return PLACE_AGREE;
        case PlaceOutcome::close: return PLACE_CLOSE;
        case PlaceOutcome::differ: return PLACE_DISAGREE;
        case PlaceOutcome::missing:
        case PlaceOutcome::within: break;
        }
        return 0.0;
    };
    return score(a.sex, b.sex, a.dates, b.dates, givenAgree, surnameAgree, given, surname, places);
}

double match_total_weight(const MatchPair& p)
{
    double w = static_cast<double>(p.weight) + static_cast<double>(p.relational);
    bool corroborated = (p.agrees & CORROBORATING) || p.relational > 0.0f;
    return (p.conflicts & CAPPING_CONFLICTS) || !corroborated ? std::min(w, CONFLICT_CAP) : w;
}

int match_score_percent(double weight)
{
    double odds = std::exp2(weight - PRIOR_BITS);
    double p = odds / (1.0 + odds);
    int score = static_cast<int>(std::floor(p * 100.0 + 0.5));
    return std::clamp(score, 0, 100);
}

const char* match_field_name(int bit)
{
    static const char* const names[MATCH_FIELD_COUNT] = {
        "given name", "surname",      "sex",         "birth date",  "birth place",
        "christening date", "christening place", "death date", "death place",
        "burial date", "burial place"};
    return bit >= 0 && bit < MATCH_FIELD_COUNT ? names[bit] : "";
}
