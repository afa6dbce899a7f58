// The persons' rows of match.html's data: the lines of a card as the data
// holds them, the letters of the names, and the places of the lines, each
// numbered once.
#include "page_data.h"

#include <algorithm>
#include <unordered_map>

#include "report.h"
#include "workers.h"

namespace match_page {

namespace {

EventLine event_line(const char* label, const MatchEvent& e)
{
    if (e.dateText().empty() && e.place().empty())
        return {};
    std::string head = label;
    if (!e.dateText().empty()) {
        head += ' ';
        head += e.dateText();
    }
    return {head, e.place()};
}

}  // namespace

EventLine birth_line(const Person& p)
{
    const MatchEvent& e = match_birth_event(p);
    return event_line(&e == &p.birth ? "b." : "chr.", e);
}

EventLine death_line(const Person& p)
{
    const MatchEvent& e = match_death_event(p);
    return event_line(&e == &p.death ? "d." : "bur.", e);
}

bool life_is_lines(const std::string& life, const EventLine& birth, const EventLine& death)
{
    // the lines with a date, joined by ", ", read off life as they come
    std::string_view rest = life;
    bool first = true;
    for (const EventLine* line : {&birth, &death}) {
        if (line->head.find(' ') == std::string::npos)
            continue;
        if (!first) {
            if (rest.substr(0, 2) != ", ")
                return false;
            rest.remove_prefix(2);
        }
        first = false;
        if (rest.substr(0, line->head.size()) != line->head)
            return false;
        rest.remove_prefix(line->head.size());
    }
    return rest.empty();
}

void collect_letters(std::string_view text, std::vector<uint64_t>* letters)
{
    size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        n = std::min(n, text.size() - i);
        if (c >= 0xC0) {
            uint64_t key = n;
            for (size_t k = 0; k < n; ++k)
                key |= uint64_t{static_cast<unsigned char>(text[i + k])} << (56 - 8 * k);
            letters->push_back(key);
        }
        i += n;
    }
}

std::string letter_text(uint64_t key)
{
    std::string text;
    for (size_t k = 0; k < (key & 7); ++k)
        text.push_back(static_cast<char>(key >> (56 - 8 * k) & 0xFF));
    return text;
}

void sort_unique(std::vector<uint64_t>* v)
{
    std::sort(v->begin(), v->end());
    v->erase(std::unique(v->begin(), v->end()), v->end());
}

// Each chunk of rows finds its own places, in the order they come, on the
// workers; numbered chunk after chunk, they are numbered in the order of the
// rows (300 000 persons per side: 0.12 s for the rows one by one on one
// thread).
std::vector<int32_t> PlaceNumbers::of_rows(const PersonTable& t)
{
    constexpr size_t CHUNK = 4096;
    struct Found {
        std::vector<const EventPlace*> places;  ///< each once, in the order of the rows
        std::vector<uint32_t> at;               ///< by line: 1 + index into places, 0: none
    };
    auto chunks = run_in_chunks<Found>(
        t.people.size(),
        [&](size_t begin, size_t end, std::vector<Found>* result) {
            Found found;
            std::unordered_map<const EventPlace*, uint32_t> seen;
            for (size_t r = begin; r < end; ++r) {
                const Person& p = t.db->persons[static_cast<size_t>(t.people[r])];
                for (const MatchEvent* e : {&match_birth_event(p), &match_death_event(p)}) {
                    if (e->place().empty()) {
                        found.at.push_back(0);
                        continue;
                    }
                    auto [known, added] =
                        seen.emplace(e->where, static_cast<uint32_t>(found.places.size() + 1));
                    if (added)
                        found.places.push_back(e->where);
                    found.at.push_back(known->second);
                }
            }
            result->push_back(std::move(found));
        },
        CHUNK);
    std::vector<std::vector<int32_t>> numbers(chunks.size());
    for (size_t c = 0; c < chunks.size(); ++c)
        for (const EventPlace* place : chunks[c][0].places)
            numbers[c].push_back(number(place));
    std::vector<int32_t> lines(2 * t.people.size());
    WorkerPool::instance().run(chunks.size(), [&](size_t c) {
        const std::vector<uint32_t>& at = chunks[c][0].at;
        for (size_t i = 0; i < at.size(); ++i)
            lines[2 * c * CHUNK + i] = at[i] ? numbers[c][at[i] - 1] : 0;
    });
    return lines;
}

int32_t PlaceNumbers::number(const EventPlace* place)
{
    auto [known, added] = byRecord_.emplace(place, 0);
    if (!added)
        return known->second;
    auto [at, fresh] = byText_.emplace(place->text, static_cast<int32_t>(places.size()));
    if (fresh)
        places.push_back(place->text);
    known->second = at->second;
    return at->second;
}

}  // namespace match_page
