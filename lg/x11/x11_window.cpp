// Window driver data sheet.
//   Device: one top-level X window "Duvov Uzedivoz Window", arrow cursor,
//   white background. Its client area is the size the kernel asks for
//   (500 x 707 portrait, 707 x 500 landscape) at the top left of the screen,
//   or, when asked, the largest window of that shape within 85 % of the
//   screen's work area, or a remembered size and position. The window
//   manager is told the aspect, a minimum size and the position; the driver
//   never moves the window itself.
//   Coordinates: one page unit is the longer side in pixels; page y runs up
//   from the bottom of the client area; pixel rows run down from its top.
//   Can: lines of any colour, width and style, filled polygons (even-odd rule)
//   of up to 200 vertices, text in a serif and a fixed-pitch face at any
//   angle (characters those faces lack, such as Chinese, from a face
//   fontconfig finds for them, at the same size), rectangular clipping, 256 colour indices, pointer and key input
//   with an edited line and a recall history, the wheel (buttons 4 and 5) as
//   steps up and down under the pointer, Shift+Tab as Tab, a cross-hair by
//   pixel inversion.
//   Cannot: keep its picture (an uncovered or resized window is reported as
//   event 1 and the caller draws again).
// This file owns the window, the event wait, the line editing and the history.
//
// Sections: driver variables / screen and geometry / opening and closing / aspect keeping /
// cross-hair / line editing and history / prompt box / event wait.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "io/charset.h"
#include "lg/x11/x11_local.h"

// ---- driver variables ------------------------------------------------------

Display* x11_display = nullptr;
Window window_handle = 0;
int x11_screen = 0;
Visual* x11_visual = nullptr;
Colormap x11_colormap = 0;
Atom x11_wm_protocols = 0, x11_wm_delete_window = 0;
GC x11_invert_gc = nullptr;

int32_t x11_format = X11_FORMAT_PORTRAIT;
int32_t x11_geometry_mode = X11_GEOMETRY_ASKED;
int32_t x11_geometry_x = 0, x11_geometry_y = 0, x11_geometry_width = 0, x11_geometry_height = 0;
int32_t x11_x_pixels = 0, x11_y_pixels = 0, x11_max_pixels = 0;
char x11_input_string[X11_INPUT_LIMIT + 1] = {};
int32_t x11_input_end = 0;
int32_t x11_input_cursor = 1;
X11_HISTORY_RECORD history[X11_HISTORY_SIZE] = {};
int32_t num_history = 0;
int32_t history_pointer = 0;
bool x11_crosshair_drawn = false;
int32_t x11_beep_count = 0;
LG_X11_LOST_REPORT x11_lost_report = nullptr;
bool x11_window_lost = false;
bool x11_input_refused = false;

// Fontconfig keeps a few blocks of its parsed configuration for the life of
// the process, which leak checkers report on exit: they are not the driver's.
#if defined(__SANITIZE_ADDRESS__)
#define X11_LEAK_SUPPRESSIONS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define X11_LEAK_SUPPRESSIONS 1
#endif
#endif
#ifdef X11_LEAK_SUPPRESSIONS
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

