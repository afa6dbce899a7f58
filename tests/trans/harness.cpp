// The child-process runner and its event log. fopen, fclose and pool_create
// are wrapped at link time (see CMakeLists.txt), so that the tests see the
// order in which the loader opens, closes and makes pools, and can make a
// pool creation fail.

#include "harness.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

// Filled only while recording is on, which run_child sets after the fork, so the entries exist in
// the child alone and the parent's vector stays empty. A failed creation adds nothing.
std::vector<Pool*> createdPools;

namespace {

bool recording = false;
int eventFd = -1;
int poolCreateCalls = 0;
int poolCreateFailsAt = 0;
// Gives each open stream's path, because fclose receives only the stream. Entries go at the close,
// so a reused FILE address can't carry an old name.
std::map<FILE*, std::string> openStreams;

void log_event(const std::string& line) {
    if (eventFd < 0) return;
    std::string text = line + "\n";
    // Written straight to the descriptor, with no stdio buffer, so events logged before a body
    // exits or is killed are kept.
    ssize_t written = ::write(eventFd, text.data(), text.size());
    (void)written;
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

// Leaves through _exit, so the exit handlers and buffers inherited from the test process are not
// run a second time. Status 99 means the setup failed before body ran.
[[noreturn]] void run_child(const std::filesystem::path& dir, const std::function<void()>& body,
                            int failPoolCreateAt) {
    int out = ::open((dir / "stdout.capture").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    eventFd = ::open((dir / "events.capture").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || eventFd < 0 || ::dup2(out, STDOUT_FILENO) < 0 || ::chdir(dir.c_str()) != 0) _exit(99);
    ::close(out);
    poolCreateFailsAt = failPoolCreateAt;
    recording = true;
    body();
    recording = false;
    // _exit does not flush stdio, so without this the buffered output would be missing from the
    // capture.
    std::fflush(stdout);
    _exit(0);
}

void render_into(std::string& out, GedNode* node, GedNode* expectedParent, int depth) {
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
    out += node->text ? node->text : "(null)";
    // The root's siblings are only flagged, never rendered, since the loop below walks children
    // alone.
    if (depth == 0) {
        if (node->parent) out += " ^parent";
        if (node->sibling) out += " >sibling";
    } else if (node->parent != expectedParent) {
        out += " ^wrong-parent";
    }
    out += "\n";
    for (GedNode* child = node->child; child; child = child->sibling) render_into(out, child, node, depth + 1);
}

}  // namespace

// ---- Link-time wrappers (C++ names, so the mangled symbols are wrapped) ----

extern "C" {
FILE* __real_fopen(const char* path, const char* mode);
int __real_fclose(FILE* stream);
// The symbol encodes the two uint16_t parameters, so a changed signature of pool_create needs new
// names here and in the link options.
Pool* __real__Z11pool_creatett(uint16_t blockSize, uint16_t nodeSize);

FILE* __wrap_fopen(const char* path, const char* mode) {
    FILE* stream = __real_fopen(path, mode);
    if (recording) {
        log_event(std::string("fopen ") + path + " " + mode + (stream ? "" : " failed"));
        if (stream) openStreams[stream] = path;
    }
    return stream;
}

int __wrap_fclose(FILE* stream) {
    if (recording) {
        // Looked up before the real close, after which the stream pointer is no longer valid. A
        // stream that was not opened through the wrapper is logged as "?".
        auto found = openStreams.find(stream);
        log_event("fclose " + (found == openStreams.end() ? std::string("?") : found->second));
        if (found != openStreams.end()) openStreams.erase(found);
    }
    return __real_fclose(stream);
}

Pool* __wrap__Z11pool_creatett(uint16_t blockSize, uint16_t nodeSize) {
    if (!recording) return __real__Z11pool_creatett(blockSize, nodeSize);
    ++poolCreateCalls;
    // The count is raised first, so 0 never matches. With 2, the first call makes a real pool and
    // the second answers null.
    Pool* pool = poolCreateCalls == poolCreateFailsAt ? nullptr : __real__Z11pool_creatett(blockSize, nodeSize);
    log_event("pool_create " + std::to_string(blockSize) + (pool ? "" : " failed"));
    if (pool) createdPools.push_back(pool);
    return pool;
}
}

// ---- The runner ----

ChildRun run_in_child(const std::vector<Fixture>& files, const std::function<void()>& body,
                      int failPoolCreateAt) {
    std::string pattern = (std::filesystem::temp_directory_path() / "trans_test.XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return {"mkdtemp failed", -1, ""};
    const std::filesystem::path dir = pattern;
    for (const Fixture& file : files) std::ofstream(dir / file.name, std::ios::binary) << file.contents;

    // Otherwise text still buffered here would be copied by the fork and end up in the child's
    // capture.
    std::fflush(stdout);
    pid_t child = ::fork();
    if (child == 0) run_child(dir, body, failPoolCreateAt);
    int waitStatus = 0;
    if (child < 0 || ::waitpid(child, &waitStatus, 0) != child) waitStatus = -1;

    ChildRun run{read_file(dir / "stdout.capture"), -1, read_file(dir / "events.capture")};
    // exit(50) gives 50 and a kill by signal 11 gives 1011; a failed fork or wait leaves -1.
    if (waitStatus != -1)
        run.status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 1000 + WTERMSIG(waitStatus);
    std::filesystem::remove_all(dir);
    return run;
}

// ---- Trees and pools ----

std::string render(GedNode* node) {
    std::string out;
    if (node) render_into(out, node, nullptr, 0);
    return out;
}

ScopedPool::ScopedPool() : pool(pool_create(2000, sizeof(GedNode))) { set_current_pool(pool); }

ScopedPool::~ScopedPool() {
    // destroy() is passed no pool, so this one is made current again, whatever the scope left
    // current.
    set_current_pool(pool);
    pool->destroy();
    set_current_pool(nullptr);
}
