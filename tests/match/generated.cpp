/*
 * Lets the generator write to three temporary files and reads them back into strings, leaving
 * nothing on disk.
 */
#include "generated.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "gen.h"

GeneratedPair generated_pair(int32_t persons, uint64_t seed, double noise)
{
    GeneratedPair pair;
    gen::Population pop = gen::build_population(gen::pair_population_size(persons), seed);
    FILE* files[3] = {std::tmpfile(), std::tmpfile(), std::tmpfile()};
    if (!files[0] || !files[1] || !files[2]) {
        // Unlike ASSERT_*, this doesn't return, so the files are still closed below and the caller
        // gets empty texts.
        ADD_FAILURE() << "no temporary file";
    } else if (gen::write_pair(pop, seed, noise, {files[0], files[1], files[2]}) != 0) {
        ADD_FAILURE() << "gedgen could not write the pair";
    } else {
        std::string* texts[3] = {&pair.a, &pair.b, &pair.truth};
        for (int t = 0; t < 3; ++t) {
            // Writing left the position at the end; a stream also needs repositioning between
            // writing and reading.
            std::rewind(files[t]);
            char chunk[65536];
            for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, files[t])) > 0;)
                texts[t]->append(chunk, n);
        }
    }
    // Closing also deletes a tmpfile; those that failed to open are null.
    for (FILE* f : files)
        if (f)
            std::fclose(f);
    return pair;
}
