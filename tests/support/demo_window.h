// lg_demo on the test's X server: started from the build tree, and the
// screen read until its sheet is drawn, for the tests of the demo's window.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "examples/lg_demo_sheet.h"
#include "support/picture.h"

namespace demo_window {

// Pixel of a page point in the portrait window (500 x 707, at the screen's
// top left): one page unit is 707 pixels, rows count down from the top.
inline int column(float px) { return static_cast<int>(px * 707.0f); }
inline int row(float py) { return 707 - static_cast<int>(py * 707.0f); }

// The lg_demo of the build tree named by KEL_BUILD_DIR; "" when unset.
inline std::string program() {
    const char* build = std::getenv("KEL_BUILD_DIR");
    return build == nullptr ? "" : std::string(build) + "/examples/lg_demo";
}

// Starts `program` without arguments; its process id, -1 when fork fails.
inline pid_t start(const std::string& program) {
    const pid_t pid = fork();
    if (pid == 0) {
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// Reads the screen into `screen` (through the file `file`) every 50 ms for
// up to 10 s until the sheet is drawn: its third fill red and the centre of
// the clipped circle green, where the diagonal, the last stroke, crosses it.
inline bool wait_for_sheet(const std::filesystem::path& file, Picture& screen) {
    using namespace lg_demo;
    for (int i = 0; i < 200; ++i) {
        if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (grab_window("root", file, screen) &&
            screen.rgb(column(FILL_X0 + 2 * FILL_STEP + FILL_SIZE / 2), row(FILL_Y0 + FILL_SIZE / 2)) == 0xFF0000 &&
            screen.rgb(column(CIRCLE_X), row(CIRCLE_Y)) == 0x00FF00)
            return true;
    }
    return false;
}

}  // namespace demo_window
