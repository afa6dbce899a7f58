// Names as real trees write them: a NAME value read into what can be compared
// (titles, epithets, regnal numbers, territorial designations and alternates
// taken apart), and the weaker agreements of names that are written
// differently but may be one: initials, given names on one side only,
// given name and surname swapped, another system of romanisation, and names
// in Hebrew or Arabic script against their romanisations. Also the stable
// identifiers that programs write beside a person.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// ---- Reading a NAME ----

// A NAME value read. Underscores count as blanks and capitals as small
// letters; everything is folded (match_fold).
//   "Louis I 'the Pious', King of the Franks //": given "louis", regnal "i",
//       epithet "pious", territory "franks"
//   "Isabel (Isabella) (Infanta) of ARAGON //": given "isabel", alternates
//       {"isabella"}, territory "aragon"
//   "John Francis \"Honey Fitz\" /Fitzgerald/": given "john francis",
//       alternates {"honey fitz"}, surname "fitzgerald"
// A NAME without a surname but with a territorial designation gives the
// designation as its surname (territorialSurname): royal and medieval lines
// are known by it.
struct NameReading {
    std::string given;                    ///< the given names left, blank-separated
    std::string surname;                  ///< the surname, or the designation (above)
    std::vector<std::string> alternates;  ///< names in brackets or quotes: other given names, nicknames
    std::vector<std::string> surnameAlternates;  ///< "/Smith (Smyth)/": the bracketed surnames
    std::string epithet;                  ///< "pious" of "the Pious"
    std::string regnal;                   ///< "iii"
    std::string territory;                ///< "aragon" of "of Aragon", "Duke of Aragon"
    bool territorialSurname = false;      ///< surname is the territory (no surname written)
    bool abjad = false;                   ///< written in Hebrew or Arabic script
};
NameReading match_read_name(std::string_view gedcomName);

// ---- Given names that agree more weakly ----

// A given name written as its initial ("f" for "francis"), at the same place
// among the given names, the first names agreeing: "john f" and "john
// francis", "michael l" and "michael lemoyne". Both need a second name.
bool match_given_initials_agree(std::string_view foldedA, std::string_view foldedB);

// All given names of one side among those of the other, in order, the other
// having more and the first names differing: "loretta" and "mary loretta".
// Names agree canonically (match_given_canonical) or as an initial.
bool match_given_one_side(std::string_view foldedA, std::string_view foldedB);

// Whether one of the alternates (names in brackets or quotes) is the other
// side's first given name, canonically.
bool match_alternate_agrees(const std::vector<std::string>& alternates, std::string_view foldedGiven);

// Given name and surname swapped between the two sides: the first given name
// of each is the other's surname (folded, exactly or within one slip).
bool match_names_swapped(std::string_view givenA, std::string_view surnameA,
                         std::string_view givenB, std::string_view surnameB);

// ---- Romanisations ----

// A folded name in one common romanisation: the letters that systems write
// differently made one (x as ks, j as y, kh as ch, sch as sh, w as v, and
// -off, -ow as -ov), so that Ivanoff, Iwanow and Ivanov, Mikhail and Michail,
// Alexander and Aleksander meet. Names equal only in this form agree more
// weakly than names spelt alike.
std::string match_romanisation_key(std::string_view folded);

// ---- Scripts without written vowels ----

// Whether a UTF-8 text holds Hebrew or Arabic letters.
bool match_is_abjad(std::string_view utf8);

// The consonant skeleton of a name in Hebrew or Arabic script: each letter
// transliterated by ICU on its own, then put in its class of sound (below);
// the letters that also stand for vowels (alef, ayin, vav, yod, waw, ya) and
// a final he, ha or ta marbuta left out. Words blank-separated.
std::string match_script_skeleton(std::string_view utf8);

// The skeletons a folded Latin name may have in those scripts: its
// consonants in their classes, vowels left out; a v may be written as the
// letter for b or for w, so each v gives two readings (at most four).
// "yitzchak" -> {"SHK"}, "david" -> {"dBd", "dd"}. Classes: S sibilants
// (s z sh sch tz ts), H (h ch kh), K (k q c ck), P (p f ph), B (b v), T (t
// th), D (d dh), G (g gh j); l m n r as they are.
std::vector<std::string> match_latin_skeletons(std::string_view folded);

// Whether a name in Hebrew or Arabic script (its skeleton) and a folded
// Latin name can be one name: a skeleton of at least two consonants that
// one of the Latin name's readings gives.
bool match_skeletons_agree(std::string_view scriptSkeleton, std::string_view folded);

// ---- Stable identifiers ----

// The identifier a program writes beside a person, as a key comparable
// across files, or "" when the line is none or its value is unusable:
//   _UID, UID (GEDCOM 7): 32 hex digits, upper case, without braces, dashes
//       or the 4-digit checksum some programs append ("U:" first)
//   _FSFTID, _FSID, FSID: the FamilySearch id, upper case ("F:" first)
// Two persons with one key are near-certainly one; different keys say
// nothing (each program makes its own).
std::string match_stable_id(std::string_view tag, std::string_view value);
