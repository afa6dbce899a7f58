// Dates: a DATE value read into the years it allows and the precision it
// states, as real exports write it. Researchers write the same date as
// "12 MAR 1842", "MAR 1842", "1842", "ABT 1842" or "BET 1840 AND 1845", and
// programs as "12/03/1842", "1842-03-12" or "12 März 1842"; the comparisons
// need to know how sure each side is, so nothing is rounded away here.
//
// ICU gives what it knows: the month names
// and their abbreviations of each language (from its locale data), the
// folding of their letters, and the Hebrew and French Republican calendars'
// days as Gregorian ones. Our own rules take over for the rest, which no
// library reads as GEDCOM writes it: the qualifiers and connecting words, the
// order of day, month and year, numeric dates in either order, and the
#include "date_words.h"
#include "normalise.h"

#include <unicode/calendar.h>
#include <unicode/dtfmtsym.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>

#include <array>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// ---- One date ----

struct Single {
    int yearLo = 0, yearHi = 0, month = 0, day = 0;
    bool swappable = false;
    bool ok = false;
};

Single fail() { return Single{}; }

Single make(int year, int month, int day)
{
    Single s;
    s.yearLo = s.yearHi = year;
    s.month = month;
    s.day = day;
    s.ok = year > 0 && year < 10000 && month >= 0 && month <= 12 && day >= 0 && day <= 31
           && (day == 0 || month != 0);
    return s.ok ? s : fail();
}

// 19/08/1990 and the like: year first when it has four date_digits, else day and
// month in the order their values allow; day first when both could be either.
Single numeric_date(const std::string& text)
{
    char sep = text.find('/') != std::string::npos ? '/' : text.find('.') != std::string::npos ? '.' : '-';
    std::vector<std::string_view> p = date_parts_of(text, sep);
    auto num = [](std::string_view s) { return std::stoi(std::string(s)); };
    if (p[0].size() >= 3)
        return p[2].size() <= 2 ? make(num(p[0]), num(p[1]), num(p[2])) : fail();
    if (p[2].size() < 3)
        return fail();  // a two-digit year names no century
    int a = num(p[0]), b = num(p[1]), year = num(p[2]);
    if (a > 12 && b <= 12)
        return make(year, b, a);
    if (b > 12 && a <= 12)
        return make(year, a, b);
    Single s = make(year, b, a);
    s.swappable = s.ok && a != b;
    return s;
}

// GEDCOM's dual year "1741/42": the old-style year and the new.
Single dual_year(const std::string& text)
{
    std::vector<std::string_view> p = date_parts_of(text, '/');
    int lo = std::stoi(std::string(p[0]));
    int tail = std::stoi(std::string(p[1]));
    int century = p[1].size() == 1 ? 10 : 100;
    int hi = lo - lo % century + tail;
    if (hi < lo)
        hi += century;
    if (hi - lo > 1)
        return fail();
    Single s = make(lo, 0, 0);
    s.yearHi = hi;
    return s;
}

