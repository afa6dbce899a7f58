// The MATCH_TIMES trace and the progress line (match.h).
#include "match.h"

#include <chrono>
#include <cstdlib>
#include <mutex>

#include "../../src/platform/platform.h"

namespace {

const auto kStart = std::chrono::steady_clock::now();

double seconds_since_start()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - kStart).count();
}

// The progress line: shown from a second into the run, at most ten times a
// second, on standard error, and only when both standard error and standard
// output are a terminal: a report or messages sent anywhere else never hold
// any of it.
constexpr double PROGRESS_AFTER = 1.0;
constexpr double PROGRESS_EVERY = 0.1;

struct ProgressLine {
    std::mutex lock;
    bool checked = false, on = false, shown = false;
    double last = 0.0;
};

ProgressLine& progress_line()
{
    static ProgressLine line;
    return line;
}

}  // namespace

void match_trace(const char* step)
{
    static const bool on = std::getenv("MATCH_TIMES") != nullptr;
    if (!on)
        return;
    match_progress_end();
    std::fprintf(stderr, "match: %7.3f s  %s\n", seconds_since_start(), step);
}

void match_progress(const char* stage, size_t done, size_t total)
{
    ProgressLine& p = progress_line();
    std::lock_guard<std::mutex> hold(p.lock);
    if (!p.checked) {
        p.checked = true;
        p.on = platform_is_terminal(stderr) && platform_is_terminal(stdout);
    }
    double now = seconds_since_start();
    if (!p.on || now < PROGRESS_AFTER || (p.shown && now - p.last < PROGRESS_EVERY))
        return;
    int percent = total ? static_cast<int>(100.0 * static_cast<double>(done) / static_cast<double>(total)) : 0;
    std::fprintf(stderr, "\r%-60s\rmatch: %s %d%%", "", stage, percent > 100 ? 100 : percent);
    std::fflush(stderr);
    p.shown = true;
    p.last = now;
}

void match_progress_end()
{
    ProgressLine& p = progress_line();
    std::lock_guard<std::mutex> hold(p.lock);
    if (!p.shown)
        return;
    std::fprintf(stderr, "\r%-60s\r", "");
    std::fflush(stderr);
    p.shown = false;
}