namespace {

Cursor x11_cursor = 0;
int x11_crosshair_x = 0, x11_crosshair_y = 0;
int32_t x11_recall = 0;   // recall position of the running wait
// The last wait ended with X11_EVENT_EDITED: a wait given its line back goes on.
bool x11_edit_resumable = false;
// The line is an offered answer, shown selected: typing replaces it.
bool x11_input_selected = false;
// Colour (0xBBGGRR) of the band under a selected line: light blue.
constexpr uint32_t X11_SELECTED_COLOUR = 0xFFD2AA;
// The input method and its context for the window (dead keys, Compose, and
// whatever method the desktop names); none where the locale has none.
XIM x11_input_method = nullptr;
XIC x11_input_context = nullptr;

constexpr char WINDOW_TITLE[] = "Duvov Uzedivoz Window";

int x11_error_handler(Display* display, XErrorEvent* e);
int x11_io_error_handler(Display* display);
void x11_lost(const char* what);

void x11_beep() {
    ++x11_beep_count;
    if (x11_display != nullptr) XBell(x11_display, 0);
}

// ---- screen and geometry ---------------------------------------------------

// The page's long side over its short side.
constexpr double X11_ASPECT = 1.414214;
// Share of the work area a fitted window takes.
constexpr double X11_FIT_SHARE = 0.85;
// Rows a window manager's title bar may take above a window.
constexpr int X11_TITLE_ROOM = 48;

int x11_nearest(double v) { return static_cast<int>(v + 0.5); }

// Where and how the window appears: client size, frame position, and
// whether the position is the user's (remembered) or only the program's.
struct X11_PLACE {
    int x, y, width, height;
    bool users;
};

// The work area (x, y, width, height) of the default screen: the first
// desktop's _NET_WORKAREA where a window manager sets it, else the screen.
void x11_work_area(Display* d, int screen, int area[4]) {
    area[0] = 0;
    area[1] = 0;
    area[2] = DisplayWidth(d, screen);
    area[3] = DisplayHeight(d, screen);
    Atom type = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom workarea = XInternAtom(d, "_NET_WORKAREA", True);
    if (workarea == None) return;
    if (XGetWindowProperty(d, RootWindow(d, screen), workarea, 0, 4, False, XA_CARDINAL, &type, &format, &n, &after,
                           &data) == Success &&
        data != nullptr && format == 32 && n >= 4) {
        const auto* v = reinterpret_cast<const long*>(data);
        if (v[2] > 0 && v[3] > 0) {
            for (int i = 0; i < 4; ++i) area[i] = static_cast<int>(v[i]);
        }
    }
    if (data != nullptr) XFree(data);
}

// Dots per inch: the Xft.dpi resource where set, else the screen's pixels
// over its size in millimetres.
float x11_dpi(Display* d, int screen) {
    if (const char* v = XGetDefault(d, "Xft", "dpi")) {
        const double dpi = std::atof(v);
        if (dpi > 0.0) return static_cast<float>(dpi);
    }
    const int mm = DisplayHeightMM(d, screen);
    if (mm <= 0) return 96.0f;
    return static_cast<float>(DisplayHeight(d, screen) * 25.4 / mm);
}

// The largest client area of the page's shape within avail_w x avail_h.
void x11_shape_within(double avail_w, double avail_h, int& width, int& height) {
    // Sides within half a pixel of the shape count as the shape, as they do
    // when a resized window's aspect is kept.
    if (x11_format == X11_FORMAT_LANDSCAPE) {
        width = static_cast<int>(std::min(avail_w, avail_h * X11_ASPECT + 0.5));
        height = x11_nearest(width / X11_ASPECT);
        if (height > avail_h) {
            height = static_cast<int>(avail_h);
            width = x11_nearest(height * X11_ASPECT);
        }
    } else {
        height = static_cast<int>(std::min(avail_h, avail_w * X11_ASPECT + 0.5));
        width = x11_nearest(height / X11_ASPECT);
        if (width > avail_w) {
            width = static_cast<int>(avail_w);
            height = x11_nearest(width * X11_ASPECT);
        }
    }
    width = std::max(width, 1);
    height = std::max(height, 1);
}

// Where the new window goes, from the geometry asked for and the screen.
X11_PLACE x11_place(int asked_w, int asked_h) {
    if (x11_geometry_mode == X11_GEOMETRY_ASKED) return {0, 0, asked_w, asked_h, true};
    int area[4];
    x11_work_area(x11_display, x11_screen, area);
    const int screen_w = DisplayWidth(x11_display, x11_screen), screen_h = DisplayHeight(x11_display, x11_screen);
    if (x11_geometry_mode == X11_GEOMETRY_GIVEN && x11_geometry_width > 0 && x11_geometry_height > 0 &&
        x11_geometry_width <= area[2] && x11_geometry_height <= area[3]) {
        X11_PLACE p{x11_geometry_x, x11_geometry_y, 0, 0, true};
        x11_shape_within(x11_geometry_width, x11_geometry_height, p.width, p.height);
        // A window remembered on a larger screen is brought back onto this one.
        p.x = std::clamp(p.x, 0, std::max(0, screen_w - p.width));
        p.y = std::clamp(p.y, 0, std::max(0, screen_h - p.height));
        return p;
    }
    // A fitted window takes 85 % of the work area and no more, whatever
    // size its texts would like (the smallest size given with the mode):
    // where that is too small for them to be read without effort, they are
    // drawn as large as the window allows.
    X11_PLACE p{0, 0, 0, 0, false};
    x11_shape_within(X11_FIT_SHARE * area[2], X11_FIT_SHARE * area[3], p.width, p.height);
    if (p.width < asked_w || p.height < asked_h) {
        // Never smaller than the kernel's own page size where the work area
        // holds it with room for a title bar above.
        int w = 0, h = 0;
        x11_shape_within(std::min(asked_w, area[2]), std::min(asked_h, area[3] - X11_TITLE_ROOM), w, h);
        if (w > p.width) {
            p.width = w;
            p.height = h;
        }
    }
    p.x = area[0] + (area[2] - p.width) / 2;
    p.y = area[1] + (area[3] - p.height) / 2;
    return p;
}

// ---- opening and closing ---------------------------------------------------

// The event that ends the wait for a new window: its first exposure, or its
// destruction by another client before it was ever shown.
Bool x11_first_exposure(Display* /*display*/, XEvent* e, XPointer /*arg*/) {
    return (e->type == Expose || e->type == DestroyNotify) && e->xany.window == window_handle ? True : False;
}

// Opens the input method of the user's locale for the window's keys: the
// desktop's (XMODIFIERS) where there is one, else Xlib's own, which composes
// dead keys and the Compose key from the locale's table. Texts are UTF-8
// whatever the locale, so a locale of another character set is taken in
// its UTF-8 form for the method. Only the character type changes, and only
// while the method opens. Without a method, keys are read as before.
void x11_open_input_method() {
    const char* was = std::setlocale(LC_CTYPE, nullptr);
    const std::string before = was != nullptr ? was : "C";
    bool usable = std::setlocale(LC_CTYPE, "") != nullptr && XSupportsLocale();
    const char* now = std::setlocale(LC_CTYPE, nullptr);
    const std::string name = now != nullptr ? now : "";
    if (!usable || (name.find("UTF-8") == std::string::npos && name.find("utf8") == std::string::npos))
        usable = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr && XSupportsLocale();
    if (usable) {
        if (XSetLocaleModifiers("") != nullptr) x11_input_method = XOpenIM(x11_display, nullptr, nullptr, nullptr);
        if (x11_input_method == nullptr && XSetLocaleModifiers("@im=none") != nullptr)
            x11_input_method = XOpenIM(x11_display, nullptr, nullptr, nullptr);
    }
    if (x11_input_method != nullptr) {
        x11_input_context = XCreateIC(x11_input_method, XNInputStyle, XIMPreeditNothing | XIMStatusNothing,
                                      XNClientWindow, window_handle, XNFocusWindow, window_handle, nullptr);
        if (x11_input_context == nullptr) {
            XCloseIM(x11_input_method);
            x11_input_method = nullptr;
        } else {
            XSetICFocus(x11_input_context);
        }
    }
    std::setlocale(LC_CTYPE, before.c_str());
}

void x11_close_input_method() {
    if (x11_input_context != nullptr) XDestroyIC(x11_input_context);
    if (x11_input_method != nullptr) XCloseIM(x11_input_method);
    x11_input_context = nullptr;
    x11_input_method = nullptr;
}

// Creates and maps the window of the recorded size and waits for its first
// exposure, so the caller can draw on it at once. Returns 0 or 1.
int32_t x11_create_window(const X11_PLACE& place) {
    XSetWindowAttributes a;
    a.background_pixel = WhitePixel(x11_display, x11_screen);
    a.border_pixel = BlackPixel(x11_display, x11_screen);
    a.event_mask = ExposureMask | KeyPressMask | ButtonPressMask | PointerMotionMask | StructureNotifyMask;
    a.bit_gravity = ForgetGravity;
    x11_cursor = XCreateFontCursor(x11_display, XC_left_ptr);
    a.cursor = x11_cursor;
    window_handle = XCreateWindow(x11_display, RootWindow(x11_display, x11_screen), place.x, place.y,
                                  static_cast<unsigned>(x11_x_pixels), static_cast<unsigned>(x11_y_pixels), 0,
                                  CopyFromParent, InputOutput, CopyFromParent,
                                  CWBackPixel | CWBorderPixel | CWEventMask | CWBitGravity | CWCursor, &a);
    if (window_handle == 0) {
        std::printf("ERROR: The window could not be created\n");
        std::fflush(stdout);
        return 1;
    }
    XStoreName(x11_display, window_handle, WINDOW_TITLE);
    Atom net_name = XInternAtom(x11_display, "_NET_WM_NAME", False);
    Atom utf8 = XInternAtom(x11_display, "UTF8_STRING", False);
    XChangeProperty(x11_display, window_handle, net_name, utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(WINDOW_TITLE), static_cast<int>(sizeof(WINDOW_TITLE) - 1));
    x11_set_identity(x11_display, window_handle);
    // The window manager learns the position (the user's when remembered),
    // the page's aspect and a smallest size, so that resizing by hand keeps
    // the shape without the driver fighting it.
    XSizeHints* hints = XAllocSizeHints();
    hints->flags = (place.users ? USPosition | USSize : PPosition | PSize) | PMinSize | PAspect | PWinGravity;
    hints->x = place.x;
    hints->y = place.y;
    hints->width = x11_x_pixels;
    hints->height = x11_y_pixels;
    const int short_side = 250, long_side = x11_nearest(short_side * X11_ASPECT);
    hints->min_width = x11_format == X11_FORMAT_LANDSCAPE ? long_side : short_side;
    hints->min_height = x11_format == X11_FORMAT_LANDSCAPE ? short_side : long_side;
    hints->min_aspect.x = hints->max_aspect.x = x11_format == X11_FORMAT_LANDSCAPE ? 1414214 : 1000000;
    hints->min_aspect.y = hints->max_aspect.y = x11_format == X11_FORMAT_LANDSCAPE ? 1000000 : 1414214;
    hints->win_gravity = NorthWestGravity;
    XSetWMNormalHints(x11_display, window_handle, hints);
    XFree(hints);
    XWMHints* wm = XAllocWMHints();
    wm->flags = InputHint | StateHint;
    wm->input = True;
    wm->initial_state = NormalState;
    XSetWMHints(x11_display, window_handle, wm);
    XFree(wm);
    x11_wm_protocols = XInternAtom(x11_display, "WM_PROTOCOLS", False);
    x11_wm_delete_window = XInternAtom(x11_display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(x11_display, window_handle, &x11_wm_delete_window, 1);
    x11_open_input_method();
    x11_invert_gc = XCreateGC(x11_display, window_handle, 0, nullptr);
    XSetFunction(x11_display, x11_invert_gc, GXinvert);
    XSetSubwindowMode(x11_display, x11_invert_gc, IncludeInferiors);
    XMapRaised(x11_display, window_handle);
    // The first exposure: the window is on the screen and can be drawn on.
    XEvent e;
    XIfEvent(x11_display, &e, x11_first_exposure, nullptr);
    if (e.type == DestroyNotify) {
        x11_lost("The graphics window was destroyed");
        return 1;
    }
    LG_WIN32_INITDC();
    x11_crosshair_drawn = false;
    return 0;
}

}  // namespace

void LG_X11_OPEN(int32_t format, int32_t /*colours1*/, int32_t /*colours2*/, int32_t width, int32_t height,
                 int32_t& driver_status) {
    driver_status = 0;
    if (x11_display != nullptr) LG_X11_CLOSE();
    x11_window_lost = false;
    x11_format = format;
    // Drawing defaults of a new window.
    x11_line_width = 1.0f;
    x11_line_colour = 1;
    x11_text_colour = 1;
    x11_fill_colour = 2;
    x11_text_angle = 0.0;
    x11_font_height = 0.0166667f;
    x11_load_font = true;
    x11_x_min_wc = x11_y_min_wc = x11_x_min_uc = x11_y_min_uc = 0.0f;
    x11_x_max_wc = x11_y_max_wc = x11_x_max_uc = x11_y_max_uc = 1.0f;
    WIN32_COLOURS[0] = 0xFFFFFF;
    WIN32_COLOURS[1] = 0x000000;

    errno = 0;
    x11_display = XOpenDisplay(nullptr);
    if (x11_display == nullptr) {
        // Why, with the display's name, before the kernel reports the
        // window as not opened (and the program gives its advice).
        const int error = errno;
        const char* name = std::getenv("DISPLAY");
        if (name == nullptr || name[0] == '\0')
            std::printf("ERROR: No display is named for the window: DISPLAY is not set\n");
        else if (error != 0)
            std::printf("ERROR: The window cannot be opened on the display \"%s\": %s\n", name, std::strerror(error));
        else
            std::printf("ERROR: The window cannot be opened on the display \"%s\": the X server refused the "
                        "connection\n",
                        name);
        std::fflush(stdout);
        driver_status = 1;
        return;
    }
    // A destroyed window or a lost connection is reported (x11_lost).
    XSetErrorHandler(x11_error_handler);
    XSetIOErrorHandler(x11_io_error_handler);
    x11_screen = DefaultScreen(x11_display);
    x11_visual = DefaultVisual(x11_display, x11_screen);
    x11_colormap = DefaultColormap(x11_display, x11_screen);
    const X11_PLACE place = x11_place(width, height);
    x11_x_pixels = place.width;
    x11_y_pixels = place.height;
    x11_max_pixels = std::max(place.width, place.height);
    x11_compute_transform();
    driver_status = x11_create_window(place);
    if (driver_status != 0) {
        XCloseDisplay(x11_display);
        x11_display = nullptr;
        return;
    }
    x11_min_index = 1;
    x11_max_index = 255;
    x11_min_image = x11_min_index + 8;
    x11_max_image = 255;
}

void LG_X11_SET_GEOMETRY(int32_t mode, int32_t x, int32_t y, int32_t width, int32_t height, int32_t& driver_status) {
    driver_status = 0;
    if (mode < X11_GEOMETRY_ASKED || mode > X11_GEOMETRY_GIVEN) {
        driver_status = 1;
        return;
    }
    x11_geometry_mode = mode;
    x11_geometry_x = x;
    x11_geometry_y = y;
    x11_geometry_width = width;
    x11_geometry_height = height;
}

void LG_X11_INQ_GEOMETRY(int32_t& x, int32_t& y, int32_t& width, int32_t& height, int32_t& driver_status) {
    driver_status = 0;
    XWindowAttributes wa;
    if (x11_display == nullptr || window_handle == 0 || !XGetWindowAttributes(x11_display, window_handle, &wa)) {
        driver_status = 1;
        return;
    }
    int column = 0, row = 0;
    Window child = 0;
    XTranslateCoordinates(x11_display, window_handle, wa.root, 0, 0, &column, &row, &child);
    // The frame a window manager puts round the window starts its extents
    // further up and left; that corner is what the position hint names.
    const Atom extents = XInternAtom(x11_display, "_NET_FRAME_EXTENTS", True);
    if (extents != None) {
        Atom type = None;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(x11_display, window_handle, extents, 0, 4, False, XA_CARDINAL, &type, &format, &n,
                               &after, &data) == Success &&
            data != nullptr && format == 32 && n == 4) {
            const auto* v = reinterpret_cast<const long*>(data);
            column -= static_cast<int>(v[0]);
            row -= static_cast<int>(v[2]);
        }
        if (data != nullptr) XFree(data);
    }
    x = column;
    y = row;
    width = wa.width;
    height = wa.height;
}

