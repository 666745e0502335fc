// The window on three screens: a 4K screen at 192 dots per inch, 1280 x 1024
// and a low 1024 x 600 one. The real kel_cut opens on each (its own X
// server), and the test looks at what the user sees: the window within the
// screen, the file-name field and the question's buttons drawn on it, the
// menu labels and the list's lines tall enough to read at the screen's
// resolution, and a size given with xdotool kept for the next start.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gs/gs.h"
#include "io/io.h"
#include "lg/lg.h"
#include "support/kel_run.h"
#include "support/picture.h"
#include "support/quiet.h"
#include "support/selection_layout.h"
#define KEL_XVFB_OWN_SERVERS
#include "support/xvfb.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kel_test::program;
using kel_test::slurp;

int shell(const std::string& cmd) { return std::system(cmd.c_str()); }

struct Screen {
    const char* name;
    int width, height, dpi;  // dpi 0: the server's default (100)
    bool landscape;          // the window the screen should get
    int panel_top = 0, panel_bottom = 0;  // rows of panels: the desktop's work area is the rest
    bool cancel = false;  // the size given is kept after CANCEL (else after a complete cut)
};

// A picture of the window, and the colours of its field and its texts.
struct Grab : Picture {
    bool yellow(int x, int y) const { return at(x, y, 0) > 220 && at(x, y, 2) >= 0 && at(x, y, 1) > 220 && at(x, y, 2) < 60; }
    // Ink of blue text on a light ground.
    bool blue(int x, int y) const { return at(x, y, 2) > 120 && at(x, y, 0) < 110 && at(x, y, 1) < 110; }
    // Rows from the first to the last that hold blue ink within the pixel box.
    int blue_rows(int x1, int y1, int x2, int y2) const {
        int first = -1, last = -1;
        for (int y = std::max(0, y1); y <= std::min(height - 1, y2); ++y)
            for (int x = std::max(0, x1); x <= std::min(width - 1, x2); ++x)
                if (blue(x, y)) {
                    if (first < 0) first = y;
                    last = y;
                    break;
                }
        return first < 0 ? 0 : last - first + 1;
    }
    // Rows from the first to the last that hold white ink within the pixel box.
    int white_rows(int x1, int y1, int x2, int y2) const {
        int first = -1, last = -1;
        for (int y = std::max(0, y1); y <= std::min(height - 1, y2); ++y)
            for (int x = std::max(0, x1); x <= std::min(width - 1, x2); ++x)
                if (at(x, y, 0) > 200 && at(x, y, 1) > 200 && at(x, y, 2) > 200) {
                    if (first < 0) first = y;
                    last = y;
                    break;
                }
        return first < 0 ? 0 : last - first + 1;
    }
};

class WindowFit : public ::testing::TestWithParam<Screen> {
protected:
    fs::path root, dir, home, out_file;
    pid_t server = -1, pid = -1;
    std::string window;
    int x = 0, y = 0, width = 0, height = 0;

