// The program as a whole: the graphical run without a window (the banner,
// the graphics warning, exit status 1, no defaults file written), the
// command line (every word known or refused, --NAME=VALUE), and the check
// that standard output received what the run wrote on it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>

#include "app/kel.h"
#include "io/io.h"
#include "support/kel_run.h"

TEST(Program, NoWindowEndsWithTheGraphicsWarning) {
    char tmpl[] = "/tmp/kel_prog_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    setenv("HOME", tmpl, 1);
    unsetenv("DISPLAY");
    testing::internal::CaptureStdout();
    const int32_t exit_status = KEL_CUT();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(exit_status, 1);
    // Between the banner and the warning come the lines of the kernel and
    // the window driver saying why the window did not open.
    ASSERT_EQ(out.substr(0, kel_test::kBanner.size()), kel_test::kBanner);
    char name[256] = {};
    ASSERT_EQ(gethostname(name, sizeof name - 1), 0);
    const std::string host = name[0] != '\0' ? name : "localhost";
    const std::string want =
        "WARNING: There was a problem opening the graphics output window. This may be a\n"
        "\t problem of the X-terminal not accepting graphics output from the host\n"
        "\t running KEL_CUT. If this is the case it can be cured by using the xhost\n"
        "         program e.g. if KEL is running on system '" + host + "', then enter:\n"
        "         xhost +" + host + "\n"
        "         on the local machine which is being used as an X-terminal.\n"
        " \n"
        "         If the problem does not seem to be linked to 'xhost' then check that\n"
        "         the \"DISPLAY\" variable is properly defined. You can enter:\n"
        "         printenv DISPLAY\n"
        "         (for users of the \"C\"-shell or \"T\"-shell) to check the current\n"
        "         output destination.\n"
        " \n"
        "         e.g. If the X-terminal is called 'xterminal1' then the \"DISPLAY\" variable\n"
        "         should be set to 'xterminal1:0'. To achieve this enter:\n"
        "         setenv DISPLAY xterminal1:0\n"
        " \n"
        "KEL_CUT exiting owing to lack of graphics\n";
    ASSERT_GE(out.size(), want.size());
    EXPECT_EQ(out.substr(out.size() - want.size()), want);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(tmpl) / ".kel_cut.def"));
    // Before the advice, the cause: no display named.
    const size_t cause = out.find("ERROR: No display is named for the window: DISPLAY is not set\n");
    EXPECT_NE(cause, std::string::npos) << out;
    EXPECT_LT(cause, out.size() - want.size());
    std::filesystem::remove_all(tmpl);
}

// A display named where no X server listens: the line before the advice
// names the display and the system's reason.
TEST(Program, DisplayThatCannotBeReachedIsNamedWithTheReason) {
    char tmpl[] = "/tmp/kel_prog_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    setenv("HOME", tmpl, 1);
    setenv("DISPLAY", ":987", 1);  // no server: no socket of that number
    testing::internal::CaptureStdout();
    const int32_t exit_status = KEL_CUT();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(exit_status, 1);
    const size_t cause = out.find("ERROR: The window cannot be opened on the display \":987\": ");
    ASSERT_NE(cause, std::string::npos) << out;
    const std::string reason = out.substr(cause, out.find('\n', cause) - cause);
    EXPECT_GT(reason.size(), std::string("ERROR: The window cannot be opened on the display \":987\": ").size() + 3)
        << reason;
    EXPECT_LT(cause, out.find("WARNING: There was a problem opening the graphics output window"));
    std::filesystem::remove_all(tmpl);
}

// The program reads no fault settings: they live only in the test build
// kel_cut_faults, which tests and benchmarks run where they need faults.
TEST(Program, TheProgramHoldsNoFaultSettings) {
    const std::string program = kel_test::slurp(kel_test::program("kel_cut"));
    const std::string faulty = kel_test::slurp(kel_test::program("kel_cut_faults"));
    ASSERT_FALSE(program.empty());
    for (const char* name : {"KEL_CUT_NO_KERNEL_COPY", "KEL_FAULT_READ_AT", "KEL_FAULT_WRITE_AT", "KEL_FIO_FAIL"}) {
        EXPECT_EQ(program.find(name), std::string::npos) << name;
        if (std::string(name) != "KEL_FIO_FAIL") {
            EXPECT_NE(faulty.find(name), std::string::npos) << name;
        }
    }
}