void LG_X11_INQ_SCREEN(int32_t& width, int32_t& height, float& dpi, int32_t& driver_status) {
    driver_status = 0;
    Display* d = x11_display != nullptr ? x11_display : XOpenDisplay(nullptr);
    if (d == nullptr) {
        driver_status = 1;
        return;
    }
    const int screen = DefaultScreen(d);
    int area[4];
    x11_work_area(d, screen, area);
    width = area[2];
    height = area[3];
    dpi = x11_dpi(d, screen);
    if (d != x11_display) XCloseDisplay(d);
}

void LG_X11_CLOSE() {
    if (x11_display == nullptr) return;
    x11_close_input_method();
    x11_free_drawing_objects();
    if (x11_invert_gc != nullptr) XFreeGC(x11_display, x11_invert_gc);
    x11_invert_gc = nullptr;
    if (window_handle != 0) XDestroyWindow(x11_display, window_handle);
    window_handle = 0;
    if (x11_cursor != 0) XFreeCursor(x11_display, x11_cursor);
    x11_cursor = 0;
    XCloseDisplay(x11_display);
    x11_display = nullptr;
    x11_crosshair_drawn = false;
}

void LG_X11_UPDATE() {
    if (x11_display == nullptr) return;
    XMapWindow(x11_display, window_handle);
    XSync(x11_display, False);
}

