// Names as real trees write them: the parts of a NAME, romanisation keys,
// consonant skeletons of names in Hebrew and Arabic script, and the stable
// identifiers beside a person. ICU folds the letters and transliterates
// other scripts (match_fold, and letter by letter for the skeletons); our own
// rules take over where no library has one: which words of a NAME are
// titles, epithets, regnal numbers and designations, the classes of sound
// that survive transliteration, the letters romanisation systems write
// differently, and the forms of stable identifiers.
#include "normalise.h"

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>
#include <mutex>


namespace {

std::vector<std::string_view> words_of(std::string_view s)
{
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && s[i] == ' ')
            ++i;
        size_t j = i;
        while (j < s.size() && s[j] != ' ')
            ++j;
        if (j > i)
            words.push_back(s.substr(i, j - i));
        i = j;
    }
    return words;
}

std::string joined(const std::vector<std::string_view>& words, size_t from = 0,
                   size_t to = std::string::npos)
{
    std::string out;
    for (size_t i = from; i < words.size() && i < to; ++i) {
        if (!out.empty())
            out += ' ';
        out += words[i];
    }
    return out;
}

// The words as views, their lengths known when compiled: a NAME's words are
// looked up in these lists for every distinct given name of the load.
bool one_of(std::string_view word, std::initializer_list<std::string_view> words)
{
    for (std::string_view w : words)
        if (word == w)
            return true;
    return false;
}

// Titles of address, rank and office that trees write into a name and others
// leave out; "Infanta" and "Duke" alike.
bool is_title(std::string_view w)
{
    return one_of(w, {"mr", "mrs", "miss", "ms", "dr", "rev", "sir", "lady", "capt", "col", "lt",
                      "sgt", "hon", "king", "queen", "prince", "princess", "duke", "duchess",
                      "count", "countess", "emperor", "empress", "infante", "infanta", "archduke",
                      "archduchess", "margrave", "elector", "saint", "pope", "bishop",
                      "archbishop", "marquis", "marquess", "marchioness", "viscount", "viscountess",
                      "baroness", "tsar", "czar", "tsarina", "rabbi", "sheikh", "shaykh", "graf",
                      "grafin", "herzog", "herzogin", "furst", "furstin", "konig", "konigin",
                      "comte", "comtesse", "duchesse", "roi", "reine", "condesa", "kung",
                      "drottning", "jr", "sr", "esq"});
}

// Titles that are given names too (Earl, Regina, Roman, Jarl): titles only
// before a designation ("Earl of Pembroke").
bool is_title_before_of(std::string_view w)
{
    return one_of(w, {"earl", "baron", "lord", "dame", "knight", "regent", "sultan", "jarl", "duc",
                      "conde", "rey", "reina", "re", "regina", "grand", "high", "holy", "roman"});
}

bool is_placeholder(std::string_view folded)
{
    return one_of(folded, {"nn", "n n", "unknown", "unk", "unbekannt", "inconnu", "x", "xx", "xxx"});
}

// A regnal number as written: capitals forming a Roman numeral, I up to
// XXXIX. A single V, X, L, C, D or M is an initial; I is the first king.
bool is_regnal(std::string_view raw)
{
    if (raw.empty() || raw.size() > 7)
        return false;
    for (char c : raw)
        if (c != 'I' && c != 'V' && c != 'X')
            return false;
    return raw.size() > 1 || raw == "I";
}

// Cuts the bracketed and quoted parts out of text: each one folded into
// *parts, the rest returned with a blank in their place. A quote opens only
// at the start or after a blank or bracket, so O'Brien keeps its apostrophe.
std::string take_enclosed(std::string_view text, std::vector<std::string>* parts)
{
    std::string rest;
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        char close = c == '(' ? ')' : c == '[' ? ']' : c == '"' ? '"' : c == '\'' ? '\'' : 0;
        bool opens = close && (close != '\'' || i == 0 || text[i - 1] == ' ' || text[i - 1] == '(');
        size_t end = opens ? text.find(close, i + 1) : std::string_view::npos;
        if (end != std::string_view::npos) {
            parts->push_back(match_fold(text.substr(i + 1, end - i - 1)));
            rest += ' ';
            i = end + 1;
            continue;
        }
        rest += c;
        ++i;
    }
    return rest;
}

}  // namespace

