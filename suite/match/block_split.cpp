// The splitting of a large block: the facets a person is split by, the
// order in which each kind of key is split, and the values a person is
// filed under and looks up (block_keys.h).
#include "block.h"
#include "block_keys.h"
#include "block_keys_internal.h"

#include <string>
#include <string_view>
#include <vector>

// ---- Splitting a large block ----

namespace {

// The facets each kind of key is split by, in turn: first those that a true
// pair almost always shares and that the key does not already hold, the
// birth year where the key holds only the decade, the relatives' names and
// the town where the person's own fields run out. A key meant for a field
// that differs (the surname replaced, the given name changed, the birth
// year written wrong) is split by that field last or never: split by the
// year first, the names in either field lost the namesakes whose years
// differ by a digit (300 000 persons per side: 0.9952 pair completeness
// instead of 0.9965). A key that holds a given name (or, for a spouse's
// names, the spouse's) is not split by the sex, which its persons nearly
// all share: split by it, such a block is only filed again whole (100 000
// persons per side, noise 0.1: 80 000 fewer entries in the index, as many
// true pairs but one, 15 000 fewer candidates).
constexpr BlockFacet SPLIT[BLOCK_KIND_BITS + 1][BLOCK_SPLIT_DEPTH] = {
    /* 0 */ {},
    /* KEY_SOUNDEX */ {FACET_GIVEN_CODE, FACET_YEAR, FACET_SEX, FACET_KIN},
    /* KEY_DM */ {FACET_GIVEN_CODE, FACET_YEAR, FACET_SEX, FACET_KIN},
    /* KEY_GIVEN */ {FACET_SURNAME_CODE, FACET_KIN, FACET_TOWN},
    /* KEY_ALL_SOUNDEX */ {FACET_SEX, FACET_TOWN, FACET_KIN, FACET_GIVEN_CODE},
    /* KEY_ALL_DM */ {FACET_SEX, FACET_TOWN, FACET_KIN, FACET_GIVEN_CODE},
    /* KEY_SPOUSE_NAMES */ {FACET_YEAR, FACET_GIVEN_CODE, FACET_TOWN},
    /* KEY_DEATH */ {FACET_SEX, FACET_GIVEN_CODE, FACET_SURNAME_CODE, FACET_YEAR},
    /* KEY_YEAR */ {FACET_SEX, FACET_TOWN, FACET_KIN, FACET_GIVEN_CODE},
    /* KEY_BIRTH_DATE */ {FACET_SEX, FACET_TOWN, FACET_SURNAME_CODE, FACET_KIN},
    /* KEY_NAMES */ {FACET_TOWN, FACET_KIN, FACET_YEAR},
    /* KEY_GIVEN_YEAR */ {FACET_TOWN, FACET_KIN, FACET_SURNAME_CODE},
    /* KEY_PLACE_YEAR */ {FACET_SEX, FACET_KIN},
    /* KEY_ID */ {},
    /* KEY_DEATH_DATE */ {FACET_SEX, FACET_TOWN, FACET_SURNAME_CODE, FACET_KIN},
    /* KEY_GIVEN_DEATH */ {FACET_TOWN, FACET_KIN, FACET_SURNAME_CODE},
    /* KEY_ADDRESS */ {FACET_SEX, FACET_GIVEN_CODE, FACET_YEAR},
    /* 17 */ {},
    /* KEY_ALL_GIVEN */ {FACET_KIN, FACET_TOWN, FACET_SURNAME_CODE},
    /* KEY_TOWN_YEAR */ {FACET_SEX, FACET_GIVEN_CODE, FACET_KIN, FACET_SURNAME_CODE},
    /* KEY_PARENTS */ {FACET_SEX, FACET_YEAR, FACET_GIVEN_CODE, FACET_TOWN},
    /* KEY_DAY_MONTH */ {FACET_KIN, FACET_TOWN, FACET_SURNAME_CODE},
};

uint32_t code_of(std::string_view folded)
{
    std::string code = folded.size() <= BLOCK_NAME_MAX ? match_soundex(folded) : std::string();
    return code.empty() ? BLOCK_FACET_MISSING : block_facet_value(match_hash_text(code));
}

std::string_view first_word(std::string_view s)
{
    return s.substr(0, s.find(' '));
}

}  // namespace