void LG_X11_CLEAR(int32_t& driver_status) {
    driver_status = 0;
    x11_crosshair_drawn = false;
}

void LG_X11_SET_UPDATE(int32_t& driver_status) { driver_status = 0; }

namespace {

// ---- aspect keeping --------------------------------------------------------

// Brings a resized window back to the page's aspect ratio (the longer side
// 1.414214 times the shorter), keeping the side the user made too short.
void x11_keep_aspect(int width, int height) {
    x11_x_pixels = width;
    x11_y_pixels = height;
    const double r = 1.414214;
    int want_w = width, want_h = height;
    double w = width, h = height;
    if (x11_format == X11_FORMAT_LANDSCAPE) {
        if (w / h > r) want_w = x11_nearest(h * r);
        else if (w / h < r) want_h = x11_nearest(w / r);
    } else {
        if (h / w > r) want_h = x11_nearest(w * r);
        else if (h / w < r) want_w = x11_nearest(h / r);
    }
    want_w = std::max(want_w, 1);
    want_h = std::max(want_h, 1);
    if (want_w != width || want_h != height) {
        // The size only: where the window stands is the user's business.
        XResizeWindow(x11_display, window_handle, static_cast<unsigned>(want_w), static_cast<unsigned>(want_h));
        x11_x_pixels = want_w;
        x11_y_pixels = want_h;
    }
    x11_max_pixels = std::max(x11_x_pixels, x11_y_pixels);
    x11_compute_transform();
    x11_compute_line_pixels();
    x11_load_font = true;
}

// ---- cross-hair ------------------------------------------------------------

void x11_invert_crosshair(int column, int row) {
    // Each line inverts a one-pixel strip, so drawing it twice erases it.
    XFillRectangle(x11_display, window_handle, x11_invert_gc, column, 0, 1,
                   static_cast<unsigned>(std::max(1, x11_y_pixels)));
    XFillRectangle(x11_display, window_handle, x11_invert_gc, 0, row, static_cast<unsigned>(std::max(1, x11_x_pixels)),
                   1);
}

void x11_move_crosshair(int column, int row) {
    if (x11_crosshair_drawn) x11_invert_crosshair(x11_crosshair_x, x11_crosshair_y);
    x11_crosshair_x = column;
    x11_crosshair_y = row;
    x11_invert_crosshair(column, row);
    x11_crosshair_drawn = true;
}

void x11_remove_crosshair() {
    if (x11_crosshair_drawn) x11_invert_crosshair(x11_crosshair_x, x11_crosshair_y);
    x11_crosshair_drawn = false;
}

// ---- line editing and history ----------------------------------------------

void x11_load_record(int32_t position) {
    int32_t k = history_pointer - position;   // record number counted from 0
    if (k < 0) k += X11_HISTORY_SIZE;
    const X11_HISTORY_RECORD& rec = history[k];
    x11_input_end = std::clamp(rec.length, 0, X11_INPUT_LIMIT);
    std::memcpy(x11_input_string, rec.text, static_cast<size_t>(x11_input_end));
    x11_input_cursor = x11_input_end + 1;
}

void x11_recall_older() {
    if (x11_recall < num_history) {
        ++x11_recall;
        x11_load_record(x11_recall);
    } else {
        x11_beep();
    }
}

void x11_recall_newer() {
    if (x11_recall > 1) {
        --x11_recall;
        x11_load_record(x11_recall);
    } else {
        x11_input_end = 0;
        x11_input_cursor = 1;
    }
}

// Adds the line unless it matches the start of the record written last.
void x11_add_history() {
    if (num_history > 0) {
        const X11_HISTORY_RECORD& last = history[history_pointer - 1];
        bool same = true;
        for (int32_t i = 0; i < x11_input_end && same; ++i) same = last.text[i] == x11_input_string[i];
        if (same) return;
    }
    num_history = std::min(num_history + 1, X11_HISTORY_SIZE);
    history_pointer = history_pointer % X11_HISTORY_SIZE + 1;
    X11_HISTORY_RECORD& rec = history[history_pointer - 1];
    rec.length = x11_input_end;
    std::memset(rec.text, ' ', sizeof(rec.text));
    std::memcpy(rec.text, x11_input_string, static_cast<size_t>(x11_input_end));
}

// The line being edited as a text; its characters are read as UTF-8 where
// valid and as Latin-1 otherwise, and the cursor always stands at the start
// of a character.
std::string_view x11_line() { return {x11_input_string, static_cast<size_t>(x11_input_end)}; }

// Inserts the bytes of one character at the cursor, or beeps when the line
// cannot hold them all (the limit counts bytes).
void x11_insert_character(const char* bytes, int32_t n) {
    if (x11_input_end + n > X11_INPUT_LIMIT) {
        x11_beep();
        x11_input_refused = true;
        return;
    }
    x11_input_refused = false;
    int32_t at = x11_input_cursor - 1;
    std::memmove(x11_input_string + at + n, x11_input_string + at, static_cast<size_t>(x11_input_end - at));
    std::memcpy(x11_input_string + at, bytes, static_cast<size_t>(n));
    x11_input_end += n;
    x11_input_cursor += n;
}

// Moves the cursor one whole character left or right; beeps at either end.
void x11_cursor_left() {
    if (x11_input_cursor > 1)
        x11_input_cursor = static_cast<int32_t>(io_char_start_before(x11_line(), static_cast<size_t>(x11_input_cursor - 1))) + 1;
    else
        x11_beep();
}

void x11_cursor_right() {
    if (x11_input_cursor <= x11_input_end)
        x11_input_cursor += io_char_bytes(x11_line(), static_cast<size_t>(x11_input_cursor - 1));
    else
        x11_beep();
}

// Deletes bytes [from, to) of the line (0-based) and puts the cursor at from.
void x11_delete_range(int32_t from, int32_t to) {
    if (to <= from) return;
    std::memmove(x11_input_string + from, x11_input_string + to, static_cast<size_t>(x11_input_end - to));
    x11_input_end -= to - from;
    x11_input_cursor = from + 1;
    x11_input_refused = false;
}

// Ctrl+W as in a shell: the blanks before the cursor and the word before them.
void x11_delete_word() {
    int32_t from = x11_input_cursor - 1;
    while (from > 0 && x11_input_string[from - 1] == ' ') --from;
    while (from > 0 && x11_input_string[from - 1] != ' ') --from;
    if (from == x11_input_cursor - 1) x11_beep();
    x11_delete_range(from, x11_input_cursor - 1);
}

// Inserts a pasted text up to its first line break, whole or not at all;
// `more` says the text goes on beyond the n bytes at hand.
void x11_insert_text(const char* text, size_t n, bool more) {
    size_t used = 0;
    while (used < n && text[used] != '\n' && text[used] != '\r') ++used;
    if (used == n && more) {  // longer than any line can hold
        x11_beep();
        x11_input_refused = true;
        return;
    }
    if (used > 0) x11_insert_character(text, static_cast<int32_t>(used));
}

// Asks the owner of a selection (CLIPBOARD or PRIMARY) for its text, as
// UTF-8 or else as Latin-1, and inserts it at the cursor. Nothing happens
// when no one owns it or the owner does not answer within a second.
void x11_paste(const char* selection) {
    const Atom which = XInternAtom(x11_display, selection, False);
    const Atom into = XInternAtom(x11_display, "LG_PASTE", False);
    for (Atom target : {XInternAtom(x11_display, "UTF8_STRING", False), XA_STRING}) {
        XDeleteProperty(x11_display, window_handle, into);
        XConvertSelection(x11_display, which, target, into, window_handle, CurrentTime);
        XFlush(x11_display);
        XEvent e;
        bool answered = false;
        for (int i = 0; i < 100 && !answered; ++i) {
            if (XCheckTypedWindowEvent(x11_display, window_handle, SelectionNotify, &e)) {
                answered = true;
            } else {
                struct timespec pause = {0, 10000000};
                nanosleep(&pause, nullptr);
            }
        }
        if (!answered) return;
        if (e.xselection.property == None) continue;  // not in this form: try the next
        Atom type = None;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(x11_display, window_handle, into, 0, (X11_INPUT_LIMIT + 4) / 4 + 1, True,
                               AnyPropertyType, &type, &format, &n, &after, &data) == Success &&
            data != nullptr && format == 8) {
            x11_insert_text(reinterpret_cast<const char*>(data), n, after > 0);
        }
        if (data != nullptr) XFree(data);
        return;
    }
}

