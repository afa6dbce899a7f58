// The model: the evidence that two persons are one, in bits (log2 of the
// likelihood ratio, after Fellegi and Sunter). Each field adds the weight of
// its outcome level (compare.h), log2(m/u), m being how often the level shows
// for the same person in two researchers' trees and u how often for two
// different persons that blocking brought together; a missing field adds
// nothing. m and u are estimated from the candidates of the two databases on
// every run (match_estimate_model); the priors below are what a small
// database falls back on.
#include "model.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

// ---- Constants ----

// Hard rules, the only limits on a score: a pair whose sexes conflict, or
// whose life would be impossible (death long before birth, a life far too
// long), is at most probable, whatever else agrees; a person must judge it.
// 6.5 bits is a score of about 70.
static constexpr double CONFLICT_CAP = 6.5;
static constexpr uint32_t HARD_CONFLICTS = FIELD_SEX | MATCH_IMPOSSIBLE;
// A birth on one side and a death on the other: the death may not come
// before the birth, nor more than a long life after it.
static constexpr int LIFE_SPAN_MAX = 105;
static constexpr double LIFE_TOO_LONG = -6.0;
static constexpr double DEATH_BEFORE_BIRTH = -9.0;

// The weight of the second date of a pair of events (christening beside
// birth, burial beside death): the two come from one record so they are not
// independent evidence.
static constexpr double SECOND_EVENT_SHARE = 0.4;


// ---- Levels ----

int match_date_model_level(const DateOutcome& o)
{
    switch (o.level) {
    case DateLevel::missing: return DL_MISSING;
    case DateLevel::overlap:
        return o.width <= 1 ? DL_SAME_YEAR : o.width <= 3 ? DL_OVERLAP_NEAR
               : o.width <= 8 ? DL_OVERLAP_VAGUE : DL_OVERLAP_WIDE;
    case DateLevel::same_month: return DL_SAME_MONTH;
    case DateLevel::same_day: return DL_SAME_DAY;
    case DateLevel::day_differs: return DL_DAY_DIFFERS;
    case DateLevel::month_differs: return DL_MONTH_DIFFERS;
    case DateLevel::full_conflict: return DL_FULL_CONFLICT;
    case DateLevel::year_off_same_day: return DL_YEAR_OFF_SAME_DAY;
    case DateLevel::year_off: return DL_YEAR_OFF;
    case DateLevel::near_vague: return DL_NEAR_VAGUE;
    case DateLevel::two_off: return DL_TWO_OFF;
    case DateLevel::off_small: return DL_OFF_SMALL;
    case DateLevel::off_medium: return DL_OFF_MEDIUM;
    case DateLevel::off_large: return DL_OFF_LARGE;
    case DateLevel::other_reading: return DL_OTHER_READING;
    case DateLevel::digits_near: return DL_DIGITS_NEAR;
    case DateLevel::years_off_same_day: return DL_YEARS_OFF_SAME_DAY;
    }
    return DL_MISSING;
}