NameParts match_split_name(std::string_view name)
{
    NameParts r;
    std::string text(name);
    std::replace(text.begin(), text.end(), '_', ' ');
    size_t open = text.find('/');
    size_t close = open == std::string::npos ? std::string::npos : text.find('/', open + 1);
    std::string givenText = text.substr(0, open);
    std::string surnameText;
    if (open != std::string::npos) {
        surnameText = text.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
        if (close != std::string::npos)
            givenText += " , " + text.substr(close + 1);  // "Jr", ", King of the Franks"
    }
    std::vector<std::string> enclosed;
    givenText = take_enclosed(givenText, &enclosed);
    for (std::string& part : enclosed) {
        std::vector<std::string_view> w = words_of(part);
        if (!w.empty() && w[0] == "the")
            r.epithet = joined(w, 1);
        else if (!w.empty() && !(w.size() == 1 && is_title(w[0])))
            r.alternates.push_back(part);
    }
    std::vector<std::string> surnameEnclosed;
    surnameText = take_enclosed(surnameText, &surnameEnclosed);
    for (std::string& part : surnameEnclosed)
        if (!part.empty())
            r.surnameAlternates.push_back(part);

    // The given part word by word, as written (capitals tell a regnal
    // number), folded one at a time. After "of" (or a title and "of") comes
    // the designation; after "the" an epithet; a comma ends the given names.
    std::vector<std::string> given;
    enum { names, epithet, territory, after } state = names;
    size_t i = 0;
    while (i < givenText.size()) {
        while (i < givenText.size() && givenText[i] == ' ')
            ++i;
        size_t j = i;
        while (j < givenText.size() && givenText[j] != ' ' && givenText[j] != ',')
            ++j;
        std::string_view raw(givenText.data() + i, j - i);
        bool comma = j < givenText.size() && givenText[j] == ',';
        i = j + (comma ? 1 : 0);
        if (raw.empty()) {
            if (comma && state == names && !given.empty())
                state = after;
            continue;
        }
        std::string word = match_fold(raw);
        if (word.empty())
            continue;
        if (word == "of" && state == names && !given.empty() && is_title_before_of(given.back()))
            given.pop_back();  // Earl of Pembroke: the title, not a name
        if (word == "of") {
            state = territory;
            r.territory.clear();
        } else if (word == "the") {
            if (state != territory)
                state = epithet;
        } else if (is_title(word)) {
            if (state == epithet)
                state = after;
        } else if (state == territory) {
            if (!r.territory.empty())
                r.territory += ' ';
            r.territory += word;
        } else if (state == epithet) {
            if (!r.epithet.empty())
                r.epithet += ' ';
            r.epithet += word;
        } else if (state == names && is_regnal(raw) && !given.empty()) {
            r.regnal = word;
        } else if (state == names) {
            given.push_back(word);
        }
        if (comma && state != territory)
            state = after;
    }
    for (const std::string& w : given) {
        if (!r.given.empty())
            r.given += ' ';
        r.given += w;
    }
    r.surname = match_fold(surnameText);
    if (is_placeholder(r.given))
        r.given.clear();
    if (is_placeholder(r.surname))
        r.surname.clear();
    if (r.surname.empty() && !r.territory.empty()) {
        r.surname = r.territory;
        r.territorialSurname = true;
    }
    return r;
}

// ---- Romanisations ----

std::string match_romanisation_key(std::string_view folded)
{
    std::string out;
    for (std::string_view w : words_of(folded)) {
        std::string k;
        for (size_t i = 0; i < w.size(); ++i) {
            std::string_view rest = w.substr(i);
            if (rest.starts_with("tsch")) {
                k += "ch";
                i += 3;
            } else if (rest.starts_with("sch")) {
                k += "sh";
                i += 2;
            } else if (rest.starts_with("kh")) {
                k += "ch";
                i += 1;
            } else if (rest.starts_with("ij")) {  // Dutch: Meijer, Meyer
                k += 'y';
                i += 1;
            } else if (w[i] == 'x') {
                k += "ks";
            } else if (w[i] == 'j') {
                k += 'y';
            } else if (w[i] == 'w') {
                k += 'v';
            } else {
                k += w[i];
            }
        }
        for (const char* end : {"off", "ow", "ff"})
            if (k.size() > 4 && k.ends_with(end)) {
                k.resize(k.size() - std::string_view(end).size());
                k += k.ends_with('o') || k.ends_with('e') ? "v" : "ov";
                break;
            }
        if (!out.empty())
            out += ' ';
        out += k;
    }
    return out;
}

