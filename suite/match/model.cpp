// The model: the evidence that two persons are one, in bits (log2 of the
// likelihood ratio, after Fellegi and Sunter). Each field adds the weight of
// its outcome (compare.h): the weight of its agreement, or of its
// disagreement; a missing field adds nothing. Agreement weights are
// log2(m/u), m being how often the field agrees for the same person in two
// researchers' trees and u how often it agrees for two different persons
// that blocking brought together.
#include "model.h"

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
// A close spelling or an equal phonetic code: most of an agreement.
static constexpr double NAME_CLOSE_SHARE = 0.6;
// The first given names differ but another given name agrees (one tree calls
// a person by a middle name): weak evidence for.
static constexpr double GIVEN_OTHER_AGREE = 1.5;
// All given names of one side among the other's (Loretta, Mary Loretta), a
// name in brackets or quotes that is the other's, given name and surname
// swapped, a married name: a close spelling's share of the agreement, each
// being one known way of writing the same name (m about 0.05 apiece, u of
// the agreement as for the name itself).
static constexpr double NAME_FORM_SHARE = NAME_CLOSE_SHARE;
// Hebrew or Arabic script against a romanisation whose consonants agree:
// less, because skeletons are coarse (Hassan and Hussein share one).
static constexpr double NAME_SKELETON_SHARE = 0.4;
// The same stable identifier (_UID, FamilySearch id) on both sides: the
// program copied the person from one file into the other. m about 0.99 when
// both carry one, u below one in a million: near-certain, and it lifts the
// limits that a conflict or a lack of corroboration sets.
static constexpr double STABLE_ID_AGREE = 20.0;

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
// A numeric date whose other reading (day and month swapped) is the other
// side's day: the day's agreement less a bit for the choice of reading.
static constexpr double DATE_OTHER_READING = -1.0;
// Full dates one copying slip apart (one digit, two neighbours swapped, day
// and month swapped): m about 0.05 among true pairs of copied records, u
// about 100 of the 22 000 days of a span of sixty years.
static constexpr double DATE_DIGITS_NEAR = 3.5;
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
    case GivenOutcome::same_initials:
        *agrees |= FIELD_GIVEN;
        return agree;
    case GivenOutcome::one_side:
    case GivenOutcome::alternate:
    case GivenOutcome::swapped:
        *agrees |= FIELD_GIVEN;
        return agree * NAME_FORM_SHARE;
    case GivenOutcome::skeleton:
        *agrees |= FIELD_GIVEN;
        return agree * NAME_SKELETON_SHARE;
    case GivenOutcome::close:
        break;
    }
    *agrees |= FIELD_GIVEN;
    return agree * NAME_CLOSE_SHARE;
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
    case SurnameOutcome::married:
    case SurnameOutcome::swapped:
        *agrees |= FIELD_SURNAME;
        return agree * NAME_FORM_SHARE;
    case SurnameOutcome::skeleton:
        *agrees |= FIELD_SURNAME;
        return agree * NAME_SKELETON_SHARE;
    case SurnameOutcome::differ:
        break;
    }
    *conflicts |= FIELD_SURNAME;
    return SURNAME_DISAGREE;
}

// ---- Dates and places ----

double match_date_weight(const MatchDate& a, const MatchDate& b, bool* agree, bool* conflict)
{
    *agree = *conflict = false;
    DateOutcome o = match_compare_dates(a, b);
    // The year, with month and day on top where both sides state them.
    double year = DATE_YEAR_AGREE - std::log2(static_cast<double>(std::max(o.width, 1)));
    double w = 0.0;
    switch (o.level) {
    case DateLevel::missing:
    case DateLevel::near_vague:
    case DateLevel::two_off:
        return 0.0;
    case DateLevel::full_conflict:
        *conflict = true;
        return DATE_FULL_CONFLICT;
    case DateLevel::month_differs:
        *agree = true;  // the year does
        return year + DATE_DETAIL_CONFLICT;
    case DateLevel::overlap: w = year; break;
    case DateLevel::same_month: w = year + DATE_MONTH_AGREE; break;
    case DateLevel::same_day: w = year + DATE_MONTH_AGREE + DATE_DAY_AGREE; break;
    case DateLevel::day_differs: w = year + DATE_MONTH_AGREE + DATE_DETAIL_CONFLICT; break;
    case DateLevel::year_off_same_day:
        *agree = true;
        return DATE_YEAR_AGREE;
    case DateLevel::year_off:
        return DATE_NEAR;
    case DateLevel::other_reading:
        *agree = true;
        return DATE_YEAR_AGREE + DATE_MONTH_AGREE + DATE_DAY_AGREE + DATE_OTHER_READING;
    case DateLevel::digits_near:
        *agree = true;
        return DATE_DIGITS_NEAR;
    case DateLevel::off_small:
        *conflict = true;
        return DATE_OFF_SMALL;
    case DateLevel::off_medium:
        *conflict = true;
        return DATE_OFF_MEDIUM;
    case DateLevel::off_large:
        *conflict = true;
        return DATE_OFF_LARGE;
    }
    w = std::max(w, DATE_VAGUE_AGREE);
    *agree = w >= DATE_AGREE_MIN;
    return w;
}

