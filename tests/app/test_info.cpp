// The volume info files (reader, keyword lines, writer) and the names and
// sizes the cut is built on, called directly.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include "app/kel.h"
#include "io/io.h"
#include "support/kel_run.h"

using kel_test::slurp;
namespace fs = std::filesystem;

namespace {

// Checks the text files that state a volume's size, and the arithmetic that a cut rests on. The
// parser is tried on single lines, the reader on whole files, and the writers by reading back the
// exact bytes they leave. The program's routines report through two channels kept apart here:
// retstat for what is wrong with an info file, and status for failures that end the run. The
// fixture sets status up before each test, and a test that has provoked a failure must set it up
// again before the next call. The last test needs no folder and checks piece names, stems and
// bytes per slice.
class InfoTest : public kel_test::TempDirTest {
protected:
    int32_t status = ST_GOOD_STATUS;
    void SetUp() override {
        TempDirTest::SetUp();
        ST_DEF_SYSTEM(status);
    }
};

struct Dims {
    int32_t x, y, z;
    // Compares all three fields, which lets EXPECT_EQ take a whole Dims.
    bool operator==(const Dims&) const = default;
};
// Lets a failed EXPECT_EQ print the three numbers instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Dims& d) { return os << d.x << "," << d.y << "," << d.z; }

}  // namespace

TEST_F(InfoTest, KeywordLines) {
    struct Case {
        std::string line;
        Dims before, after;
        int32_t retstat;
        std::string out;
    };
    // The whole console text, compared exactly, spacing included.
    const std::string bad_y = "ERROR: Problem interpreting value associated keyword: NUM_Y\n       Value = abc\n";
    // Commas and tabs part tokens just as blanks do, and whatever follows the third token is
    // ignored. Only a value that cannot be read as a number sets retstat; lines that are not
    // understood pass in silence. Starting from 7, 8, 9 shows that a number was left alone and not
    // set to zero.
    const Case cases[] = {
        {"NUM_X = 512", {0, 0, 0}, {512, 0, 0}, 0, ""},
        {"  NUM_Y , = , 17 more tokens", {0, 0, 0}, {0, 17, 0}, 0, ""},
        {"NUM_Z\t=\t9", {0, 0, 0}, {0, 0, 9}, 0, ""},
        {"NUM_X=512", {0, 0, 0}, {0, 0, 0}, 0, ""},    // one token: ignored
        {"num_x = 5", {0, 0, 0}, {0, 0, 0}, 0, ""},    // keywords are upper case
        {"NUM_X == 5", {0, 0, 0}, {0, 0, 0}, 0, ""},   // second token must be "="
        {"NUM_X", {7, 8, 9}, {7, 8, 9}, 0, ""},        // missing "=": unchanged
        {"NUM_X = n.A.", {7, 8, 9}, {7, 8, 9}, 0, ""}, // not available: unchanged
        {"SCALE = abc", {7, 8, 9}, {7, 8, 9}, 0, ""},  // other keywords ignored
        {"NUM_Y = abc", {7, 8, 9}, {7, 8, 9}, 1, bad_y},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Dims d = c.before;
        int32_t retstat = 0;
        const Text<300> line(c.line);
        testing::internal::CaptureStdout();
        KEL_PARSE_LINE(line, retstat, d.x, d.y, d.z, status);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out);
        EXPECT_EQ(d, c.after);
        EXPECT_EQ(retstat, c.retstat);
        // A bad value is reported through retstat alone; status stays good.
        EXPECT_EQ(status, ST_GOOD_STATUS);
    }
}

