// The configuration read: the first record of configm in the current directory
// gives the settings DIR_EXE, LOGGING and DEBUG.
//
// The record is read with the record library into a pool made for it and
// current only while the file is read; the values are copied out into ordinary
// memory and the pool is destroyed with the tree, so nothing of pool memory is
// left in use afterwards. Problems are shown on the status line and never stop
// the program.
#pragma once

#include <cstdint>
#include <cstdio>

#include "../ged/node.h"
#include "../ged/pool.h"

// The three texts read from configm, each its own copy held to the end of the
// run. A setting whose key was not found (or before read_config has run) is
// null; the front end passes a null LOGGING to load.exe as an empty argument.
struct Settings {
    char* dirExe;   ///< value of DIR_EXE; read and kept, used by nothing else
    char* logging;  ///< value of LOGGING; the last argument of every load.exe run
    char* debug;    ///< value of DEBUG; read and kept, used by nothing else
};

extern Settings settings;

// Size of the configuration pool's blocks, of its text buffer and the
// record reader's budget: one number for all three.
inline constexpr uint16_t CONFIG_BUDGET = 450;

// Reads configm into settings. Each key is the tag of a line one level below
// the record's first line, compared whole and with case; the first such line
// wins and its value (trailing blanks included) is the setting. Messages:
// "Couldn't open config file for reading." (no configm),
// "Could not create a pool to read in header from temple file." (no pool),
// "Cannot read GEDCOM file.\n" (no tree, or the record is over the budget; the
// part read is still searched). On return no pool is current.
void read_config();

// A pool of blockSize bytes per block for one GedNode per node; null (after
// its message) when none can be made. It is not made current.
Pool* create_config_pool(uint16_t blockSize);

// Reads the first record of stream (which may be null) with the given budget
// into a buffer taken from the current pool. Returns the tree, which may be
// only the part read when the budget ran out, or null.
GedNode* read_config_record(int32_t budget, FILE* stream);
