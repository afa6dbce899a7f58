// Comparison of the facts of two persons beside their names: the stable
// identifiers, the dates and the places of one event. Each outcome is
// decided here and only here (compare.h); the weights are the model's.
#include "compare.h"
#include "compare_internal.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

// BEF 1842 and AFT 1842: how far before or after.
static constexpr int OPEN_SPAN = 20;
// Years between birth and christening (or death and burial) when one tree
// has only the one and the other only the other.
static constexpr int EVENT_PAIR_SLACK = 1;

// ---- Stable identifiers ----

IdOutcome match_compare_ids(std::string_view a, std::string_view otherA, std::string_view b,
                            std::string_view otherB)
{
    bool compared = false;
    for (std::string_view x : {a, otherA})
        for (std::string_view y : {b, otherB})
            if (!x.empty() && !y.empty() && x[0] == y[0]) {  // one kind ("U:", "F:")
                if (x == y)
                    return IdOutcome::same;
                compared = true;
            }
    return compared ? IdOutcome::differ : IdOutcome::missing;
}

// ---- Dates ----

// The years a date allows, widened by what its qualifier means.
static void date_span(const MatchDate& d, int* lo, int* hi)
{
    *lo = d.yearLo;
    *hi = d.yearHi;
    switch (d.kind) {
    case DateKind::about: *lo -= MATCH_ABOUT_SLACK; *hi += MATCH_ABOUT_SLACK; break;
    case DateKind::before: *lo -= OPEN_SPAN; break;
    case DateKind::after: *hi += OPEN_SPAN; break;
    default: break;
    }
}

// The outcome of two dates as they stand, before the readings and slips
// below are considered.
static DateOutcome compare_as_read(const MatchDate& a, const MatchDate& b)
{
    if (a.kind == DateKind::none || b.kind == DateKind::none)
        return {DateLevel::missing, 0};
    int aLo, aHi, bLo, bHi;
    date_span(a, &aLo, &aHi);
    date_span(b, &bLo, &bHi);
    int gap = std::max(aLo, bLo) - std::min(aHi, bHi);  // > 0: years between the spans
    if (gap <= 0) {
        int width = std::max(aHi - aLo, bHi - bLo) + 1;
        if (width == 1 && a.kind == DateKind::exact && b.kind == DateKind::exact && a.month
            && b.month) {
            // Two full dates of one year with another day and another month:
            // one slip of the pen changes the day, the month or the year, not
            // two of them, so this is two persons. (The same day in another
            // month is such a slip.)
            if (a.month != b.month && a.day && b.day && a.day != b.day)
                return {DateLevel::full_conflict, width};
            if (a.month != b.month)
                return {DateLevel::month_differs, width};
            if (a.day && b.day)
                return {a.day == b.day ? DateLevel::same_day : DateLevel::day_differs, width};
            return {DateLevel::same_month, width};
        }
        return {DateLevel::overlap, width};
    }
    if (gap == 1) {
        bool narrow = (aHi - aLo) + (bHi - bLo) == 0;
        // 8 APR 1811 against 8 APR 1810: the same day, the year misread or
        // counted another way.
        if (narrow && a.kind == DateKind::exact && b.kind == DateKind::exact && a.day && b.day
            && a.month == b.month && a.day == b.day)
            return {DateLevel::year_off_same_day, 0};
        return {narrow ? DateLevel::year_off : DateLevel::near_vague, 0};
    }
    if (gap == 2)
        return {DateLevel::two_off, 0};
    if (gap <= 5)
        return {DateLevel::off_small, 0};
    if (gap <= 15)
        return {DateLevel::off_medium, 0};
    return {DateLevel::off_large, 0};
}

// A numeric date read with day and month the other way round.
static MatchDate other_reading(MatchDate d)
{
    std::swap(d.day, d.month);
    d.swappable = false;
    return d;
}

// A date of one day, with its day and month as written (most dates of
// birth and death): two such dates are compared the short way below.
static bool full_day(const MatchDate& d)
{
    return d.kind == DateKind::exact && !d.swappable && d.day && d.month && d.yearLo == d.yearHi;
}

// A date that names its day: only two such dates can be another reading of
// each other, a slip of a digit or one day of other years.
static bool names_day(const MatchDate& d)
{
    return d.kind == DateKind::exact && d.day && d.month;
}

