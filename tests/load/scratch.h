// A scratch workspace for the tests of load.exe: a temporary directory with
// data/ in it, files written and read whole, and load.exe (or tivmor) run in
// it as the front end runs it, its standard output and error captured.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace scratch {

namespace fs = std::filesystem;

inline void write_file(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// What a run left: its exit status (or 128 + signal) and its two streams.
struct Result {
    int status = -1;
    std::string out, err;
};

class Workspace {
public:
    Workspace()
    {
        char tmpl[] = "/tmp/tivmor-load-XXXXXX";
        if (mkdtemp(tmpl) != nullptr)
            dir = tmpl;
        fs::create_directory(dir / "data");
    }
    ~Workspace() { fs::remove_all(dir); }
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    void write(const std::string& name, const std::string& text) const
    {
        write_file(dir / name, text);
    }
    std::string read(const std::string& name) const { return read_file(dir / name); }
    bool exists(const std::string& name) const { return fs::exists(dir / name); }

    // Every file of data/ and its bytes: "the database as it is".
    std::map<std::string, std::string> data() const
    {
        std::map<std::string, std::string> files;
        for (const auto& e : fs::directory_iterator(dir / "data")) {
            std::string name = e.path().filename().string(), content = read_file(e.path());
            // The workspace lock stays, empty, once its holder has ended.
            if (name != "tivmor.lck" || !content.empty())
                files[name] = content;
        }
        return files;
    }

    // Starts program in the workspace with argv (argv[0] as given); returns
    // the child's pid. Its output goes to two files of the workspace.
    pid_t start(const std::string& program, const std::vector<std::string>& args) const
    {
        pid_t pid = fork();
        if (pid == 0) {
            if (chdir(dir.c_str()) != 0)
                _exit(126);
            int out = open(".stdout", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int err = open(".stderr", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int in = open("/dev/null", O_RDONLY);
            dup2(out, 1);
            dup2(err, 2);
            dup2(in, 0);
            std::vector<char*> argv;
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        return pid;
    }

    Result wait_for(pid_t pid) const
    {
        int raw = 0;
        waitpid(pid, &raw, 0);
        Result r;
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        r.out = read(".stdout");
        r.err = read(".stderr");
        fs::remove(dir / ".stdout");
        fs::remove(dir / ".stderr");
        return r;
    }

    Result run(const std::string& program, const std::vector<std::string>& args) const
    {
        return wait_for(start(program, args));
    }

    // load.exe exactly as the front end runs it.
    Result load(const std::string& mode, const std::string& file,
                const std::string& logging = "load.log") const
    {
        return run(LOAD_EXE, {"load ", mode, file, logging});
    }

    fs::path dir;
};

}  // namespace scratch
