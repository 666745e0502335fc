// The graphics kernel: workstations, world and page coordinates, clipping,
// attributes and the colour table, primitives and input. Every primitive and
// attribute change goes to the active workstations in table order, through
// the window driver (lg/x11) or the PostScript driver (lg/ps).
#pragma once

#include <cstdint>
#include <string_view>

#include "io/status.h"
#include "io/text.h"

// ---------------------------------------------------------------- constants
constexpr int32_t LG_MAX_WORKSTATIONS = 10;
constexpr int32_t LG_NUM_COLOURS = 256;  // colour indices 0 to 255

// Workstation classes and device types.
constexpr int32_t LG_CLASS_WINDOW = 10;
constexpr int32_t LG_CLASS_PS = 20;
constexpr int32_t LG_TYPE_WINDOW_PORTRAIT = 11;
constexpr int32_t LG_TYPE_WINDOW_LANDSCAPE = 12;
constexpr int32_t LG_TYPE_PS_PORTRAIT = 21;
constexpr int32_t LG_TYPE_PS_LANDSCAPE = 22;
constexpr int32_t LG_TYPE_PS_GREY_PORTRAIT = 23;
constexpr int32_t LG_TYPE_PS_GREY_LANDSCAPE = 24;

// Workstation states.
constexpr int32_t LG_WK_FREE = 0;
constexpr int32_t LG_WK_OPEN = 1;
constexpr int32_t LG_WK_ACTIVE = 2;

// The shorter side of a page; the longer side is 1.0.
constexpr float LG_SHORT_SIDE = 0.7071068f;

// Event codes of LG_INP_EVENT and LG_INP_COORDINATE.
constexpr int32_t LG_EVENT_NONE = -1;     // mode 10 only: nothing pending
constexpr int32_t LG_EVENT_BUTTON = 0;    // pointer button pressed
constexpr int32_t LG_EVENT_REDRAW = 1;    // window needs repainting (mode >= 1)
constexpr int32_t LG_EVENT_RETURN = 2;    // Return or line feed typed
constexpr int32_t LG_EVENT_TAB = 3;       // Tab (or Shift+Tab) typed
constexpr int32_t LG_EVENT_WHEEL_UP = 4;  // wheel rolled one step up (towards the top of a text)
constexpr int32_t LG_EVENT_WHEEL_DOWN = 5;  // wheel rolled one step down
constexpr int32_t LG_EVENT_ESCAPE = 6;     // Escape typed
constexpr int32_t LG_EVENT_PAGE_UP = 7;    // Page Up typed
constexpr int32_t LG_EVENT_PAGE_DOWN = 8;  // Page Down typed
constexpr int32_t LG_EVENT_HOME = 9;       // Ctrl+Home typed (Home alone where no line is edited)
constexpr int32_t LG_EVENT_END = 10;       // Ctrl+End typed (End alone likewise)
constexpr int32_t LG_EVENT_SHIFTED = 4;    // added to 7 to 10 when Shift is held
constexpr int32_t LG_EVENT_EDITED = 15;    // mode LG_MODE_EDITS: the edited line changed
constexpr int32_t LG_MODE_NO_WAIT = 10;   // input mode: do not wait
// Input mode of LG_INP_COORDINATE: as LG_MODE_NO_WAIT, and the window
// manager's close of the window is reported as LG_EVENT_CLOSE (in any other
// mode it is the window's loss, LG_SET_WINDOW_LOST).
constexpr int32_t LG_MODE_NO_WAIT_CLOSE = 11;
constexpr int32_t LG_EVENT_CLOSE = 16;
// Input mode of LG_INP_EVENT: as 1, and a change of the edited line ends the
// wait (LG_EVENT_EDITED) once it is drawn and no more input is queued; the
// next call given that line with edit_initial goes on editing where it was.
constexpr int32_t LG_MODE_EDITS = 2;
// Added to mode 1 or LG_MODE_EDITS with edit_initial: the initial line is an
// offered answer, shown selected; the first character typed (or a deletion)
// replaces it, a cursor or other editing key keeps it.
constexpr int32_t LG_MODE_OFFERED = 100;

