// The words and tokens of a DATE value (date_words.h): the month names and
// their abbreviations of each language from ICU's locale data (taken when
// match is built), GEDCOM's own month codes, the qualifiers and connecting
// words, and the chunks of a value cut into words and numbers.
#include "date_words.h"
#include "normalise.h"

#include <array>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

// ---- Words ----

// Month words, folded (match_fold) and without their periods: ICU's for
// each language we read (date_icu_month_names); then GEDCOM's own and the
// spellings exports use that CLDR does not list. A word that two languages
// give to different months is left out.
static const std::unordered_map<std::string, int>& month_words()
{
    static std::unordered_map<std::string, int> table;
    static std::once_flag built;
    std::call_once(built, [] {
        std::unordered_map<std::string, int> found;
        std::unordered_map<std::string, bool> clash;
        auto add = [&](const std::string& word, int month) {
            if (word.empty())
                return;
            auto [it, fresh] = found.emplace(word, month);
            if (!fresh && it->second != month)
                clash[word] = true;
        };
        for (size_t i = 0; i < date_icu_month_name_count; ++i) {
            std::string folded = match_fold(date_icu_month_names[i].utf8);
            std::erase(folded, ' ');
            add(folded, date_icu_month_names[i].month);
        }
        static const char* const extra[12] = {
            "jan januar janvier jaenner", "feb febr fevrier", "mar maerz mrz marts mars",
            "apr", "may mai mei maj", "jun juin", "jul juil", "aug aout",
            "sep sept setiembre", "oct okt", "nov", "dec dez des"};
        for (int m = 0; m < 12; ++m) {
            std::string_view row(extra[m]);
            for (size_t i = 0; i < row.size();) {
                size_t j = std::min(row.find(' ', i), row.size());
                add(std::string(row.substr(i, j - i)), m + 1);
                i = j + 1;
            }
        }
        for (auto& [word, month] : found)
            if (!clash.count(word))
                table.emplace(word, month);
    });
    return table;
}

int date_month_of(const std::string& word, DateCalendar calendar)
{
    // GEDCOM's month codes of the Hebrew and French Republican calendars.
    static const char* const hebrew[] = {"tsh", "csh", "ksl", "tvt", "shv", "adr", "ads",
                                         "nsn", "iyr", "svn", "tmz", "aav", "ell"};
    static const char* const french[] = {"vend", "brum", "frim", "nivo", "pluv", "vent", "germ",
                                         "flor", "prai", "mess", "ther", "fruc", "comp"};
    if (calendar == DateCalendar::hebrew || calendar == DateCalendar::french) {
        const char* const* names = calendar == DateCalendar::hebrew ? hebrew : french;
        for (int m = 0; m < 13; ++m)
            if (word == names[m])
                return m + 1;
        return 0;
    }
    auto it = month_words().find(word);
    return it == month_words().end() ? 0 : it->second;
}

bool date_word_in(const std::string& word, std::initializer_list<const char*> words)
{
    for (const char* w : words)
        if (word == w)
            return true;
    return false;
}

// Qualifiers, in GEDCOM's words and in the languages whose months we read.
bool date_is_about(const std::string& w)
{
    return date_word_in(w, {"abt", "about", "circa", "ca", "c", "approx", "approximately", "around", "est",
                           "estimated", "cal", "calculated", "um", "etwa", "ungefahr", "vers", "env",
                           "environ", "omstreeks", "omtrent", "ong", "ongeveer", "hacia", "aprox",
                           "verso", "intorno", "omkring", "cirka", "ungefar", "unge"});
}
bool date_is_before(const std::string& w)
{
    return date_word_in(w, {"bef", "before", "vor", "avant", "voor", "antes", "prima", "fore", "innan"});
}
bool date_is_after(const std::string& w)
{
    return date_word_in(w, {"aft", "after", "nach", "apres", "na", "despues", "dopo", "efter"});
}
bool date_is_between(const std::string& w)
{
    return date_word_in(w, {"bet", "btw", "between", "zwischen", "entre", "tussen", "tra", "mellan", "mellem"});
}
bool date_is_and(const std::string& w)
{
    return date_word_in(w, {"and", "und", "et", "en", "y", "e", "och", "og"});
}
bool date_is_or(const std::string& w) { return date_word_in(w, {"or", "oder", "ou", "o", "eller"}); }
// Words between the parts of a date that carry nothing: "12th of December",
// "12 de marzo de 1842", "le 1er mai", "den 12. März".
bool date_is_filler(const std::string& w)
{
    return date_word_in(w, {"de", "del", "of", "the", "le", "den", "der", "am", "il", "el", "th", "st",
                           "nd", "rd", "er", "on"});
}

