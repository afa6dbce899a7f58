// CSV reading and scoring for match_quality.

#include "quality.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <cstdio>

namespace quality {

// CSV
// A state machine over the bytes: inside quotes every byte is data except a
// quote, which either doubles (a literal quote) or closes the field.
bool parse_csv(std::string_view text, std::vector<Row>* rows, std::string* error) {
    // Cleared first, so a caller can reuse the vector. After a failure it still holds the rows
    // finished before the bad one, so the return value decides whether they count.
    rows->clear();
    Row row;
    std::string field;
    bool quoted = false;      // inside a quoted field
    bool wasQuoted = false;   // the current field was quoted and has closed
    // Tells an empty line, which gives no row, from a line holding only "", which gives a row with
    // one empty field.
    bool rowHasData = false;  // the current row has seen a byte or a comma
    // Line feeds inside quotes also advance line, while rowLine stays at the line where the row
    // began. The unterminated quote error uses rowLine, because by then line may have run to the
    // end of the text.
    size_t line = 1, rowLine = 1;
    // match.csv neutralises a cell a spreadsheet would take for a formula by
    // quoting it with a ' in front: the cell is what follows the '.
    auto take = [&] {
        // Only a quoted field is changed: "'=1+2" in quotes becomes =1+2, and 'tis keeps its
        // apostrophe. An unquoted '@I4@ passes through whole and is left to bare_xref.
        if (wasQuoted && field.size() >= 2 && field[0] == '\'' &&
            std::string_view("=+-@\t\r").find(field[1]) != std::string_view::npos)
            field.erase(0, 1);
        row.push_back(field);
    };
    auto end_row = [&] {
        if (rowHasData) {
            // The last field has no comma after it, so it is taken here: "a," gives a and an empty
            // field.
            take();
            rows->push_back(row);
        }
        row.clear();
        field.clear();
        wasQuoted = rowHasData = false;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quoted) {
            if (c == '"') {
                // The second quote of a pair is skipped here; otherwise the next turn would read
                // it as the closing one.
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    field += '"';
                    ++i;
                } else {
                    quoted = false;
                    wasQuoted = true;
                }
            } else {
                if (c == '\n') ++line;
                field += c;
            }
            continue;
        }
        if (c == ',') {
            take();
            field.clear();
            // Reset only after take(), which still needs to know whether this field was quoted.
            wasQuoted = false;
            rowHasData = true;
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            // Dropped without setting rowHasData, so an empty CR LF line is skipped like an empty
            // LF line. A CR not followed by LF is handled as ordinary text.
            continue;
        } else if (c == '\n') {
            end_row();
            rowLine = ++line;
        } else if (c == '"') {
            if (!field.empty() || wasQuoted) {
                *error = "line " + std::to_string(line) + ": quote inside an unquoted field";
                return false;
            }
            quoted = true;
            rowHasData = true;
        } else {
            // After a closing quote only a comma or a line end may follow, so "done"later is
            // refused rather than joined.
            if (wasQuoted) {
                *error = "line " + std::to_string(line) + ": text after a closing quote";
                return false;
            }
            field += c;
            rowHasData = true;
        }
    }
    if (quoted) {
        *error = "line " + std::to_string(rowLine) + ": unterminated quoted field";
        return false;
    }
    // Adds a last row that has no line end. After a final line feed rowHasData is false and this
    // adds nothing.
    end_row();
    return true;
}

