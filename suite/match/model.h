// match, the model: what the outcomes of a pair's fields (compare.h) are
// worth, as Fellegi-Sunter weights in bits (log2 of the likelihood ratio),
// and what a weight means as a score.
//
// A pair of persons gets the weight of each field's outcome; the evidence of
// a pair (PairEvidence) is their sum with the fields that agreed and those
// that conflicted, which the report shows. The exact path (two Persons) and
// the candidate pass (two score cards, places by number) give the same
// evidence bit for bit: both go through one scoring of the outcomes.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "compare.h"
#include "people.h"

// The fields a pair can agree or conflict on, as bits.
enum MatchField : uint32_t {
    FIELD_GIVEN = 1u << 0,
    FIELD_SURNAME = 1u << 1,
    FIELD_SEX = 1u << 2,
    FIELD_BIRTH_DATE = 1u << 3,
    FIELD_BIRTH_PLACE = 1u << 4,
    FIELD_CHR_DATE = 1u << 5,
    FIELD_CHR_PLACE = 1u << 6,
    FIELD_DEATH_DATE = 1u << 7,
    FIELD_DEATH_PLACE = 1u << 8,
    FIELD_BURIAL_DATE = 1u << 9,
    FIELD_BURIAL_PLACE = 1u << 10,
    FIELD_STABLE_ID = 1u << 11,  ///< the same _UID or FamilySearch id: near-certain
    FIELD_RESIDENCE = 1u << 12,  ///< the place of residence (RESI)
    FIELD_ADDRESS = 1u << 13,    ///< the residence's street address (RESI ADDR)
};
inline constexpr int MATCH_FIELD_COUNT = 14;
// Not a field: the pair is impossible as one person (death long before birth,
// or a life far too long), beside the field bits of the dates concerned.
inline constexpr uint32_t MATCH_IMPOSSIBLE = 1u << 15;
const char* match_field_name(int bit);  ///< "given name", "birth date", ...

// m of names for the per-value agreement weight (match_agree_weight): the
// generator and real trees alike show about one name in ten changed by a
// variant, a typo or a nickname our table misses. The model's m of the
// level "same" replaces it (MatchModel::sameShift).
inline constexpr double MATCH_NAME_M = 0.9;
// The odds against a pair being the same person that the score reads a
// weight against (match_score_percent); a model's own prior odds are added
// to each pair's weight relative to them (MatchModel::priorBits).
inline constexpr double MATCH_PRIOR_BITS = 5.3;

// ---- The model ----
//
// The fields the model weighs, each with its outcome levels (compare.h):
// level 0 is always "missing" (weight 0, never counted). Each other level of
// each field has an m (how often the same person shows it in two trees) and
// a u (how often two persons taken at random show it), estimated on every
// run from the two databases (match_estimate_model): u from random pairs, m
// and the number of true pairs by expectation-maximisation over the
// candidates, with the values of match_prior_model as the priors a small
// database falls back on. Agreement on a name is weighed per value: its u
// is how often the name occurs in both databases, so a rare name counts more
// than a common one. Where names of a pair agree (both, the surname only,
// the given name only: MatchNames), the other fields are weighed against
// different persons who share those names rather than persons at random
// (uNamed): the names have counted already, and what their bearers share
// beyond them (a town, a residence, a sex) is no evidence that they are one
// person. The score of a pair is then its chance of being one person, the
// prior odds being the estimated number of true pairs among all pairs of the
// two databases.
enum ModelField : uint8_t {
    MODEL_GIVEN,
    MODEL_SURNAME,
    MODEL_SEX,
    MODEL_BIRTH_DATE,
    MODEL_BIRTH_PLACE,
    MODEL_DEATH_DATE,
    MODEL_DEATH_PLACE,
    MODEL_STABLE_ID,
    MODEL_RESIDENCE,
    MODEL_ADDRESS,
    MODEL_FIELDS,
};
inline constexpr int MODEL_LEVELS = 20;  ///< levels per field at most, missing included

