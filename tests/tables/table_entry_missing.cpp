// A table of routines written as the program's tables are, once whole
// (TABLE_COMPLETE: it must compile, or the test proves nothing) and once with
// one entry left out, which must not compile.
#include "fio/fio.h"
#include "lg/x11/x11.h"

#ifdef TABLE_COMPLETE
// The comma belongs to the macro, so when LAST_ENTRY expands to nothing the list still ends in a
// legal trailing comma and the missing member is the only difference between the two builds.
#define LAST_ENTRY .inq_screen = &LG_X11_INQ_SCREEN,
#define LAST_CALL .fclose = &::fclose,
#else
#define LAST_ENTRY
#define LAST_CALL
#endif

// A namespace-scope const has internal linkage in C++ unless first declared extern; external
// linkage keeps this otherwise unreferenced table from counting as an unused local constant.
extern const LG_X11_DRIVER table_entry_missing_driver;
// Designated initializers must follow the struct's declaration order, so a new entry goes in its
// declared place. The size is that of the whole struct in both builds, so it does not reveal the
// omission.
const LG_X11_DRIVER table_entry_missing_driver = {
    .size = sizeof(LG_X11_DRIVER),
    .open = &LG_X11_OPEN,
    .close = &LG_X11_CLOSE,
    .update = &LG_X11_UPDATE,
    .clear = &LG_X11_CLEAR,
    .set_update = &LG_X11_SET_UPDATE,
    .event = &LG_X11_EVENT,
    .coordinate = &LG_X11_COORDINATE,
    .transform = &LG_X11_TRANSFORM,
    .clip = &LG_X11_CLIP,
    .pl = &LG_X11_PL,
    .fa = &LG_X11_FA,
    .text = &LG_X11_TEXT,
    .textc = &LG_X11_TEXTC,
    .textwidth = &LG_X11_TEXTWIDTH,
    .linecolour = &LG_X11_LINECOLOUR,
    .linewidth = &LG_X11_LINEWIDTH,
    .linestyle = &LG_X11_LINESTYLE,
    .fillcolour = &LG_X11_FILLCOLOUR,
    .textcolour = &LG_X11_TEXTCOLOUR,
    .textfont = &LG_X11_TEXTFONT,
    .textheight = &LG_X11_TEXTHEIGHT,
    .textangle = &LG_X11_TEXTANGLE,
    .textalignment = &LG_X11_TEXTALIGNMENT,
    .cellarray = &LG_X11_CELLARRAY,
    .colourrange = &LG_X11_COLOURRANGE,
    .colourmap = &LG_X11_COLOURMAP,
    .on_lost = &LG_X11_ON_LOST,
    .set_geometry = &LG_X11_SET_GEOMETRY,
    .inq_geometry = &LG_X11_INQ_GEOMETRY,
    LAST_ENTRY
};

extern const FioSyscalls table_entry_missing_calls;
// The :: prefix takes each address from the global namespace; without TABLE_COMPLETE the list
// stops after ftruncate, leaving fclose without an initializer.
const FioSyscalls table_entry_missing_calls = {
    .fread = &::fread,
    .fwrite = &::fwrite,
    .fflush = &::fflush,
    .fdatasync = &::fdatasync,
    .copy_file_range = &::copy_file_range,
    .pread = &::pread,
    .ftruncate = &::ftruncate,
    LAST_CALL
};
