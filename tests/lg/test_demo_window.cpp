// lg_demo in the window on a private X server: the sheet appears with its
// colours where computed, and a real click ends the program.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "examples/lg_demo_sheet.h"
#include "support/lg_test_util.h"
#include "support/xvfb.h"

namespace {

// Reads a binary PPM with ImageMagick's screen capture of the root window.
struct Screen {
    int width = 0, height = 0;
    std::string pixels;
    bool grab(const std::filesystem::path& file) {
        std::string cmd = "import -window root -depth 8 ppm:" + file.string() + " 2>/dev/null";
        if (std::system(cmd.c_str()) != 0) return false;
        std::ifstream in(file, std::ios::binary);
        std::string magic;
        int maxval = 0;
        in >> magic >> width >> height >> maxval;
        in.get();
        if (magic != "P6" || maxval != 255) return false;
        pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
        in.read(pixels.data(), static_cast<std::streamsize>(pixels.size()));
        return static_cast<bool>(in);
    }
    // 0xRRGGBB at (column, row).
    uint32_t rgb(int col, int row) const {
        size_t i = (static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(col)) * 3;
        auto c = [&](size_t k) { return static_cast<uint32_t>(static_cast<unsigned char>(pixels[i + k])); };
        return c(0) << 16 | c(1) << 8 | c(2);
    }
};

// Pixel of a page point in the portrait window (500 x 707, top left of the
// screen): one page unit is 707 pixels, rows count down from the top.
int column(float px) { return static_cast<int>(px * 707.0f); }
int row(float py) { return 707 - static_cast<int>(py * 707.0f); }

TEST(DemoWindow, SheetAppearsAndAClickEndsIt) {
    const char* build = std::getenv("KEL_BUILD_DIR");
    ASSERT_NE(build, nullptr);
    const std::string demo = std::string(build) + "/examples/lg_demo";
    lgtest::TempDir dir;
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        execl(demo.c_str(), demo.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }

    using namespace lg_demo;
    const float red_x = FILL_X0 + 2 * FILL_STEP + FILL_SIZE / 2;
    const float y = FILL_Y0 + FILL_SIZE / 2;
    Screen screen;
    bool drawn = false;
    for (int i = 0; i < 100 && !drawn; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // The diagonal through the clipped circle is the sheet's last stroke.
        drawn = screen.grab(dir.path / "screen.ppm") && screen.rgb(column(red_x), row(y)) == 0xFF0000 &&
                screen.rgb(column(CIRCLE_X), row(CIRCLE_Y)) == 0x00FF00;
    }
    ASSERT_TRUE(drawn) << "the sheet did not appear";
    const uint32_t fixed[8] = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF};
    for (int k = 0; k < 8; ++k) {
        const float cx = FILL_X0 + static_cast<float>(k) * FILL_STEP + FILL_SIZE / 2;
        EXPECT_EQ(screen.rgb(column(cx), row(y)), fixed[k]) << k;
    }
    EXPECT_EQ(screen.rgb(column(CIRCLE_X - 0.04f), row(CIRCLE_Y + 0.03f)), 0x0000FFu);
    EXPECT_EQ(screen.rgb(column(CIRCLE_X), row(CLIP_Y1 + 0.012f)), 0xFFFFFFu);
    EXPECT_EQ(screen.rgb(column(CIRCLE_X), row(CIRCLE_Y)), 0x00FF00u);

    // A click in the window ends the program.
    ASSERT_EQ(std::system("xdotool mousemove 250 300 click 1"), 0);
    int wstatus = 0;
    pid_t done = 0;
    for (int i = 0; i < 100 && done == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        done = waitpid(pid, &wstatus, WNOHANG);
    }
    if (done == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &wstatus, 0);
        FAIL() << "lg_demo did not end on the click";
    }
    EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0);
}

}  // namespace