// The model's levels of a date outcome: DateLevel, with an overlap split by
// how wide the spans are.
enum DateModelLevel : uint8_t {
    DL_MISSING, DL_SAME_DAY, DL_SAME_MONTH, DL_DAY_DIFFERS, DL_MONTH_DIFFERS, DL_FULL_CONFLICT,
    DL_SAME_YEAR, DL_OVERLAP_NEAR, DL_OVERLAP_VAGUE, DL_OVERLAP_WIDE, DL_YEAR_OFF_SAME_DAY,
    DL_YEAR_OFF, DL_NEAR_VAGUE, DL_TWO_OFF, DL_OFF_SMALL, DL_OFF_MEDIUM, DL_OFF_LARGE,
    DL_OTHER_READING, DL_DIGITS_NEAR, DL_YEARS_OFF_SAME_DAY,
    DL_COUNT,
};
static_assert(DL_COUNT <= MODEL_LEVELS, "the date levels fit a field's levels");
int match_date_model_level(const DateOutcome& o);

// The outcome level of every field of a pair, with what the model reads
// besides: the levels of christening and burial where they are compared
// beside birth and death (weighed with the same table, at a share), where a
// compared date came from, and an impossible life span.
struct PairOutcomes {
    uint8_t level[MODEL_FIELDS];
    uint8_t secondDate[2];   ///< christening, burial beside birth, death (0: not compared)
    uint8_t secondPlace[2];  ///< their places
    uint8_t dateFrom[2];     ///< birth, death: 0 the main events, 1 the second ones, 2 one of each
    int8_t lifeSpan;         ///< 0 possible or not known, 1 too long a life, 2 death before birth
};

struct MatchModel {
    double m[MODEL_FIELDS][MODEL_LEVELS];
    double u[MODEL_FIELDS][MODEL_LEVELS];
    double weight[MODEL_FIELDS][MODEL_LEVELS];  ///< log2(m / u); 0 for missing
    /// u of the fields beside the names among different persons who share
    /// names (MatchNames: both, the surname only, the given name only). They
    /// are not two persons at random: a family names its children after
    /// their elders, and its members were mostly born in one parish, lived
    /// and died there; a given name says the sex. Where a pair's names
    /// agree so, those fields are weighed with weightNamed, log2(m / uNamed),
    /// since the names have already counted for what their bearers share.
    double uNamed[3][MODEL_FIELDS][MODEL_LEVELS];
    double weightNamed[3][MODEL_FIELDS][MODEL_LEVELS];
    int8_t sense[MODEL_FIELDS][MODEL_LEVELS];   ///< the level agrees (1), conflicts (-1) or neither
    /// added to the per-value agreement weight of a name (match_agree_weight,
    /// m of 0.9) for the estimated m of the level "same"
    double sameShift[2];  ///< given, surname
    /// added where both the given names and the surnames differ: the same
    /// person's two names are changed together (a person renamed, a name
    /// taken for the other) far more often than each one's rate alone
    /// says, between strangers about as often (0: as the two alone say)
    double bothNamesDiffer;
    double priorBits;     ///< added to every pair's own weight: the prior odds
    double trueShare;     ///< estimated share of true pairs among all pairs
    size_t sampled;       ///< candidate pairs the estimate saw (0: the priors)
};

// The priors: the model a database too small to learn from is scored with.
const MatchModel& match_prior_model();
// Fills weight from m and u.
void match_model_weights(MatchModel* model);
// What a level of a field says for the report: it agrees (+1), it
// conflicts (-1) or neither (0).
int match_level_sense(int field, int level);

// A candidate pair as the estimation sees it: its outcomes and the
// per-value agreement weights of its names (match_agree_weight).
struct SampledPair {
    PairOutcomes outcomes;
    float givenAgree, surnameAgree, givenWithSurname;
    int32_t a, b;  ///< the persons, by index in database 1 and 2
};
// Which names of a pair agree: both (the first given names, however written,
// and the surnames), the surname only, the given name only, or neither.
enum MatchNames : uint8_t { NAMES_BOTH, NAMES_SURNAME, NAMES_GIVEN, NAMES_NEITHER };
MatchNames match_names_shared(const PairOutcomes& o);

