// A private X server for window tests. Including this header in a test file
// starts Xvfb on a free display before the first test, points DISPLAY at it
// and stops it after the last (also when the test process dies); a file
// that defines KEL_XVFB_OWN_SERVERS starts its own with xvfb_start; and
// waits for a program's window. No X headers are needed: window tests of any
// library can use it.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>

// Starts Xvfb with one screen of `screen` (width x height x depth) at `dpi`
// dots per inch (0: the server's default); Xvfb picks a free display number
// and writes it to a pipe once it accepts connections. Returns the display
// name (":N") or "" on failure.
inline std::string xvfb_start(pid_t& pid, const std::string& screen = "1280x1024x24", int dpi = 0) {
    int fds[2];
    if (pipe(fds) != 0) return "";
    pid = fork();
    if (pid < 0) return "";
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        close(fds[0]);
        std::string fd = std::to_string(fds[1]);
        const std::string dots = std::to_string(dpi);
        if (dpi > 0)
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-dpi", dots.c_str(),
                   "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
        else
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                   "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) {
        waitpid(pid, nullptr, 0);
        pid = -1;
        return "";
    }
    return ":" + number;
}

inline void xvfb_stop(pid_t& pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

// The id of the window titled `title` on the X server `display` (the one
// in DISPLAY when empty) once it is viewable, asked every 50 ms for up to
// 10 s; "" when none appeared. A window is named before it is mapped, and
// a click or key sent in between goes to the root window and is lost.
inline std::string xvfb_wait_window(const std::string& display = "",
                                    const std::string& title = "Duvov Uzedivoz Window") {
    const std::string cmd =
        (display.empty() ? "" : "DISPLAY=" + display + " ") + "xdotool search --onlyvisible --name '" + title + "' 2>/dev/null";
    for (int i = 0; i < 200; ++i) {
        std::string out;
        if (FILE* p = popen(cmd.c_str(), "r")) {
            char buffer[256];
            size_t n = 0;
            while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
            pclose(p);
        }
        std::string window;
        std::istringstream(out) >> window;
        if (!window.empty()) return window;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return "";
}

// The process id of the server the environment below started (-1 none):
// tests wait for it to be idle (support/quiet.h).
inline pid_t kel_xvfb_pid = -1;

// A test file that starts servers of its own defines KEL_XVFB_OWN_SERVERS
// before including this header.
#ifndef KEL_XVFB_OWN_SERVERS
class XvfbEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        std::string display = xvfb_start(pid_);
        ASSERT_FALSE(display.empty()) << "Xvfb could not be started";
        setenv("DISPLAY", display.c_str(), 1);
        kel_xvfb_pid = pid_;
    }
    void TearDown() override {
        xvfb_stop(pid_);
        kel_xvfb_pid = -1;
    }

private:
    pid_t pid_ = -1;
};

inline ::testing::Environment* const kel_xvfb_environment =
    ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);
#endif
