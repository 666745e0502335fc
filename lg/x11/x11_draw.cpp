// Window drawing: the world-to-pixel transformation, polylines, filled
// polygons, text in Xft fonts, the pens and brushes (graphics contexts) that
// carry colour, width and style, and clipping. Drawing goes straight to the
// window; nothing is kept for repainting.
//
// Sections: driver variables / pixels and colours / transformation and
// clipping / pens and brushes / fonts / primitives / text / window objects.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/Xft/Xft.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "io/charset.h"
#include "lg/x11/x11_local.h"

// ---- driver variables ------------------------------------------------------

float x11_x_min_wc = 0.0f, x11_y_min_wc = 0.0f, x11_x_max_wc = 1.0f, x11_y_max_wc = 1.0f;
float x11_x_min_uc = 0.0f, x11_y_min_uc = 0.0f, x11_x_max_uc = 1.0f, x11_y_max_uc = 1.0f;
float x11_x_scale = 0.0f, x11_x_offset = 0.0f, x11_y_scale = 0.0f, x11_y_offset = 0.0f;

int32_t x11_line_colour = 1, x11_line_style = 0, x11_old_line_style = 0;
float x11_line_width = 1.0f;
int32_t x11_line_width_pixels = 1;
bool x11_stock_pen = true;
int32_t x11_fill_colour = 2;
int32_t x11_text_colour = 1;
float x11_font_height = 0.0166667f;
double x11_text_angle = 0.0;
int32_t x11_font_index = 1, x11_font_pitch = 0;
int32_t x11_horizontal_alignment = 0, x11_vertical_alignment = 0;
bool x11_load_font = true, x11_font_exists = false;
int32_t x11_font_pixels = 0;
int32_t x11_font_escapement = 0;

GC line_pen = nullptr;
GC brush_handle = nullptr;
XftDraw* x11_xft_draw = nullptr;
XftColor x11_xft_text_colour;
bool x11_xft_colour_allocated = false;
X11_FONT x11_current_font = {nullptr, nullptr, 0.0, 0, 0};

namespace {

// Device text alignment after the mapping of the kernel's codes.
enum { ALIGN_LEFT, ALIGN_CENTRE, ALIGN_RIGHT };
int x11_device_halign = ALIGN_LEFT;

// Preset heights (pixels to the em): opened, upright and turned by 90
// degrees, with the window, so that the first texts do not wait for fonts.
constexpr int PRESET_HEIGHTS[6] = {10, 12, 14, 16, 20, 24};
// Fonts opened so far, by pitch, height and angle (tenths of a degree): a
// text is drawn at the height asked for, and the few heights and angles a
// picture uses are opened once. Kept until the window closes.
struct X11_CACHED_FONT {
    int pitch, eighths, tenths;  // height in eighths of a pixel
    XftFont* font;
};
constexpr int X11_FONT_CACHE = 32;
X11_CACHED_FONT font_cache[X11_FONT_CACHE] = {};
int font_cache_next = 0;
// Faces that draw the characters a text face lacks (a Chinese name in a
// Latin face), chosen by fontconfig for one such character at the text's
// size and angle, and kept for the next ones: a face found for one Chinese
// character usually has the others. Kept until the window closes.
struct X11_FALLBACK_FONT {
    int eighths, tenths;
    XftFont* font;
};
constexpr int X11_FALLBACK_CACHE = 16;
X11_FALLBACK_FONT fallback_cache[X11_FALLBACK_CACHE] = {};
int fallback_next = 0;
// Characters that no installed face has: drawn by the text face (as its
// missing-glyph box) without asking fontconfig again.
constexpr int X11_NO_FACE_MAX = 64;
FcChar32 no_face[X11_NO_FACE_MAX] = {};
int no_face_count = 0;

// The pure colours of the fill indices 1 to 8 (0x00BBGGRR).
constexpr uint32_t PURE_FILL[9] = {0, 0x000000, 0xFFFFFF, 0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFF00FF, 0xFFFF00};

}  // namespace

// ---- pixels and colours ----------------------------------------------------

