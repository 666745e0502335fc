// lg_demo in the window on a private X server: the sheet appears with its
// colours where computed, and a real click ends the program.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "examples/lg_demo_sheet.h"
#include "support/demo_window.h"
#include "support/lg_test_util.h"
#include "support/xvfb.h"

namespace {

using demo_window::column;
using demo_window::row;

// Runs the demo as a child process, samples single pixels of its captured window at places
// computed from the demo's own layout constants, then clicks through xdotool and waits for the
// child to exit.
TEST(DemoWindow, SheetAppearsAndAClickEndsIt) {
    const std::string demo = demo_window::program();
    ASSERT_FALSE(demo.empty()) << "KEL_BUILD_DIR is not set";
    lgtest::TempDir dir;
    const pid_t pid = demo_window::start(demo);
    ASSERT_GE(pid, 0);

    using namespace lg_demo;
    // Half a square in from the edge, so the samples hit the middle of each fill.
    const float y = FILL_Y0 + FILL_SIZE / 2;
    Picture screen;
    ASSERT_TRUE(demo_window::wait_for_sheet(dir.path / "screen.ppm", screen)) << "the sheet did not appear";
    const uint32_t fixed[8] = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF};
    for (int k = 0; k < 8; ++k) {
        const float cx = FILL_X0 + static_cast<float>(k) * FILL_STEP + FILL_SIZE / 2;
        EXPECT_EQ(screen.rgb(column(cx), row(y)), fixed[k]) << k;
    }
    // This point is 0.05 from the centre (0.04 across, 0.03 up) and blue, while the centre itself
    // is green.
    EXPECT_EQ(screen.rgb(column(CIRCLE_X - 0.04f), row(CIRCLE_Y + 0.03f)), 0x0000FFu);
    EXPECT_EQ(screen.rgb(column(CIRCLE_X), row(CLIP_Y1 + 0.012f)), 0xFFFFFFu);
    EXPECT_EQ(screen.rgb(column(CIRCLE_X), row(CIRCLE_Y)), 0x00FF00u);

    // A click in the window ends the program.
    ASSERT_EQ(std::system("xdotool mousemove 250 300 click 1"), 0);
    int wstatus = 0;
    pid_t done = 0;
    // waitpid with WNOHANG gives 0 while the child runs, so this waits at most about 400 * 25 ms =
    // 10 s.
    for (int i = 0; i < 400 && done == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        done = waitpid(pid, &wstatus, WNOHANG);
    }
    if (done == 0) {
        // Killed and reaped before failing, so the child does not outlive the test.
        kill(pid, SIGKILL);
        waitpid(pid, &wstatus, 0);
        FAIL() << "lg_demo did not end on the click";
    }
    EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0);
}

}  // namespace