// The two bytes that delete the character before the cursor (Backspace,
// and Delete as some keyboards send it).
constexpr signed char X11_BACKSPACE = 8;
constexpr signed char X11_DELETE = 127;

// Edits the line with one typed character; returns the event it ends the
// wait with (X11_EVENT_RETURN for Return or line feed, X11_EVENT_TAB) or
// X11_EVENT_NONE to go on.
int32_t x11_edit_character(signed char c) {
    if (c >= ' ' && c <= '~') {
        const char byte = static_cast<char>(c);
        x11_insert_character(&byte, 1);
    } else if (c == X11_BACKSPACE || c == X11_DELETE) {
        // The whole character before the cursor goes.
        if (x11_input_cursor > 1) {
            const auto end = static_cast<int32_t>(x11_input_cursor - 1);
            const auto start = static_cast<int32_t>(io_char_start_before(x11_line(), static_cast<size_t>(end)));
            std::memmove(x11_input_string + start, x11_input_string + end, static_cast<size_t>(x11_input_end - end));
            x11_input_end -= end - start;
            x11_input_cursor = start + 1;
            x11_input_refused = false;
        } else {
            x11_beep();
        }
    } else if (c == '\r' || c == '\n') {
        return X11_EVENT_RETURN;
    } else if (c == '\t') {
        return X11_EVENT_TAB;
    }
    // Any other byte (a control character, a lone byte of another
    // character set) enters nothing.
    return X11_EVENT_NONE;
}