// A day of the Hebrew or French Republican calendar (month 1..13, day 1..30;
// 0 for a part not given) as the Gregorian years, month and day it falls on,
// ICU doing the arithmetic. A year alone spans two Gregorian years.
Single convert(DateCalendar calendar, int year, int month, int day)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> cal;
    if (calendar == DateCalendar::hebrew) {
        cal.reset(icu::Calendar::createInstance(icu::Locale("en@calendar=hebrew"), status));
        if (U_FAILURE(status))
            return fail();
        cal->clear();
        // GEDCOM counts ADR as month 6 and ADS (Adar II) as 7 in every year;
        // ICU numbers the months 0..12 with Adar I at 5, which only leap
        // years have, and Adar (Adar II) at 6.
        bool leap = (7 * year + 1) % 19 < 7;
        int icuMonth = month == 0 ? 0 : month <= 5 ? month - 1 : month == 6 ? (leap ? 5 : 6) : month - 1;
        cal->set(year, icuMonth, day == 0 ? 1 : day);
    } else {
        // 1 Vendémiaire of year I is 22 September 1792; twelve months of 30
        // days and the complementary days after them.
        cal.reset(new icu::GregorianCalendar(icu::Locale("en"), status));
        if (U_FAILURE(status))
            return fail();
        cal->clear();
        cal->set(1791 + year, UCAL_SEPTEMBER, 22);
        cal->add(UCAL_DATE, ((month == 0 ? 1 : month) - 1) * 30 + (day == 0 ? 1 : day) - 1, status);
    }
    UDate at = cal->getTime(status);
    icu::GregorianCalendar gregorian(icu::Locale("en"), status);
    gregorian.setTime(at, status);
    if (U_FAILURE(status))
        return fail();
    int gYear = gregorian.get(UCAL_YEAR, status);
    Single s;
    if (month == 0) {
        s = make(gYear, 0, 0);
        s.yearHi = gYear + 1;
    } else if (day == 0) {
        s = make(gYear, 0, 0);  // a month of another calendar lies across two of ours
    } else {
        s = make(gYear, gregorian.get(UCAL_MONTH, status) + 1, gregorian.get(UCAL_DATE, status));
    }
    return U_FAILURE(status) ? fail() : s;
}

DateCalendar calendar_word(const std::string& w)
{
    if (w == "gregorian")
        return DateCalendar::gregorian;
    if (w == "julian")
        return DateCalendar::julian;
    if (w == "hebrew")
        return DateCalendar::hebrew;
    if (w == "frenchr")
        return DateCalendar::french;
    if (w == "roman" || w == "unknown")
        return DateCalendar::unknown;
    return DateCalendar::gregorian;
}

bool is_calendar(const std::string& w)
{
    return date_word_in(w, {"gregorian", "julian", "hebrew", "frenchr", "roman", "unknown"});
}

// [calendar] one of: numeric; year; month year; day month year; month day
// year; year month day. Fillers are passed over.
Single single(const std::vector<DateToken>& all, size_t begin, size_t end)
{
    DateCalendar calendar = DateCalendar::gregorian;
    std::vector<const DateToken*> t;
    for (size_t i = begin; i < end; ++i) {
        const DateToken& k = all[i];
        if (k.kind == DateToken::word && is_calendar(k.text) && t.empty()) {
            calendar = calendar_word(k.text);
            continue;
        }
        if (k.kind == DateToken::word && date_is_filler(k.text))
            continue;
        t.push_back(&k);
    }
    if (t.empty() || calendar == DateCalendar::unknown)
        return fail();
    const DateToken& last = *t.back();
    if (last.kind == DateToken::word && date_word_in(last.text, {"bc", "bce", "vchr", "avjc", "fkr", "ac"}))
        return fail();  // before the common era: not compared
    if (t.size() == 1 && t[0]->kind == DateToken::numeric)
        return calendar == DateCalendar::gregorian || calendar == DateCalendar::julian
                   ? numeric_date(t[0]->text) : fail();
    if (t.size() == 1 && t[0]->kind == DateToken::dual)
        return dual_year(t[0]->text);
    // A dual year (12 FEB 1741/42) as the year of a longer date.
    int dualHi = 0;
    DateToken dualYear;
    if (t.size() > 1 && last.kind == DateToken::dual) {
        Single d = dual_year(last.text);
        if (!d.ok)
            return fail();
        dualYear = DateToken{DateToken::number, std::to_string(d.yearLo), d.yearLo};
        dualHi = d.yearHi;
        t.back() = &dualYear;
    }
    auto isNumber = [&](size_t i) { return t[i]->kind == DateToken::number; };
    auto monthAt = [&](size_t i) { return t[i]->kind == DateToken::word ? date_month_of(t[i]->text, calendar) : 0; };
    int year = 0, month = 0, day = 0;
    if (t.size() == 1 && isNumber(0)) {
        year = t[0]->value;
    } else if (t.size() == 2 && monthAt(0) && isNumber(1)) {
        month = monthAt(0), year = t[1]->value;
    } else if (t.size() == 3 && isNumber(0) && t[0]->text.size() == 4 && monthAt(1) && isNumber(2)) {
        year = t[0]->value, month = monthAt(1), day = t[2]->value;  // 1901 Dec 12
    } else if (t.size() == 3 && isNumber(0) && monthAt(1) && isNumber(2)) {
        day = t[0]->value, month = monthAt(1), year = t[2]->value;
    } else if (t.size() == 3 && monthAt(0) && isNumber(1) && isNumber(2) && t[1]->value <= 31) {
        month = monthAt(0), day = t[1]->value, year = t[2]->value;  // Dec 12, 1901
    } else {
        return fail();
    }
    if (day > 31 || year == 0)
        return fail();
    if (calendar == DateCalendar::hebrew || calendar == DateCalendar::french)
        return convert(calendar, year, month, day);
    Single s = make(year, month, day);
    if (s.ok && dualHi)
        s.yearHi = dualHi;
    return s;
}