namespace {
// Places an 8-bit channel value under a visual's mask.
unsigned long x11_channel(unsigned value, unsigned long mask) {
    if (mask == 0) return 0;
    int shift = 0;
    while (((mask >> shift) & 1u) == 0) ++shift;
    int bits = 0;
    while (((mask >> (shift + bits)) & 1u) != 0) ++bits;
    unsigned long v = bits >= 8 ? static_cast<unsigned long>(value) << (bits - 8) : value >> (8 - bits);
    return (v << shift) & mask;
}
}  // namespace

unsigned long x11_pixel(uint32_t colour) {
    unsigned r = colour & 0xFFu, g = (colour >> 8) & 0xFFu, b = (colour >> 16) & 0xFFu;
    if (x11_visual != nullptr && (x11_visual->c_class == TrueColor || x11_visual->c_class == DirectColor)) {
        return x11_channel(r, x11_visual->red_mask) | x11_channel(g, x11_visual->green_mask) |
               x11_channel(b, x11_visual->blue_mask);
    }
    // Other visuals: ask the server for the nearest shared colour.
    XColor c;
    c.red = static_cast<unsigned short>(r * 257u);
    c.green = static_cast<unsigned short>(g * 257u);
    c.blue = static_cast<unsigned short>(b * 257u);
    c.flags = DoRed | DoGreen | DoBlue;
    if (x11_display != nullptr && XAllocColor(x11_display, x11_colormap, &c)) return c.pixel;
    return (r + g + b) >= 384 ? WhitePixel(x11_display, x11_screen) : BlackPixel(x11_display, x11_screen);
}

// ---- transformation and clipping -------------------------------------------

void x11_compute_transform() {
    float m = static_cast<float>(x11_max_pixels);
    x11_x_scale = (x11_x_max_uc - x11_x_min_uc) * m / (x11_x_max_wc - x11_x_min_wc);
    x11_x_offset = m * x11_x_min_uc - x11_x_min_wc * x11_x_scale;
    x11_y_scale = (x11_y_max_uc - x11_y_min_uc) * m / (x11_y_max_wc - x11_y_min_wc);
    x11_y_offset = m * x11_y_min_uc - x11_y_min_wc * x11_y_scale;
}

namespace {
// X coordinates are 16-bit: points far outside the window are held at the
// edge of that range instead of wrapping round.
short x11_short(float v) {
    if (!(v > -32768.0f)) return -32768;
    if (v > 32767.0f) return 32767;
    return static_cast<short>(v);
}
}  // namespace

void x11_world_to_pixel(float x, float y, int& column, int& row) {
    column = x11_short(x * x11_x_scale + x11_x_offset);
    row = x11_short(static_cast<float>(x11_y_pixels) - (y * x11_y_scale + x11_y_offset));
}

void x11_reference_pixel(float x, float y, int& column, int& row) {
    column = x11_short(x * x11_x_scale + x11_x_offset);
    row = x11_short(static_cast<float>(x11_y_pixels) - std::trunc(y * x11_y_scale + x11_y_offset));
}

void LG_X11_TRANSFORM(float x_min, float y_min, float x_max, float y_max, float vx_min, float vy_min,
                      float vx_max, float vy_max, int32_t& driver_status) {
    driver_status = 0;
    x11_x_min_wc = x_min;
    x11_y_min_wc = y_min;
    x11_x_max_wc = x_max;
    x11_y_max_wc = y_max;
    x11_x_min_uc = vx_min;
    x11_y_min_uc = vy_min;
    x11_x_max_uc = vx_max;
    x11_y_max_uc = vy_max;
    x11_compute_transform();
}

