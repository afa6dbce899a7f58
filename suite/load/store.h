// A record of the file as load.exe stores it: its lines at their depth, the
// first line with its database xref, pointers to persons and families
// rewritten to database ids, links that point nowhere logged and left out,
// and the two lines of our own at the end (docs/database.md).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "log.h"
#include "scanner.h"
#include "xref.h"

namespace loader {

// A value that is a pointer: "@xref@" and nothing else (trailing blanks
// aside; not "@#...@", which opens a date's calendar escape); empty
// otherwise. GEDCOM 7's "@VOID@" is one, and the callers keep it as it is.
std::string_view pointer_of(const char* value);

// What a link of a tag must name: a family (FAMC, FAMS), a person (HUSB,
// WIFE, CHIL, ASSO, ALIA), or any record (every other tag: SOUR, NOTE,
// OBJE, REPO, SUBM, SNOTE, custom tags).
enum class Target { any, person, family };
Target target_of(std::string_view tag);

// Appends "@<letter><id>@".
void append_id(std::string* out, char letter, int32_t id);

struct Maps {
    const XrefTable* ids;
    const OtherIds* others = nullptr;
};

struct Counters {
    int64_t danglingSkipped = 0;
    int64_t voided = 0;     ///< pointers to no record of the file, stored as @VOID@
    int64_t linesLost = 0;  ///< lines of the file the record reader could not place
    int64_t linesChanged = 0;  ///< lines kept without the text before their level number
};

// A pointer of run 1, whose target may lie further on in the file: its line
// is written up to the value, and what follows there (the id, the value as it
// was, or the removal of the line with the lines below it) is settled once
// the whole file has been read.
struct Fixup {
    std::size_t lineStart;  ///< where its line begins in Deferred::pending
    std::size_t at;         ///< where the id goes, right after the line's prefix
    std::size_t skipTo;     ///< end of the lines below it: where a removal resumes
    int64_t line;           ///< its line in the file
    std::size_t value;      ///< the line's value, from its "@", in Deferred::names
    std::size_t valueLen;
    std::size_t pointerLen; ///< of which the pointer, trailing blanks left off
    std::size_t owner;      ///< the record's xref in Deferred::names
    std::size_t ownerLen;
    Target want;
};

// The persons of run 1, stored in one pass: their text with the pointer
// values cut out, and the pointers to settle.
struct Deferred {
    std::string pending;
    std::vector<Fixup> fixups;
    std::string names;
};

// How a pointer is stored: the database id of what it names, appended
// (linked); DB_VOID, appended, when a pointer of any other tag than a link
// names no record of the file (its value would otherwise look like a
// database id: @S1@ of the file is not the database's @S1@); or, for a link
// that names no person or family, nothing (dropped: the line is left out).
// A pointer of a link tag looks among persons and families only; any other
// among the other records first.
enum class Settled { linked, voided, dropped };
Settled settle_pointer(const Maps& maps, std::string_view pointer, Target want, std::string* out);

// The log line of a pointer that names no record of the kind it must (one
// stored as DB_VOID, or a link left out).
void log_dangling(Log* log, const std::string& file, int64_t line, std::string_view lineTag,
                  std::string_view pointer, std::string_view recordTag, std::string_view recordXref,
                  Target want);

// One record as it is stored, appended to out. With deferred, the pointers
// are left for run 1 to settle once the whole file is read; without, they are
// resolved through maps at once. Iterative, so deep records cannot exhaust
// the stack.
void store_record(const InputRecord& record, char letter, int32_t id, const Maps& maps,
                  const std::string& file, Log* log, Counters* counters, std::string* out,
                  Deferred* deferred);

}  // namespace loader
