// The window driver's operations, called by the graphics kernel for window
// workstations. Every operation reports through a driver status of its own
// (0 success) unless noted; coordinates arrive in world coordinates and the
// driver maps them to pixels with the transformation it was last sent.
#pragma once

#include <cstdint>
#include <string_view>

#include "io/table.h"
#include "io/text.h"

// ------------------------------------------------ driver state
// The driver's own variables, kept for the life of the process.
// Limits of the driver.
constexpr int32_t X11_INPUT_LIMIT = 256;     // bytes of the edited line: the longest path a field takes
constexpr int32_t X11_HISTORY_SIZE = 40;     // records of the recall history
constexpr int32_t X11_MAX_POINTS = 200;      // points per device polyline or polygon
// Event codes of the ends of a wait, as the kernel numbers them: nothing
// (the no-wait mode found nothing queued, or the window was lost), a
// pointer button, the window to be drawn again (modes from X11_MODE_REDRAWS),
// Return and Tab in an edited line (Return alone where none is edited).
constexpr int32_t X11_EVENT_NONE = -1;
constexpr int32_t X11_EVENT_BUTTON = 0;
constexpr int32_t X11_EVENT_REDRAW = 1;
constexpr int32_t X11_EVENT_RETURN = 2;
constexpr int32_t X11_EVENT_TAB = 3;
// Modes of a wait: below X11_MODE_REDRAWS only input ends it; from it an
// exposure ends it too (X11_EVENT_REDRAW); X11_MODE_NO_WAIT returns
// X11_EVENT_NONE at once when nothing is queued.
constexpr int32_t X11_MODE_REDRAWS = 1;
constexpr int32_t X11_MODE_NO_WAIT = 10;
// Event codes of a wheel step, as the kernel numbers them.
constexpr int32_t X11_EVENT_WHEEL_UP = 4;
constexpr int32_t X11_EVENT_WHEEL_DOWN = 5;
// Event codes of keys that end a wait, as the kernel numbers them: Escape;
// Page Up and Page Down; Home and End (with Ctrl in an edited line, whose
// own Home and End move the cursor); the last four with Shift held are
// X11_EVENT_SHIFTED higher.
constexpr int32_t X11_EVENT_ESCAPE = 6;
constexpr int32_t X11_EVENT_PAGE_UP = 7;
constexpr int32_t X11_EVENT_PAGE_DOWN = 8;
constexpr int32_t X11_EVENT_HOME = 9;
constexpr int32_t X11_EVENT_END = 10;
constexpr int32_t X11_EVENT_SHIFTED = 4;
// An edited line's wait in this mode also ends, with X11_EVENT_EDITED, once a
// change of the line has been drawn and no further input is queued; the
// next wait given the line back goes on where this one stopped (cursor,
// recall position), so the caller can follow the line as it is typed.
constexpr int32_t X11_MODE_EDITS = 2;
// Added to a mode: the initial line is an offered answer, shown selected.
constexpr int32_t X11_MODE_OFFERED = 100;
constexpr int32_t X11_EVENT_EDITED = 15;
// As X11_MODE_NO_WAIT, but the window manager's close (WM_DELETE_WINDOW)
// ends the wait with X11_EVENT_CLOSE instead of losing the window: a caller
// that polls in this mode asks the user before it ends. Any other wait
// still takes the close as the window's loss.
constexpr int32_t X11_MODE_NO_WAIT_CLOSE = 11;
constexpr int32_t X11_EVENT_CLOSE = 16;

// One record of the recall history.
struct X11_HISTORY_RECORD {
    int32_t length;
    char text[X11_INPUT_LIMIT];
};

// Window and input state.
extern int32_t x11_format;                   // 1 portrait, 2 landscape
extern int32_t x11_x_pixels, x11_y_pixels;   // client area in pixels
extern int32_t x11_max_pixels;               // the larger side: one page unit
extern char x11_input_string[X11_INPUT_LIMIT + 1];
extern int32_t x11_input_end;                // characters in the line, 0 to 132
extern int32_t x11_input_cursor;             // 1-based insert position
extern X11_HISTORY_RECORD history[X11_HISTORY_SIZE];
extern int32_t num_history;                  // records in use, 0 to 40
extern int32_t history_pointer;              // record written last, 1 to 40 (0 before the first)
extern bool x11_crosshair_drawn;
extern int32_t x11_beep_count;               // beeps given since the process started
// Routine told when the window is lost (closed from the window manager,
// destroyed by another client, the connection gone): it ends the run and
// does not return. The driver never ends the process itself.
using LG_X11_LOST_REPORT = void (*)(const char* what);
extern LG_X11_LOST_REPORT x11_lost_report;
extern bool x11_window_lost;                 // the window was lost: every wait fails (status 1)
extern bool x11_input_refused;               // the line refused input since its last change (shown in red)

