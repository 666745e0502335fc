// The window driver's X resources and the helpers its files share. Only the
// driver's own files (and its tests) include this header: it is the one place
// outside them that names X types.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xft/Xft.h>

#include "lg/x11/x11.h"

// The display connection and the window.
extern Display* x11_display;
extern Window window_handle;
extern int x11_screen;
extern Visual* x11_visual;
extern Colormap x11_colormap;
extern Atom x11_wm_protocols, x11_wm_delete_window;

// Drawing objects of the window (the "device context").
extern GC line_pen;          // lines and the prompt box outline
extern GC brush_handle;      // filled polygons
extern GC x11_invert_gc;     // cross-hair: every pixel inverted
extern XftDraw* x11_xft_draw;
extern XftColor x11_xft_text_colour;
extern bool x11_xft_colour_allocated;

// A font ready for drawing: `draw` renders at the font's angle, `metric` is
// the same face and size unrotated, from which widths and heights are taken.
// Characters the face lacks come from fallback faces of the same size and
// angle (x11_draw_string, x11_text_advance).
struct X11_FONT {
    XftFont* draw;
    XftFont* metric;
    double angle;   // radians of the glyph baseline, anticlockwise
    int eighths;    // size: eighths of a pixel to the em
    int tenths;     // angle of `draw` in tenths of a degree
};
extern X11_FONT x11_current_font;

// Names a new window for the desktop: WM_CLASS from the program's name, and
// _NET_WM_ICON from the program's installed icon where there is one.
void x11_set_identity(Display* display, Window window);
// Pixel value of a colour 0x00BBGGRR on the window's visual.
unsigned long x11_pixel(uint32_t colour);
// Prepares the drawing objects of a new window (pens, brushes, fonts).
void LG_WIN32_INITDC();
// Frees what LG_WIN32_INITDC and later attribute changes made.
void x11_free_drawing_objects();
// Chooses the font again when an attribute behind it changed.
void x11_choose_font();
// Recomputes scale and offset from the data window, the viewport and the window size.
void x11_compute_transform();
// Pixel width of lines from the held width and the window size.
void x11_compute_line_pixels();
// Advance in pixels of the first n bytes of a text in the current font. A
// text is read as UTF-8 where it is valid and as Latin-1 otherwise.
int x11_text_advance(const char* text, int n);
// Draws the first n bytes of a text (read as above) with its baseline's left
// end at (px, py) in the current font's drawing face and the text colour.
void x11_draw_string(int px, int py, const char* text, int n);
// Draws n characters with the baseline's left end at (px, py) in the current
// font and text colour, with a white cell behind them when opaque.
void x11_draw_run(int px, int py, const char* text, int n, bool opaque);
// World point to pixel column and row as polylines use it: trunc(Y - v).
void x11_world_to_pixel(float x, float y, int& column, int& row);
// World point to pixel column and row as text and boxes use it: Y - trunc(v).
void x11_reference_pixel(float x, float y, int& column, int& row);
