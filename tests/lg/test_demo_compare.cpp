// The lg_demo sheet in the window and as a PostScript copy, compared as
// pictures: the copy rendered by ghostscript onto the window's pixels must
// agree with the window almost everywhere, and every text must stand where
// the window puts it against its red reference mark.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "examples/lg_demo_sheet.h"
#include "support/demo_window.h"
#include "support/lg_test_util.h"
#include "support/picture_compare.h"
#include "support/xvfb.h"

namespace {

// The top left w x h pixels of a picture.
Picture crop(const Picture& p, int w, int h) {
    Picture out;
    out.resize(w, h);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) out.set(c, r, p.inside(c, r) ? p.rgb(c, r) : 0xFFFFFF);
    return out;
}

using demo_window::column;
using demo_window::row;

bool is_red(uint32_t c) { return (c >> 16) > 180 && ((c >> 8) & 0xFF) < 110 && (c & 0xFF) < 110; }
bool is_ink(uint32_t c) {
    const int sum = static_cast<int>((c >> 16) + ((c >> 8) & 0xFF) + (c & 0xFF));
    return sum < 660 && !is_red(c);
}

// Ink box of the pixels that are neither white nor red (text) in a rectangle
// of columns c0..c1 and rows r0..r1.
struct Box {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
};
Box ink_box(const Picture& p, int c0, int r0, int c1, int r1) {
    Box b;
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c)
            if (p.inside(c, r) && is_ink(p.rgb(c, r))) {
                b.left = std::min(b.left, c);
                b.right = std::max(b.right, c);
                b.top = std::min(b.top, r);
                b.bottom = std::max(b.bottom, r);
            }
    return b;
}

// A text and its reference mark: the rectangle (relative to the mark) its ink
// lies in, and which edges of its ink box the alignment puts on the mark.
struct TextMark {
    float px, py;
    int c0, r0, c1, r1;
    int32_t h, v;  // alignment; angle texts use (1, 4)
    int angle;
};

// Offsets of the aligned edges from the mark: across (x) and up-down (y).
std::pair<double, double> anchor(const Box& b, const TextMark& m, int mc, int mr) {
    if (m.angle == 90) return {b.right - mc, b.bottom - mr};  // runs upwards: its start is at the bottom
    const double x = m.h <= 1 ? b.left - mc : m.h == 2 ? (b.left + b.right) / 2.0 - mc : b.right - mc;
    const double y = m.v == 1 || m.v == 2   ? b.top - mr
                     : m.v == 3 || m.v == 6 ? (b.top + b.bottom) / 2.0 - mr
                                            : b.bottom - mr;
    return {x, y};
}

TEST(DemoCompare, WindowAndPostScriptCopyAgree) {
    const std::string demo = demo_window::program();
    ASSERT_FALSE(demo.empty()) << "KEL_BUILD_DIR is not set";
    lgtest::TempDir dir;
    const pid_t pid = demo_window::start(demo);
    ASSERT_GE(pid, 0);
    using namespace lg_demo;
    Picture screen;
    const bool drawn = demo_window::wait_for_sheet(dir.path / "screen.ppm", screen);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    ASSERT_TRUE(drawn) << "the sheet did not appear";
    const Picture window = crop(screen, WINDOW_SHORT, WINDOW_LONG);

    const auto ps = dir.path / "sheet.ps";
    ASSERT_EQ(std::system((demo + " --ps '" + ps.string() + "' > /dev/null").c_str()), 0);
    Picture copy;
    ASSERT_TRUE(ps_render_as_window(ps, dir.path / "copy.ppm", false, copy));

    Picture diff;
    bool ok = pictures_agree(window, copy, diff);

    // Every text against its reference mark (the red cross at the point the
    // text is drawn at): its aligned edges stand as far from the mark in the
    // copy as in the window, to within 2 pixels.
    std::vector<TextMark> marks;
    for (int32_t font = 1; font <= 2; ++font)
        for (int32_t v = 0; v <= 6; ++v)
            for (int32_t h = 0; h <= 3; ++h)
                marks.push_back({GRID_X0[font - 1] + 0.035f + static_cast<float>(h) * GRID_COLUMN,
                                 GRID_TOP - static_cast<float>(v) * GRID_ROW, -24, -14, 24, 14, h, v, 0});
    marks.push_back({0.06f, ANGLE_Y - 0.15f, -3, -25, 90, 8, 1, 4, 0});
    marks.push_back({0.19f, ANGLE_Y - 0.15f, -3, -70, 70, 8, 1, 4, 45});
    marks.push_back({0.32f, ANGLE_Y - 0.15f, -25, -90, 3, 3, 1, 4, 90});
    for (const TextMark& m : marks) {
        const int mc = column(m.px), mr = row(m.py);
        const Box wb = ink_box(window, mc + m.c0, mr + m.r0, mc + m.c1, mr + m.r1);
        const Box cb = ink_box(copy, mc + m.c0, mr + m.r0, mc + m.c1, mr + m.r1);
        ASSERT_GE(wb.right, 0) << "no text at " << m.px << ", " << m.py;
        ASSERT_GE(cb.right, 0) << "no text in the copy at " << m.px << ", " << m.py;
        const auto [wx, wy] = anchor(wb, m, mc, mr);
        const auto [cx, cy] = anchor(cb, m, mc, mr);
        const bool near = std::fabs(wx - cx) <= 2.0 && std::fabs(wy - cy) <= 2.0;
        EXPECT_TRUE(near) << "text aligned " << m.h << "," << m.v << " at " << m.angle << " degrees, mark " << m.px
                          << ", " << m.py << ": window " << wx << ", " << wy << "; copy " << cx << ", " << cy;
        ok = ok && near;
    }
    if (!ok || keep_all_pictures()) keep_pictures(picture_keep_dir(), "lg_demo_sheet", window, copy, diff);
}

}  // namespace