// Pairs
namespace {

// The order matters: the functions below read columns by index, 0 for the score, 1 for the status,
// 4 and 5 for the first file and xref, 6 and 7 for the second.
const Row kMatchHeader = {"score", "status", "id1",   "id2",   "file1", "xref1",
                          "file2", "xref2",  "name1", "name2", "life1", "life2"};
const Row kTruthHeader = {"xref1", "xref2"};

// match.csv writes a cell that a spreadsheet would take for a formula (an
// xref begins with @) behind an apostrophe: "'@I7@" is @I7@.
std::string bare_xref(std::string_view x) {
    if (x.size() >= 3 && x.front() == '\'' && x[1] == '@') x.remove_prefix(1);
    // The size test keeps a lone @ from counting as both ends, where size() - 2 would wrap around.
    if (x.size() >= 2 && x.front() == '@' && x.back() == '@') x = x.substr(1, x.size() - 2);
    return std::string(x);
}

std::string_view last_component(std::string_view path) {
    size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool names_file(std::string_view field, std::string_view wanted) {
    // Directories are ignored on both sides, so trees/A.ged matches A.ged and also other/A.ged. An
    // empty wanted name accepts every row.
    return wanted.empty() || field == wanted || last_component(field) == last_component(wanted);
}

std::string header_text(const Row& header) {
    std::string s;
    for (const auto& h : header) s += (s.empty() ? "" : ",") + h;
    return s;
}

bool check_header(const std::vector<Row>& rows, const Row& header, std::string* error) {
    // The whole row is compared, so a missing, extra or reordered column fails. The empty test
    // must come first because rows[0] needs a row.
    if (rows.empty() || rows[0] != header) {
        *error = "the header is not " + header_text(header);
        return false;
    }
    return true;
}

}  // namespace

bool predicted_pairs(const std::vector<Row>& rows, std::string_view file1, std::string_view file2,
                     std::set<Pair>* pairs, std::string* error) {
    pairs->clear();
    if (!check_header(rows, kMatchHeader, error)) return false;
    for (size_t i = 1; i < rows.size(); ++i) {
        const Row& r = rows[i];
        // The width is checked before any column is read. The number in the message counts rows
        // with the header as 1; it can differ from the line number, since empty lines give no row
        // and a quoted field may span several lines.
        if (r.size() != kMatchHeader.size()) {
            *error = "row " + std::to_string(i + 1) + " has " + std::to_string(r.size()) + " fields, not 12";
            return false;
        }
        // Tested before the file names, so an unknown status fails the whole read even in a row
        // about other files.
        if (r[1] != "matched" && r[1] != "probable") {
            *error = "row " + std::to_string(i + 1) + " has the status \"" + r[1] + "\"";
            return false;
        }
        if (r[1] == "matched" && names_file(r[4], file1) && names_file(r[6], file2))
            pairs->insert({bare_xref(r[5]), bare_xref(r[7])});
    }
    return true;
}

bool truth_pairs(const std::vector<Row>& rows, std::set<Pair>* pairs, std::string* error) {
    pairs->clear();
    if (!check_header(rows, kTruthHeader, error)) return false;
    for (size_t i = 1; i < rows.size(); ++i) {
        if (rows[i].size() != 2) {
            *error = "row " + std::to_string(i + 1) + " has " + std::to_string(rows[i].size()) + " fields, not 2";
            return false;
        }
        pairs->insert({bare_xref(rows[i][0]), bare_xref(rows[i][1])});
    }
    return true;
}

// Scores
Score score(const std::set<Pair>& predicted, const std::set<Pair>& truth) {
    Score s;
    s.predicted = predicted.size();
    s.truth = truth.size();
    // A set holds a pair at most once, so count adds 0 or 1 and correct cannot exceed either size.
    for (const Pair& p : predicted) s.correct += truth.count(p);
    // With both sets empty there was nothing to find and nothing wrong, so both figures are 1.
    // With one empty set its ratio would divide by zero and is given as 0 instead.
    bool nothing = s.predicted == 0 && s.truth == 0;
    s.precision = s.predicted ? static_cast<double>(s.correct) / static_cast<double>(s.predicted) : nothing ? 1 : 0;
    s.recall = s.truth ? static_cast<double>(s.correct) / static_cast<double>(s.truth) : nothing ? 1 : 0;
    double sum = s.precision + s.recall;
    // Precision 0.75 and recall 0.6 give 2 * 0.45 / 1.35 = 0.6667. The test on sum avoids 0 / 0
    // when no pair is correct.
    s.f1 = sum > 0 ? 2 * s.precision * s.recall / sum : 0;
    return s;
}

std::string format_score(const Score& s) {
    char buf[200];
    std::snprintf(buf, sizeof buf, "precision %.4f  recall %.4f  F1 %.4f  (predicted %zu, true %zu, correct %zu)\n",
                  s.precision, s.recall, s.f1, s.predicted, s.truth, s.correct);
    return buf;
}

std::string format_errors(const std::set<Pair>& predicted, const std::set<Pair>& truth) {
    std::string out;
    // The order is that of the sets, which compare xrefs as text, so I10 comes before I2.
    for (const Pair& p : predicted)
        if (!truth.count(p)) out += "wrong " + p.first + "," + p.second + "\n";
    for (const Pair& p : truth)
        if (!predicted.count(p)) out += "missed " + p.first + "," + p.second + "\n";
    return out;
}


bool read_truth(std::string_view text, std::set<Pair>* pairs, std::string* error) {
    pairs->clear();
    // Only the first 11 characters choose the form; truth_pairs still checks the full header, so
    // xref1,xref2,x is then refused.
    if (text.substr(0, 11) == "xref1,xref2") {
        std::vector<Row> rows;
        return parse_csv(text, &rows, error) && truth_pairs(rows, pairs, error);
    }
    size_t line = 0, at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view l = text.substr(at, end - at);
        // When the last line has no line feed, end is text.size() and this steps past it, which
        // ends the loop.
        at = end + 1;
        ++line;
        std::vector<std::string> words;
        size_t i = 0;
        while (i < l.size()) {
            while (i < l.size() && (l[i] == ' ' || l[i] == '\t' || l[i] == '\r')) ++i;
            size_t j = i;
            while (j < l.size() && l[j] != ' ' && l[j] != '\t' && l[j] != '\r') ++j;
            // Blanks at the end of a line leave j equal to i, and no empty word is added. CR
            // counts as a blank, so CR LF lines need no special case.
            if (j > i) words.emplace_back(l.substr(i, j - i));
            i = j;
        }
        if (words.empty()) continue;
        if (words.size() != 2) {
            *error = "line " + std::to_string(line) + " is not two xrefs";
            return false;
        }
        pairs->insert({bare_xref(words[0]), bare_xref(words[1])});
    }
    return true;
}

