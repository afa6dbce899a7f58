// The relatives and conflicts of match.html's pairs: each pair person's
// relatives with what they are joined to on the other side, the rows they
// take in the persons' tables, and the conflicts of each pair's card.
#include "page_data.h"
#include "report.h"
#include "workers.h"

namespace match_page {

// Found on the workers with person indices (0.1 s on one thread for 80 907
// pairs), then turned into rows in pair order. A chunk's pairs keep theirs
// in one list (a list of each pair's own took 0.05 s to free at 300 000
// persons per side).
PairRelatives::PairRelatives(const Database& d1, const Database& d2,
                             const std::vector<MatchPair>& ordered, size_t matched,
                             PersonTable* t1, PersonTable* t2)
{
    std::vector<int32_t> of1(d1.persons.size(), -1), of2(d2.persons.size(), -1);
    for (size_t k = 0; k < matched; ++k) {
        of1[static_cast<size_t>(ordered[k].a)] = ordered[k].b;
        of2[static_cast<size_t>(ordered[k].b)] = ordered[k].a;
    }
    size_t pairPersons1 = t1->people.size(), pairPersons2 = t2->people.size();
    found_ = run_in_chunks<Found>(
        ordered.size(), [&](size_t begin, size_t end, std::vector<Found>* result) {
            std::vector<MatchRelative> r1, r2;
            Found f;
            auto list = [&f](const std::vector<MatchRelative>& ours,
                             const std::vector<MatchRelative>& theirs,
                             const std::vector<int32_t>& link, const Database& other) {
                f.at.push_back(static_cast<uint32_t>(f.entries.size()));
                for (const MatchRelative& r : ours) {
                    int32_t to = link[static_cast<size_t>(r.person)];
                    bool joined = to >= 0 && match_has_relative(theirs, to);
                    f.entries.insert(f.entries.end(),
                                     {static_cast<int32_t>(r.role), r.person, joined ? to : -1,
                                      !joined && to >= 0 ? other.persons[static_cast<size_t>(to)].id
                                                         : 0});
                }
            };
            for (size_t k = begin; k < end; ++k) {
                const MatchPair& p = ordered[k];
                match_relatives_of(d1, p.a, &r1);
                match_relatives_of(d2, p.b, &r2);
                list(r1, r2, of1, d2);
                list(r2, r1, of2, d1);
                uint32_t fields = p.conflicts & ((1u << MATCH_FIELD_COUNT) - 1);
                f.conflicts.push_back(fields | match_parent_conflicts(d1, d2, p, of1));
            }
            f.at.push_back(static_cast<uint32_t>(f.entries.size()));
            result->push_back(std::move(f));
        },
        REPORT_CHUNK);
    // The rows of the relatives, numbered in pair order (database 1's
    // relatives of a pair, then database 2's), as the data lists them.
    conflicts.resize(ordered.size());
    for (size_t k = 0; k < ordered.size(); ++k) {
        for (int side = 0; side < 2; ++side) {
            PersonTable* mine = side == 0 ? t1 : t2;
            PersonTable* other = side == 0 ? t2 : t1;
            auto [begin, end] = of_pair(k, side == 0);
            for (const int32_t* e = begin; e != end; e += 4) {
                mine->add(e[1]);
                if (e[2] >= 0)
                    other->add(e[2]);
            }
        }
        conflicts[k] = found_[k / REPORT_CHUNK][0].conflicts[k % REPORT_CHUNK];
    }
    rows1_ = pairs_of_rows(ordered, pairPersons1, *t1, true);
    rows2_ = pairs_of_rows(ordered, pairPersons2, *t2, false);
}

std::pair<const int32_t*, const int32_t*> PairRelatives::of_pair(size_t k, bool first) const
{
    const Found& f = found_[k / REPORT_CHUNK][0];
    const uint32_t* at = f.at.data() + 2 * (k % REPORT_CHUNK) + (first ? 0 : 1);
    return std::make_pair(f.entries.data() + at[0], f.entries.data() + at[1]);
}

PairRelatives::PairsOfRows PairRelatives::pairs_of_rows(const std::vector<MatchPair>& ordered,
                                                        size_t rows, const PersonTable& t,
                                                        bool first)
{
    PairsOfRows of;
    of.start.assign(rows + 1, 0);
    auto row = [&](const MatchPair& p) {
        return static_cast<size_t>(t.row[static_cast<size_t>(first ? p.a : p.b)]);
    };
    for (const MatchPair& p : ordered)
        ++of.start[row(p) + 1];
    for (size_t r = 0; r < rows; ++r)
        of.start[r + 1] += of.start[r];
    of.pairs.resize(ordered.size());
    std::vector<uint32_t> next(of.start.begin(), of.start.end() - 1);
    for (size_t k = 0; k < ordered.size(); ++k)
        of.pairs[next[row(ordered[k])]++] = static_cast<uint32_t>(k);
    return of;
}

void PairRelatives::append_of_row(size_t r, bool first, const PersonTable& mine,
                                  const PersonTable& other, std::string* text) const
{
    const PairsOfRows& of = first ? rows1_ : rows2_;
    bool any = false;
    for (uint32_t at = of.start[r]; at < of.start[r + 1]; ++at) {
        auto [begin, end] = of_pair(of.pairs[at], first);
        for (const int32_t* e = begin; e != end; e += 4) {
            if (any)
                text->push_back(',');
            any = true;
            append_number(text, e[0]);
            text->push_back(',');
            append_number(text, mine.row[static_cast<size_t>(e[1])]);
            text->push_back(',');
            append_number(text, e[2] >= 0 ? other.row[static_cast<size_t>(e[2])] : -1);
            text->push_back(',');
            append_number(text, e[3]);
        }
    }
}

}  // namespace match_page