// Shows the reader's results: 1 for a missing file or a bad value, 2 for a wrong first line, 0 for
// success. The sizes start as 1, 2, 3, so those the file does not set can be seen to keep their
// values.
TEST_F(InfoTest, ReaderNeedsHeaderAndReadsEveryLine) {
    struct Case {
        const char* name;
        const char* content;  // nullptr: no info file
        int32_t retstat;
        Dims after;
    };
    // Blanks after the header line, CR LF line ends and a last line without a line break are all
    // accepted. A repeated keyword takes the last value. After a bad value the later lines still
    // count, so NUM_Y ends as 8, but retstat stays 1.
    const Case cases[] = {
        {"missing", nullptr, 1, {1, 2, 3}},
        {"empty", "", 2, {1, 2, 3}},
        {"wrong header", "! KEL VOLUME INFO FILE\nNUM_X = 5\n", 2, {1, 2, 3}},
        {"indented header", " ! KEL_SLAVE VOLUME INFO FILE\nNUM_X = 5\n", 2, {1, 2, 3}},
        {"complete",
         "! KEL_SLAVE VOLUME INFO FILE   \r\n  ! NUM_X = 99 is a comment\r\n\r\n\t\r\nNUM_X = 5\r\nNUM_Y = 6\r\n"
         "NUM_Z = 7",
         0, {5, 6, 7}},
        {"repeated keyword", "! KEL_SLAVE VOLUME INFO FILE\nNUM_X = 5\nNUM_X = 9\n", 0, {9, 2, 3}},
        {"bad value, later lines read", "! KEL_SLAVE VOLUME INFO FILE\nNUM_Y = abc\nNUM_Y = 8\nNUM_Z = 4\n", 1,
         {1, 8, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path volume = dir / "scan.vol";
        // Takes away the file of the case before, without which "missing" would find one.
        fs::remove(dir / "scan.vol.info");
        if (c.content != nullptr) write_text(dir / "scan.vol.info", c.content);
        Dims d{1, 2, 3};
        // A value the reader does not return, so a retstat left unset would show.
        int32_t retstat = -9;
        testing::internal::CaptureStdout();
        KEL_INPUT_INFO(volume.string(), retstat, d.x, d.y, d.z, status);
        // Ends the capture and drops the messages, which are not checked here.
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(retstat, c.retstat);
        EXPECT_EQ(d, c.after);
        EXPECT_EQ(status, ST_GOOD_STATUS);
    }
}

TEST_F(InfoTest, ThePlainWriterAndTheSampleMakerWriteTheProgramsText) {
    // Numbers stand right-aligned in eight columns after "= ": 640 gets five blanks more, and
    // 12345678 fills the field.
    const std::string expected =
        "! KEL_SLAVE VOLUME INFO FILE\nNUM_X =      640\nNUM_Y =        3\nNUM_Z = 12345678\n";
    EXPECT_EQ(kel_info_text(640, 3, 12345678), expected);
    // A longer file there is replaced whole; a link is never written through.
    const fs::path info = dir / "plain.vol.info";
    // The unnamed stream closes at the end of the statement, so the bytes are in the file before
    // the writer runs. They are more than the new text, so any left over would show.
    std::ofstream(info) << std::string(500, 'x');
    EXPECT_EQ(kel_write_info_c(info.string(), 640, 3, 12345678), 0);
    EXPECT_EQ(slurp(info), expected);
    const fs::path target = dir / "target", link = dir / "link.vol.info";
    std::ofstream(target) << "mine";
    fs::create_symlink(target, link);
    // The writer returns the errno value, here the one open gives for a link it was told not to
    // follow.
    EXPECT_EQ(kel_write_info_c(link.string(), 1, 1, 1), ELOOP);
    EXPECT_EQ(slurp(target), "mine");

    // Runs the sample program itself, to show that its info file is the same text, byte for byte,
    // as kel_info_text gives.
    const kel_test::RunResult made =
        kel_test::run({kel_test::program("kel_cut_sample"), dir.string(), "640", "3", "2", "s.vol"}, dir, dir);
    ASSERT_EQ(made.exit_status, 0) << made.err;
    EXPECT_EQ(slurp(dir / "s.vol.info"), kel_info_text(640, 3, 2));
}

TEST_F(InfoTest, WriterLinesAndFailures) {
    const std::string piece = (dir / "scan_0001.vol").string();
    KEL_OUTPUT_INFO(piece, 512, 512, 100, status);
    EXPECT_EQ(status, ST_GOOD_STATUS);
    EXPECT_EQ(slurp(piece + ".info"),
              "! KEL_SLAVE VOLUME INFO FILE\nNUM_X =      512\nNUM_Y =      512\nNUM_Z =      100\n");

    // Not openable: named on the console, the run fails.
    const std::string nowhere = (dir / "no" / "scan_0001.vol").string();
    testing::internal::CaptureStdout();
    KEL_OUTPUT_INFO(nowhere, 1, 1, 1, status);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "ERROR: Problem outputting info file " + nowhere + ".info (No such file or directory)\n");
    EXPECT_EQ(status, KEL_BASE + ST_OPEN_FAILED);

    // A name already taken, here by a link to /dev/full, is never written
    // through nor removed: the info file is a new file or nothing.
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    // The failure just provoked is still in status, so it is set up afresh.
    ST_DEF_SYSTEM(status);
    const std::string full = (dir / "full_0001.vol").string();
    fs::create_symlink("/dev/full", full + ".info");
    testing::internal::CaptureStdout();
    KEL_OUTPUT_INFO(full, 1, 1, 1, status);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("ERROR: Problem outputting info file " + full + ".info (File exists: a symbolic link of " +
                       io_user_name(geteuid()) + ")\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(ST_ERRORCODE(status), ST_OPEN_FAILED);
    EXPECT_TRUE(fs::is_symlink(full + ".info"));  // only a file of its own is removed
    EXPECT_TRUE(fs::exists("/dev/full"));

    // Files may grow to 10 bytes only: the partial info file is removed.
    ST_DEF_SYSTEM(status);
    const std::string small = (dir / "small_0001.vol").string();
    // Past the size limit the system sends this signal, which would end the test program. Ignored,
    // it lets the write fail with an error that the writer can handle.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    struct rlimit limit = saved;
    // Only the soft limit is lowered; the hard one stays, so the old value can be set again
    // without privileges. Ten bytes end inside the first line.
    limit.rlim_cur = 10;
    setrlimit(RLIMIT_FSIZE, &limit);
    KEL_OUTPUT_INFO(small, 1, 1, 1, status);
    // Put back before the checks, as the limit holds for every file this process writes.
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(ST_ERRORCODE(status), ST_WRITE_FAILED);
    EXPECT_FALSE(fs::exists(small + ".info"));
}

TEST(CutNames, PiecesAndSliceSizes) {
    // The number is padded to at least four digits, not cut to four: 1 gives 0001 and 10000 keeps
    // all five.
    EXPECT_EQ(kel_subvolume_name(Text<256>("/d/scan"), 1), "/d/scan_0001.vol");
    EXPECT_EQ(kel_subvolume_name(Text<256>(""), 2), "_0002.vol");
    EXPECT_EQ(kel_subvolume_name(Text<256>("a"), 9999), "a_9999.vol");
    EXPECT_EQ(kel_subvolume_name(Text<256>("a"), 10000), "a_10000.vol");  // no wrap onto a_0000.vol

    int32_t status = ST_GOOD_STATUS;
    ST_DEF_SYSTEM(status);
    // The ending is taken off only if its dot lies in the last part of the path and does not begin
    // that part.
    const std::pair<const char*, const char*> bases[] = {
        {"data.raw", "data"},
        {"volume", "volume"},  // volume_0001.vol: two such volumes never share pieces
        {"/scans/a.b/volume", "/scans/a.b/volume"},  // not /scans/a_0001.vol beside the folder
        {"/scans/a.b/v.raw", "/scans/a.b/v"},
        {"../scans/v.x.vol", "../scans/v.x"},
        {"/d/.hidden", "/d/.hidden"},
        {"/d/scan.vol ", "/d/scan"},  // a name ending in a blank keeps its stem
    };
    for (const auto& [name, base] : bases) EXPECT_EQ(kel_piece_base(name, status), base) << name;
    EXPECT_EQ(status, ST_GOOD_STATUS);

    // Bytes per slice follow the value size: a KEL volume's 4 bytes, or the
    // type a header states.
    struct SliceCase {
        int32_t num_x, num_y;
        KelValueType type;
        int32_t bytes;
    };
    // A slice must fit a signed 32-bit count, at most 2147483647 bytes: 23170 * 23170 * 4 =
    // 2147395600 just fits. Anything else gives -1, and so do sizes of zero or less. With -4 and
    // -4 the product is positive, so each size has to be looked at by itself.
    const SliceCase slices[] = {
        {512, 512, KelValueType::UNSTATED, 1048576},
        {23170, 23170, KelValueType::UNSTATED, 2147395600},
        {23171, 23171, KelValueType::UNSTATED, -1},  // 2147487364 bytes: beyond 32 bits
        {0, 512, KelValueType::UNSTATED, -1},
        {-4, -4, KelValueType::UNSTATED, -1},
        {512, 512, KelValueType::UINT16, 524288},
        {512, 512, KelValueType::INT8, 262144},
        {512, 512, KelValueType::FLOAT64, 2097152},
        {32768, 32768, KelValueType::UINT8, 1073741824},
        {65536, 32768, KelValueType::UINT8, -1},  // 2^31 bytes: beyond 32 bits
        {32768, 32767, KelValueType::UINT16, 2147418112},
    };
    for (const SliceCase& c : slices) {
        KelVolume v = kel_kel_volume("v.vol", c.num_x, c.num_y, 1);
        v.type = c.type;
        // Type and value size are set together, as the slice size follows the latter. For UNSTATED
        // it must come to the 4 bytes of a KEL volume.
        v.value_bytes = kel_value_bytes(c.type);
        EXPECT_EQ(kel_slice_bytes(v), c.bytes) << c.num_x << " x " << c.num_y << " " << kel_value_words(c.type);
    }
}