void LG_X11_CLIP(bool clip_on, float x_min, float y_min, float x_max, float y_max, int32_t& driver_status) {
    driver_status = 0;
    if (x11_display == nullptr) return;
    if (!clip_on) {
        XSetClipMask(x11_display, line_pen, None);
        XSetClipMask(x11_display, brush_handle, None);
        XftDrawSetClip(x11_xft_draw, nullptr);
        return;
    }
    float ys = static_cast<float>(x11_y_pixels);
    int c1 = x11_short(x_min * x11_x_scale + x11_x_offset);
    int r1 = x11_short(ys - std::trunc(y_max * x11_y_scale + x11_y_offset));
    int c2 = x11_short(x_max * x11_x_scale + x11_x_offset);
    int r2 = x11_short(ys - std::trunc(y_min * x11_y_scale + x11_y_offset));
    XRectangle rect;
    rect.x = static_cast<short>(std::min(c1, c2));
    rect.y = static_cast<short>(std::min(r1, r2));
    rect.width = static_cast<unsigned short>(std::abs(c2 - c1));
    rect.height = static_cast<unsigned short>(std::abs(r2 - r1));
    XSetClipRectangles(x11_display, line_pen, 0, 0, &rect, 1, Unsorted);
    XSetClipRectangles(x11_display, brush_handle, 0, 0, &rect, 1, Unsorted);
    XftDrawSetClipRectangles(x11_xft_draw, 0, 0, &rect, 1);
}

// ---- pens and brushes ------------------------------------------------------

void x11_compute_line_pixels() {
    x11_line_width_pixels =
        static_cast<int32_t>(static_cast<float>(x11_max_pixels) * x11_line_width / 1500.0f + 0.5f);
}

namespace {
// The thin black solid line is the stock pen; anything else gets a pen of the
// held style, the whole pixels of the held width and the index's colour.
void x11_pen_rule() {
    x11_stock_pen = x11_line_style == 0 && x11_line_width_pixels <= 1 && x11_line_colour == 1;
    if (x11_display == nullptr) return;
    XGCValues v;
    // A negative index draws in inverse video: every pixel under the line is inverted.
    v.function = x11_line_colour < 0 ? GXinvert : GXcopy;
    if (x11_stock_pen) {
        v.foreground = x11_pixel(0x000000);
        v.line_width = 0;
        v.line_style = LineSolid;
    } else {
        v.foreground = x11_pixel(WIN32_COLOURS[std::clamp(x11_line_colour, 0, 255)]);
        v.line_width = std::max(0, static_cast<int>(x11_line_width));
        v.line_style = x11_line_style == 0 ? LineSolid : LineOnOffDash;
    }
    XChangeGC(x11_display, line_pen, GCFunction | GCForeground | GCLineWidth | GCLineStyle, &v);
    if (!x11_stock_pen && x11_line_style != 0) {
        static const char dash[] = {18, 6};
        static const char dot[] = {3, 3};
        static const char dash_dot[] = {9, 6, 3, 6};
        const char* list = x11_line_style == 1 ? dash : x11_line_style == 2 ? dot : dash_dot;
        int n = x11_line_style == 3 ? 4 : 2;
        XSetDashes(x11_display, line_pen, 0, list, n);
    }
}

// Colour of the brush made for the fill colour set last: a later colour map
// load does not change it until the fill colour is set again.
uint32_t x11_brush_colour = 0xFFFFFF;

// Puts the brush's own colour back after the brush was borrowed.
void x11_restore_brush() {
    if (x11_display == nullptr) return;
    XSetForeground(x11_display, brush_handle, x11_pixel(x11_brush_colour));
}

void x11_select_brush() {
    x11_brush_colour = x11_fill_colour >= 1 && x11_fill_colour <= 8 ? PURE_FILL[x11_fill_colour]
                                                                   : WIN32_COLOURS[std::clamp(x11_fill_colour, 0, 255)];
    x11_restore_brush();
}

void x11_select_text_colour() {
    if (x11_display == nullptr) return;
    if (x11_xft_colour_allocated) XftColorFree(x11_display, x11_visual, x11_colormap, &x11_xft_text_colour);
    uint32_t c = WIN32_COLOURS[std::clamp(x11_text_colour, 0, 255)];
    XRenderColor rc;
    rc.red = static_cast<unsigned short>((c & 0xFFu) * 257u);
    rc.green = static_cast<unsigned short>(((c >> 8) & 0xFFu) * 257u);
    rc.blue = static_cast<unsigned short>(((c >> 16) & 0xFFu) * 257u);
    rc.alpha = 0xFFFF;
    x11_xft_colour_allocated =
        XftColorAllocValue(x11_display, x11_visual, x11_colormap, &rc, &x11_xft_text_colour) != 0;
}

// Takes `value` as the setting; false when it was the setting already, so
// that an attribute sent again changes nothing in the server.
template <typename T>
bool x11_take(T& setting, T value) {
    if (value == setting) return false;
    setting = value;
    return true;
}
}  // namespace

