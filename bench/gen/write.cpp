// The GEDCOM writers: one tree exactly as the population has it, or two
// researchers' trees that each deviate from it by the noise rates. Every
// person's deviations come from an Rng of its own (seed, tree, person), so
// they do not depend on which other persons a tree holds.

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "forms.h"
#include "phenomena.h"
#include "gen.h"
#include "tables.h"

namespace gen {

namespace {

// A record as one tree writes it
struct EventText {
    const char* tag;    ///< BIRT, CHR, DEAT, BURI or MARR
    std::string date;   ///< empty: no DATE line
    std::string place;  ///< empty: no PLAC line
};

struct IndiText {
    std::string xref;
    std::vector<std::string> given;
    std::string surname;
    char sex = 0;  ///< 0: no SEX line
    std::vector<EventText> events;
    std::string famc;               ///< empty: no FAMC line
    std::vector<std::string> fams;
    int32_t note = -1;
    bool nameParts = true;  ///< also write GIVN and SURN below NAME
    std::string nameValue;               ///< set: the NAME value as written, without GIVN/SURN
    std::vector<std::string> nameLines;  ///< lines after NAME, each with its level (forms.h)
    std::string residence;               ///< set: a RESI with this PLAC (phenomena.h)
    std::string address;                 ///< set: the RESI's ADDR
};

struct FamText {
    std::string xref;
    std::string husband, wife;  ///< empty: no line
    std::vector<std::string> children;
    std::vector<EventText> events;
};

// Formatting
const char* const kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                               "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

std::string format_date(const Date& d) {
    if (d.year == 0) return {};
    std::string year = std::to_string(d.year);
    std::string month = kMonths[(d.month >= 1 && d.month <= 12 ? d.month : 1) - 1];
    switch (d.precision) {
    case Precision::Exact: return std::to_string(d.day) + " " + month + " " + year;
    case Precision::MonthYear: return month + " " + year;
    case Precision::Year: return year;
    case Precision::About: return "ABT " + year;
    case Precision::Before: return "BEF " + year;
    }
    return year;
}

std::string format_place(const Place& p) {
    if (p.town < 0) return {};
    const Town& t = town(p.town);
    return std::string(t.town) + ", " + t.county + ", " + t.country;
}

void line(std::string* out, int level, std::string_view tag, std::string_view value) {
    *out += static_cast<char>('0' + level);
    *out += ' ';
    *out += tag;
    if (!value.empty()) {
        *out += ' ';
        *out += value;
    }
    *out += '\n';
}

// A note as GEDCOM writes long text: CONT for each line break, CONC where a
// line is cut to stay short. Cuts fall between two non-blank characters so
// that no reader can lose a blank at the seam.
void note_lines(std::string* out, std::string_view text) {
    constexpr size_t kWidth = 60;
    bool first = true;
    while (true) {
        size_t end = text.find('\n');
        std::string_view para = text.substr(0, end);
        bool firstPiece = true;
        while (true) {
            size_t cut = para.size();
            if (cut > kWidth) {
                cut = kWidth;
                while (cut < para.size() && (para[cut] == ' ' || para[cut - 1] == ' ')) ++cut;
            }
            const char* tag = first ? "NOTE" : firstPiece ? "CONT" : "CONC";
            line(out, first ? 1 : 2, tag, para.substr(0, cut));
            first = false;
            firstPiece = false;
            para.remove_prefix(cut);
            if (para.empty()) break;
        }
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
}

void event_lines(std::string* out, int level, const EventText& e) {
    line(out, level, e.tag, {});
    if (!e.date.empty()) line(out, level + 1, "DATE", e.date);
    if (!e.place.empty()) line(out, level + 1, "PLAC", e.place);
}

std::string joined(const std::vector<std::string>& words) {
    std::string s;
    for (const auto& w : words) {
        if (!s.empty()) s += ' ';
        s += w;
    }
    return s;
}

void indi_lines(std::string* out, const IndiText& r) {
    line(out, 0, r.xref, "INDI");
    std::string given = joined(r.given);
    if (!r.nameValue.empty()) {
        line(out, 1, "NAME", r.nameValue);
    } else {
        line(out, 1, "NAME", given + (given.empty() ? "/" : " /") + r.surname + "/");
        if (r.nameParts) {
            if (!given.empty()) line(out, 2, "GIVN", given);
            if (!r.surname.empty()) line(out, 2, "SURN", r.surname);
        }
    }
    for (const auto& l : r.nameLines) *out += l + "\n";
    if (r.sex) line(out, 1, "SEX", std::string_view(&r.sex, 1));
    for (const auto& e : r.events) event_lines(out, 1, e);
    if (!r.residence.empty()) {
        line(out, 1, "RESI", {});
        line(out, 2, "PLAC", r.residence);
        if (!r.address.empty()) line(out, 2, "ADDR", r.address);
    }
    if (!r.famc.empty()) line(out, 1, "FAMC", r.famc);
    for (const auto& f : r.fams) line(out, 1, "FAMS", f);
    if (r.note >= 0) note_lines(out, note_text(r.note));
}

void fam_lines(std::string* out, const FamText& r) {
    line(out, 0, r.xref, "FAM");
    if (!r.husband.empty()) line(out, 1, "HUSB", r.husband);
    if (!r.wife.empty()) line(out, 1, "WIFE", r.wife);
    for (const auto& e : r.events) event_lines(out, 1, e);
    for (const auto& c : r.children) line(out, 1, "CHIL", c);
}

void head_lines(std::string* out) {
    *out += "0 HEAD\n"
            "1 SOUR GEDGEN\n"
            "2 VERS 1.0\n"
            "2 NAME Tivmor synthetic tree generator\n"
            "1 DATE 1 JAN 2025\n"
            "1 SUBM @U1@\n"
            "1 GEDC\n"
            "2 VERS 5.5.1\n"
            "2 FORM LINEAGE-LINKED\n"
            "1 CHAR UTF-8\n"
            "0 @U1@ SUBM\n"
            "1 NAME Tivmor gedgen\n";
}

// Writes and empties the buffer; false when the stream failed.
bool flush(std::string* buf, FILE* out) {
    bool ok = buf->empty() || std::fwrite(buf->data(), 1, buf->size(), out) == buf->size();
    buf->clear();
    return ok;
}

std::string xref(char prefix, size_t number) { return "@" + std::string(1, prefix) + std::to_string(number) + "@"; }

// The events of a person as the population has them
void add_event(std::vector<EventText>* events, const char* tag, const Event& e) {
    if (e.present) events->push_back({tag, format_date(e.date), format_place(e.place)});
}

IndiText plain_indi(const Person& p) {
    IndiText r;
    for (size_t i = 0; i < p.given.size(); ++i) r.given.emplace_back(given_name(p, i));
    r.surname = surname(p);
    r.sex = p.sex;
    add_event(&r.events, "BIRT", p.birth);
    add_event(&r.events, "CHR", p.christening);
    add_event(&r.events, "DEAT", p.death);
    add_event(&r.events, "BURI", p.burial);
    r.note = p.note;
    return r;
}

}  // namespace

// One tree
// Persons are @I1@.. in population order, families @F1@.., INDI records
// first. Returns 0, or -1 when a write failed.
int write_single(const Population& pop, FILE* out) {
    std::string buf;
    head_lines(&buf);
    for (size_t i = 0; i < pop.persons.size(); ++i) {
        const Person& p = pop.persons[i];
        IndiText r = plain_indi(p);
        r.xref = xref('I', i + 1);
        r.nameParts = false;
        if (p.famc >= 0) r.famc = xref('F', static_cast<size_t>(p.famc) + 1);
        for (int32_t f : p.fams) r.fams.push_back(xref('F', static_cast<size_t>(f) + 1));
        indi_lines(&buf, r);
        if (buf.size() > (1u << 16) && !flush(&buf, out)) return -1;
    }
    for (size_t i = 0; i < pop.families.size(); ++i) {
        const Family& f = pop.families[i];
        FamText r;
        r.xref = xref('F', i + 1);
        if (f.husband >= 0) r.husband = xref('I', static_cast<size_t>(f.husband) + 1);
        if (f.wife >= 0) r.wife = xref('I', static_cast<size_t>(f.wife) + 1);
        add_event(&r.events, "MARR", f.marriage);
        for (int32_t c : f.children) r.children.push_back(xref('I', static_cast<size_t>(c) + 1));
        fam_lines(&buf, r);
        if (buf.size() > (1u << 16) && !flush(&buf, out)) return -1;
    }
    buf += "0 TRLR\n";
    return flush(&buf, out) && std::fflush(out) == 0 ? 0 : -1;
}

// Two trees
namespace {

// Rates after scaling by the noise level.
struct Noise {
    NoiseRates r;  ///< each rate of NoiseRates times the level, at most one million
    double level = 0;  ///< the level itself, for the forms of forms.h
};

Noise scaled(double level) {
    NoiseRates base;
    auto scale = [level](uint32_t rate) {
        double v = static_cast<double>(rate) * level;
        return static_cast<uint32_t>(std::min(1000000.0, std::max(0.0, v + 0.5)));
    };
    Noise n;
    n.level = level;
    n.r.givenVariant = scale(base.givenVariant);
    n.r.nickname = scale(base.nickname);
    n.r.surnameVariant = scale(base.surnameVariant);
    n.r.diacritics = scale(base.diacritics);
    n.r.typo = scale(base.typo);
    n.r.middleDropped = scale(base.middleDropped);
    n.r.sexMissing = scale(base.sexMissing);
    n.r.eventMissing = scale(base.eventMissing);
    n.r.dateMissing = scale(base.dateMissing);
    n.r.dateShifted = scale(base.dateShifted);
    n.r.dateVaguer = scale(base.dateVaguer);
    n.r.placeMissing = scale(base.placeMissing);
    n.r.placeRewritten = scale(base.placeRewritten);
    return n;
}

uint64_t mix(uint64_t a, uint64_t b) {
    uint64_t x = a ^ (b + 0x9E3779B97F4A7C15ull + (a << 6) + (a >> 2));
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDull;
    x ^= x >> 33;
    return x;
}

// The Rng for one record of one tree.
Rng record_rng(uint64_t seed, int tree, uint64_t kind, size_t index) {
    return rng_seeded(mix(mix(mix(seed, static_cast<uint64_t>(tree)), kind), index));
}

template <typename T>
const T& pick(Rng* rng, const std::vector<T>& v) {
    return v[rng_below(rng, static_cast<uint32_t>(v.size()))];
}

bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// One slip of the pen at an ASCII letter after the first: dropped, doubled,
// swapped with the next letter, or replaced by a letter next to it on the
// keyboard. Bytes of UTF-8 sequences are never touched.
void typo(Rng* rng, std::string* s) {
    std::vector<size_t> spots;
    for (size_t i = 1; i < s->size(); ++i)
        if (ascii_letter((*s)[i]) && (*s)[i - 1] != ' ') spots.push_back(i);
    if (spots.empty()) return;
    size_t i = pick(rng, spots);
    switch (rng_below(rng, 4)) {
    case 0: s->erase(i, 1); break;
    case 1: s->insert(i, 1, (*s)[i]); break;
    case 2:
        if (i + 1 < s->size() && ascii_letter((*s)[i + 1]) && (*s)[i] != (*s)[i + 1]) {
            std::swap((*s)[i], (*s)[i + 1]);
            break;
        }
        [[fallthrough]];
    default: {
        static const char kRow[] = "qwertyuiopasdfghjklzxcvbnm";
        char c = static_cast<char>((*s)[i] | 0x20);
        const char* at = std::strchr(kRow, c);
        size_t k = static_cast<size_t>(at - kRow);
        char next = kRow[k + 1 < sizeof kRow - 1 ? k + 1 : k - 1];
        (*s)[i] = ((*s)[i] & 0x20) ? next : static_cast<char>(next & ~0x20);
    }
    }
}

// A date as another researcher read it: off by a year or two, or in its
// month or day.
void shift_date(Rng* rng, Date* d) {
    uint32_t r = rng_below(rng, 100);
    bool hasDay = d->precision == Precision::Exact;
    bool hasMonth = hasDay || d->precision == Precision::MonthYear;
    if (r < 60 || !hasMonth) d->year = static_cast<int16_t>(d->year + (rng_below(rng, 2) ? 1 : -1));
    else if (r < 70) d->year = static_cast<int16_t>(d->year + (rng_below(rng, 2) ? 2 : -2));
    else if (r < 90 && hasDay) d->day = static_cast<uint8_t>((d->day + rng_range(rng, 0, 26)) % 28 + 1);
    else d->month = static_cast<uint8_t>(d->month % 12 + 1);
}

// A date written with less detail than the record has.
void vaguer_date(Rng* rng, Date* d) {
    switch (d->precision) {
    case Precision::Exact: {
        uint32_t r = rng_below(rng, 10);
        d->precision = r < 4 ? Precision::Year : r < 7 ? Precision::MonthYear : Precision::About;
        break;
    }
    case Precision::MonthYear: d->precision = Precision::Year; break;
    case Precision::Year: d->precision = Precision::About; break;
    default: break;
    }
}

// The first characters of a word, cut at a character boundary, and a dot.
std::string abbreviated(std::string_view word) {
    size_t n = 0, chars = 0;
    while (n < word.size() && chars < 4) {
        ++n;
        while (n < word.size() && (static_cast<unsigned char>(word[n]) & 0xC0) == 0x80) ++n;
        ++chars;
    }
    if (n >= word.size()) return std::string(word);
    return std::string(word.substr(0, n)) + ".";
}

std::string rewritten_place(Rng* rng, const Place& p) {
    const Town& t = town(p.town);
    switch (rng_below(rng, 6)) {
    case 0: return std::string(t.town) + ", " + t.country;
    case 5: {
        const char* church = country_church(t.country);
        return std::string(church ? church : "Parish church") + ", " + t.town + ", " + t.county + ", " + t.country;
    }
    case 1: return t.town;
    case 2: {
        const char* ab = country_abbreviation(t.country);
        return std::string(t.town) + ", " + abbreviated(t.county) + ", " + (ab ? ab : t.country);
    }
    case 3: {
        const char* native = country_native(t.country);
        return std::string(t.town) + ", " + t.county + ", " + (native ? native : t.country);
    }
    default: return std::string(t.town) + ", " + t.county;
    }
}

// An event as one researcher records it; false when it is left out.
bool noisy_event(Rng* rng, const Noise& n, const char* tag, const Event& e, EventText* out) {
    if (!e.present || rng_chance(rng, n.r.eventMissing)) return false;
    out->tag = tag;
    Date d = e.date;
    if (d.year && rng_chance(rng, n.r.dateMissing)) d.year = 0;
    if (d.year && rng_chance(rng, n.r.dateShifted)) shift_date(rng, &d);
    if (d.year && rng_chance(rng, n.r.dateVaguer)) vaguer_date(rng, &d);
    out->date = format_date(d);
    out->place.clear();
    if (e.place.town >= 0 && !rng_chance(rng, n.r.placeMissing))
        out->place = rng_chance(rng, n.r.placeRewritten) ? rewritten_place(rng, e.place) : format_place(e.place);
    return true;
}

void noisy_events(Rng* rng, const Noise& n, const Person& p, std::vector<EventText>* events) {
    EventText e;
    if (noisy_event(rng, n, "BIRT", p.birth, &e)) events->push_back(e);
    if (noisy_event(rng, n, "CHR", p.christening, &e)) events->push_back(e);
    if (noisy_event(rng, n, "DEAT", p.death, &e)) events->push_back(e);
    if (noisy_event(rng, n, "BURI", p.burial, &e)) events->push_back(e);
}

IndiText noisy_indi(Rng* rng, const Noise& n, const Person& p) {
    IndiText r;
    for (size_t i = 0; i < p.given.size(); ++i) r.given.emplace_back(given_name(p, i));
    r.surname = surname(p);
    if (r.given.size() > 1 && rng_chance(rng, n.r.middleDropped)) r.given.resize(1);
    for (auto& g : r.given) {
        auto variants = spelling_variants(g);
        if (!variants.empty() && rng_chance(rng, n.r.givenVariant)) g = pick(rng, variants);
    }
    auto nicks = nicknames(r.given[0]);
    if (!nicks.empty() && rng_chance(rng, n.r.nickname)) {
        r.given.resize(1);
        r.given[0] = pick(rng, nicks);
    }
    auto surnames = spelling_variants(r.surname);
    if (!surnames.empty() && rng_chance(rng, n.r.surnameVariant)) r.surname = pick(rng, surnames);
    if (rng_chance(rng, n.r.diacritics)) {
        bool transcribe = rng_below(rng, 10) < 3;
        for (auto& g : r.given) g = drop_diacritics(g, transcribe);
        r.surname = drop_diacritics(r.surname, transcribe);
    }
    if (rng_chance(rng, n.r.typo)) typo(rng, rng_below(rng, 2) ? &r.surname : &r.given[0]);
    r.sex = rng_chance(rng, n.r.sexMissing) ? 0 : p.sex;
    noisy_events(rng, n, p, &r.events);
    r.note = p.note;
    return r;
}

constexpr uint64_t kKindPerson = 1, kKindFamily = 2, kKindMembership = 3, kKindOrder = 4;

// Which persons and families one tree holds, and their xrefs in it.
struct Tree {
    std::vector<bool> person;          ///< the person is in this tree
    std::vector<bool> family;          ///< the family is written in this tree
    std::vector<std::string> pxref;    ///< xref of each person in this tree
    std::vector<std::string> fxref;    ///< xref of each family in this tree
    std::vector<std::pair<bool, int32_t>> order;  ///< records in file order: (is a family, index)
};

// Lineage classes in a cycle of seven: five shared, one for A, one for B.
void choose_persons(const Population& pop, uint64_t seed, Tree* a, Tree* b) {
    size_t n = pop.persons.size();
    a->person.assign(n, false);
    b->person.assign(n, false);
    for (size_t i = 0; i < n; ++i) {
        Rng rng = record_rng(seed, 0, kKindMembership, i);
        int32_t cls = pop.persons[i].lineage % 7;
        bool missA = rng_below(&rng, 100) < 10, missB = rng_below(&rng, 100) < 10;
        a->person[i] = cls == 5 || (cls < 5 && !missA);
        b->person[i] = cls == 6 || (cls < 5 && !missB);
    }
}

// A family is in a tree when a spouse is, and it links at least two of the
// tree's persons; otherwise the researcher would not know it.
void choose_families(const Population& pop, Tree* t) {
    t->family.assign(pop.families.size(), false);
    for (size_t i = 0; i < pop.families.size(); ++i) {
        const Family& f = pop.families[i];
        auto in = [t](int32_t p) { return p >= 0 && t->person[static_cast<size_t>(p)]; };
        int members = in(f.husband) + in(f.wife);
        if (members == 0) continue;
        for (int32_t c : f.children) members += in(c);
        t->family[i] = members >= 2;
    }
}

void plain_order(const Population& pop, Tree* t) {
    for (size_t i = 0; i < pop.persons.size(); ++i)
        if (t->person[i]) t->order.push_back({false, static_cast<int32_t>(i)});
    for (size_t i = 0; i < pop.families.size(); ++i)
        if (t->family[i]) t->order.push_back({true, static_cast<int32_t>(i)});
}

void shuffled_order(const Population& pop, uint64_t seed, Tree* t) {
    plain_order(pop, t);
    Rng rng = record_rng(seed, 2, kKindOrder, 0);
    for (size_t i = t->order.size(); i > 1; --i) std::swap(t->order[i - 1], t->order[rng_below(&rng, static_cast<uint32_t>(i))]);
}

void number_records(const Population& pop, Tree* t) {
    t->pxref.assign(pop.persons.size(), {});
    t->fxref.assign(pop.families.size(), {});
    size_t persons = 0, families = 0;
    for (const auto& [isFamily, index] : t->order) {
        if (isFamily) t->fxref[static_cast<size_t>(index)] = xref('F', ++families);
        else t->pxref[static_cast<size_t>(index)] = xref('I', ++persons);
    }
}

int write_tree(const Population& pop, uint64_t seed, int treeIndex, const Noise& noise, const Tree& t,
               bool nameParts, FILE* out) {
    std::string buf;
    head_lines(&buf);
    for (const auto& [isFamily, index] : t.order) {
        size_t i = static_cast<size_t>(index);
        if (isFamily) {
            const Family& f = pop.families[i];
            Rng rng = record_rng(seed, treeIndex, kKindFamily, i);
            FamText r;
            r.xref = t.fxref[i];
            if (f.husband >= 0) r.husband = t.pxref[static_cast<size_t>(f.husband)];
            if (f.wife >= 0) r.wife = t.pxref[static_cast<size_t>(f.wife)];
            EventText e;
            if (noisy_event(&rng, noise, "MARR", f.marriage, &e)) r.events.push_back(e);
            for (int32_t c : f.children)
                if (!t.pxref[static_cast<size_t>(c)].empty()) r.children.push_back(t.pxref[static_cast<size_t>(c)]);
            fam_lines(&buf, r);
        } else {
            const Person& p = pop.persons[i];
            Rng rng = record_rng(seed, treeIndex, kKindPerson, i);
            IndiText r = noisy_indi(&rng, noise, p);
            std::string* birthDate = nullptr;
            for (auto& e : r.events)
                if (std::strcmp(e.tag, "BIRT") == 0) birthDate = &e.date;
            apply_phenomena(pop, i, seed, treeIndex, noise.level,
                            PhenomenaTarget{&r.given, &r.surname, birthDate, &r.residence, &r.address});
            FormTarget forms{&r.given, &r.surname, &r.nameValue, &r.nameLines, {}};
            for (auto& e : r.events) forms.dates.push_back(&e.date);
            apply_forms(pop, i, seed, treeIndex, noise.level, forms);
            r.xref = t.pxref[i];
            r.nameParts = nameParts;
            if (p.famc >= 0 && t.family[static_cast<size_t>(p.famc)]) r.famc = t.fxref[static_cast<size_t>(p.famc)];
            for (int32_t f : p.fams)
                if (t.family[static_cast<size_t>(f)]) r.fams.push_back(t.fxref[static_cast<size_t>(f)]);
            indi_lines(&buf, r);
        }
        if (buf.size() > (1u << 16) && !flush(&buf, out)) return -1;
    }
    buf += "0 TRLR\n";
    return flush(&buf, out) && std::fflush(out) == 0 ? 0 : -1;
}

}  // namespace

int write_pair(const Population& pop, uint64_t seed, double noise, const PairFiles& files) {
    Tree a, b;
    choose_persons(pop, seed, &a, &b);
    choose_families(pop, &a);
    choose_families(pop, &b);
    plain_order(pop, &a);
    shuffled_order(pop, seed, &b);
    number_records(pop, &a);
    number_records(pop, &b);
    Noise n = scaled(noise);
    if (write_tree(pop, seed, 1, n, a, true, files.out1) != 0) return 1;
    if (write_tree(pop, seed, 2, n, b, false, files.out2) != 0) return 2;
    std::string buf = "xref1,xref2\n";
    for (size_t i = 0; i < pop.persons.size(); ++i) {
        if (!a.person[i] || !b.person[i]) continue;
        buf += a.pxref[i] + "," + b.pxref[i] + "\n";
    }
    return flush(&buf, files.truth) && std::fflush(files.truth) == 0 ? 0 : 3;
}

}  // namespace gen