BlockFacets block_facets(const Database& db, int32_t person, bool swapped)
{
    const Person& p = db.persons[static_cast<size_t>(person)];
    BlockFacets f{};
    if (swapped) {
        f.givenCode = p.soundex.empty() ? BLOCK_FACET_MISSING : block_facet_value(match_hash_text(p.soundex));
        f.surnameCode = code_of(match_surname_core(first_word(p.given)));
    } else {
        f.givenCode = code_of(first_word(p.given));
        f.surnameCode = p.soundex.empty() ? BLOCK_FACET_MISSING : block_facet_value(match_hash_text(p.soundex));
    }
    f.sex = p.sex;
    KeyParts k = block_key_parts(p);
    f.year = k.born && k.bornHi - k.bornLo <= BLOCK_YEAR_SPAN;
    if (f.year) {
        f.yearLo = static_cast<int16_t>(k.bornLo);
        f.yearHi = static_cast<int16_t>(k.bornHi);
    }
    const MatchEvent& born = p.birth.where ? p.birth : p.christening;
    std::string_view town = born.placeKey().substr(0, born.placeKey().find(','));
    f.town = town.empty() ? BLOCK_FACET_MISSING : block_facet_value(match_hash_text(town));
    f.kinCount = static_cast<uint8_t>(block_kin_names(db, person, f.kin));
    return f;
}

uint32_t block_split_run(uint64_t key)
{
    switch (key & BLOCK_KIND_BITS) {
    case KEY_DEATH:
    case KEY_YEAR:
    case KEY_NAMES:
    case KEY_GIVEN_YEAR:
    case KEY_GIVEN_DEATH:
    case KEY_ALL_GIVEN:
    case KEY_TOWN_YEAR:
    case KEY_SPOUSE_NAMES:
    case KEY_PARENTS:
    case KEY_DAY_MONTH: return BLOCK_SPLIT_RUN_MIN;
    default: return BLOCK_SPLIT_RUN;
    }
}

BlockFacet block_split_facet(uint64_t kind, int depth)
{
    return depth < BLOCK_SPLIT_DEPTH ? SPLIT[kind & BLOCK_KIND_BITS][depth] : FACET_NONE;
}

uint64_t block_refined_key(uint64_t key, BlockFacet facet, uint64_t value)
{
    uint64_t kind = key & BLOCK_KIND_BITS;
    uint64_t h = match_hash_mix(match_hash_mix(key & ~BLOCK_LOW_BITS, facet), value);
    return (h & ~BLOCK_LOW_BITS) | kind;
}

void block_filed_values(const BlockFacets& f, BlockFacet facet, std::vector<uint64_t>* out)
{
    out->clear();
    switch (facet) {
    case FACET_GIVEN_CODE: out->push_back(f.givenCode); break;
    case FACET_SURNAME_CODE: out->push_back(f.surnameCode); break;
    case FACET_SEX:
        out->push_back(f.sex == 'M' || f.sex == 'F' ? static_cast<uint64_t>(f.sex) : BLOCK_FACET_MISSING);
        break;
    case FACET_YEAR:
        if (!f.year)
            out->push_back(BLOCK_FACET_MISSING);
        else
            for (int y = f.yearLo; y <= f.yearHi; ++y)
                out->push_back(static_cast<uint64_t>(y + 40000));
        break;
    case FACET_TOWN: out->push_back(f.town); break;
    case FACET_KIN:
        out->assign(f.kin, f.kin + f.kinCount);
        if (out->empty())
            out->push_back(BLOCK_FACET_MISSING);
        break;
    case FACET_NONE: break;
    }
}

bool block_probe_values(const BlockFacets& f, BlockFacet facet, std::vector<uint64_t>* out)
{
    out->clear();
    switch (facet) {
    case FACET_GIVEN_CODE:
        if (f.givenCode == BLOCK_FACET_MISSING)
            return false;
        out->push_back(f.givenCode);
        break;
    case FACET_SURNAME_CODE:
        if (f.surnameCode == BLOCK_FACET_MISSING)
            return false;
        out->push_back(f.surnameCode);
        break;
    case FACET_SEX:
        // Unknown sex meets both.
        for (char sex : {'M', 'F'})
            if (f.sex == sex || (f.sex != 'M' && f.sex != 'F'))
                out->push_back(static_cast<uint64_t>(sex));
        break;
    case FACET_YEAR:
        if (!f.year)
            return false;
        // As many years either side as the keys by the decade allow.
        for (int y = f.yearLo - BLOCK_YEAR_SLACK; y <= f.yearHi + BLOCK_YEAR_SLACK; ++y)
            out->push_back(static_cast<uint64_t>(y + 40000));
        break;
    case FACET_TOWN:
        if (f.town == BLOCK_FACET_MISSING)
            return false;
        out->push_back(f.town);
        break;
    case FACET_KIN:
        if (!f.kinCount)
            return false;
        out->assign(f.kin, f.kin + f.kinCount);
        break;
    case FACET_NONE: return false;
    }
    out->push_back(BLOCK_FACET_MISSING);
    return true;
}
