// The parts of the text report, shared by its files: the layout of its text
// (report_layout.cpp), one pair and its evidence as the report shows it
// (report_pair.cpp), and the report's sections in order (report.cpp).
// Internal to suite/match; the report's contract is report.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model.h"
#include "people.h"
#include "report.h"

struct MatchDecisions;

namespace match_report {

// ---- Text layout (report_layout.cpp) ----

inline constexpr size_t REPORT_WIDTH = 79;
inline constexpr size_t CELL_WIDTH = 36;     // one person's column in a pair
inline constexpr size_t SCORE_WIDTH = 6;     // "  98  " before the left column
inline constexpr size_t ID_WIDTH = 6;        // "I12   " before the name
inline constexpr size_t EVIDENCE_INDENT = 6;

// A blank that wrap() never breaks at ("I7 = I51" stays on one line); put
// out as a blank.
inline constexpr char KEEP = '\x01';

// Columns a UTF-8 text takes: one per character.
size_t columns(std::string_view s);

// Lines of text kept in one buffer: a pair's cells are wrapped into the
// same Lines again and again, with no allocation once it has grown.
class Lines {
public:
    void clear()
    {
        text_.clear();
        ends_.clear();
    }
    size_t size() const { return ends_.size(); }
    std::string_view operator[](size_t k) const
    {
        size_t begin = k == 0 ? 0 : ends_[k - 1];
        return std::string_view(text_).substr(begin, ends_[k] - begin);
    }
    // line, after so many blanks, as the last line.
    void add(size_t blanks, std::string_view line);

private:
    std::string text_;
    std::vector<size_t> ends_;  ///< where each line ends in text_
};

// Breaks text into lines of at most width columns at blanks, appended to
// lines, each after indent blanks (not counted in width); the lines after
// the first start with hang blanks more. A word longer than a line is cut.
void wrap(std::string_view text, size_t width, size_t hang, Lines* lines, size_t indent = 0);

// The report is formatted into strings (by several threads) and written in
// order; put_text is the formatted output of a string.
void put_text(std::string* out, const char* format, ...) __attribute__((format(printf, 2, 3)));

// text wrapped to the report's width, every line indented by indent and
// the lines after the first by hang more; KEEP put out as a blank.
void put_wrapped(std::string* out, std::string_view text, size_t indent, size_t hang);

void put_rule(std::string* out);

// A blank line, the title, and a rule under it.
void put_heading(std::string* out, const std::string& title);

// ---- One pair (report_pair.cpp) ----

// The matched pairs as links between the two databases.
struct Links {
    std::vector<int32_t> of1;  ///< database 1 person -> database 2 person of a matched pair
    std::vector<int32_t> of2;
};

// "I12 John Smith = I40 John Smyth"
std::string pair_title(const Person& a, const Person& b);

// A pair as sections 1 and 4 show it: a blank line, the two persons side by
// side with the score, and the evidence below them.
void put_pair(std::string* out, const Database& d1, const Database& d2, const MatchPair& pair,
              const Links& links, const MatchDecisions* decisions);

// The relatives of one side (ours, match_relatives_of of its person in
// from) whose counterpart is no relative of the other (theirs, of its
// person in other), a line each ("son John Smith, b. 1850 (I14)").
std::vector<std::string> added_relatives(const Database& from, const Database& other,
                                         const std::vector<MatchRelative>& ours,
                                         const std::vector<MatchRelative>& theirs,
                                         const std::vector<int32_t>& link, int otherNumber);

// "birth date: 12 MAR 1842 / 1844", one per conflicting field.
std::vector<std::string> conflict_lines(const Person& a, const Person& b, uint32_t bits);

// Parents that both sides name but that are not matched to each other.
std::vector<std::string> parent_conflicts(const Database& d1, const Database& d2,
                                          const MatchPair& pair, const Links& links);

}  // namespace match_report
