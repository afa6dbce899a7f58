// Phonetic codes of folded names: American Soundex and Daitch-Mokotoff, the
// codes blocking files persons under and the surname comparison reads.
//
// Written here because no library on our machines has them.
#include "normalise.h"

#include <algorithm>
#include <string>
#include <vector>

// ---- Soundex ----

static char soundex_digit(char c)
{
    switch (c) {
    case 'b': case 'f': case 'p': case 'v': return '1';
    case 'c': case 'g': case 'j': case 'k': case 'q': case 's': case 'x': case 'z': return '2';
    case 'd': case 't': return '3';
    case 'l': return '4';
    case 'm': case 'n': return '5';
    case 'r': return '6';
    case 'h': case 'w': return 'h';  // transparent: letters around it with one code join
    default: return '0';             // vowels and y separate equal codes
    }
}

std::string match_soundex(std::string_view name)
{
    std::string code;
    char last = 0;
    for (char c : name) {
        if (c < 'a' || c > 'z')
            continue;
        char d = soundex_digit(c);
        if (code.empty()) {
            code += static_cast<char>(c - 'a' + 'A');
            last = d;
            continue;
        }
        if (d == 'h')
            continue;
        if (d != '0' && d != last)
            code += d;
        last = d;
        if (code.size() == 4)
            break;
    }
    if (!code.empty())
        code.resize(4, '0');
    return code;
}

// ---- Daitch-Mokotoff ----

// One rule: a letter group and its code at the start of the name, before a
// vowel, and elsewhere ("-" = not coded). Some groups have a second reading
// (CH as in German or as in Polish): alt holds its three codes, or null.
struct DmRule {
    const char* group;
    const char* codes[3];
    const char* alt[3];
};