namespace {

// What each level of each field says for the report: it agrees (+1), it
// conflicts (-1) or neither (0).
int level_sense(int field, int level)
{
    switch (field) {
    case MODEL_GIVEN:
        switch (static_cast<GivenOutcome>(level)) {
        case GivenOutcome::same: case GivenOutcome::close: case GivenOutcome::two_slips:
        case GivenOutcome::same_initials:
        case GivenOutcome::one_side: case GivenOutcome::alternate: case GivenOutcome::swapped:
        case GivenOutcome::skeleton: return 1;
        case GivenOutcome::differ: case GivenOutcome::same_second_differs:
        case GivenOutcome::close_second_differs: case GivenOutcome::later_same: return -1;
        default: return 0;
        }
    case MODEL_SURNAME:
        // Two slips apart is neither: as often two names (Larsen, Jensen)
        // as one name miscopied twice.
        return level == static_cast<int>(SurnameOutcome::differ) ? -1
               : level == static_cast<int>(SurnameOutcome::missing)
                         || level == static_cast<int>(SurnameOutcome::two_slips) ? 0 : 1;
    case MODEL_STABLE_ID:
        return level == static_cast<int>(IdOutcome::same) ? 1 : 0;
    case MODEL_ADDRESS:
        return level == static_cast<int>(AddressOutcome::same)
                       || level == static_cast<int>(AddressOutcome::alike) ? 1
               : level == static_cast<int>(AddressOutcome::differ) ? -1 : 0;
    case MODEL_SEX:
        return level == 1 ? 1 : level == 2 ? -1 : 0;
    case MODEL_BIRTH_PLACE:
    case MODEL_DEATH_PLACE:
    case MODEL_RESIDENCE:
        return level == static_cast<int>(PlaceOutcome::same)
                       || level == static_cast<int>(PlaceOutcome::close) ? 1
               : level == static_cast<int>(PlaceOutcome::differ) ? -1 : 0;
    default:  // dates
        switch (level) {
        case DL_SAME_DAY: case DL_SAME_MONTH: case DL_DAY_DIFFERS: case DL_MONTH_DIFFERS:
        case DL_SAME_YEAR: case DL_OVERLAP_NEAR: case DL_OVERLAP_VAGUE:
        case DL_YEAR_OFF_SAME_DAY: case DL_OTHER_READING: case DL_DIGITS_NEAR: return 1;
        case DL_FULL_CONFLICT: case DL_OFF_SMALL: case DL_OFF_MEDIUM: case DL_OFF_LARGE: return -1;
        default: return 0;
        }
    }
}

// The priors, as m and u per level (level 0, missing, is never used), u for
// two persons taken at random: the hand-set weights match had before it
// learned them, spread over the levels so that m and u each sum to about 1
// over a field (the estimation normalises them). Death dates and places take
// the priors of birth dates and places.
struct PriorLevel {
    int field, level;
    double m, u;
};
constexpr PriorLevel kPriors[] = {
    // Given names: agreement is weighed per name (match_agree_weight, whose
    // m this m replaces); a plain difference is nearly always two persons
    // once variants and typos are caught; another given name agreeing is
    // weak evidence for; a second name that differs, against.
    {MODEL_GIVEN, static_cast<int>(GivenOutcome::same), 0.85, 0.010},
    {MODEL_GIVEN, static_cast<int>(GivenOutcome::close), 0.08, 0.004},
    // Two slips in a long name (Mihcle, Michel): rarer than one in the same
    // person's trees, and more often two names.
    {MODEL_GIVEN, static_cast<int>(GivenOutcome::two_slips), 0.01, 0.001},
    {MODEL_GIVEN, static_cast<int>(GivenOutcome::other), 0.03, 0.008},
    // (The first name as its initial alone, initial_only below, was once
    // counted here: its share is taken off.)
    {MODEL_GIVEN, static_cast<int>(GivenOutcome::differ), 0.006, 0.9745},
    {MODEL_GIVEN, static_cast<int>(GivenOutcome::same_second_differs), 0.004, 0.002},
    {MODEL_GIVEN, static_cast<int>(GivenOutcome::close_second_differs), 0.001, 0.001},
    // The forms real trees write (compare.h): a second name as the other's
    // initial, the names of one side among more of the other's, a name in
    // brackets or of another NAME line, given name and surname swapped, a
    // script against its romanisation (coarser).
    {MODEL_GIVEN, static_cast<int>(GivenOutcome::same_initials), 0.02, 0.0005},
    {MODEL_GIVEN, static_cast<int>(GivenOutcome::one_side), 0.02, 0.001},
    {MODEL_GIVEN, static_cast<int>(GivenOutcome::alternate), 0.01, 0.0005},
    {MODEL_GIVEN, static_cast<int>(GivenOutcome::swapped), 0.01, 0.0002},
    {MODEL_GIVEN, static_cast<int>(GivenOutcome::skeleton), 0.005, 0.002},
    // The first given names differ, another of both agrees: a first name
    // replaced in one tree, or sisters or brothers who share a middle name
    // (Maria, Anna, Johann come back in most families). Against, until a
    // run learns how often the one and the other happen.
    {MODEL_GIVEN, static_cast<int>(GivenOutcome::later_same), 0.002, 0.015},
    // The first given name as its initial alone on one side: the other's
    // name is one of the many of that letter. Neither agreement nor
    // conflict (level_sense); what it is worth each run learns.
    {MODEL_GIVEN, static_cast<int>(GivenOutcome::initial_only), 0.001, 0.0005},
    // Surnames: a close spelling most of an agreement.
    {MODEL_SURNAME, static_cast<int>(SurnameOutcome::same), 0.85, 0.010},
    {MODEL_SURNAME, static_cast<int>(SurnameOutcome::close), 0.13, 0.005},
    {MODEL_SURNAME, static_cast<int>(SurnameOutcome::differ), 0.015, 0.985},
    {MODEL_SURNAME, static_cast<int>(SurnameOutcome::married), 0.03, 0.002},
    {MODEL_SURNAME, static_cast<int>(SurnameOutcome::swapped), 0.01, 0.0002},
    {MODEL_SURNAME, static_cast<int>(SurnameOutcome::skeleton), 0.005, 0.002},
    // Names swapped on one side, one of them changed besides: the other
    // agrees crossed over. A given name that is also a surname (Thomas,
    // Michel) meets persons at random so more often than a whole swap.
    {MODEL_SURNAME, static_cast<int>(SurnameOutcome::crossed), 0.005, 0.002},
    // Two slips apart: a surname miscopied in both trees, or two surnames
    // of one pattern (Hansen, Larsen).
    {MODEL_SURNAME, static_cast<int>(SurnameOutcome::two_slips), 0.01, 0.005},
    // Sex: agreement doubles the odds; a conflict nearly always two persons.
    {MODEL_SEX, 1, 0.99, 0.50},
    {MODEL_SEX, 2, 0.004, 0.50},
    // Dates: two persons taken at random were born within a century or so of
    // each other; one year of it about 1/60, month and day 1/12 and 1/30 on
    // top. The same person mostly shows the same day, sometimes a vaguer
    // or a shifted date.
    {MODEL_BIRTH_DATE, DL_SAME_DAY, 0.55, 0.00001},
    {MODEL_BIRTH_DATE, DL_SAME_MONTH, 0.05, 0.00025},
    {MODEL_BIRTH_DATE, DL_DAY_DIFFERS, 0.05, 0.0002},
    {MODEL_BIRTH_DATE, DL_MONTH_DIFFERS, 0.04, 0.0005},
    {MODEL_BIRTH_DATE, DL_FULL_CONFLICT, 0.001, 0.002},
    {MODEL_BIRTH_DATE, DL_SAME_YEAR, 0.12, 0.003},
    {MODEL_BIRTH_DATE, DL_OVERLAP_NEAR, 0.08, 0.004},
    {MODEL_BIRTH_DATE, DL_OVERLAP_VAGUE, 0.04, 0.008},
    {MODEL_BIRTH_DATE, DL_OVERLAP_WIDE, 0.02, 0.01},
    {MODEL_BIRTH_DATE, DL_YEAR_OFF_SAME_DAY, 0.005, 0.00005},
    {MODEL_BIRTH_DATE, DL_YEAR_OFF, 0.03, 0.01},
    {MODEL_BIRTH_DATE, DL_NEAR_VAGUE, 0.005, 0.005},
    {MODEL_BIRTH_DATE, DL_TWO_OFF, 0.005, 0.01},
    {MODEL_BIRTH_DATE, DL_OFF_SMALL, 0.003, 0.05},
    {MODEL_BIRTH_DATE, DL_OFF_MEDIUM, 0.0015, 0.2},
    {MODEL_BIRTH_DATE, DL_OFF_LARGE, 0.001, 0.7},
    // A numeric date read the other way round gives the other's day; full
    // dates one copying slip apart (a digit, two neighbours, day and month).
    {MODEL_BIRTH_DATE, DL_OTHER_READING, 0.01, 0.00002},
    {MODEL_BIRTH_DATE, DL_DIGITS_NEAR, 0.04, 0.002},
    // The same day and month with a year further off: the year copied from
    // another line or another person, the day kept. Neither agreement nor
    // conflict; two persons at random share a day and month once in 365.
    {MODEL_BIRTH_DATE, DL_YEARS_OFF_SAME_DAY, 0.01, 0.002},
    // Places (the town): two persons at random seldom share a town, the
    // same person's is written so differently that m is about 0.7.
    {MODEL_BIRTH_PLACE, static_cast<int>(PlaceOutcome::same), 0.60, 0.02},
    {MODEL_BIRTH_PLACE, static_cast<int>(PlaceOutcome::close), 0.05, 0.005},
    {MODEL_BIRTH_PLACE, static_cast<int>(PlaceOutcome::within), 0.15, 0.10},
    {MODEL_BIRTH_PLACE, static_cast<int>(PlaceOutcome::differ), 0.20, 0.92},
    // A stable identifier (_UID, FamilySearch id) both sides carry: the same
    // one is near-certain (a program copied the person); different ones say
    // little, since each program makes its own.
    // The town of residence: a census or a register of the same person names
    // it more often than not; two persons at random seldom share one.
    {MODEL_RESIDENCE, static_cast<int>(PlaceOutcome::same), 0.60, 0.02},
    {MODEL_RESIDENCE, static_cast<int>(PlaceOutcome::close), 0.05, 0.005},
    {MODEL_RESIDENCE, static_cast<int>(PlaceOutcome::within), 0.10, 0.10},
    {MODEL_RESIDENCE, static_cast<int>(PlaceOutcome::differ), 0.25, 0.92},
    // The street address of a residence: few trees write one, and a person
    // moves, so the same person shows the same one seldom; two persons at
    // random hardly ever, but a household shares it, so agreement stays
    // modest evidence until a run learns more.
    {MODEL_ADDRESS, static_cast<int>(AddressOutcome::same), 0.20, 0.005},
    {MODEL_ADDRESS, static_cast<int>(AddressOutcome::alike), 0.03, 0.002},
    {MODEL_ADDRESS, static_cast<int>(AddressOutcome::street_only), 0.07, 0.02},
    {MODEL_ADDRESS, static_cast<int>(AddressOutcome::differ), 0.70, 0.973},
    {MODEL_STABLE_ID, static_cast<int>(IdOutcome::same), 0.5, 0.000001},
    {MODEL_STABLE_ID, static_cast<int>(IdOutcome::differ), 0.5, 0.999999},
};

// The prior model is for databases of about a thousand persons each, all of
// them in both.
constexpr double PRIOR_PERSONS = 1000.0;

MatchModel make_prior_model()
{
    MatchModel model{};
    for (const PriorLevel& p : kPriors) {
        model.m[p.field][p.level] = p.m;
        model.u[p.field][p.level] = p.u;
        if (p.field == MODEL_BIRTH_DATE || p.field == MODEL_BIRTH_PLACE) {
            model.m[p.field + 2][p.level] = p.m;
            model.u[p.field + 2][p.level] = p.u;
        }
    }
    // Until a run learns otherwise, namesakes are taken for persons at
    // random.
    for (auto& u : model.uNamed)
        std::copy(&model.u[0][0], &model.u[0][0] + MODEL_FIELDS * MODEL_LEVELS, &u[0][0]);
    model.trueShare = 1.0 / PRIOR_PERSONS;
    model.priorBits = MATCH_PRIOR_BITS + std::log2(model.trueShare / (1.0 - model.trueShare));
    model.sameShift[0] = model.sameShift[1] = 0.0;  // the per-value weights as they are
    model.bothNamesDiffer = 0.0;
    match_model_weights(&model);
    return model;
}

}  // namespace

