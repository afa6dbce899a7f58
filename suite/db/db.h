// The databases of a workspace, shared by load.exe (which writes them) and
// match (which reads them). The format is described in docs/database.md.
//
// Database 1 is data/indi, data/fam and data/master; database 2 is
// data/2indi, data/2fam and data/2master. The master file holds the committed
// lengths of the other two: a reader never looks at bytes beyond them, so a
// load that died mid-write is invisible.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "../../src/ged/node.h"

enum class DbKind { indi, fam };

enum class DbState {
    ok,       ///< master read, lengths consistent with the files
    missing,  ///< no master file: nothing was ever loaded
    damaged,  ///< master unreadable, or a file shorter than its committed length
};

// One GEDCOM file loaded into a database.
struct DbSource {
    std::string file;    ///< the file name exactly as given to load.exe
    int32_t persons;     ///< INDI records stored from it
    int32_t families;    ///< FAM records stored from it
};

// What the master file of a database says.
struct DbInfo {
    int number;                     ///< 1 or 2
    uint64_t indiLength;            ///< committed bytes of the indi file
    uint64_t famLength;             ///< committed bytes of the fam file
    int32_t persons;                ///< INDI records committed
    int32_t families;               ///< FAM records committed
    int32_t nextPerson;             ///< id the next stored person gets (I<n>)
    int32_t nextFamily;             ///< id the next stored family gets (F<n>)
    std::vector<DbSource> sources;  ///< loaded files, in load order
};

// Paths of the files of database number (1 or 2), relative to the workspace.
std::string db_path(int number, DbKind kind);
std::string db_master_path(int number);

// Reads the master of database number. On damaged, error names the file and
// what is wrong.
DbState db_read_info(int number, DbInfo* info, std::string* error);

// Calls visit for every committed record of one file of the database, in file
// order, each read with the record library into a pool made for the call. The
// tree is valid only during the call. visit returns false to stop early.
// Returns false with error set when the file cannot be read as committed.
bool db_for_each_record(const DbInfo& info, DbKind kind,
                        const std::function<bool(GedNode* record)>& visit,
                        std::string* error);
