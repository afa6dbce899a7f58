// The parts of match.html's data, shared by its files: JSON text
// (page_json.cpp), the persons the page shows and what their rows hold
// (page_rows.cpp), the relatives and conflicts of the pairs
// (page_relatives.cpp), and the data's sections in order (report_html.cpp).
// Internal to suite/match; the page's contract is report_html.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model.h"
#include "people.h"

namespace match_page {

// ---- JSON text (page_json.cpp) ----

void append_number(std::string* out, long n);

// A JSON string that can stand inside a script element: '<' is escaped, so
// no "</script" or "<!--" can close or change the element, and so are
// U+2028 and U+2029, which older JavaScript parsers take for line ends.
void append_string(std::string* out, std::string_view text);

// ---- The persons' rows (page_rows.cpp) ----

// A line of a card ("b. 12 MAR 1842, Salem, Essex") as the data holds it:
// the label with the date ("b. 12 MAR 1842", or "b." without a date) and the
// place apart, for places repeat and the data holds each once.
struct EventLine {
    std::string head;        ///< empty when the line is
    std::string_view place;  ///< empty when none
};

// The birth and death lines (match_birth_event, match_death_event).
EventLine birth_line(const Person& p);
EventLine death_line(const Person& p);

// Whether the life dates (match_life_text) are the dates of the two lines
// joined by ", ", as they nearly always are: the data then leaves them out.
bool life_is_lines(const std::string& life, const EventLine& birth, const EventLine& death);

// The persons of one database that the page shows, as rows of a table.
struct PersonTable {
    const Database* db;
    std::vector<int32_t> row;     ///< by person index: row in the table, or -1
    std::vector<int32_t> people;  ///< by row: person index
    explicit PersonTable(const Database& d) : db(&d), row(d.persons.size(), -1) {}
    int32_t add(int32_t person)
    {
        int32_t& r = row[static_cast<size_t>(person)];
        if (r < 0) {
            r = static_cast<int32_t>(people.size());
            people.push_back(person);
        }
        return r;
    }
};

// The letters of text from U+0080 on (the bytes of a sequence from its
// lead byte, as far as the text goes), each as a number that sorts as its
// bytes do: the bytes from the top, then their count.
void collect_letters(std::string_view text, std::vector<uint64_t>* letters);
// The UTF-8 of a letter that collect_letters gave.
std::string letter_text(uint64_t key);
void sort_unique(std::vector<uint64_t>* v);

// A number for each place of the cards, each place once and 0 for none, in
// the order of the rows that show them. The events point to places kept
// once per thread of the load, so most are known by their record.
class PlaceNumbers {
public:
    // The numbers of the birth and death lines' places of t's rows, two a
    // row.
    std::vector<int32_t> of_rows(const PersonTable& t);
    std::vector<std::string_view> places{std::string_view()};

private:
    int32_t number(const EventPlace* place);
    std::unordered_map<const EventPlace*, int32_t> byRecord_;
    std::unordered_map<std::string_view, int32_t> byText_;
};

// ---- The pairs' relatives (page_relatives.cpp) ----

// Each pair person's relatives as rows of numbers: role, row, and the row
// of the relative on the other side it is joined to as a matched pair (-1
// when none), or else the id its matched counterpart has in the other
// database, where it is no relative of this pair (0 when none); and each
// pair's conflicts.
class PairRelatives {
public:
    // The relatives of ordered's pairs (the first matched of them matched
    // pairs, the rest probable), added to t1 and t2 after the pair persons
    // they already hold, in pair order (database 1's relatives of a pair,
    // then database 2's).
    PairRelatives(const Database& d1, const Database& d2, const std::vector<MatchPair>& ordered,
                  size_t matched, PersonTable* t1, PersonTable* t2);

    // The relatives of pair person row r of database 1 (first) or 2 as the
    // data lists them, appended to text: of each of its pairs in pair order
    // (a person of several pairs lists the relatives of each in turn), four
    // numbers a relative.
    void append_of_row(size_t r, bool first, const PersonTable& mine, const PersonTable& other,
                       std::string* text) const;

    std::vector<uint32_t> conflicts;  ///< by pair: fields, MATCH_CONFLICT_FATHER, _MOTHER

private:
    struct Found {
        std::vector<int32_t> entries;  ///< role, person, joined person or -1, id elsewhere or 0
        std::vector<uint32_t> at;      ///< by pair: where database 1's relatives begin, then 2's; one more at the end
        std::vector<uint32_t> conflicts;
    };
    // For each pair person's row, the pairs it is in: those of row r are
    // pairs[start[r]] .. pairs[start[r + 1] - 1].
    struct PairsOfRows {
        std::vector<uint32_t> start, pairs;
    };
    static PairsOfRows pairs_of_rows(const std::vector<MatchPair>& ordered, size_t rows,
                                     const PersonTable& t, bool first);
    // The relatives of pair k on one side, as entries from begin to end.
    std::pair<const int32_t*, const int32_t*> of_pair(size_t k, bool first) const;

    std::vector<std::vector<Found>> found_;  ///< by chunk of pairs
    PairsOfRows rows1_, rows2_;
};

}  // namespace match_page
