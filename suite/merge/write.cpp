// The merged tree: which record of database 2 becomes which of the output,
// the new xrefs, and the GEDCOM text.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <deque>
#include <map>

#include "facts.h"
#include "merge.h"
#include "workers.h"

namespace {

// The letter of the output xrefs of a kind of record.
char prefix_of(std::string_view tag)
{
    if (tag == "INDI")
        return 'I';
    if (tag == "FAM")
        return 'F';
    if (tag == "SOUR")
        return 'S';
    if (tag == "NOTE" || tag == "SNOTE")
        return 'N';
    if (tag == "OBJE")
        return 'M';
    if (tag == "REPO")
        return 'R';
    if (tag == "SUBM")
        return 'U';
    return 'X';
}

// A tag as GEDCOM 5.5.1 has it: a shared note of GEDCOM 7 (a SNOTE record,
// and a pointer to one) is a NOTE record (a pointer to one).
std::string_view tag_in_551(std::string_view tag)
{
    return tag == "SNOTE" ? std::string_view("NOTE") : tag;
}

// The one SUBM of the output.
constexpr std::string_view THE_SUBM = "@U1@";

struct Numbers {
    std::map<char, uint32_t> next;
    std::string take(char prefix)
    {
        uint32_t n = ++next[prefix];
        return "@" + std::string(1, prefix) + std::to_string(n) + "@";
    }
};

// One database as the writer walks it.
struct Side {
    const MergeTree* db;
    const RecordSet* records;
    std::vector<std::string> out;  ///< output xref of each record; empty: not in the output
    std::vector<char> written;     ///< written as a record of its own

    std::string_view resolve(std::string_view pointer) const
    {
        uint32_t r = records->find(pointer);
        return r == UINT32_MAX ? std::string_view() : std::string_view(out[r]);
    }
    // The record of person or family index i.
    int64_t record_of(char kind, int32_t id) const
    {
        std::string x = "@" + std::string(1, kind) + std::to_string(id) + "@";
        uint32_t r = records->find(x);
        return r == UINT32_MAX ? -1 : static_cast<int64_t>(r);
    }
};

// The family of database 1 that family g of database 2 is, or -1: every
// partner of g is matched into it, every matched child of g is its child,
// and a partner that g lacks is made up for by a matched child.
int32_t family_into(const MergeTree& d1, const MergeTree& d2, int32_t g,
                    const std::vector<int32_t>& of2)
{
    const Family& fam = d2.families[static_cast<size_t>(g)];
    std::vector<int32_t> partners;
    for (int32_t p : {fam.husband, fam.wife}) {
        if (p < 0)
            continue;
        if (of2[static_cast<size_t>(p)] < 0)
            return -1;
        partners.push_back(of2[static_cast<size_t>(p)]);
    }
    std::vector<int32_t> kids;
    for (uint32_t k = 0; k < fam.childCount; ++k) {
        int32_t c = of2[static_cast<size_t>(d2.children[fam.childBegin + k])];
        if (c >= 0)
            kids.push_back(c);
    }
    std::vector<int32_t> candidates;
    if (!partners.empty()) {
        const MergeTree::Member& p = d1.persons[static_cast<size_t>(partners[0])];
        for (uint32_t k = 0; k < p.spouseCount; ++k)
            candidates.push_back(d1.spouseFamilies[p.spouseBegin + k]);
    } else {
        for (int32_t c : kids)
            if (d1.persons[static_cast<size_t>(c)].parentFamily >= 0)
                candidates.push_back(d1.persons[static_cast<size_t>(c)].parentFamily);
        std::sort(candidates.begin(), candidates.end());
    }
    for (int32_t f : candidates) {
        const Family& into = d1.families[static_cast<size_t>(f)];
        bool ok = std::all_of(partners.begin(), partners.end(), [&](int32_t p) {
            return p == into.husband || p == into.wife;
        });
        for (int32_t c : kids) {
            bool found = false;
            for (uint32_t k = 0; k < into.childCount && !found; ++k)
                found = d1.children[into.childBegin + k] == c;
            ok = ok && found;
        }
        size_t intoPartners = (into.husband >= 0) + (into.wife >= 0);
        if (partners.size() < intoPartners && kids.empty())
            ok = false;
        if (partners.empty() && kids.empty())
            ok = false;
        if (ok)
            return f;
    }
    return -1;
}

// The value of a record's level-1 line with tag, its CONT lines joined.
std::string own_line(const std::vector<StoredLine>& lines, std::string_view tag)
{
    for (size_t i = 1; i < lines.size(); ++i) {
        if (lines[i].level != 1 || lines[i].tag != tag)
            continue;
        std::string v(lines[i].value);
        for (size_t j = i + 1; j < lines.size() && lines[j].level > 1; ++j)
            if (lines[j].tag == "CONT")
                v += "\n" + std::string(lines[j].value);
        return v;
    }
    return std::string();
}

std::string strip_at_signs(std::string_view xref)
{
    if (xref.size() >= 2 && xref.front() == '@' && xref.back() == '@')
        xref = xref.substr(1, xref.size() - 2);
    return merge_escape_text(xref);
}

// Puts the lines of records into out; counts the pointers to nowhere.
struct Writer {
    std::string* out;
    std::atomic<size_t>* dropped;

