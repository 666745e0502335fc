// A set that proves itself: every piece records its place in the set, so
// the receiver finds a piece missing (last ones too), a piece of another cut
// or a set cut short without a manifest; runs killed at any moment leave no
// file that looks whole; the volume's own info lines travel with the pieces.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>

#include "app/kel.h"
#include "support/kel_run.h"
#include "support/shell.h"

using kel_test::program;
using kel_test::RunResult;
using kel_test::slurp;
namespace fs = std::filesystem;

namespace {

class SetTest : public kel_test::TempDirTest {
protected:
    RunResult kel(const fs::path& cwd, const std::vector<std::string>& args) {
        std::vector<std::string> all = {program("kel_cut")};
        all.insert(all.end(), args.begin(), args.end());
        return kel_test::run(all, cwd, home);
    }
    static std::vector<std::string> errors(const std::string& out) {
        std::vector<std::string> lines;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);)
            if (line.starts_with("ERROR:")) lines.push_back(line);
        return lines;
    }
    // sha256sum of every file of the set (and the volume's header) in `folder`.
    static std::string sums(const fs::path& folder) {
        return kel_test::shell("cd '" + folder.string() + "' && sha256sum data_* data.sha256 data.nhdr").out;
    }
    static std::vector<std::string> names(const fs::path& folder) {
        std::vector<std::string> all;
        for (const auto& e : fs::directory_iterator(folder)) all.push_back(e.path().filename().string());
        std::sort(all.begin(), all.end());
        return all;
    }
    // The reference: data.vol (8 x 4 values, 10 slices) cut whole in
    // dir/ref with `options`; a copy of the volume in dir/s.
    const std::vector<std::string> options = {"--slices", "3", "--checksums", "--nrrd", "int"};
    std::vector<std::string> cut_args() {
        std::vector<std::string> a = {"--batch", "data.vol"};
        a.insert(a.end(), options.begin(), options.end());
        return a;
    }
    fs::path ref, s;
    void make_sets() {
        ref = dir / "ref";
        s = dir / "s";
        kel_test::make_sample(ref, 8, 4, 10, "data.vol", home);
        ASSERT_EQ(kel(ref, cut_args()).exit_status, 0);
        fs::create_directories(s);
        fs::copy_file(ref / "data.vol", s / "data.vol");
        fs::copy_file(ref / "data.vol.info", s / "data.vol.info");
    }
    void expect_resume_gives_the_whole_set() {
        std::vector<std::string> args = cut_args();
        args.push_back("--resume");
        const RunResult r = kel(s, args);
        EXPECT_EQ(r.exit_status, 0) << r.out;
        EXPECT_EQ(sums(s), sums(ref)) << r.out;
        EXPECT_FALSE(fs::exists(s / ".data.kel_lock"));
    }
};

// The last piece lost (no manifest): join and verify name it and its
// slices; resume makes the set again, equal to the uninterrupted cut.
TEST_F(SetTest, ALostLastPieceIsFoundWithoutAManifest) {
    make_sets();
    ASSERT_EQ(kel(s, {"--batch", "data.vol", "--slices", "3", "--nrrd", "int"}).exit_status, 0);
    for (const char* f : {"data_0004.vol", "data_0004.vol.info", "data_0004.nhdr"}) fs::remove(s / f);
    const std::string line = "ERROR: Sub-volume data_0004.vol (slices 10 to 10) is missing: the set has 4 pieces";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--join", "data_0001.vol", "--output", "joined.vol"},
          std::vector<std::string>{"--verify", "data.vol"}}) {
        SCOPED_TRACE(args[0]);
        const RunResult r = kel(s, args);
        EXPECT_EQ(r.exit_status, 1) << r.out;
        EXPECT_EQ(errors(r.out), std::vector<std::string>{line}) << r.out;
        EXPECT_FALSE(fs::exists(s / "joined.vol"));
    }
    expect_resume_gives_the_whole_set();
}

