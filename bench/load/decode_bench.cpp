// The conversion of a GEDCOM file to the text load.exe reads (decode_gedcom)
// against a baseline measured in the same run: one memchr pass counting the
// line feeds of the same bytes. Each file is read into memory once; each
// iteration decodes it whole, its result freed before the next.
//
//   load_decode_bench FILE... [benchmark flags]
//
// bench/load/run.sh --ansel makes a tree in ANSEL (load_to_ansel); iconv
// makes the others.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "load.h"

namespace {

void count_lines(benchmark::State& state, const std::string* bytes)
{
    for (auto _ : state) {
        long lines = 0;
        const char* p = bytes->data();
        const char* end = p + bytes->size();
        while ((p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)))) != nullptr) {
            ++lines;
            ++p;
        }
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes->size()));
}

void decode(benchmark::State& state, const std::string* bytes)
{
    std::string charset;
    for (auto _ : state) {
        Decoded d;
        decode_gedcom(*bytes, &d);
        benchmark::DoNotOptimize(d.text.data());
        charset = d.charset;
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes->size()));
    state.SetLabel(charset);
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: load_decode_bench FILE... [benchmark flags]\n");
        return 1;
    }
    std::vector<std::string> files(static_cast<std::size_t>(argc - 1));
    for (int i = 1; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        if (!in) {
            std::perror(argv[i]);
            return 1;
        }
        std::string& bytes = files[static_cast<std::size_t>(i - 1)];
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        benchmark::RegisterBenchmark((std::string("count_lines/") + argv[i]).c_str(), count_lines, &bytes)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("decode_gedcom/") + argv[i]).c_str(), decode, &bytes)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