// Status codes of the kernel (LG_BASE plus these).
constexpr int32_t LG_ST_DRIVER = 1;            // 130001 window driver failure
constexpr int32_t LG_ST_DIM2 = ST_ARRAY_DIM2;  // 130002 second array dimension illegal
constexpr int32_t LG_ST_RELATION_X = 13;       // 130013 x minimum not below maximum
constexpr int32_t LG_ST_RELATION_Y = 14;       // 130014 y minimum not below maximum
constexpr int32_t LG_ST_INT_RANGE = ST_INT_RANGE1;   // 130017
constexpr int32_t LG_ST_REAL_RANGE = ST_REAL_RANGE1; // 130021
constexpr int32_t LG_ST_ANGLE = 1002;          // 131002 window text angle failure
constexpr int32_t LG_ST_BAD_STATE = ST_BAD_INTERNAL; // 131007 restore without saved pair
constexpr int32_t LG_ST_X11_OPEN = ST_X11_OPEN;      // 132001 window not opened
constexpr int32_t LG_ST_BAD_WK = ST_BAD_WORKSTATION; // 132002 no free workstation entry
constexpr int32_t LG_ST_NO_MODULE = ST_MODULE_MISSING; // 132003 window driver module not loaded
constexpr int32_t LG_ST_OTHER = ST_OTHER;            // 139999

// Checks x_min < x_max (130013) and y_min < y_max (130014) for the routine
// whose position text is id; false when it failed status. The kernel and the
// PostScript driver check their rectangles with it.
inline bool lg_check_rectangle(float x_min, float y_min, float x_max, float y_max, std::string_view id,
                               int32_t& status) {
    if (!(x_min < x_max)) {
        st_fail(status, id, LG_BASE, LG_ST_RELATION_X);
        return false;
    }
    if (!(y_min < y_max)) {
        st_fail(status, id, LG_BASE, LG_ST_RELATION_Y);
        return false;
    }
    return true;
}

// ------------------------------------------------------------------ records
// System record and workstation table. Entries 0 to num_entries-1 are exactly
// the open workstations in the order they were opened (entry k is [k-1]).
struct LgDbSystem {
    int32_t system_open;  // 1 while the kernel is open
    int32_t num_entries;  // 0 to 10
    int32_t wk_id[LG_MAX_WORKSTATIONS];
    int32_t wk_unit[LG_MAX_WORKSTATIONS];
    int32_t wk_type[LG_MAX_WORKSTATIONS];
    int32_t wk_class[LG_MAX_WORKSTATIONS];
    int32_t wk_state[LG_MAX_WORKSTATIONS];  // LG_WK_FREE, LG_WK_OPEN, LG_WK_ACTIVE
    float wk_max_x[LG_MAX_WORKSTATIONS];    // page extents
    float wk_max_y[LG_MAX_WORKSTATIONS];
};
extern LgDbSystem LG_DB_SYSTEM;

// Devices opened per class; the drivers serve one window and one file, so
// each count is 0 or 1.
struct LgDbOpenwk {
    int32_t num_window;
    int32_t num_ps;
};
extern LgDbOpenwk LG_DB_OPENWK;

// Data window (world), viewport (page) and clip window (world).
struct LgDbTransform {
    float x_min_wc, y_min_wc, x_max_wc, y_max_wc;
    float x_min_vp, y_min_vp, x_max_vp, y_max_vp;
    float x_min_clip, y_min_clip, x_max_clip, y_max_clip;
};
extern LgDbTransform LG_DB_TRANSFORM;

// The pair remembered by LG_UNITYTRANSFORM (true).
struct LgDbUnity {
    bool saved;
    float window[4];    // data window x_min, y_min, x_max, y_max
    float viewport[4];  // viewport x_min, y_min, x_max, y_max
};
extern LgDbUnity LG_DB_UNITY;

