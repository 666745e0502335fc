// Shared pieces of the window driver tests: a window opened per test on the
// test's own Xvfb, pixel reads of the window, and real input through XTest.
#pragma once

// GoogleTest before Xlib: Xlib's macros (None, Bool) clash with its names.
#include <gtest/gtest.h>

#include "support/xvfb.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <string>

#include "lg/x11/x11_local.h"

// Colour of the window pixel at (column, row) as 0xRRGGBB.
inline uint32_t window_rgb(int column, int row) {
    XImage* img = XGetImage(x11_display, window_handle, column, row, 1, 1, AllPlanes, ZPixmap);
    if (img == nullptr) return 0xDEADBEEF;
    unsigned long p = XGetPixel(img, 0, 0);
    auto channel = [&](unsigned long mask) {
        int shift = 0;
        while (((mask >> shift) & 1u) == 0) ++shift;
        unsigned long v = (p & mask) >> shift;
        unsigned long max = mask >> shift;
        return static_cast<uint32_t>(v * 255 / max);
    };
    uint32_t rgb = channel(img->red_mask) << 16 | channel(img->green_mask) << 8 | channel(img->blue_mask);
    XDestroyImage(img);
    return rgb;
}

// Ink box of every pixel that is not white inside the given area.
struct Ink {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    bool empty() const { return right < 0; }
};
inline Ink window_ink(int x0, int y0, int w, int h) {
    Ink ink;
    XImage* img = XGetImage(x11_display, window_handle, x0, y0, static_cast<unsigned>(w), static_cast<unsigned>(h),
                            AllPlanes, ZPixmap);
    unsigned long white = WhitePixel(x11_display, x11_screen);
    for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) {
            if ((XGetPixel(img, c, r) & 0xFFFFFF) != (white & 0xFFFFFF)) {
                ink.left = std::min(ink.left, x0 + c);
                ink.right = std::max(ink.right, x0 + c);
                ink.top = std::min(ink.top, y0 + r);
                ink.bottom = std::max(ink.bottom, y0 + r);
            }
        }
    }
    XDestroyImage(img);
    return ink;
}

// Real input through the XTest extension, in window pixels.
inline void fake_move(int column, int row) {
    int sx = 0, sy = 0;
    Window child;
    XTranslateCoordinates(x11_display, window_handle, RootWindow(x11_display, x11_screen), column, row, &sx, &sy,
                          &child);
    XTestFakeMotionEvent(x11_display, x11_screen, sx, sy, CurrentTime);
    XSync(x11_display, False);
}
inline void fake_click(int column, int row, unsigned button = 1) {
    fake_move(column, row);
    XTestFakeButtonEvent(x11_display, button, True, CurrentTime);
    XTestFakeButtonEvent(x11_display, button, False, CurrentTime);
    XSync(x11_display, False);
}
inline void fake_key(KeySym sym) {
    KeyCode code = XKeysymToKeycode(x11_display, sym);
    XTestFakeKeyEvent(x11_display, code, True, CurrentTime);
    XTestFakeKeyEvent(x11_display, code, False, CurrentTime);
    XSync(x11_display, False);
}
// A key for a keysym the keyboard map lacks (accented letters on the test
// server's US map): a free key code is given that keysym, as input tools do.
inline void fake_any_key(KeySym sym) {
    if (XKeysymToKeycode(x11_display, sym) == 0) {
        int min = 0, max = 0, per = 0;
        XDisplayKeycodes(x11_display, &min, &max);
        KeySym* map = XGetKeyboardMapping(x11_display, static_cast<KeyCode>(min), max - min + 1, &per);
        int spare = 0;
        for (int code = max; code >= min && spare == 0; --code) {
            bool empty = true;
            for (int k = 0; k < per; ++k) empty = empty && map[(code - min) * per + k] == NoSymbol;
            if (empty) spare = code;
        }
        XFree(map);
        if (spare == 0) return;
        KeySym syms[2] = {sym, sym};
        XChangeKeyboardMapping(x11_display, spare, 2, syms, 1);
        XSync(x11_display, False);
    }
    fake_key(sym);
}
// Types a UTF-8 text key by key ("\n" is Return).
inline void fake_type(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c == '\n') {
            fake_key(XK_Return);
            ++i;
        } else if (c < 0x80) {
            fake_key(c);
            ++i;
        } else {
            // Latin-1 characters have keysyms of their own number, the others
            // 0x01000000 plus their number.
            const int n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
            uint32_t code = c & (n == 2 ? 0x1Fu : n == 3 ? 0x0Fu : 0x07u);
            for (int k = 1; k < n; ++k) code = code << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3Fu);
            fake_any_key(code <= 0xFF ? code : 0x01000000u + code);
            i += static_cast<size_t>(n);
        }
    }
}
// Waits until the window has seen everything sent so far.
inline void settle() {
    XSync(x11_display, False);
}

// Opens a portrait (or landscape) window for each test, with the drawing
// attributes of a new window, and closes it afterwards.
class WindowTest : public ::testing::Test {
protected:
    void open_window(int32_t format) {
        int32_t st = -1;
        int32_t w = format == 2 ? 707 : 500, h = format == 2 ? 500 : 707;
        LG_X11_OPEN(format, 0, 0, w, h, st);
        ASSERT_EQ(st, 0);
        LG_X11_TRANSFORM(0, 0, 1, 1, 0, 0, 1, 1, st);
        // Keys go to the window whatever the pointer does.
        XSetInputFocus(x11_display, window_handle, RevertToParent, CurrentTime);
        fake_move(x11_x_pixels - 1, x11_y_pixels - 1);
        settle();
        // Let the wait consume the motion so later reads see a clean window.
        int32_t ev = 0;
        float x = 0, y = 0;
        LG_X11_COORDINATE(10, ev, x, y, st);
    }
    void SetUp() override { open_window(1); }
    void TearDown() override { LG_X11_CLOSE(); }
};
