// The model's priors, what a small database falls back on, and the weights
// made from m and u: the hand-set values match had before it learned them,
// spread over the levels of each field.
#include "model.h"

#include <algorithm>
#include <cmath>

// What each level of each field says for the report: it agrees (+1), it
// conflicts (-1) or neither (0).
int match_level_sense(int field, int level)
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

namespace {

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
    // conflict (match_level_sense); what it is worth each run learns.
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
                if (match_level_sense(f, l) > 0 && !date)
                    w = std::min(w, model->weight[f][l]);
            }
            model->sense[f][l] = static_cast<int8_t>(match_level_sense(f, l));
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
    int sense = match_level_sense(MODEL_BIRTH_DATE, level);
    *agree = sense > 0;
    *conflict = sense < 0;
    return match_prior_model().weight[MODEL_BIRTH_DATE][level];
}

double match_place_weight(std::string_view a, std::string_view b, bool* agree, bool* conflict)
{
    int level = static_cast<int>(match_place_outcome(a, b));
    int sense = match_level_sense(MODEL_BIRTH_PLACE, level);
    *agree = sense > 0;
    *conflict = sense < 0;
    return match_prior_model().weight[MODEL_BIRTH_PLACE][level];
}
