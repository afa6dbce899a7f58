// The 48 transaction definitions and their loader.
//
// Both files are read into one list of records, trans.dat's first, and each
// definition is cut out of it as the first child of the first record whose
// tag is its name. The records and definitions live in the transaction pool,
// which stays for the rest of the run; the search patterns go to a temporary
// pool that is given back once the lookups are done.

#include "trans.h"

#include <cstdio>

#include "../console/console.h"
#include "../ged/pool.h"
#include "../ged/search.h"

GedNode* chilPath = nullptr;
GedNode* modifyIndiTrans = nullptr;
GedNode* husbPath = nullptr;
GedNode* indiRetTrans = nullptr;
GedNode* wifePath = nullptr;
GedNode* deleteFamTrans = nullptr;
GedNode* sexPath = nullptr;
GedNode* deleteIndiTrans = nullptr;
GedNode* rfnPath = nullptr;
GedNode* statusPath = nullptr;
GedNode* dataFamPath = nullptr;
GedNode* evenPath = nullptr;
GedNode* dataPath = nullptr;
GedNode* datePath = nullptr;
GedNode* famsPath = nullptr;
GedNode* marrPath = nullptr;
GedNode* famcPath = nullptr;
GedNode* namePath = nullptr;
GedNode* formPath = nullptr;
GedNode* browseIndi1 = nullptr;
GedNode* famRetTrans = nullptr;
GedNode* browseIndi2 = nullptr;
GedNode* browseIndi3 = nullptr;
GedNode* modifyFamTrans = nullptr;
GedNode* browseFam1 = nullptr;
GedNode* browseTemple = nullptr;
GedNode* browseFam2 = nullptr;
GedNode* submRetTrans = nullptr;
GedNode* browseFam3 = nullptr;
GedNode* subnRetTrans = nullptr;
GedNode* obtainSubmIndi1 = nullptr;
GedNode* obtainSubmIndi2 = nullptr;
GedNode* famFormPath = nullptr;
GedNode* subnPath = nullptr;
GedNode* submPath = nullptr;
GedNode* browsePath = nullptr;
GedNode* newFamRecord = nullptr;
GedNode* keyPath = nullptr;
GedNode* dataPostingsPath = nullptr;
GedNode* obtainSubmFam1 = nullptr;
GedNode* obtainSubmFam2 = nullptr;
GedNode* indi2RetExpanded = nullptr;
GedNode* baplPath = nullptr;
GedNode* endlPath = nullptr;
GedNode* browseTemple2 = nullptr;
GedNode* famSubnTemp = nullptr;
GedNode* tempPath = nullptr;
GedNode* rlsTrans = nullptr;

