// The kernel's input routines and its demo program on the real window
// driver: clicks in world coordinates, typed lines, and lg_demo's sheet in
// the window ending on a click.
#include <gtest/gtest.h>

#include "support/xvfb.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "examples/lg_demo_sheet.h"
#include "io/io.h"
#include "lg/lg.h"
#include "lg/x11/x11_local.h"
#include "support/cellarray_scene.h"

namespace {

// Sends a press and a release to the server's focused window. The requests may stay in Xlib's
// buffer, so the caller must flush them, as the typing test does with XSync. No modifier is held,
// so a keysym that needs Shift would arrive as the key's unshifted symbol.
void press(Display* d, KeySym sym) {
    KeyCode code = XKeysymToKeycode(d, sym);
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
}

class KernelWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ST_DEF_SYSTEM(status);
        LG_OPEN(0, status);
        LG_OPEN_WK(1, 0, LG_TYPE_WINDOW_PORTRAIT, status);
        LG_ACTIVATE_WK(1, status);
        // A fatal failure here skips the test body, but gtest still runs TearDown.
        ASSERT_EQ(status, ST_GOOD_STATUS);
        ASSERT_NE(x11_display, nullptr);
        // XTest keys go to whichever window has the focus, so without this the typed line would
        // not reach the driver's window.
        XSetInputFocus(x11_display, window_handle, RevertToParent, CurrentTime);
    }
    void TearDown() override {
        LG_CLOSE_WK(1, status);
        LG_CLOSE(status);
    }
    // Presses button 1 at a window pixel.
    void click(int column, int row) {
        // XTest motion takes root window coordinates, so the window pixel is translated first and
        // the click lands correctly wherever the window stands. Xlib requires child as an output,
        // but it is not used.
        int sx = 0, sy = 0;
        Window child;
        XTranslateCoordinates(x11_display, window_handle, DefaultRootWindow(x11_display), column, row, &sx, &sy,
                              &child);
        XTestFakeMotionEvent(x11_display, x11_screen, sx, sy, CurrentTime);
        XTestFakeButtonEvent(x11_display, 1, True, CurrentTime);
        XTestFakeButtonEvent(x11_display, 1, False, CurrentTime);
        // Makes the server process the click before returning. False keeps the resulting events
        // queued, so a wait that starts afterwards still finds them.
        XSync(x11_display, False);
    }
    int32_t status = ST_GOOD_STATUS;
};

TEST_F(KernelWindowTest, ClickGivesWorldCoordinatesAndTypedLinesComeBack) {
    LG_DATAWINDOW(0.0f, 0.0f, 10.0f, 20.0f, status);
    LG_VIEWPORT(0.1f, 0.2f, 0.6f, 0.9f, status);
    click(141, 300);
    int32_t event = -9;
    float x = 0, y = 0;
    LG_INP_COORDINATE(1, 0, event, x, y, status);
    EXPECT_EQ(status, ST_GOOD_STATUS);
    EXPECT_EQ(event, LG_EVENT_BUTTON);
    // Page (141 / 707, 407 / 707) through the viewport onto the data window.
    float px = 141.0f / 707.0f, py = 407.0f / 707.0f;
    // Worked through, px is about 0.1994 and py about 0.5757, which gives world x near 1.989 and y
    // near 10.733. Rows count downwards, so row 300 of 707 is 407 pixels above the bottom edge.
    EXPECT_NEAR(x, (px - 0.1f) * 10.0f / 0.5f, 1e-4);
    EXPECT_NEAR(y, (py - 0.2f) * 20.0f / 0.7f, 1e-4);

    // LG_INP_EVENT leaves the same press in page coordinates.
    click(141, 300);
    Text<80> line;
    int32_t event_wk = 0;
    LG_INP_EVENT(1, 0, false, "", false, 0, 0, 0, 0, event, event_wk, line, x, y, status);
    EXPECT_EQ(event, LG_EVENT_BUTTON);
    EXPECT_FLOAT_EQ(x, px);
    EXPECT_FLOAT_EQ(y, py);

    for (KeySym k : {XK_a, XK_b, XK_c, XK_Return}) press(x11_display, k);
    XSync(x11_display, False);
    LG_INP_EVENT(1, 0, true, "Name?", false, 1, 1, 9, 5, event, event_wk, line, x, y, status);
    EXPECT_EQ(status, ST_GOOD_STATUS);
    EXPECT_EQ(event, LG_EVENT_RETURN);
    EXPECT_EQ(event_wk, 1);
    // The three typed characters are padded with 77 blanks to the full 80 of the text, and the
    // Return is not stored.
    EXPECT_EQ(line.view(), std::string("abc") + std::string(77, ' '));
}

// Finds the viewable top-level window with the driver's title, waiting up to 10 s.
Window find_demo_window(Display* d) {
    for (int attempt = 0; attempt < 200; ++attempt) {
        Window root, parent, *children = nullptr;
        unsigned n = 0;
        Window found = 0;
        if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) {
            // Stops at the first match, but the name and the child list are still freed on each
            // pass.
            for (unsigned i = 0; i < n && found == 0; ++i) {
                char* name = nullptr;
                if (XFetchName(d, children[i], &name) && name != nullptr) {
                    // Named before it is mapped: only a viewable window can
                    // be read back (XGetImage of an unmapped one is BadMatch).
                    XWindowAttributes a{};
                    if (std::string(name) == "Duvov Uzedivoz Window" && XGetWindowAttributes(d, children[i], &a) &&
                        a.map_state == IsViewable)
                        found = children[i];
                    XFree(name);
                }
            }
            if (children != nullptr) XFree(children);
        }
        if (found != 0) return found;
        usleep(50000);
    }
    return 0;
}