// Transformation copies and pixel scale.
extern float x11_x_min_wc, x11_y_min_wc, x11_x_max_wc, x11_y_max_wc;
extern float x11_x_min_uc, x11_y_min_uc, x11_x_max_uc, x11_y_max_uc;
extern float x11_x_scale, x11_x_offset, x11_y_scale, x11_y_offset;

// Drawing attributes.
extern int32_t x11_line_colour, x11_line_style, x11_old_line_style;  // device style 0 solid, 1 dash, 2 dot, 3 dash-dot
extern float x11_line_width;
extern int32_t x11_line_width_pixels;
extern bool x11_stock_pen;                   // the thin black solid pen is selected
extern int32_t x11_fill_colour;
extern int32_t x11_text_colour;
extern float x11_font_height;                // page coordinates
extern double x11_text_angle;                // radians
extern int32_t x11_font_index, x11_font_pitch;  // pitch 0 proportional (font 1), 1 fixed (font 2)
extern int32_t x11_horizontal_alignment, x11_vertical_alignment;
extern bool x11_load_font, x11_font_exists;
extern int32_t x11_font_pixels;              // pixel height of the font chosen last
extern int32_t x11_font_escapement;          // its angle in tenths of degrees (0, 900 or its own)

// Colour map: 0x00BBGGRR per colour index.
extern uint32_t WIN32_COLOURS[256];
extern int32_t x11_min_index, x11_max_index, x11_min_image, x11_max_image;

// How the next window opens (LG_X11_SET_GEOMETRY).
constexpr int32_t X11_GEOMETRY_ASKED = 0;  // the size LG_X11_OPEN is given, at the top left
constexpr int32_t X11_GEOMETRY_FIT = 1;    // the largest of its shape within 85 % of the work area
constexpr int32_t X11_GEOMETRY_GIVEN = 2;  // a remembered client size and frame position
extern int32_t x11_geometry_mode, x11_geometry_x, x11_geometry_y, x11_geometry_width, x11_geometry_height;

// Formats of LG_X11_OPEN.
constexpr int32_t X11_FORMAT_PORTRAIT = 1;
constexpr int32_t X11_FORMAT_LANDSCAPE = 2;

// ------------------------------------------------ window, events, input
// Creates the window with a client area of width x height pixels; format
// X11_FORMAT_PORTRAIT or X11_FORMAT_LANDSCAPE; the two image colour counts are ignored. status 1
// when the display cannot be opened or the window cannot be made.
void LG_X11_OPEN(int32_t format, int32_t image_count1, int32_t image_count2, int32_t width, int32_t height,
                 int32_t& status);