void match_model_weights(MatchModel* model)
{
    auto weight_of = [](int level, double m, double u) {
        return level == 0 || u <= 0.0 || m <= 0.0 ? 0.0 : std::log2(m / u);
    };
    for (int f = 0; f < MODEL_FIELDS; ++f)
        for (int l = 0; l < MODEL_LEVELS; ++l) {
            model->weight[f][l] = weight_of(l, model->m[f][l], model->u[f][l]);
            // Those who share names share places, a residence, a sex more
            // than persons at random, never less: an agreement of those
            // between them counts no more than between strangers (two
            // namesakes of one tree write their town alike where two trees
            // would spell it apart, which would make a close spelling look
            // rare among them). Dates are another matter: namesakes of one
            // family are born and die a generation or more apart, so that
            // among them a birth or a death in the same year is rarer than
            // between strangers, and counts for more. (300 000 persons per
            // side: of the pairs scored 50 to 89 on names and a date alone,
            // with the date's weight held to the strangers', 77 to 91 % were
            // one person where the scores said 66 to 80.)
            bool date = f == MODEL_BIRTH_DATE || f == MODEL_DEATH_DATE;
            for (int c = 0; c < 3; ++c) {
                double& w = model->weightNamed[c][f][l];
                w = weight_of(l, model->m[f][l], model->uNamed[c][f][l]);
                if (level_sense(f, l) > 0 && !date)
                    w = std::min(w, model->weight[f][l]);
            }
            model->sense[f][l] = static_cast<int8_t>(level_sense(f, l));
        }
    // Another form of a name (an initial, a name of another NAME line, the
    // names swapped, a married surname, another script) says "the same name,
    // written otherwise", no more than a close spelling does: it is capped at
    // that. Random pairs almost never show these forms, but the women of one
    // family share their married surnames and given names, and would be
    // taken for one another.
    for (GivenOutcome form : {GivenOutcome::same_initials, GivenOutcome::one_side, GivenOutcome::alternate,
                              GivenOutcome::swapped, GivenOutcome::skeleton, GivenOutcome::two_slips,
                              GivenOutcome::initial_only})
        model->weight[MODEL_GIVEN][static_cast<int>(form)] =
            std::min(model->weight[MODEL_GIVEN][static_cast<int>(form)],
                     model->weight[MODEL_GIVEN][static_cast<int>(GivenOutcome::close)]);
    for (SurnameOutcome form : {SurnameOutcome::married, SurnameOutcome::swapped, SurnameOutcome::skeleton,
                                SurnameOutcome::crossed, SurnameOutcome::two_slips})
        model->weight[MODEL_SURNAME][static_cast<int>(form)] =
            std::min(model->weight[MODEL_SURNAME][static_cast<int>(form)],
                     model->weight[MODEL_SURNAME][static_cast<int>(SurnameOutcome::close)]);
    // The names themselves are always weighed against all persons.
    for (auto& named : model->weightNamed)
        for (int f : {MODEL_GIVEN, MODEL_SURNAME})
            std::copy(model->weight[f], model->weight[f] + MODEL_LEVELS, named[f]);
}

