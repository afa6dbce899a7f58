// Names: folding to plain lower-case letters, the parts of a GEDCOM NAME, our
// table of given-name variants, and the phonetic codes and string similarity
// that the blocking and the scoring use.
//
// Folding is ICU's; Soundex, Daitch-Mokotoff and Jaro-Winkler are written here
// because no library on our machines has them.
#include "match.h"

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

// ---- Folding ----

// One transliterator for the whole run: building it costs milliseconds, using
// it microseconds. Any-Latin turns other scripts into Latin letters,
// Latin-ASCII strips diacritics and spells out letters such as ß, ø and æ.
static icu::Transliterator* folding_transliterator()
{
    static std::unique_ptr<icu::Transliterator> instance;
    static bool tried = false;
    if (!tried) {
        tried = true;
        UErrorCode status = U_ZERO_ERROR;
        instance.reset(icu::Transliterator::createInstance(
            "Any-Latin; Latin-ASCII; Any-Lower", UTRANS_FORWARD, status));
        if (U_FAILURE(status))
            instance.reset();
    }
    return instance.get();
}

static bool is_ascii_letter(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Keeps letters (lowered), turns every run of other characters into one blank,
// and drops apostrophes inside words (O'Brien -> obrien).
static std::string keep_letters(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    bool gap = false;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (is_ascii_letter(c)) {
            if (gap && !out.empty())
                out += ' ';
            gap = false;
            out += static_cast<char>(c | 0x20);
        } else if (c == '\'' && !out.empty() && i + 1 < text.size()
                   && is_ascii_letter(static_cast<unsigned char>(text[i + 1])) && !gap) {
            continue;
        } else {
            gap = true;
        }
    }
    return out;
}

// Latin letters with diacritics (U+0080..U+024F) are most of what our names
// hold beyond ASCII; each is folded once through the transliterator into this
// table, so a name needs no call into ICU unless it holds another script.
// (bench/match/run.sh, 100 000 persons per side: reading both databases
// took 2.1 s with a transliterator call per new name, 1.4 s with the table.)
static constexpr char32_t LATIN_TABLE_END = 0x250;

static const std::vector<std::string>& latin_table()
{
    static std::vector<std::string> table;
    if (table.empty()) {
        table.resize(LATIN_TABLE_END);
        icu::Transliterator* fold = folding_transliterator();
        for (char32_t c = 0x80; c < LATIN_TABLE_END; ++c) {
            icu::UnicodeString text(static_cast<UChar32>(c));
            if (fold)
                fold->transliterate(text);
            text.toUTF8String(table[c]);
        }
    }
    return table;
}

// The next code point of UTF-8 text at *i, or -1 for a malformed byte.
static int32_t next_code_point(std::string_view s, size_t* i)
{
    unsigned char c = static_cast<unsigned char>(s[(*i)++]);
    if (c < 0x80)
        return c;
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
    if (extra < 0)
        return -1;
    int32_t cp = c & (0x3F >> extra);
    for (int k = 0; k < extra; ++k) {
        if (*i >= s.size() || (static_cast<unsigned char>(s[*i]) & 0xC0) != 0x80)
            return -1;
        cp = (cp << 6) | (static_cast<unsigned char>(s[(*i)++]) & 0x3F);
    }
    return cp;
}

