// The landscape option opens the landscape window: a child process started
// with "-land" opens the graphics on the test's X server and reports the
// workstation it got.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "gs/gs.h"
#include "lg/lg.h"
#include "support/xvfb.h"

namespace {

TEST(LandscapeChild, Report) {
    if (std::getenv("KEL_GS_LANDSCAPE_CHILD") == nullptr) GTEST_SKIP() << "run by LandscapeWindow";
    int32_t st = ST_GOOD_STATUS;
    ST_DEF_SYSTEM(st);
    GS_OPEN_GRAPHICS(st);
    std::printf("RESULT %d %d %g %g %d\n", LG_DB_SYSTEM.num_entries, LG_DB_SYSTEM.wk_type[0], LG_DB_SYSTEM.wk_max_x[0],
                LG_DB_SYSTEM.wk_max_y[0], st == ST_GOOD_STATUS ? 1 : 0);
    GS_CLOSE_GRAPHICS(st);
}

TEST(LandscapeWindow, LandOptionOpensDeviceType12) {
    for (const char* option : {"-land", "portrait-by-default"}) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t pid = fork();
        if (pid == 0) {
            dup2(fds[1], 1);
            close(fds[0]);
            setenv("KEL_GS_LANDSCAPE_CHILD", "1", 1);
            execl("/proc/self/exe", "self", "--gtest_filter=LandscapeChild.Report", option,
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string out;
        char buf[1024];
        ssize_t got;
        while ((got = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(got));
        close(fds[0]);
        waitpid(pid, nullptr, 0);
        int entries = 0;
        int type = 0;
        float max_x = 0;
        float max_y = 0;
        int good = 0;
        const size_t at = out.find("RESULT ");
        ASSERT_NE(at, std::string::npos) << out;
        ASSERT_EQ(std::sscanf(out.c_str() + at, "RESULT %d %d %g %g %d", &entries, &type, &max_x, &max_y, &good), 5);
        EXPECT_EQ(good, 1) << option;
        EXPECT_EQ(entries, 1) << option;
        const bool landscape = std::string(option) == "-land";
        EXPECT_EQ(type, landscape ? GS_DEVICE_LANDSCAPE : GS_DEVICE_PORTRAIT) << option;
        EXPECT_FLOAT_EQ(max_x, landscape ? 1.0F : LG_SHORT_SIDE) << option;
        EXPECT_FLOAT_EQ(max_y, landscape ? LG_SHORT_SIDE : 1.0F) << option;
    }
}

}  // namespace
