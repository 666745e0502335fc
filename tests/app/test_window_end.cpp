// The window going away under a waiting kel_cut: destroyed by another client,
// its connection killed, the X server stopped. Each time the program must end
// within a second, with exactly one "ERROR: " line and exit status 1 - never
// wait on, nor dump core over, a window that is gone.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

#include "support/kel_run.h"
#include "support/quiet.h"
#include "support/xvfb.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class WindowEnd : public kel_test::TempDirTest {
protected:
    pid_t pid = -1;
    std::string window;
    std::string display;  // the X server the program talks to

    void TearDown() override {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        kel_test::TempDirTest::TearDown();
    }
    int shell(const std::string& cmd) { return std::system(("DISPLAY=" + display + " " + cmd).c_str()); }

    // Starts kel_cut on `display` and waits until its window is up and it
    // waits in the file selection.
    void start(const std::string& on_display, pid_t server = kel_xvfb_pid) {
        display = on_display;
        pid = fork();
        if (pid == 0) {
            if (chdir(dir.c_str()) != 0) _exit(127);
            if (!freopen((dir / "out.txt").c_str(), "w", stdout) || !freopen((dir / "err.txt").c_str(), "w", stderr))
                _exit(127);
            setenv("HOME", home.c_str(), 1);
            setenv("DISPLAY", display.c_str(), 1);
            const std::string prog = kel_test::program("kel_cut");
            execl(prog.c_str(), prog.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        ASSERT_GT(pid, 0);
        window = xvfb_wait_window(display);
        ASSERT_FALSE(window.empty()) << "no window; console:\n" << kel_test::slurp(dir / "out.txt");
        // The file selection drawn, the program waiting for input.
        EXPECT_TRUE(kel_test::wait_quiet(pid, server)) << "the program stays busy";
    }
    // Waits for the program to end; its exit status (128 + signal for a
    // signal), or -1 when it still runs after `limit`.
    int wait_exit(Clock::time_point since, std::chrono::milliseconds limit, std::chrono::milliseconds& took) {
        for (;;) {
            int ws = 0;
            if (waitpid(pid, &ws, WNOHANG) == pid) {
                took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since);
                pid = -1;
                return WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
            }
            if (Clock::now() - since > limit) return -1;
            std::this_thread::sleep_for(5ms);
        }
    }
    // The program ended promptly with exit status 1 and one "ERROR: " line
    // holding `words`.
    void expect_one_error(int code, std::chrono::milliseconds took, const std::string& words) {
        const std::string out = kel_test::slurp(dir / "out.txt");
        EXPECT_EQ(code, 1) << out;
        EXPECT_LE(took.count(), kLimit.count()) << "ms to end";
        size_t errors = 0;
        for (size_t at = out.find("ERROR: "); at != std::string::npos; at = out.find("ERROR: ", at + 1)) ++errors;
        EXPECT_EQ(errors, 1U) << out;
        EXPECT_NE(out.find("ERROR: " + words), std::string::npos) << out;
        // The remembered defaults are untouched: the run never got to its end.
        EXPECT_FALSE(fs::exists(home / ".kel_cut.def"));
    }

#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers' exit checks take their own time on a loaded machine.
    static constexpr std::chrono::milliseconds kLimit{3000};
#else
    static constexpr std::chrono::milliseconds kLimit{1000};
#endif
};

TEST_F(WindowEnd, DestroyedByAnotherClient) {
    start(std::getenv("DISPLAY"));
    ASSERT_EQ(shell("xdotool windowclose " + window), 0);
    const auto since = Clock::now();
    std::chrono::milliseconds took{};
    const int code = wait_exit(since, 20s, took);
    expect_one_error(code, took, "The graphics window was destroyed; the program ends");
}

TEST_F(WindowEnd, ConnectionKilled) {
    start(std::getenv("DISPLAY"));
    ASSERT_EQ(shell("xdotool windowkill " + window), 0);
    const auto since = Clock::now();
    std::chrono::milliseconds took{};
    const int code = wait_exit(since, 20s, took);
    expect_one_error(code, took, "The connection to the window system was lost; the program ends");
}

TEST_F(WindowEnd, ServerStopped) {
    pid_t server = -1;
    const std::string own = xvfb_start(server);
    ASSERT_FALSE(own.empty()) << "a second Xvfb could not be started";
    start(own, server);
    xvfb_stop(server);
    const auto since = Clock::now();
    std::chrono::milliseconds took{};
    const int code = wait_exit(since, 20s, took);
    expect_one_error(code, took, "The connection to the window system was lost; the program ends");
}

}  // namespace
