// match: the report of the persons found in both databases of a workspace.
//
// The module reads database 1 and database 2 (people.h), normalises names
// and dates (normalise.h), finds candidate pairs by blocking (block.h),
// compares their fields (compare.h) and weighs the outcomes (model.h), adds
// the evidence of matched relatives until the pairing is stable
// (relatives.h), keeps a one-to-one assignment (assign.h), and writes the
// report on standard output and every reported pair to match.csv
// (report.h). This header holds the settings, the exit statuses and the
// whole pipeline; each stage's header states its own contract.
//
// The program `match` (main.cpp) takes no arguments beyond its name (the front
// end passes "load "). Exit statuses:
//   0  the report was written, match.csv beside it
//   2  a database is missing or holds no persons (the message says which and
//      how to load it)
//   3  a database file is damaged or cannot be read (the message names it)
//   4  match.csv or the report on standard output cannot be written
//   5  another program is changing the databases (the message names it)
//   6  not enough memory
//   7  decisions.csv is malformed (the message gives its line and what is
//      wrong); nothing is written
//   51 the record library found its pool bookkeeping broken
//
// Every function is deterministic: the same databases and settings give the
// same report byte for byte, whatever the compiler. Reading the databases,
// the index, the scoring, the relational rounds and the formatting run on up
// to MATCH_MAX_WORKERS threads (workers.h); what they give does not depend on
// the threads.
#pragma once

#include <cstdio>
#include <functional>
#include <vector>

#include "assign.h"
#include "block.h"
#include "compare.h"
#include "model.h"
#include "normalise.h"
#include "people.h"
#include "relatives.h"
#include "report.h"

// ---- Exit statuses of the program ----

inline constexpr int MATCH_EXIT_OK = 0;
inline constexpr int MATCH_EXIT_NO_DATA = 2;
inline constexpr int MATCH_EXIT_DAMAGED = 3;
inline constexpr int MATCH_EXIT_CSV = 4;
inline constexpr int MATCH_EXIT_BUSY = 5;
inline constexpr int MATCH_EXIT_MEMORY = 6;
inline constexpr int MATCH_EXIT_DECISIONS = 7;

// ---- Tracing ----

// A developer's aid for finding where the time goes: when the environment
// has MATCH_TIMES, each call prints the seconds since the first call and the
// step on standard error. Nothing else ever depends on it.
void match_trace(const char* step);

// ---- The progress line ----

// On a terminal, for a run longer than a second: the stage and the share of
// it done, on one line of standard error that the next one overwrites.
// Nothing is shown unless standard error and standard output are both a
// terminal. Any thread may call it. match_progress_end clears the line (the
// report's first line is written after it).
void match_progress(const char* stage, size_t done, size_t total);
void match_progress_end();

// ---- Settings (configm) ----

// Optional level-1 lines below the first line of configm. A missing file or
// key gives the default; an unusable value is named on the warning stream and
// the default is kept.
struct MatchSettings {
    int threshold;    ///< MATCH_THRESHOLD: a pair with this score or more is matched (default 80)
    int probable;     ///< MATCH_PROBABLE: lower bound of probable pairs (default 50)
    bool relational;  ///< MATCH_RELATIONAL 1/0: use the evidence of matched relatives (default 1)
};

MatchSettings match_default_settings();
MatchSettings match_read_settings(const char* path, FILE* warnings);

// ---- The pipeline ----

// Candidate pairs with their own evidence, each pair once, weights at or
// above a floor (pairs below it cannot be matched). Sorted by (a, b).
std::vector<MatchPair> match_candidates(const Database& d1, const Database& d2,
                                        const MatchSettings& settings);
// The same, with the model the pairs were weighed with (estimated from the
// candidates on the way) and, when names is not null, the name weights of
// database 2's persons. When scoring is set, it is called once, on the
// calling thread, as the scoring of all candidates begins, after the model:
// what the caller makes from there on is not held through the peak of
// memory of the index and the model.
std::vector<MatchPair> match_candidates(const Database& d1, const Database& d2,
                                        const MatchSettings& settings, MatchModel* model,
                                        NameWeights* names = nullptr,
                                        const std::function<void()>& scoring = nullptr);

struct MatchDecisions;

// The whole matching: candidates, the pairs matched relatives bring
// together besides, relational evidence iterated until the assignment is
// stable, the final one-to-one assignment of every pair of
// probable score or more. Sorted by (a, b). With decisions (decisions.h),
// the pairs decided different are never candidates and those decided the
// same are candidates (with their own evidence, even when blocking did not
// bring them together) that the assignment takes first (MatchPair::decided).
std::vector<MatchPair> match_databases(const Database& d1, const Database& d2,
                                       const MatchSettings& settings,
                                       const MatchDecisions* decisions = nullptr);

// match_databases' candidates with the decisions applied, sorted by (a, b);
// a pair decided the same that is no candidate gets its own evidence under
// model.
void match_apply_decisions(const Database& d1, const Database& d2,
                           const MatchDecisions& decisions, std::vector<MatchPair>* pairs,
                           const MatchModel& model = match_prior_model());