uint32_t rgb_at(Display* d, Window w, int column, int row) {
    XImage* img = XGetImage(d, w, column, row, 1, 1, AllPlanes, ZPixmap);
    // This value has bits set above the low 24, so it can never equal a masked pixel and a failed
    // read cannot pass as a colour.
    if (img == nullptr) return 0xDEADBEEF;
    // Treats the pixel as 0xRRGGBB, which needs a visual with red in the high byte of the three.
    uint32_t p = static_cast<uint32_t>(XGetPixel(img, 0, 0)) & 0xFFFFFFu;
    XDestroyImage(img);
    return p;
}

// A cell array in the portrait and the landscape window: every cell shows
// its table colour at the pixels computed from the transformation, and the
// clip rectangle cuts the second picture.
TEST_F(KernelWindowTest, CellArrayShowsTableColoursClippedInBothFormats) {
    for (int32_t type : {LG_TYPE_WINDOW_PORTRAIT, LG_TYPE_WINDOW_LANDSCAPE}) {
        SCOPED_TRACE(type);
        if (type == LG_TYPE_WINDOW_LANDSCAPE) {
            // The fixture has already opened a portrait window as workstation 1. It is closed and
            // the same number reopened, so TearDown closes whichever format is current.
            LG_CLOSE_WK(1, status);
            LG_OPEN_WK(1, 0, type, status);
            LG_ACTIVATE_WK(1, status);
            EXPECT_GT(x11_x_pixels, x11_y_pixels);
        }
        cellscene::draw(status);
        ASSERT_EQ(status, ST_GOOD_STATUS);
        XSync(x11_display, False);
        const float m = static_cast<float>(x11_max_pixels);
        for (const cellscene::Probe& p : cellscene::probes()) {
            const int column = static_cast<int>(cellscene::page_x(p.x) * m);
            // Both axes scale by the same pixel maximum, while the row is measured up from this
            // window's own bottom edge. With a maximum of 707, page y 0.5 is row 353 in a window
            // 707 high and row 146 in one 500 high.
            const int row = static_cast<int>(static_cast<float>(x11_y_pixels) - cellscene::page_y(p.y) * m);
            // Each component is truncated, not rounded, so 0.5 becomes 127, and the comparison
            // below is exact.
            const uint32_t want = static_cast<uint32_t>(p.rgb[0] * 255) << 16 |
                                  static_cast<uint32_t>(p.rgb[1] * 255) << 8 | static_cast<uint32_t>(p.rgb[2] * 255);
            EXPECT_EQ(rgb_at(x11_display, window_handle, column, row), want)
                << p.what << " at world " << p.x << ", " << p.y;
        }
    }
}

TEST(LgDemoWindow, DrawsTheSheetAndEndsOnAClick) {
    const char* build = std::getenv("KEL_BUILD_DIR");
    std::string demo = std::string(build != nullptr ? build : ".") + "/examples/lg_demo";
    if (access(demo.c_str(), X_OK) != 0) GTEST_SKIP() << "lg_demo not built";
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        execl(demo.c_str(), demo.c_str(), static_cast<char*>(nullptr));
        // Reached only if execl fails. _exit keeps the forked copy of the test program from
        // running the parent's exit handlers.
        _exit(127);
    }
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    Window w = find_demo_window(d);
    ASSERT_NE(w, 0u);
    // The colour squares: centre of square k at page x 0.08 + 0.08 k, y 0.745.
    const struct {
        int k;
        uint32_t rgb;
    } squares[] = {{0, 0x000000}, {1, 0xFFFFFF}, {2, 0xFF0000}, {3, 0x00FF00}, {4, 0x0000FF}, {7, 0x00FFFF}};
    float cy = lg_demo::FILL_Y0 + lg_demo::FILL_SIZE / 2;
    bool drawn = false;
    // A viewable window may not be painted yet, so the red square is polled for up to 5 s. If it
    // never appears, the checks below report the colours found.
    for (int attempt = 0; attempt < 100 && !drawn; ++attempt) {
        drawn = rgb_at(d, w, static_cast<int>((lg_demo::FILL_X0 + 2 * lg_demo::FILL_STEP + 0.03f) * 707.0f),
                       static_cast<int>(707.0f - cy * 707.0f)) == 0xFF0000u;
        if (!drawn) usleep(50000);
    }
    for (const auto& s : squares) {
        // Square 2 has its centre at page x 0.24, so column 169, and page y 0.745 gives row 180.
        float cx = lg_demo::FILL_X0 + static_cast<float>(s.k) * lg_demo::FILL_STEP + lg_demo::FILL_SIZE / 2;
        EXPECT_EQ(rgb_at(d, w, static_cast<int>(cx * 707.0f), static_cast<int>(707.0f - cy * 707.0f)), s.rgb)
            << "square " << s.k;
    }
    // Still waiting: a click ends it.
    int status = 0;
    // With WNOHANG, 0 means the child is still running; its process id would mean it had ended
    // before the click.
    EXPECT_EQ(waitpid(child, &status, WNOHANG), 0);
    // These are screen coordinates with no translation, so the demo's window must cover this
    // point.
    XTestFakeMotionEvent(d, DefaultScreen(d), 250, 690, CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    // Needed before the blocking waitpid: a click left in Xlib's buffer would never reach the
    // demo, and both processes would wait forever.
    XSync(d, False);
    ASSERT_EQ(waitpid(child, &status, 0), child);
    XCloseDisplay(d);
    // The exit code has a meaning only after a normal exit, so death by a signal fails here first.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