// Longest groups first within each letter, so the first rule that fits wins.
static const DmRule kDmRules[] = {
    {"ai", {"0", "1", "-"}, {}}, {"aj", {"0", "1", "-"}, {}}, {"ay", {"0", "1", "-"}, {}},
    {"au", {"0", "7", "-"}, {}}, {"a", {"0", "-", "-"}, {}},
    {"b", {"7", "7", "7"}, {}},
    {"chs", {"5", "54", "54"}, {}}, {"ch", {"5", "5", "5"}, {"4", "4", "4"}},
    {"ck", {"5", "5", "5"}, {"45", "45", "45"}},
    {"csz", {"4", "4", "4"}, {}}, {"czs", {"4", "4", "4"}, {}},
    {"cz", {"4", "4", "4"}, {}}, {"cs", {"4", "4", "4"}, {}},
    {"c", {"5", "5", "5"}, {"4", "4", "4"}},
    {"drz", {"4", "4", "4"}, {}}, {"drs", {"4", "4", "4"}, {}},
    {"dsh", {"4", "4", "4"}, {}}, {"dsz", {"4", "4", "4"}, {}}, {"ds", {"4", "4", "4"}, {}},
    {"dzh", {"4", "4", "4"}, {}}, {"dzs", {"4", "4", "4"}, {}}, {"dz", {"4", "4", "4"}, {}},
    {"dt", {"3", "3", "3"}, {}}, {"d", {"3", "3", "3"}, {}},
    {"ei", {"0", "1", "-"}, {}}, {"ej", {"0", "1", "-"}, {}}, {"ey", {"0", "1", "-"}, {}},
    {"eu", {"1", "1", "-"}, {}}, {"e", {"0", "-", "-"}, {}},
    {"fb", {"7", "7", "7"}, {}}, {"f", {"7", "7", "7"}, {}},
    {"g", {"5", "5", "5"}, {}},
    {"h", {"5", "5", "-"}, {}},
    {"ia", {"1", "-", "-"}, {}}, {"ie", {"1", "-", "-"}, {}}, {"io", {"1", "-", "-"}, {}},
    {"iu", {"1", "-", "-"}, {}}, {"i", {"0", "-", "-"}, {}},
    {"j", {"1", "1", "1"}, {"4", "4", "4"}},
    {"ks", {"5", "54", "54"}, {}}, {"kh", {"5", "5", "5"}, {}}, {"k", {"5", "5", "5"}, {}},
    {"l", {"8", "8", "8"}, {}},
    {"mn", {"66", "66", "66"}, {}}, {"m", {"6", "6", "6"}, {}},
    {"nm", {"66", "66", "66"}, {}}, {"n", {"6", "6", "6"}, {}},
    {"oi", {"0", "1", "-"}, {}}, {"oj", {"0", "1", "-"}, {}}, {"oy", {"0", "1", "-"}, {}},
    {"o", {"0", "-", "-"}, {}},
    {"pf", {"7", "7", "7"}, {}}, {"ph", {"7", "7", "7"}, {}}, {"p", {"7", "7", "7"}, {}},
    {"q", {"5", "5", "5"}, {}},
    {"rz", {"94", "94", "94"}, {"4", "4", "4"}}, {"rs", {"94", "94", "94"}, {"4", "4", "4"}},
    {"r", {"9", "9", "9"}, {}},
    {"schtsch", {"2", "4", "4"}, {}}, {"schtsh", {"2", "4", "4"}, {}},
    {"schtch", {"2", "4", "4"}, {}}, {"shtch", {"2", "4", "4"}, {}},
    {"shtsh", {"2", "4", "4"}, {}}, {"stsch", {"2", "4", "4"}, {}},
    {"schd", {"2", "43", "43"}, {}}, {"scht", {"2", "43", "43"}, {}},
    {"shch", {"2", "4", "4"}, {}}, {"stch", {"2", "4", "4"}, {}}, {"strz", {"2", "4", "4"}, {}},
    {"strs", {"2", "4", "4"}, {}}, {"stsh", {"2", "4", "4"}, {}}, {"szcz", {"2", "4", "4"}, {}},
    {"szcs", {"2", "4", "4"}, {}},
    {"sch", {"4", "4", "4"}, {}}, {"sht", {"2", "43", "43"}, {}}, {"szt", {"2", "43", "43"}, {}},
    {"shd", {"2", "43", "43"}, {}}, {"szd", {"2", "43", "43"}, {}},
    {"sh", {"4", "4", "4"}, {}}, {"sc", {"2", "4", "4"}, {}}, {"st", {"2", "43", "43"}, {}},
    {"sd", {"2", "43", "43"}, {}}, {"sz", {"4", "4", "4"}, {}}, {"s", {"4", "4", "4"}, {}},
    {"ttsch", {"4", "4", "4"}, {}}, {"tsch", {"4", "4", "4"}, {}}, {"ttch", {"4", "4", "4"}, {}},
    {"ttsz", {"4", "4", "4"}, {}}, {"tch", {"4", "4", "4"}, {}}, {"trz", {"4", "4", "4"}, {}},
    {"trs", {"4", "4", "4"}, {}}, {"tsh", {"4", "4", "4"}, {}}, {"tts", {"4", "4", "4"}, {}},
    {"ttz", {"4", "4", "4"}, {}}, {"tzs", {"4", "4", "4"}, {}}, {"tsz", {"4", "4", "4"}, {}},
    {"th", {"3", "3", "3"}, {}}, {"ts", {"4", "4", "4"}, {}}, {"tc", {"4", "4", "4"}, {}},
    {"tz", {"4", "4", "4"}, {}}, {"t", {"3", "3", "3"}, {}},
    {"ui", {"0", "1", "-"}, {}}, {"uj", {"0", "1", "-"}, {}}, {"uy", {"0", "1", "-"}, {}},
    {"ue", {"0", "-", "-"}, {}}, {"u", {"0", "-", "-"}, {}},
    {"v", {"7", "7", "7"}, {}},
    {"w", {"7", "7", "7"}, {}},
    {"x", {"5", "54", "54"}, {}},
    {"y", {"1", "-", "-"}, {}},
    {"zhdzh", {"2", "4", "4"}, {}}, {"zdzh", {"2", "4", "4"}, {}}, {"zsch", {"4", "4", "4"}, {}},
    {"zdz", {"2", "4", "4"}, {}}, {"zhd", {"2", "43", "43"}, {}}, {"zsh", {"4", "4", "4"}, {}},
    {"zd", {"2", "43", "43"}, {}}, {"zh", {"4", "4", "4"}, {}}, {"zs", {"4", "4", "4"}, {}},
    {"z", {"4", "4", "4"}, {}},
};