const MatchModel& match_prior_model()
{
    static const MatchModel model = make_prior_model();
    return model;
}

// ---- Dates and places alone ----

double match_date_weight(const MatchDate& a, const MatchDate& b, bool* agree, bool* conflict)
{
    int level = match_date_model_level(match_compare_dates(a, b));
    int sense = level_sense(MODEL_BIRTH_DATE, level);
    *agree = sense > 0;
    *conflict = sense < 0;
    return match_prior_model().weight[MODEL_BIRTH_DATE][level];
}

double match_place_weight(std::string_view a, std::string_view b, bool* agree, bool* conflict)
{
    int level = static_cast<int>(match_place_outcome(a, b));
    int sense = level_sense(MODEL_BIRTH_PLACE, level);
    *agree = sense > 0;
    *conflict = sense < 0;
    return match_prior_model().weight[MODEL_BIRTH_PLACE][level];
}

// ---- Outcomes of a pair ----

namespace {

enum { EVENT_BIRTH, EVENT_CHRISTENING, EVENT_DEATH, EVENT_BURIAL, EVENT_RESIDENCE };

// One pair of events (birth and christening, or death and burial; k 0 or 1):
// the main dates compared, the second ones too; where one side has only the
// main event and the other only the second, those two are compared,
// loosened.
void event_pair_dates(const MatchDate* a, const MatchDate* b, int mainEvent, int k,
                      PairOutcomes* o)
{
    const MatchDate& aMain = a[mainEvent];
    const MatchDate& aSecond = a[mainEvent + 1];
    const MatchDate& bMain = b[mainEvent];
    const MatchDate& bSecond = b[mainEvent + 1];
    auto level = [](const MatchDate& x, const MatchDate& y) {
        return static_cast<uint8_t>(match_date_model_level(match_compare_dates(x, y)));
    };
    int dateField = k == 0 ? MODEL_BIRTH_DATE : MODEL_DEATH_DATE;
    bool aHasMain = aMain.kind != DateKind::none, bHasMain = bMain.kind != DateKind::none;
    bool aHasSecond = aSecond.kind != DateKind::none, bHasSecond = bSecond.kind != DateKind::none;
    if (aHasMain && bHasMain) {
        o->level[dateField] = level(aMain, bMain);
        if (aHasSecond && bHasSecond)
            o->secondDate[k] = level(aSecond, bSecond);
    } else if (aHasSecond && bHasSecond) {
        o->level[dateField] = level(aSecond, bSecond);
        o->dateFrom[k] = 1;
    } else if ((aHasMain && bHasSecond) || (aHasSecond && bHasMain)) {
        o->level[dateField] = level(aHasMain ? aMain : match_loosened_date(aSecond),
                                    bHasMain ? bMain : match_loosened_date(bSecond));
        o->dateFrom[k] = 2;
    }
}

template <typename Places>
void event_pair_outcomes(const MatchDate* a, const MatchDate* b, int mainEvent, int k,
                         const Places& places, PairOutcomes* o)
{
    event_pair_dates(a, b, mainEvent, k, o);
    o->level[(k == 0 ? MODEL_BIRTH_DATE : MODEL_DEATH_DATE) + 1] =
        static_cast<uint8_t>(places(mainEvent));
    o->secondPlace[k] = static_cast<uint8_t>(places(mainEvent + 1));
}

// The year of a birth (or christening) and of a death (or burial); 0 when
// there is none.
int year_of(const MatchDate& main, const MatchDate& second)
{
    const MatchDate& d = main.kind != DateKind::none ? main : second;
    return d.kind == DateKind::none ? 0 : d.yearLo;
}

// A birth on one side and a death on the other, where nothing else of the
// kind can be compared (dates: birth, christening, death, burial): 0 a
// possible life, 1 too long a one, 2 death before birth.
int life_span(const MatchDate* a, const MatchDate* b)
{
    int aBirth = year_of(a[EVENT_BIRTH], a[EVENT_CHRISTENING]);
    int bBirth = year_of(b[EVENT_BIRTH], b[EVENT_CHRISTENING]);
    int aDeath = year_of(a[EVENT_DEATH], a[EVENT_BURIAL]);
    int bDeath = year_of(b[EVENT_DEATH], b[EVENT_BURIAL]);
    if ((aBirth && bBirth) || (aDeath && bDeath))
        return 0;  // compared as events already
    int birth = aBirth ? aBirth : bBirth;
    int death = aBirth ? bDeath : aDeath;
    if (!birth || !death)
        return 0;
    int span = death - birth;
    if (span >= -MATCH_ABOUT_SLACK && span <= LIFE_SPAN_MAX)
        return 0;
    return span < 0 ? 2 : 1;
}

// The outcomes of two persons from their sexes, the dates of their four
// events (birth, christening, death, burial), how their names compared and
// how the places of each event compare (places(event) gives the
// PlaceOutcome). Persons and score cards both come here.
template <typename Places>
PairOutcomes outcomes_of(char sexA, char sexB, const MatchDate* a, const MatchDate* b,
                         GivenOutcome given, SurnameOutcome surname, IdOutcome id,
                         AddressOutcome address, const Places& places)
{
    PairOutcomes o{};
    o.level[MODEL_STABLE_ID] = static_cast<uint8_t>(id);
    o.level[MODEL_GIVEN] = static_cast<uint8_t>(given);
    o.level[MODEL_SURNAME] = static_cast<uint8_t>(surname);
    o.level[MODEL_SEX] = sexA == 'U' || sexB == 'U' ? 0 : sexA == sexB ? 1 : 2;
    event_pair_outcomes(a, b, EVENT_BIRTH, 0, places, &o);
    event_pair_outcomes(a, b, EVENT_DEATH, 1, places, &o);
    o.lifeSpan = static_cast<int8_t>(life_span(a, b));
    o.level[MODEL_RESIDENCE] = static_cast<uint8_t>(places(EVENT_RESIDENCE));
    o.level[MODEL_ADDRESS] = static_cast<uint8_t>(address);
    return o;
}

uint32_t field_bit(int field)
{
    static const uint32_t bits[MODEL_FIELDS] = {FIELD_GIVEN, FIELD_SURNAME, FIELD_SEX,
                                                FIELD_BIRTH_DATE, FIELD_BIRTH_PLACE,
                                                FIELD_DEATH_DATE, FIELD_DEATH_PLACE,
                                                FIELD_STABLE_ID, FIELD_RESIDENCE,
                                                FIELD_ADDRESS};
    return bits[field];
}

}  // namespace