void LG_X11_LINECOLOUR(int32_t index, int32_t& driver_status) {
    driver_status = 0;
    if (x11_take(x11_line_colour, index)) x11_pen_rule();
}

void LG_X11_LINEWIDTH(float width, int32_t& driver_status) {
    driver_status = 0;
    if (!x11_take(x11_line_width, width)) return;
    x11_compute_line_pixels();
    x11_pen_rule();
}

void LG_X11_LINESTYLE(int32_t style, int32_t& driver_status) {
    driver_status = 0;
    if (!x11_take(x11_old_line_style, style)) return;
    if (style == 0 || style == 1) x11_line_style = 0;
    else if (style == 2) x11_line_style = 1;
    else if (style == 3) x11_line_style = 2;
    else if (style == 4) x11_line_style = 3;
    x11_pen_rule();
}

void LG_X11_FILLCOLOUR(int32_t index, int32_t& driver_status) {
    driver_status = 0;
    if (x11_take(x11_fill_colour, index)) x11_select_brush();
}

void LG_X11_TEXTCOLOUR(int32_t index, int32_t& driver_status) {
    driver_status = 0;
    x11_text_colour = index;
    x11_select_text_colour();
}

void LG_X11_TEXTFONT(int32_t font_number, int32_t& driver_status) {
    driver_status = 0;
    if (!x11_take(x11_font_index, font_number)) return;
    x11_font_pitch = font_number == 2 ? 1 : 0;
    x11_load_font = true;
}

void LG_X11_TEXTHEIGHT(float height, int32_t& driver_status) {
    driver_status = 0;
    if (height == x11_font_height) return;
    x11_font_height = height;
    x11_load_font = true;
}

void LG_X11_TEXTANGLE(float radians, int32_t& driver_status) {
    driver_status = 0;
    if (static_cast<double>(radians) == x11_text_angle) return;
    x11_text_angle = radians;
    x11_load_font = true;
}

void LG_X11_TEXTALIGNMENT(int32_t horizontal, int32_t vertical, int32_t& driver_status) {
    driver_status = 0;
    x11_horizontal_alignment = horizontal;
    x11_vertical_alignment = vertical;
    x11_device_halign = horizontal == 2 ? ALIGN_CENTRE : horizontal == 3 ? ALIGN_RIGHT : ALIGN_LEFT;
}

// ---- fonts -----------------------------------------------------------------

