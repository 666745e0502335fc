// A user at the keyboard and mouse for window tests of the widgets: finds the
// graphics window on the test's X server, reads its pixels, moves the pointer,
// clicks and types through XTest on its own X connection, so that it can act
// from a second thread while a widget waits for input on the first.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/quiet.h"
#include "support/xvfb.h"

struct Rgb8 {
    int r, g, b;
};
constexpr Rgb8 RGB_WHITE{255, 255, 255};
constexpr Rgb8 RGB_BLACK{0, 0, 0};
constexpr Rgb8 RGB_RED{255, 0, 0};
constexpr Rgb8 RGB_BLUE{0, 0, 255};
constexpr Rgb8 RGB_YELLOW{255, 255, 0};
constexpr Rgb8 RGB_GREEN{0, 255, 0};

class Robot {
public:
    Robot() { d_ = XOpenDisplay(nullptr); }
    ~Robot() {
        if (d_ != nullptr) XCloseDisplay(d_);
    }
    Robot(const Robot&) = delete;
    Robot& operator=(const Robot&) = delete;

    bool connected() const { return d_ != nullptr; }

    // The thread of this process that runs the widget (its task id), whose
    // handling of each action the robot waits for, and the flag set when
    // the widget has returned; 0: none runs, the robot waits for nothing.
    void watch(pid_t widget_thread, const std::atomic<bool>* returned = nullptr) {
        widget_ = widget_thread;
        returned_ = returned;
    }
    // Waits until the widget's thread and the X server are quiet (every
    // event sent is handled and drawn); `before` is the thread's switch
    // count before the action, which must have woken it.
    void settle(long long before = -1) {
        if (widget_ == 0) return;
        const std::atomic<bool>* returned = returned_;
        if (!kel_test::wait_quiet(getpid(), kel_xvfb_pid, before, 10000, widget_,
                                  [returned] { return returned != nullptr && returned->load(); }))
            std::fprintf(stderr, "note: the widget was still busy after 10 s\n");
    }
    long long mark() const { return widget_ != 0 ? kel_test::switches_of(getpid(), widget_) : -1; }