MatchNames match_names_shared(const PairOutcomes& o)
{
    // The first given names agree, however the rest of the given names do.
    bool given;
    switch (static_cast<GivenOutcome>(o.level[MODEL_GIVEN])) {
    case GivenOutcome::missing: case GivenOutcome::other: case GivenOutcome::differ:
    case GivenOutcome::later_same: case GivenOutcome::initial_only:
        given = false;
        break;
    default:
        given = true;
    }
    bool surname = level_sense(MODEL_SURNAME, o.level[MODEL_SURNAME]) > 0;
    return given && surname ? NAMES_BOTH : surname ? NAMES_SURNAME : given ? NAMES_GIVEN : NAMES_NEITHER;
}

PairEvidence match_weigh(const PairOutcomes& o, const MatchModel& model, double givenAgree,
                         double surnameAgree, double givenWithSurname)
{
    if (givenWithSurname != NO_WEIGHT
        && o.level[MODEL_SURNAME] == static_cast<int>(SurnameOutcome::same))
        givenAgree = givenWithSurname;
    PairEvidence e{model.priorBits, 0, 0};
    const auto& weight = match_field_weights(model, o);
    auto mark = [&e, &model](int field, int level, uint32_t bit) {
        int sense = model.sense[field][level];
        e.agrees |= sense > 0 ? bit : 0;
        e.conflicts |= sense < 0 ? bit : 0;
    };
    for (int f = 0; f < MODEL_FIELDS; ++f) {
        int l = o.level[f];
        uint32_t bit = field_bit(f);
        if (f == MODEL_BIRTH_DATE && o.dateFrom[0] == 1)
            bit = FIELD_CHR_DATE;
        if (f == MODEL_DEATH_DATE && o.dateFrom[1] == 1)
            bit = FIELD_BURIAL_DATE;
        if (f == MODEL_GIVEN && l == static_cast<int>(GivenOutcome::same))
            e.weight += givenAgree + model.sameShift[0];
        else if (f == MODEL_SURNAME && l == static_cast<int>(SurnameOutcome::same))
            e.weight += surnameAgree + model.sameShift[1];
        else
            e.weight += weight[f][l];
        mark(f, l, bit);
    }
    if (match_both_names_differ(o))
        e.weight += model.bothNamesDiffer;
    // Christening and burial beside birth and death: one record gives both,
    // so they are not independent evidence and count at a share.
    for (int k = 0; k < 2; ++k) {
        int dateField = k == 0 ? MODEL_BIRTH_DATE : MODEL_DEATH_DATE;
        e.weight += SECOND_EVENT_SHARE * weight[dateField][o.secondDate[k]];
        mark(dateField, o.secondDate[k], k == 0 ? FIELD_CHR_DATE : FIELD_BURIAL_DATE);
        e.weight += SECOND_EVENT_SHARE * weight[dateField + 1][o.secondPlace[k]];
        mark(dateField + 1, o.secondPlace[k], k == 0 ? FIELD_CHR_PLACE : FIELD_BURIAL_PLACE);
    }
    if (o.lifeSpan) {
        e.conflicts |= FIELD_DEATH_DATE | MATCH_IMPOSSIBLE;
        e.weight += o.lifeSpan == 2 ? DEATH_BEFORE_BIRTH : LIFE_TOO_LONG;
    }
    // The same stable identifier lifts the hard rules: a program copied the
    // person, whatever a tree wrote wrong.
    if ((e.conflicts & HARD_CONFLICTS) && !(e.agrees & FIELD_STABLE_ID))
        e.weight = std::min(e.weight, CONFLICT_CAP);
    return e;
}