// Colour table (red, green, blue 0.0 to 1.0 of indices 0 to 255) and ranges.
struct LgDbColours {
    float table[LG_NUM_COLOURS][3];
    int32_t min_colour, max_colour;  // indices the devices show
    int32_t min_image, max_image;    // image colour range
    int32_t unused;
    int32_t image_count1, image_count2;  // requests passed to the window driver
};
extern LgDbColours LG_DB_COLOURS;

// Line and fill attributes.
struct LgDbRastermode {
    int32_t line_colour;  // -1 to 256
    int32_t line_style;   // 0 solid, 1 solid, 2 dashed, 3 dotted, 4 dash-dot
    float line_width;     // 1.0 normal
    int32_t fill_colour;  // 0 to 255
};
extern LgDbRastermode LG_DB_RASTERMODE;

// Text attributes; ps_size is the PostScript driver's text size
// (LG_PS_FONT.size), copied here by the kernel whenever the driver sets it.
struct LgDbTextatts {
    int32_t font;        // 1 proportional serif, 2 fixed pitch
    float height;        // page coordinates
    int32_t ps_size;     // PostScript size in device units
    int32_t colour;      // 0 to 255
    int32_t horizontal;  // 0 normal, 1 left, 2 centre, 3 right
    int32_t vertical;    // 0 normal, 1 top, 2 cap, 3 half, 4 base, 5 bottom, 6 half cap
    float angle;         // degrees, anticlockwise
};
extern LgDbTextatts LG_DB_TEXTATTS;
// Text attributes at LG_OPEN: those a new window draws with (font 1, 0.0166667
// page units high, black text colour 1, normal alignment, upright).
constexpr LgDbTextatts LG_TEXTATTS_START = {1, 0.0166667f, 0, 1, 0, 0, 0.0f};

// How the window workstation opens (LG_SET_WINDOWGEOMETRY); kept by LG_OPEN.
constexpr int32_t LG_WINDOW_ASKED = 0;  // 500 x 707 (707 x 500) at the top left of the screen
constexpr int32_t LG_WINDOW_FIT = 1;    // the largest of the page's shape within 85 % of the work area
constexpr int32_t LG_WINDOW_GIVEN = 2;  // a remembered client size and frame position
struct LgDbWindowGeometry {
    int32_t mode;
    int32_t x, y;           // frame position in screen pixels (mode 2)
    int32_t width, height;  // client area in pixels (mode 2), or the smallest one (mode 1)
};
extern LgDbWindowGeometry LG_DB_WINDOWGEOMETRY;

