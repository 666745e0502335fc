// The window driver as a loadable module. The driver and the X libraries
// it needs (Xlib, Xft, fontconfig, freetype and theirs) are built into the
// module kel_cut_x11.so, installed beside kel_cut; the program holds only
// the loader (x11_loader.cpp), whose LG_X11_* routines load the module when
// the kernel first calls one (opening a window) and then pass every call
// on through this table. A run that never opens a window never loads X.
// Test programs link the driver itself (library lg_x11) instead.
#pragma once

#include <cstdint>

#include "lg/x11/x11.h"

// File name of the module and the C name of its table.
constexpr const char* LG_X11_MODULE_FILE = "kel_cut_x11.so";
constexpr const char* LG_X11_DRIVER_SYMBOL = "lg_x11_driver_table";

// The driver's operations, one per routine of x11.h.
struct LG_X11_DRIVER {
    uint32_t size;  // sizeof(LG_X11_DRIVER) as the module was built: another size is refused
    decltype(&LG_X11_OPEN) open;
    decltype(&LG_X11_CLOSE) close;
    decltype(&LG_X11_UPDATE) update;
    decltype(&LG_X11_CLEAR) clear;
    decltype(&LG_X11_SET_UPDATE) set_update;
    decltype(&LG_X11_EVENT) event;
    decltype(&LG_X11_COORDINATE) coordinate;
    decltype(&LG_X11_TRANSFORM) transform;
    decltype(&LG_X11_CLIP) clip;
    decltype(&LG_X11_PL) pl;
    decltype(&LG_X11_FA) fa;
    decltype(&LG_X11_TEXT) text;
    decltype(&LG_X11_TEXTC) textc;
    decltype(&LG_X11_TEXTWIDTH) textwidth;
    decltype(&LG_X11_LINECOLOUR) linecolour;
    decltype(&LG_X11_LINEWIDTH) linewidth;
    decltype(&LG_X11_LINESTYLE) linestyle;
    decltype(&LG_X11_FILLCOLOUR) fillcolour;
    decltype(&LG_X11_TEXTCOLOUR) textcolour;
    decltype(&LG_X11_TEXTFONT) textfont;
    decltype(&LG_X11_TEXTHEIGHT) textheight;
    decltype(&LG_X11_TEXTANGLE) textangle;
    decltype(&LG_X11_TEXTALIGNMENT) textalignment;
    decltype(&LG_X11_CELLARRAY) cellarray;
    decltype(&LG_X11_COLOURRANGE) colourrange;
    decltype(&LG_X11_COLOURMAP) colourmap;
    decltype(&LG_X11_ON_LOST) on_lost;
    decltype(&LG_X11_SET_GEOMETRY) set_geometry;
    decltype(&LG_X11_INQ_GEOMETRY) inq_geometry;
    decltype(&LG_X11_INQ_SCREEN) inq_screen;
};