std::string match_fold(std::string_view utf8)
{
    bool ascii = std::all_of(utf8.begin(), utf8.end(),
                             [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii)
        return keep_letters(utf8);
    const std::vector<std::string>& table = latin_table();
    std::string latin;
    latin.reserve(utf8.size());
    bool other = false;
    for (size_t i = 0; i < utf8.size() && !other;) {
        int32_t cp = next_code_point(utf8, &i);
        if (cp < 0x80 && cp >= 0)
            latin += static_cast<char>(cp);
        else if (cp >= 0x80 && cp < static_cast<int32_t>(LATIN_TABLE_END))
            latin += table[static_cast<size_t>(cp)];
        else if (cp >= 0x300 && cp < 0x370)
            continue;  // a combining mark after its letter: the letter stays
        else
            other = true;
    }
    icu::Transliterator* fold = folding_transliterator();
    if (!other || !fold)
        return keep_letters(latin);
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(
        icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    {
        // One transliterator serves all threads, one at a time: names in
        // other scripts are few, and a clone per thread costs milliseconds.
        static std::mutex lock;
        std::lock_guard<std::mutex> hold(lock);
        fold->transliterate(text);
    }
    std::string folded;
    text.toUTF8String(folded);
    return keep_letters(folded);
}

// ---- Parts of a name ----

// Words that stand for "name not known" and must not make two strangers agree.
static bool is_placeholder(std::string_view folded)
{
    static const char* const words[] = {"nn", "n n", "unknown", "unk", "unbekannt",
                                        "inconnu", "x", "xx", "xxx"};
    for (const char* w : words)
        if (folded == w)
            return true;
    return false;
}

// Titles that some researchers write into the given names and others leave out.
static bool is_title(std::string_view word)
{
    static const char* const words[] = {"mr", "mrs", "miss", "ms", "dr", "rev", "sir",
                                        "lady", "capt", "col", "lt", "sgt", "hon"};
    for (const char* w : words)
        if (word == w)
            return true;
    return false;
}

static std::string drop_titles(const std::string& given)
{
    std::string out;
    size_t i = 0;
    while (i < given.size()) {
        size_t j = given.find(' ', i);
        if (j == std::string::npos)
            j = given.size();
        std::string_view word(given.data() + i, j - i);
        if (!is_title(word)) {
            if (!out.empty())
                out += ' ';
            out += word;
        }
        i = j + 1;
    }
    return out;
}

NameParts match_split_name(std::string_view name)
{
    NameParts parts;
    size_t open = name.find('/');
    if (open == std::string_view::npos) {
        parts.given = match_fold(name);
    } else {
        size_t close = name.find('/', open + 1);
        std::string_view surname = close == std::string_view::npos
                                       ? name.substr(open + 1)
                                       : name.substr(open + 1, close - open - 1);
        parts.given = match_fold(name.substr(0, open));
        parts.surname = match_fold(surname);
    }
    parts.given = drop_titles(parts.given);
    if (is_placeholder(parts.given))
        parts.given.clear();
    if (is_placeholder(parts.surname))
        parts.surname.clear();
    return parts;
}

// ---- Given-name variants ----

// Each row is one name as researchers write it in several languages, short
// forms and nicknames; the first word is the common form. A word belongs to
// one row only. Sex is not encoded: the scoring checks sex on its own.
static const char* const kGivenVariants[] = {
    "abigail abby abbie nabby",
    "agnes agnete agnese inez ines",
    "albert albrecht alberto bert",
    "alexander alex alexandre alessandro alejandro sandy sasha aleksander",
    "alexandra alexandrine",
    "alfred alf alfie alfredo",
    "alice alicia alys alisa",
    "andrew andreas andre andrea andres andrzej andy drew",
    "anne ann anna annie anita nancy nan annette anneke anja",
    "anthony antony anton antonio antoine tony",
    "antoinette antonia",
    "arthur artur art",
    "barbara barb babs barbra",
    "bartholomew bartholomaus bart",
    "benjamin ben benny benji",
    "bernard bernhard bernardo bernd barney",
    "bridget brigitte brigid birgit bridgette biddy",
    "caspar kaspar casper jasper gaspard gaspare",
    "caroline carolina carol carole karoline lina",
    "catherine katherine katharine catharine katharina catharina katarina katrina katrin "
    "kathrin catrin kathryn kathleen cathy kathy kate katie katy kitty kathe kaethe "
    "caterina catalina ekaterina",
    "charles karl carl carlos carlo charlie chuck",
    "charlotte lotte lottie carlotta",
    "christian christiaan kristian christen karsten",
    "christina christine kristina kirsten kerstin kirstin christiane tina",
    "christopher kristoffer christoph cristoforo kit",
    "conrad konrad kurt",
    "cornelius cornelis kees neil",
    "daniel dan danny daniele",
    "david dave davey davide",
    "deborah debora debbie deb",
    "dorothy dorothea dorothee dora dolly dot",
    "edward eduard edouard eduardo edoardo ed eddie ted teddy ned",
    "eleanor elinor eleonora leonora nora ella nell nellie",
    "elizabeth else elisabeth elisabetta elizabet elsbeth elspeth eliza elise elsa elsie liesel "
    "lisbeth liz lizzie lisa beth betty betsy bess bessie isabel isabella isabelle "
    "isobel ilse",
    "emily emilie emilia amelia",
    "emma emme",
    "ernest ernst ernesto ernie",
    "esther ester hester hetty",
    "eva eve evelina",
    "frances francisca franziska fanny",
    "francis franz francois francesco francisco frank frans paco pancho",
    "frederick frederic friedrich federico fritz fred freddy",
    "george georg georges jorge giorgio jurgen joris",
    "gertrude gertrud trude gertie",
    "gustav gustaf gustave gustavo gus",
    "hannah hanna johanna joanna joan jane jana janet jeanette jennet joanne jo",
    "harold harald hal",
    "harriet harriett harriot hattie hatty",
    "helen helena helene ellen elena lena",
    "henry heinrich henri henrik hendrik enrico enrique harry hank heinz",
    "hugh hugo hugues",
    "jacob jakob jacobus jacques giacomo jakub jake",
    "james jim jimmy jamie jaime diego jem",
    "john johann johannes johan jan hans jean juan giovanni ivan jon johnny jack jock "
    "jens janos",
    "joseph josef jose giuseppe joe joey jozef beppe pepe pepa",
    "julia julie julianne juliana juliane",
    "lawrence laurence lorenz lorenzo laurent larry",
    "leonard leonhard leonardo len lenny",
    "louis ludwig lewis luis luigi ludovic lou",
    "louise louisa luise luisa",
    "lucy lucia lucie luzia",
    "magdalena magdalene madeleine madeline magda",
    "margaret margarethe margaretha margarete margarita marguerite margit greta gretchen "
    "grete maggie meg peggy madge marjorie",
    "martha marta marthe patty",
    "martin martinus martino marty",
    "mary maria marie mari mariya marija molly polly mae mamie maja mia",
    "matthew matthias mathias matthaus matteo mateo mattias matt",
    "michael michel michele miguel mikhail michal mike mick mickey",
    "nicholas nicolas nikolaus niklas nicola niccolo nikolai klaus claus nick",
    "olaf olof olov ola",
    "patrick patricio padraig pat paddy",
    "paul paulus pablo paolo pavel pawel",
    "peter pieter pierre pedro pietro piotr petrus pete",
    "philip philipp phillip filip felipe filippo phil",
    "rebecca rebekah rebekka becky",
    "richard ricardo riccardo rick dick richie",
    "robert roberto rupert rob robbie bob bobby",
    "rudolph rudolf rodolfo rudi rudy",
    "samuel sam sammy",
    "sarah sara sally sadie",
    "sophia sophie sofia sofie",
    "stephen steven stefan stephan stefano etienne esteban steve",
    "susan susanna susannah susanne suzanne sue susie",
    "theodore theodor teodoro theo",
    "thomas tomas tommaso tom tommy",
    "vincent vincenzo vicente vinzenz",
    "walter walther gualtiero walt wally",
    "william wilhelm willem guillaume guglielmo guillermo will willy willie bill billy",
};

static const std::unordered_map<std::string_view, std::string_view>& given_table()
{
    static std::unordered_map<std::string_view, std::string_view> table;
    if (table.empty()) {
        for (const char* row : kGivenVariants) {
            std::string_view words(row);
            std::string_view first = words.substr(0, words.find(' '));
            size_t i = 0;
            while (i < words.size()) {
                size_t j = words.find(' ', i);
                if (j == std::string_view::npos)
                    j = words.size();
                table.emplace(words.substr(i, j - i), first);
                i = j + 1;
            }
        }
    }
    return table;
}

void match_names_prepare()
{
    folding_transliterator();
    latin_table();
    given_table();
}

std::string_view match_given_canonical(std::string_view folded)
{
    const auto& table = given_table();
    auto it = table.find(folded);
    return it == table.end() ? folded : it->second;
}

// ---- Surname core ----

// Particles that some writers keep in front of a surname and others drop.
static bool is_particle(std::string_view word)
{
    static const char* const words[] = {"van", "von", "der", "den", "de", "la", "le", "du",
                                        "des", "di", "da", "del", "della", "ten", "ter", "zu",
                                        "af", "al", "el", "st", "saint", "o"};
    for (const char* w : words)
        if (word == w)
            return true;
    return false;
}

std::string match_surname_core(std::string_view surname)
{
    // Keep the last word that is not a particle, and everything after it;
    // "mc" and "mac" join the word after them so McDonald and MacDonald meet.
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < surname.size()) {
        size_t j = surname.find(' ', i);
        if (j == std::string_view::npos)
            j = surname.size();
        if (j > i)
            words.push_back(surname.substr(i, j - i));
        i = j + 1;
    }
    size_t first = 0;
    while (first + 1 < words.size() && is_particle(words[first]))
        ++first;
    std::string core;
    for (size_t k = first; k < words.size(); ++k)
        core += words[k];
    if (core.rfind("mac", 0) == 0 && core.size() > 4)
        core = "mc" + core.substr(3);
    return core;
}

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
        branches.swap(grown);
        pos = next;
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

// ---- Edit distance ----

// Optimal string alignment distance (insertions, deletions, substitutions
// and swaps of neighbours), stopping early above limit: the slips of the pen
// a typist makes.
int match_edit_distance(std::string_view a, std::string_view b, int limit)
{
    if (a.size() > 64 || b.size() > 64)
        return limit + 1;
    int diff = static_cast<int>(a.size()) - static_cast<int>(b.size());
    if (diff > limit || -diff > limit)
        return limit + 1;
    int rows[3][65];
    int* prev2 = rows[0];
    int* prev = rows[1];
    int* cur = rows[2];
    for (size_t j = 0; j <= b.size(); ++j)
        prev[j] = static_cast<int>(j);
    for (size_t i = 1; i <= a.size(); ++i) {
        cur[0] = static_cast<int>(i);
        int best = cur[0];
        for (size_t j = 1; j <= b.size(); ++j) {
            int cost = a[i - 1] == b[j - 1] ? 0 : 1;
            int v = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                v = std::min(v, prev2[j - 2] + 1);
            cur[j] = v;
            best = std::min(best, v);
        }
        if (best > limit)
            return limit + 1;
        std::swap(prev2, prev);
        std::swap(prev, cur);
    }
    return prev[b.size()];
}

// ---- Jaro-Winkler ----

double match_jaro_winkler(std::string_view a, std::string_view b)
{
    if (a.empty() && b.empty())
        return 1.0;
    if (a.empty() || b.empty())
        return 0.0;
    if (a.size() > 64 || b.size() > 64) {  // names are short; keep the flags on the stack
        a = a.substr(0, 64);
        b = b.substr(0, 64);
    }
    size_t window = std::max(a.size(), b.size()) / 2;
    window = window > 0 ? window - 1 : 0;
    bool aFlag[64] = {}, bFlag[64] = {};
    size_t matches = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        size_t lo = i > window ? i - window : 0;
        size_t hi = std::min(b.size(), i + window + 1);
        for (size_t j = lo; j < hi; ++j) {
            if (!bFlag[j] && a[i] == b[j]) {
                aFlag[i] = bFlag[j] = true;
                ++matches;
                break;
            }
        }
    }
    if (matches == 0)
        return 0.0;
    size_t half = 0, j = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        if (!aFlag[i])
            continue;
        while (!bFlag[j])
            ++j;
        if (a[i] != b[j])
            ++half;
        ++j;
    }
    double m = static_cast<double>(matches);
    double t = static_cast<double>(half / 2);
    double jaro = (m / static_cast<double>(a.size()) + m / static_cast<double>(b.size())
                   + (m - t) / m) / 3.0;
    if (jaro <= 0.7)  // Winkler's boost is only for strings that are already alike
        return jaro;
    size_t prefix = 0;
    while (prefix < 4 && prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix])
        ++prefix;
    return jaro + static_cast<double>(prefix) * 0.1 * (1.0 - jaro);
}