namespace {

// Budgets of one record, in bytes, for each file.
constexpr int32_t TRANS_RECORD_BUDGET = 170;
constexpr int32_t TRANS2_RECORD_BUDGET = 45;

constexpr uint16_t TRANS_POOL_BLOCK = 7000;
constexpr uint16_t ASK_POOL_BLOCK = 660;

constexpr int16_t TRANS_OPEN_STATUS = 52;
constexpr int16_t TRANS_POOL_STATUS = 53;
constexpr int16_t TRANS2_OPEN_STATUS = 54;
constexpr int16_t ASK_POOL_STATUS = 55;

constexpr const char* LOADER_NAME = "load_transactions";

struct Definition {
    const char* name;   ///< tag of the record that holds the definition
    GedNode** target;   ///< the variable that receives it
};

// In the order they are looked up.
constexpr Definition definitions[] = {
    {"CHIL_PATH", &chilPath},
    {"MODIFY_INDI_TRANS", &modifyIndiTrans},
    {"HUSB_PATH", &husbPath},
    {"INDI_RET_TRANS", &indiRetTrans},
    {"WIFE_PATH", &wifePath},
    {"DELETE_FAM_TRANS", &deleteFamTrans},
    {"SEX_PATH", &sexPath},
    {"DELETE_INDI_TRANS", &deleteIndiTrans},
    {"$RFN_PATH", &rfnPath},
    {"$STATUS_PATH", &statusPath},
    {"$DATA_FAM_PATH", &dataFamPath},
    {"EVEN_PATH", &evenPath},
    {"$DATA_PATH", &dataPath},
    {"DATE_PATH", &datePath},
    {"FAMS_PATH", &famsPath},
    {"MARR_PATH", &marrPath},
    {"FAMC_PATH", &famcPath},
    {"NAME_PATH", &namePath},
    {"FORM_PATH", &formPath},
    {"BROWSE_indi_1", &browseIndi1},
    {"FAM_RET_TRANS", &famRetTrans},
    {"BROWSE_indi_2", &browseIndi2},
    {"BROWSE_indi_3", &browseIndi3},
    {"MODIFY_FAM_TRANS", &modifyFamTrans},
    {"BROWSE_fam_1", &browseFam1},
    {"BROWSE_TEMPLE", &browseTemple},
    {"BROWSE_fam_2", &browseFam2},
    {"SUBM_RET_TRANS", &submRetTrans},
    {"BROWSE_fam_3", &browseFam3},
    {"SUBN_RET_TRANS", &subnRetTrans},
    {"OBTAIN_SUBM_INDI_1", &obtainSubmIndi1},
    {"OBTAIN_SUBM_INDI_2", &obtainSubmIndi2},
    {"FAM_FORM_PATH", &famFormPath},
    {"SUBN_PATH", &subnPath},
    {"SUBM_PATH", &submPath},
    {"BROWSE_PATH", &browsePath},
    {"NEW_FAM_RECORD", &newFamRecord},
    {"$KEY_PATH", &keyPath},
    {"DATA_$POSTINGS_PATH", &dataPostingsPath},
    {"OBTAIN_SUBM_FAM_1", &obtainSubmFam1},
    {"OBTAIN_SUBM_FAM_2", &obtainSubmFam2},
    {"INDI2_RET_EXPANDED", &indi2RetExpanded},
    {"BAPL_PATH", &baplPath},
    {"ENDL_PATH", &endlPath},
    {"BROWSE_TEMPLE_2", &browseTemple2},
    {"FAM_SUBN_TEMP", &famSubnTemp},
    {"TEMP_PATH", &tempPath},
    {"RLS_TRANS", &rlsTrans},
};
static_assert(sizeof definitions / sizeof definitions[0] == 48);

// Makes a pool of the given block size current, or stops with status.
Pool* make_current_pool(uint16_t blockSize, const char* message, int16_t status) {
    Pool* pool = pool_create(blockSize, sizeof(GedNode));
    if (!pool) fatal_error(message, nullptr, status);
    set_current_pool(pool);
    return pool;
}

// Cuts one definition out of the joined list: the first child of the first
// record tagged name, detached with its subtree. A record that is missing or
// has no child stops the program with status 50; so does a name whose search
// pattern cannot be made, for which path search finds nothing.
GedNode* take_definition(GedNode* records, const char* name) {
    GedNode* record = static_cast<GedNode*>(check_not_null(ged_find_path(records, name, 1), LOADER_NAME));
    GedNode* definition = static_cast<GedNode*>(check_not_null(ged_child(record), LOADER_NAME));
    ged_detach(definition);
    return definition;
}

}  // namespace

// ---- Joining the two record lists ----
// The appended records are moved, not shared: afterwards they stand only in
// the first root's chain and each names it as parent, so every parent link
// leads to the chain that holds the node.

GedNode* join_record_lists(GedNode* firstRoot, GedNode* secondRoot) {
    GedNode* appended = ged_child(secondRoot);
    if (!firstRoot || !appended) return firstRoot;
    if (firstRoot->child)
        ged_last_sibling(firstRoot->child)->sibling = appended;
    else
        firstRoot->child = appended;
    for (GedNode* record = appended; record; record = record->sibling) record->parent = firstRoot;
    secondRoot->child = nullptr;
    return firstRoot;
}

// ---- The loader ----
// The statuses tell which step failed: 52 and 54 the files, 53 and 55 the
// pools, 4 a record, 50 a definition. trans.dat is opened before any pool is
// made and closed before trans2.dat is opened.

void load_transactions() {
    FILE* first = std::fopen("trans.dat", "rb");
    if (!first) fatal_error("Couldn't open trans.dat for reading.\n", nullptr, TRANS_OPEN_STATUS);
    make_current_pool(TRANS_POOL_BLOCK, "Could not create a transaction pool.\n", TRANS_POOL_STATUS);
    GedNode* records = read_grammar(first, TRANS_RECORD_BUDGET);
    std::fclose(first);

    FILE* second = std::fopen("trans2.dat", "rb");
    if (!second) fatal_error("Couldn't open trans2.dat for reading.\n", nullptr, TRANS2_OPEN_STATUS);
    join_record_lists(records, read_grammar(second, TRANS2_RECORD_BUDGET));

    make_current_pool(ASK_POOL_BLOCK, "Could not create tempGedAskPool pool.\n", ASK_POOL_STATUS);
    for (const Definition& definition : definitions)
        *definition.target = take_definition(records, definition.name);

    // The current pool is tempGedAskPool; destroy gives back the current one.
    if (Pool* tempGedAskPool = current_pool()) tempGedAskPool->destroy();
    std::fclose(second);
}
