// Comparing the records of a matched pair, level-1 subtree by subtree.
#include "facts.h"

#include <algorithm>

namespace {

bool one_of(std::string_view tag, std::initializer_list<std::string_view> tags)
{
    return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

// Lines of b that say nothing about the person or family itself.
bool ignored(std::string_view tag)
{
    return one_of(tag, {DB_TAG_SOURCE, DB_TAG_XREF, "CHAN", "RIN"});
}

// Values within an event or a name that it can have only one of.
bool single_below(std::string_view tag)
{
    return one_of(tag, {"DATE", "PLAC", "AGE", "TYPE", "CAUS", "AGNC", "ADDR"});
}

std::string_view trim(std::string_view v)
{
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t'))
        v.remove_suffix(1);
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t'))
        v.remove_prefix(1);
    return v;
}

// The value that tells two subtrees with one tag apart: "Y" and nothing are
// one (an event that happened).
std::string_view key_of(const StoredLine& line)
{
    std::string_view v = trim(line.value);
    return v == "Y" ? std::string_view() : v;
}

// A subtree as text to compare, as it will be written: each line's depth
// below the first, tag and value, pointers as written, a pointer to nowhere
// left out with the lines below it (the first line's as \x01).
std::string canon(const std::vector<StoredLine>& lines, size_t begin, size_t end,
                  const MergeResolve& resolve)
{
    std::string out;
    int base = lines[begin].level;
    for (size_t i = begin; i < end;) {
        const StoredLine& l = lines[i];
        std::string_view value = trim(l.value);
        if (merge_is_pointer(l.value)) {
            value = resolve(l.value);
            if (value.empty() && i != begin) {
                i = merge_subtree_end(lines, i);
                continue;
            }
            if (value.empty())
                value = "\x01";
        }
        out += std::to_string(l.level - base);
        out.push_back(' ');
        out.append(l.tag);
        out.push_back(' ');
        out.append(value);
        out.push_back('\n');
        ++i;
    }
    return out;
}

// Level-1 (or, below a line, its direct) subtrees as [begin, end).
std::vector<std::pair<size_t, size_t>> children(const std::vector<StoredLine>& lines,
                                                size_t begin, size_t end)
{
    std::vector<std::pair<size_t, size_t>> out;
    size_t i = begin + 1;
    while (i < end) {
        size_t e = merge_subtree_end(lines, i);
        out.emplace_back(i, e);
        i = e;
    }
    return out;
}

// What subtree [bb, be) of b adds below subtree [ab, ae) of a: the direct
// subtrees a's lacks, and the conflicts.
struct Fit {
    std::vector<std::pair<size_t, size_t>> add;
    std::string conflicts;
};
Fit fit_into(const std::vector<StoredLine>& a, size_t ab, size_t ae, const MergeResolve& ra,
             const std::vector<StoredLine>& b, size_t bb, size_t be, const MergeResolve& rb)
{
    Fit fit;
    auto ac = children(a, ab, ae);
    std::vector<std::string> aCanon;
    for (auto [s, e] : ac)
        aCanon.push_back(canon(a, s, e, ra));
    for (auto [s, e] : children(b, bb, be)) {
        if (ignored(b[s].tag))
            continue;
        if (merge_is_pointer(b[s].value) && rb(b[s].value).empty())
            continue;
        std::string c = canon(b, s, e, rb);
        if (std::find(aCanon.begin(), aCanon.end(), c) != aCanon.end())
            continue;
        bool conflict = false;
        if (single_below(b[s].tag)) {
            for (auto [as, ae2] : ac) {
                (void)ae2;
                if (a[as].tag == b[s].tag) {
                    if (!fit.conflicts.empty())
                        fit.conflicts += "; ";
                    fit.conflicts += std::string(b[s].tag) + " " + std::string(trim(b[s].value))
                                     + " against " + std::string(trim(a[as].value));
                    conflict = true;
                    break;
                }
            }
        }
        if (!conflict)
            fit.add.emplace_back(s, e);
    }
    return fit;
}

}  // namespace

size_t merge_subtree_end(const std::vector<StoredLine>& lines, size_t i)
{
    size_t j = i + 1;
    while (j < lines.size() && lines[j].level > lines[i].level)
        ++j;
    return j;
}

bool merge_citable(std::string_view tag)
{
    return one_of(tag, {"NAME", "ASSO",
                        // events of persons
                        "BIRT", "CHR", "DEAT", "BURI", "CREM", "ADOP", "BAPM", "BARM", "BASM",
                        "BLES", "CHRA", "CONF", "FCOM", "ORDN", "NATU", "EMIG", "IMMI", "CENS",
                        "PROB", "WILL", "GRAD", "RETI", "EVEN", "BAPL", "CONL", "ENDL", "SLGC",
                        // attributes
                        "CAST", "DSCR", "EDUC", "IDNO", "NATI", "NCHI", "NMR", "OCCU", "PROP",
                        "RELI", "RESI", "SSN", "TITL", "FACT",
                        // events of families
                        "ANUL", "DIV", "DIVF", "ENGA", "MARB", "MARC", "MARR", "MARL", "MARS",
                        "SLGS"});
}

FactAdditions merge_facts(const std::vector<StoredLine>& a, const MergeResolve& resolveA,
                          const std::vector<StoredLine>& b, const MergeResolve& resolveB,
                          std::string_view file2)
{
    FactAdditions out;
    auto aTop = children(a, 0, a.size());
    std::vector<std::string> aCanon;
    for (auto [s, e] : aTop)
        aCanon.push_back(canon(a, s, e, resolveA));
    std::vector<std::string> added;  // what has been added already, so that b's repeats are not
    for (auto [s, e] : children(b, 0, b.size())) {
        const StoredLine& line = b[s];
        if (ignored(line.tag))
            continue;
        if (merge_is_pointer(line.value) && resolveB(line.value).empty())
            continue;
        std::string c = canon(b, s, e, resolveB);
        if (std::find(aCanon.begin(), aCanon.end(), c) != aCanon.end()
            || std::find(added.begin(), added.end(), c) != added.end())
            continue;
        if (line.tag == "SEX") {
            std::string_view mine;
            bool has = false;
            for (auto [as, ae] : aTop) {
                (void)ae;
                if (a[as].tag == "SEX") {
                    mine = trim(a[as].value);
                    has = true;
                    break;
                }
            }
            std::string_view theirs = trim(line.value);
            if (!has) {
                out.whole.push_back({s, e, {}});
                added.push_back(c);
            } else if (!theirs.empty() && theirs != "U" && theirs != mine) {
                out.notes.push_back("Database 2 (" + std::string(file2) + ") gives SEX "
                                    + std::string(theirs) + " where database 1 has "
                                    + std::string(mine.empty() ? "none" : mine) + ".");
            }
            continue;
        }
        if (one_of(line.tag, {"RESN", "RFN", "AFN"})) {
            bool has = std::any_of(aTop.begin(), aTop.end(),
                                   [&](auto r) { return a[r.first].tag == line.tag; });
            if (!has) {
                out.whole.push_back({s, e, {}});
                added.push_back(c);
            }
            continue;
        }
        // The counterparts in a: the same tag with the same value.
        bool placed = false;
        std::string firstConflict;
        size_t firstAt = 0;
        for (auto [as, ae] : aTop) {
            if (a[as].tag != line.tag || key_of(a[as]) != key_of(line))
                continue;
            Fit fit = fit_into(a, as, ae, resolveA, b, s, e, resolveB);
            if (!fit.conflicts.empty()) {
                if (firstConflict.empty()) {
                    firstConflict = fit.conflicts;
                    firstAt = as;
                }
                continue;
            }
            if (!fit.add.empty()) {
                size_t at = as;
                auto ext = std::find_if(out.extend.begin(), out.extend.end(),
                                        [at](const FactAdditions::Extension& x) { return x.at == at; });
                if (ext == out.extend.end()) {
                    out.extend.push_back({as, {}});
                    ext = out.extend.end() - 1;
                }
                // b may give the same fact twice: each line below it once.
                for (auto piece : fit.add) {
                    std::string pc = canon(b, piece.first, piece.second, resolveB);
                    bool again = std::any_of(ext->add.begin(), ext->add.end(), [&](auto had) {
                        return canon(b, had.first, had.second, resolveB) == pc;
                    });
                    if (!again)
                        ext->add.push_back(piece);
                }
            }
            placed = true;
            break;
        }
        if (placed)
            continue;
        std::string note;
        if (!firstConflict.empty())
            note = "From database 2 (" + std::string(file2) + "), where it differs from the "
                   + std::string(a[firstAt].tag) + " of database 1: " + firstConflict + ".";
        out.whole.push_back({s, e, note});
        added.push_back(c);
    }
    std::sort(out.extend.begin(), out.extend.end(),
              [](const FactAdditions::Extension& x, const FactAdditions::Extension& y) {
                  return x.at < y.at;
              });
    return out;
}