size_t find(const std::vector<DateToken>& t, size_t from, bool (*is)(const std::string&))
{
    for (size_t i = from; i < t.size(); ++i)
        if (t[i].kind == DateToken::word && is(t[i].text))
            return i;
    return t.size();
}

MatchDate as_date(const Single& s, DateKind kind)
{
    MatchDate out{};
    if (!s.ok)
        return out;
    out.yearLo = static_cast<int16_t>(s.yearLo);
    out.yearHi = static_cast<int16_t>(s.yearHi);
    if (kind == DateKind::exact || kind == DateKind::about) {
        out.month = static_cast<int8_t>(s.month);
        out.day = static_cast<int8_t>(s.day);
    }
    out.kind = kind;
    return out;
}

// Two dates that bound a range (BET, FROM ... TO, EITHER ... OR): the years
// of both; month and day kept only when both name one day.
MatchDate spanning(const Single& a, const Single& b)
{
    if (!a.ok || !b.ok)
        return MatchDate{};
    MatchDate out{};
    out.yearLo = static_cast<int16_t>(std::min(a.yearLo, b.yearLo));
    out.yearHi = static_cast<int16_t>(std::max(a.yearHi, b.yearHi));
    out.kind = DateKind::range;
    if (out.yearLo == out.yearHi && a.month == b.month && a.day == b.day) {
        out.month = static_cast<int8_t>(a.month);
        out.day = static_cast<int8_t>(a.day);
        out.kind = DateKind::exact;
    }
    return out;
}

// The forms most dates of a tree take, "[ABT|BEF|AFT ]1842", "MAR 1842",
// "12 MAR 1842", read without the tokens: upper-case GEDCOM words, one blank
// between parts, a day of one or two date_digits, a year of one to four. The
// outcome is the one of the general reading below (the same month table,
// make and as_date); anything else returns false and is read there. Half
// the time of reading a database went to parsing its distinct dates (10 000
// persons per side: 296 of 866 million instructions).
bool quick_date(std::string_view value, MatchDate* out)
{
    auto number = [](std::string_view s, size_t most, int* v) {
        if (s.empty() || s.size() > most)
            return false;
        *v = 0;
        for (char c : s) {
            if (c < '0' || c > '9')
                return false;
            *v = *v * 10 + (c - '0');
        }
        return true;
    };
    std::string_view part[4];
    size_t parts = 0;
    for (size_t i = 0; i <= value.size();) {
        size_t j = value.find(' ', i);
        if (j == std::string_view::npos)
            j = value.size();
        if (j == i || parts == 4)
            return false;
        part[parts++] = value.substr(i, j - i);
        i = j + 1;
    }
    DateKind kind = DateKind::exact;
    size_t at = 0;
    if (part[0] == "ABT" || part[0] == "BEF" || part[0] == "AFT") {
        kind = part[0] == "ABT" ? DateKind::about : part[0] == "BEF" ? DateKind::before : DateKind::after;
        at = 1;
    }
    size_t n = parts - at;
    if (n < 1 || n > 3)
        return false;
    int year = 0, month = 0, day = 0;
    if (!number(part[parts - 1], 4, &year))
        return false;
    if (n == 3 && !number(part[at], 2, &day))
        return false;
    if (n >= 2) {
        std::string_view m = part[parts - 2];
        if (m.size() != 3)
            return false;
        std::string word(3, ' ');
        for (size_t i = 0; i < 3; ++i) {
            if (m[i] < 'A' || m[i] > 'Z')
                return false;
            word[i] = static_cast<char>(m[i] - 'A' + 'a');
        }
        month = date_month_of(word, DateCalendar::gregorian);
        if (month == 0)
            return false;
    }
    *out = as_date(make(year, month, day), kind);
    out->swappable = false;
    return true;
}

}  // namespace