DateOutcome match_compare_dates(const MatchDate& a, const MatchDate& b)
{
    // Two full days: what the general way below decides for them, without
    // the spans, the readings and the digits wherever they cannot change
    // the outcome (the candidate pass compares millions of pairs of dates,
    // most of them years apart on other days). Where a slip of one digit
    // can still decide, the general way. A date without its day is
    // compared as it reads.
    if (!names_day(a) || !names_day(b))
        return compare_as_read(a, b);
    if (full_day(a) && full_day(b)) {
        int gap = std::abs(a.yearLo - b.yearLo);
        bool sameDay = a.day == b.day, sameMonth = a.month == b.month;
        if (gap == 0) {
            if (sameMonth)
                return {sameDay ? DateLevel::same_day : DateLevel::day_differs, 1};
            if (sameDay)
                return {DateLevel::month_differs, 1};
        } else if (gap == 1) {
            return {sameDay && sameMonth ? DateLevel::year_off_same_day : DateLevel::year_off, 0};
        } else if (!sameDay) {
            return {gap == 2 ? DateLevel::two_off : gap <= 5 ? DateLevel::off_small
                    : gap <= 15 ? DateLevel::off_medium : DateLevel::off_large, 0};
        }
    }
    return match_compare_dates_general(a, b);
}

DateOutcome match_compare_dates_general(const MatchDate& a, const MatchDate& b)
{
    DateOutcome o = compare_as_read(a, b);
    switch (o.level) {
    case DateLevel::missing:
    case DateLevel::overlap:
    case DateLevel::same_month:
    case DateLevel::same_day:
    case DateLevel::year_off_same_day:
        return o;
    default:
        break;
    }
    // 05/06/1990 is 5 June in Europe and May 6 in America: when one reading
    // is the other side's day, the date agrees, a little more weakly.
    if ((a.swappable && compare_as_read(other_reading(a), b).level == DateLevel::same_day)
        || (b.swappable && compare_as_read(a, other_reading(b)).level == DateLevel::same_day))
        return {DateLevel::other_reading, 1};
    // A digit miscopied: weaker agreement where the dates would conflict.
    bool conflicting = o.level == DateLevel::full_conflict || o.level == DateLevel::two_off
                       || o.level == DateLevel::off_small || o.level == DateLevel::off_medium
                       || o.level == DateLevel::off_large;
    if (conflicting && match_date_near(a, b) != DateNear::none)
        return {DateLevel::digits_near, 1};
    // The same day of the same month, the years three or more apart and
    // not one slip: the year was miscopied as a whole (from a sibling's
    // line, a parent's).
    if (conflicting && o.level != DateLevel::two_off && a.kind == DateKind::exact
        && b.kind == DateKind::exact && a.day && a.month && a.day == b.day && a.month == b.month)
        return {DateLevel::years_off_same_day, 0};
    return o;
}

DateNear match_date_near(const MatchDate& a, const MatchDate& b)
{
    if (a.kind != DateKind::exact || b.kind != DateKind::exact || a.yearLo != a.yearHi
        || b.yearLo != b.yearHi || !a.day || !b.day || !a.month || !b.month)
        return DateNear::none;
    if (a.yearLo == b.yearLo && a.month != b.month && a.day == b.month && a.month == b.day)
        return DateNear::day_month_swapped;
    // One slip changes one digit or swaps two neighbours: one part of the
    // date, or two parts that meet (the year's last digit and the month's
    // first, the month's last and the day's first). Dates whose year, month
    // and day all differ, as most conflicting dates do, are none of these.
    if (a.yearLo != b.yearLo && a.day != b.day)
        return DateNear::none;
    // The digits of YYYYMMDD (runs for most pairs whose dates conflict).
    if (a.yearLo < 1 || a.yearLo > 9999 || b.yearLo < 1 || b.yearLo > 9999)
        return DateNear::none;
    auto digits = [](const MatchDate& d, char* out) {
        int v[3] = {d.yearLo, d.month, d.day};
        int width[3] = {4, 2, 2};
        for (int part = 0, at = 0; part < 3; at += width[part], ++part)
            for (int k = width[part] - 1, n = v[part]; k >= 0; --k, n /= 10)
                out[at + k] = static_cast<char>('0' + n % 10);
    };
    char x[8], y[8];
    digits(a, x);
    digits(b, y);
    int first = -1, differ = 0;
    for (int i = 0; i < 8; ++i)
        if (x[i] != y[i]) {
            if (first < 0)
                first = i;
            ++differ;
        }
    if (differ == 1)
        return DateNear::one_digit;
    if (differ == 2 && x[first] == y[first + 1] && x[first + 1] == y[first])
        return DateNear::transposed;
    return DateNear::none;
}

MatchDate match_loosened_date(MatchDate d)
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

// ---- Places ----

static std::string_view first_part(std::string_view place)
{
    return place.substr(0, place.find(','));
}

static size_t part_count(std::string_view place)
{
    return static_cast<size_t>(std::count(place.begin(), place.end(), ',')) + 1;
}