// ---- Tokens ----

bool date_digits(std::string_view s, size_t lo, size_t hi)
{
    if (s.empty() || lo < 1 || hi > 4 || s.size() < lo || s.size() > hi)
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// The parts of a chunk separated by sep (one kind of separator throughout).
std::vector<std::string_view> date_parts_of(std::string_view chunk, char sep)
{
    std::vector<std::string_view> parts;
    size_t i = 0;
    while (true) {
        size_t j = chunk.find(sep, i);
        parts.push_back(chunk.substr(i, j == std::string_view::npos ? std::string_view::npos : j - i));
        if (j == std::string_view::npos)
            return parts;
        i = j + 1;
    }
}

static void add_chunk(std::string_view chunk, std::vector<DateToken>* out)
{
    // 19/08/1990, 19.08.1990, 1990-08-19: one token, read as a whole later.
    for (char sep : {'/', '.', '-'}) {
        std::vector<std::string_view> p = date_parts_of(chunk, sep);
        if (p.size() == 3 && date_digits(p[0], 1, 4) && date_digits(p[1], 1, 2) && date_digits(p[2], 1, 4)) {
            out->push_back({DateToken::numeric, std::string(chunk)});
            return;
        }
        if (p.size() == 2 && sep == '/' && date_digits(p[0], 3, 4) && date_digits(p[1], 1, 2)) {
            out->push_back({DateToken::dual, std::string(chunk)});
            return;
        }
        if (p.size() == 2 && sep == '-' && date_digits(p[0], 3, 4) && date_digits(p[1], 3, 4)) {
            out->push_back({DateToken::span, std::string(chunk)});
            return;
        }
    }
    if (chunk == "&") {
        out->push_back({DateToken::word, "and"});
        return;
    }
    if (chunk == "~") {
        out->push_back({DateToken::word, "abt"});
        return;
    }
    // Runs of digits and of everything else: 21MAR1900 is 21 MAR 1900, 1. is 1.
    size_t i = 0;
    while (i < chunk.size()) {
        bool number = chunk[i] >= '0' && chunk[i] <= '9';
        size_t j = i;
        while (j < chunk.size() && (chunk[j] >= '0' && chunk[j] <= '9') == number)
            ++j;
        std::string_view run = chunk.substr(i, j - i);
        if (number) {
            if (run.size() <= 4)
                out->push_back({DateToken::number, std::string(run), std::stoi(std::string(run))});
            else
                out->push_back({DateToken::word, "?"});  // no date has such a number
        } else {
            std::string folded = match_fold(run);  // B.C. -> "b c", Abt. -> "abt"
            std::erase(folded, ' ');
            if (!folded.empty())
                out->push_back({DateToken::word, folded});
        }
        i = j;
    }
}

std::vector<DateToken> date_tokens_of(std::string_view text)
{
    std::vector<DateToken> out;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == ','))
            ++i;
        size_t j = i;
        while (j < text.size() && text[j] != ' ' && text[j] != '\t' && text[j] != ',')
            ++j;
        if (j > i)
            add_chunk(text.substr(i, j - i), &out);
        i = j;
    }
    return out;
}