    // Lines [begin, end) of a record of side, pointers renumbered, our own
    // lines and pointers to nowhere left out with what is below them.
    void put_range(const Side& side, const std::vector<StoredLine>& lines, size_t begin,
                   size_t end, std::string_view xref0 = {})
    {
        for (size_t i = begin; i < end;) {
            const StoredLine& l = lines[i];
            if (l.level == 1 && (l.tag == DB_TAG_SOURCE || l.tag == DB_TAG_XREF)) {
                i = merge_subtree_end(lines, i);
                continue;
            }
            std::string_view value = l.value;
            if (l.level > 0 && merge_is_pointer(value)) {
                value = side.resolve(value);
                if (value.empty()) {
                    ++*dropped;
                    i = merge_subtree_end(lines, i);
                    continue;
                }
            }
            merge_put_line(out, l.level, l.level == 0 ? xref0 : std::string_view(),
                           tag_in_551(l.tag), value, l.delimited);
            ++i;
        }
    }

    void put_citation(int level, std::string_view source, std::string_view page)
    {
        merge_put_line(out, level, {}, "SOUR", source);
        if (!page.empty())
            merge_put_line(out, level + 1, {}, "PAGE", page);
    }
};

// A matched record as it will be written: database 1's lines and what
// database 2's records add, pointers already as written, our own lines
// (citations, notes) marked.
struct Combined {
    struct Line {
        int level;
        std::string_view tag;
        std::string_view value;
        bool delimited;
        bool ours;
    };
    std::vector<Line> lines;
    std::deque<std::string> texts;  // the values of our own lines

    // Puts lines [begin, end) of side's record at pos, filtered as
    // Writer::put_range filters; returns the position after them.
    size_t take(Writer* w, const Side& side, const std::vector<StoredLine>& from, size_t begin,
                size_t end, size_t pos)
    {
        std::vector<Line> add;
        for (size_t i = begin; i < end;) {
            const StoredLine& l = from[i];
            if (l.level == 1 && (l.tag == DB_TAG_SOURCE || l.tag == DB_TAG_XREF)) {
                i = merge_subtree_end(from, i);
                continue;
            }
            std::string_view value = l.value;
            if (l.level > 0 && merge_is_pointer(value)) {
                value = side.resolve(value);
                if (value.empty()) {
                    ++*w->dropped;
                    i = merge_subtree_end(from, i);
                    continue;
                }
            }
            add.push_back({l.level, l.tag, value, l.delimited, false});
            ++i;
        }
        lines.insert(lines.begin() + static_cast<ptrdiff_t>(pos), add.begin(), add.end());
        return pos + add.size();
    }
    // Puts a line of our own at pos (value must outlive this).
    void ours(size_t pos, int level, std::string_view tag, std::string_view value)
    {
        lines.insert(lines.begin() + static_cast<ptrdiff_t>(pos), Line{level, tag, value, true, true});
    }
    std::string_view keep(std::string text)
    {
        texts.push_back(std::move(text));
        return texts.back();
    }
    size_t subtree_end(size_t i) const
    {
        size_t j = i + 1;
        while (j < lines.size() && lines[j].level > lines[i].level)
            ++j;
        return j;
    }
    // Whether the subtree of line i has our citation of source directly below it.
    bool cites(size_t i, std::string_view source) const
    {
        for (size_t j = i + 1; j < subtree_end(i); ++j)
            if (lines[j].ours && lines[j].level == lines[i].level + 1 && lines[j].tag == "SOUR"
                && lines[j].value == source)
                return true;
        return false;
    }
    // The lines that are not ours, as merge_facts compares them; at gives
    // each one's position in lines.
    std::vector<StoredLine> view(std::vector<size_t>* at) const
    {
        std::vector<StoredLine> out;
        at->clear();
        for (size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].ours)
                continue;
            out.push_back({lines[i].level, {}, lines[i].tag, lines[i].value, lines[i].delimited});
            at->push_back(i);
        }
        return out;
    }
};

}  // namespace

