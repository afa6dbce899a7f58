// A stand-in for load.exe or match in the end-to-end tests (STANDIN_NAME says
// which). Each run appends one line to runs.log in the current directory:
//
//     NAME [argv0][argv1]...[argvN]
//
// and exits with the k-th number of the blank-separated list in the
// environment variable STANDIN_EXITS, k being the number of lines runs.log had
// before this run (0 when the list is shorter). A load.exe run that exits 0
// also appends its mode and a line end to its database file in data/
// (loaddata: indi, loadfam: fam, loaddat2: 2indi, loadfam2: 2fam) and creates
// data/foreign1 and data/foreign2, as the real load.exe leaves them.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#ifndef STANDIN_NAME
#error "STANDIN_NAME must name the program this stand-in plays"
#endif

namespace {

int lines_in(const char* path)
{
    FILE* in = std::fopen(path, "rb");
    if (in == nullptr)
        return 0;
    int lines = 0;
    for (int c; (c = std::fgetc(in)) != EOF;)
        if (c == '\n')
            ++lines;
    std::fclose(in);
    return lines;
}

int exit_code_for(int run)
{
    const char* list = std::getenv("STANDIN_EXITS");
    std::istringstream words(list != nullptr ? list : "");
    int code = 0;
    for (int k = 0; k <= run; ++k)
        if (!(words >> code))
            return 0;
    return code;
}

void append(const char* path, const std::string& text)
{
    if (FILE* out = std::fopen(path, "ab")) {
        std::fwrite(text.data(), 1, text.size(), out);
        std::fclose(out);
    }
}

const char* database_file(const char* mode)
{
    static const char* const files[][2] = {
        {"loaddata", "data/indi"}, {"loadfam", "data/fam"}, {"loaddat2", "data/2indi"}, {"loadfam2", "data/2fam"}};
    for (const auto& row : files)
        if (std::strcmp(mode, row[0]) == 0)
            return row[1];
    return nullptr;
}

}  // namespace

int main(int argc, char** argv)
{
    int run = lines_in("runs.log");
    std::string line = STANDIN_NAME " ";
    for (int i = 0; i < argc; ++i)
        line += std::string("[") + argv[i] + "]";
    append("runs.log", line + "\n");
    int code = exit_code_for(run);
    if (code == 0 && std::strcmp(STANDIN_NAME, "load.exe") == 0 && argc > 1) {
        if (const char* file = database_file(argv[1]))
            append(file, std::string(argv[1]) + "\n");
        append("data/foreign1", "");
        append("data/foreign2", "");
    }
    return code;
}