// The character a key stands for beyond ASCII (Latin-1 keys and keys named
// by their Unicode code point), as UTF-8 bytes; 0 bytes for any other key.
int32_t x11_key_utf8(KeySym sym, char out[4]) {
    uint32_t code = 0;
    if (sym >= 0xA0 && sym <= 0xFF) code = static_cast<uint32_t>(sym);
    else if (sym >= 0x010000A0 && sym <= 0x0110FFFF) code = static_cast<uint32_t>(sym - 0x01000000);
    if (code == 0 || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    if (code < 0x800) {
        out[0] = static_cast<char>(0xC0 | (code >> 6));
        out[1] = static_cast<char>(0x80 | (code & 0x3F));
        return 2;
    }
    if (code < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (code >> 12));
        out[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (code & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (code >> 18));
    out[1] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (code & 0x3F));
    return 4;
}

// ---- keys -----------------------------------------------------------------
// Two tables say what a key does: the keys that end a wait (looked at
// first, also where no line is edited), then the keys that edit the line.
// A key in neither types its characters.

// When a key ends a wait.
enum class X11_KEY_ENDS {
    ALWAYS,        // edited line or not
    CTRL_IN_LINE,  // in an edited line only with Ctrl (there the key alone moves the cursor)
    NO_LINE,       // only where no line is edited (in a line the character ends it)
};
struct X11_END_KEY {
    KeySym sym;
    int32_t event;
    X11_KEY_ENDS ends;
    bool shifts;  // X11_EVENT_SHIFTED higher with Shift held
};
constexpr X11_END_KEY X11_END_KEYS[] = {
    {XK_Escape, X11_EVENT_ESCAPE, X11_KEY_ENDS::ALWAYS, false},
    {XK_Prior, X11_EVENT_PAGE_UP, X11_KEY_ENDS::ALWAYS, true},
    {XK_KP_Prior, X11_EVENT_PAGE_UP, X11_KEY_ENDS::ALWAYS, true},
    {XK_Next, X11_EVENT_PAGE_DOWN, X11_KEY_ENDS::ALWAYS, true},
    {XK_KP_Next, X11_EVENT_PAGE_DOWN, X11_KEY_ENDS::ALWAYS, true},
    {XK_Home, X11_EVENT_HOME, X11_KEY_ENDS::CTRL_IN_LINE, true},
    {XK_KP_Home, X11_EVENT_HOME, X11_KEY_ENDS::CTRL_IN_LINE, true},
    {XK_End, X11_EVENT_END, X11_KEY_ENDS::CTRL_IN_LINE, true},
    {XK_KP_End, X11_EVENT_END, X11_KEY_ENDS::CTRL_IN_LINE, true},
    {XK_Return, X11_EVENT_RETURN, X11_KEY_ENDS::NO_LINE, false},
    {XK_KP_Enter, X11_EVENT_RETURN, X11_KEY_ENDS::NO_LINE, false},
};

// The event a key ends a wait with, or X11_EVENT_NONE.
int32_t x11_key_event(KeySym sym, bool ctrl, bool shift, bool editing) {
    for (const X11_END_KEY& k : X11_END_KEYS) {
        if (k.sym != sym) continue;
        if (k.ends == X11_KEY_ENDS::CTRL_IN_LINE && editing && !ctrl) continue;
        if (k.ends == X11_KEY_ENDS::NO_LINE && editing) continue;
        return k.shifts && shift ? k.event + X11_EVENT_SHIFTED : k.event;
    }
    return X11_EVENT_NONE;
}

void x11_cursor_home() { x11_input_cursor = 1; }
void x11_cursor_end() { x11_input_cursor = x11_input_end + 1; }
void x11_delete_to_start() { x11_delete_range(0, x11_input_cursor - 1); }
void x11_delete_to_end() { x11_delete_range(x11_input_cursor - 1, x11_input_end); }
void x11_paste_clipboard() { x11_paste("CLIPBOARD"); }

// The keys that edit the line. The cursor keys act with or without Ctrl;
// the letters only with Ctrl (alone they type themselves), as in a shell.
struct X11_EDIT_KEY {
    KeySym sym;
    bool ctrl;
    void (*action)();
};
constexpr X11_EDIT_KEY X11_EDIT_KEYS[] = {
    {XK_Left, false, &x11_cursor_left},     {XK_KP_Left, false, &x11_cursor_left},
    {XK_Right, false, &x11_cursor_right},   {XK_KP_Right, false, &x11_cursor_right},
    {XK_Up, false, &x11_recall_older},      {XK_KP_Up, false, &x11_recall_older},
    {XK_Down, false, &x11_recall_newer},    {XK_KP_Down, false, &x11_recall_newer},
    {XK_Home, false, &x11_cursor_home},     {XK_KP_Home, false, &x11_cursor_home},
    {XK_a, true, &x11_cursor_home},         {XK_A, true, &x11_cursor_home},
    {XK_End, false, &x11_cursor_end},       {XK_KP_End, false, &x11_cursor_end},
    {XK_e, true, &x11_cursor_end},          {XK_E, true, &x11_cursor_end},
    {XK_u, true, &x11_delete_to_start},     {XK_U, true, &x11_delete_to_start},
    {XK_k, true, &x11_delete_to_end},       {XK_K, true, &x11_delete_to_end},
    {XK_w, true, &x11_delete_word},         {XK_W, true, &x11_delete_word},
    {XK_v, true, &x11_paste_clipboard},     {XK_V, true, &x11_paste_clipboard},
};

// The editing action of a key, or nullptr.
void (*x11_edit_action(KeySym sym, bool ctrl))() {
    for (const X11_EDIT_KEY& k : X11_EDIT_KEYS)
        if (k.sym == sym && (ctrl || !k.ctrl)) return k.action;
    return nullptr;
}

// ---- prompt box ------------------------------------------------------------

void x11_draw_prompt_box(const char* prompt, float x1, float y1, float x2, float y2) {
    int px1, py1, px2, py2;
    x11_reference_pixel(x1, y1, px1, py1);
    x11_reference_pixel(x2, y2, px2, py2);
    XPoint box[5] = {{static_cast<short>(px1), static_cast<short>(py1)},
                     {static_cast<short>(px2), static_cast<short>(py1)},
                     {static_cast<short>(px2), static_cast<short>(py2)},
                     {static_cast<short>(px1), static_cast<short>(py2)},
                     {static_cast<short>(px1), static_cast<short>(py1)}};
    XFillPolygon(x11_display, window_handle, brush_handle, box, 4, Convex, CoordModeOrigin);
    XDrawLines(x11_display, window_handle, line_pen, box, 5, CoordModeOrigin);
    x11_choose_font();
    if (x11_current_font.draw == nullptr) return;
    // Texts stand on their bottom: the baseline is the descent above the row.
    int descent = x11_current_font.metric->descent;
    int column = px1 + (px2 - px1) / 50;
    int n = static_cast<int>(std::strlen(prompt));
    if (n > 0) x11_draw_run(column, py1 + (py2 - py1) * 5 / 9 - descent, prompt, n, false);
    int row = py1 + (py2 - py1) / 9 - descent;
    if (x11_input_selected && x11_input_end > 0) {
        // An offered answer is shown selected, on a light blue band: the
        // first character typed replaces it.
        XftFont* m = x11_current_font.metric;
        int n_shown = 0;
        const int room = std::max(0, std::abs(px2 - px1) - 2 * ((px2 - px1) / 50));
        while (n_shown < x11_input_end) {
            const int next = n_shown + io_char_bytes(x11_line(), static_cast<size_t>(n_shown));
            if (x11_text_advance(x11_input_string, next) > room) break;
            n_shown = next;
        }
        XGCValues v;
        v.foreground = x11_pixel(X11_SELECTED_COLOUR);
        GC band = XCreateGC(x11_display, window_handle, GCForeground, &v);
        XFillRectangle(x11_display, window_handle, band, column, row - m->ascent,
                       static_cast<unsigned>(std::max(1, x11_text_advance(x11_input_string, n_shown))),
                       static_cast<unsigned>(m->ascent + m->descent));
        XFreeGC(x11_display, band);
        x11_draw_string(column, row, x11_input_string, n_shown);
        return;
    }
    const int before = x11_input_cursor - 1;
    // The whole character at the cursor stands on a white cell.
    const int bytes = before < x11_input_end ? io_char_bytes(x11_line(), static_cast<size_t>(before)) : 1;
    const char* at = before < x11_input_end ? x11_input_string + before : "_";
    const int cell = x11_text_advance(at, bytes);
    // The line scrolls so that the cursor stays in view: whole characters
    // at its start are left out while the text up to the cursor's cell is
    // wider than the box, and those after it are drawn as far as they fit.
    const int room = std::max(0, std::abs(px2 - px1) - 2 * ((px2 - px1) / 50));
    int start = 0;
    while (start < before && x11_text_advance(x11_input_string + start, before - start) + cell > room)
        start += io_char_bytes(x11_line(), static_cast<size_t>(start));
    x11_draw_run(column, row, x11_input_string + start, before - start, false);
    column += x11_text_advance(x11_input_string + start, before - start);
    x11_draw_run(column, row, at, bytes, true);
    column += cell;
    const int after = before + bytes;
    int end = after;
    while (end < x11_input_end) {
        const int next = end + io_char_bytes(x11_line(), static_cast<size_t>(end));
        if (column + x11_text_advance(x11_input_string + after, next - after) > px1 + room + (px2 - px1) / 50) break;
        end = next;
    }
    if (end > after) x11_draw_run(column, row, x11_input_string + after, end - after, false);
    if (x11_input_refused) {
        // Input the line could not hold was refused: the box says so in red
        // until the line changes.
        XGCValues v;
        v.foreground = x11_pixel(0x0000FF);
        v.line_width = std::max(2, (py1 - py2) / 12);
        GC red = XCreateGC(x11_display, window_handle, GCForeground | GCLineWidth, &v);
        XDrawRectangle(x11_display, window_handle, red, std::min(px1, px2), std::min(py1, py2),
                       static_cast<unsigned>(std::abs(px2 - px1)), static_cast<unsigned>(std::abs(py1 - py2)));
        XFreeGC(x11_display, red);
    }
}

// ---- the window going away ------------------------------------------------
// The user may close the window, another client may destroy it or cut the
// connection, the X server may stop. Nothing can be shown or asked after
// that. The driver does not end the process: it reports the loss to the
// routine the kernel gave it (LG_X11_ON_LOST), which ends the run and
// does not return. Without one, the loss is printed, the wait returns no
// event and every later wait fails; after a lost connection Xlib itself
// then ends the process.

void x11_lost(const char* what) {
    const bool first = !x11_window_lost;
    x11_window_lost = true;
    if (x11_lost_report != nullptr) x11_lost_report(what);
    if (!first) return;
    std::printf("ERROR: %s\n", what);
    std::fflush(stdout);
}

// A refused request. About our window it means the window was destroyed
// before its DestroyNotify was read; any other one is reported too, as the
// library's own handler would end the program, but with one line.
int x11_error_handler(Display* display, XErrorEvent* e) {
    if (window_handle != 0 && e->resourceid == window_handle &&
        (e->error_code == BadWindow || e->error_code == BadDrawable)) {
        x11_lost("The graphics window was destroyed");
        return 0;
    }
    char text[128] = "";
    XGetErrorText(display, e->error_code, text, sizeof text);
    char what[200];
    std::snprintf(what, sizeof what, "The window system refused a request (%s, request code %d)", text,
                  static_cast<int>(e->request_code));
    x11_lost(what);
    return 0;
}

// The connection is gone (the server stopped, or another client killed it).
int x11_io_error_handler(Display* /*display*/) {
    x11_lost("The connection to the window system was lost");
    return 0;
}

// ---- event wait ------------------------------------------------------------

// Handles an exposure: takes the rest of its series, keeps the aspect ratio
// when the size changed. The server has cleared the exposed parts, so a
// cross-hair on the screen survives only outside them: it is inverted off
// and the exposed parts are cleared again, leaving them blank for the caller.
void x11_exposed(const XExposeEvent& first) {
    XRectangle parts[64];
    int n = 0;
    parts[n++] = {static_cast<short>(first.x), static_cast<short>(first.y), static_cast<unsigned short>(first.width),
                  static_cast<unsigned short>(first.height)};
    XEvent more;
    bool all = false;
    while (XCheckTypedWindowEvent(x11_display, window_handle, Expose, &more)) {
        if (n < 64) {
            parts[n++] = {static_cast<short>(more.xexpose.x), static_cast<short>(more.xexpose.y),
                          static_cast<unsigned short>(more.xexpose.width),
                          static_cast<unsigned short>(more.xexpose.height)};
        } else {
            all = true;
        }
    }
    if (x11_crosshair_drawn) {
        x11_remove_crosshair();
        if (all) {
            XClearWindow(x11_display, window_handle);
        } else {
            for (int i = 0; i < n; ++i)
                XClearArea(x11_display, window_handle, parts[i].x, parts[i].y, parts[i].width, parts[i].height, False);
        }
    }
    XWindowAttributes wa;
    if (XGetWindowAttributes(x11_display, window_handle, &wa) &&
        (wa.width != x11_x_pixels || wa.height != x11_y_pixels)) {
        x11_keep_aspect(wa.width, wa.height);
    }
}

// A copy of the edited line, to tell whether an input changed it.
struct X11_LINE_COPY {
    int32_t end;
    char text[X11_INPUT_LIMIT];
};
void x11_copy_line(X11_LINE_COPY& copy) {
    copy.end = x11_input_end;
    std::memcpy(copy.text, x11_input_string, static_cast<size_t>(x11_input_end));
}
bool x11_line_changed(const X11_LINE_COPY& copy) {
    return copy.end != x11_input_end || std::memcmp(copy.text, x11_input_string, static_cast<size_t>(copy.end)) != 0;
}

// Handles a key pressed during a wait: true, with the event, when it ends
// the wait. Where a line is edited (`keys`) it edits the line, marks the
// prompt box to be drawn again and, in X11_MODE_EDITS, `edited` when the
// line changed (`before` holds the line as it was).
bool x11_key_press(XKeyEvent& key, int32_t mode, bool keys, bool& redraw_prompt, bool& edited,
                   X11_LINE_COPY& before, int32_t& event) {
    char chars[64];
    KeySym sym = NoSymbol;
    int n = 0;
    if (x11_input_context != nullptr) {
        Status got = 0;
        n = Xutf8LookupString(x11_input_context, &key, chars, sizeof(chars), &sym, &got);
        if (got == XBufferOverflow || got == XLookupNone) n = 0;
        if (got == XLookupChars) sym = NoSymbol;
        if (got == XLookupKeySym) n = 0;
    } else {
        n = XLookupString(&key, chars, sizeof(chars), &sym, nullptr);
    }
    const bool ctrl = (key.state & ControlMask) != 0;
    const int32_t ends = x11_key_event(sym, ctrl, (key.state & ShiftMask) != 0, keys);
    if (ends != X11_EVENT_NONE) {
        event = ends;
        return true;
    }
    if (!keys) return false;
    // Shift or Caps Lock alone changes nothing: an offered answer stays
    // selected for the capital typed with it.
    if (IsModifierKey(sym)) return false;
    redraw_prompt = true;
    if (mode == X11_MODE_EDITS) x11_copy_line(before);
    // Characters the input method composed (UTF-8, beyond ASCII).
    bool composed = false;
    for (int i = 0; i < n; ++i) composed = composed || (static_cast<unsigned char>(chars[i]) >= 0x80);
    char utf8[4];
    int32_t utf8_bytes = 0;
    // A selected offer: a character or a deletion replaces it, any other
    // key keeps it and ends the selection.
    if (x11_input_selected) {
        x11_input_selected = false;
        const bool deletes = n == 1 && (chars[0] == X11_BACKSPACE || chars[0] == X11_DELETE);
        const bool types = (n > 0 && (composed || (chars[0] >= ' ' && chars[0] <= '~')) && !ctrl) ||
                           x11_key_utf8(sym, utf8) > 0;
        if (deletes || types) x11_delete_range(0, x11_input_end);
        if (deletes) {
            if (mode == X11_MODE_EDITS && x11_line_changed(before)) edited = true;
            return false;
        }
    }
    void (*const edit)() = x11_edit_action(sym, ctrl);
    if (composed && !ctrl) {
        x11_insert_character(chars, n);
    } else if (edit != nullptr) {
        edit();
    } else if (sym == XK_ISO_Left_Tab) {
        // Shift+Tab completes as Tab does (many keyboards send this symbol,
        // with no character, for Tab with Shift held).
        event = x11_edit_character('\t');
        return true;
    } else if ((utf8_bytes = x11_key_utf8(sym, utf8)) > 0) {
        // A character beyond ASCII enters as its UTF-8 bytes.
        x11_insert_character(utf8, utf8_bytes);
    } else if (ctrl && n == 1 && static_cast<unsigned char>(chars[0]) < ' ' && chars[0] != '\r' &&
               chars[0] != '\n' && chars[0] != '\t' && chars[0] != '\b') {
        // Other control keys edit nothing.
        redraw_prompt = false;
    } else {
        for (int i = 0; i < n; ++i) {
            const int32_t line_ends = x11_edit_character(static_cast<signed char>(chars[i]));
            if (line_ends != X11_EVENT_NONE) {
                event = line_ends;
                return true;
            }
        }
    }
    if (mode == X11_MODE_EDITS && x11_line_changed(before)) edited = true;
    return false;
}

// The one wait loop of both input operations. `keys` turns on line editing;
// `draw_box` draws the prompt box before the first event (a resumed edit's
// box is on the screen as it stands).
void x11_wait(int32_t mode, bool keys, bool prompt_on, const char* prompt, float x1, float y1, float x2, float y2,
              int32_t& event, float& x, float& y, bool draw_box = true) {
    bool redraw_prompt = draw_box;
    // In X11_MODE_EDITS a change of the line ends the wait once it is drawn
    // and nothing more is queued: keys typed faster than the caller follows
    // them are taken together.
    bool edited = false;
    X11_LINE_COPY before;
    for (;;) {
        if (prompt_on && redraw_prompt) {
            // The cross-hair comes off while the box is drawn, so inverting
            // it again does not leave its trace in the box.
            bool crosshair = x11_crosshair_drawn;
            x11_remove_crosshair();
            x11_draw_prompt_box(prompt, x1, y1, x2, y2);
            if (crosshair) x11_move_crosshair(x11_crosshair_x, x11_crosshair_y);
            redraw_prompt = false;
        }
        if (edited && XPending(x11_display) == 0) {
            event = X11_EVENT_EDITED;
            return;
        }
        XEvent e;
        if (mode == X11_MODE_NO_WAIT || mode == X11_MODE_NO_WAIT_CLOSE) {
            if (XPending(x11_display) == 0) {
                event = X11_EVENT_NONE;
                return;
            }
        } else {
            XFlush(x11_display);
        }
        XNextEvent(x11_display, &e);
        // The input method takes the keys it composes with (a dead key, the
        // Compose key and what follows them) and gives back the character.
        if (XFilterEvent(&e, None)) continue;
        switch (e.type) {
        case Expose:
            if (e.xexpose.window != window_handle) break;
            x11_exposed(e.xexpose);
            redraw_prompt = true;
            if (mode >= X11_MODE_REDRAWS) {
                event = X11_EVENT_REDRAW;
                return;
            }
            break;
        case KeyPress:
            if (x11_key_press(e.xkey, mode, keys, redraw_prompt, edited, before, event)) return;
            break;
        case MotionNotify: {
            if (e.xmotion.window != window_handle) break;
            // Only the latest position matters.
            while (XCheckTypedWindowEvent(x11_display, window_handle, MotionNotify, &e)) {
            }
            x11_move_crosshair(e.xmotion.x, e.xmotion.y);
            break;
        }
        case ButtonPress:
            // Buttons 1 to 3 are presses; the wheel sends 4 (up) and 5 (down)
            // for each step, reported with the pointer's position so that
            // the caller can scroll what is under it.
            if (e.xbutton.button < Button1 || e.xbutton.button > Button5) break;
            if (keys && prompt_on && e.xbutton.button == Button2) {
                // The middle button pastes the primary selection into the line.
                if (mode == X11_MODE_EDITS) x11_copy_line(before);
                x11_paste("PRIMARY");
                if (mode == X11_MODE_EDITS && x11_line_changed(before)) edited = true;
                redraw_prompt = true;
                break;
            }
            x = static_cast<float>(e.xbutton.x) / static_cast<float>(x11_max_pixels);
            y = static_cast<float>(x11_y_pixels - e.xbutton.y) / static_cast<float>(x11_max_pixels);
            event = e.xbutton.button == Button4   ? X11_EVENT_WHEEL_UP
                    : e.xbutton.button == Button5 ? X11_EVENT_WHEEL_DOWN
                                                  : X11_EVENT_BUTTON;
            return;
        case ClientMessage:
            if (e.xclient.message_type == x11_wm_protocols &&
                static_cast<Atom>(e.xclient.data.l[0]) == x11_wm_delete_window) {
                if (mode == X11_MODE_NO_WAIT_CLOSE) {  // the caller asks first
                    event = X11_EVENT_CLOSE;
                    return;
                }
                x11_lost("The graphics window was closed");
                event = X11_EVENT_NONE;
                return;
            }
            break;
        case DestroyNotify:
            if (e.xdestroywindow.window == window_handle) {
                x11_lost("The graphics window was destroyed");
                event = X11_EVENT_NONE;
                return;
            }
            break;
        case MappingNotify:
            XRefreshKeyboardMapping(&e.xmapping);
            break;
        default:
            break;
        }
    }
}

}  // namespace