// -------------------------------------------------- system and workstations
// Opens (or re-opens) the kernel with its initial state; option must be 0 (130017).
void LG_OPEN(int32_t open_option, int32_t& status);
// Marks the kernel closed; workstations are not closed. Warns when already closed.
void LG_CLOSE(int32_t& status);
// Routine that ends the run when the window is lost (closed from the window
// manager, destroyed by another client, the connection to the window system
// gone), given one line of text saying which; it does not return.
using LgWindowLost = void (*)(const char* what);
// Sets that routine (nullptr: the kernel's own, which prints "ERROR: " with
// the text and "; the program ends", and ends the program with status 1).
// It is handed to the window driver when a window opens, and at once to an
// open one.
void LG_SET_WINDOW_LOST(LgWindowLost report);
// Opens a device as workstation wk_id (state open). 130017 for wk_id <= 0,
// 132002 when ten are open, 132001 when the window cannot be opened.
void LG_OPEN_WK(int32_t wk_id, int32_t unit, int32_t device_type, int32_t& status);
// Closes a workstation (the window is destroyed; a PostScript file gets its
// end line, and its channel is left to the caller to close) and compacts
// the table. 130017 for wk_id <= 0; a failed write of the end line sets the
// status of IO_WRITE_FILE.
void LG_CLOSE_WK(int32_t wk_id, int32_t& status);
// Makes an open workstation active. 130017 for wk_id <= 0.
void LG_ACTIVATE_WK(int32_t wk_id, int32_t& status);
// Makes an active workstation inactive. 130017 for wk_id <= 0.
void LG_DEACTIVATE_WK(int32_t wk_id, int32_t& status);
// How the next window workstation opens: LG_WINDOW_ASKED, LG_WINDOW_FIT
// (never smaller than 500 x 707, nor than width x height when given, where
// the work area holds them), or
// LG_WINDOW_GIVEN with a client size and frame position, taken when that
// size fits the work area and fitted otherwise. 130017 for another mode.
void LG_SET_WINDOWGEOMETRY(int32_t mode, int32_t x, int32_t y, int32_t width, int32_t height, int32_t& status);
// Frame position and client size of the open window, in pixels; 132001 when
// no window workstation is open.
void LG_INQ_WINDOWGEOMETRY(int32_t& x, int32_t& y, int32_t& width, int32_t& height, int32_t& status);
// Work area of the screen a window opens on (pixels) and its resolution in
// dots per inch; 132001 when there is no display.
void LG_INQ_SCREEN(int32_t& width, int32_t& height, float& dpi, int32_t& status);
// Entry number (1-based) of workstation wk_id, 0 when unknown.
int32_t lg_find_wk(int32_t wk_id);

// ------------------------------------------- coordinate systems and clipping
// Sets the data window (world coordinates). 130013 / 130014, 130001 driver.
void LG_DATAWINDOW(float x_min, float y_min, float x_max, float y_max, int32_t& status);
// Sets the viewport (page coordinates). 130013 / 130014, 130001 driver.
void LG_VIEWPORT(float x_min, float y_min, float x_max, float y_max, int32_t& status);
// Returns the data window.
void LG_INQ_DATAWINDOW(float& x_min, float& y_min, float& x_max, float& y_max, int32_t& status);
// Returns the viewport.
void LG_INQ_VIEWPORT(float& x_min, float& y_min, float& x_max, float& y_max, int32_t& status);
// Page coordinate of a world coordinate along x (x_axis true) or y.
float LG_WC2PC(bool x_axis, float value, int32_t& status);
// World coordinate of a page coordinate along x (x_axis true) or y.
float LG_PC2WC(bool x_axis, float value, int32_t& status);
// true: saves the data window and viewport and sets both to the unit square;
// false: restores the saved pair (131007 when none is saved).
void LG_UNITYTRANSFORM(bool set, int32_t& status);
// Page extents of a workstation (0.7071, 1.0 when it is not open).
void LG_INQ_MAXPC(int32_t wk_id, float& x_max, float& y_max, int32_t& status);
// Sets the clip window (world coordinates) without sending it. 130013 / 130014.
void LG_CLIPWINDOW(float x_min, float y_min, float x_max, float y_max, int32_t& status);
// Switches clipping on the active workstations to the clip window. 130001 driver.
void LG_CLIP(bool clip_on, int32_t& status);

