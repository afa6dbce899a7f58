// Reading a large GEDCOM file record by record with ged_read_record, against
// a baseline measured in the same run: one pass of fread + memchr (counting
// line feeds) over the same bytes. Prints MB/s of both and their ratio, and
// the same for the floor of any character-at-a-time reader (getc_store).
//
//   reader_bench FILE [benchmark flags]
//
// Both passes read the file through the page cache in 64 KB pieces: the
// baseline with fread into a 64 KB array, the reader through a stream given a
// 64 KB buffer with setvbuf, so that both make the same read system calls.
// (With the default 4 KB buffer the reader measured 12.0 % of the baseline
// instead of 12.3 %, getc_store 26 % instead of 35 %.)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "ged/ged.h"

namespace {

constexpr size_t CHUNK = 64 * 1024;
// Larger than any record gedgen writes; a record that does not fit is an error.
constexpr int32_t RECORD_BUDGET = 1 << 20;
// Holds the nodes of any one record, so a reset per record frees nothing.
constexpr uint16_t POOL_BLOCK = 16000;

struct BenchFile {
    FILE* stream = nullptr;
    long size = 0;
    std::vector<char> streamBuffer = std::vector<char>(CHUNK);
};

void fread_memchr(benchmark::State& state, BenchFile* file) {
    std::vector<char> chunk(CHUNK);
    for (auto _ : state) {
        std::rewind(file->stream);
        long lines = 0;
        size_t got;
        while ((got = std::fread(chunk.data(), 1, chunk.size(), file->stream)) > 0) {
            const char* p = chunk.data();
            const char* end = p + got;
            while ((p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)))) != nullptr) {
                ++lines;
                ++p;
            }
        }
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(state.iterations() * file->size);
}

// The floor of reading character by character: every character through
// getc_unlocked and stored into a buffer, nothing else. A store into a char
// buffer may alias the stream's read pointer, so the compiler stores and
// reloads that pointer around every character, as it must in the reader.
void getc_store(benchmark::State& state, BenchFile* file) {
    std::vector<char> ring(CHUNK);
    for (auto _ : state) {
        std::rewind(file->stream);
        size_t at = 0;
        for (int c; (c = getc_unlocked(file->stream)) != EOF;) {
            ring[at] = static_cast<char>(c);
            at = (at + 1) & (CHUNK - 1);
        }
        benchmark::DoNotOptimize(ring.data());
    }
    state.SetBytesProcessed(state.iterations() * file->size);
}

void read_records(benchmark::State& state, BenchFile* file) {
    Pool* pool = pool_create(POOL_BLOCK, sizeof(GedNode));
    set_current_pool(pool);
    std::vector<char> buffer(RECORD_BUDGET);
    long records = 0;
    for (auto _ : state) {
        std::rewind(file->stream);
        records = 0;
        for (;;) {
            int16_t status;
            GedNode* root = ged_read_record(file->stream, buffer.data(), RECORD_BUDGET, &status);
            benchmark::DoNotOptimize(root);
            if (root == nullptr || status == GED_READ_BUDGET) {
                state.SkipWithError("a record could not be read");
                break;
            }
            ++records;
            current_pool()->reset();
            if (status == GED_READ_END || std::ftell(file->stream) >= file->size) break;
        }
    }
    state.SetBytesProcessed(state.iterations() * file->size);
    state.counters["records"] = static_cast<double>(records);
    current_pool()->destroy();
    set_current_pool(nullptr);
}

// The console report, keeping each benchmark's bytes per second (the median
// when there are repetitions) for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> rate;

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            auto found = run.counters.find("bytes_per_second");
            if (found == run.counters.end() || run.error_occurred) continue;
            bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (median || run.run_type == Run::RT_Iteration) rate[run.run_name.function_name] = found->second;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: reader_bench FILE [benchmark flags]\n");
        return 2;
    }
    BenchFile file;
    file.stream = std::fopen(argv[1], "rb");
    if (file.stream == nullptr) {
        std::perror(argv[1]);
        return 2;
    }
    std::setvbuf(file.stream, file.streamBuffer.data(), _IOFBF, file.streamBuffer.size());
    std::fseek(file.stream, 0, SEEK_END);
    file.size = std::ftell(file.stream);
    std::rewind(file.stream);

    benchmark::RegisterBenchmark("fread_memchr", fread_memchr, &file)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("getc_store", getc_store, &file)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ged_read_record", read_records, &file)->Unit(benchmark::kMillisecond);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    double baseline = reporter.rate["fread_memchr"];
    double floor = reporter.rate["getc_store"];
    double reader = reporter.rate["ged_read_record"];
    if (baseline > 0 && reader > 0 && floor > 0) {
        std::printf("file %s: %.1f MB\n", argv[1], static_cast<double>(file.size) / 1e6);
        std::printf("fread+memchr    %8.1f MB/s\n", baseline / 1e6);
        std::printf("getc_store      %8.1f MB/s  %5.1f %% of fread+memchr\n", floor / 1e6, 100.0 * floor / baseline);
        std::printf("ged_read_record %8.1f MB/s  %5.1f %% of fread+memchr, %5.1f %% of getc_store\n", reader / 1e6,
                    100.0 * reader / baseline, 100.0 * reader / floor);
    }
    std::fclose(file.stream);
    return 0;
}
