// Dates: a GEDCOM date value read into the years it allows and the precision
// it states. Researchers write the same date as "12 MAR 1842", "MAR 1842",
// "1842", "ABT 1842" or "BET 1840 AND 1845"; the scoring needs to know how sure
// each side is, so nothing is rounded away here.
#include "normalise.h"

#include <cctype>
#include <cstring>

namespace {

struct SingleDate {
    int yearLo = 0;
    int yearHi = 0;
    int month = 0;
    int day = 0;
    bool ok = false;
};

std::vector<std::string> upper_words(std::string_view text)
{
    std::vector<std::string> words;
    std::string word;
    for (char ch : text) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (std::isspace(c) || c == ',') {
            if (!word.empty())
                words.push_back(word);
            word.clear();
        } else {
            word += static_cast<char>(std::toupper(c));
        }
    }
    if (!word.empty())
        words.push_back(word);
    return words;
}

int month_number(const std::string& word)
{
    static const char* const names[12][2] = {
        {"JAN", "JANUARY"}, {"FEB", "FEBRUARY"}, {"MAR", "MARCH"},    {"APR", "APRIL"},
        {"MAY", "MAY"},     {"JUN", "JUNE"},     {"JUL", "JULY"},     {"AUG", "AUGUST"},
        {"SEP", "SEPTEMBER"}, {"OCT", "OCTOBER"}, {"NOV", "NOVEMBER"}, {"DEC", "DECEMBER"}};
    std::string w = word;
    if (!w.empty() && w.back() == '.')
        w.pop_back();
    for (int m = 0; m < 12; ++m)
        if (w == names[m][0] || w == names[m][1] || (m == 8 && w == "SEPT"))
            return m + 1;
    return 0;
}

bool all_digits(std::string_view s)
{
    if (s.empty() || s.size() > 4)
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// "1842" or the dual year "1741/42" (old style / new style).
bool parse_year(const std::string& word, int* lo, int* hi)
{
    size_t slash = word.find('/');
    std::string_view first = std::string_view(word).substr(0, slash);
    if (!all_digits(first))
        return false;
    *lo = *hi = std::stoi(std::string(first));
    if (slash == std::string::npos)
        return *lo > 0;
    std::string_view second = std::string_view(word).substr(slash + 1);
    if (!all_digits(second) || second.size() > 2)
        return false;
    int tail = std::stoi(std::string(second));
    int century = second.size() == 1 ? 10 : 100;
    int next = *lo - *lo % century + tail;
    if (next < *lo)
        next += century;
    *hi = next;
    return *lo > 0 && *hi - *lo <= 1;
}

// [day] [month] year, with an optional "B.C." that we cannot compare.
SingleDate parse_single(const std::vector<std::string>& w, size_t begin, size_t end)
{
    SingleDate d;
    if (begin >= end)
        return d;
    if (end - begin >= 2 && (w[end - 1] == "B.C." || w[end - 1] == "BC"))
        return d;
    // An ISO date 1842-03-12, which some programs write although GEDCOM does not.
    if (end - begin == 1 && w[begin].size() == 10 && w[begin][4] == '-' && w[begin][7] == '-') {
        const std::string& s = w[begin];
        if (all_digits(s.substr(0, 4)) && all_digits(s.substr(5, 2)) && all_digits(s.substr(8, 2))) {
            d.yearLo = d.yearHi = std::stoi(s.substr(0, 4));
            d.month = std::stoi(s.substr(5, 2));
            d.day = std::stoi(s.substr(8, 2));
            d.ok = d.month >= 1 && d.month <= 12 && d.day >= 1 && d.day <= 31 && d.yearLo > 0;
            if (!d.ok)
                d = SingleDate();
            return d;
        }
    }
    if (!parse_year(w[end - 1], &d.yearLo, &d.yearHi))
        return d;
    size_t n = end - begin;
    if (n == 1) {
        d.ok = true;
    } else if (n == 2) {
        d.month = month_number(w[begin]);
        d.ok = d.month != 0;
    } else if (n == 3) {
        d.month = month_number(w[begin + 1]);
        if (all_digits(w[begin]) && w[begin].size() <= 2)
            d.day = std::stoi(w[begin]);
        d.ok = d.month != 0 && d.day >= 1 && d.day <= 31;
    }
    if (!d.ok)
        d = SingleDate();
    return d;
}

size_t find_word(const std::vector<std::string>& w, size_t from, const char* word)
{
    for (size_t i = from; i < w.size(); ++i)
        if (w[i] == word)
            return i;
    return w.size();
}

MatchDate make_date(const SingleDate& d, DateKind kind)
{
    MatchDate out{};
    if (!d.ok)
        return out;
    out.yearLo = static_cast<int16_t>(d.yearLo);
    out.yearHi = static_cast<int16_t>(d.yearHi);
    if (kind == DateKind::exact || kind == DateKind::about) {
        out.month = static_cast<int8_t>(d.month);
        out.day = static_cast<int8_t>(d.day);
    }
    out.kind = kind;
    return out;
}

}  // namespace

MatchDate match_parse_date(std::string_view value)
{
    // A calendar escape (@#DJULIAN@) and a date phrase in brackets carry no
    // year we could compare; drop them.
    std::string text(value);
    size_t esc = text.find("@#");
    if (esc != std::string::npos) {
        size_t close = text.find('@', esc + 2);
        text.erase(esc, close == std::string::npos ? std::string::npos : close - esc + 1);
    }
    size_t bracket = text.find('(');
    if (bracket != std::string::npos)
        text.erase(bracket);
    std::vector<std::string> w = upper_words(text);
    if (w.empty() || w.size() > 12)
        return MatchDate{};
    const std::string& head = w[0];
    if (head == "ABT" || head == "EST" || head == "CAL" || head == "ABOUT" || head == "CIRCA"
        || head == "CA" || head == "CA." || head == "C." || head == "ABT.")
        return make_date(parse_single(w, 1, w.size()), DateKind::about);
    if (head == "BEF" || head == "BEFORE" || head == "BEF.")
        return make_date(parse_single(w, 1, w.size()), DateKind::before);
    if (head == "AFT" || head == "AFTER" || head == "AFT.")
        return make_date(parse_single(w, 1, w.size()), DateKind::after);
    if (head == "INT")
        return make_date(parse_single(w, 1, w.size()), DateKind::exact);
    if (head == "BET" || head == "FROM") {
        size_t sep = find_word(w, 1, head == "BET" ? "AND" : "TO");
        SingleDate a = parse_single(w, 1, sep);
        if (sep == w.size())
            return head == "FROM" ? make_date(a, DateKind::after) : MatchDate{};
        SingleDate b = parse_single(w, sep + 1, w.size());
        if (!a.ok || !b.ok)
            return MatchDate{};
        MatchDate out{};
        out.yearLo = static_cast<int16_t>(a.yearLo < b.yearLo ? a.yearLo : b.yearLo);
        out.yearHi = static_cast<int16_t>(a.yearHi > b.yearHi ? a.yearHi : b.yearHi);
        out.kind = DateKind::range;
        if (out.yearLo == out.yearHi && a.month == b.month && a.day == b.day) {
            out.month = static_cast<int8_t>(a.month);
            out.day = static_cast<int8_t>(a.day);
            out.kind = DateKind::exact;
        }
        return out;
    }
    if (head == "TO")
        return make_date(parse_single(w, 1, w.size()), DateKind::before);
    return make_date(parse_single(w, 0, w.size()), DateKind::exact);
}