// Words that make a part of a place a church, a chapel or a churchyard,
// folded, in the languages of our name tables: as a word of the part, or
// (those of the second list) as the end of one ("stadtkirche",
// "domkirken", "stadskyrkan"). Words that are also towns (Kapelle, Minster,
// Münster) are left out.
static constexpr std::string_view kBuildingWords[] = {
    "church", "chapel", "cathedral", "churchyard", "cemetery", "kirche", "dom", "friedhof",
    "kerk", "eglise", "chapelle", "cathedrale", "cimetiere", "kostel", "kaple", "kosciol",
    "kostol", "chram", "iglesia", "capilla", "catedral", "chiesa", "cappella", "duomo",
    "igreja", "capela", "kirke", "kirken", "kyrka", "kyrkan", "kirkja", "kirkko",
    "kirkegard", "begraafplaats",
};
static constexpr std::string_view kBuildingEndings[] = {
    "kirche", "kirke", "kirken", "kyrka", "kyrkan", "kerk", "kapelle", "kapel",
};

static bool names_building(std::string_view part)
{
    // Runs for every pair of places that is not one town: the words by
    // length, and the endings by their last letter, before any text is
    // compared.
    constexpr size_t LONGEST = 16;
    static const auto byLength = [] {
        std::array<std::vector<std::string_view>, LONGEST> t;
        for (std::string_view w : kBuildingWords)
            t[w.size()].push_back(w);
        return t;
    }();
    size_t i = 0;
    while (i < part.size()) {
        size_t j = std::min(part.find(' ', i), part.size());
        std::string_view word = part.substr(i, j - i);
        if (word.size() < LONGEST)
            for (std::string_view w : byLength[word.size()])
                if (w[0] == word[0] && word == w)
                    return true;
        for (std::string_view e : kBuildingEndings)
            if (word.size() > e.size() + 2 && word.back() == e.back()
                && word.substr(word.size() - e.size()) == e)
                return true;
        i = j + 1;
    }
    return false;
}

std::string_view match_place_town(std::string_view place)
{
    std::string_view first = first_part(place);
    if (first.size() == place.size() || !names_building(first))
        return first;
    return first_part(place.substr(first.size() + 1));
}

// "saint marys,kendal,westmorland" against "kendal,westmorland": a church
// named for its saint before the town (towns named for a saint, Saint
// Albans, are many too, so the words above do not take these): the part
// after the saint's is the other's town, and the other has fewer parts.
// Against a place of one part the saint's may as well be the town and the
// lone part its region: "saint louis,missouri,usa" against "missouri", or
// "saint marys,nsw" against "nsw". Then the other is only less detail.
enum class SaintOfTown { no, town, less_detail };

static SaintOfTown saint_of_town(std::string_view a, std::string_view townB, std::string_view b)
{
    std::string_view first = first_part(a);
    size_t partsB = part_count(b);
    if (first.size() == a.size() || first.rfind("saint ", 0) != 0 || part_count(a) <= partsB
        || first_part(a.substr(first.size() + 1)) != townB)
        return SaintOfTown::no;
    return partsB > 1 ? SaintOfTown::town : SaintOfTown::less_detail;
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

PlaceOutcome match_place_outcome(std::string_view a, std::string_view b)
{
    if (a.empty() || b.empty())
        return PlaceOutcome::missing;
    std::string_view ta = match_place_town(a), tb = match_place_town(b);
    if (ta == tb)
        return PlaceOutcome::same;
    if (place_within(a, b))
        return PlaceOutcome::within;
    SaintOfTown saint = saint_of_town(a, tb, b);
    if (saint == SaintOfTown::no)
        saint = saint_of_town(b, ta, a);
    if (saint != SaintOfTown::no)
        return saint == SaintOfTown::town ? PlaceOutcome::same : PlaceOutcome::within;
    if (match_jaro_winkler(ta, tb) >= NAME_JW_CLOSE)
        return PlaceOutcome::close;
    return PlaceOutcome::differ;
}

AddressOutcome match_address_outcome(const EventAddress* a, const EventAddress* b)
{
    if (!a || !b || a->street.empty() || b->street.empty())
        return AddressOutcome::missing;
    bool sameStreet = a->street == b->street;
    if (!sameStreet && match_jaro_winkler(a->street, b->street) < ADDRESS_JW_ALIKE)
        return AddressOutcome::differ;
    if (a->number.empty() || a->number != b->number)
        return AddressOutcome::street_only;
    return sameStreet ? AddressOutcome::same : AddressOutcome::alike;
}

PlaceOutcome PlaceComparer::compare(uint32_t a, uint32_t b)
{
    if (a == 0 || b == 0)
        return PlaceOutcome::missing;
    // Equal numbers are equal places, equal town numbers equal towns: what
    // match_place_outcome's first tests give, without the texts.
    if (a == b || (*towns)[a] == (*towns)[b])
        return PlaceOutcome::same;
    return recent.get((static_cast<uint64_t>(a) << 32) | b,
                      [&] { return match_place_outcome((*keys)[a], (*keys)[b]); });
}
