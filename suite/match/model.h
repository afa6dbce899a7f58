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
};
inline constexpr int MATCH_FIELD_COUNT = 12;
const char* match_field_name(int bit);  ///< "given name", "birth date", ...

// The weight of agreement on each person's given name (canonical form) and
// surname: rare names agreeing is stronger evidence than common ones. Taken
// from how often each occurs in the database.
struct NameWeights {
    std::vector<float> given;    ///< by person index
    std::vector<float> surname;  ///< by person index
};
NameWeights match_name_weights(const Database& db);

// Agreement weight of a value that count of persons persons carry.
double match_agree_weight(uint32_t count, uint32_t persons);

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
                                 double surnameAgree);

// match_score_persons with the names already compared: the same evidence,
// bit for bit, for the outcomes match_compare_given and
// match_compare_surnames give.
PairEvidence match_score_compared(const Person& a, const Person& b, double givenAgree,
                                  double surnameAgree, GivenOutcome given, SurnameOutcome surname);

// ---- Score cards ----
//
// What scoring reads of a person, packed into about 50 bytes with the places as
// numbers, so that the candidate pass reads one small record of each person
// of a pair instead of two persons and their place texts (the pass waits on
// memory more than it computes). match_score_cards gives what
// match_score_compared gives for the persons, bit for bit.

struct MatchScoreCard {
    MatchDate dates[4];   ///< birth, christening, death, burial
    uint32_t places[4];   ///< their places by number (0: none)
    uint32_t stableId;    ///< the stable identifier by number (0: none); equal numbers, equal keys
    char sex;
};
MatchScoreCard match_score_card(const Person& p, const uint32_t places[4], uint32_t stableId);

PairEvidence match_score_cards(const MatchScoreCard& a, const MatchScoreCard& b,
                               double givenAgree, double surnameAgree, GivenOutcome given,
                               SurnameOutcome surname, PlaceComparer* places);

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
