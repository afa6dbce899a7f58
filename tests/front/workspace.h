// End-to-end harness: a fresh workspace directory (data/, configm, tivmor.doc
// and copies of the stand-in load.exe and match as a test needs), a run of the
// built tivmor in it, and everything the run leaves: stdout and stderr bytes,
// exit status, runs.log and the files of data/.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// What one status message puts on the console.
inline std::string status_line(const std::string& message)
{
    return "\r" + std::string(66, ' ') + "\r" + message;
}

inline const std::string usageText =
    "Tivmor  (Version .21)\n"
    "Correct input: Tivmor {-a1|-a2|-n1|-n2} file.ged\n"
    "or: Tivmor {-h|-m}\n"
    "or: Tivmor -nb file1.ged file2.ged\nYou may use upper or lower case.\n"
    "   -h = Additional help.\n"
    "  -a1 = add a gedcom file to database 1.\n"
    "  -a2 = add a gedcom file to database 2.\n"
    "  -n1 = Start a new data base 1 with only file.ged in it.\n"
    "  -n2 = Start a new data base 2 with only file.ged in it.\n"
    "  -nb = Start a new data base 1 & 2 with only file1.ged &\n"
    "        file2.ged in it.\n"
    "   -m = Display match report.\n"
    "Example:\n\nTivmor -n2 myfamily.ged\n\n"
    "The above example deletes the data in data base 2 and then loads\n"
    "myfamily.ged into it.\n";

// The status lines of a configuration read that finds no configm.
inline const std::string noConfigLines =
    status_line("Couldn't open config file for reading.") + status_line("Cannot read GEDCOM file.\n");

inline const std::string defaultConfig = "0 TIVMOR\n1 DIR_EXE .\n1 LOGGING load.log\n1 DEBUG 0\n";
inline const std::string helpText = "Tivmor help.\r\nSecond line\n";

// Name -> content of every entry in data/; a directory shows as "<dir>".
using Listing = std::map<std::string, std::string>;

struct RunResult {
    std::string out;  ///< standard output, byte for byte
    std::string err;  ///< standard error, byte for byte
    int status;       ///< exit status, or -signal
};

inline std::string slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void put_file(const fs::path& path, const std::string& content, fs::perms perms = fs::perms(0644))
{
    std::ofstream(path, std::ios::binary) << content;
    fs::permissions(path, perms);
}

class Workspace {
public:
    // A workspace with data/, the default configm, tivmor.doc and both
    // stand-ins; tests take away or replace what they need otherwise.
    Workspace()
    {
        std::string pattern = fs::temp_directory_path() / "tivmor-e2e.XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr)
            std::abort();
        dir_ = pattern;
        fs::create_directory(dir_ / "data");
        put_file(dir_ / "configm", defaultConfig);
        put_file(dir_ / "tivmor.doc", helpText);
        fs::copy_file(STANDIN_LOAD, dir_ / "load.exe");
        fs::copy_file(STANDIN_MATCH, dir_ / "match");
    }
    ~Workspace()
    {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    fs::path operator/(const std::string& name) const { return dir_ / name; }

    void remove(const std::string& name) { fs::remove_all(dir_ / name); }
    void write(const std::string& name, const std::string& content) { put_file(dir_ / name, content); }
    void script(const std::string& name, const std::string& body)
    {
        put_file(dir_ / name, "#!/bin/sh\n" + body + "\n", fs::perms(0755));
    }

    // The database files the operation tests start from: both databases,
    // files with an extension, a file of neither database and a directory.
    void seed_data()
    {
        for (const char* name : {"indi", "fam", "mnames", "2indi", "2fam", "other", "f.idx", "2x.dat"})
            write(std::string("data/") + name, "old\n");
        fs::create_directory(dir_ / "data" / "fsub");
    }

    // Runs tivmor with the arguments after its name; exits is the value of
    // STANDIN_EXITS (unset when null).
    RunResult run(const std::vector<std::string>& args, const char* exits = nullptr) const
    {
        fs::path out = dir_ / ".stdout", err = dir_ / ".stderr";
        pid_t pid = fork();
        if (pid == 0) {
            if (chdir(dir_.c_str()) != 0)
                _exit(120);
            int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0)
                _exit(121);
            if (exits != nullptr)
                setenv("STANDIN_EXITS", exits, 1);
            else
                unsetenv("STANDIN_EXITS");
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(TIVMOR_PROGRAM));
            for (const std::string& arg : args)
                argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            execv(TIVMOR_PROGRAM, argv.data());
            _exit(122);
        }
        int waitStatus = 0;
        waitpid(pid, &waitStatus, 0);
        RunResult result{slurp(out), slurp(err), WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -WTERMSIG(waitStatus)};
        fs::remove(out);
        fs::remove(err);
        return result;
    }

    // Every child's line, in order; empty when no child ran.
    std::string runs() const { return slurp(dir_ / "runs.log"); }

    Listing data() const
    {
        Listing listing;
        if (!fs::exists(dir_ / "data"))
            return listing;
        for (const auto& entry : fs::directory_iterator(dir_ / "data")) {
            std::string name = entry.path().filename().string();
            std::string content = entry.is_directory() ? "<dir>" : slurp(entry.path());
            // The workspace lock stays, empty, once its holder has ended;
            // words in it would be a holder's that did not let it go.
            if (name != "tivmor.lck" || !content.empty())
                listing[name] = content;
        }
        return listing;
    }

private:
    fs::path dir_;
};

// The seed of Workspace::seed_data, as a listing.
inline Listing seeded()
{
    Listing listing;
    for (const char* name : {"indi", "fam", "mnames", "2indi", "2fam", "other", "f.idx", "2x.dat"})
        listing[name] = "old\n";
    listing["fsub"] = "<dir>";
    return listing;
}

// The runs.log line of one load.exe run.
inline std::string load_run(const std::string& mode, const std::string& file, const std::string& logging = "load.log")
{
    return "load.exe [load ][" + mode + "][" + file + "][" + logging + "]\n";
}