// A cut killed between pieces (SIGKILL: no end routine runs) leaves a set
// its pieces show to be short: join refuses it naming the piece; resume
// completes it.
TEST_F(SetTest, ACutKilledBetweenPiecesIsRefusedAndResumed) {
    make_sets();
    {
        kel_test::HeldRun held(cut_args(), s, home, 6 * 128);
        ASSERT_TRUE(held.wait_for(s / "data_0003.vol")) << held.output();
        kill(held.pid, SIGKILL);
        EXPECT_EQ(held.wait(), 128 + SIGKILL);
    }
    ASSERT_TRUE(fs::exists(s / "data_0002.vol.info"));
    const RunResult r = kel(s, {"--join", "data_0002.vol", "--output", "joined.vol"});
    EXPECT_EQ(r.exit_status, 1) << r.out;
    ASSERT_EQ(errors(r.out).size(), 1u) << r.out;
    EXPECT_NE(errors(r.out)[0].find("data_0003.vol"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(s / "joined.vol"));
    expect_resume_gives_the_whole_set();
}

// A piece of another cut of the same name and shape (another volume) among
// the pieces is refused; so is a set whose pieces record no set at all only
// with a warning, since an earlier version wrote no record.
TEST_F(SetTest, APieceOfAnotherCutIsRefused) {
    make_sets();
    const fs::path other = dir / "other";
    kel_test::make_sample(other, 8, 4, 10, "data.vol", home);
    std::string bytes = slurp(other / "data.vol");
    std::reverse(bytes.begin(), bytes.end());
    fs::remove(other / "data.vol");
    write_text(other / "data.vol", bytes);
    ASSERT_EQ(kel(other, {"--batch", "data.vol", "--slices", "3"}).exit_status, 0);
    fs::remove(ref / "data.sha256");
    for (const char* f : {"data_0002.vol", "data_0002.vol.info"}) {
        fs::remove(ref / f);
        fs::copy_file(other / f, ref / f);
    }
    RunResult r = kel(ref, {"--join", "data_0001.vol", "--output", "joined.vol"});
    EXPECT_EQ(r.exit_status, 1) << r.out;
    ASSERT_EQ(errors(r.out).size(), 1u) << r.out;
    EXPECT_TRUE(errors(r.out)[0].starts_with("ERROR: Sub-volume data_0002.vol belongs to another cut than "
                                             "data_0001.vol (set "))
        << r.out;

    // Pieces without records (as an earlier version wrote them) still join.
    for (int k = 1; k <= 4; ++k) {
        const fs::path info = other / ("data_000" + std::to_string(k) + ".vol.info");
        const std::string head = kel_test::info_head(info);
        fs::remove(info);
        write_text(info, head);
    }
    r = kel(other, {"--join", "data_0001.vol", "--output", "joined.vol"});
    EXPECT_EQ(r.exit_status, 0) << r.out;
    EXPECT_NE(r.out.find("WARNING: The sub-volumes carry no record of their set"), std::string::npos) << r.out;
    EXPECT_EQ(slurp(other / "joined.vol"), bytes);
}

// A join killed in the middle of its copy leaves no file under the volume's
// name; the next join removes what it left and succeeds. A name of the set
// itself is refused as the join's output.
TEST_F(SetTest, AKilledJoinLeavesNoVolume) {
    make_sets();
    fs::remove(ref / "data.vol");
    fs::remove(ref / "data.vol.info");
    fs::remove(ref / "data.nhdr");
    {
        kel_test::HeldRun held({"--join", "data_0002.vol"}, ref, home, 200);
        ASSERT_TRUE(held.wait_for(home / ".held_out")) << held.output();
        // Held inside the first piece's copy: its temporary file is there.
        bool writing = false;
        for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
             !writing && std::chrono::steady_clock::now() < until;) {
            for (const std::string& n : names(ref)) writing = writing || n.starts_with(".kel_cut.save.");
            if (!writing) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_TRUE(writing) << held.output();
        kill(held.pid, SIGKILL);
        held.wait();
    }
    EXPECT_FALSE(fs::exists(ref / "data.vol"));
    EXPECT_FALSE(fs::exists(ref / "data.vol.info"));
    RunResult r = kel(ref, {"--join", "data_0002.vol", "--output", "data_0005.vol"});
    EXPECT_EQ(r.exit_status, 1) << r.out;
    EXPECT_NE(r.out.find("ERROR: The volume data_0005.vol would be a file of the set it is joined from"),
              std::string::npos)
        << r.out;
    r = kel(ref, {"--join", "data_0002.vol"});
    EXPECT_EQ(r.exit_status, 0) << r.out;
    EXPECT_NE(r.out.find("INFO: Removed 1 temporary file an interrupted run left in"), std::string::npos) << r.out;
    EXPECT_EQ(slurp(ref / "data.vol"), slurp(s / "data.vol"));
    for (const std::string& n : names(ref)) EXPECT_FALSE(n.starts_with(".kel_cut.save.")) << n;
}

// SIGTERM while the set's closing files are written (the volume's header,
// then the manifest) ends the run through the cut's end: its ERROR line, no
// empty or half file, no lock; resume writes them and the set equals the
// uninterrupted cut.
TEST_F(SetTest, ASignalWhileTheClosingFilesAreWrittenEndsCleanly) {
    if (!kel_test::have_program("strace")) GTEST_SKIP() << "skipped: strace is not installed";
    make_sets();
    for (const char* when : {"1", "2"}) {
        SCOPED_TRACE(when);
        for (const std::string& n : names(s))
            if (n != "data.vol" && n != "data.vol.info") fs::remove(s / n);
        std::string command = "cd '" + s.string() + "' && HOME='" + home.string() +
                              "' strace -f -o /dev/null -e trace=renameat2 -e inject=renameat2:signal=SIGTERM:when=" +
                              when + " '" + program("kel_cut") + "'";
        for (const std::string& a : cut_args()) command += " '" + a + "'";
        const kel_test::ShellResult r = kel_test::shell(command);
        EXPECT_EQ(r.exit_status, 143) << r.out;
        EXPECT_NE(r.out.find("ERROR: Cut interrupted by SIGTERM: no incomplete sub-volume, last complete "
                             "sub-volume data_0004.vol"),
                  std::string::npos)
            << r.out;
        EXPECT_FALSE(fs::exists(s / ".data.kel_lock"));
        for (const std::string& n : names(s)) {
            EXPECT_FALSE(n.starts_with(".kel_cut.save.")) << n;
            EXPECT_GT(fs::file_size(s / n), 0u) << n;
        }
        expect_resume_gives_the_whole_set();
    }
}

// The volume's own info lines (comments, keywords the program does not
// use) go into every piece's info file and back into the joined volume's.
// A volume longer than its info file verifies as far as it was cut.
TEST_F(SetTest, TheVolumesOwnInfoLinesTravelWithThePieces) {
    const fs::path v = kel_test::make_sample(dir, 8, 4, 5, "data.vol", home);
    const std::string extra = "! scanner run 12\nVOXEL_SIZE = 0.0125\nENERGY_KEV = 80\n";
    const std::string info = slurp(dir / "data.vol.info") + extra;
    fs::remove(dir / "data.vol.info");
    write_text(dir / "data.vol.info", info);
    std::string bytes = slurp(v);
    fs::resize_file(v, bytes.size() + 100);
    RunResult r = kel(dir, {"--batch", "data.vol", "--slices", "2"});
    ASSERT_EQ(r.exit_status, 0) << r.out;
    for (int k = 1; k <= 3; ++k) {
        const std::string piece = slurp(dir / ("data_000" + std::to_string(k) + ".vol.info"));
        EXPECT_NE(piece.find("\n" + extra), std::string::npos) << piece;
    }
    r = kel(dir, {"--verify", "data.vol"});
    EXPECT_EQ(r.exit_status, 0) << r.out;
    EXPECT_NE(r.out.find("The last 100 bytes were not cut and are not compared"), std::string::npos) << r.out;
    fs::create_directory(dir / "back");
    r = kel(dir, {"--join", "data_0003.vol", "--output", "back"});
    ASSERT_EQ(r.exit_status, 0) << r.out;
    EXPECT_EQ(slurp(dir / "back/data.vol.info"), info);
    EXPECT_EQ(slurp(dir / "back/data.vol"), bytes);
}

// Above 9999 pieces every piece number has as many digits as the last, so
// the shell's order of the names is the pieces' order: the pieces joined by
// cat are the volume. The join finds the set by those names.
TEST_F(SetTest, MoreThan9999PiecesKeepTheShellsOrder) {
    // On a tmpfs where there is one: 20,000 syncs cost nothing there.
    fs::path where = dir;
    char tmpl[] = "/dev/shm/kel_set_XXXXXX";
    if (fs::is_directory("/dev/shm") && mkdtemp(tmpl) != nullptr) where = tmpl;
    kel_test::make_sample(where, 1, 1, 10001, "data.vol", home);
    RunResult r = kel(where, {"--batch", "data.vol", "--slices", "1"});
    ASSERT_EQ(r.exit_status, 0) << r.out.substr(r.out.size() > 2000 ? r.out.size() - 2000 : 0);
    EXPECT_TRUE(fs::exists(where / "data_00001.vol"));
    EXPECT_TRUE(fs::exists(where / "data_10001.vol"));
    EXPECT_FALSE(fs::exists(where / "data_0001.vol"));
    EXPECT_EQ(kel_test::shell("cd '" + where.string() + "' && cat data_*.vol | cmp - data.vol").exit_status, 0);
    fs::create_directory(where / "back");
    r = kel(where, {"--join", "data_00002.vol", "--output", "back"});
    EXPECT_EQ(r.exit_status, 0) << r.out.substr(r.out.size() > 2000 ? r.out.size() - 2000 : 0);
    EXPECT_EQ(slurp(where / "back/data.vol"), slurp(where / "data.vol"));
    if (where != dir) fs::remove_all(where);
}

// The one reading of a piece's name the cut, the set finder and the join
// share: the stem runs to the last "_", four digits or more follow, and a
// number of more than ten digits or above 2147483647 is none (its file is
// still a file of the set, which a new cut must not leave behind).
TEST(PieceName, OneParseForCutSetAndJoin) {
    struct Case {
        const char* name;
        bool parsed;
        const char* stem;
        int64_t number;
        const char* kind;
        int32_t width;
    };
    const Case cases[] = {
        {"data_0001.vol", true, "data", 1, ".vol", 0},
        {"a_b_0012.vol.info", true, "a_b", 12, ".vol.info", 0},
        {"dir/x_0003.nhdr", true, "dir/x", 3, ".nhdr", 0},
        {"x_00010000.vol", true, "x", 10000, ".vol", 8},
        {"x_12345.vol", true, "x", 12345, ".vol", 0},
        {"x_2147483647.vol", true, "x", 2147483647, ".vol", 0},
        {"x_2147483648.vol", true, "x", 0, ".vol", 0},
        {"x_00000000001.vol", true, "x", 0, ".vol", 11},
        {"x_0000.vol", true, "x", 0, ".vol", 0},
        {"x_123.vol", false, "", 0, "", 0},
        {"x_0001x.vol", true, "x", 1, "x.vol", 0},
        {"x.vol", false, "", 0, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KelPieceName p;
        ASSERT_EQ(kel_parse_piece_name(c.name, p), c.parsed);
        EXPECT_EQ(p.stem, c.stem);
        EXPECT_EQ(p.number, c.number);
        EXPECT_EQ(p.kind, c.kind);
        EXPECT_EQ(p.set_width(), c.width);
    }
    EXPECT_TRUE(kel_is_set_name("x_00000000001.vol", "x"));
    EXPECT_TRUE(kel_is_set_name("x.sha256", "x"));
    EXPECT_FALSE(kel_is_set_name("x_0001x.vol", "x"));
    EXPECT_FALSE(kel_is_set_name("x_y_0001.vol", "x"));
}

}  // namespace
