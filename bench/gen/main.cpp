// gedgen: the command line of the synthetic-tree generator.
//   gedgen single --persons N [--seed S] --out FILE
//   gedgen pair --persons N [--seed S] [--noise X] --out1 A.ged --out2 B.ged --truth T.csv
// Exit 0 when every file was written, 1 when a file could not be written,
// 2 for a wrong command line.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "gen.h"

namespace {

// Printed in full by usage() after each command-line error. The range and defaults given here are
// repeated by hand in the parse functions and in Options, so they must change together.
const char kUsage[] =
    "usage: gedgen single --persons N [--seed S] --out FILE\n"
    "       gedgen pair --persons N [--seed S] [--noise X] --out1 A.ged --out2 B.ged --truth T.csv\n"
    "  N: 2..10000000 persons (per tree for pair); S: a 64-bit seed (1);\n"
    "  X: noise level 0..1 scaling every noise rate (0.1, moderate)\n";

[[noreturn]] void usage(const char* problem) {
    std::fprintf(stderr, "gedgen: %s\n%s", problem, kUsage);
    std::exit(2);
}

struct Options {
    // Stands for "not given": parse_count returns nothing below 2, so parse() can test for a
    // negative value.
    long long persons = -1;
    unsigned long long seed = 1;
    double noise = 0.1;
    // The file names point into argv, which outlives every use of them; null means the option was
    // not given.
    const char* out = nullptr;
    const char* out1 = nullptr;
    const char* out2 = nullptr;
    const char* truth = nullptr;
};

long long parse_count(const char* text) {
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(text, &end, 10);
    // An empty text leaves end at text, trailing characters as in "12x" leave *end nonzero, and
    // overflow sets errno. The upper limit also lets the run functions narrow the count to
    // int32_t.
    if (errno || end == text || *end || v < 2 || v > 10000000) usage("--persons wants a number from 2 to 10000000");
    return v;
}

unsigned long long parse_seed(const char* text) {
    char* end = nullptr;
    errno = 0;
    unsigned long long v = std::strtoull(text, &end, 10);
    // strtoull accepts a minus sign and wraps around, so "-1" would become 18446744073709551615
    // without the test of the first character.
    if (errno || end == text || *end || text[0] == '-') usage("--seed wants a number from 0 to 18446744073709551615");
    return v;
}

double parse_noise(const char* text) {
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(text, &end);
    // The negated range test also rejects "nan", which strtod accepts and for which both
    // comparisons are false.
    if (errno || end == text || *end || !(v >= 0.0 && v <= 1.0)) usage("--noise wants a number from 0 to 1");
    return v;
}

Options parse(int argc, char** argv, bool pair) {
    Options o;
    // Options come in key and value pairs after the command at argv[1]. When one is repeated, the
    // last value wins.
    for (int i = 2; i < argc; i += 2) {
        std::string_view key = argv[i];
        if (i + 1 >= argc) usage(("missing value after " + std::string(key)).c_str());
        const char* value = argv[i + 1];
        // An option of the other command fails its test of pair and falls through to the unknown
        // option error.
        if (key == "--persons") o.persons = parse_count(value);
        else if (key == "--seed") o.seed = parse_seed(value);
        else if (key == "--noise" && pair) o.noise = parse_noise(value);
        else if (key == "--out" && !pair) o.out = value;
        else if (key == "--out1" && pair) o.out1 = value;
        else if (key == "--out2" && pair) o.out2 = value;
        else if (key == "--truth" && pair) o.truth = value;
        else usage(("unknown option " + std::string(key)).c_str());
    }
    if (o.persons < 0) usage("--persons is required");
    if (!pair && !o.out) usage("--out is required");
    if (pair && (!o.out1 || !o.out2 || !o.truth)) usage("--out1, --out2 and --truth are required");
    return o;
}

struct Closer {
    // Runs only for a file dropped without finish(), and its close result is lost.
    void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, Closer>;

File open_out(const char* name) {
    File f(std::fopen(name, "wb"));
    if (!f) {
        std::fprintf(stderr, "gedgen: cannot write %s: %s\n", name, std::strerror(errno));
        std::exit(1);
    }
    return f;
}

// Closes the file and reports a failed write or close with its name.
bool finish(File f, const char* name, bool written) {
    // Buffered data may reach the disk only at the close, so its result counts as well. release()
    // keeps Closer from closing the file a second time.
    int closed = std::fclose(f.release());
    if (written && closed == 0) return true;
    std::fprintf(stderr, "gedgen: cannot write %s: %s\n", name, std::strerror(errno));
    return false;
}

int run_single(const Options& o) {
    gen::Population pop = gen::build_population(static_cast<int32_t>(o.persons), o.seed);
    File out = open_out(o.out);
    bool ok = gen::write_single(pop, out.get()) == 0;
    return finish(std::move(out), o.out, ok) ? 0 : 1;
}

int run_pair(const Options& o) {
    // The two trees each hold only part of the population, so more persons are built than asked
    // for: 1000 per tree gives 1273.
    int32_t size = gen::pair_population_size(static_cast<int32_t>(o.persons));
    gen::Population pop = gen::build_population(size, o.seed);
    File a = open_out(o.out1), b = open_out(o.out2), t = open_out(o.truth);
    int failed = gen::write_pair(pop, o.seed, o.noise, {a.get(), b.get(), t.get()});
    // Each result is stored before the && below, so that a failure in one file does not keep the
    // others from being closed and reported.
    bool okA = finish(std::move(a), o.out1, failed != 1);
    bool okB = finish(std::move(b), o.out2, failed != 2);
    bool okT = finish(std::move(t), o.truth, failed != 3);
    return okA && okB && okT ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) usage("no command");
    std::string_view command = argv[1];
    if (command == "single") return run_single(parse(argc, argv, false));
    if (command == "pair") return run_pair(parse(argc, argv, true));
    // usage() does not return, so no exit code is needed here.
    usage(("unknown command " + std::string(command)).c_str());
}
