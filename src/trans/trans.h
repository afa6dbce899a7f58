// The transaction-definition loader: 48 named definitions read from
// trans.dat and trans2.dat, with the readers, the file open and the
// identifier formatting that go with it.
//
// Every failure here is a fatal stop through fatal_error with a fixed exit
// status; nothing returns an error. After load_transactions each definition
// is the root of a detached tree (no parent, no sibling) held in the
// transaction pool, which is never destroyed. No command-line option calls
// this module.
#pragma once

#include <cstdint>
#include <cstdio>

#include "../ged/node.h"

// ---- The definitions, null until load_transactions fills them ----
// Each is the first child, with its subtree, of the top-level record whose
// tag is the name in the comment (matched exactly).

extern GedNode* chilPath;          ///< CHIL_PATH
extern GedNode* modifyIndiTrans;   ///< MODIFY_INDI_TRANS
extern GedNode* husbPath;          ///< HUSB_PATH
extern GedNode* indiRetTrans;      ///< INDI_RET_TRANS
extern GedNode* wifePath;          ///< WIFE_PATH
extern GedNode* deleteFamTrans;    ///< DELETE_FAM_TRANS
extern GedNode* sexPath;           ///< SEX_PATH
extern GedNode* deleteIndiTrans;   ///< DELETE_INDI_TRANS
extern GedNode* rfnPath;           ///< $RFN_PATH
extern GedNode* statusPath;        ///< $STATUS_PATH
extern GedNode* dataFamPath;       ///< $DATA_FAM_PATH
extern GedNode* evenPath;          ///< EVEN_PATH
extern GedNode* dataPath;          ///< $DATA_PATH
extern GedNode* datePath;          ///< DATE_PATH
extern GedNode* famsPath;          ///< FAMS_PATH
extern GedNode* marrPath;          ///< MARR_PATH
extern GedNode* famcPath;          ///< FAMC_PATH
extern GedNode* namePath;          ///< NAME_PATH
extern GedNode* formPath;          ///< FORM_PATH
extern GedNode* browseIndi1;       ///< BROWSE_indi_1
extern GedNode* famRetTrans;       ///< FAM_RET_TRANS
extern GedNode* browseIndi2;       ///< BROWSE_indi_2
extern GedNode* browseIndi3;       ///< BROWSE_indi_3
extern GedNode* modifyFamTrans;    ///< MODIFY_FAM_TRANS
extern GedNode* browseFam1;        ///< BROWSE_fam_1
extern GedNode* browseTemple;      ///< BROWSE_TEMPLE
extern GedNode* browseFam2;        ///< BROWSE_fam_2
extern GedNode* submRetTrans;      ///< SUBM_RET_TRANS
extern GedNode* browseFam3;        ///< BROWSE_fam_3
extern GedNode* subnRetTrans;      ///< SUBN_RET_TRANS
extern GedNode* obtainSubmIndi1;   ///< OBTAIN_SUBM_INDI_1
extern GedNode* obtainSubmIndi2;   ///< OBTAIN_SUBM_INDI_2
extern GedNode* famFormPath;       ///< FAM_FORM_PATH
extern GedNode* subnPath;          ///< SUBN_PATH
extern GedNode* submPath;          ///< SUBM_PATH
extern GedNode* browsePath;        ///< BROWSE_PATH
extern GedNode* newFamRecord;      ///< NEW_FAM_RECORD
extern GedNode* keyPath;           ///< $KEY_PATH
extern GedNode* dataPostingsPath;  ///< DATA_$POSTINGS_PATH
extern GedNode* obtainSubmFam1;    ///< OBTAIN_SUBM_FAM_1
extern GedNode* obtainSubmFam2;    ///< OBTAIN_SUBM_FAM_2
extern GedNode* indi2RetExpanded;  ///< INDI2_RET_EXPANDED
extern GedNode* baplPath;          ///< BAPL_PATH
extern GedNode* endlPath;          ///< ENDL_PATH
extern GedNode* browseTemple2;     ///< BROWSE_TEMPLE_2
extern GedNode* famSubnTemp;       ///< FAM_SUBN_TEMP
extern GedNode* tempPath;          ///< TEMP_PATH
extern GedNode* rlsTrans;          ///< RLS_TRANS

// ---- Loading ----

// Reads trans.dat (records of up to 170 bytes) and trans2.dat (up to 45
// bytes) from the current directory into one list, trans.dat's records
// first, and fills the 48 definitions from it; a name found in both files
// comes from trans.dat, a name found twice in one file from its first record.
// trans.dat is closed before trans2.dat is opened. The search patterns go to
// a temporary pool that is destroyed at the end; the definitions stay in the
// transaction pool. Afterwards no pool is current (the pool that was current
// before is left as it was, not destroyed), so a caller makes a pool current
// before it takes pool memory again.
// Stops: 52 trans.dat, 54 trans2.dat cannot be opened; 53, 55 a pool cannot
// be made; 4 a record cannot be read; 50 a name is missing or its record has
// no child.
void load_transactions();

// Reads records from stream until the reader reports anything but "more may
// follow", and returns a root with the text "grammar" whose children are the
// records in file order. A record read with status 0 (nothing left, or a last
// line without text) is dropped. Taken from the current pool; never null: a
// root that cannot be made stops the program like a failed record read.
GedNode* read_grammar(FILE* stream, int32_t budget);

// Appends the records of the second list behind those of the first, each
// getting the first root as parent, and returns the first root. Either list
// may be empty.
GedNode* join_record_lists(GedNode* firstRoot, GedNode* secondRoot);

// The next record of stream, read into a buffer of budget bytes from the
// current pool; *status is the reader's. Never null: no pool, no buffer, no
// record or a used-up budget stop the program with status 4.
GedNode* read_record_or_die(FILE* stream, int16_t* status, int32_t budget);

// fopen(path, mode), never null: a failure stops the program with
// "\nCould not open file: PATH\n" (the whole path, however long), status 50.
FILE* open_file_or_die(const char* path, const char* mode);

// ---- Identifiers ----

// The most characters of the word that make_xref keeps.
inline constexpr int XREF_WORD_MAX = 19;

// Writes "@PREFIXWORD@" into buffer and returns it. WORD is word without one
// leading "@", cut at a blank, an "@" or 19 characters. buffer must hold
// strlen(prefix) + 22 bytes. A null prefix or word counts as empty; a null
// buffer gives null.
char* make_xref(char* buffer, const char* prefix, const char* word);

// Gives the first node below root that matches pattern the rfn tag as its
// value: the tag without one leading "@", cut at a blank, an "@" or 15
// characters. No match changes nothing. Returns root. A null or empty tag
// stops the program with "NULL rfn tag sent to build_trans(). \n", the path
// and tree of root, status 50.
GedNode* build_trans(GedNode* root, GedNode* pattern, const char* rfnTag);
