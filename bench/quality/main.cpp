// match_quality: precision, recall and F1 of match.csv against a truth file.
//   match_quality [--file1 NAME] [--file2 NAME] [--min-f1 X] [--min-precision X] [--errors]
//                 [--full] MATCH_CSV TRUTH_CSV
// Prints one line (see format_score); with --full also the figures of
// matched + probable pairs, the calibration table and the Brier score (see
// format_full); with --errors the wrong and the missed pairs (see
// format_errors). TRUTH_CSV is gedgen's CSV or two xrefs a line (FEBRL). Exit 0; 1 when F1 or precision is
// below the minimum asked for; 2 for a wrong command line or a file that
// cannot be read or is not the expected CSV.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "quality.h"

namespace {

const char kUsage[] =
    "usage: match_quality [--file1 NAME] [--file2 NAME] [--min-f1 X] [--min-precision X] [--errors]\n"
    "                     [--full] MATCH_CSV TRUTH_CSV\n";

// A file that cannot be read or is not the CSV expected.
[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "match_quality: %s\n", message.c_str());
    std::exit(2);
}

[[noreturn]] void usage(const std::string& message) {
    std::fprintf(stderr, "match_quality: %s\n%s", message.c_str(), kUsage);
    std::exit(2);
}

struct Closer {
    void operator()(FILE* f) const { std::fclose(f); }
};

std::string slurp(const char* name) {
    std::unique_ptr<FILE, Closer> f(std::fopen(name, "rb"));
    if (!f) fail(std::string("cannot read ") + name + ": " + std::strerror(errno));
    std::string text;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0) text.append(buf, n);
    if (std::ferror(f.get())) fail(std::string("cannot read ") + name + ": " + std::strerror(errno));
    return text;
}

double parse_fraction(const char* option, const char* text) {
    char* end = nullptr;
    double v = std::strtod(text, &end);
    if (end == text || *end || !(v >= 0.0 && v <= 1.0)) usage(std::string(option) + " wants a number from 0 to 1");
    return v;
}

std::vector<quality::Row> read_csv(const char* name) {
    std::vector<quality::Row> rows;
    std::string error;
    if (!quality::parse_csv(slurp(name), &rows, &error)) fail(std::string(name) + ": " + error);
    return rows;
}

}  // namespace

int main(int argc, char** argv) {
    const char* file1 = "";
    const char* file2 = "";
    double minF1 = 0, minPrecision = 0;
    const char* paths[2] = {nullptr, nullptr};
    int positional = 0;
    bool errors = false, full = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        bool takesValue = a == "--file1" || a == "--file2" || a == "--min-f1" || a == "--min-precision";
        if (takesValue) {
            if (i + 1 >= argc) usage("missing value after " + std::string(a));
            const char* v = argv[++i];
            if (a == "--file1") file1 = v;
            else if (a == "--file2") file2 = v;
            else if (a == "--min-f1") minF1 = parse_fraction("--min-f1", v);
            else minPrecision = parse_fraction("--min-precision", v);
        } else if (a == "--errors") {
            errors = true;
        } else if (a == "--full") {
            full = true;
        } else if (a.size() > 1 && a[0] == '-') {
            usage("unknown option " + std::string(a));
        } else if (positional < 2) {
            paths[positional++] = argv[i];
        } else {
            usage("too many files");
        }
    }
    if (positional != 2) usage("wants MATCH_CSV and TRUTH_CSV");

    std::set<quality::Pair> predicted, truth;
    std::string error;
    if (!quality::predicted_pairs(read_csv(paths[0]), file1, file2, &predicted, &error))
        fail(std::string(paths[0]) + ": " + error);
    if (!quality::read_truth(slurp(paths[1]), &truth, &error)) fail(std::string(paths[1]) + ": " + error);

    quality::Score s = quality::score(predicted, truth);
    std::fputs(quality::format_score(s).c_str(), stdout);
    if (full) {
        std::vector<quality::Scored> scored;
        if (!quality::scored_pairs(read_csv(paths[0]), file1, file2, &scored, &error))
            fail(std::string(paths[0]) + ": " + error);
        std::fputs(quality::format_full(scored, truth).c_str(), stdout);
    }
    if (errors) std::fputs(quality::format_errors(predicted, truth).c_str(), stdout);
    std::fflush(stdout);
    int status = 0;
    if (s.f1 < minF1) {
        std::fprintf(stderr, "match_quality: F1 %.4f is below %.4f\n", s.f1, minF1);
        status = 1;
    }
    if (s.precision < minPrecision) {
        std::fprintf(stderr, "match_quality: precision %.4f is below %.4f\n", s.precision, minPrecision);
        status = 1;
    }
    return status;
}