PairOutcomes match_outcomes_compared(const Person& a, const Person& b, GivenOutcome given,
                                     SurnameOutcome surname)
{
    const MatchEvent* ea[5] = {&a.birth, &a.christening, &a.death, &a.burial, &a.residence};
    const MatchEvent* eb[5] = {&b.birth, &b.christening, &b.death, &b.burial, &b.residence};
    MatchDate da[4], db[4];
    for (int k = 0; k < 4; ++k) {
        da[k] = ea[k]->date();
        db[k] = eb[k]->date();
    }
    auto places = [&](int event) {
        return match_place_outcome(ea[event]->placeKey(), eb[event]->placeKey());
    };
    return outcomes_of(a.sex, b.sex, da, db, given, surname,
                       match_compare_ids(a.stableId(), a.otherId(), b.stableId(), b.otherId()),
                       match_address_outcome(a.address, b.address), places);
}

PairEvidence match_score_persons(const Person& a, const Person& b, double givenAgree,
                                 double surnameAgree, const MatchModel& model,
                                 double givenWithSurname)
{
    GivenOutcome given = match_compare_given(a, b);
    SurnameOutcome surname = match_compare_surnames(a, b);
    match_names_further(a, b, &given, &surname);
    return match_score_compared(a, b, givenAgree, surnameAgree, given, surname, model,
                                givenWithSurname);
}

PairEvidence match_score_compared(const Person& a, const Person& b, double givenAgree,
                                  double surnameAgree, GivenOutcome given, SurnameOutcome surname,
                                  const MatchModel& model, double givenWithSurname)
{
    return match_weigh(match_outcomes_compared(a, b, given, surname), model, givenAgree,
                       surnameAgree, givenWithSurname);
}

// ---- Score cards ----

MatchScoreCard match_score_card(const Person& p, const uint32_t (&places)[5], uint32_t stableId,
                                uint32_t address)
{
    MatchScoreCard card{};
    MatchCardFacts& c = card.facts;
    c.dates[EVENT_BIRTH] = p.birth.date();
    c.dates[EVENT_CHRISTENING] = p.christening.date();
    c.dates[EVENT_DEATH] = p.death.date();
    c.dates[EVENT_BURIAL] = p.burial.date();
    for (int k = 0; k < 5; ++k)
        card.where.places[k] = places[k];
    c.stableId = stableId;
    card.where.address = address;
    c.sex = p.sex;
    auto has = [&c](int event) { return c.dates[event].kind != DateKind::none; };
    c.holds = static_cast<uint16_t>(
        (has(EVENT_BIRTH) || has(EVENT_CHRISTENING) ? CARD_BIRTH : 0)
        | (has(EVENT_BIRTH) && has(EVENT_CHRISTENING) ? CARD_BIRTH_BOTH : 0)
        | (has(EVENT_DEATH) || has(EVENT_BURIAL) ? CARD_DEATH : 0)
        | (has(EVENT_DEATH) && has(EVENT_BURIAL) ? CARD_DEATH_BOTH : 0));
    for (int k = 0; k < 5; ++k)
        if (places[k])
            c.holds = static_cast<uint16_t>(c.holds | 1u << (CARD_PLACES_SHIFT + k));
    if (address)
        c.holds = static_cast<uint16_t>(c.holds | 1u << (CARD_PLACES_SHIFT + 5));
    return card;
}

static_assert(sizeof(MatchCardFacts) <= 40,
              "the facts stay small: with the numbers of the names they fill one line of the caches");

static IdOutcome card_ids(const MatchCardFacts& a, const MatchCardFacts& b,
                          const StableIdNumbers& ids)
{
    return match_compare_card_ids(a.stableId, b.stableId, ids);
}

PairOutcomes match_card_outcomes(const MatchCardFacts& a, const MatchCardPlaces& placesA,
                                 const MatchCardFacts& b, const MatchCardPlaces& placesB,
                                 GivenOutcome given, SurnameOutcome surname,
                                 PlaceComparer* comparer)
{
    auto places = [&](int event) {
        return comparer->compare(placesA.places[event], placesB.places[event]);
    };
    return outcomes_of(a.sex, b.sex, a.dates, b.dates, given, surname,
                       card_ids(a, b, *comparer->ids),
                       comparer->address(placesA.address, placesB.address), places);
}

