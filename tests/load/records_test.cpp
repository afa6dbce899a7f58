// Every record of a file kept: GEDCOM 7's forms (the header's SCHMA, shared
// notes, @VOID@, @@ escapes, records without an xref, extension records,
// pointers between the other records), GEDZIP archives, and how merge reads
// them back (db_for_each_other). Each case checks the database files byte
// for byte and the whole log.

#include <gtest/gtest.h>

#include <zip.h>

#include <string>
#include <vector>

#include "db.h"
#include "load.h"
#include "scratch.h"

using scratch::Result;
using scratch::Workspace;
namespace fs = std::filesystem;

namespace {

// The forms of GEDCOM 7's conformance files, in one small tree of our own.
const char kSeven[] =
    "0 HEAD\n1 GEDC\n2 VERS 7.0\n1 SCHMA\n2 TAG _SKYPEID http://xmlns.com/foaf/0.1/skypeID\n"
    "1 SUBM @U1@\n"                                                         // 6
    "0 @I1@ INDI\n1 NAME Ann /Lee/\n1 NOTE me@@example.com\n2 CONT @@me and @I are handles\n"
    "1 SNOTE @N1@\n1 SOUR @S1@\n2 PAGE 12\n1 OBJE @O1@\n1 FAMS @VOID@\n1 FAMS @F1@\n"
    "1 _SKYPEID ann.lee\n"                                                  // 17
    "0 @F1@ FAM\n1 WIFE @I1@\n1 CHIL @VOID@\n2 PHRASE Second child\n1 SUBM @U1@\n"  // 22
    "0 @N1@ SNOTE Shared @@ note\n1 CONT goes on\n"                         // 24
    "0 @S1@ SOUR\n1 TITL Parish book\n1 REPO @R1@\n"                         // 27
    "0 @R1@ REPO\n1 NAME Archive\n"                                          // 29
    "0 @O1@ OBJE\n1 FILE media/ann.jpg\n2 FORM image/jpeg\n"                 // 32
    "0 @U1@ SUBM\n1 NAME Me\n"                                               // 34
    "0 SOUR\n1 TITL A source nothing points to\n"                            // 36
    "0 @P1@ _PARTY\n1 _CREATOR @U1@\n1 SUBM @S2@\n1 NOTE old\n"              // 40
    "0 @S1@ NOTE\n1 CONT a note with a used xref\n"                          // 42
    "0 @X1@ _LOC\n1 _IN @P1@\n"                                              // 44
    "0 FAM\n1 WIFE @I1@\n"                                                   // 46
    "0 TRLR\n";

// Builds the two lines that close a stored record: the source file's name and the xref the record
// had there. Without an xref the second line is the bare tag with no trailing space, as for HEAD,
// so a byte comparison would show a stray blank.
std::string tail(const std::string& file, const std::string& xref)
{
    return "1 _TIV_SRC " + file + "\n1 _TIV_XREF" + (xref.empty() ? "" : " " + xref) + "\n";
}

std::string seven_indi(const std::string& file)
{
    return "0 @I1@ INDI\n1 NAME Ann /Lee/\n1 NOTE me@@example.com\n2 CONT @@me and @I are handles\n"
           "1 SNOTE @T1@\n1 SOUR @S1@\n2 PAGE 12\n1 OBJE @O1@\n1 FAMS @VOID@\n1 FAMS @F1@\n"
           "1 _SKYPEID ann.lee\n" + tail(file, "@I1@");
}

// Both families, one after the other. The second has no xref in the file, so it takes the next
// free id, @F2@, and its closing line is empty, while its WIFE pointer is still resolved.
std::string seven_fam(const std::string& file)
{
    return "0 @F1@ FAM\n1 WIFE @I1@\n1 CHIL @VOID@\n2 PHRASE Second child\n1 SUBM @U1@\n" +
           tail(file, "@F1@") + "0 @F2@ FAM\n1 WIFE @I1@\n" + tail(file, "");
}

// The other records in file order, each under an id of its kind's letter.
std::string seven_misc(const std::string& file)
{
    // The stored ids can look like xrefs of the file and mean something else. _PARTY @P1@ becomes
    // @X1@, so _LOC, which was @X1@ in the file, becomes @X2@, and its _IN @P1@ becomes @X1@. The
    // SUBM @S2@ of _PARTY becomes @VOID@ although a stored @S2@ exists: that one is the source
    // without an xref, and pointers are looked up among the file's own xrefs.
    return "0 @H1@ HEAD\n1 GEDC\n2 VERS 7.0\n1 SCHMA\n2 TAG _SKYPEID http://xmlns.com/foaf/0.1/skypeID\n"
           "1 SUBM @U1@\n" + tail(file, "") +
           "0 @T1@ SNOTE Shared @@ note\n1 CONT goes on\n" + tail(file, "@N1@") +
           "0 @S1@ SOUR\n1 TITL Parish book\n1 REPO @R1@\n" + tail(file, "@S1@") +
           "0 @R1@ REPO\n1 NAME Archive\n" + tail(file, "@R1@") +
           "0 @O1@ OBJE\n1 FILE media/ann.jpg\n2 FORM image/jpeg\n" + tail(file, "@O1@") +
           "0 @U1@ SUBM\n1 NAME Me\n" + tail(file, "@U1@") +
           "0 @S2@ SOUR\n1 TITL A source nothing points to\n" + tail(file, "") +
           "0 @X1@ _PARTY\n1 _CREATOR @U1@\n1 SUBM @VOID@\n1 NOTE old\n" + tail(file, "@P1@") +
           "0 @N1@ NOTE\n1 CONT a note with a used xref\n" + tail(file, "@S1@") +
           "0 @X2@ _LOC\n1 _IN @X1@\n" + tail(file, "@X1@");
}

// The log of the two runs, loaddata first. The numbers after the file name are lines of kSeven, so
// adding a line there moves 39, 41 and 45. The counts must agree as well: 1 HEAD, 2 SOUR, 1 each
// of NOTE, OBJE, REPO, SUBM and SNOTE, and 2 other tags make 10 records. The 7 ids reserved in the
// first run match the distinct xrefs among them: N1, S1, R1, O1, U1, P1 and X1.
std::string seven_log(const std::string& file)
{
    return file + ": loaddata, database 1: INDI 1 read = 1 stored (@I1@..@I1@); FAM 2 read, 2 "
                  "ids reserved (@F1@..@F2@); other records: 7 ids reserved; links skipped: 0\n" +
           file + ":39: SUBM @S2@ in _PARTY @P1@ names no record of the file: stored as @VOID@\n" +
           file + ":41: NOTE @S1@ has the xref of an earlier record: kept as @N1@; pointers to "
                  "@S1@ go to the earlier one, @S1@\n" +
           file + ":45: FAM without an xref: kept as @F2@ (nothing can point to it)\n" +
           file + ": loadfam, database 1: FAM 2 read = 2 stored (1 without an xref); other records 10 read "
                  "= 10 stored: HEAD 1 (@H1@..@H1@), SOUR 2 (@S1@..@S2@), NOTE 1 (@N1@..@N1@), "
                  "OBJE 1 (@O1@..@O1@), REPO 1 (@R1@..@R1@), SUBM 1 (@U1@..@U1@), SNOTE 1 "
                  "(@T1@..@T1@), other tags 2 (@X1@..@X2@) (1 with an xref used before); TRLR 1; "
                  "links skipped: 0; pointers to no record stored as @VOID@: 1\n";
}

// A load that succeeds must print nothing on either stream; what it has to say about voided
// pointers or repeated xrefs belongs in the log.
void expect_clean(const Result& r)
{
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
}

// Runs f with the current directory in the workspace.
template <typename F>
void inside(const Workspace& ws, F f)
{
    // The current directory belongs to the whole process, and the db_ functions work on relative
    // paths such as data/misc. An ASSERT_ that fails inside f returns from f alone, so the old
    // directory is still put back and the calling test carries on.
    fs::path home = fs::current_path();
    fs::current_path(ws.dir);
    f();
    fs::current_path(home);
}

// The other records as merge reads them: "letter id tag" of each, in order.
std::string others_read(const Workspace& ws, std::string* error)
{
    // Stays empty when the master cannot be read or db_verify refuses the files; the reason is
    // then in *error. A caller has to check both, because the id check at the end can set *error
    // after the text has been built.
    std::string out;
    inside(ws, [&] {
        DbInfo info;
        if (db_read_info(1, &info, error) != DbState::ok || !db_verify(info, error))
            return;
        // One list of ids for each kind, filled in file order during the walk and handed to
        // db_check_other_ids once the walk has succeeded.
        std::array<std::vector<int32_t>, DB_OTHER_KINDS> ids;
        bool ok = db_for_each_other(
            info,
            [&](int kind, int32_t id, GedNode* record) {
                std::string first = record->text;
                // The text starts with the record's own id, which is cut off at the first space:
                // "@T1@ SNOTE Shared @@ note" gives "T1 SNOTE Shared @@ note". Where there is no
                // space, find returns npos, npos + 1 wraps to 0 and the whole text is kept, so a
                // record without a tag gives "X1 @X1@".
                out += std::string(1, DB_OTHER[kind].letter) + std::to_string(id) + " " +
                       first.substr(first.find(' ') + 1) + "\n";
                ids[static_cast<std::size_t>(kind)].push_back(id);
                return true;
            },
            error);
        if (ok)
            db_check_other_ids(info, ids, error);
    });
    return out;
}

// One entry for write_zip. For a folder, bytes and compress are not looked at.
struct ZipEntry {
    std::string name;
    std::string bytes;  ///< a folder when the name ends in '/'
    bool compress;
};

// Writes a zip archive with libzip.
void write_zip(const fs::path& path, const std::vector<ZipEntry>& entries)
{
    int code = 0;
    // ZIP_TRUNCATE discards an archive already at that path, so the result holds just the given
    // entries, in the order given.
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(z, nullptr);
    for (const ZipEntry& e : entries) {
        if (!e.name.empty() && e.name.back() == '/') {
            ASSERT_GE(zip_dir_add(z, e.name.c_str(), ZIP_FL_ENC_UTF_8), 0);
            continue;
        }
        // The last argument, 0, leaves the buffer with the caller. libzip reads it when the
        // archive is closed, so entries must stay alive and unchanged until zip_close returns.
        zip_source_t* s = zip_source_buffer(z, e.bytes.data(), e.bytes.size(), 0);
        ASSERT_NE(s, nullptr);
        zip_int64_t at = zip_file_add(z, e.name.c_str(), s, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(at, 0);
        // The method is set by the index zip_file_add returned. ZIP_CM_STORE keeps the text
        // readable in the archive, which the test that alters a stored byte relies on.
        ASSERT_EQ(zip_set_file_compression(z, static_cast<zip_uint64_t>(at),
                                           e.compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0),
                  0);
    }
    // The archive is written to disk here; before this call the entries are merely queued.
    ASSERT_EQ(zip_close(z), 0);
}

}  // namespace

TEST(Records, EveryRecordOfAGedcom7FileIsKeptWithItsPointersRewritten)
{
    Workspace ws;
    ws.write("seven.ged", kSeven);
    expect_clean(ws.load("loaddata", "seven.ged"));
    expect_clean(ws.load("loadfam", "seven.ged"));
    EXPECT_EQ(ws.read("data/indi"), seven_indi("seven.ged"));
    EXPECT_EQ(ws.read("data/fam"), seven_fam("seven.ged"));
    EXPECT_EQ(ws.read("data/misc"), seven_misc("seven.ged"));
    EXPECT_EQ(ws.read("load.log"), seven_log("seven.ged"));
    std::string error;
    EXPECT_EQ(others_read(ws, &error),
              "H1 HEAD\nT1 SNOTE Shared @@ note\nS1 SOUR\nR1 REPO\nO1 OBJE\nU1 SUBM\nS2 SOUR\n"
              "X1 _PARTY\nN1 NOTE\nX2 _LOC\n");
    EXPECT_EQ(error, "");

    // A second load numbers each kind on from the first; database 2 is its own.
    expect_clean(ws.load("loaddata", "seven.ged", ""));
    expect_clean(ws.load("loadfam", "seven.ged", ""));
    expect_clean(ws.load("loaddat2", "seven.ged", ""));
    expect_clean(ws.load("loadfam2", "seven.ged", ""));
    const std::string misc = ws.read("data/misc");
    // The 37 characters are the length of the expected text. Reading them at the size of the first
    // load's output shows that the second load was appended directly behind it, with the earlier
    // bytes still taking the same room.
    EXPECT_EQ(misc.substr(seven_misc("seven.ged").size(), 37),
              "0 @H2@ HEAD\n1 GEDC\n2 VERS 7.0\n1 SCHMA");
    // The first load used X1 and X2, so the second gives X3 and X4, and its pointers lead to its
    // own records, not to those of the first load.
    EXPECT_NE(misc.find("0 @X3@ _PARTY\n1 _CREATOR @U2@\n"), std::string::npos);
    EXPECT_NE(misc.find("0 @X4@ _LOC\n1 _IN @X3@\n"), std::string::npos);
    // The source is @S3@ where the others are at 2, because one load stores two sources.
    EXPECT_NE(ws.read("data/indi").find("1 SNOTE @T2@\n1 SOUR @S3@\n2 PAGE 12\n1 OBJE @O2@\n"),
              std::string::npos);
    EXPECT_EQ(ws.read("data/2misc"), seven_misc("seven.ged"));
    inside(ws, [&] {
        DbInfo info;
        ASSERT_EQ(db_read_info(1, &info, &error), DbState::ok) << error;
        // Twice the counts of one load, in the order the log names the kinds: HEAD, SOUR, NOTE,
        // OBJE, REPO, SUBM, SNOTE, other tags. SOUR and the other tags come twice in the file,
        // hence 4.
        const std::array<int32_t, DB_OTHER_KINDS> committed = {2, 4, 2, 2, 2, 2, 2, 4};
        EXPECT_EQ(info.others, committed);
        // Ids run from 1 without gaps, so the next one is the count plus one: after four sources
        // it is 5.
        for (int k = 0; k < DB_OTHER_KINDS; ++k)
            EXPECT_EQ(info.nextOther[k], committed[k] + 1) << DB_OTHER[k].letter;
        ASSERT_EQ(info.sources.size(), 2u);
        EXPECT_EQ(info.sources[1].others, 10);
        // The second load's ids differ from the first's but still have one digit, so its part of
        // data/misc has the same length.
        EXPECT_EQ(info.sources[1].miscBytes, seven_misc("seven.ged").size());
    });
}

TEST(Records, TheOtherRecordsAreCheckedAsThePersonsAre)
{
    Workspace ws;
    ws.write("seven.ged", kSeven);
    expect_clean(ws.load("loaddata", "seven.ged", ""));
    expect_clean(ws.load("loadfam", "seven.ged", ""));
    // Kept so that the undamaged file can be put back after the cases. The damaged text swaps the
    // first 29 bytes (12 for the HEAD line, 7 for GEDC, 10 for "2 VERS 7.0") for 29 others, so the
    // length stays the same and a size check could not notice.
    const std::string misc = ws.read("data/misc");
    struct Case {
        std::string misc;
        std::string error;
    } cases[] = {
        // A byte changed: the load's checksum no longer agrees.
        {"0 @H1@ HEAD\n1 GEDC\n2 VERS 7.1" + misc.substr(29),
         "data/misc: damaged: the records of seven.ged are not the bytes committed in data/master"},
    };
    for (const Case& c : cases) {
        ws.write("data/misc", c.misc);
        std::string error;
        // Empty means that the refusal came before a single record was handed to the callback.
        EXPECT_EQ(others_read(ws, &error), "");
        EXPECT_EQ(error, c.error);
    }
    ws.write("data/misc", misc);
    // Level-0 lines without a tag are records too, of the last kind.
    Workspace bare;
    // Two records without a tag, one with the xref @Z@ and one with nothing but its level number.
    // They become @X1@ and @X2@, and the person's NOTE @Z@ must follow to @X1@.
    bare.write("bare.ged", "0 HEAD\n0 @Z@\n1 NOTE x\n0\n1 NOTE y\n0 @I1@ INDI\n1 NOTE @Z@\n0 TRLR\n");
    expect_clean(bare.load("loaddata", "bare.ged", ""));
    expect_clean(bare.load("loadfam", "bare.ged", ""));
    EXPECT_EQ(bare.read("data/indi"), "0 @I1@ INDI\n1 NOTE @X1@\n" + tail("bare.ged", "@I1@"));
    std::string bareError;
    EXPECT_EQ(others_read(bare, &bareError), "H1 HEAD\nX1 @X1@\nX2 @X2@\n");
    EXPECT_EQ(bareError, "");
    // What a reader refuses even where the checksum would agree: a kind
    // that does not fit its tag, an id beyond the master's, a person.
    inside(ws, [&] {
        DbInfo info;
        std::string error;
        ASSERT_EQ(db_read_info(1, &info, &error), DbState::ok) << error;
        // The master here holds one load, so S and X end at 2 and @S3@ is one too far. The letter
        // must fit the tag both ways: S will not take NOTE, and X will not take SOUR, which has a
        // letter of its own. A missing tag passes under X and is refused under S, and text stuck
        // to the closing @ is refused.
        struct Line {
            const char* text;
            std::string what;
        } lines[] = {
            {"@S1@ NOTE", "not an other record of the database"},
            {"@X1@ SOUR", "not an other record of the database"},
            {"@I1@ INDI", "not an other record of the database"},
            {"@S3@ SOUR", "id 3 beyond the ids the master has given"},
            {"@T1@ SNOTE A note", ""},
            {"@X2@ _LOC", ""},
            {"@X2@", ""},
            {"@S1@", "not an other record of the database"},
            {"@S1@x SOUR", "not an other record of the database"},
        };
        for (const Line& l : lines) {
            // The node is built by hand with just its text set, so db_check_record is tested on
            // the record line and the master's numbers, without reading data/misc.
            GedNode node{};
            node.text = l.text;
            int32_t id = 0;
            int kind = -1;
            std::string what;
            bool ok = db_check_record(info, DbKind::misc, &node, &id, &what, &kind);
            EXPECT_EQ(ok, l.what.empty()) << l.text;
            EXPECT_EQ(what, l.what) << l.text;
        }
    });
}

TEST(Records, AGedzipArchiveLoadsItsGedcomAndListsItsMedia)
{
    const std::string jpeg = "\xFF\xD8\xFF\xE0";
    // Both ways of storing an entry must give the same database. The workspace is made anew in
    // each pass, so ids start from 1 and the log holds one load.
    for (bool compress : {true, false}) {
        Workspace ws;
        // gedcom.ged comes last, so it has to be found by name. Of the three entries the log
        // counts one other file: the folder media/ is left out.
        write_zip(ws.dir / "seven.gdz", {{"media/", "", false},
                                         {"media/ann.jpg", jpeg, compress},
                                         {"gedcom.ged", kSeven, compress}});
        expect_clean(ws.load("loaddata", "seven.gdz"));
        expect_clean(ws.load("loadfam", "seven.gdz"));
        // The source name written into the records is that of the archive, not gedcom.ged inside
        // it.
        EXPECT_EQ(ws.read("data/indi"), seven_indi("seven.gdz")) << compress;
        EXPECT_EQ(ws.read("data/fam"), seven_fam("seven.gdz")) << compress;
        EXPECT_EQ(ws.read("data/misc"), seven_misc("seven.gdz")) << compress;
        EXPECT_EQ(ws.read("load.log"),
                  "seven.gdz: a GEDZIP archive: gedcom.ged read, 1 other file in it\n"
                  "seven.gdz: in the archive: media/ann.jpg (4 bytes)\n" +
                      seven_log("seven.gdz"))
            << compress;
    }
}

TEST(Records, AnArchiveThatIsNoGedzipIsRefusedWithWhy)
{
    Workspace ws;
    write_zip(ws.dir / "photos.zip", {{"ann.jpg", "\xFF\xD8", true}});
    write_zip(ws.dir / "text.gdz", {{"gedcom.ged", "hello\n", true}});
    write_zip(ws.dir / "empty.gdz", {{"gedcom.ged", "", false}});
    write_zip(ws.dir / "good.gdz", {{"gedcom.ged", kSeven, true}});
    write_zip(ws.dir / "stored.gdz", {{"gedcom.ged", kSeven, false}});
    std::string crc = ws.read("stored.gdz");
    // A zip entry begins with a 30-byte header and its name, here 10 bytes, so with no extra field
    // the text starts at 40 and byte 45 is the D of "0 HEAD". The expected message is the CRC
    // error, not a complaint about the first record.
    crc[45] = 'X';  // in the text, stored as it is
    ws.write("crc.gdz", crc);
    std::string cut = ws.read("good.gdz");
    // A zip archive's directory stands at its end, so the first half alone is not recognised as an
    // archive.
    ws.write("cut.gdz", cut.substr(0, cut.size() / 2));
    // A byte of the compressed text changed: the compressed data no longer
    // decompresses.
    std::string bad = cut;
    // XOR with a value other than zero changes the byte whatever it was, so the case does not
    // depend on how the text happened to be compressed.
    bad[60] = static_cast<char>(bad[60] ^ 0x55);
    ws.write("bad.gdz", bad);
    struct Case {
        const char* file;
        int status;
        std::string err;
    } cases[] = {
        {"photos.zip", 2,
         "load.exe: photos.zip: a zip archive without gedcom.ged, so no GEDZIP archive of a "
         "GEDCOM file\n"},
        {"text.gdz", 2,
         "load.exe: text.gdz: gedcom.ged in the archive: not a GEDCOM file (it holds no records)\n"},
        {"empty.gdz", 2, "load.exe: empty.gdz: gedcom.ged in the archive: not a GEDCOM file (it is empty)\n"},
        {"cut.gdz", 2, "load.exe: cut.gdz: a GEDZIP archive that cannot be read: Not a zip archive\n"},
        {"bad.gdz", 2,
         "load.exe: bad.gdz: a GEDZIP archive that cannot be read: gedcom.ged: Zlib error: data "
         "error\n"},
        {"crc.gdz", 2, "load.exe: crc.gdz: a GEDZIP archive that cannot be read: gedcom.ged: CRC error\n"},
    };
    // Taken once for all the cases: a refused file must leave data/ as it was, so one case cannot
    // affect the next.
    const auto before = ws.data();
    for (const Case& c : cases) {
        Result r = ws.load("loaddata", c.file, "");
        EXPECT_EQ(r.status, c.status) << c.file;
        EXPECT_EQ(r.err, c.err) << c.file;
        EXPECT_EQ(ws.data(), before) << c.file;
    }
}

#ifdef TIVMOR_EXE
TEST(Records, StartingADatabaseAnewDeletesItsOtherRecordsAndNoneOfTheOthers)
{
    Workspace ws;
    fs::copy_file(TIVMOR_EXE, ws.dir / "tivmor");
    // tivmor is run with the workspace as its current directory, and load.exe is placed there for
    // it to start.
    fs::copy_file(LOAD_EXE, ws.dir / "load.exe");
    ws.write("configm", "0 C\n1 LOGGING\n");
    ws.write("seven.ged", kSeven);
    write_zip(ws.dir / "small.gdz", {{"gedcom.ged", "0 HEAD\n0 @S1@ SOUR\n1 TITL Small\n0 TRLR\n", true}});
    // Fills both databases in one run. Both must match seven_misc exactly, so the numbering of the
    // second starts from 1 as well.
    Result r = ws.run((ws.dir / "tivmor").string(), {"tivmor", "-nb", "seven.ged", "seven.ged"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ws.read("data/misc"), seven_misc("seven.ged"));
    EXPECT_EQ(ws.read("data/2misc"), seven_misc("seven.ged"));
    // The front end's del patterns take data/misc with database 1.
    r = ws.run((ws.dir / "tivmor").string(), {"tivmor", "-n1", "small.gdz"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The whole file is compared: ids begin at 1 again, and nothing of the former ten records
    // remains.
    EXPECT_EQ(ws.read("data/misc"), "0 @H1@ HEAD\n" + tail("small.gdz", "") +
                                        "0 @S1@ SOUR\n1 TITL Small\n" + tail("small.gdz", "@S1@"));
    // small.gdz has no person. read() returns an empty string for an absent file too, so this
    // holds whether data/indi is empty or gone.
    EXPECT_EQ(ws.read("data/indi"), "");
    // Database 2's file name differs just by the leading 2, so this shows that deleting data/misc
    // did not take data/2misc with it.
    EXPECT_EQ(ws.read("data/2misc"), seven_misc("seven.ged"));
}
#endif
