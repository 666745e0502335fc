// The PostScript driver: writes the kernel's PostScript workstation as a
// colour PostScript text file on an already opened text channel: a header and
// prologue of short procedures, then a few lines per primitive or attribute.
#pragma once

#include <cstdint>
#include <string_view>

// ---------------------------------------------------------------- records
// The channel of the output file.
struct LgPsIo {
    int32_t unit;
};
extern LgPsIo LG_PS_IO;

// Orientation and colour of the file.
struct LgPsFormat {
    int32_t landscape;  // landscape when 1
    bool colour;
};
extern LgPsFormat LG_PS_FORMAT;

// The text the file draws with: font 1 or 2 and size in device units (0
// before any is set). LG_PS_OPEN starts them from what the kernel gives in
// LG_PS_FONT_START; LG_PS_TEXTFONT and LG_PS_TEXTHEIGHT change them.
struct LgPsFont {
    int32_t font;
    int32_t size;
};
extern LgPsFont LG_PS_FONT;
// Text font and height (page units, 0 for none yet) in force where the file
// is opened: set by the kernel before LG_PS_OPEN, so a font chosen before any
// height keeps a real size. The driver reads nothing else of the kernel's.
struct LgPsFontStart {
    int32_t font;
    float height;
};
extern LgPsFontStart LG_PS_FONT_START;

// Page region in device units (tenths of a point) and the transformation.
struct LgPsRegion {
    int32_t x_min, y_min, x_max, y_max;
    int32_t width, height;  // x_max - x_min + 1, y_max - y_min + 1
    int32_t size;           // the larger of width and height: one page unit
    float x_offset, y_offset;
    float x_scale, y_scale;
};
extern LgPsRegion LG_PS_REGION;

// Default page region.
constexpr int32_t LG_PS_DEFAULT_X_MIN = 180;
constexpr int32_t LG_PS_DEFAULT_Y_MIN = 230;
constexpr int32_t LG_PS_DEFAULT_X_MAX = 5690;
constexpr int32_t LG_PS_DEFAULT_Y_MAX = 8100;
// Device coordinates are held within plus or minus this many units.
constexpr int32_t LG_PS_DEVICE_LIMIT = 1000000;

// ------------------------------------------------- file, page, clipping
// Sets the page region (the default unless own_region), records unit and
// flags, and writes the header and prologue, starting with the text font and
// height of LG_PS_FONT_START. Write failures set the status.
void LG_PS_OPEN(int32_t unit, bool own_region, bool landscape, bool colour, int32_t& status);
// Receives the data window and viewport. 130013 / 130014.
void LG_PS_TRANSFORM(float x_min, float y_min, float x_max, float y_max, float vx_min, float vy_min, float vx_max,
                     float vy_max, int32_t& status);
// Narrows clipping to the rectangle (world coordinates) or resets it to the
// page; kept across page breaks. 130013 / 130014.
void LG_PS_CLIP(bool clip_on, float x_min, float y_min, float x_max, float y_max, int32_t& status);
// Fills the page white.
void LG_PS_CLEAR(int32_t& status);
// Ends the page ("showpage"); the next one starts, with the same clipping,
// when it gets its first line.
void LG_PS_UPDATE(int32_t& status);
// Ends the file: its last line "% End of PostScript file" (nothing when a
// line of the file could not be written). The caller then closes the channel.
void LG_PS_CLOSE(int32_t& status);

// ------------------------------------------------- primitives
// Polyline of n >= 2 points (130017).
void LG_PS_PL(int32_t n, const float* x, const float* y, int32_t& status);
// Filled polygon of n >= 3 vertices (130017); any number of vertices.
void LG_PS_FA(int32_t n, const float* x, const float* y, int32_t& status);
// Text (used part) at a world point: characters Latin-1 has are written as
// themselves, others as "?".
void LG_PS_TEXT(float x, float y, std::string_view text, int32_t& status);

// Cell array of nx by ny colour indices (row 1 at y1) in the world rectangle
// (x1, y1)-(x2, y2), written as an image in an indexed colour space built from
// `table` (red, green, blue of indices 0 to 255; grey files get luminance).
void LG_PS_CELLARRAY(float x1, float y1, float x2, float y2, int32_t nx, int32_t ny, const int32_t* colours,
                     const float table[][3], int32_t& status);

// ------------------------------------------------- attributes
// Colours, components 0.0 to 1.0 (130021).
void LG_PS_LINECOLOUR(float red, float green, float blue, int32_t& status);
void LG_PS_FILLCOLOUR(float red, float green, float blue, int32_t& status);
void LG_PS_TEXTCOLOUR(float red, float green, float blue, int32_t& status);
// Line width, 1.0 normal, >= 0 (130021).
void LG_PS_LINEWIDTH(float width, int32_t& status);
// Line style 0 to 4 (130021).
void LG_PS_LINESTYLE(int32_t style, int32_t& status);
// Text font 1 (Times-Roman) or 2 (Courier) at the size held (LG_PS_FONT).
void LG_PS_TEXTFONT(int32_t font, int32_t& status);
// Text height in page coordinates, 0 < height < 1 (130021); 139999 when the
// size rounds to 0. The size is held in LG_PS_FONT.
void LG_PS_TEXTHEIGHT(float height, int32_t& status);
// Text alignment codes, horizontal 0 to 3 and vertical 0 to 6 (130017).
void LG_PS_TEXTALIGNMENT(int32_t horizontal, int32_t vertical, int32_t& status);
// Text angle in degrees (written in whole degrees).
void LG_PS_TEXTANGLE(float angle, int32_t& status);