// ---- Scripts without written vowels ----

bool match_is_abjad(std::string_view utf8)
{
    // Read byte by byte (it runs for every distinct NAME): Hebrew and Arabic
    // lie in U+0590..U+06FF and U+0750..U+077F (two bytes) and in the
    // presentation forms U+FB1D..U+FDFF and U+FE70..U+FEFF (three bytes).
    for (size_t i = 0; i + 1 < utf8.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c < 0xC0)
            continue;
        unsigned char d = static_cast<unsigned char>(utf8[i + 1]);
        if (c < 0xE0) {
            uint32_t cp = ((c & 0x1Fu) << 6) | (d & 0x3Fu);
            if ((cp >= 0x0590 && cp <= 0x06FF) || (cp >= 0x0750 && cp <= 0x077F))
                return true;
        } else if (c == 0xEF && i + 2 < utf8.size()) {
            uint32_t cp = 0xF000u | ((d & 0x3Fu) << 6) | (static_cast<unsigned char>(utf8[i + 2]) & 0x3Fu);
            if ((cp >= 0xFB1D && cp <= 0xFDFF) || (cp >= 0xFE70 && cp <= 0xFEFF))
                return true;
        }
    }
    return false;
}

namespace {

// The class of sound of the letters of a Latin spelling at *i (advanced past
// them): 0 for a vowel or a letter that often stands for one.
char sound_class(std::string_view w, size_t* i)
{
    static const std::pair<const char*, char> groups[] = {
        {"sch", 'S'}, {"tsh", 'S'}, {"tz", 'S'}, {"ts", 'S'}, {"sh", 'S'}, {"sz", 'S'},
        {"zh", 'S'},  {"ch", 'H'},  {"kh", 'H'}, {"ph", 'P'}, {"th", 'T'}, {"dh", 'D'},
        {"gh", 'G'},  {"ck", 'K'},  {"s", 'S'},  {"z", 'S'},  {"c", 'K'},  {"k", 'K'},
        {"q", 'K'},   {"h", 'H'},   {"p", 'P'},  {"f", 'P'},  {"b", 'B'},  {"v", 'V'},
        {"t", 'T'},   {"d", 'D'},   {"g", 'G'},  {"j", 'J'},  {"x", 'X'},
    };
    std::string_view rest = w.substr(*i);
    for (const auto& [group, cls] : groups)
        if (rest.starts_with(group)) {
            *i += std::string_view(group).size();
            return cls;
        }
    char c = w[(*i)++];
    if (c == 'l' || c == 'm' || c == 'n' || c == 'r')
        return c;
    return 0;  // a e i o u w y, and anything else
}

// Appends a class to a skeleton; a letter written twice with nothing between
// (Mohammed, Hassan) is one consonant. A gap (a vowel) keeps both.
void append_class(std::string* skeleton, char cls, bool gap)
{
    if (gap || skeleton->empty() || skeleton->back() != cls)
        *skeleton += cls;
}

// A final h is mostly not sounded, nor written in the other script.
void drop_final_h(std::string* s)
{
    if (!s->empty() && s->back() == 'H')
        s->pop_back();
}

// Skeletons of one Latin word; a V gives both B and nothing, and so does a
// J both G and nothing (Josef, Mirjam: a yod, which the other script
// writes as a letter that also stands for a vowel).
void latin_word(std::string_view w, std::vector<std::string>* out)
{
    std::vector<std::string> readings(1);
    size_t i = 0;
    bool gap = false;
    while (i < w.size()) {
        char cls = sound_class(w, &i);
        if (cls == 0) {
            gap = true;
            continue;
        }
        std::vector<std::string> grown;
        for (const std::string& r : readings) {
            std::string s = r;
            if (cls == 'X') {
                append_class(&s, 'K', gap);
                s += 'S';
            } else if (cls == 'V' || cls == 'J') {
                if (grown.size() < 3)
                    grown.push_back(r);
                append_class(&s, cls == 'V' ? 'B' : 'G', gap);
            } else {
                append_class(&s, cls, gap);
            }
            grown.push_back(s);
        }
        readings.swap(grown);
        gap = cls == 'V' || cls == 'J';  // read as nothing, it parts its neighbours like a vowel
    }
    for (std::string& r : readings) {
        drop_final_h(&r);
        out->push_back(r);
    }
}

icu::Transliterator* letter_transliterator()
{
    static std::unique_ptr<icu::Transliterator> instance;
    static std::once_flag built;
    std::call_once(built, [] {
        UErrorCode status = U_ZERO_ERROR;
        instance.reset(icu::Transliterator::createInstance("Any-Latin; Latin-ASCII; Any-Lower",
                                                           UTRANS_FORWARD, status));
        if (U_FAILURE(status))
            instance.reset();
    });
    return instance.get();
}

}  // namespace