CardBounds match_card_bounds(const MatchModel& model)
{
    CardBounds bounds{};
    for (int f = 0; f < MODEL_FIELDS; ++f)
        for (int l = 0; l < MODEL_LEVELS; ++l)
            bounds.anyWeight[f][l] = model.weight[f][l];
    for (int names = 0; names < 4; ++names) {
        const auto& weight = names == NAMES_NEITHER ? model.weight : model.weightNamed[names];
        for (int f = MODEL_SEX; f < MODEL_FIELDS; ++f)
            for (int l = 1; l < MODEL_LEVELS; ++l) {
                bounds.most[names][f] = std::max(bounds.most[names][f], weight[f][l]);
                bounds.anyWeight[f][l] = std::max(bounds.anyWeight[f][l], weight[f][l]);
            }
    }
    for (int f = MODEL_SEX; f < MODEL_FIELDS; ++f)
        for (int l = 1; l < MODEL_LEVELS; ++l)
            bounds.most[CardBounds::ANY_NAMES][f] =
                std::max(bounds.most[CardBounds::ANY_NAMES][f], bounds.anyWeight[f][l]);
    for (int names = 0; names < 5; ++names)
        for (int k = 0; k < 2; ++k)
            for (int place = 0; place < 2; ++place)
                bounds.second[names][k][place] =
                    SECOND_EVENT_SHARE
                    * bounds.most[names][(k == 0 ? MODEL_BIRTH_DATE : MODEL_DEATH_DATE) + place];
    // (A missing surname weighs nothing; a missing given name never becomes another.)
    bounds.givenOther = -1e300;
    for (int l = 1; l < MODEL_LEVELS; ++l)
        if (l != static_cast<int>(GivenOutcome::same))
            bounds.givenOther = std::max(bounds.givenOther, model.weight[MODEL_GIVEN][l]);
    for (int l = 1; l < MODEL_LEVELS; ++l)
        if (l != static_cast<int>(SurnameOutcome::same))
            bounds.surnameOther = std::max(bounds.surnameOther, model.weight[MODEL_SURNAME][l]);
    for (int names = 0; names < 5; ++names) {
        const double (&most)[MODEL_FIELDS] = bounds.most[names];
        for (unsigned held = 0; held < 16; ++held)
            bounds.datesMost[names][held] =
                (held & CARD_BIRTH ? most[MODEL_BIRTH_DATE] : 0.0)
                + (held & CARD_BIRTH_BOTH ? bounds.second[names][0][0] : 0.0)
                + (held & CARD_DEATH ? most[MODEL_DEATH_DATE] : 0.0)
                + (held & CARD_DEATH_BOTH ? bounds.second[names][1][0] : 0.0);
        // places[5]: birth, christening, death, burial, residence; then the address
        const double place[6] = {most[MODEL_BIRTH_PLACE], bounds.second[names][0][1],
                                 most[MODEL_DEATH_PLACE], bounds.second[names][1][1],
                                 most[MODEL_RESIDENCE], most[MODEL_ADDRESS]};
        for (unsigned held = 0; held < 64; ++held) {
            double w = 0.0;
            for (int k = 0; k < 6; ++k)
                w += held & (1u << k) ? place[k] : 0.0;
            bounds.placesMost[names][held] = w;
        }
    }
    for (int g = 0; g < MODEL_LEVELS; ++g)
        for (int s = 0; s < MODEL_LEVELS; ++s) {
            PairOutcomes o{};
            o.level[MODEL_GIVEN] = static_cast<uint8_t>(g);
            o.level[MODEL_SURNAME] = static_cast<uint8_t>(s);
            bounds.names[g][s] = static_cast<uint8_t>(match_names_shared(o));
        }
    return bounds;
}