namespace {

using kel_test::program;
using kel_test::RunResult;
using kel_test::slurp;
namespace fs = std::filesystem;

// A volume of 7 slices of 4 x 3 values beside its info file, in a
// temporary folder, and kel_cut run there.
class CommandLine : public kel_test::TempDirTest {
protected:
    fs::path volume;
    void SetUp() override {
        TempDirTest::SetUp();
        volume = kel_test::make_sample(dir, 4, 3, 7, "data.vol", home);
    }
    RunResult kel(std::vector<std::string> args) {
        args.insert(args.begin(), program("kel_cut"));
        return kel_test::run(args, dir, home);
    }
    // Every file under the temporary folder with its size (the run's own
    // output and error files excepted).
    std::map<std::string, uintmax_t> files() {
        std::map<std::string, uintmax_t> all;
        for (const auto& e : fs::recursive_directory_iterator(dir)) {
            const std::string name = e.path().filename().string();
            if (name == ".run_out" || name == ".run_err") continue;
            all[e.path().string()] = e.is_regular_file() ? e.file_size() : 0;
        }
        return all;
    }
    // Checks that the pieces data_0001.vol ... in `folder` hold `counts`
    // slices each, with info files to match, and together the volume.
    void expect_pieces(const fs::path& folder, const std::vector<int>& counts) {
        std::string joined;
        for (size_t k = 1; k <= counts.size(); ++k) {
            char name[32];
            std::snprintf(name, sizeof name, "data_%04zu.vol", k);
            const fs::path piece = folder / name;
            SCOPED_TRACE(piece.string());
            ASSERT_TRUE(fs::exists(piece));
            EXPECT_EQ(fs::file_size(piece), static_cast<uintmax_t>(counts[k - 1]) * 4 * 3 * 4);
            EXPECT_EQ(kel_test::info_head(piece.string() + ".info"), kel_info_text(4, 3, counts[k - 1]));
            joined += slurp(piece);
        }
        EXPECT_FALSE(fs::exists(folder / "data_0004.vol"));
        EXPECT_EQ(joined, slurp(volume));
    }
    // kel_cut with `args` and standard output on `out` opened for writing,
    // or, when `out` is empty, on a pipe whose reader has gone, with SIGPIPE
    // ignored (as a parent may leave it) so that the write fails with EPIPE.
    RunResult kel_into(const std::string& out, std::vector<std::string> args) {
        args.insert(args.begin(), program("kel_cut"));
        const fs::path err_file = home / ".run_err";
        const pid_t pid = fork();
        if (pid == 0) {
            int fd = -1;
            if (out.empty()) {
                int p[2];
                if (pipe(p) != 0) _exit(127);
                close(p[0]);
                fd = p[1];
                signal(SIGPIPE, SIG_IGN);
            } else {
                fd = open(out.c_str(), O_WRONLY);
            }
            if (fd < 0 || dup2(fd, 1) != 1 || !freopen(err_file.c_str(), "w", stderr)) _exit(127);
            kel_test::exec_in(args, dir, home);
        }
        RunResult r;
        int wstatus = 0;
        waitpid(pid, &wstatus, 0);
        r.exit_status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
        r.err = slurp(err_file);
        fs::remove(err_file);
        return r;
    }
};

TEST_F(CommandLine, EveryWordItDoesNotKnowIsRefusedInOneLineBeforeAnythingIsDone) {
    const std::string try_line = "Try 'kel_cut --help' for more information.\n";
    struct Case {
        std::vector<std::string> args;
        std::string line;  // the first line of standard error, without "kel_cut: "
    };
    const Case cases[] = {
        {{"--batch", "data.vol", "-slices", "100"}, "unknown option -slices"},
        {{"--batch", "data.vol", "-nrrd", "float"}, "unknown option -nrrd"},
        {{"--batch", "data.vol", "-x"}, "unknown option -x"},
        {{"--batch", "data.vol", "+LNAD"}, "unknown option +LNAD"},
        {{"--batch", "data.vol", "--LAND"}, "unknown option --LAND"},
        {{"--bogus", "--batch", "data.vol"}, "unknown option --bogus"},
        {{"--batch", "data.vol", "--bogus=1"}, "unknown option --bogus=1"},
        {{"--batch", "data.vol", "other.vol"}, "a second VOLUME_FILE other.vol: one volume is cut at a time"},
        {{"--batch", "data.vol", "--batch=other.vol"}, "a second VOLUME_FILE other.vol: one volume is cut at a time"},
        {{"--batch", "data.vol", ""}, "a second VOLUME_FILE '': one volume is cut at a time"},
        {{"--verify", "data.vol", "--verify", "data.vol"}, "--verify given twice: data.vol"},
        {{"--batch", "data.vol", "--checksums=no"}, "--checksums takes no value: --checksums=no"},
        {{"--version=2"}, "--version takes no value: --version=2"},
        // A colour option without its number is warned about when a window
        // opens; without a window it would be lost.
        {{"--batch", "data.vol", "+COLOURSabc"},
         "bad window option +COLOURSabc: the number of colour levels must follow as a whole number"},
        {{"--join", "data_0001.vol", "-col"},
         "bad window option -col: the number of colour levels must follow as a whole number"},
        // A control character is shown, not sent to the terminal.
        {{"--batch", "data.vol", "\x1b]0;x\x07\n"},
         "a second VOLUME_FILE \\x1B]0;x\\x07\\x0A: one volume is cut at a time"},
        // The window run refuses what it does not know as well.
        {{"data.vol"}, "unknown argument data.vol (a volume is cut without a window by --batch VOLUME_FILE)"},
        {{"+LAND", "-slices"}, "unknown option -slices"},
        // The reasons of a known option with a bad value, one line each.
        {{"--batch", "data.vol", "--slices=0"},
         "--slices needs a whole number of 1 or more, or a medium such as DVD or 2*CD"},
        {{"--batch=data.vol", "--nrrd="}, "--nrrd needs the value type: float, int or uint"},
        {{"--slices", "3"}, "--slices goes with --batch"},
    };
    const auto before = files();
    for (const Case& c : cases) {
        std::string label;
        for (const std::string& a : c.args) label += "[" + a + "] ";
        SCOPED_TRACE(label);
        const RunResult r = kel(c.args);
        EXPECT_EQ(r.exit_status, 2);
        EXPECT_EQ(r.err, "kel_cut: " + c.line + "\n" + try_line);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(files(), before);
    }
    // Help asked for is printed whole, on standard output.
    const RunResult help = kel({"--help"});
    EXPECT_EQ(help.exit_status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_NE(help.out.find("Exit status: 0 volume cut"), std::string::npos) << help.out;
}

TEST_F(CommandLine, WindowOptionsAreAcceptedWithoutAWindowAndChangeNothing) {
    const RunResult r = kel({"--batch", "data.vol", "+LAND", "landscape", "-Land", "+COLOURS64", "-col300", "+sums",
                             "--slices", "3"});
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.find("WARNING"), std::string::npos) << r.out;
    expect_pieces(dir, {3, 3, 1});
    EXPECT_TRUE(fs::exists(dir / "data.sha256"));  // +SUMS is the program's own
    // The window run hands them, a colour option without its number too, to
    // the graphics, which warn about that one; here the window cannot open.
    const RunResult window = kel({"+LAND", "+COLOURSabc", "-COL64"});
    EXPECT_EQ(window.exit_status, 1) << window.err;
    EXPECT_EQ(window.err, "");
    EXPECT_NE(window.out.find("WARNING: Bad command line option\n"), std::string::npos) << window.out;
    EXPECT_NE(window.out.find("KEL_CUT exiting owing to lack of graphics"), std::string::npos) << window.out;
}

TEST_F(CommandLine, EveryOptionWithAValueTakesItAfterAnEqualsSign) {
    fs::create_directories(dir / "out");
    RunResult r = kel({"--batch=data.vol", "--slices=3", "--nrrd=int", "--output=out"});
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    expect_pieces(dir / "out", {3, 3, 1});
    EXPECT_NE(slurp(dir / "out" / "data_0003.nhdr").find("sizes: 4 3 1\n"), std::string::npos);
    r = kel({"--verify=data.vol", "--output=out"});
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
    // The value is all that follows the first '=', another '=' included.
    for (const std::string k : {"1", "2", "3"}) {
        fs::copy_file(dir / "out" / ("data_000" + k + ".vol"), dir / "out" / ("a=b_000" + k + ".vol"));
        fs::copy_file(dir / "out" / ("data_000" + k + ".vol.info"), dir / "out" / ("a=b_000" + k + ".vol.info"));
    }
    r = kel({"--join=out/a=b_0001.vol", "--output=back.vol"});
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
    EXPECT_EQ(slurp(dir / "back.vol"), slurp(volume));
    r = kel({"--join=out/data_0001.vol", "--output=whole.vol"});
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
    EXPECT_EQ(slurp(dir / "whole.vol"), slurp(volume));
}

TEST_F(CommandLine, OutputThatDoesNotArriveFailsTheRun) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    const std::string full = "kel_cut: write error: No space left on device\n";
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--version"}, {"--help"}, {"--batch", "data.vol", "--slices", "3"}}) {
        SCOPED_TRACE(args.front());
        const RunResult r = kel_into("/dev/full", args);
        EXPECT_EQ(r.exit_status, 1);
        EXPECT_EQ(r.err, full);
    }
    // The cut itself ran to its end; only its report was lost.
    expect_pieces(dir, {3, 3, 1});
    RunResult r = kel_into("/dev/full", {"--verify", "data.vol"});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, full);
    r = kel_into("", {"--help"});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, "kel_cut: write error: Broken pipe\n");
    // Standard output that takes everything: no complaint.
    r = kel_into("/dev/null", {"--verify", "data.vol"});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.err, "");
}

}  // namespace
