// The name, place and variant tables behind gedgen. Internal to bench/gen:
// the population draws indexes into these tables, the writers turn them into
// text and into the spellings a second researcher would use.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gen.h"

namespace gen {

struct Origin {
    const char* name;                 ///< for documentation only ("English")
    std::vector<const char*> male;    ///< given names, UTF-8
    std::vector<const char*> female;  ///< given names, UTF-8
    std::vector<const char*> surnames;
    std::vector<int32_t> towns;       ///< indexes into the town table
    std::vector<const char*> femaleSurnames;  ///< feminine forms, same order as surnames; empty: same as male
};

const std::vector<Origin>& origins();

// Spelling variants a second researcher may write for a name ("Smyth" for
// "Smith"): the other members of its group, or an empty list.
std::vector<std::string_view> spelling_variants(std::string_view name);
// Nicknames for a given name ("Bill" for "William"), or an empty list.
std::vector<std::string_view> nicknames(std::string_view name);

// The name with its diacritics replaced: plain letters (Müller -> Muller),
// or with German-style transcription (Müller -> Mueller) when `transcribe`.
std::string drop_diacritics(std::string_view name, bool transcribe);

// Place texts in the forms researchers write them.
const char* country_abbreviation(std::string_view country);  ///< "Eng." or nullptr
const char* country_native(std::string_view country);        ///< "Deutschland" or nullptr
const char* country_church(std::string_view country);        ///< "St Mary's" or nullptr

}  // namespace gen