namespace {

// Opens the best match of a pattern (which it takes and frees) at `size`
// pixels to the em, turned by `tenths` of a degree; nullptr when nothing
// matches or the match cannot be opened.
XftFont* x11_open_pattern(FcPattern* pat, double size, int tenths) {
    FcPatternAddDouble(pat, FC_PIXEL_SIZE, size);
    if (tenths != 0) {
        double a = tenths * 3.14159265358979 / 1800.0;
        FcMatrix m;
        FcMatrixInit(&m);
        FcMatrixRotate(&m, std::cos(a), std::sin(a));
        FcPatternAddMatrix(pat, FC_MATRIX, &m);
    }
    FcResult result;
    FcPattern* match = XftFontMatch(x11_display, x11_screen, pat, &result);
    FcPatternDestroy(pat);
    if (match == nullptr) return nullptr;
    XftFont* f = XftFontOpenPattern(x11_display, match);
    if (f == nullptr) FcPatternDestroy(match);
    return f;
}

// Opens the face of `pitch` at `size` pixels to the em, turned by `tenths`
// of a degree. The faces are those a PostScript interpreter shows for
// Times-Roman and Courier where they are installed, so that the window and
// its PostScript copies look alike; any serif or fixed-pitch face otherwise.
XftFont* x11_open_face(int pitch, double size, int tenths) {
    static constexpr const char* FAMILIES[2][3] = {{"Nimbus Roman", "DejaVu Serif", "serif"},
                                                   {"Nimbus Mono PS", "DejaVu Sans Mono", "monospace"}};
    FcPattern* pat = FcPatternCreate();
    for (const char* family : FAMILIES[pitch == 1 ? 1 : 0])
        FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddInteger(pat, FC_SPACING, pitch == 1 ? FC_MONO : FC_PROPORTIONAL);
    return x11_open_pattern(pat, size, tenths);
}

// Opens the face of `pitch` with `eighths` / 8 pixels to the em, turned by
// `tenths` of a degree. The text height is the em, as a PostScript font's
// size is, and it is not rounded to whole pixels, so a text takes the same
// room in the window and in its copy.
XftFont* x11_open_font(int pitch, int eighths, int tenths) {
    return x11_open_face(pitch, std::max(1, eighths) / 8.0, tenths);
}

// The font of pitch, height (eighths of a pixel) and angle, from the cache or
// opened now; when the cache is full the oldest font not in use (nor `keep`)
// gives way.
XftFont* x11_font(int pitch, int eighths, int tenths, const XftFont* keep = nullptr) {
    for (const X11_CACHED_FONT& c : font_cache)
        if (c.font != nullptr && c.pitch == pitch && c.eighths == eighths && c.tenths == tenths) return c.font;
    XftFont* f = x11_open_font(pitch, eighths, tenths);
    if (f == nullptr) return nullptr;
    int slot = -1;
    for (int i = 0; i < X11_FONT_CACHE && slot < 0; ++i)
        if (font_cache[i].font == nullptr) slot = i;
    for (int k = 0; k < X11_FONT_CACHE && slot < 0; ++k) {
        const int i = (font_cache_next + k) % X11_FONT_CACHE;
        const XftFont* old = font_cache[i].font;
        if (old != x11_current_font.draw && old != x11_current_font.metric && old != keep) slot = i;
    }
    if (slot < 0) {  // cannot happen with more than three entries
        XftFontClose(x11_display, f);
        return nullptr;
    }
    if (font_cache[slot].font != nullptr) XftFontClose(x11_display, font_cache[slot].font);
    font_cache[slot] = {pitch, eighths, tenths, f};
    font_cache_next = (slot + 1) % X11_FONT_CACHE;
    return f;
}
}  // namespace

void x11_choose_font() {
    if (!x11_load_font || x11_display == nullptr) return;
    int pitch = x11_font_pitch == 1 ? 1 : 0;
    const float pixels = static_cast<float>(x11_max_pixels) * x11_font_height;
    int h = std::max(1, static_cast<int>(pixels));
    const int eighths = std::max(8, static_cast<int>(std::lround(pixels * 8.0f)));
    int e = static_cast<int>(10.0 * x11_text_angle * 180.0 / 3.1415926 + 0.4999);
    if (e >= 890 && e <= 910) e = 900;
    XftFont* metric = x11_font(pitch, eighths, 0);
    XftFont* draw = e == 0 ? metric : x11_font(pitch, eighths, e, metric);
    if (metric == nullptr || draw == nullptr) {
        std::printf("WARNING: Failed to create required font\n");
        std::fflush(stdout);
        // Keep drawing upright rather than not at all.
        draw = metric;
        e = 0;
    }
    x11_current_font = {draw, metric, e * 3.14159265358979 / 1800.0, eighths, e};
    x11_font_pixels = h;
    x11_font_escapement = e;
    x11_font_exists = e != 0 && e != 900;
    x11_load_font = false;
}