bool scored_pairs(const std::vector<Row>& rows, std::string_view file1, std::string_view file2,
                  std::vector<Scored>* pairs, std::string* error) {
    pairs->clear();
    std::set<Pair> check;
    // The set is thrown away; the call is made for its checks of header, width and status, which
    // let the loop below index r[7] without testing.
    if (!predicted_pairs(rows, file1, file2, &check, error)) return false;
    for (size_t i = 1; i < rows.size(); ++i) {
        const Row& r = rows[i];
        if (!names_file(r[4], file1) || !names_file(r[6], file2)) continue;
        Scored s;
        s.pair = {bare_xref(r[5]), bare_xref(r[7])};
        s.score = std::atoi(r[0].c_str());
        s.matched = r[1] == "matched";
        // Unlike the set of predicted_pairs, the vector keeps repeated rows, and each weighs in
        // the bands and the Brier score of format_full.
        pairs->push_back(s);
    }
    return true;
}

std::string format_full(const std::vector<Scored>& pairs, const std::set<Pair>& truth) {
    // The sets feed the precision and recall lines, where a repeated pair counts once; the table
    // and Brier score below go over the list itself.
    std::set<Pair> matched, reported;
    for (const Scored& s : pairs) {
        reported.insert(s.pair);
        if (s.matched) matched.insert(s.pair);
    }
    std::string out = "matched             " + format_score(score(matched, truth));
    out += "matched + probable  " + format_score(score(reported, truth));
    size_t count[11] = {}, right[11] = {};
    double brier = 0;
    for (const Scored& s : pairs) {
        bool t = truth.count(s.pair) > 0;
        // Clamping keeps the index within the 11 bands: 97 falls in band 9, 100 and anything above
        // in band 10, a negative score in band 0.
        size_t band = static_cast<size_t>(std::min(std::max(s.score, 0), 100) / 10);
        ++count[band];
        right[band] += t ? 1 : 0;
        // A true pair scored 97 adds 0.03 squared, 0.0009; a false one scored 88 adds 0.7744.
        double d = s.score / 100.0 - (t ? 1.0 : 0.0);
        brier += d * d;
    }
    out += "band    pairs   true  share  middle  within 10\n";
    char line[128];
    for (size_t b = 0; b <= 10; ++b) {
        // Skipping an empty band also avoids dividing by zero for its share.
        if (!count[b]) continue;
        double share = static_cast<double>(right[b]) / static_cast<double>(count[b]);
        // Band 9 has the middle 95 / 100 = 0.95. The last band stands for the score 100 alone, so
        // its middle is 1.
        double middle = b == 10 ? 1.0 : (static_cast<double>(b) * 10 + 5) / 100;
        // In band 70-79 a share of 0.80 is 0.05 from the middle 0.75 and gives yes; 0.60 is 0.15
        // away and gives NO.
        const char* within = count[b] < 100 ? "(few)" : std::abs(share - middle) <= 0.1 ? "yes" : "NO";
        std::snprintf(line, sizeof line, "%3zu-%-3zu %6zu %6zu  %.3f  %.3f   %s\n", b * 10,
                      b == 10 ? size_t{100} : b * 10 + 9, count[b], right[b], share, middle, within);
        out += line;
    }
    std::snprintf(line, sizeof line, "Brier score %.4f over %zu reported pairs\n",
                  pairs.empty() ? 0.0 : brier / static_cast<double>(pairs.size()), pairs.size());
    out += line;
    return out;
}

}  // namespace quality
