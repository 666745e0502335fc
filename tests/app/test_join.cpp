// Getting the volume back: kel_cut --join puts a cut set together again
// (checked whole first, nothing left behind when it refuses or fails),
// --verify compares a set with its volume and names the first differing
// slice, and --batch --resume finishes an interrupted cut with the pieces
// an uninterrupted one writes. The results are judged by cmp and sha256sum.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <sstream>
#include <map>
#include <thread>

#include "support/kel_run.h"
#include "support/scratch_fs.h"

using kel_test::program;
using kel_test::run;
using kel_test::RunResult;
using kel_test::ScratchFs;
using kel_test::slurp;
namespace fs = std::filesystem;

namespace {

class JoinTest : public kel_test::TempDirTest {
protected:
    fs::path make_volume(const fs::path& folder, int nx, int ny, int nz, const std::string& name = "data.vol") {
        return kel_test::make_sample(folder, nx, ny, nz, name, home);
    }
    // kel_cut with `args`, run in `cwd`.
    RunResult kel(const fs::path& cwd, std::vector<std::string> args) {
        args.insert(args.begin(), program("kel_cut"));
        return run(args, cwd, home);
    }
    static std::string info_lines(int nx, int ny, int nz) { return kel_info_text(nx, ny, nz); }
    // Every file of `folder` (hidden ones too) with its bytes.
    static std::map<std::string, std::string> files(const fs::path& folder) {
        std::map<std::string, std::string> all;
        for (const auto& e : fs::directory_iterator(folder))
            all[e.path().filename().string()] = fs::is_regular_file(e.path()) ? slurp(e.path()) : "(not a file)";
        return all;
    }
    // The ERROR lines of a run's output.
    static std::vector<std::string> errors(const std::string& out) {
        std::vector<std::string> lines;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);)
            if (line.starts_with("ERROR: ")) lines.push_back(line);
        return lines;
    }
    static int sh(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()); }
    void interrupted_cut_resumes(const fs::path& root);
};