namespace {
// A fallback face of this size and angle already open that has the character.
XftFont* x11_open_fallback_for(int eighths, int tenths, FcChar32 c) {
    for (const X11_FALLBACK_FONT& f : fallback_cache)
        if (f.font != nullptr && f.eighths == eighths && f.tenths == tenths && XftCharExists(x11_display, f.font, c))
            return f.font;
    return nullptr;
}

// Asks fontconfig for a face with the character at this size and angle and
// opens it, giving way to the oldest fallback face when all are open; null
// when no installed face has the character.
XftFont* x11_new_fallback(int eighths, int tenths, FcChar32 c) {
    for (int i = 0; i < no_face_count; ++i)
        if (no_face[i] == c) return nullptr;
    FcPattern* pat = FcPatternCreate();
    FcCharSet* wanted = FcCharSetCreate();
    FcCharSetAddChar(wanted, c);
    FcPatternAddCharSet(pat, FC_CHARSET, wanted);
    FcCharSetDestroy(wanted);
    XftFont* f = x11_open_pattern(pat, std::max(1, eighths) / 8.0, tenths);
    if (f != nullptr && !XftCharExists(x11_display, f, c)) {
        XftFontClose(x11_display, f);
        f = nullptr;
    }
    if (f == nullptr) {
        if (no_face_count < X11_NO_FACE_MAX) no_face[no_face_count++] = c;
        return nullptr;
    }
    X11_FALLBACK_FONT& slot = fallback_cache[fallback_next];
    if (slot.font != nullptr) XftFontClose(x11_display, slot.font);
    slot = {eighths, tenths, f};
    fallback_next = (fallback_next + 1) % X11_FALLBACK_CACHE;
    return f;
}

// Code points of a text: UTF-8 where a sequence is valid, every other byte
// as Latin-1.
std::vector<FcChar32> x11_decode(std::string_view t) {
    std::vector<FcChar32> codes;
    codes.reserve(t.size());
    for (size_t i = 0; i < t.size();) {
        int32_t bytes = 1;
        codes.push_back(io_char_code(t, i, bytes));
        i += static_cast<size_t>(bytes);
    }
    return codes;
}

// Splits a text into runs that one face draws: `face` wherever it has the
// character, else a fallback face of its size and angle, else `face` again.
// `each(run_face, first, count)` gets the runs in order. A run is handed on
// before a new fallback face is opened, since opening one may close the
// oldest, which that run may use.
template <class EACH>
void x11_face_runs(XftFont* face, int eighths, int tenths, const std::vector<FcChar32>& codes, EACH each) {
    size_t start = 0;
    XftFont* run = face;
    for (size_t i = 0; i < codes.size(); ++i) {
        XftFont* f = face;
        if (!XftCharExists(x11_display, face, codes[i])) {
            f = x11_open_fallback_for(eighths, tenths, codes[i]);
            if (f == nullptr) {
                if (i > start) each(run, start, i - start);
                start = i;
                f = x11_new_fallback(eighths, tenths, codes[i]);
                if (f == nullptr) f = face;
            }
        }
        if (f != run) {
            if (i > start) each(run, start, i - start);
            start = i;
            run = f;
        }
    }
    if (codes.size() > start) each(run, start, codes.size() - start);
}
}  // namespace

int x11_text_advance(const char* text, int n) {
    if (n <= 0 || x11_current_font.metric == nullptr) return 0;
    const std::vector<FcChar32> codes = x11_decode(std::string_view(text, static_cast<size_t>(n)));
    int advance = 0;
    x11_face_runs(x11_current_font.metric, x11_current_font.eighths, 0, codes,
                  [&](XftFont* face, size_t first, size_t count) {
                      XGlyphInfo info;
                      XftTextExtents32(x11_display, face, codes.data() + first, static_cast<int>(count), &info);
                      advance += info.xOff;
                  });
    return advance;
}

void x11_draw_string(int px, int py, const char* text, int n) {
    if (n <= 0 || x11_current_font.draw == nullptr) return;
    const std::vector<FcChar32> codes = x11_decode(std::string_view(text, static_cast<size_t>(n)));
    // Each run starts where the one before ends, along the baseline of the
    // drawing face (turned with it).
    x11_face_runs(x11_current_font.draw, x11_current_font.eighths, x11_current_font.tenths, codes,
                  [&](XftFont* face, size_t first, size_t count) {
                      const int k = static_cast<int>(count);
                      XftDrawString32(x11_xft_draw, &x11_xft_text_colour, face, px, py, codes.data() + first, k);
                      XGlyphInfo info;
                      XftTextExtents32(x11_display, face, codes.data() + first, k, &info);
                      px += info.xOff;
                      py += info.yOff;
                  });
}

// ---- primitives ------------------------------------------------------------

