// A load killed at any moment leaves the database reading exactly as before
// (or, once the commit is through, exactly as after), and the next load goes
// on from there as if nothing had happened.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <sstream>
#include <string>

#include "db.h"
#include "scratch.h"

using scratch::Workspace;
namespace fs = std::filesystem;

namespace {

// A tree big enough that a run takes a while: couples with two children,
// each family citing a source of its own (stored in the misc file).
std::string big_tree(int couples)
{
    std::string t = "0 HEAD\n1 CHAR UTF-8\n";
    for (int c = 0; c < couples; ++c) {
        std::string f = "@F" + std::to_string(c) + "@";
        for (int k = 0; k < 4; ++k) {
            int p = c * 4 + k;
            t += "0 @P" + std::to_string(p) + "@ INDI\n1 NAME Person" + std::to_string(p) +
                 " /Family" + std::to_string(c) + "/\n1 BIRT\n2 DATE 18" + std::to_string(k + 10) +
                 "\n2 PLAC Somewhere\n1 " + (k < 2 ? "FAMS " : "FAMC ") + f + "\n";
        }
        t += "0 " + f + " FAM\n1 HUSB @P" + std::to_string(c * 4) + "@\n1 WIFE @P" +
             std::to_string(c * 4 + 1) + "@\n1 CHIL @P" + std::to_string(c * 4 + 2) +
             "@\n1 CHIL @P" + std::to_string(c * 4 + 3) + "@\n1 SOUR @S" + std::to_string(c) +
             "@\n0 @S" + std::to_string(c) + "@ SOUR\n1 TITL Register " + std::to_string(c) + "\n";
    }
    return t + "0 TRLR\n";
}

// The database as match reads it: the master's numbers and every committed
// record, line by line.
std::string reading(const Workspace& ws)
{
    fs::path home = fs::current_path();
    fs::current_path(ws.dir);
    DbInfo info;
    std::string error, out;
    DbState state = db_read_info(1, &info, &error);
    out = "state " + std::to_string(static_cast<int>(state)) + " " + error + "\n";
    out += std::to_string(info.persons) + " " + std::to_string(info.families) + " " +
           std::to_string(info.nextPerson) + " " + std::to_string(info.nextFamily) + "\n";
    for (int k = 0; k < DB_OTHER_KINDS; ++k)
        out += std::to_string(info.others[k]) + " " + std::to_string(info.nextOther[k]) + " ";
    out += "\n";
    for (DbKind kind : {DbKind::indi, DbKind::fam, DbKind::misc}) {
        bool ok = db_for_each_record(
            info, kind,
            [&](GedNode* r) {
                out += r->text;
                for (GedNode* c = r->child; c != nullptr; c = c->sibling)
                    out += std::string("|") + c->text;
                out += "\n";
                return true;
            },
            &error);
        if (!ok)
            out += "ERROR " + error + "\n";
    }
    fs::current_path(home);
    return out;
}

void restore(const Workspace& ws, const std::map<std::string, std::string>& data)
{
    fs::remove_all(ws.dir / "data");
    fs::create_directory(ws.dir / "data");
    for (const auto& [name, bytes] : data)
        ws.write("data/" + name, bytes);
}

// Lets a run go for about delay, then kills it; true when it was killed
// (rather than done already).
bool kill_after(const Workspace& ws, const char* mode, std::chrono::microseconds delay)
{
    pid_t pid = ws.start(LOAD_EXE, {"load ", mode, "big.ged", ""});
    usleep(static_cast<useconds_t>(delay.count()));
    kill(pid, SIGKILL);
    return ws.wait_for(pid).status == 128 + SIGKILL;
}

#ifdef TIVMOR_EXE
// Starts tivmor in the workspace in a process group of its own, so that a
// kill takes it and the load.exe it runs at once, as a killed window would.
pid_t start_front_end(const Workspace& ws, const char* option)
{
    pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        if (chdir(ws.dir.c_str()) != 0)
            _exit(126);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        execl(TIVMOR_EXE, "tivmor", option, "big.ged", static_cast<char*>(nullptr));
        _exit(127);
    }
    setpgid(pid, pid);
    return pid;
}

// Waits (at most five seconds) until no process of group pgid is still
// running: a killed load.exe holds the database's lock until it has exited,
// which takes a while on a busy machine. One that has exited and waits to
// be reaped (state Z) holds nothing any more.
void wait_for_group(pid_t pgid)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < until) {
        bool running = false;
        for (const auto& entry : fs::directory_iterator("/proc")) {
            std::string name = entry.path().filename();
            if (name.find_first_not_of("0123456789") != std::string::npos)
                continue;
            // Read with read(2), not a stream: a process that exits between
            // the listing and the read fails it with ESRCH, which a filebuf
            // throws as an exception.
            std::string stat;
            int fd = open((entry.path() / "stat").c_str(), O_RDONLY);
            if (fd < 0)
                continue;
            char buffer[512];
            ssize_t got = read(fd, buffer, sizeof buffer);
            close(fd);
            if (got <= 0)
                continue;
            stat.assign(buffer, static_cast<size_t>(got));
            size_t end = stat.rfind(')');
            if (end == std::string::npos)
                continue;
            // After the command's ")": state, parent, group.
            std::istringstream fields(stat.substr(end + 1));
            char state = 0;
            long parent = 0, group = 0;
            if (fields >> state >> parent >> group && group == pgid && state != 'Z')
                running = true;
        }
        if (!running)
            return;
        usleep(5000);
    }
}
#endif

}  // namespace

