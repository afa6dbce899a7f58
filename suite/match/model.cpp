// The model: the evidence that two persons are one, in bits (log2 of the
// likelihood ratio, after Fellegi and Sunter). Each field adds the weight of
// its outcome level (compare.h), log2(m/u), m being how often the level shows
// for the same person in two researchers' trees and u how often for two
// different persons that blocking brought together; a missing field adds
// nothing. m and u are estimated from the candidates of the two databases on
// every run (match_estimate_model); the priors (model_levels.cpp) are what a small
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
    bool surname = match_level_sense(MODEL_SURNAME, o.level[MODEL_SURNAME]) > 0;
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
                                 PlaceComparer* comparer, const MatchCardDates* dates)
{
    if (dates && (dates->compared & CARD_DATES_SPAN)) {
        // The dates as the bounds compared them (none where the two hold no
        // such dates, as outcomes_of leaves them); the rest as outcomes_of
        // has it.
        unsigned held = a.holds & b.holds;
        if (((held & CARD_BIRTH) && !(dates->compared & CARD_BIRTH))
            || ((held & CARD_DEATH) && !(dates->compared & CARD_DEATH)))
            return match_card_outcomes(a, placesA, b, placesB, given, surname, comparer);
        auto places = [&](int event) {
            return static_cast<uint8_t>(
                comparer->compare(placesA.places[event], placesB.places[event]));
        };
        PairOutcomes o = dates->outcomes;
        o.level[MODEL_STABLE_ID] = static_cast<uint8_t>(card_ids(a, b, *comparer->ids));
        o.level[MODEL_GIVEN] = static_cast<uint8_t>(given);
        o.level[MODEL_SURNAME] = static_cast<uint8_t>(surname);
        o.level[MODEL_SEX] = a.sex == 'U' || b.sex == 'U' ? 0 : a.sex == b.sex ? 1 : 2;
        o.level[MODEL_BIRTH_PLACE] = places(EVENT_BIRTH);
        o.secondPlace[0] = places(EVENT_CHRISTENING);
        o.level[MODEL_DEATH_PLACE] = places(EVENT_DEATH);
        o.secondPlace[1] = places(EVENT_BURIAL);
        o.lifeSpan = dates->span;
        o.level[MODEL_RESIDENCE] = places(EVENT_RESIDENCE);
        o.level[MODEL_ADDRESS] =
            static_cast<uint8_t>(comparer->address(placesA.address, placesB.address));
        return o;
    }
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