// The weight of a place outcome, with its agree and conflict flags.
static double place_outcome_weight(PlaceOutcome o, bool* agree, bool* conflict)
{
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
}

double match_place_weight(std::string_view a, std::string_view b, bool* agree, bool* conflict)
{
    return place_outcome_weight(match_place_outcome(a, b), agree, conflict);
}

// How the places of one event of two persons compare: the weight of their
// outcome and its agree and conflict flags, for the event (EVENT_BIRTH ...).
// The scoring below asks only through this, so that persons and score cards
// (places by number) are scored by the same code.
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
        MatchDate x = aHasMain ? aMain : match_loosened_date(aSecond);
        MatchDate y = bHasMain ? bMain : match_loosened_date(bSecond);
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
    if (span >= -MATCH_ABOUT_SLACK && span <= LIFE_SPAN_MAX)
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
                          SurnameOutcome surname, IdOutcome id, const Places& places)
{
    PairEvidence e{0.0, 0, 0};
    if (id == IdOutcome::same) {
        e.weight += STABLE_ID_AGREE;
        e.agrees |= FIELD_STABLE_ID;
    }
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
    if (!(e.agrees & FIELD_STABLE_ID) && ((e.conflicts & CAPPING_CONFLICTS) || !(e.agrees & CORROBORATING)))
        e.weight = std::min(e.weight, CONFLICT_CAP);
    return e;
}

PairEvidence match_score_persons(const Person& a, const Person& b, double givenAgree,
                                 double surnameAgree)
{
    GivenOutcome given = match_compare_given(a, b);
    SurnameOutcome surname = match_compare_surnames(a, b);
    match_names_further(a, b, &given, &surname);
    return match_score_compared(a, b, givenAgree, surnameAgree, given, surname);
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
    return score(a.sex, b.sex, da, db, givenAgree, surnameAgree, given, surname,
                 match_compare_ids(a.stableId, b.stableId), places);
}

// ---- Score cards ----

MatchScoreCard match_score_card(const Person& p, const uint32_t places[4], uint32_t stableId)
{
    MatchScoreCard c{};
    c.dates[EVENT_BIRTH] = p.birth.date();
    c.dates[EVENT_CHRISTENING] = p.christening.date();
    c.dates[EVENT_DEATH] = p.death.date();
    c.dates[EVENT_BURIAL] = p.burial.date();
    for (int k = 0; k < 4; ++k)
        c.places[k] = places[k];
    c.stableId = stableId;
    c.sex = p.sex;
    return c;
}

static_assert(sizeof(MatchScoreCard) <= 56, "the card stays small: the candidate pass reads one per pair");

PairEvidence match_score_cards(const MatchScoreCard& a, const MatchScoreCard& b,
                               double givenAgree, double surnameAgree, GivenOutcome given,
                               SurnameOutcome surname, PlaceComparer* comparer)
{
    auto places = [&](int event, bool* agree, bool* conflict) {
        return place_outcome_weight(comparer->compare(a.places[event], b.places[event]), agree,
                                    conflict);
    };
    // Equal numbers are equal keys: match_compare_ids on the numbers.
    IdOutcome id = a.stableId == 0 || b.stableId == 0 ? IdOutcome::missing
                   : a.stableId == b.stableId         ? IdOutcome::same
                                                      : IdOutcome::differ;
    return score(a.sex, b.sex, a.dates, b.dates, givenAgree, surnameAgree, given, surname, id,
                 places);
}

double match_total_weight(const MatchPair& p)
{
    double w = static_cast<double>(p.weight) + static_cast<double>(p.relational);
    bool corroborated = (p.agrees & CORROBORATING) || p.relational > 0.0f;
    if (p.agrees & FIELD_STABLE_ID)
        return w;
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
        "burial date", "burial place", "stable id"};
    return bit >= 0 && bit < MATCH_FIELD_COUNT ? names[bit] : "";
}