void LG_X11_PL(int32_t n, const float* x, const float* y, int32_t& driver_status) {
    driver_status = 0;
    if (n < 2) {
        driver_status = 2;
        return;
    }
    if (x11_display == nullptr) return;
    XPoint coordinates[X11_MAX_POINTS];
    // Pieces of at most 200 points; each after the first starts at the last
    // point of the one before, so the line stays continuous.
    int32_t first = 0;
    while (first < n - 1) {
        int32_t count = std::min(X11_MAX_POINTS, n - first);
        for (int32_t i = 0; i < count; ++i) {
            int c, r;
            x11_world_to_pixel(x[first + i], y[first + i], c, r);
            coordinates[i].x = static_cast<short>(c);
            coordinates[i].y = static_cast<short>(r);
        }
        XDrawLines(x11_display, window_handle, line_pen, coordinates, count, CoordModeOrigin);
        first += count - 1;
    }
    XFlush(x11_display);
}

void LG_X11_FA(int32_t n, const float* x, const float* y, int32_t& driver_status) {
    driver_status = 0;
    if (n < 2) {
        driver_status = 2;
        return;
    }
    if (n > X11_MAX_POINTS) {
        driver_status = 1;
        return;
    }
    if (x11_display == nullptr) return;
    XPoint coordinates[X11_MAX_POINTS];
    for (int32_t i = 0; i < n; ++i) {
        int c, r;
        x11_world_to_pixel(x[i], y[i], c, r);
        coordinates[i].x = static_cast<short>(c);
        coordinates[i].y = static_cast<short>(r);
    }
    XFillPolygon(x11_display, window_handle, brush_handle, coordinates, n, Complex, CoordModeOrigin);
    XFlush(x11_display);
}

// ---- text ------------------------------------------------------------------

void x11_draw_run(int px, int py, const char* text, int n, bool opaque) {
    if (n <= 0 || x11_current_font.draw == nullptr) return;
    if (opaque) {
        XftFont* m = x11_current_font.metric;
        XSetForeground(x11_display, brush_handle, x11_pixel(0xFFFFFF));
        XFillRectangle(x11_display, window_handle, brush_handle, px, py - m->ascent,
                       static_cast<unsigned>(std::max(1, x11_text_advance(text, n))),
                       static_cast<unsigned>(m->ascent + m->descent));
        x11_restore_brush();
    }
    x11_draw_string(px, py, text, n);
}

void LG_X11_TEXTC(float x, float y, int32_t& driver_status, const char* text) {
    if (x11_display == nullptr) return;
    x11_choose_font();
    if (x11_current_font.draw == nullptr) {
        std::printf("ERROR: TextOut failed: Error code = %i\n", 0);
        std::fflush(stdout);
        driver_status = -1;
        return;
    }
    int n = static_cast<int>(std::strlen(text));
    XftFont* m = x11_current_font.metric;
    double column = std::trunc(x * x11_x_scale + x11_x_offset);
    double row = static_cast<double>(x11_y_pixels) - std::trunc(y * x11_y_scale + x11_y_offset);
    // Offsets of the baseline start from the reference point, along the
    // baseline (dx) and across it downwards (dy), then turned by the angle.
    // The vertical codes name heights of glyphs, measured in the face drawn:
    // 1 the top of "l", 2 the top of "X", 3 midway between the top of "X"
    // and the bottom of "g", 5 the bottom of "g", 6 half the height of "X";
    // 0 and 4 the base line.
    double width = x11_text_advance(text, n);
    double dx = x11_device_halign == ALIGN_CENTRE ? -width / 2.0 : x11_device_halign == ALIGN_RIGHT ? -width : 0.0;
    double dy = 0.0;
    if (x11_vertical_alignment != 0 && x11_vertical_alignment != 4) {
        const auto glyph_top = [m](const char* g) {
            XGlyphInfo info;
            XftTextExtents8(x11_display, m, reinterpret_cast<const FcChar8*>(g), 1, &info);
            return static_cast<double>(info.y);
        };
        const auto glyph_bottom = [m](const char* g) {
            XGlyphInfo info;
            XftTextExtents8(x11_display, m, reinterpret_cast<const FcChar8*>(g), 1, &info);
            return static_cast<double>(info.height - info.y);
        };
        switch (x11_vertical_alignment) {
        case 1: dy = glyph_top("l"); break;
        case 2: dy = glyph_top("X"); break;
        case 3: dy = (glyph_top("X") - glyph_bottom("g")) / 2.0; break;
        case 5: dy = -glyph_bottom("g"); break;
        case 6: dy = glyph_top("X") / 2.0; break;
        default: break;
        }
    }
    double a = x11_current_font.angle;
    double ox = column + dx * std::cos(a) + dy * std::sin(a);
    double oy = row - dx * std::sin(a) + dy * std::cos(a);
    x11_draw_string(static_cast<int>(std::lround(ox)), static_cast<int>(std::lround(oy)), text, n);
    XFlush(x11_display);
}