static bool dm_vowel(char c)
{
    return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u' || c == 'y';
}

static const DmRule* dm_rule_at(std::string_view name, size_t pos)
{
    for (const DmRule& rule : kDmRules) {
        std::string_view group(rule.group);
        if (group[0] == name[pos] && name.substr(pos, group.size()) == group)
            return &rule;
    }
    return nullptr;
}

// One branch of the coding: the digits so far and the last code appended,
// which a following equal code does not repeat (a vowel in between resets it).
struct DmBranch {
    std::string digits;
    std::string last;
};

static void dm_append(DmBranch* branch, const char* code, bool force)
{
    std::string_view c = code[0] == '-' ? std::string_view() : std::string_view(code);
    bool append = force || branch->last.empty() || branch->last != c;
    if (append && !c.empty() && branch->digits.size() < 6)
        branch->digits.append(c.substr(0, 6 - branch->digits.size()));
    branch->last = std::string(c);
}

std::vector<uint32_t> match_daitch_mokotoff(std::string_view name)
{
    std::string letters;
    for (char c : name)
        if (c >= 'a' && c <= 'z')
            letters += c;
    std::vector<uint32_t> result;
    if (letters.empty())
        return result;
    std::vector<DmBranch> branches(1);
    size_t pos = 0;
    while (pos < letters.size()) {
        const DmRule* rule = dm_rule_at(letters, pos);
        size_t len = rule ? std::string_view(rule->group).size() : 1;
        if (!rule) {  // no rule for this letter (none in a-z), pass over it
            pos += len;
            continue;
        }
        size_t next = pos + len;
        int column = pos == 0 ? 0 : (next < letters.size() && dm_vowel(letters[next]) ? 1 : 2);
        bool force = std::string_view(rule->group) == "mn" || std::string_view(rule->group) == "nm";
        std::vector<DmBranch> grown;
        for (const DmBranch& b : branches) {
            DmBranch first = b;
            dm_append(&first, rule->codes[column], force);
            grown.push_back(first);
            if (rule->alt[0] && grown.size() < MATCH_DM_MAX_CODES * 2) {
                DmBranch second = b;
                dm_append(&second, rule->alt[column], force);
                grown.push_back(second);
            }
        }
        // Two branches alike in digits and last code go on alike: one is
        // kept, the first (a run of letters with alternatives, "jjjj",
        // would otherwise fork them at each letter to the name's end).
        branches.clear();
        for (DmBranch& b : grown)
            if (std::none_of(branches.begin(), branches.end(), [&b](const DmBranch& k) {
                    return k.digits == b.digits && k.last == b.last;
                }))
                branches.push_back(std::move(b));
        pos = next;
        // A branch of six digits takes no more: once all are, the letters
        // left change nothing (a long name would otherwise fork its
        // branches for each letter to its end).
        if (std::all_of(branches.begin(), branches.end(), [](const DmBranch& b) { return b.digits.size() >= 6; }))
            break;
    }
    for (DmBranch& b : branches) {
        b.digits.resize(6, '0');
        result.push_back(static_cast<uint32_t>(std::stoul(b.digits)));
    }
    std::sort(result.begin(), result.end());
    result.erase(std::unique(result.begin(), result.end()), result.end());
    if (result.size() > MATCH_DM_MAX_CODES)
        result.resize(MATCH_DM_MAX_CODES);
    return result;
}