std::vector<std::pair<int32_t, int32_t>> merge_matched_pairs(const std::vector<MatchPair>& pairs,
                                                             const MatchSettings& settings)
{
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const MatchPair& p : pairs)
        if (p.score >= settings.threshold || p.decided)
            out.emplace_back(p.a, p.b);
    return out;
}

MergeTree merge_tree_of(const Database& db)
{
    MergeTree t;
    t.persons.reserve(db.persons.size());
    for (const Person& p : db.persons)
        t.persons.push_back({p.id, p.parentFamily, p.spouseBegin, p.spouseCount});
    t.families = db.families;
    t.children = db.children;
    t.spouseFamilies = db.spouseFamilies;
    t.sources = db.info.sources;
    return t;
}

bool merge_write(const MergeInput& in, FILE* file, MergeCounts* counts)
{
    const MergeTree& d1 = *in.d1;
    const MergeTree& d2 = *in.d2;
    Side s1{in.d1, in.r1, std::vector<std::string>(in.r1->records.size()),
            std::vector<char>(in.r1->records.size())};
    Side s2{in.d2, in.r2, std::vector<std::string>(in.r2->records.size()),
            std::vector<char>(in.r2->records.size())};
    *counts = MergeCounts{};
    counts->persons1 = d1.persons.size();
    counts->persons2 = d2.persons.size();
    counts->families1 = d1.families.size();
    counts->families2 = d2.families.size();

    // Persons and families of database 2 that are one of database 1's.
    std::vector<int32_t> of2(d2.persons.size(), -1), of1(d1.persons.size(), -1);
    for (auto [a, b] : in.matched) {
        of2[static_cast<size_t>(b)] = a;
        of1[static_cast<size_t>(a)] = b;
    }
    counts->personsMatched = in.matched.size();
    std::vector<int64_t> into1(in.r1->records.size(), -1);  // record of db1 -> first of db2 in it
    std::vector<std::vector<uint32_t>> partners1(in.r1->records.size());
    std::vector<int64_t> into2(in.r2->records.size(), -1);  // record of db2 -> record of db1
    for (size_t b = 0; b < d2.persons.size(); ++b) {
        if (of2[b] < 0)
            continue;
        int64_t rb = s2.record_of('I', d2.persons[b].id);
        int64_t ra = s1.record_of('I', d1.persons[static_cast<size_t>(of2[b])].id);
        if (ra >= 0 && rb >= 0) {
            into2[static_cast<size_t>(rb)] = ra;
            partners1[static_cast<size_t>(ra)].push_back(static_cast<uint32_t>(rb));
        }
    }
    for (size_t g = 0; g < d2.families.size(); ++g) {
        int32_t f = family_into(d1, d2, static_cast<int32_t>(g), of2);
        if (f < 0)
            continue;
        int64_t rg = s2.record_of('F', d2.families[g].id);
        int64_t rf = s1.record_of('F', d1.families[static_cast<size_t>(f)].id);
        if (rg >= 0 && rf >= 0) {
            into2[static_cast<size_t>(rg)] = rf;
            partners1[static_cast<size_t>(rf)].push_back(static_cast<uint32_t>(rg));
            ++counts->familiesMerged;
        }
    }

    // A source, repository, note or media object that both trees hold is
    // written once, as database 1's; database 2's pointers lead to it.
    merge_same_records(*in.r1, *in.r2, &into2);

    // The output xrefs: database 1's records in their order, the sources
    // of database 2's files, then database 2's records of their own. The
    // first SUBM of each database is the tree's one (the file's submitter);
    // another is a record of its own, as records may point at it.
    Numbers numbers;
    numbers.next['U'] = 1;  // THE_SUBM
    int64_t subm1 = -1;
    for (size_t r = 0; r < in.r1->records.size(); ++r) {
        std::string_view tag = in.r1->records[r].tag;
        if (tag == "HEAD" || tag == "TRLR")
            continue;
        if (tag == "SUBM" && subm1 < 0) {
            s1.out[r] = THE_SUBM;
            subm1 = static_cast<int64_t>(r);
            continue;
        }
        s1.out[r] = numbers.take(prefix_of(tag));
        s1.written[r] = 1;
    }
    std::vector<std::pair<std::string, std::string>> sources2;  // file -> SOUR xref
    for (const DbSource& src : d2.sources) {
        bool known = std::any_of(sources2.begin(), sources2.end(),
                                 [&](const auto& s) { return s.first == src.file; });
        if (!known)
            sources2.emplace_back(src.file, numbers.take('S'));
    }
    bool subm2 = false;
    for (size_t r = 0; r < in.r2->records.size(); ++r) {
        std::string_view tag = in.r2->records[r].tag;
        if (tag == "HEAD" || tag == "TRLR")
            continue;
        if (tag == "SUBM" && !subm2) {
            s2.out[r] = THE_SUBM;
            subm2 = true;
            continue;
        }
        if (into2[r] >= 0) {
            s2.out[r] = s1.out[static_cast<size_t>(into2[r])];
            continue;
        }
        s2.out[r] = numbers.take(prefix_of(tag));
        s2.written[r] = 1;
    }
    auto source_of = [&](const std::vector<StoredLine>& lines) {
        std::string file = own_line(lines, DB_TAG_SOURCE);
        for (const auto& s : sources2)
            if (s.first == file)
                return std::string_view(s.second);
        return sources2.empty() ? std::string_view() : std::string_view(sources2[0].second);
    };

    std::atomic<size_t> dropped{0};
    std::string head;
    Writer w{&head, &dropped};
    merge_put_line(&head, 0, {}, "HEAD", {}, false);
    merge_put_line(&head, 1, {}, "SOUR", "TIVMOR");
    merge_put_line(&head, 2, {}, "NAME", "Tivmor");
    merge_put_line(&head, 2, {}, "VERS", in.version);
    merge_put_line(&head, 1, {}, "SUBM", THE_SUBM);
    merge_put_line(&head, 1, {}, "GEDC", {}, false);
    merge_put_line(&head, 2, {}, "VERS", "5.5.1");
    merge_put_line(&head, 2, {}, "FORM", "LINEAGE-LINKED");
    merge_put_line(&head, 1, {}, "CHAR", "UTF-8");
    if (subm1 >= 0) {
        std::vector<StoredLine> lines;
        merge_record_lines(*in.r1, static_cast<uint32_t>(subm1), &lines);
        w.put_range(s1, lines, 0, lines.size(), THE_SUBM);
    } else {
        merge_put_line(&head, 0, THE_SUBM, "SUBM", {}, false);
        merge_put_line(&head, 1, {}, "NAME", "Tivmor");
    }
    std::fwrite(head.data(), 1, head.size(), file);
    auto count_out = [&](std::string_view tag) {
        ++counts->recordsOut;
        if (tag == "INDI")
            ++counts->personsOut;
        else if (tag == "FAM")
            ++counts->familiesOut;
    };
    if (subm1 >= 0)
        count_out("SUBM");

    // The records are formatted on the workers, a window at a time, and
    // written in their order (100 000 persons per side: 1.0 s on one
    // thread, timed around the step).
    auto same = [](std::string_view p) { return p; };
    auto resolve2 = [&](std::string_view p) { return s2.resolve(p); };
    std::vector<uint32_t> order;
    for (size_t r = 0; r < in.r1->records.size(); ++r) {
        std::string_view tag = in.r1->records[r].tag;
        if (tag != "HEAD" && tag != "TRLR")
            ++counts->records1;
        if (!s1.written[r])
            continue;
        count_out(tag);
        order.push_back(static_cast<uint32_t>(r));
    }
    put_pairs(file, order, [&](uint32_t r, std::string* out) {
        Writer w{out, &dropped};
        thread_local std::vector<StoredLine> la;
        merge_record_lines(*in.r1, r, &la);
        if (partners1[r].empty()) {
            w.put_range(s1, la, 0, la.size(), s1.out[r]);
            return true;
        }
        // A matched person or a family that database 2's families are:
        // database 1's lines with what database 2 adds below them and beside
        // them, each cited. With several records of database 2 (families
        // that are one), each is compared with what the ones before it left,
        // so that what two of them add is added once.
        thread_local std::vector<std::vector<StoredLine>> theirs;
        theirs.resize(std::max(theirs.size(), partners1[r].size()));
        Combined rec;
        rec.take(&w, s1, la, 0, la.size(), 0);
        for (size_t k = 0; k < partners1[r].size(); ++k) {
            std::vector<StoredLine>& lb = theirs[k];
            merge_record_lines(*in.r2, partners1[r][k], &lb);
            std::vector<size_t> at;
            std::vector<StoredLine> view = rec.view(&at);
            FactAdditions add = merge_facts(view, same, lb, resolve2, own_line(lb, DB_TAG_SOURCE));
            std::string_view cite = source_of(lb);
            // Below lines already there: from the last, so that the
            // positions of the earlier ones hold.
            for (size_t x = add.extend.size(); x-- > 0;) {
                const FactAdditions::Extension& e = add.extend[x];
                size_t line = at[e.at];
                size_t pos = rec.subtree_end(line);
                for (auto [b, be] : e.add)
                    pos = rec.take(&w, s2, lb, b, be, pos);
                if (merge_citable(view[e.at].tag) && !rec.cites(line, cite))
                    rec.ours(pos, 2, "SOUR", cite);
            }
            for (const FactAdditions::Whole& x : add.whole) {
                rec.take(&w, s2, lb, x.begin, x.end, rec.lines.size());
                if (!x.note.empty())
                    rec.ours(rec.lines.size(), 2, "NOTE", rec.keep(merge_escape_text(x.note)));
                if (merge_citable(lb[x.begin].tag))
                    rec.ours(rec.lines.size(), 2, "SOUR", cite);
            }
            for (const std::string& note : add.notes)
                rec.ours(rec.lines.size(), 1, "NOTE", rec.keep(merge_escape_text(note)));
            rec.ours(rec.lines.size(), 1, "SOUR", cite);
            std::string page = strip_at_signs(own_line(lb, DB_TAG_XREF));
            if (!page.empty())
                rec.ours(rec.lines.size(), 2, "PAGE", rec.keep(std::move(page)));
        }
        const std::string_view xref0 = s1.out[r];
        for (const Combined::Line& l : rec.lines)
            merge_put_line(out, l.level, l.level == 0 ? xref0 : std::string_view(),
                           l.level == 0 ? l.tag : tag_in_551(l.tag), l.value, l.delimited);
        return true;
    });
    std::string tail;
    for (size_t k = 0; k < sources2.size(); ++k) {
        merge_put_line(&tail, 0, sources2[k].second, "SOUR", {}, false);
        merge_put_line(&tail, 1, {}, "TITL", merge_escape_text(sources2[k].first));
        std::string note = "Database 2 of Tivmor";
        if (!in.loadDate2.empty())
            note += ", loaded " + in.loadDate2;
        note += ": what merge took from it cites this source.";
        merge_put_line(&tail, 1, {}, "NOTE", note);
        count_out("SOUR");
    }
    std::fwrite(tail.data(), 1, tail.size(), file);
    order.clear();
    for (size_t r = 0; r < in.r2->records.size(); ++r) {
        std::string_view tag = in.r2->records[r].tag;
        if (tag != "HEAD" && tag != "TRLR")
            ++counts->records2;
        if (!s2.written[r])
            continue;
        count_out(tag);
        order.push_back(static_cast<uint32_t>(r));
    }
    put_pairs(file, order, [&](uint32_t r, std::string* out) {
        Writer w{out, &dropped};
        thread_local std::vector<StoredLine> lb;
        merge_record_lines(*in.r2, r, &lb);
        w.put_range(s2, lb, 0, lb.size(), s2.out[r]);
        std::string_view tag = in.r2->records[r].tag;
        if (tag == "INDI" || tag == "FAM")
            w.put_citation(1, source_of(lb), strip_at_signs(own_line(lb, DB_TAG_XREF)));
        return true;
    });
    std::fputs("0 TRLR\r\n", file);
    counts->droppedPointers = dropped;
    return std::ferror(file) == 0;
}
