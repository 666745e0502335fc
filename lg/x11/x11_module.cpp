// The table that kel_cut_x11.so hands to the loader: the addresses of the
// driver's routines built into the same module. Only this table is visible
// outside the module; the driver's own names bind inside it.
#include "lg/x11/x11_module.h"

extern "C" __attribute__((visibility("default"))) const LG_X11_DRIVER lg_x11_driver_table = {
    sizeof(LG_X11_DRIVER), &LG_X11_OPEN,       &LG_X11_CLOSE,      &LG_X11_UPDATE,     &LG_X11_CLEAR,
    &LG_X11_SET_UPDATE,    &LG_X11_EVENT,      &LG_X11_COORDINATE, &LG_X11_TRANSFORM,  &LG_X11_CLIP,
    &LG_X11_PL,            &LG_X11_FA,         &LG_X11_TEXT,       &LG_X11_TEXTC,      &LG_X11_TEXTWIDTH,
    &LG_X11_LINECOLOUR,    &LG_X11_LINEWIDTH,  &LG_X11_LINESTYLE,  &LG_X11_FILLCOLOUR, &LG_X11_TEXTCOLOUR,
    &LG_X11_TEXTFONT,      &LG_X11_TEXTHEIGHT, &LG_X11_TEXTANGLE,  &LG_X11_TEXTALIGNMENT,
    &LG_X11_CELLARRAY,     &LG_X11_COLOURRANGE, &LG_X11_COLOURMAP,  &LG_X11_ON_LOST,
    &LG_X11_SET_GEOMETRY,  &LG_X11_INQ_GEOMETRY, &LG_X11_INQ_SCREEN,
};