    void SetUp() override {
        char tmpl[] = "/tmp/kel_fit_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        dir = root / "work";
        home = root / "home";
        out_file = root / "console.txt";
        fs::create_directories(dir);
        fs::create_directories(home);
        const Screen& s = GetParam();
        const std::string display =
            xvfb_start(server, std::to_string(s.width) + "x" + std::to_string(s.height) + "x24", s.dpi);
        ASSERT_FALSE(display.empty()) << "Xvfb could not be started";
        setenv("DISPLAY", display.c_str(), 1);
        // Panels as a desktop has them: the work area a window manager
        // publishes on the root window.
        if (s.panel_top > 0 || s.panel_bottom > 0) {
            ASSERT_EQ(shell("xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA 0," + std::to_string(s.panel_top) +
                            "," + std::to_string(s.width) + "," +
                            std::to_string(s.height - s.panel_top - s.panel_bottom)),
                      0);
        }
        // A volume whose name is capitals only, so its list line shows the
        // capitals' height, beside its info file.
        kel_test::make_sample(dir, 16, 16, 4, "HEAD.VOL", root);
    }
    void TearDown() override {
        stop();
        xvfb_stop(server);
        fs::remove_all(root);
    }
    void stop() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }
    void start() {
        pid = fork();
        if (pid == 0) {
            if (!freopen(out_file.c_str(), "w", stdout) || !freopen((root / "errors.txt").c_str(), "w", stderr))
                _exit(127);
            if (chdir(dir.c_str()) != 0) _exit(127);
            setenv("HOME", home.c_str(), 1);
            const std::string prog = program("kel_cut");
            execl(prog.c_str(), prog.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        ASSERT_GT(pid, 0);
        const fs::path id_file = root / "window.txt";
        window = xvfb_wait_window();
        ASSERT_FALSE(window.empty()) << "no window; console:\n" << slurp(out_file);
        settle();  // drawn, and waiting in the file selection
        shell("xdotool getwindowgeometry --shell " + window + " > " + id_file.string());
        const std::string g = slurp(id_file);
        const auto value = [&g](const std::string& key) {
            const size_t at = g.find(key + "=");
            return at == std::string::npos ? -1 : std::atoi(g.c_str() + at + key.size() + 1);
        };
        x = value("X");
        y = value("Y");
        width = value("WIDTH");
        height = value("HEIGHT");
        ASSERT_GT(width, 0) << g;
        // Keys go to the window under the pointer.
        act("xdotool mousemove --window " + window + " 5 5");
    }
    // Runs an xdotool command and waits until the program has handled what
    // it sent and drawn the result (support/quiet.h).
    void act(const std::string& command) {
        const bool wakes = command.find(" click") != std::string::npos || command.find(" key") != std::string::npos ||
                           command.find(" type") != std::string::npos;
        const long long before = pid > 0 && wakes ? kel_test::switches_of(pid) : -1;
        shell(command);
        settle(before);
    }
    void settle(long long before = -1) {
        if (pid > 0 && !kel_test::wait_quiet(pid, server, before))
            std::fprintf(stderr, "note: the program was still busy after 20 s\n");
    }
    Grab grab() {
        Grab g;
        const fs::path p = root / "grab.ppm";
        settle();
        EXPECT_TRUE(grab_window(window, p, g)) << "no picture of window " << window;
        return g;
    }
    // Pixel column and row in the window of a page position.
    float page() const { return static_cast<float>(std::max(width, height)); }
    int column(float px) const { return static_cast<int>(px * page()); }
    int row(float py) const { return static_cast<int>(static_cast<float>(height) - py * page()); }
    // The widget's layout on the page this window shows.
    Layout layout() {
        int32_t status = ST_GOOD_STATUS;
        ST_DEF_SYSTEM(status);
        LG_OPEN(0, status);
        GS_DEF_GRAPHICS(status);
        if (GetParam().landscape) GS_MSET_LANDSCAPE(status);
        return layout_of(dir, "", "", false);
    }
    // Waits until the file selection is drawn: its CANCEL button filled
    // (yellow) inside its border.
    bool wait_selection(int seconds = 10) {
        const GsDrawnMenu m = layout().menu;
        for (int i = 0; i < seconds * 20; ++i) {
            Grab g;
            if (grab_window(window, root / "wait.ppm", g) && g.width == width)
                for (int k = 3; k <= 8; ++k)
                    if (g.yellow(column(m.XMIN[0]) + k, row(m.YMAX[0]) + k)) return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }
    double mm(int pixels) const {
        const int dpi = GetParam().dpi > 0 ? GetParam().dpi : 100;
        return pixels * 25.4 / dpi;
    }
    bool wait_console(const std::string& text, int seconds = 20) {
        for (int i = 0; i < seconds * 20; ++i) {
            if (slurp(out_file).find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }
    // A complete cut ends in the box "CUT COMPLETE", closed here with
    // Return (again every 1.5 s until the program ends).
    int wait_exit(int seconds = 60) {
        int complete_at = -1;
        for (int i = 0; i < seconds * 20; ++i) {
            int ws = 0;
            if (waitpid(pid, &ws, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(ws) ? WEXITSTATUS(ws) : 128;
            }
            if (complete_at < 0 && i % 10 == 0 && slurp(out_file).find("INFO: Cut complete") != std::string::npos)
                complete_at = i;
            if (complete_at >= 0 && (i - complete_at) % 30 == 15)
                shell("xdotool mousemove --window " + window + " 5 5 key Return");
            std::this_thread::sleep_for(50ms);
        }
        return -1;
    }
};

TEST_P(WindowFit, FitsTheScreenLegiblyAndKeepsTheSizeGiven) {
    const Screen& s = GetParam();
    start();
    // The window lies within the screen, in the shape the screen needs, and
    // takes a large part of it without going below 500 x 707 where it fits.
    // The work area's rows, and the window's outer size as another client
    // sees it: within the work area, leaving room for a title bar, and
    // within 85 % of it.
    const int area_rows = s.height - s.panel_top - s.panel_bottom;
    int outer_w = 0, outer_h = 0;
    {
        const fs::path info = root / "wininfo.txt";
        shell("xwininfo -id " + window + " > " + info.string());
        const std::string text = slurp(info);
        const size_t wat = text.find("Width: "), hat = text.find("Height: ");
        ASSERT_TRUE(wat != std::string::npos && hat != std::string::npos) << text;
        outer_w = std::atoi(text.c_str() + wat + 7);
        outer_h = std::atoi(text.c_str() + hat + 8);
    }
    EXPECT_GE(x, 0);
    EXPECT_GE(y, s.panel_top);
    EXPECT_LE(x + outer_w, s.width);
    EXPECT_LE(y + outer_h, s.panel_top + area_rows);
    EXPECT_LE(outer_h, static_cast<int>(0.85 * area_rows) + 1) << outer_w << " x " << outer_h;
    EXPECT_LE(outer_w, static_cast<int>(0.85 * s.width) + 1) << outer_w << " x " << outer_h;
    EXPECT_GE(y - s.panel_top, 24) << "no room for a title bar above the window";
    EXPECT_EQ(width > height, s.landscape) << width << " x " << height;
    EXPECT_GE(std::max(width, height),
              std::min(707, static_cast<int>(0.8 * std::min(area_rows * 1.414, 1.0 * s.width))));
    EXPECT_NEAR(static_cast<double>(std::max(width, height)) / std::min(width, height), 1.4142, 0.005);

    const Layout l = layout();
    Grab g = grab();
    ASSERT_EQ(g.width, width);
    // The file-name field is drawn, on the screen.
    const float* e = l.g.ENTRY_REGION;
    const int fx = column((e[0] + e[2]) / 2), fy = row((e[1] + e[3]) / 2);
    ASSERT_TRUE(fy > 0 && fy < height) << fy;
    EXPECT_TRUE(g.yellow(fx, row(e[3]) + 2)) << "field not drawn at " << fx << ", " << row(e[3]) + 2;
    EXPECT_LT(y + fy, s.height);
    // The menu labels' capitals ("CANCEL", "FILTER") are at least 2.5 mm,
    // or as large as the window allows where it cannot hold 2.5 mm ones
    // (one hundredth of the page's long side).
    const double legible = std::min(2.5, mm(static_cast<int>(0.0100F * page())));
    for (int32_t item : {1, 6}) {
        const GsDrawnMenu& m = l.menu;
        const int rows = g.blue_rows(column(m.XMIN[item - 1]) + 4, row(m.YMAX[item - 1]) + 4,
                                     column(m.XMAX[item - 1]) - 4, row(m.YMIN[item - 1]) - 4);
        EXPECT_GE(mm(rows), legible) << "menu item " << item << ": capitals " << rows << " pixels";
    }
    // So are the capitals of the volume's line in the file list.
    const int32_t line = line_of(dir, "HEAD.VOL", false);
    const float* t = l.g.FILE_TEXTBOX;
    const float top = t[3] - l.g.MY - static_cast<float>(line) * l.g.FILE_PITCH;
    const int rows = g.blue_rows(column(t[0]), row(top), column(t[2]), row(top - l.g.FILE_PITCH) - 1);
    EXPECT_GE(mm(rows), legible) << "list line capitals " << rows << " pixels";

    // A warning's heading "!!! WARNING !!!" in the top fifth of the red
    // box over the question's region: its capitals at least 2.5 mm, or as
    // large as the window allows. A name that does not exist gives one;
    // Return closes it and the refused name is cleared.
    {
        act("xdotool type --delay 20 NOSUCH.VOL");  // xdotool's own pace between keys
        act("xdotool key Return");
        ASSERT_TRUE(wait_console("FILE DOES NOT EXIST")) << slurp(out_file);
        const Grab w = grab();
        float r[4];
        int32_t status = ST_GOOD_STATUS;
        GS_INQ_GUIREGION(r[0], r[1], r[2], r[3], status);
        const float top = r[3] - (r[3] - r[1]) / 30.0F, bottom = r[3] - 0.2F * (r[3] - r[1]);
        const int rows = w.white_rows(column(r[0]) + 6, row(top), column(r[2]) - 6, row(bottom));
        EXPECT_GE(mm(rows), legible) << "warning heading capitals " << rows << " pixels";
        // Its lines (black on the white panel under the heading): each band
        // of dark rows as tall as the rest of the window's text.
        const int c0 = column(r[0]) + 10, c1 = column(r[0] + 0.8F * (r[2] - r[0]));
        const int r0 = row(r[3] - 0.22F * (r[3] - r[1])), r1 = row(r[1] + 0.05F * (r[3] - r[1]));
        std::vector<int> bands;
        int run = 0;
        for (int y = r0; y <= r1 + 1; ++y) {
            bool ink = false;
            for (int x = c0; y <= r1 && x <= c1 && !ink; ++x)
                ink = w.at(x, y, 0) >= 0 && w.at(x, y, 0) < 100 && w.at(x, y, 1) < 100 && w.at(x, y, 2) < 100;
            if (ink) {
                ++run;
            } else if (run > 0) {
                bands.push_back(run);
                run = 0;
            }
        }
        ASSERT_GE(bands.size(), 2U) << "warning lines not found";
        for (int b : bands) EXPECT_GE(mm(b), legible) << "warning line " << b << " pixels";
        act("xdotool key Return");
        act("xdotool key --repeat 10 BackSpace");
    }

    // The question and its buttons are on the screen.
    act("xdotool type --delay 20 HEAD.VOL");  // xdotool's own pace between keys
    act("xdotool key Return");
    ASSERT_TRUE(wait_console("INFO:")) << slurp(out_file);
    g = grab();  // once the question is drawn and waits
    float r[4];
    int32_t status = ST_GOOD_STATUS;
    GS_INQ_GUIREGION(r[0], r[1], r[2], r[3], status);
    // CANCEL, HELP and O.K. stacked in the right-hand 15 % of the region.
    for (int k = 0; k < 3; ++k) {
        const float by = r[3] - (r[3] - r[1]) * (1.0F + 2.0F * static_cast<float>(k)) / 6.0F;
        const int bx = column(r[0] + 0.925F * (r[2] - r[0])), byr = row(by);
        ASSERT_TRUE(byr > 0 && byr < height);
        EXPECT_LT(y + byr, s.height);
        int found = 0;
        for (int dx = -10; dx <= 10; ++dx) found += g.yellow(bx + dx, byr) ? 1 : 0;
        EXPECT_GT(found, 0) << "question button " << k << " not drawn at " << bx << ", " << byr;
    }

    // A size the user gives the window (its shape kept) is the size of the
    // next start, whether the run ends in a cut or in CANCEL.
    const int new_short = std::min(width, height) * 9 / 10;
    const int new_long = static_cast<int>(new_short * 1.414214 + 0.5);
    const int new_w = s.landscape ? new_long : new_short, new_h = s.landscape ? new_short : new_long;
    ASSERT_EQ(shell("xdotool windowsize " + window + " " + std::to_string(new_w) + " " + std::to_string(new_h)), 0);
    settle();  // the resize handled and the window drawn again
    if (s.cancel) {
        // CANCEL at the question, then CANCEL in the selection: in the
        // window as it is now.
        width = new_w;
        height = new_h;
        const float px = r[0] + 0.925F * (r[2] - r[0]), py = r[3] - (r[3] - r[1]) / 6.0F;
        shell("xdotool mousemove --window " + window + " " + std::to_string(column(px)) + " " +
              std::to_string(row(py)) + " click 1");
        ASSERT_TRUE(wait_selection());
        const Layout sel = layout();
        const GsDrawnMenu& m = sel.menu;
        shell("xdotool mousemove --window " + window + " " + std::to_string(column((m.XMIN[0] + m.XMAX[0]) / 2)) +
              " " + std::to_string(row((m.YMIN[0] + m.YMAX[0]) / 2)) + " click 1");
        ASSERT_EQ(wait_exit(), 1) << slurp(out_file);
    } else {
        shell("xdotool mousemove --window " + window + " 5 5 key Return");
        ASSERT_EQ(wait_exit(), 0) << slurp(out_file);
    }
    EXPECT_NE(slurp(home / ".kel_cut.def").find("WINDOW_GEOMETRY"), std::string::npos);
    start();
    EXPECT_EQ(width, new_w);
    EXPECT_EQ(height, new_h);
    stop();
}

INSTANTIATE_TEST_SUITE_P(Screens, WindowFit,
                         ::testing::Values(Screen{"uhd192", 3840, 2160, 192, false},
                                           Screen{"sxga", 1280, 1024, 0, false},
                                           Screen{"small", 1024, 600, 0, true},
                                           Screen{"sxga_panels", 1280, 1024, 0, false, 80, 40, true}),
                         [](const ::testing::TestParamInfo<Screen>& i) { return std::string(i.param.name); });

}  // namespace