// A load is one commit: until run 2 has committed, the database reads as
// before the load, whether the load is killed in run 1, in run 2 or in the
// front end between them; the next load then goes on from there, never
// adding the persons twice.
TEST(KillTest, AKilledLoadLosesNothingAndCorruptsNothing)
{
    Workspace ws;
    ws.write("big.ged", big_tree(800));
    // The database before: one load already in it.
    ASSERT_EQ(ws.load("loaddata", "big.ged", "").status, 0);
    ASSERT_EQ(ws.load("loadfam", "big.ged", "").status, 0);
    const auto before = ws.data();
    const std::string readBefore = reading(ws);

    // The states an uninterrupted second load passes through: after run 1 it
    // still reads as before.
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(ws.load("loaddata", "big.ged", "").status, 0);
    auto t1 = std::chrono::steady_clock::now();
    const auto afterRun1 = ws.data();
    EXPECT_EQ(reading(ws), readBefore);
    ASSERT_EQ(ws.load("loadfam", "big.ged", "").status, 0);
    auto t2 = std::chrono::steady_clock::now();
    const std::string readAfter = reading(ws);
    ASSERT_NE(readAfter, readBefore);

    // Stopped between the runs (the front end killed after run 1): as
    // before, and the next whole load gives the same as an uninterrupted one.
    restore(ws, afterRun1);
    EXPECT_EQ(reading(ws), readBefore);
    ASSERT_EQ(ws.load("loaddata", "big.ged", "").status, 0);
    ASSERT_EQ(ws.load("loadfam", "big.ged", "").status, 0);
    EXPECT_EQ(reading(ws), readAfter);

    // One kill at delay into run 1 or run 2, and the checks after it; true
    // when the kill hit the run still working.
    auto trial = [&](int run, std::chrono::microseconds delay, const std::string& at) {
        restore(ws, run == 1 ? before : afterRun1);
        bool hit = kill_after(ws, run == 1 ? "loaddata" : "loadfam", delay);
        std::string now = reading(ws);
        EXPECT_TRUE(now == readBefore || now == readAfter)
            << "run " << run << " killed at " << at << ":\n" << now.substr(0, 400);
        // The next load goes on from whatever was committed: a run 2
        // killed is run again; so is a whole load.
        if (now == readBefore) {
            if (run == 1) {
                EXPECT_EQ(ws.load("loaddata", "big.ged", "").status, 0);
            }
            EXPECT_EQ(ws.load("loadfam", "big.ged", "").status, 0);
        }
        EXPECT_EQ(reading(ws), readAfter) << "run " << run << " killed at " << at;
        return hit;
    };
    const int trials = 8;
    int killed = 0;
    for (int run = 1; run <= 2; ++run) {
        auto length = std::chrono::duration_cast<std::chrono::microseconds>(run == 1 ? t1 - t0 : t2 - t1);
        for (int i = 0; i < trials; ++i)
            killed += trial(run, length * i / trials, std::to_string(i) + "/" + std::to_string(trials));
        // A run may go faster now than while it was timed (a busy machine
        // calming down): then further kills, ever earlier, until a quarter
        // of the kills of both runs have hit a run still working.
        for (int k = 1; k <= 16 && killed < trials * run / 4; ++k)
            killed += trial(run, length / (trials * (k + 1)), "1/" + std::to_string(trials * (k + 1)));
        if (testing::Test::HasFailure())
            return;
    }
    EXPECT_GE(killed, trials / 2);

#ifdef TIVMOR_EXE
    // The front end and its load.exe killed together anywhere in the load,
    // between the runs included.
    ws.write("configm", "0 X\n");
    fs::copy_file(LOAD_EXE, ws.dir / "load.exe", fs::copy_options::overwrite_existing);
    // Timed as a whole first: the front end's own time counts too.
    restore(ws, before);
    auto f0 = std::chrono::steady_clock::now();
    {
        pid_t pid = start_front_end(ws, "-a1");
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    auto whole = std::chrono::steady_clock::now() - f0;
    ASSERT_EQ(reading(ws), readAfter);
    int frontKilled = 0;
    auto frontTrial = [&](std::chrono::steady_clock::duration delay, const std::string& at) {
        restore(ws, before);
        pid_t pid = start_front_end(ws, "-a1");
        usleep(static_cast<useconds_t>(std::chrono::duration_cast<std::chrono::microseconds>(delay).count()));
        kill(-pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        wait_for_group(pid);  // a load.exe of the group is gone too
        std::string now = reading(ws);
        EXPECT_TRUE(now == readBefore || now == readAfter)
            << "front end killed at " << at << ":\n" << now.substr(0, 400);
        if (now == readBefore) {
            EXPECT_EQ(ws.load("loaddata", "big.ged", "").status, 0);
            EXPECT_EQ(ws.load("loadfam", "big.ged", "").status, 0);
        }
        EXPECT_EQ(reading(ws), readAfter) << "front end killed at " << at;
        return WIFSIGNALED(status);
    };
    for (int i = 0; i < trials; ++i)
        frontKilled += frontTrial(whole * i / trials, std::to_string(i) + "/" + std::to_string(trials));
    for (int k = 1; k <= 16 && frontKilled < trials / 4; ++k)
        frontKilled += frontTrial(whole / (trials * (k + 1)), "1/" + std::to_string(trials * (k + 1)));
    EXPECT_GE(frontKilled, trials / 4);
#endif
}