// Says how the next window opens: mode 0 (X11_GEOMETRY_ASKED) the size
// LG_X11_OPEN is given at the top left of the screen; 1 the largest window of
// that shape within 85 % of the screen's work area, never smaller than the
// size LG_X11_OPEN is given nor than width x height where the work area holds
// them, centred in the work area; 2 the
// shape's largest window within the client size width x height with its
// frame at (x, y), when that size fits the work area (kept on the screen),
// else as mode 1. status 1 for another mode.
void LG_X11_SET_GEOMETRY(int32_t mode, int32_t x, int32_t y, int32_t width, int32_t height, int32_t& status);
// Position of the open window's frame on the screen and the size of its
// client area, in pixels; status 1 when no window is open.
void LG_X11_INQ_GEOMETRY(int32_t& x, int32_t& y, int32_t& width, int32_t& height, int32_t& status);
// Width and height in pixels of the work area of the screen a window opens
// on (the screen less the panels a window manager reports), and the screen's
// resolution in dots per inch (the Xft.dpi resource where set, else from the
// screen's size in millimetres); status 1 when the display cannot be opened.
void LG_X11_INQ_SCREEN(int32_t& width, int32_t& height, float& dpi, int32_t& status);
// Destroys the window, its drawing objects and the display connection.
void LG_X11_CLOSE();
// Sets the routine told, with one line of text such as "The graphics window
// was closed", when the window is lost.
void LG_X11_ON_LOST(LG_X11_LOST_REPORT report);
// Shows the window and lets it process pending painting.
void LG_X11_UPDATE();
// Forgets that a cross-hair is drawn; the window is not erased.
void LG_X11_CLEAR(int32_t& status);
// Accepts a deferred-update request and does nothing (status 0).
void LG_X11_SET_UPDATE(int32_t& status);
// Waits for the next event (codes -1 to 14, and 15 in mode X11_MODE_EDITS),
// editing a line in a prompt box:
// Home/End and Ctrl+A/E move to its ends, Ctrl+U/K delete before and after
// the cursor, Ctrl+W the word before it, Ctrl+V pastes the clipboard and the
// middle button the primary selection (up to a line break); input the line
// cannot hold is refused whole, with a beep and the box outlined in red.
// prompt is NUL-terminated with prompt_length characters before the NUL;
// used_length is the used part of string taken when edit_initial is true; the
// edited line comes back in string, blank-padded to its full length. After
// event 15 a wait with edit_initial and that line unchanged resumes the
// edit; any other start begins it afresh with the cursor at the end.
// event_wk is left untouched. A window lost during the wait is reported
// (LG_X11_ON_LOST); should the report return, status 1.
void LG_X11_EVENT(int32_t mode, bool prompt_on, const char* prompt, int32_t prompt_length, bool edit_initial,
                  int32_t used_length, float x1, float y1, float x2, float y2, int32_t& event, int32_t& event_wk,
                  int32_t& status, float& x, float& y, TextRef string);
// Waits for a pointer button, a wheel step or a key that ends a wait (codes
// -1 to 14: Return gives 2, Home and End without Ctrl 9 and 10); x, y in
// page coordinates.
void LG_X11_COORDINATE(int32_t mode, int32_t& event, float& x, float& y, int32_t& status);

// ------------------------------------------------ drawing and attributes
// Receives the data window and viewport.
void LG_X11_TRANSFORM(float x_min, float y_min, float x_max, float y_max, float vx_min, float vy_min, float vx_max,
                      float vy_max, int32_t& status);
// Clips to the rectangle (world coordinates) or switches clipping off.
void LG_X11_CLIP(bool clip_on, float x_min, float y_min, float x_max, float y_max, int32_t& status);
// Polyline; status 2 when n < 2.
void LG_X11_PL(int32_t n, const float* x, const float* y, int32_t& status);
// Filled polygon without outline; status 2 when n < 2, 1 when n > 200.
void LG_X11_FA(int32_t n, const float* x, const float* y, int32_t& status);
// Text (used part) at a world point; takes the kernel status.
void LG_X11_TEXT(float x, float y, std::string_view text, int32_t& status);
// Draws a NUL-terminated text at a world point (platform layer of LG_X11_TEXT).
void LG_X11_TEXTC(float x, float y, int32_t& status, const char* text);
// Width in page coordinates of the first n characters in the current font.
void LG_X11_TEXTWIDTH(int32_t n, float& width, std::string_view text);
void LG_X11_LINECOLOUR(int32_t index, int32_t& status);
void LG_X11_LINEWIDTH(float width, int32_t& status);
void LG_X11_LINESTYLE(int32_t style, int32_t& status);
void LG_X11_FILLCOLOUR(int32_t index, int32_t& status);
void LG_X11_TEXTCOLOUR(int32_t index, int32_t& status);
void LG_X11_TEXTFONT(int32_t font, int32_t& status);
// Text height in page coordinates.
void LG_X11_TEXTHEIGHT(float height, int32_t& status);
// Text angle in radians.
void LG_X11_TEXTANGLE(float angle, int32_t& status);
void LG_X11_TEXTALIGNMENT(int32_t horizontal, int32_t vertical, int32_t& status);

// ------------------------------------------------ cell arrays
// Draws nx by ny colour indices (row 1 at y1, first index fastest) into the
// world rectangle (x1, y1)-(x2, y2) as one image scaled to the pixels it
// covers (nearest cell per pixel), within the clip rectangle in force.
// status 1 when the image cannot be made.
void LG_X11_CELLARRAY(float x1, float y1, float x2, float y2, int32_t nx, int32_t ny, const int32_t* colours,
                      int32_t& status);

