// Command-line options of the graphics start-up, seen by a child process
// started with real arguments, and the start-up failing without a display.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "gs/gs.h"
#include "lg/lg.h"

namespace {

// The child: opens the graphics without a workstation and prints the settings.
TEST(OptionsChild, Report) {
    if (std::getenv("KEL_GS_OPTIONS_CHILD") == nullptr) GTEST_SKIP() << "run by the Options tests";
    int32_t st = ST_GOOD_STATUS;
    ST_DEF_SYSTEM(st);
    GS_OPEN_NOTERM(st);
    int32_t format = -1;
    float r[4];
    GS_INQ_WINDOWFORMAT(format, st);
    GS_INQ_GUIREGION(r[0], r[1], r[2], r[3], st);
    std::printf("RESULT %d %d %d %g %g %d\n", format, GS_DB_JCOLOURS.JCOLOURS[0], GS_DB_JCOLOURS.JCOLOURS[1], r[2],
                r[3], st == ST_GOOD_STATUS ? 1 : 0);
}

struct ChildResult {
    int format = -1, j1 = -1, j2 = -1, good = 0;
    float gui_x = 0, gui_y = 0;
    std::string output;
};

ChildResult run_child(const std::vector<std::string>& args) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        setenv("KEL_GS_OPTIONS_CHILD", "1", 1);
        std::vector<char*> argv;
        std::string self = "/proc/self/exe";
        std::string filter = "--gtest_filter=OptionsChild.Report";
        argv.push_back(self.data());
        argv.push_back(filter.data());
        std::vector<std::string> copy = args;
        for (std::string& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv("/proc/self/exe", argv.data());
        _exit(127);
    }
    close(fds[1]);
    ChildResult r;
    char buf[4096];
    ssize_t got;
    while ((got = read(fds[0], buf, sizeof buf)) > 0) r.output.append(buf, static_cast<size_t>(got));
    close(fds[0]);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    const size_t at = r.output.find("RESULT ");
    if (at != std::string::npos) {
        std::istringstream in(r.output.substr(at + 7));
        in >> r.format >> r.j1 >> r.j2 >> r.gui_x >> r.gui_y >> r.good;
    }
    return r;
}

TEST(Options, LandscapeAndColourCounts) {
    struct Case {
        std::vector<std::string> args;
        int format, colours;
        bool warning;
    } cases[] = {
        {{}, 0, 108, false},
        {{"-land"}, 1, 108, false},
        {{"LAND"}, 1, 108, false},
        {{"+LANDSCAPE"}, 1, 108, false},
        {{"-Landscape"}, 1, 108, false},
        {{"LANDS"}, 0, 108, false},
        {{"+colours300"}, 0, 256, false},
        {{"+COL8"}, 0, 16, false},
        {{"-col128", "data.vol"}, 0, 128, false},
        {{"+COLOURSabc"}, 0, 108, true},
    };
    for (const Case& c : cases) {
        std::string label;
        for (const std::string& a : c.args) label += a + " ";
        ChildResult r = run_child(c.args);
        ASSERT_NE(r.output.find("RESULT"), std::string::npos) << label << r.output;
        EXPECT_EQ(r.format, c.format) << label;
        EXPECT_EQ(r.j1, c.colours) << label;
        EXPECT_EQ(r.j2, c.colours == 108 ? 210 : c.colours) << label;
        EXPECT_EQ(r.good, 1) << label;
        EXPECT_EQ(r.output.find("WARNING: Bad command line option") != std::string::npos, c.warning) << label;
        if (c.format == 1) {
            EXPECT_FLOAT_EQ(r.gui_x, 1.0F) << label;
            EXPECT_FLOAT_EQ(r.gui_y, 0.1F) << label;
        } else {
            EXPECT_NEAR(r.gui_x, 0.7071F, 1e-4) << label;
            EXPECT_FLOAT_EQ(r.gui_y, 0.15F) << label;
        }
    }
}

TEST(Options, OnlyTheFirst19ArgumentsAreExamined) {
    // The gtest filter is the first argument after the command name here.
    std::vector<std::string> args(17, "x");
    args.push_back("+COL64");  // argument 19
    args.push_back("-land");   // argument 20: ignored
    ChildResult r = run_child(args);
    EXPECT_EQ(r.j1, 64);
    EXPECT_EQ(r.format, 0);
}

TEST(Startup, WithoutADisplayTheStatusIsBad) {
    unsetenv("DISPLAY");
    int32_t st = ST_GOOD_STATUS;
    ST_DEF_SYSTEM(st);
    GS_OPEN_GRAPHICS(st);
    EXPECT_NE(st, ST_GOOD_STATUS);
    EXPECT_EQ(LG_DB_OPENWK.num_window, 0);
}

TEST(Startup, HostNamesForTheAdvice) {
    int32_t st = ST_GOOD_STATUS;
    Text<64> host;
    Text<64> terminal;
    GS_INQ_HOSTNAMES(host, terminal, st);
    char expected[256] = {};
    gethostname(expected, sizeof expected - 1);
    EXPECT_EQ(host.str(), std::string(expected).substr(0, 64));
    EXPECT_FALSE(terminal.str().empty());
    EXPECT_NE(terminal.str(), host.str());
}

}  // namespace
