// The kel_cut program run headless on generated volumes: every piece must be
// byte-identical to its slices of the volume, with the exact console and
// info-file lines; failures must be named and end with exit status 1, bad
// command lines with 2.
#include <gtest/gtest.h>

#include <cstring>

#include "app/kel_run.h"

using kel_test::kBanner;
using kel_test::program;
using kel_test::run;
using kel_test::RunResult;
using kel_test::slurp;
namespace fs = std::filesystem;

namespace {

class CutTest : public kel_test::TempDirTest {
protected:
    // Makes dir/NAME with its info file through the sample maker.
    fs::path make_volume(int nx, int ny, int nz, const std::string& name = "data.vol") {
        const RunResult r = run({program("kel_cut_sample"), dir.string(), std::to_string(nx), std::to_string(ny),
                                 std::to_string(nz), name},
                                dir, home);
        EXPECT_EQ(r.exit_status, 0) << r.err;
        return dir / name;
    }
    RunResult cut(const fs::path& volume, const std::vector<std::string>& more = {}) {
        std::vector<std::string> args = {program("kel_cut"), "--batch", volume.string()};
        args.insert(args.end(), more.begin(), more.end());
        return run(args, dir, home);
    }
    std::string info_lines(int nx, int ny, int nz) {
        char buf[160];
        std::snprintf(buf, sizeof buf, "! KEL_SLAVE VOLUME INFO FILE\nNUM_X = %8d\nNUM_Y = %8d\nNUM_Z = %8d\n", nx,
                      ny, nz);
        return buf;
    }
    // Checks that piece k (from 1) holds `counts[k-1]` slices, byte for byte
    // those that follow the previous pieces in the volume, and its info file.
    void expect_pieces(const fs::path& volume, int nx, int ny, const std::vector<int>& counts) {
        const size_t slice = static_cast<size_t>(nx) * ny * 4;
        std::ifstream in(volume, std::ios::binary);
        std::vector<char> want, got;
        int first_slice = 1;
        for (size_t k = 1; k <= counts.size(); ++k) {
            char num[32];
            std::snprintf(num, sizeof num, "_%04zu.vol", k);
            const fs::path piece = volume.parent_path() / (volume.stem().string() + num);
            SCOPED_TRACE(piece.string());
            ASSERT_TRUE(fs::exists(piece));
            ASSERT_EQ(fs::file_size(piece), counts[k - 1] * slice);
            EXPECT_EQ(slurp(piece.string() + ".info"), info_lines(nx, ny, counts[k - 1]));
            std::ifstream p(piece, std::ios::binary);
            want.resize(slice);
            got.resize(slice);
            for (int s = 0; s < counts[k - 1]; ++s) {
                in.read(want.data(), static_cast<std::streamsize>(slice));
                p.read(got.data(), static_cast<std::streamsize>(slice));
                ASSERT_TRUE(in && p);
                // The sample volume marks every value with its slice number.
                uint32_t v;
                std::memcpy(&v, got.data(), 4);
                ASSERT_EQ(v >> 16, static_cast<uint32_t>(first_slice + s)) << "slice " << s + 1;
                ASSERT_EQ(std::memcmp(want.data(), got.data(), slice), 0) << "slice " << s + 1;
            }
            first_slice += counts[k - 1];
        }
        char num[32];
        std::snprintf(num, sizeof num, "_%04zu.vol", counts.size() + 1);
        EXPECT_FALSE(fs::exists(volume.parent_path() / (volume.stem().string() + num))) << "one piece too many";
    }
    std::string info_block(int nx, int ny, int nz, const std::string& bytes, const std::string& fit) {
        char buf[400];
        std::snprintf(buf, sizeof buf,
                      "INFO: Size of slice = %5d * %5d pixels\n      Number of slices = %5d\n"
                      "      Number of bytes per slice = %s\n      Number of slices per 650 Mbyte CD = %s\n",
                      nx, ny, nz, bytes.c_str(), fit.c_str());
        return buf;
    }
    std::string writing(const fs::path& volume, int k) {
        char num[32];
        std::snprintf(num, sizeof num, "_%04d.vol", k);
        return "INFO: Writing " + (volume.parent_path() / (volume.stem().string() + num)).string() + "\n";
    }
};

}  // namespace

