// GEDZIP archives, read with libzip.

#include "gedzip.h"

#include <zip.h>

#include <memory>
#include <new>

#include "load.h"

namespace loader {

namespace {

// The name of the GEDCOM file in every GEDZIP archive.
constexpr const char* GEDZIP_GEDCOM = "gedcom.ged";

// Recognises a zip archive by its first bytes and unpacks its gedcom.ged into memory. read_gedzip
// opens the caller's bytes as a libzip source, walks the entries once to find gedcom.ged and list
// the rest, then reads the one it found. Each return of false has filled *failure first. The
// closers free the libzip handles on every way out, the entry before its archive.
struct ArchiveCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct EntryCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

}  // namespace

bool is_zip(std::string_view bytes)
{
    // Fewer than four bytes compare unequal, so short input needs no check of its own. A zip with
    // no entries begins with PK\5\6 and is not matched.
    return bytes.substr(0, 4) == std::string_view("PK\x03\x04", 4);
}

bool read_gedzip(const std::string& file, std::string_view archive, std::string* gedcom,
                 std::vector<ArchiveFile>* others, Failure* failure)
{
    auto damaged = [&](const std::string& why) {
        *failure = {LOAD_EXIT_INPUT,
                    shown(file) + ": a GEDZIP archive that cannot be read: " + why};
        return false;
    };
    zip_error_t error;
    zip_error_init(&error);
    // The 0 leaves the buffer with the caller: libzip reads archive in place, so those bytes must
    // stay put until zip is closed.
    zip_source_t* source = zip_source_buffer_create(archive.data(), archive.size(), 0, &error);
    if (source == nullptr) {
        std::string why = zip_error_strerror(&error);
        zip_error_fini(&error);
        return damaged(why);
    }
    // Without ZIP_CHECKCONS: an archive with the small inconsistencies some
    // programs write still opens; what is read of it is checked by its CRC.
    std::unique_ptr<zip_t, ArchiveCloser> zip(
        zip_open_from_source(source, ZIP_RDONLY, &error));
    // A failed open leaves the source with the caller, so it is freed here; a successful one hands
    // it to zip. The error text is copied before zip_error_fini releases it.
    if (!zip) {
        std::string why = zip_error_strerror(&error);
        zip_error_fini(&error);
        zip_source_free(source);
        return damaged(why);
    }
    zip_error_fini(&error);

    zip_int64_t count = zip_get_num_entries(zip.get(), 0);
    zip_int64_t found = -1;
    others->clear();
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(zip.get(), static_cast<zip_uint64_t>(i), 0, &st) != 0 ||
            (st.valid & ZIP_STAT_NAME) == 0)
            return damaged(zip_strerror(zip.get()));
        std::string_view name(st.name);
        // The whole path must match, so sub/gedcom.ged is listed with the others. If the name
        // occurs twice, the last entry is the one read.
        if (name == GEDZIP_GEDCOM) {
            found = i;
            continue;
        }
        if (!name.empty() && name.back() == '/')
            continue;  // a folder
        others->push_back({std::string(name), (st.valid & ZIP_STAT_SIZE) ? st.size : 0});
    }
    if (found < 0) {
        *failure = {LOAD_EXIT_INPUT, shown(file) + ": a zip archive without " + GEDZIP_GEDCOM +
                                         ", so no GEDZIP archive of a GEDCOM file"};
        return false;
    }
    std::unique_ptr<zip_file_t, EntryCloser> entry(
        zip_fopen_index(zip.get(), static_cast<zip_uint64_t>(found), 0));
    if (!entry)
        return damaged(std::string(GEDZIP_GEDCOM) + ": " + zip_strerror(zip.get()));
    // Read as the bytes come, whatever size the archive claims for it: a
    // claim is no reason to reserve memory.
    gedcom->clear();
    try {
        constexpr std::size_t piece = 1 << 20;
        // Ends only on a read of 0 bytes: libzip compares the CRC when it reaches the end of the
        // data, so stopping at a short read could miss a mismatch.
        for (;;) {
            std::size_t have = gedcom->size();
            gedcom->resize(have + piece);
            zip_int64_t got = zip_fread(entry.get(), gedcom->data() + have, piece);
            if (got < 0) {
                gedcom->clear();
                return damaged(std::string(GEDZIP_GEDCOM) + ": " +
                               zip_file_strerror(entry.get()));
            }
            gedcom->resize(have + static_cast<std::size_t>(got));
            if (got == 0)
                break;
        }
    } catch (const std::bad_alloc&) {
        gedcom->clear();
        *failure = {LOAD_EXIT_MEMORY,
                    shown(file) + ": not enough memory to load its " + GEDZIP_GEDCOM};
        return false;
    }
    return true;
}

}  // namespace loader