// Cut with checksums, the volume removed, then joined from any piece or
// info file: the volume comes back byte for byte (cmp) with its info file,
// beside the pieces, into a folder or under a name of its own.
TEST_F(JoinTest, CutThenJoinGivesTheVolumeBack) {
    const fs::path s = dir / "s";
    const fs::path volume = make_volume(s, 8, 4, 10);
    ASSERT_EQ(kel(s, {"--batch", "data.vol", "--slices", "3", "--checksums"}).exit_status, 0);
    fs::rename(volume, dir / "original.vol");
    fs::remove(s / "data.vol.info");

    RunResult r = kel(s, {"--join", "data_0003.vol.info"});
    ASSERT_EQ(r.exit_status, 0) << r.out;
    EXPECT_EQ(sh("cmp '" + volume.string() + "' '" + (dir / "original.vol").string() + "'"), 0);
    EXPECT_EQ(slurp(s / "data.vol.info"), info_lines(8, 4, 10));
    EXPECT_NE(r.out.find("INFO: 4 sub-volumes, data_0001.vol to data_0004.vol: slices of 8 * 4 pixels, 10 slices\n"
                         "INFO: Checking the sub-volumes against data.sha256\n"
                         "INFO: Writing data.vol\n"
                         "INFO: Join complete: 4 sub-volumes, 1280 bytes, into " +
                         fs::canonical(s).string() + "/data.vol\n"),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(errors(r.out).empty()) << r.out;
    EXPECT_FALSE(fs::exists(s / ".data.kel_lock"));

    // A volume there is never written over, nor is it touched.
    const auto before = files(s);
    r = kel(s, {"--join", "data_0001.vol"});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(errors(r.out), std::vector<std::string>{"ERROR: The volume data.vol exists already; the join writes "
                                                       "no file over it"})
        << r.out;
    EXPECT_EQ(files(s), before);

    // Into a folder, and under another name; an info file that gives the
    // same dimensions (the one the volume had) is kept.
    fs::create_directories(dir / "out");
    for (const std::string& out : {std::string("../out"), std::string("../out/whole.raw")}) {
        SCOPED_TRACE(out);
        r = kel(s, {"--join", (s / "data_0004.vol").string(), "--output", out});
        ASSERT_EQ(r.exit_status, 0) << r.out;
        const fs::path joined = out.ends_with(".raw") ? dir / "out/whole.raw" : dir / "out/data.vol";
        EXPECT_EQ(sh("cmp '" + joined.string() + "' '" + (dir / "original.vol").string() + "'"), 0);
        EXPECT_EQ(slurp(joined.string() + ".info"), info_lines(8, 4, 10));
    }
    fs::remove(volume);
    write_text(s / "kept.vol.info", info_lines(8, 4, 10));
    r = kel(s, {"--join", "data_0001.vol", "--output", "kept.vol"});
    ASSERT_EQ(r.exit_status, 0) << r.out;
    EXPECT_NE(r.out.find("INFO: The info file kept.vol.info there gives these dimensions; it is kept\n"),
              std::string::npos);
    EXPECT_EQ(sh("cmp '" + (s / "kept.vol").string() + "' '" + (dir / "original.vol").string() + "'"), 0);
}

// Every join that must fail: exit status 1, one ERROR line naming the piece
// and what is wrong, and not one file more or less in the folder.
// A join or verification has nothing to remember: the user's defaults file
// is neither made nor written, whether the run succeeds or is refused; the
// cut before them keeps its volume there.
TEST_F(JoinTest, JoinAndVerifyLeaveTheDefaultsFileAlone) {
    const fs::path s = dir / "s";
    make_volume(s, 8, 4, 10);
    const fs::path defaults = home / ".kel_cut.def";
    fs::remove(defaults);
    ASSERT_EQ(kel(s, {"--batch", "data.vol", "--slices", "3"}).exit_status, 0);
    ASSERT_TRUE(fs::exists(defaults)) << "the cut remembers its volume";
    fs::remove(defaults);
    struct Case {
        std::vector<std::string> args;
        int exit_status;
    };
    const Case runs[] = {{{"--verify", "data.vol"}, 0},
                         {{"--verify", "missing.vol"}, 1},
                         {{"--join", "data_0002.vol", "--output", "joined.vol"}, 0},
                         {{"--join", "nothing_0001.vol"}, 1}};
    for (const Case& c : runs) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const RunResult r = kel(s, c.args);
        EXPECT_EQ(r.exit_status, c.exit_status) << r.out;
        EXPECT_NE(r.out.find("WELCOME to KEL_CUT"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("STATUS:") != std::string::npos, c.exit_status != 0) << r.out;
        EXPECT_FALSE(fs::exists(defaults)) << r.out;
    }
}

TEST_F(JoinTest, JoinsThatMustFailLeaveNothing) {
    struct Case {
        const char* name;
        std::vector<std::string> cut;  // options of the cut beside --slices 3
        std::function<void(const fs::path&)> spoil;
        std::string error;
    };
    auto flip = [](const fs::path& p, long at) {
        std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
        f.seekg(at);
        const char c = static_cast<char>(f.get() ^ 0x01);
        f.seekp(at);
        f.put(c);
    };
    const std::vector<Case> cases = {
        {"a piece missing", {}, [](const fs::path& s) { fs::remove(s / "data_0002.vol"); },
         "ERROR: Sub-volume data_0002.vol (slices 4 to 6) is missing: the set has 4 pieces"},
        {"the first piece missing", {},
         [](const fs::path& s) {
             fs::remove(s / "data_0001.vol");
             fs::remove(s / "data_0001.vol.info");
         },
         "ERROR: Sub-volume data_0001.vol (slices 1 to 3) is missing: the set has 4 pieces"},
        {"the last piece missing, no manifest", {},
         [](const fs::path& s) {
             fs::remove(s / "data_0004.vol");
             fs::remove(s / "data_0004.vol.info");
         },
         "ERROR: Sub-volume data_0004.vol (slices 10 to 10) is missing: the set has 4 pieces"},
        {"an info file missing", {}, [](const fs::path& s) { fs::remove(s / "data_0003.vol.info"); },
         "ERROR: Sub-volume data_0003.vol has no info file data_0003.vol.info"},
        {"a piece one slice short", {}, [](const fs::path& s) { fs::resize_file(s / "data_0002.vol", 2 * 128); },
         "ERROR: Sub-volume data_0002.vol holds 256 bytes; its info file gives 3 slices of 128 bytes, 384 bytes"},
        {"an info file with another NUM_X", {},
         [](const fs::path& s) {
             std::ofstream(s / "data_0003.vol.info") << info_lines(4, 8, 3);
         },
         "ERROR: Sub-volume data_0003.vol has slices of 4 * 8 pixels (NUM_X, NUM_Y of its info file), "
         "sub-volume data_0001.vol of 8 * 4"},
        {"a changed byte, the manifest there", {"--checksums"},
         [&](const fs::path& s) { flip(s / "data_0002.vol", 200); },
         "ERROR: Sub-volume data_0002.vol does not match its checksum in data.sha256"},
        {"a changed info file, the manifest there", {"--checksums"},
         [](const fs::path& s) {
             std::ofstream(s / "data_0002.vol.info", std::ios::app) << "! changed\n";
         },
         "ERROR: The info file data_0002.vol.info does not match its checksum in data.sha256"},
        {"another value type", {"--nrrd", "int"},
         [](const fs::path& s) {
             std::string h = slurp(s / "data_0003.nhdr");
             h.replace(h.find("type: int"), 9, "type: float");
             std::ofstream(s / "data_0003.nhdr") << h;
         },
         "ERROR: Sub-volume data_0003.vol holds values of type float (its NRRD header), sub-volume data_0001.vol "
         "of type int"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path s = dir / "case";
        fs::remove_all(s);
        make_volume(s, 8, 4, 10);
        std::vector<std::string> args = {"--batch", "data.vol", "--slices", "3"};
        args.insert(args.end(), c.cut.begin(), c.cut.end());
        ASSERT_EQ(kel(s, args).exit_status, 0);
        fs::remove(s / "data.vol");
        fs::remove(s / "data.vol.info");
        fs::remove(s / "data.nhdr");
        c.spoil(s);
        const auto before = files(s);
        const RunResult r = kel(s, {"--join", "data_0001.vol.info"});
        EXPECT_EQ(r.exit_status, 1) << r.out;
        EXPECT_EQ(errors(r.out), std::vector<std::string>{c.error}) << r.out;
        // The status report gives the class of the cause: a file that is not
        // there, or files that do not agree.
        const bool absent = std::string(c.name).find("missing") != std::string::npos;
        EXPECT_NE(r.out.find(absent ? "Failed to open file" : "Bad data in file input"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find(absent ? "Bad data in file input" : "Failed to open file"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("INFO: Writing"), std::string::npos) << r.out;
        EXPECT_EQ(files(s), before) << "nothing written, nothing removed";
    }
}

// Join and verify take the set's lock for reading: while a cut holds it,
// both refuse, naming the cut and the set, and write nothing. Without it
// each names the pieces it found, one piece by its name alone.
TEST_F(JoinTest, JoinAndVerifyWaitForNoCutAndNameTheSet) {
    const fs::path s = dir / "s";
    make_volume(s, 8, 4, 10);
    ASSERT_EQ(kel(s, {"--batch", "data.vol", "--slices", "3", "--checksums"}).exit_status, 0);
    fs::create_directories(s / "out");
    const std::vector<std::string> join = {"--join", "data_0002.vol", "--output", "out"};
    const std::vector<std::string> verify = {"--verify", "data.vol"};
    {
        const int lock = open((s / ".data.kel_lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(lock, 0);
        ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
        const std::string holder = "kel_cut process 4242\n";
        ASSERT_EQ(write(lock, holder.data(), holder.size()), ssize_t(holder.size()));
        const auto before = files(s);
        for (const auto& args : {join, verify}) {
            SCOPED_TRACE(args[0]);
            const RunResult r = kel(s, args);
            EXPECT_EQ(r.exit_status, 1) << r.out;
            EXPECT_EQ(errors(r.out),
                      std::vector<std::string>{"ERROR: Another cut of these sub-volumes is running (kel_cut process "
                                               "4242): data_*.vol"})
                << r.out;
            EXPECT_NE(r.out.find("Failed to open file"), std::string::npos) << r.out;
            EXPECT_EQ(r.out.find("INFO: 4 sub-volumes"), std::string::npos) << r.out;
            EXPECT_EQ(r.out.find("INFO: Verifying"), std::string::npos) << r.out;
            EXPECT_EQ(files(s), before);
            EXPECT_TRUE(fs::is_empty(s / "out"));
        }
        close(lock);
    }
    RunResult r = kel(s, verify);
    EXPECT_EQ(r.exit_status, 0) << r.out;
    EXPECT_NE(r.out.find("INFO: Verifying 4 sub-volumes, data_0001.vol to data_0004.vol, against data.vol and "
                         "data.sha256\n"),
              std::string::npos)
        << r.out;

    // One piece, no manifest.
    const fs::path one = dir / "one";
    make_volume(one, 8, 4, 10);
    ASSERT_EQ(kel(one, {"--batch", "data.vol", "--slices", "10"}).exit_status, 0);
    r = kel(one, {"--verify", "data.vol"});
    EXPECT_EQ(r.exit_status, 0) << r.out;
    EXPECT_NE(r.out.find("INFO: Verifying 1 sub-volume, data_0001.vol, against data.vol\n"), std::string::npos)
        << r.out;
    fs::create_directories(one / "out");
    r = kel(one, {"--join", "data_0001.vol", "--output", "out"});
    EXPECT_EQ(r.exit_status, 0) << r.out;
    EXPECT_NE(r.out.find("INFO: 1 sub-volume, data_0001.vol: slices of 8 * 4 pixels, 10 slices\n"),
              std::string::npos)
        << r.out;
}

// A join that fails while writing (a full disk) removes the volume through
// the cut's end routine, naming it.
TEST_F(JoinTest, AJoinEndedEarlyRemovesItsVolume) {
    ScratchFs scratch;
    const fs::path t = dir / "t";
    const std::string why = scratch.mount_tmpfs(t, 256);
    if (!why.empty()) GTEST_SKIP() << why;
    const fs::path s = dir / "s";
    make_volume(s, 64, 64, 40);  // 16 KiB slices, 640 KiB in all
    ASSERT_EQ(kel(s, {"--batch", "data.vol", "--slices", "16"}).exit_status, 0);
    const RunResult r = kel(s, {"--join", "data_0001.vol", "--output", t.string()});
    EXPECT_EQ(r.exit_status, 1) << r.out;
    const std::string joined = (t / "data.vol").string();
    EXPECT_EQ(errors(r.out), std::vector<std::string>{"ERROR: Join ended, writing " + joined +
                                                      " failed (No space left on device): incomplete volume " +
                                                      joined + " removed"})
        << r.out;
    EXPECT_TRUE(fs::is_empty(t));
}

// A piece that cannot be read past a bad sector (kel_cut_faults): the join
// names the slice and the piece it hit, as a read failure, whichever call
// of the file layer reports it: the copy itself (read/write path), or a
// later copy, the sync or the close of the volume (copies the kernel made
// in runs); nothing is left behind.
TEST_F(JoinTest, AnUnreadablePieceIsAReadFailureNamingIt) {
    const fs::path s = dir / "s";
    make_volume(s, 8, 4, 10);  // 128-byte slices
    struct Case {
        const char* name;
        const char* slices;  // of the cut
        bool kernel;
    };
    const Case cases[] = {
        {"pieces of 3 slices, kernel copies", "3", true},
        {"one piece of 10 slices, kernel copies", "10", true},
        {"pieces of 3 slices, read and write", "3", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& e : fs::directory_iterator(s))
            if (e.path().filename().string().starts_with("data_")) fs::remove(e.path());
        ASSERT_EQ(kel(s, {"--batch", "data.vol", "--slices", c.slices}).exit_status, 0);
        const fs::path out = dir / "out";
        fs::remove_all(out);
        fs::create_directories(out);
        setenv("KEL_FAULT_READ_AT", "300", 1);  // every piece, from within its slice 3
        if (!c.kernel) setenv("KEL_CUT_NO_KERNEL_COPY", "1", 1);
        const RunResult r = run({program("kel_cut_faults"), "--join", "data_0001.vol", "--output", out.string()}, s,
                                home);
        unsetenv("KEL_FAULT_READ_AT");
        unsetenv("KEL_CUT_NO_KERNEL_COPY");
        EXPECT_EQ(r.exit_status, 1) << r.out;
        const std::string joined = (out / "data.vol").string();
        EXPECT_EQ(errors(r.out),
                  std::vector<std::string>{"ERROR: Join ended, slice 3 of sub-volume data_0001.vol could not be read "
                                           "(Input/output error): incomplete volume " +
                                           joined + " removed"})
            << r.out;
        EXPECT_NE(r.out.find("Read from file failed"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("Write to output file failed"), std::string::npos) << r.out;
        EXPECT_TRUE(fs::is_empty(out));
    }
}

// A piece or the volume that cannot be read past a bad sector while
// --verify or --resume compares them (kel_cut_faults, the fault on that one
// file): one ERROR line names the file and the slice the read hit, the run
// ends with a failure, and the resume removes and writes nothing (the
// complete set stays as it was, byte for byte).
TEST_F(JoinTest, AReadFaultInVerifyOrResumeNamesPieceAndSlice) {
    const fs::path s = dir / "s";
    make_volume(s, 8, 4, 10);  // 128-byte slices, pieces of 384 bytes
    ASSERT_EQ(kel(s, {"--batch", "data.vol", "--slices", "3", "--checksums"}).exit_status, 0);
    const auto before = files(s);
    struct Case {
        const char* option;
        const char* file;  // the file that cannot be read
        const char* at;    // from this byte on
        std::string error;
    };
    const std::string resume_ends = "; the resume ends, no sub-volume was removed";
    const Case cases[] = {
        {"--verify", "data_0002.vol", "200",
         "ERROR: Sub-volume data_0002.vol cannot be read in its slice 2 (Input/output error)"},
        {"--verify", "data.vol", "700",
         "ERROR: The volume file data.vol cannot be read in its slice 6, compared with slice 3 of sub-volume "
         "data_0002.vol (Input/output error)"},
        {"--resume", "data_0003.vol", "300",
         "ERROR: Sub-volume data_0003.vol cannot be read in its slice 3 (Input/output error)" + resume_ends},
        {"--resume", "data.vol", "700",
         "ERROR: The volume file data.vol cannot be read in its slice 6, compared with slice 3 of sub-volume "
         "data_0002.vol (Input/output error)" + resume_ends},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " " + c.file);
        std::vector<std::string> args{program("kel_cut_faults")};
        if (std::string(c.option) == "--verify")
            args.insert(args.end(), {"--verify", "data.vol"});
        else
            args.insert(args.end(), {"--batch", "data.vol", "--slices", "3", "--checksums", "--resume"});
        setenv("KEL_FAULT_READ_FILE", c.file, 1);
        setenv("KEL_FAULT_READ_AT", c.at, 1);
        const RunResult r = run(args, s, home);
        unsetenv("KEL_FAULT_READ_FILE");
        unsetenv("KEL_FAULT_READ_AT");
        EXPECT_NE(r.exit_status, 0) << r.out;
        EXPECT_EQ(errors(r.out), std::vector<std::string>{c.error}) << r.out;
        EXPECT_EQ(files(s), before);
    }
    // A name with a blank is quoted, so that where it ends is plain.
    make_volume(s, 8, 4, 10, "my data.vol");
    ASSERT_EQ(kel(s, {"--batch", "my data.vol", "--slices", "3"}).exit_status, 0);
    setenv("KEL_FAULT_READ_FILE", "my data_0001.vol", 1);
    setenv("KEL_FAULT_READ_AT", "0", 1);
    RunResult quoted = run({program("kel_cut_faults"), "--verify", "my data.vol"}, s, home);
    unsetenv("KEL_FAULT_READ_FILE");
    unsetenv("KEL_FAULT_READ_AT");
    EXPECT_EQ(quoted.exit_status, 1) << quoted.out;
    EXPECT_EQ(errors(quoted.out), std::vector<std::string>{"ERROR: Sub-volume 'my data_0001.vol' cannot be read in "
                                                           "its slice 1 (Input/output error)"})
        << quoted.out;
    for (const auto& e : fs::directory_iterator(s))
        if (e.path().filename().string().starts_with("my data")) fs::remove(e.path());

    // Without the fault both pass, and the resume keeps every piece.
    EXPECT_EQ(kel(s, {"--verify", "data.vol"}).exit_status, 0);
    const RunResult r = kel(s, {"--batch", "data.vol", "--slices", "3", "--checksums", "--resume"});
    EXPECT_EQ(r.exit_status, 0) << r.out;
    EXPECT_NE(r.out.find("INFO: All 4 sub-volumes are complete and match the volume"), std::string::npos) << r.out;
    EXPECT_EQ(files(s), before);
}

// A resumed cut keeps a piece only when it is the file this cut writes:
// a piece cut short, an info file changed or a NRRD header this cut does
// not write makes it and the pieces after it be cut again, with the reason
// in one line, and the set ends as a whole cut writes it.
TEST_F(JoinTest, AResumeCutsAgainWhatThisCutDoesNotWrite) {
    const fs::path s = dir / "s";
    make_volume(s, 8, 4, 10);  // pieces of 3 slices, 384 bytes
    const std::vector<std::string> cut = {"--batch", "data.vol", "--slices", "3"};
    ASSERT_EQ(kel(s, cut).exit_status, 0);
    const auto whole = files(s);
    struct Case {
        const char* name;
        std::function<void()> spoil;
        std::string reason;
    };
    const Case cases[] = {
        {"cut short", [&] { fs::resize_file(s / "data_0002.vol", 300); }, "it holds 300 bytes, not 384"},
        {"info file changed",
         [&] { write_text(s / "data_0002.vol.info", slurp(s / "data_0002.vol.info") + "NOTE = x\n"); },
         "the info file data_0002.vol.info is not the one this cut writes (NUM_Z = 3, piece 2 of 4)"},
        {"a header beside it", [&] { write_text(s / "data_0002.nhdr", "NRRD0004\n"); },
         "it has a NRRD header data_0002.nhdr this cut does not write"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.spoil();
        std::vector<std::string> args = cut;
        args.push_back("--resume");
        const RunResult r = kel(s, args);
        EXPECT_EQ(r.exit_status, 0) << r.out;
        EXPECT_NE(r.out.find("INFO: Sub-volume data_0002.vol is not kept: " + c.reason + "\n"), std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find("the cut goes on with data_0002.vol"), std::string::npos) << r.out;
        EXPECT_EQ(files(s), whole);
    }
}

// Verify: a set equal to its volume passes; otherwise the first differing
// piece and slice, a digest the manifest does not hold, or the slices
// missing are named, with exit status 1.
TEST_F(JoinTest, VerifyNamesTheFirstDifference) {
    const fs::path s = dir / "s";
    const fs::path volume = make_volume(s, 8, 4, 10);
    ASSERT_EQ(kel(s, {"--batch", "data.vol", "--slices", "3", "--checksums"}).exit_status, 0);
    RunResult r = kel(s, {"--verify", "data.vol"});
    EXPECT_EQ(r.exit_status, 0) << r.out;
    EXPECT_NE(r.out.find("INFO: Verified: 4 sub-volumes, 1280 bytes, equal to the volume " +
                         fs::canonical(volume).string() + " and to their checksums\n"),
              std::string::npos)
        << r.out;

    // Slices 2 and 3 of the third piece changed: slice 2 is named, slice 8
    // of the volume; so it is without the manifest.
    const std::string third = slurp(s / "data_0003.vol");
    std::string changed = third;
    changed[128 + 17] ^= 0x40;
    changed[256 + 3] ^= 0x40;
    write_text(s / "data_0003.vol", changed);
    const std::string differs =
        "ERROR: Sub-volume data_0003.vol differs from the volume in its slice 2 (slice 8 of the volume)";
    r = kel(s, {"--verify", "data.vol"});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(errors(r.out), std::vector<std::string>{differs}) << r.out;
    const std::string manifest = slurp(s / "data.sha256");
    fs::remove(s / "data.sha256");
    r = kel(s, {"--verify", "data.vol"});
    EXPECT_EQ(errors(r.out), std::vector<std::string>{differs}) << r.out;
    write_text(s / "data_0003.vol", third);
    EXPECT_EQ(kel(s, {"--verify", "data.vol"}).exit_status, 0);

    // A manifest that holds another digest for an equal piece.
    std::string other = manifest;
    const size_t line = other.find("  data_0002.vol\n");
    ASSERT_NE(line, std::string::npos);
    other[line - 1] = other[line - 1] == '0' ? '1' : '0';
    write_text(s / "data.sha256", other);
    r = kel(s, {"--verify", "data.vol"});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(errors(r.out), std::vector<std::string>{"ERROR: Sub-volume data_0002.vol equals the volume but does "
                                                       "not match its checksum in data.sha256"})
        << r.out;
    fs::remove(s / "data.sha256");

    // The last piece gone: the set is not whole.
    fs::remove(s / "data_0004.vol");
    fs::remove(s / "data_0004.vol.info");
    r = kel(s, {"--verify", "data.vol"});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(errors(r.out),
              std::vector<std::string>{"ERROR: Sub-volume data_0004.vol (slices 10 to 10) is missing: the set has 4 pieces"})
        << r.out;

    // The set in another folder: --output names it.
    fs::create_directories(dir / "out");
    ASSERT_EQ(kel(s, {"--batch", "data.vol", "--slices", "4", "--output", "../out"}).exit_status, 0);
    EXPECT_EQ(kel(s, {"--verify", "data.vol", "--output", "../out"}).exit_status, 0);
}

// A cut interrupted by SIGINT once its first piece is complete (it reads
// the volume from a pipe that holds it inside the second), then resumed:
// the first piece is kept as it is, the rest cut, and every file of the set
// is the one an uninterrupted cut writes (sha256sum of both sets). A piece
// spoiled afterwards is found and cut again.
TEST_F(JoinTest, InterruptedCutResumesToTheSamePieces) { interrupted_cut_resumes(dir); }

// The same on XFS with reflinks, where the pieces share the volume's blocks.
TEST_F(JoinTest, InterruptedCutResumesOnXfs) {
    ScratchFs scratch;
    const fs::path x = dir / "x";
    const std::string why = scratch.mount_xfs(dir / "xfs.img", x, 400);
    if (!why.empty()) GTEST_SKIP() << why;
    interrupted_cut_resumes(x);
}

// Pieces on a read-only file system (a disc) are joined elsewhere without
// the set's lock, which cannot be made there.
TEST_F(JoinTest, PiecesOnAReadOnlyDiscAreJoined) {
    ScratchFs scratch;
    const fs::path t = dir / "t";
    const std::string why = scratch.mount_tmpfs(t, 1024);
    if (!why.empty()) GTEST_SKIP() << why;
    const fs::path volume = make_volume(t, 8, 4, 10);
    ASSERT_EQ(kel(t, {"--batch", "data.vol", "--slices", "3", "--checksums"}).exit_status, 0);
    fs::copy_file(volume, dir / "original.vol");
    ASSERT_EQ(sh("mount -o remount,ro '" + t.string() + "'"), 0);
    fs::create_directories(dir / "out");
    const RunResult r = kel(dir, {"--join", (t / "data_0002.vol").string(), "--output", "out"});
    EXPECT_EQ(r.exit_status, 0) << r.out;
    EXPECT_EQ(sh("cmp '" + (dir / "out/data.vol").string() + "' '" + (dir / "original.vol").string() + "'"), 0);
}

void JoinTest::interrupted_cut_resumes(const fs::path& root) {
    const fs::path ref = root / "ref", s = root / "s";
    const fs::path volume = make_volume(ref, 8, 4, 11);
    const std::vector<std::string> options = {"--slices", "3", "--checksums", "--nrrd", "int"};
    std::vector<std::string> args = {"--batch", "data.vol"};
    args.insert(args.end(), options.begin(), options.end());
    ASSERT_EQ(kel(ref, args).exit_status, 0);

    // The same cut held inside its second piece (after four slices) and
    // interrupted there.
    fs::create_directories(s);
    fs::copy_file(volume, s / "data.vol");
    fs::copy_file(ref / "data.vol.info", s / "data.vol.info");
    {
        kel_test::HeldRun held(args, s, home, 4 * 128);
        ASSERT_TRUE(held.wait_for(s / "data_0002.vol")) << held.output();
        kill(held.pid, SIGINT);
        EXPECT_EQ(held.wait(), 130) << held.output();
        EXPECT_NE(held.output().find("ERROR: Cut interrupted by SIGINT: incomplete sub-volume data_0002.vol "
                                     "removed, last complete sub-volume data_0001.vol\n"),
                  std::string::npos)
            << held.output();
    }
    EXPECT_FALSE(fs::exists(s / "data_0002.vol"));
    EXPECT_FALSE(fs::exists(s / "data.sha256"));

    // The cut resumed.
    struct stat kept {};
    ASSERT_EQ(stat((s / "data_0001.vol").c_str(), &kept), 0);
    args.push_back("--resume");
    RunResult r = kel(s, args);
    ASSERT_EQ(r.exit_status, 0) << r.out;
    EXPECT_NE(r.out.find("INFO: Sub-volume data_0001.vol is complete and matches the volume; the cut goes on with "
                         "data_0002.vol\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("INFO: Writing data_0001.vol"), std::string::npos) << r.out;
    struct stat now {};
    ASSERT_EQ(stat((s / "data_0001.vol").c_str(), &now), 0);
    EXPECT_EQ(now.st_ino, kept.st_ino) << "the complete piece is kept, not written again";
    auto sha = [&](const fs::path& folder) {
        const std::string cmd = "cd '" + folder.string() + "' && sha256sum data_* data.sha256 data.nhdr > '" +
                                (dir / "sums.txt").string() + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        return slurp(dir / "sums.txt");
    };
    const std::string want = sha(ref);
    EXPECT_EQ(sha(s), want);
    EXPECT_EQ(sh("cd '" + s.string() + "' && sha256sum -c data.sha256"), 0);

    // A spoiled third piece: the first two are kept, the rest cut again.
    std::string third = slurp(s / "data_0003.vol");
    third[200] ^= 0x10;
    fs::remove(s / "data_0003.vol");
    write_text(s / "data_0003.vol", third);
    r = kel(s, args);
    ASSERT_EQ(r.exit_status, 0) << r.out;
    EXPECT_NE(r.out.find("INFO: Sub-volume data_0003.vol is not kept: it differs from the volume in its slice 2\n"
                         "INFO: Sub-volumes data_0001.vol to data_0002.vol are complete and match the volume; the "
                         "cut goes on with data_0003.vol\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(sha(s), want);
}

// On XFS with reflinks the joined volume shares the pieces' blocks, which
// share the original's: joining adds next to no space.
TEST_F(JoinTest, JoinSharesBlocksOnXfs) {
    ScratchFs scratch;
    const fs::path x = dir / "x";
    const std::string why = scratch.mount_xfs(dir / "xfs.img", x, 400);
    if (!why.empty()) GTEST_SKIP() << why;
    const fs::path volume = make_volume(x, 512, 512, 100);  // 100 MiB
    ASSERT_EQ(kel(x, {"--batch", "data.vol", "--slices", "30"}).exit_status, 0);
    fs::copy_file(volume, dir / "original.vol");
    fs::remove(volume);
    fs::remove(volume.string() + ".info");
    sync();
    const long long before = scratch.used_bytes();
    const RunResult r = kel(x, {"--join", "data_0001.vol"});
    ASSERT_EQ(r.exit_status, 0) << r.out;
    sync();
    EXPECT_LT(scratch.used_bytes() - before, (100ll << 20) / 100) << "bytes the joined volume adds";
    EXPECT_EQ(sh("cmp '" + volume.string() + "' '" + (dir / "original.vol").string() + "'"), 0);
    EXPECT_EQ(kel(x, {"--verify", "data.vol"}).exit_status, 0);
}

// Runs kel_cut attached to a terminal and returns what it wrote there.
std::string run_on_terminal(const std::vector<std::string>& args, const fs::path& cwd) {
    int reader = -1;
    termios raw{};
    cfmakeraw(&raw);
    const pid_t pid = forkpty(&reader, nullptr, &raw, nullptr);
    if (pid == 0) {
        if (chdir(cwd.c_str()) != 0) _exit(127);
        setenv("HOME", cwd.c_str(), 1);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    std::string out;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(reader, buffer, sizeof buffer);
        if (n > 0) out.append(buffer, static_cast<size_t>(n));
        else if (n < 0 && errno == EINTR) continue;
        else break;
    }
    close(reader);
    waitpid(pid, nullptr, 0);
    return out;
}

// On a terminal the join and the verification show their progress as the
// cut does; into a file nothing of it.
TEST_F(JoinTest, ProgressOnATerminal) {
    const fs::path s = dir / "s";
    make_volume(s, 8, 4, 10);
    ASSERT_EQ(kel(s, {"--batch", "data.vol", "--slices", "3", "--checksums"}).exit_status, 0);
    std::string shown = run_on_terminal({program("kel_cut"), "--verify", "data.vol"}, s);
    EXPECT_NE(shown.find("\rChecking sub-volume 1 of 4: 0.0 Mbyte of 0.0 Mbyte\033[K"), std::string::npos) << shown;
    shown = run_on_terminal({program("kel_cut"), "--join", "data_0001.vol", "--output", "joined.vol"}, s);
    EXPECT_NE(shown.find("\rWriting sub-volume 1 of 4: 0.0 Mbyte of 0.0 Mbyte\033[K"), std::string::npos) << shown;
    EXPECT_EQ(kel(s, {"--verify", "data.vol"}).out.find("sub-volume 1 of"), std::string::npos);
}

TEST_F(JoinTest, CommandLines) {
    struct Case {
        std::vector<std::string> args;
        const char* err_has;
    };
    const std::vector<Case> cases = {
        {{"--join"}, "--join needs a PIECE"},
        {{"--verify"}, "--verify needs a VOLUME_FILE"},
        {{"--join", "data_0001.vol", "--slices", "3"}, "--join takes no option but --output"},
        {{"--verify", "data.vol", "--checksums"}, "--verify takes no option but --output"},
        {{"--join", "data_0001.vol", "--verify", "data.vol"}, "--join and --verify go alone"},
        {{"--resume"}, "--resume goes with --batch"},
    };
    for (const Case& c : cases) {
        const RunResult r = kel(dir, c.args);
        EXPECT_EQ(r.exit_status, 2) << c.err_has;
        EXPECT_NE(r.err.find(c.err_has), std::string::npos) << r.err;
    }
    const RunResult r = kel(dir, {"--join", "data.vol"});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(errors(r.out),
              std::vector<std::string>{"ERROR: data.vol is no sub-volume: its name is not BASE_NNNN.vol, "
                                       "BASE_NNNN.vol.info, BASE_NNNN.nhdr or BASE_NNNN.mhd"});
    const RunResult help = kel(dir, {"--help"});
    for (const char* option : {"--join PIECE [--output PATH]", "--verify VOLUME_FILE", "--resume"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
}

}  // namespace