TEST_F(CutTest, CdSizedSlicesGoIntoTwoPiecesOf650) {
    const fs::path volume = make_volume(512, 512, 1300);
    const RunResult r = cut(volume);
    EXPECT_EQ(r.exit_status, 0) << r.out;
    EXPECT_EQ(r.out, kBanner + info_block(512, 512, 1300, " 1048576", "  650") +
                         "      Number of sub-volumes =   2\n" + writing(volume, 1) + writing(volume, 2));
    expect_pieces(volume, 512, 512, {650, 650});
    // The volume is remembered for the next run.
    EXPECT_NE(slurp(home / ".kel_cut.def").find(volume.string()), std::string::npos);
}

TEST_F(CutTest, SmallVolumesCutIntoRuns) {
    struct Case {
        int nx, ny, nz;
        std::vector<std::string> args;
        std::vector<int> counts;
        std::string head;  // INFO lines and number of sub-volumes
    };
    const Case cases[] = {
        {4, 3, 100, {"--slices", "30"}, {30, 30, 30, 10},
         info_block(4, 3, 100, "      48", "*****") + "      Number of sub-volumes =   4\n"},
        {2, 2, 7, {}, {7}, info_block(2, 2, 7, "      16", "*****") + "      Number of sub-volumes =   1\n"},
        {1, 1, 10001, {"--slices", "10000"}, {10000, 1},
         info_block(1, 1, 10001, "       4", "*****") + "      Number of sub-volumes =   2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.nz) + " slices");
        fs::remove_all(dir / "v");
        fs::create_directories(dir / "v");
        const fs::path volume = make_volume(c.nx, c.ny, c.nz, "v/data.raw");
        const RunResult r = cut(volume, c.args);
        EXPECT_EQ(r.exit_status, 0) << r.out;
        std::string want = kBanner + c.head;
        for (size_t k = 1; k <= c.counts.size(); ++k) want += writing(volume, static_cast<int>(k));
        EXPECT_EQ(r.out, want);
        expect_pieces(volume, c.nx, c.ny, c.counts);
    }
}

TEST_F(CutTest, DiskFullStopsTheCutWithBadStatus) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    struct Case {
        int nx, ny;  // large slices fail in the write, small ones at the close
    };
    for (const Case c : {Case{512, 512}, Case{4, 3}}) {
        SCOPED_TRACE(c.nx);
        fs::remove_all(dir / "v");
        fs::create_directories(dir / "v");
        const fs::path volume = make_volume(c.nx, c.ny, 10, "v/data.vol");
        fs::create_symlink("/dev/full", dir / "v" / "data_0002.vol");
        const RunResult r = cut(volume, {"--slices", "3"});
        EXPECT_EQ(r.exit_status, 1);
        const std::string piece = (dir / "v" / "data_0002.vol").string();
        EXPECT_NE(r.out.find("ERROR: Problem outputting slice\n       File = " + piece + "\n"), std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find("STATUS: The error condition has been classified as:\nWrite to output file failed\n"),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(r.out.find(writing(volume, 3)), std::string::npos) << "the cut goes no further";
        EXPECT_FALSE(fs::exists(piece + ".info"));
        EXPECT_EQ(slurp(dir / "v" / "data_0001.vol.info"), info_lines(c.nx, c.ny, 3));
    }
}

TEST_F(CutTest, ShortVolumeCountsTheSlicesWritten) {
    const fs::path volume = make_volume(4, 3, 100);
    fs::resize_file(volume, 95 * 48 + 20);  // 95 whole slices and part of one
    const RunResult r = cut(volume, {"--slices", "30"});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_NE(r.out.find(writing(volume, 4) + "WARNING: 20 bytes input instead of 48 requested\n"
                                              "ERROR: Problem inputting slice\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Read from file failed (but not EOF)"), std::string::npos) << r.out;
    expect_pieces(volume, 4, 3, {30, 30, 30, 5});
}

TEST_F(CutTest, UnusableInfoFileIsRefusedBeforeAnythingIsWritten) {
    struct Case {
        const char* name;
        const char* info;  // nullptr: none
        std::string message;
    };
    const Case cases[] = {
        {"missing", nullptr, "ERROR: Cannot open the volume info file "},
        {"header", "NUM_X = 4\nNUM_Y = 4\nNUM_Z = 4\n", "ERROR: The volume info file does not start with the line"},
        {"bad value", "! KEL_SLAVE VOLUME INFO FILE\nNUM_X = four\nNUM_Y = 4\nNUM_Z = 4\n",
         "ERROR: A value in the volume info file cannot be interpreted: "},
        {"zero", "! KEL_SLAVE VOLUME INFO FILE\nNUM_Y = 4\nNUM_Z = 4\n",
         "ERROR: The volume info file gives NUM_X = 0, NUM_Y = 4, NUM_Z = 4 (each must be 1 or more): "},
        {"too large", "! KEL_SLAVE VOLUME INFO FILE\nNUM_X = 40000\nNUM_Y = 40000\nNUM_Z = 4\n",
         "ERROR: Slices of the volume info file are too large: NUM_X * NUM_Y * 4 = 6400000000 bytes, more than "
         "2147483647: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir / "v");
        fs::create_directories(dir / "v");
        const fs::path volume = dir / "v" / "data.vol";
        write_text(volume, std::string(64, 'x'));
        if (c.info != nullptr) write_text(dir / "v" / "data.vol.info", c.info);
        const RunResult r = cut(volume);
        EXPECT_EQ(r.exit_status, 1);
        EXPECT_EQ(r.out.find(kBanner), 0u) << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(volume.string() + ".info\n"), std::string::npos) << "names the info file";
        EXPECT_EQ(r.out.find("INFO:"), std::string::npos);
        EXPECT_FALSE(fs::exists(dir / "v" / "data_0001.vol"));
    }
}

TEST_F(CutTest, CommandLines) {
    const fs::path volume = make_volume(2, 2, 10);
    struct Case {
        std::vector<std::string> args;
        int exit_status;
        std::string out_has, err_has;
    };
    const std::string v = volume.string();
    const Case cases[] = {
        {{"--slices", "0", "--batch", v}, 2, "", "--slices needs a whole number"},
        {{"--batch", v, "--slices", "1.5"}, 2, "", "--slices needs a whole number"},
        {{"--batch", v, "--slices", "-3"}, 2, "", "--slices needs a whole number"},
        {{"--batch", v, "--slices", "11"}, 2, "ERROR: --slices must be a whole number from 1 to 10", ""},
        {{"--batch", v, "--slices"}, 2, "", "--slices needs"},
        {{"--batch"}, 2, "", "--batch needs a VOLUME_FILE"},
        {{"--slices", "3"}, 2, "", "--slices goes with --batch"},
        {{"--frobnicate"}, 2, "", "unknown option --frobnicate"},
        {{"--help"}, 0, "+COLOURSn", ""},
        {{"--version"}, 0, "kel_cut 1.0\n", ""},
        {{}, 1, "KEL_CUT exiting owing to lack of graphics", ""},  // no DISPLAY
        {{"--batch", v, "--slices", "10"}, 0, writing(volume, 1), ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {program("kel_cut")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(c.args.empty() ? "(none)" : c.args.back());
        const RunResult r = run(args, dir, home);
        EXPECT_EQ(r.exit_status, c.exit_status) << r.out << r.err;
        EXPECT_NE(r.out.find(c.out_has), std::string::npos) << r.out;
        EXPECT_NE(r.err.find(c.err_has), std::string::npos) << r.err;
        if (c.exit_status == 2) {
            EXPECT_FALSE(fs::exists(dir / "data_0001.vol"));
        }
    }
    const RunResult help = run({program("kel_cut"), "--help"}, dir, home);
    EXPECT_NE(help.out.find("+LAND"), std::string::npos);
    EXPECT_NE(help.out.find("--batch VOLUME_FILE [--slices N]"), std::string::npos);
}
