// match.html: the matched and probable pairs as a page to review in a
// browser and decide on, beside match.csv.
//
// One self-contained file: the page's HTML, CSS and JavaScript (the files of
// suite/match/page, built into the program) with the pairs embedded as JSON
// data. The page renders that data with textContent only, and its
// Content-Security-Policy allows no code but its own script and style (by
// their SHA-256), so no text from a database can become markup or code.
//
// The same pairs and evidence as the text report: the summary counts the
// report's way (a matched pair with conflicts has a field conflict or a
// parent named on both sides whom match did not pair), and the relatives
// joined across are those of matched pairs only. Deterministic: the same
// databases and settings give the same bytes.
#pragma once

#include <string>
#include <vector>

#include "decisions.h"
#include "match.h"

// The page's data as JSON text: what match_write_html embeds, for tests.
// Every '<' is written as \u003c and U+2028 and U+2029 escaped, so the text
// can stand inside a script element as it is.
// With decisions, the rows of decisions.csv that match used or whose
// persons are gone are in the data too (the page starts from them where the
// browser has decided nothing of its own, so that an export loses none of
// them), and each pair decided the same there says so.
std::string match_html_data(const Database& d1, const Database& d2,
                            const std::vector<MatchPair>& pairs, const MatchSettings& settings,
                            const char* csvName, const MatchDecisions* decisions = nullptr);

// match.html: written to a temporary name beside path and renamed over it.
// Returns false with error set when it cannot be written.
bool match_write_html(const char* path, const Database& d1, const Database& d2,
                      const std::vector<MatchPair>& pairs, const MatchSettings& settings,
                      const char* csvName, std::string* error,
                      const MatchDecisions* decisions = nullptr);

// The parts of the page the build embeds (page_assets.cpp, generated from
// suite/match/page): the page up to the place of the data, and after it.
extern const char match_page_head[];
extern const size_t match_page_head_size;
extern const char match_page_tail[];
extern const size_t match_page_tail_size;
