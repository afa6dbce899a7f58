// load.exe: the arguments, then one of the two runs (run.h). The parts:
//
//   charset.cpp         the character sets (decode_gedcom, load.h); its steps
//                       in charset_parts.h
//   input.h             the GEDCOM file's bytes
//   scanner.h           the record scanner, and what kind each record is
//   xref.h              the xref table and the ids in file order
//   maps.h              the maps between the two runs
//   store.h             a record as it is stored
//   log.h               the log and the progress line
//   run.h               what the runs share; run1.cpp, run2.cpp the runs

#include "load.h"

#include <cstdio>
#include <new>
#include <string>

#include "common.h"
#include "run.h"

using namespace loader;

int load_main(int argc, const char* const* argv)
{
    auto fail = [](const Failure& f, Log* log) {
        std::fprintf(stderr, "load.exe: %s\n", f.message.c_str());
        if (log != nullptr)
            log->line("load.exe: " + f.message);
        return f.status;
    };
    if (argc != 4) {
        return fail({LOAD_EXIT_USAGE, "usage: load.exe MODE FILE LOGGING (MODE: loaddata, "
                                      "loadfam, loaddat2 or loadfam2; " +
                                          std::to_string(argc > 0 ? argc - 1 : 0) +
                                          " arguments given)"},
                    nullptr);
    }
    const Mode* mode = find_mode(argv[1]);
    if (mode == nullptr)
        return fail({LOAD_EXIT_USAGE, "unknown mode " + shown(argv[1]) +
                                          " (loaddata, loadfam, loaddat2 or loadfam2)"},
                    nullptr);
    Run run;
    run.mode = mode;
    run.file = argv[2];
    Failure failure;
    // configm keeps blanks after a value; a log name never ends in them.
    std::string logging = argv[3];
    while (!logging.empty() && (logging.back() == ' ' || logging.back() == '\t'))
        logging.pop_back();
    // Memory that cannot be had anywhere in a run stops it like any failure:
    // nothing is committed before the run's last step.
    try {
        if (!prepare(&run, logging, &failure))
            return fail(failure, &run.log);
        bool ok = mode->run == 1 ? run_individuals(&run, &failure) : run_families(&run, &failure);
        if (!ok)
            return fail(failure, &run.log);
    } catch (const std::bad_alloc&) {
        run.raw.release();
        run.input.converted = std::string();
        return fail({LOAD_EXIT_MEMORY, shown(run.file) + ": not enough memory to load it"}, &run.log);
    }
    return LOAD_EXIT_OK;
}