std::string match_script_skeleton(std::string_view utf8)
{
    icu::Transliterator* latin = letter_transliterator();
    if (!latin)
        return {};
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(
        icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    std::string out, word;
    bool gap = false;
    auto endWord = [&] {
        drop_final_h(&word);
        if (!word.empty()) {
            if (!out.empty())
                out += ' ';
            out += word;
        }
        word.clear();
        gap = false;
    };
    static std::mutex lock;  // one transliterator for all threads; such names are few
    std::lock_guard<std::mutex> hold(lock);
    for (int32_t i = 0; i < text.length();) {
        UChar32 c = text.char32At(i);
        i += U16_LENGTH(c);
        bool atEnd = i >= text.length() || text.char32At(i) == ' ';
        if (c == 0x0629 && atEnd)  // ta marbuta at the end: a vowel
            continue;
        if (c == ' ' || c == '-' || c == '/') {
            endWord();
            continue;
        }
        icu::UnicodeString letter(c);
        latin->transliterate(letter);
        std::string unit;
        letter.toUTF8String(unit);
        std::string folded;
        for (char u : unit)
            if (u >= 'a' && u <= 'z')
                folded += u;
        if (folded.empty())
            continue;  // alef, ayin, marks: no letter of their own in Latin
        size_t k = 0;
        char cls = sound_class(folded, &k);
        if (cls == 'V')
            cls = 'B';
        if (cls == 0) {
            gap = true;  // vav, yod, waw, ya: a vowel between
        } else if (cls == 'X') {
            append_class(&word, 'K', gap);
            word += 'S';
            gap = false;
        } else {
            append_class(&word, cls, gap);
            gap = false;
        }
    }
    endWord();
    return out;
}

std::vector<std::string> match_latin_skeletons(std::string_view folded)
{
    std::vector<std::string> out(1);
    for (std::string_view w : words_of(folded)) {
        std::vector<std::string> each;
        latin_word(w, &each);
        std::vector<std::string> grown;
        for (const std::string& prefix : out)
            for (const std::string& s : each)
                if (grown.size() < 4)
                    grown.push_back(prefix.empty() ? s : prefix + ' ' + s);
        out.swap(grown);
    }
    return out;
}

// ---- Stable identifiers ----

std::string match_stable_id(std::string_view tag, std::string_view value)
{
    std::string v;
    for (char c : value)
        if (c != ' ' && c != '\t' && c != '{' && c != '}')
            v += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    if (v.empty())
        return {};
    if (tag == "_UID" || tag == "UID") {
        std::string hex;
        for (char c : v) {
            if (c == '-')
                continue;
            if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
                return {};
            hex += c;
        }
        if (hex.size() == 36)
            hex.resize(32);  // the checksum some programs append
        return hex.size() == 32 ? "U:" + hex : std::string();
    }
    if (tag == "_FSFTID" || tag == "_FSID" || tag == "FSID") {
        for (char c : v)
            if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == '-'))
                return {};
        return v.size() >= 4 ? "F:" + v : std::string();
    }
    return {};
}