// Pairs of different persons who share names, by MatchNames (not
// NAMES_NEITHER): two persons of one database with the same given name
// (canonical form of the first) and surname, with the same surname and
// given names that do not agree, with the same given name and surnames that
// do not agree. A tree holds each person once, so they are different
// persons, met as such persons are met among the candidates.
struct NamesakeOutcomes {
    std::vector<PairOutcomes> of[3];
};
// Up to count pairs of each kind, drawn evenly from all such pairs of
// either database (all of them where there are fewer); the same databases
// give the same pairs.
NamesakeOutcomes match_namesake_outcomes(const Database& d1, const Database& d2, size_t count);

// The model estimated from the two databases (persons1 and persons2 persons):
// u of every level from random pairs, uNamed from pairs of namesakes, m and
// the number of true pairs by expectation-maximisation over a sample of the
// candidate pairs (the candidates of one person of database 2 in
// sampleScale), each drawn towards prior.
MatchModel match_estimate_model(const std::vector<SampledPair>& pairs,
                                const std::vector<PairOutcomes>& random,
                                const NamesakeOutcomes& namesakes, size_t persons1,
                                size_t persons2, double sampleScale, const MatchModel& prior);

// The weights of the fields of a pair, by which names it shares
// (MatchModel::weight or weightNamed).
inline const double (&match_field_weights(const MatchModel& model, const PairOutcomes& o))[MODEL_FIELDS][MODEL_LEVELS]
{
    MatchNames names = match_names_shared(o);
    return names == NAMES_NEITHER ? model.weight : model.weightNamed[names];
}

// The weight of agreement on each person's given name (canonical form) and
// surname: rare names agreeing is stronger evidence than common ones. Taken
// from how often each occurs in both databases.
struct NameWeights {
    std::vector<float> given;    ///< by person index
    std::vector<float> surname;  ///< by person index
    /// the given name's weight where the surname agrees too: from how often
    /// the whole name occurs (in a family a given name comes back with its
    /// surname far more often than the two names apart would say), never
    /// more than given
    std::vector<float> givenWithSurname;
};
NameWeights match_name_weights(const Database& db);
NameWeights match_name_weights(const Database& db, const Database& other);

// Agreement weight of a value that count of persons persons carry.
double match_agree_weight(uint32_t count, uint32_t persons);

// "No such weight", for the optional weights below.
inline constexpr double NO_WEIGHT = -1e30;

struct PairEvidence {
    double weight;       ///< log2 likelihood ratio, in bits
    uint32_t agrees;     ///< MatchField bits that agree
    uint32_t conflicts;  ///< MatchField bits that conflict
};

// Weight of the dates of one event of two persons (bits; 0 when either is
// missing), and whether they agree or conflict.
double match_date_weight(const MatchDate& a, const MatchDate& b, bool* agree, bool* conflict);

// Weight of two places (folded, as in MatchEvent::placeKey), and whether
// they agree or conflict.
double match_place_weight(std::string_view a, std::string_view b, bool* agree, bool* conflict);

// The evidence of two persons' own data; givenAgree and surnameAgree are the
// weights of agreement on b's names (match_name_weights).
PairEvidence match_score_persons(const Person& a, const Person& b, double givenAgree,
                                 double surnameAgree,
                                 const MatchModel& model = match_prior_model(),
                                 double givenWithSurname = NO_WEIGHT);

// The outcomes of two persons whose names compared as given and surname.
PairOutcomes match_outcomes_compared(const Person& a, const Person& b, GivenOutcome given,
                                     SurnameOutcome surname);

// Whether the given names and the surnames of a pair both differ
// (MatchModel::bothNamesDiffer).
inline bool match_both_names_differ(const PairOutcomes& o)
{
    return o.level[MODEL_GIVEN] == static_cast<int>(GivenOutcome::differ)
           && o.level[MODEL_SURNAME] == static_cast<int>(SurnameOutcome::differ);
}

