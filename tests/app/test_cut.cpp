// The kel_cut program run headless on generated volumes: every piece must be
// byte-identical to its slices of the volume, with the exact console and
// info-file lines; failures must be named and end with exit status 1, bad
// command lines with 2. The cutting tests run twice: with the kernel copying
// the slices and with the read/write path forced (kel_cut_faults with
// KEL_CUT_NO_KERNEL_COPY).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

#include "app/kel.h"
#include "io/io.h"
#include "io/lang.h"
#include "support/kel_run.h"
#include "support/scratch_fs.h"

using kel_test::kBanner;
using kel_test::program;
using kel_test::run;
using kel_test::RunResult;
using kel_test::ScratchFs;
using kel_test::slurp;
namespace fs = std::filesystem;

namespace {

class CutTest : public kel_test::TempDirTest {
protected:
    // Makes dir/NAME with its info file through the sample maker.
    fs::path make_volume(int nx, int ny, int nz, const std::string& name = "data.vol") {
        return kel_test::make_sample(dir, nx, ny, nz, name, home);
    }
    // The program cut() runs: kel_cut, or kel_cut_faults where a test sets
    // faults of the file layer through the environment.
    std::string binary = "kel_cut";
    RunResult cut(const fs::path& volume, const std::vector<std::string>& more = {}) {
        std::vector<std::string> args = {program(binary), "--batch", volume.string()};
        args.insert(args.end(), more.begin(), more.end());
        return run(args, dir, home);
    }
    std::string info_lines(int nx, int ny, int nz) { return kel_info_text(nx, ny, nz); }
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
            EXPECT_EQ(kel_test::info_head(piece.string() + ".info"), info_lines(nx, ny, counts[k - 1]));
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
    fs::path piece_path(const fs::path& volume, int k) {
        char num[32];
        std::snprintf(num, sizeof num, "_%04d.vol", k);
        return volume.parent_path() / (volume.stem().string() + num);
    }
    // Checks that piece k holds `size` bytes of the volume from `offset` and
    // its info file gives `slices`.
    void expect_piece_range(const fs::path& volume, int k, size_t offset, size_t size, int nx, int ny,
                            int slices) {
        const fs::path piece = piece_path(volume, k);
        SCOPED_TRACE(piece.string());
        const std::string all = slurp(volume), got = slurp(piece);
        ASSERT_EQ(got.size(), size);
        EXPECT_TRUE(got == all.substr(offset, size));
        EXPECT_EQ(kel_test::info_head(piece.string() + ".info"), info_lines(nx, ny, slices));
    }
    std::string info_block(int nx, int ny, int nz, const std::string& bytes, const std::string& fit) {
        char buf[400];
        std::snprintf(buf, sizeof buf,
                      "INFO: Size of slice = %5d * %5d pixels\n      Number of slices = %5d\n"
                      "      Number of bytes per slice = %s\n      Number of slices per 650 Mbyte CD = %s\n",
                      nx, ny, nz, bytes.c_str(), fit.c_str());
        return buf;
    }
    // The closing line of a complete cut into the folder of `volume`.
    std::string complete(const fs::path& volume, int pieces, int64_t bytes) {
        return "INFO: Cut complete: " + std::to_string(pieces) + (pieces == 1 ? " sub-volume, " : " sub-volumes, ") +
               std::to_string(bytes) + " bytes, in " + fs::canonical(volume.parent_path()).string() + "\n";
    }
    std::string writing(const fs::path& volume, int k) {
        char num[32];
        std::snprintf(num, sizeof num, "_%04d.vol", k);
        return "INFO: Writing " + (volume.parent_path() / (volume.stem().string() + num)).string() + "\n";
    }
};

// The same tests with the kernel copying each slice and with the read/write
// path forced.
class CutPathTest : public CutTest, public testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        CutTest::SetUp();
        // The read/write path is kel_cut on a system whose kernel copies nothing.
        binary = GetParam() ? "kel_cut" : "kel_cut_faults";
        if (GetParam())
            unsetenv("KEL_CUT_NO_KERNEL_COPY");
        else
            setenv("KEL_CUT_NO_KERNEL_COPY", "1", 1);
    }
    void TearDown() override {
        unsetenv("KEL_CUT_NO_KERNEL_COPY");
        unsetenv("KEL_FAULT_READ_AT");
        unsetenv("KEL_FAULT_WRITE_AT");
        CutTest::TearDown();
    }
};

std::string path_name(const testing::TestParamInfo<bool>& p) { return p.param ? "Kernel" : "ReadWrite"; }

// Runs kel_cut (or another build of it) --batch and returns its exit status
// and peak memory in KiB.
int cut_memory(const std::string& volume, const fs::path& cwd, const fs::path& home, long& max_rss_kib,
               const std::string& name = "kel_cut") {
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(cwd.c_str()) != 0 || !freopen("/dev/null", "w", stdout)) _exit(127);
        setenv("HOME", home.c_str(), 1);
        const std::string prog = program(name);
        execl(prog.c_str(), "kel_cut", "--batch", volume.c_str(), "--slices", "1", "--replace",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    int wstatus = 0;
    rusage ru{};
    wait4(pid, &wstatus, 0, &ru);
    max_rss_kib = ru.ru_maxrss;
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Paths, CutPathTest, testing::Bool(), path_name);

TEST_P(CutPathTest, CdSizedSlicesGoIntoTwoPiecesOf650) {
    // 1.3 GB of volume and as much of pieces: once per build on the kernel
    // path; the 1300-slice case of SmallVolumesCutIntoRuns covers the other.
    if (!GetParam() && std::getenv("KEL_TEST_BIG") == nullptr)
        GTEST_SKIP() << "set KEL_TEST_BIG=1 to cut 1.3 GB on the read/write path too";
    const fs::path volume = make_volume(512, 512, 1300);
    const RunResult r = cut(volume);
    EXPECT_EQ(r.exit_status, 0) << r.out;
    EXPECT_EQ(r.out, kBanner + info_block(512, 512, 1300, " 1048576", "  650") +
                         "      Number of sub-volumes =   2\n" + writing(volume, 1) + writing(volume, 2) +
                         complete(volume, 2, 1300LL << 20));
    expect_pieces(volume, 512, 512, {650, 650});
    // The volume is remembered for the next run.
    EXPECT_NE(slurp(home / ".kel_cut.def").find(volume.string()), std::string::npos);
}

