// One pair as the report shows it: the two persons side by side in columns
// with the score, then the evidence (what agrees, what conflicts, the
// relatives matched, a decision); and the lines of the later sections about
// a matched pair (what each side adds, what conflicts).
#include "report_parts.h"
#include "decisions.h"
#include "report.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <tuple>

namespace match_report {

namespace {

std::string id_text(const Person& p)
{
    // 16 bytes hold the longest id: 'I' and at most 11 characters of a 32-bit int. to_chars writes
    // no terminating zero, so the string is made from the range up to the end it returns.
    char text[16] = {'I'};
    char* end = std::to_chars(text + 1, text + sizeof text, static_cast<int>(p.id)).ptr;
    return std::string(text, end);
}

std::string name_text(const Person& p)
{
    return p.name.empty() ? std::string("(no name)") : std::string(p.name);
}

// Date and place joined by a comma after the label, as in "b. 1850, Leeds". An event with neither
// gives an empty text without the label, which person_cell takes as no line at all.
std::string event_text(const char* label, const MatchEvent& e)
{
    std::string text;
    if (!e.dateText().empty())
        text += e.dateText();
    if (!e.place().empty()) {
        if (!text.empty())
            text += ", ";
        text += e.place();
    }
    return text.empty() ? text : std::string(label) + " " + text;
}

// The lines of one person's column (into cell, emptied first): id, name
// and sex, then birth (or christening) and death (or burial), each wrapped
// under the name.
void person_cell(const Person& p, Lines* cell)
{
    cell->clear();
    std::string head = id_text(p);
    head.resize(std::max(head.size() + 1, ID_WIDTH), ' ');
    head += name_text(p);
    head += p.sex == 'U' ? " (?)" : std::string(" (") + p.sex + ")";
    wrap(head, CELL_WIDTH, ID_WIDTH, cell);
    const MatchEvent& born = match_birth_event(p);
    const MatchEvent& died = match_death_event(p);
    // The label is chosen by address: born is a reference, so comparing it with &p.birth tells
    // which event match_birth_event picked. This holds only while that function returns a
    // reference into p; a copy would never compare equal.
    std::string birth = event_text(&born == &p.birth ? "b." : "chr.", born);
    std::string death = event_text(&died == &p.death ? "d." : "bur.", died);
    for (const std::string* e : {&birth, &death}) {
        if (e->empty())
            continue;
        // event_text puts a blank after its label, so find succeeds here. The hang is the label
        // with its blank (3 for "b. ", 5 for "chr. "), which sets wrapped lines under the date.
        size_t label = e->find(' ') + 1;
        // The indent does not count in wrap's width, so it is taken off here: 30 columns after 6
        // blanks keep the line within CELL_WIDTH.
        wrap(*e, CELL_WIDTH - ID_WIDTH, label, cell, ID_WIDTH);
    }
}

std::string fields_text(uint32_t bits)
{
    std::string text;
    for (int i = 0; i < MATCH_FIELD_COUNT; ++i) {
        // Bits from MATCH_FIELD_COUNT upwards are never looked at, so flags kept there add no
        // name.
        if (!(bits & (1u << i)))
            continue;
        if (!text.empty())
            text += ", ";
        text += match_field_name(i);
    }
    return text;
}

std::string short_life(const Person& p)
{
    std::string life = match_life_text(p);
    return life.empty() ? std::string() : ", " + life;
}

// "father I2 = I7, mother I3 = I8"
std::string matched_relatives(const Database& d1, const Database& d2, const MatchPair& pair,
                              const Links& links)
{
    // One pair of buffers for each thread, as the report is formatted by several; their memory is
    // used again from pair to pair.
    thread_local std::vector<MatchRelative> r1, r2;
    match_relatives_of(d1, pair.a, &r1);
    match_relatives_of(d2, pair.b, &r2);
    std::string text;
    for (const MatchRelative& r : r1) {
        int32_t to = links.of1[static_cast<size_t>(r.person)];
        // Being matched is not enough: the counterpart must also be a relative of pair.b. Its role
        // there is not compared, and the role put out is the one in database 1.
        if (to < 0 || !match_has_relative(r2, to))
            continue;
        if (!text.empty())
            text += ", ";
        // KEEP holds "father I2 = I7" together, so a line breaks only after a comma. The text has
        // to go out through put_wrapped, which turns KEEP into blanks.
        text += std::string(match_role_name(r.role)) + KEEP + id_text(d1.persons[static_cast<size_t>(r.person)])
                + KEEP + "="
                + KEEP + id_text(d2.persons[static_cast<size_t>(to)]);
    }
    return text;
}

std::string event_value(const MatchEvent& e, bool place)
{
    std::string_view v = place ? e.place() : e.dateText();
    return v.empty() ? std::string("-") : std::string(v);
}

}  // namespace

// link must lead from persons of from to persons of other, negative where there is no match. A
// relative matched to one of theirs is left out; an unmatched one is listed; one matched to
// somebody who is no relative there is listed with a note, as in "son John Smith, b. 1850 (I14; in
// database 2 as I40, not linked there)".
std::vector<std::string> added_relatives(const Database& from, const Database& other,
                                         const std::vector<MatchRelative>& ours,
                                         const std::vector<MatchRelative>& theirs,
                                         const std::vector<int32_t>& link, int otherNumber)
{
    std::vector<std::string> out;
    for (const MatchRelative& r : ours) {
        int32_t to = link[static_cast<size_t>(r.person)];
        if (to >= 0 && match_has_relative(theirs, to))
            continue;
        const Person& rp = from.persons[static_cast<size_t>(r.person)];
        std::string text = std::string(match_role_name(r.role)) + " " + name_text(rp) + short_life(rp) + " ("
                           + id_text(rp);
        if (to >= 0)
            text += "; in database " + std::to_string(otherNumber) + " as "
                    + id_text(other.persons[static_cast<size_t>(to)]) + ", not linked there";
        out.push_back(text + ")");
    }
    return out;
}

std::vector<std::string> conflict_lines(const Person& a, const Person& b, uint32_t bits)
{
    std::vector<std::string> out;
    // Bits above the fields are masked off, so a pair with only those gives no lines. Returning
    // early also saves building the values below, which are made before add tests its bit.
    if ((bits & ((1u << MATCH_FIELD_COUNT) - 1)) == 0)
        return out;  // most pairs: nothing to put in words
    auto add = [&](uint32_t bit, const std::string& x, const std::string& y) {
        if (!(bits & bit))
            return;
        // Finds the field's number from its bit, 1u << 3 giving 3. The bit must be a single one
        // below MATCH_FIELD_COUNT, or the loop would not stop at a field.
        int index = 0;
        while ((1u << index) != bit)
            ++index;
        out.push_back(std::string(match_field_name(index)) + ": " + x + " / " + y);
    };
    // Given name and surname both show the whole name, so a pair that conflicts in both gets two
    // lines with the same values.
    add(FIELD_GIVEN, std::string(a.name), std::string(b.name));
    add(FIELD_SURNAME, std::string(a.name), std::string(b.name));
    add(FIELD_SEX, std::string(1, a.sex), std::string(1, b.sex));
    // The date shown falls back to the christening when the birth has none, so a birth of 1842
    // against a christening of 1844 reads "1842 / 1844". The places below have no such fallback.
    auto born = [](const Person& p) -> const MatchEvent& {
        return p.birth.date().kind != DateKind::none ? p.birth : p.christening;
    };
    auto died = [](const Person& p) -> const MatchEvent& {
        return p.death.date().kind != DateKind::none ? p.death : p.burial;
    };
    add(FIELD_BIRTH_DATE, event_value(born(a), false), event_value(born(b), false));
    add(FIELD_BIRTH_PLACE, event_value(a.birth, true), event_value(b.birth, true));
    add(FIELD_CHR_DATE, event_value(a.christening, false), event_value(b.christening, false));
    add(FIELD_CHR_PLACE, event_value(a.christening, true), event_value(b.christening, true));
    add(FIELD_DEATH_DATE, event_value(died(a), false), event_value(died(b), false));
    add(FIELD_DEATH_PLACE, event_value(a.death, true), event_value(b.death, true));
    add(FIELD_BURIAL_DATE, event_value(a.burial, false), event_value(b.burial, false));
    add(FIELD_BURIAL_PLACE, event_value(a.burial, true), event_value(b.burial, true));
    add(FIELD_RESIDENCE, event_value(a.residence, true), event_value(b.residence, true));
    auto address = [](const Person& p) {
        return p.address ? std::string(p.address->text) : std::string("-");
    };
    add(FIELD_ADDRESS, address(a), address(b));
    return out;
}

std::vector<std::string> parent_conflicts(const Database& d1, const Database& d2,
                                          const MatchPair& pair, const Links& links)
{
    std::vector<std::string> out;
    uint32_t bits = match_parent_conflicts(d1, d2, pair, links.of1);
    if (bits == 0)
        return out;  // most pairs
    int32_t f1 = match_father(d1, pair.a), f2 = match_father(d2, pair.b);
    int32_t m1 = match_mother(d1, pair.a), m2 = match_mother(d2, pair.b);
    // make_tuple turns both literals into const char*, giving the two tuples the one type a braced
    // list needs.
    for (auto [bit, x, y, role] : {std::make_tuple(MATCH_CONFLICT_FATHER, f1, f2, "father"),
                                   std::make_tuple(MATCH_CONFLICT_MOTHER, m1, m2, "mother")}) {
        if (!(bits & bit))
            continue;
        // x and y are used as indexes untested: a set bit has to mean that both sides name this
        // parent.
        const Person& px = d1.persons[static_cast<size_t>(x)];
        const Person& py = d2.persons[static_cast<size_t>(y)];
        out.push_back(std::string(role) + ": " + id_text(px) + " " + name_text(px) + " / "
                      + id_text(py) + " " + name_text(py) + " (not matched)");
    }
    return out;
}

void put_pair(std::string* out, const Database& d1, const Database& d2, const MatchPair& pair,
              const Links& links, const MatchDecisions* decisions)
{
    const Person& a = d1.persons[static_cast<size_t>(pair.a)];
    const Person& b = d2.persons[static_cast<size_t>(pair.b)];
    thread_local Lines left, right;
    person_cell(a, &left);
    person_cell(b, &right);
    size_t rows = std::max(left.size(), right.size());
    out->push_back('\n');
    // Each row: the score right-aligned in four columns on the first, the
    // left cell from column SCORE_WIDTH, the right one after the left.
    std::string score = std::to_string(pair.score);
    for (size_t i = 0; i < rows; ++i) {
        size_t used = 0;
        if (i == 0) {
            out->append(score.size() < 4 ? 4 - score.size() : 0, ' ');
            out->append(score);
            used = std::max<size_t>(score.size(), 4);
        }
        // used must not exceed SCORE_WIDTH, as the subtraction is unsigned. A score of 98 gives "
        // 98" and two blanks more.
        out->append(SCORE_WIDTH - used, ' ');
        size_t cols = SCORE_WIDTH;
        if (i < left.size()) {
            out->append(left[i]);
            // Counted in characters, not bytes, or names with accented letters would shift the
            // right cell.
            cols += columns(left[i]);
        }
        if (i < right.size()) {
            // The right cell starts after 6 + 36 + 1 = 43 columns and so ends by column 79, the
            // report's width. A left line of 20 columns gets 17 blanks; when the left cell has run
            // out, 37. Cell lines never pass CELL_WIDTH, so at least one blank remains.
            out->append(SCORE_WIDTH + CELL_WIDTH + 1 - cols, ' ');
            out->append(right[i]);
        }
        out->push_back('\n');
    }
    if (pair.agrees)
        put_wrapped(out, "agrees: " + fields_text(pair.agrees), EVIDENCE_INDENT, 4);
    if (pair.conflicts)
        put_wrapped(out, "conflicts: " + fields_text(pair.conflicts), EVIDENCE_INDENT, 4);
    std::string relatives = matched_relatives(d1, d2, pair, links);
    if (!relatives.empty())
        put_wrapped(out, "relatives matched: " + relatives, EVIDENCE_INDENT, 4);
    // The line number comes from decisions, so without them a decided pair is shown without this
    // line.
    if (pair.decided && decisions)
        put_wrapped(out, "decided: the same, " + std::string(MATCH_DECISIONS_FILE) + " line "
                             + std::to_string(decisions->same_line(pair.a, pair.b)),
                    EVIDENCE_INDENT, 4);
}

std::string pair_title(const Person& a, const Person& b)
{
    // Plain blanks, not KEEP, so the title can be put out without put_wrapped.
    return id_text(a) + " " + name_text(a) + " = " + id_text(b) + " " + name_text(b);
}

}  // namespace match_report