MatchDate match_parse_date(std::string_view value)
{
    MatchDate quick;
    if (quick_date(value, &quick))
        return quick;
    // A calendar escape becomes its word (@#DFRENCH R@ -> FRENCH_R); a date
    // phrase in brackets carries nothing we compare.
    std::string text;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value.compare(i, 3, "@#D") == 0) {
            size_t close = value.find('@', i + 3);
            if (close == std::string_view::npos)
                break;
            std::string name(value.substr(i + 3, close - i - 3));
            std::erase(name, ' ');
            std::erase(name, '_');
            text += ' ' + name + ' ';
            i = close;
            continue;
        }
        if (value[i] == '(')
            break;
        text += value[i] == '_' ? ' ' : value[i];
    }
    // FRENCH_R: the underscore went to a blank; join the word again.
    for (size_t at; (at = text.find("FRENCH R")) != std::string::npos;)
        text.replace(at, 8, "FRENCHR");
    std::vector<DateToken> t = date_tokens_of(text);
    struct {
        MatchDate date;
        bool swappable;
    } out{MatchDate{}, false};
    auto result = [&out] {
        out.date.swappable = out.swappable;
        return out.date;
    };
    if (t.empty() || t.size() > 16)
        return result();
    const std::string& head = t[0].kind == DateToken::word ? t[0].text : std::string();
    auto one = [&](size_t from, DateKind kind) {
        Single s = single(t, from, t.size());
        out.date = as_date(s, kind);
        out.swappable = s.swappable && (kind == DateKind::exact || kind == DateKind::about);
        return result();
    };
    if (t.size() == 1 && t[0].kind == DateToken::span) {  // 1840-1845
        std::vector<std::string_view> p = date_parts_of(t[0].text, '-');
        int lo = std::stoi(std::string(p[0])), hi = std::stoi(std::string(p[1]));
        if (lo > 0 && hi >= lo)
            out.date = spanning(make(lo, 0, 0), make(hi, 0, 0));
        return result();
    }
    if (date_is_about(head))
        return one(1, DateKind::about);
    if (date_is_before(head))
        return one(1, DateKind::before);
    if (date_is_after(head))
        return one(1, DateKind::after);
    if (head == "int")
        return one(1, DateKind::exact);
    if (head == "to" || head == "bis")
        return one(1, DateKind::before);
    if (date_is_between(head) || head == "from" || head == "von" || head == "vom") {
        bool from = !date_is_between(head);
        size_t sep = from ? find(t, 1, [](const std::string& w) { return date_word_in(w, {"to", "bis"}); })
                          : find(t, 1, date_is_and);
        Single a = single(t, 1, sep);
        if (sep == t.size()) {
            if (from)
                out.date = as_date(a, DateKind::after);
            return result();
        }
        out.date = spanning(a, single(t, sep + 1, t.size()));
        return result();
    }
    size_t start = head == "either" ? 1 : 0;
    size_t sep = find(t, start, date_is_or);
    if (sep < t.size()) {  // EITHER 1705 OR 1706, 1705 or 1706
        out.date = spanning(single(t, start, sep), single(t, sep + 1, t.size()));
        return result();
    }
    return one(start, DateKind::exact);
}