void LG_X11_EVENT(int32_t mode, bool prompt_on, const char* prompt, int32_t /*prompt_length*/, bool edit_initial,
                  int32_t used_length, float x1, float y1, float x2, float y2, int32_t& event, int32_t& /*event_wk*/,
                  int32_t& driver_status, float& x, float& y, TextRef string) {
    driver_status = 0;
    if (x11_display == nullptr || x11_window_lost) {
        driver_status = 1;
        return;
    }
    const bool offered = mode >= X11_MODE_OFFERED;
    if (offered) mode -= X11_MODE_OFFERED;
    // The line the last wait reported as changed, given back as it was
    // (blank-padded): the edit goes on with its cursor, its recall position
    // and its box as drawn.
    const int32_t used = std::clamp(used_length, 0, std::min(X11_INPUT_LIMIT, string.n));
    bool resume = x11_edit_resumable && edit_initial && used <= x11_input_end &&
                  std::memcmp(string.p, x11_input_string, static_cast<size_t>(used)) == 0;
    for (int32_t i = used; resume && i < x11_input_end; ++i) resume = x11_input_string[i] == ' ';
    // An offered line is selected when it is new, or still selected from
    // the last wait; a line the user typed is not selected again.
    const bool same_line = used == x11_input_end && std::memcmp(string.p, x11_input_string, static_cast<size_t>(used)) == 0;
    const bool select = offered && (!same_line || x11_input_selected);
    x11_edit_resumable = false;
    if (!resume) {
        if (edit_initial) std::memcpy(x11_input_string, string.p, static_cast<size_t>(used));
        x11_input_end = edit_initial ? used : 0;
        x11_input_cursor = x11_input_end + 1;
        x11_recall = 0;
        x11_input_refused = false;
        x11_input_selected = select && x11_input_end > 0;
    }
    x11_crosshair_drawn = false;
    x11_wait(mode, true, prompt_on, prompt != nullptr ? prompt : "", x1, y1, x2, y2, event, x, y, !resume);
    if (x11_window_lost) {
        driver_status = 1;
        return;
    }
    x11_remove_crosshair();
    XFlush(x11_display);
    string = std::string_view(x11_input_string, static_cast<size_t>(std::min(x11_input_end, string.n)));
    // A line still being typed is no answer for the history yet.
    if (event == X11_EVENT_EDITED)
        x11_edit_resumable = true;
    else if (x11_input_end > 0)
        x11_add_history();
}

void LG_X11_COORDINATE(int32_t mode, int32_t& event, float& x, float& y, int32_t& driver_status) {
    driver_status = 0;
    if (x11_display == nullptr || x11_window_lost) {
        driver_status = 1;
        return;
    }
    x11_crosshair_drawn = false;
    x11_wait(mode, false, false, "", 0.0f, 0.0f, 0.0f, 0.0f, event, x, y);
    if (x11_window_lost) {
        driver_status = 1;
        return;
    }
    x11_remove_crosshair();
    XFlush(x11_display);
}

void LG_X11_ON_LOST(LG_X11_LOST_REPORT report) { x11_lost_report = report; }