namespace {

// match_card_below's sum as far as the names: the prior, the names and their
// differing together, each at the most it could still be; names is which of
// the tables of weights the other fields take.
double card_names_start(GivenOutcome given, SurnameOutcome surname, CardNames known,
                        const MatchModel& model, const CardBounds& bounds, double givenAgree,
                        double surnameAgree, double givenWithSurname, int* names)
{
    bool namesMayChange = known != CardNames::compared;
    bool givenUnknown = known == CardNames::given_unknown;
    if (givenUnknown)
        given = GivenOutcome::same;  // its weight is one of those it counts at the most of
    int g = static_cast<int>(given), s = static_cast<int>(surname);
    *names = namesMayChange ? CardBounds::ANY_NAMES : bounds.names[g][s];
    const auto& weight = namesMayChange ? bounds.anyWeight
                         : *names == NAMES_NEITHER ? model.weight
                                                   : model.weightNamed[*names];
    if (givenWithSurname != NO_WEIGHT && surname == SurnameOutcome::same)
        givenAgree = givenWithSurname;
    double givenWeight = given == GivenOutcome::same ? givenAgree + model.sameShift[0]
                                                     : weight[MODEL_GIVEN][g];
    double surnameWeight = surname == SurnameOutcome::same ? surnameAgree + model.sameShift[1]
                                                           : weight[MODEL_SURNAME][s];
    double bothDiffer = given == GivenOutcome::differ && surname == SurnameOutcome::differ
                            ? model.bothNamesDiffer
                            : 0.0;
    if (namesMayChange) {
        if (given != GivenOutcome::missing)
            givenWeight = std::max(givenWeight, bounds.givenOther);
        surnameWeight = std::max(surnameWeight, bounds.surnameOther);
        bothDiffer = std::max(bothDiffer, 0.0);
    }
    if (givenUnknown) {
        givenWeight = std::max(givenWeight, 0.0);  // or missing
        if (surname == SurnameOutcome::differ)
            bothDiffer = std::max(model.bothNamesDiffer, 0.0);
    }
    return model.priorBits + givenWeight + surnameWeight + bothDiffer;
}

// The rest of match_card_below from the names' part of the sum (start), in
// the order match_weigh adds: the sex and the stable identifiers, the
// places at their most, then the dates.
bool card_below_from(const MatchCardFacts& a, const MatchCardFacts& b, double start, int names,
                     const MatchModel& model, const CardBounds& bounds, double floor,
                     const StableIdNumbers& ids, MatchCardDates* dates)
{
    // (Its cap of the hard rules only lowers a weight, and the lives' span
    // only takes off: both left out until the dates are compared.)
    const auto& weight = names == CardBounds::ANY_NAMES ? bounds.anyWeight
                         : names == NAMES_NEITHER       ? model.weight
                                                        : model.weightNamed[names];
    int sex = a.sex == 'U' || b.sex == 'U' ? 0 : a.sex == b.sex ? 1 : 2;
    unsigned held = a.holds & b.holds;
    double w = start + weight[MODEL_SEX][sex]
               + weight[MODEL_STABLE_ID][static_cast<int>(card_ids(a, b, ids))]
               + bounds.placesMost[names][held >> CARD_PLACES_SHIFT];
    const double (&datesMost)[16] = bounds.datesMost[names];
    if (w + datesMost[held & 15] < floor)
        return true;
    // The dates: birth, then death, each compared once for the pair.
    MatchCardDates own{};
    MatchCardDates& d = dates ? *dates : own;
    PairOutcomes& o = d.outcomes;
    if (held & CARD_BIRTH) {
        if (!(d.compared & CARD_BIRTH)) {
            event_pair_dates(a.dates, b.dates, EVENT_BIRTH, 0, &o);
            d.compared |= CARD_BIRTH;
        }
        w += weight[MODEL_BIRTH_DATE][o.level[MODEL_BIRTH_DATE]]
             + SECOND_EVENT_SHARE * weight[MODEL_BIRTH_DATE][o.secondDate[0]];
        if (w + datesMost[held & (CARD_DEATH | CARD_DEATH_BOTH)] < floor)
            return true;
    }
    if (held & CARD_DEATH) {
        if (!(d.compared & CARD_DEATH)) {
            event_pair_dates(a.dates, b.dates, EVENT_DEATH, 1, &o);
            d.compared |= CARD_DEATH;
        }
        w += weight[MODEL_DEATH_DATE][o.level[MODEL_DEATH_DATE]]
             + SECOND_EVENT_SHARE * weight[MODEL_DEATH_DATE][o.secondDate[1]];
    }
    if (!(d.compared & CARD_DATES_SPAN)) {
        d.span = static_cast<int8_t>(life_span(a.dates, b.dates));
        d.compared |= CARD_DATES_SPAN;
    }
    if (d.span)
        w += d.span == 2 ? DEATH_BEFORE_BIRTH : LIFE_TOO_LONG;
    return w < floor;
}

}  // namespace

bool match_card_below(const MatchCardFacts& a, const MatchCardFacts& b, GivenOutcome given,
                      SurnameOutcome surname, CardNames known, const MatchModel& model,
                      const CardBounds& bounds, double givenAgree, double surnameAgree,
                      double givenWithSurname, double floor, const StableIdNumbers& ids,
                      MatchCardDates* dates)
{
    // match_weigh's sums, a field at a time: the names, the sex and the
    // stable identifiers first, each field not yet compared at its most.
    int names = 0;
    double start = card_names_start(given, surname, known, model, bounds, givenAgree,
                                    surnameAgree, givenWithSurname, &names);
    return card_below_from(a, b, start, names, model, bounds, floor, ids, dates);
}

CardNamesFirst match_card_names_first(const MatchModel& model, const CardBounds& bounds,
                                      double givenAgree, double surnameAgree,
                                      double givenWithSurname)
{
    CardNamesFirst first{};
    int names = 0;
    for (int s = 0; s < MODEL_LEVELS; ++s)
        first.start[s] = card_names_start(GivenOutcome::missing, static_cast<SurnameOutcome>(s),
                                          CardNames::given_unknown, model, bounds, givenAgree,
                                          surnameAgree, givenWithSurname, &names);
    return first;
}

bool match_card_below_first(const MatchCardFacts& a, const MatchCardFacts& b,
                            SurnameOutcome surname, const CardNamesFirst& first,
                            const MatchModel& model, const CardBounds& bounds, double floor,
                            const StableIdNumbers& ids, MatchCardDates* dates)
{
    return card_below_from(a, b, first.start[static_cast<int>(surname)], CardBounds::ANY_NAMES,
                           model, bounds, floor, ids, dates);
}

PairEvidence match_score_cards(const MatchScoreCard& a, const MatchScoreCard& b,
                               double givenAgree, double surnameAgree, GivenOutcome given,
                               SurnameOutcome surname, PlaceComparer* comparer,
                               const MatchModel& model)
{
    return match_weigh(match_card_outcomes(a, b, given, surname, comparer), model, givenAgree,
                       surnameAgree);
}

double match_total_weight(const MatchPair& p)
{
    double w = static_cast<double>(p.weight) + static_cast<double>(p.relational);
    if (p.agrees & FIELD_STABLE_ID)
        return w;
    return p.conflicts & HARD_CONFLICTS ? std::min(w, CONFLICT_CAP) : w;
}

int match_score_percent(double weight)
{
    double odds = std::exp2(weight - MATCH_PRIOR_BITS);
    double p = odds / (1.0 + odds);
    int score = static_cast<int>(std::floor(p * 100.0 + 0.5));
    return std::clamp(score, 0, 100);
}

const char* match_field_name(int bit)
{
    static const char* const names[MATCH_FIELD_COUNT] = {
        "given name", "surname",      "sex",         "birth date",  "birth place",
        "christening date", "christening place", "death date", "death place",
        "burial date", "burial place", "stable id", "residence",
        "residence address"};
    return bit >= 0 && bit < MATCH_FIELD_COUNT ? names[bit] : "";
}