void LG_X11_TEXT(float x, float y, std::string_view text, int32_t& status) {
    // Texts are at most a few hundred characters; longer ones are cut.
    char buffer[260];
    size_t n = std::min(static_cast<size_t>(SLEN(text)), sizeof(buffer) - 1);
    if (n == 0) return;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    LG_X11_TEXTC(x, y, status, buffer);
}

void LG_X11_TEXTWIDTH(int32_t n, float& width, std::string_view text) {
    width = 0.0f;
    if (x11_display == nullptr || x11_max_pixels <= 0) return;
    x11_choose_font();
    int count = std::clamp(n, 0, static_cast<int32_t>(text.size()));
    width = static_cast<float>(x11_text_advance(text.data(), count)) / static_cast<float>(x11_max_pixels);
}

// ---- window objects --------------------------------------------------------

void LG_WIN32_INITDC() {
    XGCValues v;
    v.foreground = x11_pixel(0x000000);
    v.line_width = 0;
    line_pen = XCreateGC(x11_display, window_handle, GCForeground | GCLineWidth, &v);
    v.foreground = x11_pixel(0xFFFFFF);
    brush_handle = XCreateGC(x11_display, window_handle, GCForeground, &v);
    XSetFillRule(x11_display, brush_handle, EvenOddRule);
    x11_xft_draw = XftDrawCreate(x11_display, window_handle, x11_visual, x11_colormap);
    // Attributes persist across windows: the new objects take the held ones.
    x11_compute_line_pixels();
    x11_pen_rule();
    x11_select_brush();
    x11_select_text_colour();
    // The twelve presets of font 1 are opened now, so that the first text
    // drawn does not wait for the font machinery; font 2 opens on first use.
    for (int height : PRESET_HEIGHTS) {
        for (int tenths : {0, 900}) {
            if (x11_font(0, 8 * height, tenths) == nullptr) {
                std::printf("WARNING: Failed to create %d point %s font\n", height,
                            tenths == 0 ? "horizontal" : "vertical");
                std::fflush(stdout);
            }
        }
    }
    x11_load_font = true;
}

void x11_free_drawing_objects() {
    if (x11_display == nullptr) return;
    for (X11_CACHED_FONT& c : font_cache) {
        if (c.font != nullptr) XftFontClose(x11_display, c.font);
        c = {};
    }
    font_cache_next = 0;
    for (X11_FALLBACK_FONT& f : fallback_cache) {
        if (f.font != nullptr) XftFontClose(x11_display, f.font);
        f = {};
    }
    fallback_next = 0;
    no_face_count = 0;
    x11_font_exists = false;
    x11_current_font = {nullptr, nullptr, 0.0, 0, 0};
    x11_load_font = true;
    if (x11_xft_colour_allocated) XftColorFree(x11_display, x11_visual, x11_colormap, &x11_xft_text_colour);
    x11_xft_colour_allocated = false;
    if (x11_xft_draw != nullptr) XftDrawDestroy(x11_xft_draw);
    x11_xft_draw = nullptr;
    if (line_pen != nullptr) XFreeGC(x11_display, line_pen);
    if (brush_handle != nullptr) XFreeGC(x11_display, brush_handle);
    line_pen = nullptr;
    brush_handle = nullptr;
}