// ------------------------------------------------ colour map
// Colour index range and image range the window shows.
void LG_X11_COLOURRANGE(int32_t& min_index, int32_t& max_index, int32_t& min_image, int32_t& max_image);
// Loads window colours first to last from the table (red, green, blue per
// index, index 0 first) and sets the image range; status 1 when last > 255.
// reserved is not used (the kernel passes its highest colour index).
void LG_X11_COLOURMAP(int32_t reserved, int32_t first, int32_t last, const float table[][3], int32_t min_image,
                      int32_t max_image, int32_t& status);

// ------------------------------------------------ the driver's table
// The kernel reaches the driver only through this table, found once (at the
// first window opened or screen asked about) by LG_X11_FIND_DRIVER. A new
// operation is a routine above, a member here, its entry in the driver's
// table (x11_table.cpp) and the kernel's call; a table that leaves a member
// out does not compile (TableEntry has no default).
struct LG_X11_DRIVER {
    uint32_t size;  // sizeof(LG_X11_DRIVER) as the table was built: a module of another size is refused
    TableEntry<decltype(LG_X11_OPEN)> open;
    TableEntry<decltype(LG_X11_CLOSE)> close;
    TableEntry<decltype(LG_X11_UPDATE)> update;
    TableEntry<decltype(LG_X11_CLEAR)> clear;
    TableEntry<decltype(LG_X11_SET_UPDATE)> set_update;
    TableEntry<decltype(LG_X11_EVENT)> event;
    TableEntry<decltype(LG_X11_COORDINATE)> coordinate;
    TableEntry<decltype(LG_X11_TRANSFORM)> transform;
    TableEntry<decltype(LG_X11_CLIP)> clip;
    TableEntry<decltype(LG_X11_PL)> pl;
    TableEntry<decltype(LG_X11_FA)> fa;
    TableEntry<decltype(LG_X11_TEXT)> text;
    TableEntry<decltype(LG_X11_TEXTC)> textc;
    TableEntry<decltype(LG_X11_TEXTWIDTH)> textwidth;
    TableEntry<decltype(LG_X11_LINECOLOUR)> linecolour;
    TableEntry<decltype(LG_X11_LINEWIDTH)> linewidth;
    TableEntry<decltype(LG_X11_LINESTYLE)> linestyle;
    TableEntry<decltype(LG_X11_FILLCOLOUR)> fillcolour;
    TableEntry<decltype(LG_X11_TEXTCOLOUR)> textcolour;
    TableEntry<decltype(LG_X11_TEXTFONT)> textfont;
    TableEntry<decltype(LG_X11_TEXTHEIGHT)> textheight;
    TableEntry<decltype(LG_X11_TEXTANGLE)> textangle;
    TableEntry<decltype(LG_X11_TEXTALIGNMENT)> textalignment;
    TableEntry<decltype(LG_X11_CELLARRAY)> cellarray;
    TableEntry<decltype(LG_X11_COLOURRANGE)> colourrange;
    TableEntry<decltype(LG_X11_COLOURMAP)> colourmap;
    TableEntry<decltype(LG_X11_ON_LOST)> on_lost;
    TableEntry<decltype(LG_X11_SET_GEOMETRY)> set_geometry;
    TableEntry<decltype(LG_X11_INQ_GEOMETRY)> inq_geometry;
    TableEntry<decltype(LG_X11_INQ_SCREEN)> inq_screen;
};

// The driver's own table (x11_table.cpp), under a C name so that the loader
// finds it in the module kel_cut_x11.so.
extern "C" const LG_X11_DRIVER lg_x11_driver_table;
constexpr const char* LG_X11_MODULE_FILE = "kel_cut_x11.so";
constexpr const char* LG_X11_DRIVER_SYMBOL = "lg_x11_driver_table";

// The table the program works with; nullptr when it cannot be had (the
// reason has been written as one ERROR line). Each program links exactly one
// definition: lg_window_builtin (the driver linked in: tests, examples),
// lg_window_module (kel_cut_x11.so loaded on this call: kel_cut), or a
// test's own recording driver.
const LG_X11_DRIVER* LG_X11_FIND_DRIVER();