    // Finds the graphics window by its title; true when found.
    bool find_window(int timeout_ms = 5000) {
        for (int waited = 0; waited <= timeout_ms; waited += 50) {
            Window root = DefaultRootWindow(d_);
            Window parent = 0;
            Window* children = nullptr;
            unsigned int n = 0;
            if (XQueryTree(d_, root, &root, &parent, &children, &n) != 0) {
                for (unsigned int i = 0; i < n; ++i) {
                    char* name = nullptr;
                    if (XFetchName(d_, children[i], &name) != 0 && name != nullptr) {
                        const bool match = std::strcmp(name, "Duvov Uzedivoz Window") == 0;
                        XFree(name);
                        XWindowAttributes a;
                        if (match && XGetWindowAttributes(d_, children[i], &a) != 0 && a.map_state == IsViewable) {
                            win_ = children[i];
                            w_ = a.width;
                            h_ = a.height;
                            XFree(children);
                            return true;
                        }
                    }
                }
                if (children != nullptr) XFree(children);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    Window window() const { return win_; }
    int width() const { return w_; }
    int height() const { return h_; }

    // Window pixel of a page position: one page unit is the longer side.
    void page_to_pixel(float px, float py, int& x, int& y) const {
        const int l = w_ > h_ ? w_ : h_;
        x = static_cast<int>(px * static_cast<float>(l));
        y = h_ - static_cast<int>(py * static_cast<float>(l));
        if (x >= w_) x = w_ - 1;
        if (y >= h_) y = h_ - 1;
        if (y < 0) y = 0;
    }

    Rgb8 pixel(float px, float py) {
        int x = 0;
        int y = 0;
        page_to_pixel(px, py, x, y);
        XImage* im = XGetImage(d_, win_, x, y, 1, 1, AllPlanes, ZPixmap);
        if (im == nullptr) return {-1, -1, -1};
        const unsigned long p = XGetPixel(im, 0, 0);
        XDestroyImage(im);
        return {static_cast<int>((p >> 16) & 0xff), static_cast<int>((p >> 8) & 0xff), static_cast<int>(p & 0xff)};
    }

    static bool same(Rgb8 a, Rgb8 b) {
        return std::abs(a.r - b.r) < 40 && std::abs(a.g - b.g) < 40 && std::abs(a.b - b.b) < 40;
    }

    // Waits until the pixel at a page position has the colour; false on timeout.
    bool wait_colour(float px, float py, Rgb8 c, int timeout_ms = 5000) {
        for (int waited = 0; waited <= timeout_ms; waited += 20) {
            if (same(pixel(px, py), c)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // Moves the pointer to the window's top right corner, so that the
    // cross-hair drawn while a widget waits keeps off the pixels tested.
    void park() {
        move_to_pixel(w_ - 1, 0);
    }

    void click(float px, float py) {
        int x = 0;
        int y = 0;
        page_to_pixel(px, py, x, y);
        const long long before = mark();
        move_to_pixel(x, y);
        XTestFakeButtonEvent(d_, 1, True, CurrentTime);
        XTestFakeButtonEvent(d_, 1, False, CurrentTime);
        XSync(d_, False);
        settle(before);
        park();
    }

    // Rolls the wheel over a page position: steps down (button 5) or up (4).
    void wheel(float px, float py, bool down, int steps) {
        int x = 0;
        int y = 0;
        page_to_pixel(px, py, x, y);
        const long long before = mark();
        move_to_pixel(x, y);
        for (int i = 0; i < steps; ++i) {
            XTestFakeButtonEvent(d_, down ? 5 : 4, True, CurrentTime);
            XTestFakeButtonEvent(d_, down ? 5 : 4, False, CurrentTime);
        }
        XSync(d_, False);
        settle(before);
        park();
    }

    // Types the text; '\n' is Return, '\b' BackSpace. The pointer stays in the
    // window, which has the keyboard focus under the pointer.
    // All keys are sent at once, then the robot waits once: the widget
    // takes keys queued while it draws in order.
    void type(const std::string& text) {
        const long long before = mark();
        for (char ch : text) {
            KeySym ks = ch == '\n' ? XK_Return : ch == '\b' ? XK_BackSpace : ch == ' ' ? XK_space
                                                                                         : static_cast<KeySym>(ch);
            press(ks);
        }
        settle(before);
    }

    // Maps a plain window over a part of the graphics window, then removes it:
    // the uncovered part must be repainted by its owner.
    void cover_and_uncover(float px1, float py1, float px2, float py2) {
        int x1 = 0;
        int y1 = 0;
        int x2 = 0;
        int y2 = 0;
        page_to_pixel(px1, py2, x1, y1);
        page_to_pixel(px2, py1, x2, y2);
        int rx = 0;
        int ry = 0;
        Window child = 0;
        XTranslateCoordinates(d_, win_, DefaultRootWindow(d_), x1, y1, &rx, &ry, &child);
        XSetWindowAttributes a;
        a.override_redirect = True;
        a.background_pixel = 0x00ff00;
        Window cover = XCreateWindow(d_, DefaultRootWindow(d_), rx, ry, static_cast<unsigned>(x2 - x1),
                                     static_cast<unsigned>(y2 - y1), 0, CopyFromParent, InputOutput, CopyFromParent,
                                     CWOverrideRedirect | CWBackPixel, &a);
        // Mapped and drawn (its background) once the server has answered.
        XMapRaised(d_, cover);
        XSync(d_, False);
        const long long before = mark();
        XDestroyWindow(d_, cover);
        XSync(d_, False);
        settle(before);
    }

    // Rightmost dark column of each band of rows holding dark pixels (every
    // channel below `dark`), top to bottom, inside a box in page coordinates
    // (one image read). Thin strokes of small fixed-pitch text are smoothed
    // to mid grey and need a lighter threshold.
    std::vector<int> dark_band_rights(const float box[4], int dark = 100) {
        std::vector<int> rights;
        int x1 = 0;
        int y1 = 0;
        int x2 = 0;
        int y2 = 0;
        page_to_pixel(box[0], box[3], x1, y1);
        page_to_pixel(box[2], box[1], x2, y2);
        ++x1;
        ++y1;
        if (x2 <= x1 || y2 <= y1) return rights;
        XImage* im = XGetImage(d_, win_, x1, y1, static_cast<unsigned>(x2 - x1), static_cast<unsigned>(y2 - y1),
                               AllPlanes, ZPixmap);
        if (im == nullptr) return rights;
        int right = -1;
        for (int y = 0; y < y2 - y1; ++y) {
            int row_right = -1;
            for (int x = 0; x < x2 - x1; ++x) {
                const unsigned long p = XGetPixel(im, x, y);
                if (static_cast<int>((p >> 16) & 0xff) < dark && static_cast<int>((p >> 8) & 0xff) < dark &&
                    static_cast<int>(p & 0xff) < dark)
                    row_right = x;
            }
            if (row_right >= 0) {
                right = right > row_right ? right : row_right;
            } else if (right >= 0) {
                rights.push_back(right);
                right = -1;
            }
        }
        XDestroyImage(im);
        return rights;
    }
    // Rows of a box in page coordinates (one image read) that hold a pixel
    // of colour `c`: the height in pixels of text of that colour.
    int colour_rows(const float box[4], Rgb8 c) {
        int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        page_to_pixel(box[0], box[3], x1, y1);
        page_to_pixel(box[2], box[1], x2, y2);
        if (x2 <= x1 || y2 <= y1) return 0;
        XImage* im = XGetImage(d_, win_, x1, y1, static_cast<unsigned>(x2 - x1), static_cast<unsigned>(y2 - y1),
                               AllPlanes, ZPixmap);
        if (im == nullptr) return 0;
        int rows = 0;
        for (int y = 0; y < y2 - y1; ++y) {
            bool found = false;
            for (int x = 0; x < x2 - x1 && !found; ++x) {
                const unsigned long p = XGetPixel(im, x, y);
                found = same({static_cast<int>((p >> 16) & 0xff), static_cast<int>((p >> 8) & 0xff),
                              static_cast<int>(p & 0xff)},
                             c);
            }
            rows += found ? 1 : 0;
        }
        XDestroyImage(im);
        return rows;
    }
    // Height in rows of each band of rows holding dark pixels inside a box
    // in page coordinates, top to bottom (one image read).
    std::vector<int> dark_band_heights(const float box[4], int dark = 100) {
        std::vector<int> heights;
        int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        page_to_pixel(box[0], box[3], x1, y1);
        page_to_pixel(box[2], box[1], x2, y2);
        if (x2 <= x1 || y2 <= y1) return heights;
        XImage* im = XGetImage(d_, win_, x1, y1, static_cast<unsigned>(x2 - x1), static_cast<unsigned>(y2 - y1),
                               AllPlanes, ZPixmap);
        if (im == nullptr) return heights;
        int run = 0;
        for (int y = 0; y <= y2 - y1; ++y) {
            bool ink = false;
            for (int x = 0; y < y2 - y1 && x < x2 - x1 && !ink; ++x) {
                const unsigned long p = XGetPixel(im, x, y);
                ink = static_cast<int>((p >> 16) & 0xff) < dark && static_cast<int>((p >> 8) & 0xff) < dark &&
                      static_cast<int>(p & 0xff) < dark;
            }
            if (ink) {
                ++run;
            } else if (run > 0) {
                heights.push_back(run);
                run = 0;
            }
        }
        XDestroyImage(im);
        return heights;
    }
    // The screen's dots per inch, as the server gives its size.
    double dpi() const {
        const int s = DefaultScreen(d_);
        return DisplayHeightMM(d_, s) > 0 ? 25.4 * DisplayHeight(d_, s) / DisplayHeightMM(d_, s) : 96.0;
    }

    // dark_band_rights read every 25 ms, for 5 s at most, until it finds at
    // least `bands` bands: a box's frame is drawn before its text.
    std::vector<int> wait_dark_bands(const float box[4], size_t bands, int dark = 100) {
        std::vector<int> rights;
        for (int t = 0; t < 200; ++t) {
            rights = dark_band_rights(box, dark);
            if (rights.size() >= bands) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return rights;
    }

    // Writes a PNG of the graphics window (imagemagick) when a folder is given.
    void screenshot(const char* folder, const char* name) {
        if (folder == nullptr) return;
        settle();
        char cmd[512];
        std::snprintf(cmd, sizeof cmd, "import -display '%s' -window 0x%lx '%s/%s' 2>/dev/null",
                      DisplayString(d_), win_, folder, name);
        if (std::system(cmd) != 0) std::fprintf(stderr, "screenshot %s failed\n", name);
    }

private:
    void move_to_pixel(int x, int y) {
        int rx = 0;
        int ry = 0;
        Window child = 0;
        XTranslateCoordinates(d_, win_, DefaultRootWindow(d_), x, y, &rx, &ry, &child);
        XTestFakeMotionEvent(d_, DefaultScreen(d_), rx, ry, CurrentTime);
        XSync(d_, False);
    }

public:
    // Presses and releases the key of a keysym (with Shift where the map
    // needs it) and waits until the widget has handled it.
    void key(KeySym ks) {
        const long long before = mark();
        press(ks);
        settle(before);
    }
    void press(KeySym ks) {
        const KeyCode kc = XKeysymToKeycode(d_, ks);
        if (kc == 0) return;
        int per = 0;
        KeySym* syms = XGetKeyboardMapping(d_, kc, 1, &per);
        const bool shift = per > 1 && syms[0] != ks && syms[1] == ks;
        XFree(syms);
        const KeyCode shift_kc = XKeysymToKeycode(d_, XK_Shift_L);
        if (shift) XTestFakeKeyEvent(d_, shift_kc, True, CurrentTime);
        XTestFakeKeyEvent(d_, kc, True, CurrentTime);
        XTestFakeKeyEvent(d_, kc, False, CurrentTime);
        if (shift) XTestFakeKeyEvent(d_, shift_kc, False, CurrentTime);
        XSync(d_, False);
    }

private:
    Display* d_ = nullptr;
    pid_t widget_ = 0;
    const std::atomic<bool>* returned_ = nullptr;
    Window win_ = 0;
    int w_ = 0;
    int h_ = 0;
};
