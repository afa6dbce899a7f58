// Names, dates and identifiers as real exports write them (forms.h).

#include "forms.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "tables.h"

namespace gen {

namespace {

// ---- Tables ----

struct Scripted {
    const char* script;     ///< UTF-8 in its own script
    const char* latin[3];   ///< romanisations, nullptr after the last
};
// The row order is part of the data. script_of_male tells the script from the row number: 0 to 5
// Hebrew, 6 to 9 Arabic, the rest Cyrillic. A row added in the middle must move those limits, or a
// person gets a surname in another script.
const Scripted kMaleNames[] = {
    {"יצחק", {"Yitzchak", "Yitzhak", "Itzhak"}},   {"אברהם", {"Avraham", "Abraham", nullptr}},
    {"משה", {"Moshe", "Mosche", nullptr}},         {"שמואל", {"Shmuel", "Schmuel", nullptr}},
    {"יוסף", {"Yosef", "Josef", nullptr}},         {"יאנקל", {"Yankel", "Jankel", nullptr}},
    {"محمد", {"Mohammed", "Muhammad", "Mohamed"}}, {"خالد", {"Khalid", "Khaled", nullptr}},
    {"يوسف", {"Yusuf", "Youssef", nullptr}},       {"إبراهيم", {"Ibrahim", nullptr, nullptr}},
    {"Александр", {"Alexander", "Aleksandr", nullptr}}, {"Михаил", {"Mikhail", "Michail", nullptr}},
};
const Scripted kFemaleNames[] = {
    {"שרה", {"Sarah", "Sara", nullptr}},            {"רבקה", {"Rivka", "Rivkah", nullptr}},
    {"מרים", {"Miriam", "Mirjam", nullptr}},        {"רחל", {"Rachel", "Rahel", nullptr}},
    {"فاطمة", {"Fatima", "Fatma", nullptr}},        {"مريم", {"Maryam", "Mariam", nullptr}},
    {"Екатерина", {"Ekaterina", "Yekaterina", nullptr}}, {"Наталья", {"Natalya", "Natalia", nullptr}},
};
// Surnames by script, in the same order of scripts as the given names above
// (Hebrew, Arabic, Cyrillic), so that one person's names share a script.
const Scripted kSurnames[3][4] = {
    {{"כהן", {"Cohen", "Kohen", "Cohn"}}, {"פרידמן", {"Friedman", "Fridman", nullptr}},
     {"גולדברג", {"Goldberg", nullptr, nullptr}}, {"רוזנברג", {"Rosenberg", "Rozenberg", nullptr}}},
    {{"حسن", {"Hassan", "Hasan", nullptr}}, {"منصور", {"Mansour", "Mansur", nullptr}},
     {"حداد", {"Haddad", nullptr, nullptr}}, {"عباس", {"Abbas", nullptr, nullptr}}},
    {{"Иванов", {"Ivanov", "Ivanoff", "Iwanow"}}, {"Петров", {"Petrov", "Petroff", nullptr}},
     {"Смирнов", {"Smirnov", "Smirnoff", nullptr}}, {"Волков", {"Volkov", "Wolkow", nullptr}}},
};
int script_of_male(size_t i) { return i < 6 ? 0 : i < 10 ? 1 : 2; }
// The limits follow the rows of kFemaleNames: row 5 (Maryam) gives 1, the Arabic row of kSurnames.
int script_of_female(size_t i) { return i < 4 ? 0 : i < 6 ? 1 : 2; }

const char* const kTerritories[] = {"Aragon", "Castile", "Anjou", "Flanders", "Burgundy",
                                    "Savoy", "Brabant", "Navarre", "Lorraine", "Holland"};
const char* const kEpithets[] = {"Pious", "Short", "Bold", "Great", "Fair", "Wise", "Good"};
const char* const kRegnal[] = {"I", "II", "III", "IV", "V", "VI"};
const char* const kTitles[][2] = {{"King", "Queen"}, {"Duke", "Duchess"}, {"Count", "Countess"},
                                  {"Prince", "Princess"}, {"Infante", "Infanta"}};

// Month names as exports in other languages write them.
const char* const kMonthNames[][12] = {
    {"Januar", "Februar", "März", "April", "Mai", "Juni", "Juli", "August", "September",
     "Oktober", "November", "Dezember"},
    {"janvier", "février", "mars", "avril", "mai", "juin", "juillet", "août", "septembre",
     "octobre", "novembre", "décembre"},
    {"januari", "februari", "maart", "april", "mei", "juni", "juli", "augustus", "september",
     "oktober", "november", "december"},
    {"enero", "febrero", "marzo", "abril", "mayo", "junio", "julio", "agosto", "septiembre",
     "octubre", "noviembre", "diciembre"},
    {"gennaio", "febbraio", "marzo", "aprile", "maggio", "giugno", "luglio", "agosto",
     "settembre", "ottobre", "novembre", "dicembre"},
    {"januari", "februari", "mars", "april", "maj", "juni", "juli", "augusti", "september",
     "oktober", "november", "december"},
    {"January", "February", "March", "April", "May", "June", "July", "August", "September",
     "October", "November", "December"},
};
const char* const kMonthCodes[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                   "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// ---- Random numbers ----

uint64_t mix(uint64_t a, uint64_t b) {
    uint64_t x = a ^ (b + 0x9E3779B97F4A7C15ull + (a << 6) + (a >> 2));
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDull;
    x ^= x >> 33;
    return x;
}

constexpr uint64_t kFormsStream = 0x466F726D73ull;  // apart from every stream of write.cpp

// A generator for one person, so that its draws don't depend on how many another person used.
// apply_forms passes 0 for what both trees share, the tree's number for what may differ, and 9 for
// the FamilySearch id.
Rng stream(uint64_t seed, int tree, size_t index) {
    return rng_seeded(mix(mix(mix(seed, kFormsStream), static_cast<uint64_t>(tree)), index));
}

uint32_t scaled(uint32_t rate, double level) {
    // Rounds and clamps to the per-million range of rng_chance: 60000 at level 0.1 gives 6000.5,
    // cut to 6000.
    double v = static_cast<double>(rate) * level;
    return static_cast<uint32_t>(std::min(1000000.0, std::max(0.0, v + 0.5)));
}

template <typename T, size_t N>
const T& pick(Rng* rng, const T (&table)[N]) {
    return table[rng_below(rng, static_cast<uint32_t>(N))];
}

const char* pick_latin(Rng* rng, const Scripted& s) {
    // Counts the names before the first nullptr. The bound comes first because a row with three
    // names has no nullptr to stop at. "Ibrahim" alone gives n = 1.
    uint32_t n = 0;
    while (n < 3 && s.latin[n]) ++n;
    return s.latin[rng_below(rng, n)];
}

std::string hex_id(uint64_t a, uint64_t b) {
    // Two numbers padded to 16 digits make 32 characters whatever their values, so the buffer
    // holds them with the terminator.
    char buf[40];
    std::snprintf(buf, sizeof buf, "%016llX%016llX", static_cast<unsigned long long>(a),
                  static_cast<unsigned long long>(b));
    return buf;
}

// ---- Dates ----

struct Parsed {
    // Zero means the part is absent: "MAR 1843" leaves day 0, "1843" leaves day and month 0.
    int day = 0, month = 0, year = 0;
    std::string qualifier;  ///< "ABT", "BEF" or empty
};

// Reads back the forms write.cpp gives: "12 MAR 1843", "MAR 1843", "1843",
// "ABT 1843", "BEF 1843".
bool parse_own(const std::string& text, Parsed* p) {
    char a[8] = {}, b[8] = {};
    int n = 0;
    // A bare year has to be caught first: "%3s %d" below would split "1843" into "184" and 3 and
    // find no such month.
    if (!text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        p->year = std::stoi(text);
        return true;
    }
    if (std::sscanf(text.c_str(), "%d %3s %d", &p->day, a, &p->year) == 3) {
        for (int m = 0; m < 12; ++m)
            if (std::string_view(a) == kMonthCodes[m]) p->month = m + 1;
        return p->month != 0;
    }
    // The attempt above may have stored a number before it failed, and other_form takes a nonzero
    // day for a full date.
    p->day = 0;
    if (std::sscanf(text.c_str(), "%3s %d%n", b, &p->year, &n) == 2) {
        std::string_view w(b);
        if (w == "ABT" || w == "BEF") {
            p->qualifier = b;
            return true;
        }
        for (int m = 0; m < 12; ++m)
            if (w == kMonthCodes[m]) p->month = m + 1;
        return p->month != 0;
    }
    return false;
}

std::string two(int v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", v % 100);
    return buf;
}

// Goes from the qualified dates to the barest. ABT and BEF dates have no day or month, so tested
// later they would come out as EITHER forms.
std::string other_form(Rng* rng, const Parsed& p) {
    std::string y = std::to_string(p.year);
    if (p.qualifier == "ABT") {
        static const char* const forms[] = {"Abt.", "circa", "c.", "ca.", "Est.", "Cal.", "um", "about"};
        return std::string(pick(rng, forms)) + " " + y;
    }
    if (p.qualifier == "BEF") {
        static const char* const forms[] = {"Bef.", "before", "vor", "bef"};
        return std::string(pick(rng, forms)) + " " + y;
    }
    if (p.day) {
        std::string d = std::to_string(p.day), m = std::to_string(p.month);
        // Drawn whichever case follows, so a full date takes two draws here. Moving it into case 4
        // would shift the person's later choices and change the output of a seed.
        const char* name = kMonthNames[rng_below(rng, 7)][p.month - 1];
        switch (rng_below(rng, 9)) {
        case 0: return two(p.day) + "/" + two(p.month) + "/" + y;
        case 1: return two(p.month) + "/" + two(p.day) + "/" + y;
        case 2: return y + "-" + two(p.month) + "-" + two(p.day);
        case 3: return two(p.day) + kMonthCodes[p.month - 1] + y;
        case 4: return d + " " + name + " " + y;
        case 5: return std::string(kMonthNames[6][p.month - 1]).substr(0, 3) + " " + d + ", " + y;
        case 6: return d + ". " + kMonthNames[0][p.month - 1] + " " + y;
        case 7: return two(p.day) + "." + two(p.month) + "." + y;
        default: return "GREGORIAN " + d + " " + kMonthCodes[p.month - 1] + " " + y;
        }
    }
    if (p.month) return std::string(kMonthNames[rng_below(rng, 7)][p.month - 1]) + " " + y;
    // The recorded year stays in the pair: 1843 gives 1843 OR 1844, or 1842 OR 1843.
    if (rng_below(rng, 2)) return "EITHER " + y + " OR " + std::to_string(p.year + 1);
    return "EITHER " + std::to_string(p.year - 1) + " OR " + y;
}

// A full date miscopied: one digit changed, two neighbouring digits swapped,
// or day and month swapped; always a valid date.
std::string miscopied(Rng* rng, Parsed p) {
    switch (rng_below(rng, 3)) {
    case 0: {
        int digit = static_cast<int>(rng_below(rng, 2));  // the last two digits of the year
        int place = digit ? 1 : 10;
        int old = p.year / place % 10;
        // Adds 1 to 9 and wraps at ten, so the digit does change. For the tens of 1843, old is 4;
        // a draw of 8 gives 13 % 10 = 3 and the year 1833.
        int now = (old + 1 + static_cast<int>(rng_below(rng, 9))) % 10;
        p.year += (now - old) * place;
        break;
    }
    case 1: {
        int tens = p.year / 10 % 10, units = p.year % 10;
        if (tens != units) {
            // For 1843 this adds (3 - 4) * 10 + (4 - 3) = -9, giving 1834. Equal digits, as in
            // 1844, would swap to the same year, so the day changes instead.
            p.year += (units - tens) * 10 + (tens - units);
        } else if (p.day % 10 != p.day / 10 && p.day % 10 * 10 + p.day / 10 <= 28 && p.day >= 10) {
            // 12 becomes 21. The limit of 28 keeps the day valid in every month: 19 would become
            // 91, so it takes the next branch and becomes 20.
            p.day = p.day % 10 * 10 + p.day / 10;
        } else {
            p.day = p.day % 28 + 1;
        }
        break;
    }
    default:
        if (p.day <= 12 && p.day != p.month) std::swap(p.day, p.month);
        else p.day = p.day % 10 == 0 ? p.day + 1 : p.day - 1;
    }
    return std::to_string(p.day) + " " + kMonthCodes[p.month - 1] + " " + std::to_string(p.year);
}

// ---- Names ----

std::string joined(const std::vector<std::string>& words, char blank = ' ') {
    std::string s;
    for (const auto& w : words) {
        if (!s.empty()) s += blank;
        s += w;
    }
    return s;
}

std::string upper_ascii(const std::string& s) {
    // Bytes of non-ASCII letters are left alone, so the UTF-8 stays whole but "Müller" would
    // become "MüLLER". That is why apply_forms asks ascii() before it capitalises a surname.
    std::string out = s;
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return out;
}

bool ascii(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The NAME value of a noble, one of the ways trees write them.
std::string noble_name(Rng* rng, const Person& p, const std::string& given, Rng* person) {
    // These four come from the person's stream, so both trees agree on territory and title, while
    // rng lets each tree choose its own wording.
    const char* territory = pick(person, kTerritories);
    const char* epithet = pick(person, kEpithets);
    const char* regnal = pick(person, kRegnal);
    const char* title = pick(person, kTitles)[p.sex == 'F' ? 1 : 0];
    std::string t(territory);
    switch (rng_below(rng, 6)) {
    case 0: return given + " of_" + t + " //";
    case 1: return given + " (" + title + ") of " + upper_ascii(t) + " //";
    case 2: return given + " " + regnal + " 'the " + epithet + "', " + title + " of " + t + " //";
    case 3: return given + " the_" + epithet + " //";
    case 4: return given + ", " + title + " of " + t + " //";
    default: return given + " //";
    }
}

}  // namespace

void apply_forms(const Population& pop, size_t index, uint64_t seed, int tree, double level,
                 const FormTarget& t) {
    if (level <= 0.0) return;
    const Person& p = pop.persons[index];
    Rng person = stream(seed, 0, index);  // the same for both trees
    Rng rng = stream(seed, tree, index);
    // What both trees must agree on is drawn first and in a fixed order, before any step that
    // depends on the tree. A draw inserted here shifts those after it.
    bool scripted = rng_chance(&person, scaled(60000, level));
    bool noble = rng_chance(&person, scaled(60000, level));
    bool sharedUid = rng_chance(&person, scaled(300000, level));
    bool hasFsid = rng_chance(&person, scaled(200000, level));
    uint32_t nameDraw = rng_below(&person, 64);
    uint32_t surnameDraw = rng_below(&person, 4);
    std::vector<std::string>& given = *t.given;

    if (scripted) {
        bool male = p.sex != 'F';
        size_t count = male ? std::size(kMaleNames) : std::size(kFemaleNames);
        // For a man, nameDraw 30 gives 30 % 12 = 6 (Mohammed), script 1; surnameDraw 2 then picks
        // Haddad from the Arabic surnames.
        size_t k = nameDraw % count;
        const Scripted& g = male ? kMaleNames[k] : kFemaleNames[k];
        const Scripted& s = kSurnames[male ? script_of_male(k) : script_of_female(k)][surnameDraw];
        // Drawn from the tree's own stream: one tree may show the script while the other shows a
        // romanisation of the same name.
        bool inScript = rng_below(&rng, 2) == 0;
        given.assign(1, inScript ? g.script : pick_latin(&rng, g));
        *t.surname = inScript ? s.script : pick_latin(&rng, s);
    }
    // Married women under their husband's surname, or with it beside their own.
    if (p.sex == 'F' && !p.fams.empty() && !scripted && !noble) {
        int32_t husband = pop.families[static_cast<size_t>(p.fams[0])].husband;
        if (husband >= 0 && rng_chance(&rng, scaled(400000, level))) {
            std::string married = surname(pop.persons[static_cast<size_t>(husband)]);
            // Level 2 lines belong to the line above them, so these must enter nameLines before
            // any level 1 line such as _UID. In the last case "2 TYPE married" describes
            // nameValue, and the second NAME carries the maiden name.
            switch (rng_below(&rng, 3)) {
            case 0: *t.surname = married; break;
            case 1: t.nameLines->push_back("2 _MARNM " + married); break;
            default:
                *t.nameValue = joined(given) + " /" + married + "/";
                t.nameLines->push_back("2 TYPE married");
                t.nameLines->push_back("1 NAME " + joined(given) + " /" + *t.surname + "/");
                t.nameLines->push_back("2 TYPE maiden");
            }
        }
    }
    if (given.size() > 1 && rng_chance(&rng, scaled(150000, level))) {
        // Starts at 1 to keep the first name whole: Johann Georg becomes Johann G. A name starting
        // with a non-ASCII letter is left alone, since one byte of it would be broken UTF-8.
        for (size_t i = 1; i < given.size(); ++i)
            if (ascii(given[i].substr(0, 1))) given[i] = given[i].substr(0, 1) + ".";
    }
    // Runs after the initials, so Johann G. can end as G. alone. The size test leaves at least one
    // name for the uses of given[0] below.
    if (given.size() > 1 && rng_chance(&rng, scaled(100000, level))) given.erase(given.begin());
    if (rng_chance(&rng, scaled(80000, level))) {
        auto nicks = nicknames(given[0]);
        if (!nicks.empty()) given.push_back("\"" + std::string(nicks[rng_below(&rng, static_cast<uint32_t>(nicks.size()))]) + "\"");
    }
    if (rng_chance(&rng, scaled(150000, level)) && ascii(*t.surname)) *t.surname = upper_ascii(*t.surname);
    if (rng_chance(&rng, scaled(60000, level))) t.surname->clear();
    if (rng_chance(&rng, scaled(60000, level)) && !t.surname->empty() && t.nameValue->empty()) {
        // Copied before assign overwrites it. Further given names are lost: Johann Georg Müller
        // becomes given name Müller, surname Johann.
        std::string first = given[0];
        given.assign(1, *t.surname);
        *t.surname = first;
    }
    if (noble && t.nameValue->empty()) *t.nameValue = noble_name(&rng, p, given[0], &person);
    if (rng_chance(&rng, scaled(50000, level)) && t.nameValue->empty() && given.size() > 1)
        *t.nameValue = joined(given, '_') + " /" + *t.surname + "/";

    // Dates in other forms, and miscopied.
    for (std::string* date : t.dates) {
        Parsed parsed;
        if (date->empty() || !parse_own(*date, &parsed)) continue;
        // A miscopied date keeps its plain form: the two changes exclude each other, so a wrong
        // digit isn't also hidden behind another format.
        if (parsed.day && rng_chance(&rng, scaled(60000, level))) *date = miscopied(&rng, parsed);
        else if (rng_chance(&rng, scaled(400000, level))) *date = other_form(&rng, parsed);
    }

    // Stable identifiers: the shared _UID (PAF's form with a checksum, or
    // plain), or one of the tree's own; the FamilySearch id.
    uint64_t uidA = mix(seed, index * 2 + 1), uidB = mix(uidA, index);
    if (sharedUid && rng_below(&rng, 10) < 8) {
        // The optional ending follows the 32 digits, so two copies of a shared id still agree in
        // their first 32 characters.
        t.nameLines->push_back("1 _UID " + hex_id(uidA, uidB) + (rng_below(&rng, 2) ? "A1B2" : ""));
    } else if (rng_chance(&rng, scaled(500000, level))) {
        // Mixing in the tree number makes the two trees' ids differ. A person with a shared id
        // whose tree didn't write it can also get one of these.
        uint64_t own = mix(uidA, static_cast<uint64_t>(tree) + 7);
        t.nameLines->push_back("1 _UID " + hex_id(own, mix(own, 3)));
    }
    if (hasFsid && rng_below(&rng, 2)) {
        static const char kAlphabet[] = "BCDFGHJKLMNPQRSTVWXYZ0123456789";
        // Seeded without the tree, so both trees spell the same id, though each draws its own tag
        // for it below.
        Rng id = stream(seed, 9, index);
        std::string fsid;
        // Position 4 is the dash and takes no draw, which leaves four characters before it and
        // three after.
        for (int i = 0; i < 8; ++i)
            fsid += i == 4 ? '-' : kAlphabet[rng_below(&id, sizeof kAlphabet - 1)];
        static const char* const tags[] = {"_FSFTID", "_FSID", "FSID"};
        t.nameLines->push_back(std::string("1 ") + tags[rng_below(&rng, 3)] + " " + fsid);
    }
}

}  // namespace gen