// The evidence of outcomes under a model.
// givenWithSurname replaces givenAgree where both names agree (NO_WEIGHT:
// givenAgree stays).
PairEvidence match_weigh(const PairOutcomes& o, const MatchModel& model, double givenAgree,
                         double surnameAgree, double givenWithSurname = NO_WEIGHT);

// match_score_persons with the names already compared: the same evidence,
// bit for bit, for the outcomes match_compare_given and
// match_compare_surnames give.
PairEvidence match_score_compared(const Person& a, const Person& b, double givenAgree,
                                  double surnameAgree, GivenOutcome given, SurnameOutcome surname,
                                  const MatchModel& model = match_prior_model(),
                                  double givenWithSurname = NO_WEIGHT);

// ---- Score cards ----
//
// What scoring reads of a person, packed into about 60 bytes with the places as
// numbers, so that the candidate pass reads one small record of each person
// of a pair instead of two persons and their place texts (the pass waits on
// memory more than it computes). match_score_cards gives what
// match_score_compared gives for the persons, bit for bit. The facts that
// the bound (match_card_below) reads come apart from the places, which only
// the pairs that pass it need: the candidate pass keeps the facts in one line
// of the caches with the numbers of the names (most pairs are told from
// those and go no further), the places in an array of their own.

struct MatchCardFacts {
    MatchDate dates[4];  ///< birth, christening, death, burial
    /// the stable identifiers by number (StableIdNumbers; 0: none); equal
    /// numbers, equal keys
    uint32_t stableId;
    char sex;
    /// What the card holds, as bits (CARD_*): two cards have both what the
    /// bits of both together have.
    uint16_t holds;
};
struct MatchCardPlaces {
    uint32_t places[5];  ///< birth, christening, death, burial and residence by number (0: none)
    uint32_t address;    ///< the residence's address by number (PlaceComparer::addresses; 0: none)
};
struct MatchScoreCard {
    MatchCardFacts facts;
    MatchCardPlaces where;
};
enum : uint16_t {
    CARD_BIRTH = 1 << 0,         ///< a date of birth or christening
    CARD_BIRTH_BOTH = 1 << 1,    ///< the dates of both
    CARD_DEATH = 1 << 2,         ///< a date of death or burial
    CARD_DEATH_BOTH = 1 << 3,    ///< the dates of both
    CARD_PLACES_SHIFT = 4,       ///< from here, a bit for each of places[5], then the address
};
MatchScoreCard match_score_card(const Person& p, const uint32_t (&places)[5], uint32_t stableId,
                                uint32_t address);

// The dates of a pair as far as match_card_below compared them, for the
// pair's next bound: the dates do not change with the names. Each pair
// starts with one of its own, zeroed.
struct MatchCardDates {
    PairOutcomes outcomes;  ///< the levels of the dates of birth and death compared
    uint8_t compared;       ///< CARD_BIRTH, CARD_DEATH, and CARD_DATES_SPAN: the lives' span
    int8_t span;            ///< life_span's answer, once compared
};
inline constexpr uint8_t CARD_DATES_SPAN = 1 << 1;
static_assert(CARD_DATES_SPAN != CARD_BIRTH && CARD_DATES_SPAN != CARD_DEATH, "bits of their own");
// With dates (what the bounds compared of the pair, all of it), its
// dates are not compared again: the same outcomes.
PairOutcomes match_card_outcomes(const MatchCardFacts& a, const MatchCardPlaces& placesA,
                                 const MatchCardFacts& b, const MatchCardPlaces& placesB,
                                 GivenOutcome given, SurnameOutcome surname,
                                 PlaceComparer* places, const MatchCardDates* dates = nullptr);
inline PairOutcomes match_card_outcomes(const MatchScoreCard& a, const MatchScoreCard& b,
                                        GivenOutcome given, SurnameOutcome surname,
                                        PlaceComparer* places)
{
    return match_card_outcomes(a.facts, a.where, b.facts, b.where, given, surname, places);
}