TEST_F(CutTest, DefaultsFileKeepsItsLinesAndItsOwnersChoice) {
    // A volume whose name holds a line break is cut, but not remembered: its
    // second line would shift every later line of the defaults file.
    const fs::path odd = make_volume(2, 2, 3, "two\nlines.vol");
    RunResult r = cut(odd);
    EXPECT_EQ(r.exit_status, 0) << r.out;
    EXPECT_NE(r.out.find("WARNING: The volume file name holds a line break or another control character;\n"
                         "         it is not remembered for the next run\n"),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(fs::exists(dir / "two\nlines_0001.vol"));
    EXPECT_EQ(slurp(home / ".kel_cut.def"), "DATABASE DEFAULT VALUES FILE\n!!! DO NOT ALTER YOURSELF !!!\n");

    // A defaults file made read-only is left alone; the run still succeeds.
    const fs::path volume = make_volume(2, 2, 3);
    chmod((home / ".kel_cut.def").c_str(), 0444);
    r = cut(volume);
    EXPECT_EQ(r.exit_status, 0) << r.out;
    EXPECT_NE(r.out.find("WARNING: The defaults file is read-only and is left as it was:\n         " +
                         (home / ".kel_cut.def").string() + "\nWARNING: Problem saving default values\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(slurp(home / ".kel_cut.def"), "DATABASE DEFAULT VALUES FILE\n!!! DO NOT ALTER YOURSELF !!!\n");
}

// Defaults files that cannot be used: named with the reason, never waited
// on, never blocking a cut, and left as they were.
TEST_F(CutTest, DefaultsTooLargeAreNamedAndTheRunGoesOnWithoutThem) {
    const fs::path volume = make_volume(2, 2, 3);
    const fs::path defaults = home / ".kel_cut.def";
    const std::string header = "DATABASE DEFAULT VALUES FILE\n!!! DO NOT ALTER YOURSELF !!!\n";
    std::string entries = header, characters = header;
    for (int i = 1; i <= 201; ++i) entries += "K" + std::to_string(i) + "\nv\n";
    for (int i = 1; i <= 40; ++i) characters += "L" + std::to_string(i) + "\n" + std::string(240, 'x') + "\n";
    for (const std::string& content : {entries, characters}) {
        write_text(defaults, content + "VOLUME_FILE\n/elsewhere/old.vol\n");
        const RunResult r = cut(volume);
        EXPECT_EQ(r.exit_status, 0) << r.out;
        EXPECT_NE(r.out.find(kBanner +
                             "WARNING: The defaults file is not used: it holds more than the 200 entries\n"
                             "         or 7998 characters that can be kept. It is left as it was:\n"
                             "         " + defaults.string() + "\n"),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(r.out.find("internal database"), std::string::npos) << r.out;
        expect_pieces(volume, 2, 2, {3});
        EXPECT_EQ(slurp(defaults), content + "VOLUME_FILE\n/elsewhere/old.vol\n");
        fs::remove(dir / "data_0001.vol");
        fs::remove(dir / "data_0001.vol.info");
    }
}

TEST_F(CutTest, FifoInPlaceOfTheDefaultsOrTheInfoFileIsRefusedNotWaitedOn) {
    const fs::path volume = make_volume(2, 2, 3);
    const fs::path defaults = home / ".kel_cut.def", info = volume.string() + ".info";
    // timeout(1) ends a run that waits for a writer (exit status 124).
    auto cut_in_time = [&] { return run({"/usr/bin/timeout", "20", program("kel_cut"), "--batch", volume.string()}, dir, home); };
    ASSERT_EQ(mkfifo(defaults.c_str(), 0600), 0);
    RunResult r = cut_in_time();
    EXPECT_EQ(r.exit_status, 0) << r.out;
    EXPECT_NE(r.out.find(kBanner + "WARNING: The defaults file cannot be read and is not used: " + defaults.string() +
                         "\n         Not a regular file\n"),
              std::string::npos)
        << r.out;
    expect_pieces(volume, 2, 2, {3});
    EXPECT_TRUE(fs::is_fifo(defaults));
    fs::remove(defaults);

    fs::remove(info);
    ASSERT_EQ(mkfifo(info.c_str(), 0600), 0);
    r = cut_in_time();
    EXPECT_EQ(r.exit_status, 1) << r.out;
    EXPECT_NE(r.out.find("ERROR: Cannot open the volume info file " + info.string() + " (Not a regular file)\n"),
              std::string::npos)
        << r.out;
}

TEST_F(CutTest, RootRunKeepsTheUsersDefaultsFileTheUsers) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run kel_cut as root with another user's HOME";
    const fs::path volume = make_volume(2, 2, 3);
    const fs::path defaults = home / ".kel_cut.def";
    write_text(defaults, "DATABASE DEFAULT VALUES FILE\n!!! DO NOT ALTER YOURSELF !!!\n");
    ASSERT_EQ(chown(home.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chown(defaults.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(defaults.c_str(), 0640), 0);
    const RunResult r = cut(volume);
    EXPECT_EQ(r.exit_status, 0) << r.out;
    EXPECT_NE(slurp(defaults).find(volume.string()), std::string::npos) << "the volume is remembered";
    struct stat st {};
    ASSERT_EQ(stat(defaults.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_P(CutPathTest, SmallVolumesCutIntoRuns) {
    struct Case {
        int nx, ny, nz;
        std::vector<std::string> args;
        std::vector<int> counts;
        std::string head;  // INFO lines and number of sub-volumes
    };
    const Case cases[] = {
        {4, 3, 100, {"--slices", "30"}, {30, 30, 30, 10},
         info_block(4, 3, 100, "      48", "14199466") + "      Number of sub-volumes =   4\n"},
        {64, 64, 1300, {"--slices", "650"}, {650, 650},
         info_block(64, 64, 1300, "   16384", "41600") + "      Number of sub-volumes =   2\n"},
        {2, 2, 7, {}, {7}, info_block(2, 2, 7, "      16", "42598400") + "      Number of sub-volumes =   1\n"},
        {1, 1, 10001, {"--slices", "10000"}, {10000, 1},
         info_block(1, 1, 10001, "       4", "170393600") + "      Number of sub-volumes =   2\n"},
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
        // The last line: how many pieces, their bytes and their folder.
        want += complete(volume, static_cast<int>(c.counts.size()), static_cast<int64_t>(c.nx) * c.ny * 4 * c.nz);
        EXPECT_EQ(r.out, want);
        expect_pieces(volume, c.nx, c.ny, c.counts);
    }
}

// A name of the set taken by something kel_cut did not write: never
// written through, never opened (a FIFO would hang the run), never
// replaced, not even with --replace; nothing of the cut is written.
TEST_F(CutTest, WhatKelCutDidNotWriteIsNeverWrittenThrough) {
    fs::create_directories(dir / "v");
    const fs::path volume = make_volume(4, 3, 10, "v/data.vol");
    const std::string volume_bytes = slurp(volume), info_bytes = slurp(volume.string() + ".info");
    write_text(dir / "other.txt", "the user's\n");
    const fs::path piece2 = piece_path(volume, 2);
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* is;
    };
    const Case cases[] = {
        {"symbolic link to the volume", [&] { fs::create_symlink(volume, piece2); }, "a symbolic link"},
        {"symbolic link to the info file", [&] { fs::create_symlink(volume.string() + ".info", piece2.string() + ".info"); },
         "a symbolic link"},
        {"symbolic link to another file", [&] { fs::create_symlink(dir / "other.txt", piece2); }, "a symbolic link"},
        {"dangling symbolic link", [&] { fs::create_symlink(dir / "nowhere", piece2); }, "a symbolic link"},
        {"hard link to the volume", [&] { fs::create_hard_link(volume, piece2); }, "the volume itself"},
        {"hard link to the info file", [&] { fs::create_hard_link(volume.string() + ".info", dir / "v" / "data_0002.nhdr"); },
         "the volume's info file"},
        {"FIFO", [&] { ASSERT_EQ(mkfifo(piece2.c_str(), 0644), 0); }, "a FIFO"},
        {"FIFO for an info file", [&] { ASSERT_EQ(mkfifo((piece2.string() + ".info").c_str(), 0644), 0); }, "a FIFO"},
        {"folder", [&] { fs::create_directory(piece2); }, "a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& e : fs::directory_iterator(volume.parent_path()))
            if (e.path().filename().string().starts_with("data_")) fs::remove_all(e.path());
        c.make();
        std::string taken;
        for (const auto& e : fs::directory_iterator(volume.parent_path()))
            if (e.path().filename().string().starts_with("data_")) taken = e.path().string();
        for (const bool replace : {false, true}) {
            const RunResult r = cut(volume, replace ? std::vector<std::string>{"--slices", "3", "--replace"}
                                                    : std::vector<std::string>{"--slices", "3"});
            EXPECT_EQ(r.exit_status, 1) << r.out;
            EXPECT_NE(r.out.find("ERROR: " + taken + " is " + c.is + "; kel_cut writes no sub-volume in its place\n"),
                      std::string::npos)
                << r.out;
            EXPECT_EQ(r.out.find("INFO: Writing"), std::string::npos) << r.out;
        }
        EXPECT_FALSE(fs::exists(piece_path(volume, 1)));
        EXPECT_EQ(slurp(volume), volume_bytes);
        EXPECT_EQ(slurp(volume.string() + ".info"), info_bytes);
        EXPECT_EQ(slurp(dir / "other.txt"), "the user's\n");
        EXPECT_FALSE(fs::exists(dir / "nowhere"));
    }
}

TEST_P(CutPathTest, VolumeSizeIsCheckedAndAShortVolumeEndsAtItsEnd) {
    const fs::path volume = make_volume(4, 3, 100);
    fs::resize_file(volume, 95 * 48 + 20);  // 95 whole slices and part of one
    RunResult r = cut(volume, {"--slices", "30"});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_NE(r.out.find("      Number of sub-volumes =   4\n"
                         "WARNING: The volume file holds 4580 bytes, fewer than the 4800 bytes of its 100 slices of "
                         "48 bytes\n"
                         "         It holds 95 whole slices; the slices after them cannot be read\n" +
                         writing(volume, 1)),
              std::string::npos)
        << r.out;
    // The last piece keeps the five slices there are, and says so.
    EXPECT_NE(r.out.find(writing(volume, 4) + "WARNING: 20 bytes input instead of 48 requested\n"
                                              "ERROR: Cut ended, the volume file ends within slice 96: no incomplete "
                                              "sub-volume, last complete sub-volume " +
                         piece_path(volume, 4).string() + "\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("STATUS: The error condition has been classified as:\nBad input: End of file found\n"),
              std::string::npos)
        << r.out;
    expect_pieces(volume, 4, 3, {30, 30, 30, 5});

    // A volume shorter by whole pieces: the cut stops after the last slice
    // there is, never leaving an empty piece.
    fs::resize_file(volume, 60 * 48);
    r = cut(volume, {"--slices", "30", "--replace"});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_NE(r.out.find(writing(volume, 3) + "WARNING: 0 bytes input instead of 48 requested\n"
                                              "ERROR: Cut ended, the volume file ends within slice 61: incomplete "
                                              "sub-volume " +
                         piece_path(volume, 3).string() + " removed, last complete sub-volume " +
                         piece_path(volume, 2).string() + "\n"),
              std::string::npos)
        << r.out;
    expect_pieces(volume, 4, 3, {30, 30});

    // A longer file is cut as far as the info file says, with a warning.
    for (int k = 1; k <= 4; ++k) {
        fs::remove(piece_path(volume, k));
        fs::remove(piece_path(volume, k).string() + ".info");
    }
    make_volume(4, 3, 100);
    fs::resize_file(volume, 100 * 48 + 7);
    r = cut(volume, {"--slices", "50"});
    EXPECT_EQ(r.exit_status, 0) << r.out;
    EXPECT_NE(r.out.find("WARNING: The volume file holds 4807 bytes, more than the 4800 bytes of its 100 slices of "
                         "48 bytes\n"
                         "         The last 7 bytes are not copied\n" +
                         writing(volume, 1)),
              std::string::npos)
        << r.out;
    expect_pieces(volume, 4, 3, {50, 50});
}

TEST_P(CutPathTest, AFailedReadStopsTheCutWithNoShiftedPiece) {
    // Ten slices into pieces of 3: the read of slice k fails after half its
    // bytes. The pieces before it are whole; the piece it falls in keeps the
    // slices read before it (removed when there are none); nothing after it
    // is written, since it would hold slices from a shifted position.
    const fs::path volume = make_volume(4, 3, 10);
    for (int k = 1; k <= 10; ++k) {
        SCOPED_TRACE("read " + std::to_string(k));
        for (int p = 1; p <= 4; ++p) {
            fs::remove(piece_path(volume, p));
            fs::remove(piece_path(volume, p).string() + ".info");
        }
        binary = "kel_cut_faults";
        setenv("KEL_FAULT_READ_AT", std::to_string((k - 1) * 48 + 24).c_str(), 1);
        const RunResult r = cut(volume, {"--slices", "3"});
        EXPECT_EQ(r.exit_status, 1);
        const int in_piece = (k - 1) / 3 + 1, before = (k - 1) % 3;
        const int last = before > 0 ? in_piece : in_piece - 1;
        const std::string removed =
            before > 0 ? "no incomplete sub-volume" : "incomplete sub-volume " + piece_path(volume, in_piece).string() + " removed";
        const std::string complete = last > 0 ? "last complete sub-volume " + piece_path(volume, last).string()
                                              : std::string("no sub-volume complete");
        EXPECT_NE(r.out.find(writing(volume, in_piece) + "WARNING: 24 bytes input instead of 48 requested\n"
                                                         "ERROR: Cut ended, slice " +
                             std::to_string(k) + " of the volume file " + volume.string() +
                             " could not be read (Input/output error): " + removed + ", " + complete +
                             "\n \nSTATUS:"),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(r.out.find(writing(volume, in_piece + 1)), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("classified as:\nRead from file failed (but not EOF)\n"), std::string::npos) << r.out;
        for (int p = 1; p < in_piece; ++p) expect_piece_range(volume, p, size_t(p - 1) * 3 * 48, 3 * 48, 4, 3, 3);
        if (before > 0)
            expect_piece_range(volume, in_piece, size_t(in_piece - 1) * 3 * 48, size_t(before) * 48, 4, 3, before);
        else
            EXPECT_FALSE(fs::exists(piece_path(volume, in_piece))) << "never an empty piece";
        EXPECT_FALSE(fs::exists(piece_path(volume, in_piece + 1)));
    }
}

TEST_F(CutTest, AFailedReadOfAVolumeWithABlankInItsNameIsOneLineNamingItQuoted) {
    // The volume's name and its pieces' names hold a blank: the failure is
    // one line, the names between quotes so that where each ends is plain.
    const fs::path volume = make_volume(4, 3, 6, "my scan.vol");
    binary = "kel_cut_faults";
    setenv("KEL_FAULT_READ_AT", std::to_string(4 * 48 + 24).c_str(), 1);
    const RunResult r = cut(volume, {"--slices", "2"});
    unsetenv("KEL_FAULT_READ_AT");
    EXPECT_EQ(r.exit_status, 1) << r.out;
    EXPECT_NE(r.out.find("\nERROR: Cut ended, slice 5 of the volume file '" + volume.string() +
                         "' could not be read (Input/output error): incomplete sub-volume " +
                         piece_path(volume, 3).string() + " removed, last complete sub-volume " +
                         piece_path(volume, 2).string() + "\n \nSTATUS:"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("File = "), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(piece_path(volume, 3)));
}

TEST_P(CutPathTest, EachFailedWriteStopsTheCutAndNamesItsPiece) {
    // Ten slices into pieces of 3, 3, 3 and 1: each of the ten slice writes
    // made to fail in turn.
    const fs::path volume = make_volume(4, 3, 10);
    for (int w = 1; w <= 10; ++w) {
        SCOPED_TRACE("write " + std::to_string(w));
        for (int k = 1; k <= 4; ++k) {
            fs::remove(piece_path(volume, k));
            fs::remove(piece_path(volume, k).string() + ".info");
        }
        binary = "kel_cut_faults";
        setenv("KEL_FAULT_WRITE_AT", std::to_string((w - 1) * 48 + 24).c_str(), 1);
        const RunResult r = cut(volume, {"--slices", "3"});
        const int failed = (w - 1) / 3 + 1;
        EXPECT_EQ(r.exit_status, 1);
        const std::string name = piece_path(volume, failed).string();
        const std::string complete = failed > 1 ? "last complete sub-volume " + piece_path(volume, failed - 1).string()
                                                : std::string("no sub-volume complete");
        EXPECT_NE(r.out.find("ERROR: Cut ended, writing " + name + " failed (Input/output error): incomplete sub-volume " +
                             name + " removed, " + complete + "\n"),
                  std::string::npos)
            << r.out;
        EXPECT_FALSE(fs::exists(piece_path(volume, failed))) << "the incomplete piece is removed";
        EXPECT_NE(r.out.find("classified as:\nWrite to output file failed\n"), std::string::npos) << r.out;
        for (int k = 1; k < failed; ++k) expect_piece_range(volume, k, size_t(k - 1) * 3 * 48, 3 * 48, 4, 3, 3);
        EXPECT_FALSE(fs::exists(piece_path(volume, failed).string() + ".info")) << "an incomplete piece";
        EXPECT_FALSE(fs::exists(piece_path(volume, failed + 1))) << "the cut goes no further";
    }
}

TEST_F(CutTest, SliceBufferOnlyOnTheReadWritePath) {
    // Two sparse slices of 64 MiB: the kernel copies them without the
    // program holding a slice; the read/write path holds one. Measured
    // against the program cutting a tiny volume (sanitizers add their own).
    const fs::path tiny = make_volume(2, 2, 3, "tiny.vol");
    const fs::path volume = dir / "big.vol";
    write_text(dir / "big.vol.info", info_lines(4096, 4096, 2));
    std::ofstream(volume).close();
    fs::resize_file(volume, 2 * 64 * 1048576ull);
    long base_kib = 0, kernel_kib = 0, read_write_kib = 0;
    ASSERT_EQ(cut_memory(tiny.string(), dir, home, base_kib), 0);
    ASSERT_EQ(cut_memory(volume.string(), dir, home, kernel_kib), 0);
    EXPECT_EQ(fs::file_size(piece_path(volume, 2)), 64 * 1048576ull);
    setenv("KEL_CUT_NO_KERNEL_COPY", "1", 1);
    ASSERT_EQ(cut_memory(volume.string(), dir, home, read_write_kib, "kel_cut_faults"), 0);
    unsetenv("KEL_CUT_NO_KERNEL_COPY");
    EXPECT_LT(kernel_kib, base_kib + 8 * 1024) << "peak KiB, kernel copy";
    EXPECT_GT(read_write_kib, base_kib + 48 * 1024) << "peak KiB, read/write path: most of a slice";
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
        // The info file is named, ending the line or before the system's words.
        EXPECT_TRUE(r.out.find(volume.string() + ".info\n") != std::string::npos ||
                    r.out.find(volume.string() + ".info (") != std::string::npos)
            << "names the info file";
        EXPECT_EQ(r.out.find("INFO:"), std::string::npos);
        EXPECT_FALSE(fs::exists(dir / "v" / "data_0001.vol"));
    }
}

// A name ending in a blank is cut as it stands, not the file named without
// the blank; the defaults remember its folder.
TEST_F(CutTest, NameEndingInABlankIsCutExactly) {
    make_volume(2, 2, 4, "scan.vol");
    const fs::path volume = make_volume(2, 2, 6, "scan.vol ");
    const RunResult r = cut(volume);
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    expect_pieces(volume, 2, 2, {6});
    EXPECT_NE(slurp(home / ".kel_cut.def").find("\n" + dir.string() + "/\n"), std::string::npos)
        << slurp(home / ".kel_cut.def");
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
        // Media fit all ten slices of 16 bytes; an expression beyond them is refused.
        {{"--batch", v, "--slices", "2*CD"}, 2, "ERROR: --slices must be a whole number from 1 to 10", ""},
        {{"--batch", v, "--slices", "3*CD"}, 2, "       3*CD gives 30\n", ""},
        {{"--batch", v, "--slices", "NOSUCH"}, 2, "ERROR: --slices must be a whole number from 1 to 10", ""},
        {{"--batch", v, "--slices", "CD/2"}, 0, writing(volume, 2), ""},
        // Arithmetic that leaves the integer range is refused, never wrapped
        // round (to 5 and 4 slices).
        {{"--batch", v, "--slices", "CD*65536*65536+5"}, 2,
         "WARNING: Integer overflow: 655360*65536 = 42949672960\n", ""},
        {{"--batch", v, "--slices", "CD*429496730"}, 2,
         "ERROR: --slices must be a whole number from 1 to 10 (the number of slices)\n"
         "       CD*429496730 leaves the integer range -2147483648 to 2147483647\n",
         ""},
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
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().filename().string().rfind("data_", 0) == 0) fs::remove(e.path());
    }
    const RunResult help = run({program("kel_cut"), "--help"}, dir, home);
    EXPECT_NE(help.out.find("+LAND"), std::string::npos);
    EXPECT_NE(help.out.find("CD, CD700, DVD, DVD_DL, BD, BD_DL,"), std::string::npos);
    EXPECT_NE(help.out.find("--batch VOLUME_FILE [--slices N]"), std::string::npos);
}

TEST_P(CutPathTest, FillingASmallDiskAtEveryPointNeverLeavesAnUnnamedIncompletePiece) {
    // The volume (ten 4 KiB slices) and its pieces of 3, 3, 3 and 1 slices on
    // a tmpfs one page larger each round: the disk fills in every piece and
    // every info file in turn.
    ScratchFs scratch;
    const fs::path t = dir / "t";
    const std::string why = scratch.mount_tmpfs(t, 64);
    if (!why.empty()) GTEST_SKIP() << why;
    const fs::path volume = make_volume(32, 32, 10, "t/data.vol");
    const int base_pages = 10 + 1;  // the volume and its info file
    bool slice_failed = false, info_failed = false, completed = false;
    for (int extra = 0; extra <= 15; ++extra) {
        SCOPED_TRACE(std::to_string(extra) + " free pages");
        for (int k = 1; k <= 4; ++k) {
            fs::remove(piece_path(volume, k));
            fs::remove(piece_path(volume, k).string() + ".info");
        }
        ASSERT_TRUE(scratch.resize_tmpfs(4 * (base_pages + extra)));
        const RunResult r = cut(volume, {"--slices", "3"});
        // Pieces with their info file are whole; the first other one is named.
        int complete = 0;
        while (complete < 4 && fs::exists(piece_path(volume, complete + 1).string() + ".info") &&
               kel_test::info_head(piece_path(volume, complete + 1).string() + ".info") ==
                   info_lines(32, 32, complete < 3 ? 3 : 1))
            ++complete;
        for (int k = 1; k <= complete; ++k)
            expect_piece_range(volume, k, size_t(k - 1) * 3 * 4096, (k < 4 ? 3 : 1) * 4096, 32, 32, k < 4 ? 3 : 1);
        if (complete == 4) {
            EXPECT_EQ(r.exit_status, 0) << r.out;
            completed = true;
            continue;
        }
        EXPECT_EQ(r.exit_status, 1) << r.out;
        const std::string next = piece_path(volume, complete + 1).string();
        EXPECT_FALSE(fs::exists(next)) << "the incomplete piece is removed";
        if (r.out.find("ERROR: Cut ended, writing " + next + " failed (No space left on device): incomplete sub-volume " +
                       next + " removed") != std::string::npos) {
            slice_failed = true;
            EXPECT_NE(r.out.find("classified as:\nWrite to output file failed\n"), std::string::npos) << r.out;
        } else {
            EXPECT_NE(r.out.find("ERROR: Problem outputting info file " + next + ".info ("), std::string::npos)
                << r.out;
            EXPECT_NE(r.out.find("ERROR: Cut ended, the files that describe " + next +
                                 " could not be written: incomplete sub-volume " + next + " removed"),
                      std::string::npos)
                << r.out;
            info_failed = true;
        }
        EXPECT_FALSE(fs::exists(piece_path(volume, complete + 2))) << "the cut goes no further";
    }
    EXPECT_TRUE(slice_failed && info_failed && completed) << "every kind of ending was reached";
}

TEST_P(CutPathTest, PiecesShareTheVolumesBlocksOnXfs) {
    ScratchFs scratch;
    const fs::path x = dir / "x";
    const std::string why = scratch.mount_xfs(dir / "xfs.img", x, 400);
    if (!why.empty()) GTEST_SKIP() << why;
    // 100 slices of 1 MiB into pieces of 30, 30, 30 and 10.
    const fs::path volume = make_volume(512, 512, 100, "x/data.vol");
    sync();
    const long long before = scratch.used_bytes();
    const RunResult r = cut(volume, {"--slices", "30"});
    EXPECT_EQ(r.exit_status, 0) << r.out;
    sync();
    const long long added = scratch.used_bytes() - before;
    expect_pieces(volume, 512, 512, {30, 30, 30, 10});
    const long long volume_bytes = 100ll << 20;
    if (GetParam())
        EXPECT_LT(added, volume_bytes / 100) << "bytes the pieces add: they share the volume's blocks";
    else
        EXPECT_GT(added, volume_bytes * 9 / 10) << "bytes the pieces add: a plain copy";
}

TEST_P(CutPathTest, SignalDuringTheCutRemovesTheIncompletePiece) {
    // A sparse volume of 4 GiB cut into 100 MiB pieces, on a tmpfs where
    // the machine allows: signalled once the third piece is being written.
    ScratchFs scratch;
    fs::path where = dir / "t";
    if (!scratch.mount_tmpfs(where, 6l << 20).empty()) where = dir / "v";
    fs::create_directories(where);
    const fs::path volume = where / "big.vol";
    write_text(where / "big.vol.info", info_lines(512, 512, 4096));
    std::ofstream(volume).close();
    fs::resize_file(volume, 4096ull << 20);
    // The defaults file as an earlier run left it must stay as it is.
    const fs::path small = make_volume(2, 2, 3, "small.vol");
    ASSERT_EQ(cut(small).exit_status, 0);
    const std::string defaults = slurp(home / ".kel_cut.def");
    ASSERT_FALSE(defaults.empty());

    struct Case {
        int sig;
        const char* name;
    };
    for (const Case c : {Case{SIGINT, "SIGINT"}, Case{SIGTERM, "SIGTERM"}, Case{SIGHUP, "SIGHUP"}}) {
        SCOPED_TRACE(c.name);
        for (const auto& e : fs::directory_iterator(where))
            if (e.path().filename().string().rfind("big_", 0) == 0) fs::remove(e.path());
        const fs::path out_file = dir / "out.txt";
        const pid_t pid = fork();
        if (pid == 0) {
            if (chdir(dir.c_str()) != 0 || !freopen(out_file.c_str(), "w", stdout)) _exit(127);
            setenv("HOME", home.c_str(), 1);
            for (int sig : {SIGINT, SIGTERM, SIGHUP}) signal(sig, SIG_DFL);
            const std::string prog = program("kel_cut");
            execl(prog.c_str(), "kel_cut", "--batch", volume.c_str(), "--slices", "100", static_cast<char*>(nullptr));
            _exit(127);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!fs::exists(piece_path(volume, 3)) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(fs::exists(piece_path(volume, 3))) << slurp(out_file);
        kill(pid, c.sig);
        int wstatus = 0;
        waitpid(pid, &wstatus, 0);
        ASSERT_TRUE(WIFEXITED(wstatus));
        EXPECT_EQ(WEXITSTATUS(wstatus), 128 + c.sig);

        // Only whole pieces with their info files are left; the line names
        // the one removed and the last one left.
        int complete = 0;
        while (fs::exists(piece_path(volume, complete + 1))) ++complete;
        ASSERT_GE(complete, 2);
        for (int k = 1; k <= complete; ++k) {
            EXPECT_EQ(fs::file_size(piece_path(volume, k)), 100ull << 20);
            EXPECT_EQ(kel_test::info_head(piece_path(volume, k).string() + ".info"), info_lines(512, 512, 100));
        }
        EXPECT_FALSE(fs::exists(piece_path(volume, complete + 1).string() + ".info"));
        const std::string out = slurp(out_file);
        const std::string line = std::string("ERROR: Cut interrupted by ") + c.name + ": incomplete sub-volume " +
                                 piece_path(volume, complete + 1).string() + " removed, last complete sub-volume " +
                                 piece_path(volume, complete).string() + "\n";
        ASSERT_GE(out.size(), line.size());
        EXPECT_EQ(out.substr(out.size() - line.size()), line) << out;
        EXPECT_EQ(slurp(home / ".kel_cut.def"), defaults);
    }
}

TEST_F(CutTest, SliceLargerThanACdIsProposedAlone) {
    // Two sparse slices of 16384 x 16384 values (1 GiB each): none fits a
    // CD, so each piece holds one.
    ScratchFs scratch;
    fs::path where = dir / "x";
    bool whole_cut = scratch.mount_xfs(dir / "xfs.img", where, 400).empty();
    if (!whole_cut) {
        // Without reflinks the copy would write 2 GiB: a small tmpfs fills
        // after the proposal has been made.
        where = dir / "t";
        const std::string why = scratch.mount_tmpfs(where, 16 << 10);
        if (!why.empty()) GTEST_SKIP() << why << "; an XFS image could not be mounted either";
    }
    const fs::path volume = where / "huge.vol";
    write_text(where / "huge.vol.info", info_lines(16384, 16384, 2));
    std::ofstream(volume).close();
    fs::resize_file(volume, 2ull << 30);
    const RunResult r = cut(volume);
    EXPECT_NE(r.out.find(info_block(16384, 16384, 2, "1073741824", "    0") +
                         "INFO: One slice is larger than a 650 Mbyte CD: 1 slice per sub-volume is proposed\n"
                         "      Number of sub-volumes =   2\n" +
                         writing(volume, 1)),
              std::string::npos)
        << r.out;
    if (whole_cut) {
        EXPECT_EQ(r.exit_status, 0) << r.out;
        for (int k = 1; k <= 2; ++k) {
            EXPECT_EQ(fs::file_size(piece_path(volume, k)), 1ull << 30);
            EXPECT_EQ(kel_test::info_head(piece_path(volume, k).string() + ".info"), info_lines(16384, 16384, 1));
        }
    } else {
        EXPECT_EQ(r.exit_status, 1);
        EXPECT_NE(r.out.find("ERROR: Cut ended, writing " + piece_path(volume, 1).string() + " failed"),
                  std::string::npos)
            << r.out;
    }
}

TEST(Media, SlicesThatFitEachMedium) {
    struct Case {
        int32_t slice_bytes, num_z;
        int32_t want[KEL_NUM_MEDIA];  // CD, CD700, DVD, DVD_DL, BD, BD_DL, FAT32
    };
    const Case cases[] = {
        {1048576, 100000, {650, 702, 4482, 8147, 23865, 47731, 4095}},
        {1048576, 1000, {650, 702, 1000, 1000, 1000, 1000, 1000}},  // at most NUM_Z
        {235929600, 50, {2, 3, 19, 36, 50, 50, 18}},
        {1000000000, 50, {1, 1, 4, 8, 25, 50, 4}},  // at least 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slice_bytes);
        for (int32_t m = 0; m < KEL_NUM_MEDIA; ++m)
            EXPECT_EQ(kel_media_slices(KEL_MEDIA[m].bytes, c.slice_bytes, c.num_z), c.want[m]) << KEL_MEDIA[m].name;
    }
    EXPECT_EQ(KEL_MEDIA[0].bytes, KEL_CD_BYTES);
}

// Answers to the slice question: media in any case, alone or in
// expressions, function names left alone; a refused answer says why.
TEST(Media, AnswersInAnyCaseAndWhyOneIsRefused) {
    int32_t status = ST_GOOD_STATUS;
    ST_DEF_SYSTEM(status);
    KEL_SET_MEDIA(1048576, 100000, status);
    int32_t error = 0;
    IO_SET_VARIABLE("n", 'i', 7, false, 0.0F, 0, "", error, status);
    ASSERT_EQ(status, ST_GOOD_STATUS);
    const std::string whole = "The answer must be a whole number from 1 to 100000";
    IO_SET_EVALOVERFLOW(true);
    struct Case {
        const char* answer;
        int32_t value;  // taken value (0: refused)
        std::string why;
    };
    const Case cases[] = {
        {"dvd", 4482, ""},
        {"Dvd_Dl", 8147, ""},
        {"2*cd", 1300, ""},
        {"(dvd + 1) / 2", 2241, ""},
        {"abs(-3)", 3, ""},
        {"n", 7, ""},  // a variable of the user's, in its own case
        {"DVD_X", 0, "`DVD_X` is neither a medium nor a variable"},
        {"foo", 0, "`foo` is neither a medium nor a variable"},
        {"2*dvd_x", 0, "`dvd_x` is neither a medium nor a variable"},
        {"200000", 0, whole},
        {"0", 0, whole},
        {"1.5", 0, whole},
        {"10x", 0, whole},
        {"cd*cd*cd*cd", 0, "The arithmetic leaves the integer range -2147483648 to 2147483647"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        int32_t value = -1;
        const std::string why = kel_slices_refusal(c.answer, 100000, value, status);
        EXPECT_EQ(why, c.why);
        EXPECT_EQ(value, c.value != 0 ? c.value : -1) << "a refused answer leaves the value";
        EXPECT_EQ(status, ST_GOOD_STATUS);
    }
    EXPECT_EQ(kel_slices_refusal("500", 120, error, status), "The answer must be a whole number from 1 to 120");
}

// The count a field's text would answer is the one Return takes, worked out
// with no effect: no warning, no variable set, no continuation line read.
TEST(Media, TextBeingTypedGivesTheCountReturnWouldTake) {
    int32_t status = ST_GOOD_STATUS;
    ST_DEF_SYSTEM(status);
    KEL_SET_MEDIA(1048576, 1000, status);  // CD: 650 slices
    int32_t error = 0;
    IO_SET_VARIABLE("n", 'i', 7, false, 0.0F, 0, "", error, status);
    IO_SET_VARIABLE("s", 's', 0, false, 0.0F, 2, "12", error, status);
    ASSERT_EQ(status, ST_GOOD_STATUS);
    IO_SET_EVALOVERFLOW(true);
    constexpr int32_t offered = 650;
    struct Case {
        const char* text;
        int32_t count;  // 0: none
    };
    const Case cases[] = {
        {"", offered},        {"   ", offered},   {"! only a comment", offered},
        {"5", 5},             {"cd/2", 325},      {" 2 * n ", 14},
        {"n ! seven", 7},     {"s", 12},          {"'40'", 40},
        {"dvd", 1000},        {"2*", 0},          {"(cd", 0},
        {"cd/0", 0},          {"1001", 0},        {"0", 0},
        {"cd*cd*cd*cd", 0},   {"foo", 0},         {"help", 0},
        {"?", 0},             {"Folder", 0},      {"m = 3", 0},
        {"5 &", 0},           {"=5", 0},          {"n >= 3", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        testing::internal::CaptureStdout();
        int32_t value = -1;
        const bool count = kel_slices_typed(c.text, 1000, offered, value, status);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(status, ST_GOOD_STATUS);
        EXPECT_EQ(count, c.count != 0);
        EXPECT_EQ(value, c.count != 0 ? c.count : -1);
        // Return takes the same: the answer translated as a statement, then
        // read as the question reads it. (Not for an assignment, which Return
        // carries out, nor a continuation, which it reads.)
        const std::string_view text = c.text;
        if (text.find('=') != std::string_view::npos || text.ends_with('&')) continue;
        Text<80> answer(text);
        int32_t nchars = SLEN(answer), result = 0;
        testing::internal::CaptureStdout();
        IO_TRANSLATE(nchars, answer, result, status);
        int32_t taken = offered;
        std::string why;
        const int32_t kind = kel_slices_kind(answer.used(), 1000, taken, why, status);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(kind == KEL_ANSWER_COUNT || kind == KEL_ANSWER_OFFERED, count);
        if (count) {
            EXPECT_EQ(taken, value);
        }
    }
    EXPECT_EQ(IO_VAR_NUMBER("m", status), 0) << "the assignment was carried out";
    EXPECT_FALSE(IO_INQ_EVALQUIET());
}

// --slices DVD on a volume whose slices make the media differ: all five
// slices fit a DVD, so one piece holds the whole volume byte for byte.
TEST_F(CutTest, SlicesNamedByMedium) {
    const kel_test::BigScratch big(dir);
    const fs::path volume = kel_test::make_media_volume(big.path, 5);
    const RunResult r = cut(volume, {"--slices", "DVD"});
    EXPECT_EQ(r.exit_status, 0) << r.out;
    EXPECT_NE(r.out.find("      Number of sub-volumes =   1\n"), std::string::npos) << r.out;
    expect_pieces(volume, kel_test::kMediaNx, kel_test::kMediaNy, {5});
}

namespace {

// Runs kel_cut with `args` in `cwd` (HOME there too, no DISPLAY), its
// standard output a pseudo-terminal (raw: no line-end translation) or a
// pipe; returns everything it printed there.
std::string run_attached(const std::vector<std::string>& args, const fs::path& cwd, bool terminal) {
    int fds[2] = {-1, -1};
    int reader = -1;
    pid_t pid = -1;
    if (terminal) {
        termios raw{};
        cfmakeraw(&raw);
        pid = forkpty(&reader, nullptr, &raw, nullptr);
    } else {
        if (pipe(fds) != 0) return "";
        pid = fork();
        reader = fds[0];
    }
    if (pid == 0) {
        if (!terminal) {
            dup2(fds[1], STDOUT_FILENO);
            close(fds[0]);
            close(fds[1]);
        }
        kel_test::exec_in(args, cwd, cwd);
    }
    if (!terminal) close(fds[1]);
    std::string out;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(reader, buffer, sizeof buffer);
        if (n > 0) out.append(buffer, static_cast<size_t>(n));
        else if (n < 0 && errno == EINTR) continue;
        else break;  // end of the pipe, or EIO once the terminal's last writer is gone
    }
    close(reader);
    waitpid(pid, nullptr, 0);
    return out;
}

}  // namespace

// Progress is a status line on a terminal only: rewritten in place, erased
// before every other line and at the end; into a pipe the lines are exactly
// those of a run without progress.
TEST_F(CutTest, ProgressLineOnATerminalOnly) {
    const fs::path volume = make_volume(512, 512, 200);
    const std::vector<std::string> args = {program("kel_cut"), "--batch", volume.string(), "--slices", "50"};
    std::string want = kBanner + info_block(512, 512, 200, " 1048576", "  650") + "      Number of sub-volumes =   4\n";
    for (int k = 1; k <= 4; ++k) want += writing(volume, k);
    want += complete(volume, 4, 200LL << 20);

    EXPECT_EQ(run_attached(args, dir, false), want);
    expect_pieces(volume, 512, 512, {50, 50, 50, 50});
    for (int k = 1; k <= 4; ++k) {
        fs::remove(piece_path(volume, k));
        fs::remove(piece_path(volume, k).string() + ".info");
    }

    const std::string shown = run_attached(args, dir, true);
    EXPECT_NE(shown.find("\rWriting sub-volume 1 of 4: 0.0 Mbyte of 200.0 Mbyte\033[K"), std::string::npos)
        << shown;
    // Every status line starts with a carriage return and ends by erasing the
    // rest of the line; it is erased ("\r\033[K") before the next line and
    // at the end. Without them the output is the pipe's.
    std::string lines;
    size_t shown_lines = 0;
    for (size_t i = 0; i < shown.size();) {
        if (shown[i] == '\r') {
            const size_t end = shown.find("\033[K", i);
            ASSERT_NE(end, std::string::npos) << "status line not ended";
            if (end > i + 1) {
                ++shown_lines;
                EXPECT_EQ(shown.compare(i + 1, 19, "Writing sub-volume "), 0) << shown.substr(i, end - i);
                // The next thing on the terminal rewrites or erases it.
                EXPECT_EQ(shown.compare(end + 3, 1, "\r"), 0) << "not erased: " << shown.substr(i, end + 3 - i);
            }
            i = end + 3;
        } else {
            lines += shown[i++];
        }
    }
    EXPECT_EQ(lines, want);
    EXPECT_GE(shown_lines, 1u);
    expect_pieces(volume, 512, 512, {50, 50, 50, 50});
}

// A cut into fewer pieces than an earlier one: refused headless, naming the
// earlier files, unless --replace; replacing removes the whole earlier set
// (its higher pieces, info files and headers too) before anything is written.
TEST_F(CutTest, AnEarlierSetIsReplacedWholeOrNotAtAll) {
    const fs::path volume = make_volume(4, 3, 10);
    ASSERT_EQ(cut(volume, {"--slices", "2", "--nrrd", "int"}).exit_status, 0);
    write_text(dir / "data_0007.vol.info", "left by a cut long ago\n");
    const std::string before = slurp(piece_path(volume, 5));

    RunResult r = cut(volume, {"--slices", "5"});
    EXPECT_EQ(r.exit_status, 1) << r.out;
    EXPECT_NE(r.out.find("ERROR: An earlier cut left 16 files of these sub-volumes: " + (dir / "data").string() +
                         "_*.vol\n       " + (dir / "data_0001.nhdr").string() + "\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("       and 11 more\n       Nothing was written. Give --replace to replace the whole "
                         "earlier set\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("INFO: Writing"), std::string::npos) << r.out;
    EXPECT_EQ(slurp(piece_path(volume, 5)), before);

    r = cut(volume, {"--slices", "5", "--replace"});
    EXPECT_EQ(r.exit_status, 0) << r.out;
    EXPECT_NE(r.out.find("INFO: The earlier sub-volumes were replaced: 16 files removed\n" + writing(volume, 1)),
              std::string::npos)
        << r.out;
    expect_pieces(volume, 4, 3, {5, 5});
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().starts_with("data_")) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"data_0001.vol", "data_0001.vol.info", "data_0002.vol",
                                              "data_0002.vol.info"}));
    EXPECT_FALSE(fs::exists(dir / ".data.kel_lock")) << "the lock goes with the cut";
}

// One cut at a time per set: a second cut of the same piece names, here of
// data.raw beside data.vol, is refused while the first runs, naming it.
TEST_F(CutTest, TwoCutsOfOneSetAtOnce) {
    // The first cut is held inside its second piece.
    const fs::path volume = make_volume(8, 4, 8);
    const int64_t slice = 8 * 4 * 4;
    kel_test::HeldRun first({"--batch", volume.string(), "--slices", "4"}, dir, home, 5 * slice);
    ASSERT_TRUE(first.wait_for(dir / "data_0002.vol")) << first.output();

    const fs::path other = make_volume(8, 4, 8, "data.raw");
    for (const std::vector<std::string>& more : {std::vector<std::string>{}, {"--replace"}}) {
        RunResult r = cut(other, more);
        EXPECT_EQ(r.exit_status, 1) << r.out;
        EXPECT_NE(r.out.find("ERROR: Another cut of these sub-volumes is running (kel_cut process " +
                             std::to_string(first.pid) + "): " + (dir / "data").string() + "_*.vol\n"),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(r.out.find("INFO: Writing"), std::string::npos) << r.out;
    }
    // The first cut goes on undisturbed and ends whole.
    first.release();
    EXPECT_EQ(first.wait(), 0) << first.output();
    expect_pieces(volume, 8, 4, {4, 4});
    // And then the other volume is cut, replacing it when asked to.
    EXPECT_EQ(cut(other, {"--replace"}).exit_status, 0);
}

// A piece counts only once it, its info file and its header are on the
// disk: each is synced before it is closed, and the folder after the set.
// --output: the pieces and the files beside them go into the folder named,
// nothing beside the volume; a folder that cannot take them is named with
// the system's reason before anything is written.
TEST_F(CutTest, OutputFolder) {
    const fs::path volume = make_volume(2, 2, 10);
    fs::create_directories(dir / "out");
    RunResult r = cut("data.vol", {"--slices", "4", "--output", "out", "--nrrd", "int"});
    ASSERT_EQ(r.exit_status, 0) << r.out;
    EXPECT_NE(r.out.find("INFO: Writing out/data_0003.vol\n"
                         "INFO: Cut complete: 3 sub-volumes, 160 bytes, in " + fs::canonical(dir / "out").string() + "\n"),
              std::string::npos)
        << r.out;
    const std::string bytes = slurp(volume);
    const int counts[] = {4, 4, 2};
    for (int k = 1; k <= 3; ++k) {
        const fs::path piece = dir / "out" / ("data_000" + std::to_string(k) + ".vol");
        EXPECT_TRUE(slurp(piece) == bytes.substr(static_cast<size_t>(k - 1) * 64, counts[k - 1] * 16)) << piece;
        EXPECT_EQ(kel_test::info_head(piece.string() + ".info"), info_lines(2, 2, counts[k - 1]));
    }
    EXPECT_FALSE(fs::exists(dir / "out" / "data_0004.vol"));
    EXPECT_TRUE(fs::exists(dir / "out" / "data_0003.nhdr"));
    // The volume's own header would name it from another folder: not written.
    EXPECT_FALSE(fs::exists(dir / "data.nhdr"));
    EXPECT_FALSE(fs::exists(dir / "out" / "data.nhdr"));
    EXPECT_FALSE(fs::exists(dir / "data_0001.vol"));

    struct Case {
        std::string folder, reason;
    };
    const Case refused[] = {{"missing", "No such file or directory"}, {"data.vol", "Not a directory"}};
    for (const Case& c : refused) {
        SCOPED_TRACE(c.folder);
        r = cut(volume, {"--output", c.folder});
        EXPECT_EQ(r.exit_status, 1) << r.out;
        EXPECT_NE(r.out.find("ERROR: The sub-volumes cannot be written into the folder " + c.folder + "/ (" +
                             c.reason + ")\n"),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(r.out.find("Number of sub-volumes"), std::string::npos) << r.out;
    }
    const RunResult bad = run({program("kel_cut"), "--batch", volume.string(), "--output"}, dir, home);
    EXPECT_EQ(bad.exit_status, 2);
    EXPECT_NE(bad.err.find("--output needs a FOLDER"), std::string::npos) << bad.err;
}

// As a user who may not write beside the volume (a shared, read-only
// folder): the cut is refused before anything is written, naming the folder
// and the system's reason; with --output into a folder of theirs it is made.
TEST_F(CutTest, OutputFolderAsAnotherUser) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run the program as the unprivileged user nobody";
    const fs::path shared = dir / "shared", mine = dir / "mine", prog = dir / "prog";
    fs::create_directories(shared);
    fs::create_directories(mine);
    fs::create_directories(prog);
    const RunResult made = run({program("kel_cut_sample"), shared.string(), "2", "2", "10"}, dir, home);
    ASSERT_EQ(made.exit_status, 0);
    fs::copy_file(program("kel_cut"), prog / "kel_cut");
    ASSERT_EQ(std::system(("chmod 755 '" + dir.string() + "' '" + shared.string() + "' '" + prog.string() +
                           "' && chmod a+r '" + shared.string() + "'/* && chown 65534:65534 '" + mine.string() +
                           "' '" + home.string() + "'")
                              .c_str()),
              0);
    auto as_nobody = [&](const std::vector<std::string>& more) {
        std::string cmd = "cd '" + dir.string() + "' && HOME='" + home.string() +
                          "' ASAN_OPTIONS=detect_leaks=0 setpriv --reuid=65534 --regid=65534 --clear-groups '" +
                          (prog / "kel_cut").string() + "' --batch shared/data.vol";
        for (const std::string& m : more) cmd += " '" + m + "'";
        const fs::path out = dir / "nobody.out";
        const int rc = std::system((cmd + " > '" + out.string() + "' 2>&1").c_str());
        return std::make_pair(WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, slurp(out));
    };
    auto [rc, out] = as_nobody({});
    EXPECT_EQ(rc, 1) << out;
    EXPECT_NE(out.find("ERROR: The sub-volumes cannot be written into the folder shared/ (Permission denied)\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("Number of sub-volumes"), std::string::npos) << out;
    std::tie(rc, out) = as_nobody({"--output", "mine"});
    EXPECT_EQ(rc, 0) << out;
    EXPECT_TRUE(slurp(mine / "data_0001.vol") == slurp(shared / "data.vol"));
    EXPECT_EQ(kel_test::info_head(mine / "data_0001.vol.info"), info_lines(2, 2, 10));
    std::tie(rc, out) = as_nobody({"--output", "shared"});
    EXPECT_EQ(rc, 1) << out;
    EXPECT_NE(out.find("Permission denied"), std::string::npos) << out;
}

TEST_F(CutTest, EveryFileOfTheSetAndItsFolderAreSynced) {
    if (std::system("command -v strace >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
    const fs::path volume = make_volume(4, 3, 10);
    const fs::path trace = dir / "trace.txt";
    // The leak check cannot run under a tracer; the trace is what is tested.
    const RunResult r = run({"/usr/bin/env", "ASAN_OPTIONS=detect_leaks=0", "strace", "-f", "-e",
                             "trace=openat,fdatasync,fsync,rename,renameat2,link", "-o",
                             trace.string(), program("kel_cut"), "--batch", volume.string(), "--slices", "3",
                             "--nrrd", "float"},
                            dir, home);
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    // Which file each descriptor is, as the trace opens them.
    std::map<std::string, std::string> fd_file;
    std::map<std::string, int> synced;
    std::istringstream lines(slurp(trace));
    // The volume's header is written under a temporary name and renamed:
    // its sync is that of the file renamed to it.
    std::string temp_synced;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("rename") != std::string::npos && line.find("/data.nhdr\"") != std::string::npos &&
            !temp_synced.empty())
            ++synced["data.nhdr"];
        const size_t open_at = line.find("openat(AT_FDCWD, \"");
        const size_t eq = line.rfind(") = ");
        if (open_at != std::string::npos && eq != std::string::npos) {
            const size_t start = open_at + 18, end = line.find('"', start);
            std::string path = line.substr(start, end - start);
            while (path.size() > 1 && path.ends_with('/')) path.pop_back();
            fd_file[line.substr(eq + 4)] = fs::path(path).filename().string();
        }
        for (const char* call : {"fdatasync(", "fsync("}) {
            const size_t at = line.find(call);
            if (at == std::string::npos) continue;
            const size_t a = at + std::strlen(call), b = line.find(')', a);
            const std::string& file = fd_file[line.substr(a, b - a)];
            ++synced[file];
            if (file.starts_with(".kel_cut.save.")) temp_synced = file;
        }
    }
    for (int k = 1; k <= 4; ++k) {
        const std::string piece = piece_path(volume, k).filename().string();
        EXPECT_EQ(synced[piece], 1) << piece;
        EXPECT_EQ(synced[piece + ".info"], 1) << piece;
        EXPECT_EQ(synced[piece.substr(0, piece.size() - 4) + ".nhdr"], 1) << piece;
    }
    EXPECT_EQ(synced["data.nhdr"], 1);
    EXPECT_GE(synced[dir.filename().string()] + synced["."], 1) << "the folder after the set";
}

// A warning of the file layer on a terminal starts on a line of its own: the
// status line shown before it is erased first.
TEST_F(CutTest, StatusLineIsErasedBeforeAWarningOfTheFileLayer) {
    // The volume holds two slices and half of the third of the four its
    // info file gives; it is read through the slice buffer, whose short
    // read the file layer warns of. Its second slice comes slowly, as from
    // a slow disk, long enough for the status line to be drawn after it.
    const fs::path volume = dir / "data.vol";
    const int slice = 64 * 64 * 4;
    write_text(volume, std::string(slice * 5 / 2, 'v'));
    write_text(dir / "data.vol.info", info_lines(64, 64, 4));
    const fs::path release = dir / "release";
    setenv("KEL_CUT_NO_KERNEL_COPY", "1", 1);
    setenv("KEL_FAULT_HOLD_AT", std::to_string(slice).c_str(), 1);
    setenv("KEL_FAULT_HOLD_UNTIL", release.c_str(), 1);
    std::thread slow_disk([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        write_text(release, "");
    });
    const std::string shown =
        run_attached({program("kel_cut_faults"), "--batch", volume.string(), "--slices", "4"}, dir, true);
    slow_disk.join();
    for (const char* name : {"KEL_CUT_NO_KERNEL_COPY", "KEL_FAULT_HOLD_AT", "KEL_FAULT_HOLD_UNTIL"}) unsetenv(name);
    const size_t at = shown.find("WARNING: 8192 bytes input instead of 16384 requested\n");
    ASSERT_NE(at, std::string::npos) << shown;
    const size_t status_line = shown.rfind("\rWriting sub-volume 1 of 1", at);
    ASSERT_NE(status_line, std::string::npos) << shown;
    ASSERT_GT(status_line, shown.find("INFO: Writing")) << "a status line is up when the slice falls short";
    EXPECT_EQ(shown.substr(at - 4, 4), "\r\033[K") << shown;
}