// ------------------------------------------------- attributes and colours
// Line colour -1 to 256 (130017); 130001 window failure.
void LG_LINECOLOUR(int32_t index, int32_t& status);
// Line style 0 to 4 (130017); 130001 window failure.
void LG_LINESTYLE(int32_t style, int32_t& status);
// Line width, 1.0 normal; 130001 window failure.
void LG_LINEWIDTH(float width, int32_t& status);
// Fill colour 0 to 255 (130017 and a diagnostic line); 130001 window failure.
void LG_FILLCOLOUR(int32_t index, int32_t& status);
// Text font 1 or 2 (130017 and a diagnostic line); 130001 window failure.
void LG_TEXTFONT(int32_t font, int32_t& status);
// Text height in world coordinates, > 0 (130021); at least 0.005 page units; 139999 window failure.
void LG_TEXTHEIGHT(float height, int32_t& status);
// Text angle in degrees anticlockwise; 131002 window failure.
void LG_TEXTANGLE(float angle, int32_t& status);
// Text alignment, horizontal 0-3 and vertical 0-6; 139999 window failure.
void LG_TEXTALIGNMENT(int32_t horizontal, int32_t vertical, int32_t& status);
// Text colour 0 to 255 (130017 and a diagnostic line); 130001 window failure.
void LG_TEXTCOLOUR(int32_t index, int32_t& status);
// Returns the current text font (a message when the kernel is not open).
void LG_INQ_TEXTFONT(int32_t& font, int32_t& status);
// Copies indices first to last of colours (max_colours entries of red, green,
// blue, index 0 first) into the table and reloads the window.
// 130002 max_colours <= 0, 130017 bad first/last, 130001 window failure.
void LG_COLOURS(int32_t max_colours, int32_t first, int32_t last, const float colours[][3], int32_t& status);
// Builds the default colour table (eight fixed colours and the spectrum).
void LG_DEF_COLOURS(int32_t& status);
// Index in min_colour..max_colour nearest to the colour (lower index on ties).
void LG_BESTCOLOUR(float red, float green, float blue, int32_t& index, int32_t& status);
// Sets the two image colour counts passed to the window driver.
void LG_SET_COLOURINDICES(int32_t first_count, int32_t second_count, int32_t& status);
// Returns the image colour range.
void LG_INQ_IMAGERANGE(int32_t& first, int32_t& last, int32_t& status);

// ------------------------------------------------- primitives and input
// Cell array: nx by ny colour indices, cell (i, j) at colours[(j-1)*nx + i-1],
// filling the world rectangle from (x1, y1) to (x2, y2); column 1 lies at x1
// and row 1 at y1 (a rectangle given backwards flips the picture). Indices
// outside 0 to 255 take the nearest table entry. Clipped like the other
// primitives; a rectangle of no area draws nothing.
// 130017 nx or ny below 1; 130001 window failure.
void LG_CELLARRAY(float x1, float y1, float x2, float y2, int32_t nx, int32_t ny, const int32_t* colours,
                  int32_t& status);
// Polyline through n >= 2 points (130017); 130001 window failure.
void LG_POLYLINE(int32_t n, const float* x, const float* y, int32_t& status);
// Filled polygon of n >= 2 vertices (130017); 130001 window failure.
void LG_FILLAREA(int32_t n, const float* x, const float* y, int32_t& status);
// Text (used length) at the reference point with the current text attributes.
void LG_TEXT(float x, float y, std::string_view text, int32_t& status);
// Clears the active workstations; 139999 window failure.
void LG_CLEAR(int32_t& status);
// Brings workstation wk_id up to date (a PostScript page ends); reserved has no effect.
void LG_UPDATE(int32_t wk_id, bool reserved, int32_t& status);
// Asks workstation wk_id to defer updating (refused by PostScript with a warning).
void LG_SET_UPDATE(int32_t wk_id, int32_t& status);
// Width in page coordinates of the first n characters in the window's font.
void LG_INQ_TEXTWIDTH(int32_t n, std::string_view text, float& width, int32_t& status);
// Waits for the next event on window workstation wk_id, optionally editing
// `string` in a prompt box; x, y in page coordinates for a button press and
// a wheel step (the pointer's position).
void LG_INP_EVENT(int32_t wk_id, int32_t mode, bool prompt_on, std::string_view prompt, bool edit_initial,
                  float x1, float y1, float x2, float y2, int32_t& event, int32_t& event_wk, TextRef string,
                  float& x, float& y, int32_t& status);
// Waits for a pointer button or a wheel step on window workstation wk_id;
// x, y in world coordinates for both (keys are ignored).
void LG_INP_COORDINATE(int32_t wk_id, int32_t mode, int32_t& event, float& x, float& y, int32_t& status);