// Whether the weight match_weigh gives the outcomes of two score cards
// (match_card_outcomes) falls below floor, told from upper bounds of it
// where they do, before all the pair's fields are compared: the candidate
// pass drops such pairs (most are two strangers of one block whose names,
// or names and dates, say enough). Each field not yet compared counts at
// the most it could add (CardBounds: by which names a pair shares,
// match_field_weights, each field's largest weight, 0 where none is
// positive). How far the names are known (CardNames): compared; given and
// surname the outcomes before match_names_further, which may still make
// either another form of the name (each counts at the most of those, the
// other fields at the most of any names shared); or, besides, the given
// names not compared yet (given is not read: it counts at the most of any
// outcome). True only where the weight is below floor; false may be
// either.
struct CardBounds {
    static constexpr int ANY_NAMES = 4;  ///< the index of the most whatever names are shared
    double most[5][MODEL_FIELDS];
    double second[5][2][2];  ///< [names][christening, burial][date, place], at their share
    double anyWeight[MODEL_FIELDS][MODEL_LEVELS];  ///< each level's largest weight of any names
    double givenOther, surnameOther;  ///< the largest weight of a name that is not the same
    /// the most of the dates and of the places and address, by the bits
    /// (MatchCardFacts::holds) of what both cards hold
    double datesMost[5][16], placesMost[5][64];
    uint8_t names[MODEL_LEVELS][MODEL_LEVELS];  ///< match_names_shared by given, surname level
};
CardBounds match_card_bounds(const MatchModel& model);
enum class CardNames : uint8_t { compared, may_change, given_unknown };
bool match_card_below(const MatchCardFacts& a, const MatchCardFacts& b, GivenOutcome given,
                      SurnameOutcome surname, CardNames known, const MatchModel& model,
                      const CardBounds& bounds, double givenAgree, double surnameAgree,
                      double givenWithSurname, double floor, const StableIdNumbers& ids,
                      MatchCardDates* dates = nullptr);
// match_card_below with the given names not compared yet
// (CardNames::given_unknown), its sum as far as the names made once for a
// person of database 2 and each outcome of the surnames
// (match_card_names_first): the same answers, bit for bit.
struct CardNamesFirst {
    double start[MODEL_LEVELS];  ///< by SurnameOutcome
};
CardNamesFirst match_card_names_first(const MatchModel& model, const CardBounds& bounds,
                                      double givenAgree, double surnameAgree,
                                      double givenWithSurname);
bool match_card_below_first(const MatchCardFacts& a, const MatchCardFacts& b,
                            SurnameOutcome surname, const CardNamesFirst& first,
                            const MatchModel& model, const CardBounds& bounds, double floor,
                            const StableIdNumbers& ids, MatchCardDates* dates = nullptr);
inline bool match_card_below(const MatchScoreCard& a, const MatchScoreCard& b, GivenOutcome given,
                             SurnameOutcome surname, CardNames known, const MatchModel& model,
                             const CardBounds& bounds, double givenAgree, double surnameAgree,
                             double givenWithSurname, double floor, const StableIdNumbers& ids)
{
    return match_card_below(a.facts, b.facts, given, surname, known, model, bounds, givenAgree,
                            surnameAgree, givenWithSurname, floor, ids);
}

PairEvidence match_score_cards(const MatchScoreCard& a, const MatchScoreCard& b,
                               double givenAgree, double surnameAgree, GivenOutcome given,
                               SurnameOutcome surname, PlaceComparer* places,
                               const MatchModel& model = match_prior_model());

// A weight in bits as the score 0..100 the report shows: the chance in
// percent that a candidate pair is the same person.
int match_score_percent(double weight);

// ---- Pairs ----

// 24 bytes: a large match holds millions of these while it runs.
struct MatchPair {
    int32_t a;           ///< person index in database 1
    int32_t b;           ///< person index in database 2
    float weight;        ///< own evidence, bits
    float relational;    ///< evidence of relatives, bits
    uint16_t agrees;     ///< MatchField bits
    uint16_t conflicts;  ///< MatchField bits
    int16_t score;       ///< 0..100 of weight + relational
    uint8_t decided;     ///< 1: decided the same in decisions.csv, matched whatever its score
};

// The weight of a pair's own and relational evidence together, with the
// limit that a conflict of given names sets.
double match_total_weight(const MatchPair& pair);
