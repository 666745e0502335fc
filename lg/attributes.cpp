// Output attributes and the colour table. Every setter validates its value,
// returns at once when the value is the one held (so redundant attribute
// lines stay out of PostScript files and window pens are not remade), stores
// it and sends it to the active workstations in table order.
#include <cmath>
#include <cstdio>

#include "io/console.h"
#include "lg/lg.h"
#include "lg/lg_internal.h"
#include "lg/ps/ps.h"
#include "lg/x11/x11.h"

namespace {

constexpr float LG_PI = 3.1415926f;

// The spectrum of the image colour range, from black through blue, green,
// yellow, orange and violet to white.
constexpr float LG_SPECTRUM[13][3] = {
    {0.0f, 0.0f, 0.0f},     {0.0f, 0.0f, 0.6f},     {0.0f, 0.0f, 1.0f},    {0.78f, 0.78f, 1.0f},
    {0.545f, 0.87f, 0.219f}, {0.757f, 0.925f, 0.384f}, {1.0f, 1.0f, 0.475f}, {1.0f, 0.77f, 0.36f},
    {1.0f, 0.749f, 0.0f},   {0.78f, 0.509f, 0.0f},  {0.8666f, 0.235f, 1.0f}, {0.8666f, 0.61f, 1.0f},
    {1.0f, 1.0f, 1.0f},
};

// The eight fixed colours written from min_colour upwards.
constexpr float LG_FIXED[8][3] = {
    {0, 0, 0}, {1, 1, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1},
};

// A text angle as the window driver takes it: in radians.
float lg_radians(float degrees) { return degrees * LG_PI / 180.0f; }

// Writes a diagnostic line straight to standard output.
void lg_diagnostic(const char* format, int32_t value) {
    // The cast makes the argument match the %d conversion in the format, whatever type int32_t is
    // on the platform.
    std::printf(format, static_cast<int>(value));
    // The flush puts the line out at once instead of leaving it in the buffer of standard output.
    std::fflush(stdout);
}

}  // namespace

void LG_LINECOLOUR(int32_t index, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine LG_LINECOLOUR V0.4 ";
    if (st_bad_entry(status, ID)) return;
    // The range is one wider at each end than that of the fill and text colours. The check comes
    // before the store, so a refused index leaves the held colour as it was.
    if (index < -1 || index > 256) {
        st_fail(status, ID, LG_BASE, LG_ST_INT_RANGE);
        return;
    }
    if (index == LG_DB_RASTERMODE.line_colour) return;
    LG_DB_RASTERMODE.line_colour = index;
    lg_dispatch(
        LgTo::ACTIVE, "Subroutine LG_X11_LINECOLOUR V0.4 ", LG_ST_DRIVER,
        [&](int32_t& drv) { lg_x11->linecolour(index, drv); },
        [&] {
            // Indices 0 and -1 send no colour to the file and only give the warning, yet they
            // remain the held line colour and still go to an active window.
            if (index >= 1) {
                // The file gets the three components as the table holds them at this moment,
                // whereas the window driver gets the index itself.
                const float* c = lg_rgb(index);
                LG_PS_LINECOLOUR(c[0], c[1], c[2], status);
            } else {
                IO_WRITE("WARNING: The PostScript driver does not support inverse video", status);
            }
        },
        status);
}

void LG_LINESTYLE(int32_t style, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine LG_LINESTYLE V0.2 ";
    if (st_bad_entry(status, ID)) return;
    if (style < 0 || style > 4) {
        st_fail(status, ID, LG_BASE, LG_ST_INT_RANGE);
        return;
    }
    // Styles 0 and 1 are both solid but count as different values here, so a change from one to
    // the other is still sent.
    if (style == LG_DB_RASTERMODE.line_style) return;
    LG_DB_RASTERMODE.line_style = style;
    lg_dispatch(
        LgTo::ACTIVE, ID, LG_ST_DRIVER, [&](int32_t& drv) { lg_x11->linestyle(style, drv); },
        [&] { LG_PS_LINESTYLE(style, status); }, status);
}

void LG_LINEWIDTH(float width, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine LG_LINEWIDTH V0.2 ";
    if (st_bad_entry(status, ID)) return;
    // The comparison is exact and no width is refused: a second 1.0 is dropped, while 1.001 after
    // 1.0 is stored and sent.
    if (width == LG_DB_RASTERMODE.line_width) return;
    LG_DB_RASTERMODE.line_width = width;
    lg_dispatch(
        LgTo::ACTIVE, ID, LG_ST_DRIVER, [&](int32_t& drv) { lg_x11->linewidth(width, drv); },
        [&] { LG_PS_LINEWIDTH(width, status); }, status);
}

void LG_FILLCOLOUR(int32_t index, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine LG_FILLCOLOUR V0.4 ";
    if (st_bad_entry(status, ID)) return;
    // The limits are the first and last rows of the colour table, so the lookup for PostScript
    // below gets an index that has a row.
    if (index < 0 || index > 255) {
        // The offending value is printed here because st_fail is given only the routine and the
        // code, not the number.
        lg_diagnostic("Error: colour_index = %10d\n", index);
        st_fail(status, ID, LG_BASE, LG_ST_INT_RANGE);
        return;
    }
    if (index == LG_DB_RASTERMODE.fill_colour) return;
    LG_DB_RASTERMODE.fill_colour = index;
    lg_dispatch(
        LgTo::ACTIVE, "Function LG_FILLCOLOUR V0.4 ", LG_ST_DRIVER,
        [&](int32_t& drv) { lg_x11->fillcolour(index, drv); },
        [&] {
            const float* c = lg_rgb(index);
            LG_PS_FILLCOLOUR(c[0], c[1], c[2], status);
        },
        status);
}

void LG_TEXTFONT(int32_t font, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine LG_TEXTFONT V0.2 ";
    if (st_bad_entry(status, ID)) return;
    if (font < 1 || font > 2) {
        lg_diagnostic("font_index = %6d\n", font);
        st_fail(status, ID, LG_BASE, LG_ST_INT_RANGE);
        return;
    }
    if (font == LG_DB_TEXTATTS.font) return;
    LG_DB_TEXTATTS.font = font;
    lg_dispatch(
        LgTo::ACTIVE, "Subroutine LG_X11_TEXTFONT V0.2 ", LG_ST_DRIVER,
        [&](int32_t& drv) { lg_x11->textfont(font, drv); },
        [&] {
            LG_PS_TEXTFONT(font, status);
            // This must follow the driver call, since it copies the size the driver holds after
            // the font change. Without an active PostScript workstation ps_size keeps its earlier
            // value.
            LG_DB_TEXTATTS.ps_size = LG_PS_FONT.size;
        },
        status);
}

void LG_TEXTHEIGHT(float height, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine LG_TEXTHEIGHT V0.3 ";
    if (st_bad_entry(status, ID)) return;
    // Written as a negation so that NaN is refused together with zero and negative heights.
    if (!(height > 0.0f)) {
        st_fail(status, ID, LG_BASE, LG_ST_REAL_RANGE);
        return;
    }
    // Held and sent in page coordinates, with a floor that keeps text legible.
    const LgDbTransform& t = LG_DB_TRANSFORM;
    // Scales by viewport height over data window height. With a window from 0 to 100 and a
    // viewport from 0.1 to 0.9, a height of 2.5 gives 2.5 * 0.8 / 100 = 0.02, while 0.5 gives
    // 0.004 and is raised to 0.005.
    float page = height * (t.y_max_vp - t.y_min_vp) / (t.y_max_wc - t.y_min_wc);
    if (page < 0.005f) page = 0.005f;
    // Page heights are compared, not the caller's values. The same world height is therefore sent
    // again after a change of window or viewport that alters its page size, and two heights that
    // both fall below the floor count as equal.
    if (page == LG_DB_TEXTATTS.height) return;
    LG_DB_TEXTATTS.height = page;
    lg_dispatch(
        LgTo::ACTIVE, "Subroutine LG_X11_TEXTHEIGHT V0.3 ", LG_ST_OTHER,
        [&](int32_t& drv) { lg_x11->textheight(page, drv); },
        [&] {
            LG_PS_TEXTHEIGHT(page, status);
            LG_DB_TEXTATTS.ps_size = LG_PS_FONT.size;
        },
        status);
}

void LG_TEXTANGLE(float angle, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine LG_TEXTANGLE V0.3 ";
    if (st_bad_entry(status, ID)) return;
    // Angles are compared as given, without reduction to one turn, so 360 after 0 counts as a
    // change.
    if (angle == LG_DB_TEXTATTS.angle) return;
    // Held in degrees, the unit PostScript is sent. Only the window call converts, so 90 becomes
    // about 1.5708 there.
    LG_DB_TEXTATTS.angle = angle;
    lg_dispatch(
        LgTo::ACTIVE, "Subroutine LG_X11_TEXTANGLE V0.3 ", LG_ST_ANGLE,
        [&](int32_t& drv) { lg_x11->textangle(lg_radians(angle), drv); },
        [&] { LG_PS_TEXTANGLE(angle, status); }, status);
}

void LG_TEXTALIGNMENT(int32_t horizontal, int32_t vertical, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine  LG_TEXTALIGNMENT V0.3 ";
    if (st_bad_entry(status, ID)) return;
    // Only these codes have a meaning on the devices.
    if (horizontal < 0 || horizontal > 3 || vertical < 0 || vertical > 6) {
        st_fail(status, ID, LG_BASE, LG_ST_INT_RANGE);
        return;
    }
    // Both codes must match for an early return; if one differs, the pair is stored and sent
    // together.
    if (horizontal == LG_DB_TEXTATTS.horizontal && vertical == LG_DB_TEXTATTS.vertical) return;
    LG_DB_TEXTATTS.horizontal = horizontal;
    LG_DB_TEXTATTS.vertical = vertical;
    lg_dispatch(
        LgTo::ACTIVE, "Subroutine LG_X11_TEXTALIGNMENT V0.3 ", LG_ST_OTHER,
        [&](int32_t& drv) { lg_x11->textalignment(horizontal, vertical, drv); },
        [&] { LG_PS_TEXTALIGNMENT(horizontal, vertical, status); }, status);
}

void LG_TEXTCOLOUR(int32_t index, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine LG_TEXTCOLOUR V0.3 ";
    if (st_bad_entry(status, ID)) return;
    if (index < 0 || index > 255) {
        lg_diagnostic("colour_index = %6d\n", index);
        st_fail(status, ID, LG_BASE, LG_ST_INT_RANGE);
        return;
    }
    if (index == LG_DB_TEXTATTS.colour) return;
    LG_DB_TEXTATTS.colour = index;
    lg_dispatch(
        LgTo::ACTIVE, "Function LG_X11_TEXTCOLOUR V0.3 ", LG_ST_DRIVER,
        [&](int32_t& drv) { lg_x11->textcolour(index, drv); },
        [&] {
            const float* c = lg_rgb(index);
            LG_PS_TEXTCOLOUR(c[0], c[1], c[2], status);
        },
        status);
}

// Brings the window into line with the held attributes. It calls the driver directly because the
// setters return early on values already held and would send nothing. lg_x11 must point to a
// driver before this is called, and the results in drv stay local.
void lg_x11_send_attributes() {
    const LgDbRastermode& r = LG_DB_RASTERMODE;
    const LgDbTextatts& t = LG_DB_TEXTATTS;
    int32_t drv = 0;
    lg_x11->linecolour(r.line_colour, drv);
    lg_x11->linestyle(r.line_style, drv);
    lg_x11->linewidth(r.line_width, drv);
    lg_x11->fillcolour(r.fill_colour, drv);
    lg_x11->textfont(t.font, drv);
    // The held height is already in page coordinates with the floor applied, so it goes out
    // unconverted.
    lg_x11->textheight(t.height, drv);
    lg_x11->textangle(lg_radians(t.angle), drv);
    lg_x11->textalignment(t.horizontal, t.vertical, drv);
    lg_x11->textcolour(t.colour, drv);
}

void LG_INQ_TEXTFONT(int32_t& font, int32_t& status) {
    static constexpr std::string_view ID = "Function LG_INQ_TEXTFONT V0.1 ";
    if (st_bad_entry(status, ID)) return;
    // When the kernel is closed the caller's font variable is left untouched.
    if (!lg_is_open()) {
        IO_WRITE("ERROR: Duvov Uzedivoz system is not open (LG_INQ_TEXTFONT)", status);
        return;
    }
    font = LG_DB_TEXTATTS.font;
}

void LG_COLOURS(int32_t max_colours, int32_t first, int32_t last, const float colours[][3], int32_t& status) {
    static constexpr std::string_view ID = "Subroutine LG_COLOURS V0.1 ";
    if (st_bad_entry(status, ID)) return;
    if (max_colours <= 0) {
        st_fail(status, ID, LG_BASE, LG_ST_DIM2);
        return;
    }
    // Indices beyond the caller's array or the table are refused as well:
    // they would read or write outside either.
    if (first < 0 || first > last || last >= max_colours || last >= LG_NUM_COLOURS) {
        st_fail(status, ID, LG_BASE, LG_ST_INT_RANGE);
        return;
    }
    LgDbColours& c = LG_DB_COLOURS;
    // The same index serves both arrays, so the caller's array starts at colour 0 even when first
    // is higher: first 16 and last 31 read colours[16] to colours[31] and need max_colours of at
    // least 32.
    for (int32_t i = first; i <= last; ++i)
        for (int32_t j = 0; j < 3; ++j) c.table[i][j] = colours[i][j];
    // A PostScript file takes each colour with the primitive that uses it.
    lg_dispatch(
        LgTo::ACTIVE, ID, LG_ST_DRIVER,
        [&](int32_t& drv) {
            // The window is given the whole table and both ranges, however few entries changed.
            lg_x11->colourmap(c.max_colour, c.min_colour, c.max_colour, c.table, c.min_image, c.max_image, drv);
        },
        [] {}, status);
}

// Fills the table only and sends nothing to a device. The ranges in LG_DB_COLOURS must be set
// beforehand. The spectrum is written second, so it wins wherever the image range overlaps the
// fixed colours.
void LG_DEF_COLOURS(int32_t& status) {
    static constexpr std::string_view ID = "Function LG_DEF_COLOURS V0.2 ";
    if (st_bad_entry(status, ID)) return;
    LgDbColours& c = LG_DB_COLOURS;
    const int32_t m = c.min_colour;
    for (int32_t i = 0; i < 8; ++i) {
        const int32_t index = m + i;
        // Entries that would fall outside the table are dropped: with min_colour 250 only the
        // first six fixed colours are written.
        if (index < 0 || index >= LG_NUM_COLOURS) continue;
        for (int32_t j = 0; j < 3; ++j) c.table[index][j] = LG_FIXED[i][j];
    }
    // Both ends of the image range count. If max_image is below min_image, n is zero or less and
    // the loop does not run.
    const int32_t n = c.max_image - c.min_image + 1;
    for (int32_t i = 1; i <= n; ++i) {
        const int32_t index = c.min_image + i - 1;
        if (index < 0 || index >= LG_NUM_COLOURS) continue;
        // Spreads the range over the 13 spectrum entries. With n = 100 and i = 50, 99 * 50 / 100 =
        // 49.5 rounds to j = 50, and p = 1 + 600 / 99 = 7.06: a position just past the seventh
        // entry.
        const float j = static_cast<float>(std::lround(static_cast<float>(n - 1) * static_cast<float>(i) /
                                                       static_cast<float>(n)));
        // A range of one index would divide by zero: it takes the first entry.
        const float p = n > 1 ? 1.0f + 12.0f * j / static_cast<float>(n - 1) : 1.0f;
        // kk is the 1-based entry at or below p, hence the kk - 1 in the subscripts.
        const int32_t kk = static_cast<int32_t>(p);
        // At the top end p is 13 and has no upper neighbour, so k1 stays at 13 to keep the read
        // inside the spectrum.
        const int32_t k1 = kk < 13 ? kk + 1 : 13;
        // The two weights add up to 1: p = 7.06 takes 0.94 of entry 7 and 0.06 of entry 8.
        for (int32_t comp = 0; comp < 3; ++comp)
            c.table[index][comp] = (static_cast<float>(kk + 1) - p) * LG_SPECTRUM[kk - 1][comp] +
                                   (p - static_cast<float>(kk)) * LG_SPECTRUM[k1 - 1][comp];
    }
}

void LG_BESTCOLOUR(float red, float green, float blue, int32_t& index, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine LG_BESTCOLOURV0.1 ";
    if (st_bad_entry(status, ID)) return;
    const LgDbColours& c = LG_DB_COLOURS;
    float best = 1.7e38f;
    // Both limits are cut to 0 and 255 so that the search stays inside the table. If that leaves
    // no index to try, the caller's index is not changed.
    const int32_t lo = c.min_colour < 0 ? 0 : c.min_colour;
    const int32_t hi = c.max_colour > 255 ? 255 : c.max_colour;
    for (int32_t i = lo; i <= hi; ++i) {
        // Distance is a weighted sum of absolute differences in which green counts most: an error
        // of 0.5 costs 0.295 in green, 0.15 in red and 0.055 in blue.
        const float d = 0.30f * std::fabs(red - c.table[i][0]) + 0.59f * std::fabs(green - c.table[i][1]) +
                        0.11f * std::fabs(blue - c.table[i][2]);
        // The strict comparison keeps the earlier index when two entries are equally near.
        if (d < best) {
            best = d;
            index = i;
        }
    }
}

void LG_SET_COLOURINDICES(int32_t first_count, int32_t second_count, int32_t& status) {
    static constexpr std::string_view ID = "Function LG_SET_COLOURINDICES V0.1 ";
    if (st_bad_entry(status, ID)) return;
    if (!lg_is_open()) {
        IO_WRITE("ERROR: Duvov Uzedivoz system is not open (LG_SET_COLOURINDICES)", status);
        return;
    }
    // The counts are stored unchecked and nothing is sent to a device here.
    LG_DB_COLOURS.image_count1 = first_count;
    LG_DB_COLOURS.image_count2 = second_count;
}

void LG_INQ_IMAGERANGE(int32_t& first, int32_t& last, int32_t& status) {
    static constexpr std::string_view ID = "Function LG_INQ_IMAGERANGE V0.1 ";
    if (st_bad_entry(status, ID)) return;
    if (!lg_is_open()) {
        IO_WRITE("ERROR: Duvov Uzedivoz system is not open (LG_INQ_IMAGERANGE)", status);
        return;
    }
    // Both values are inclusive, so the range holds last - first + 1 colours, as LG_DEF_COLOURS
    // counts it.
    first = LG_DB_COLOURS.min_image;
    last = LG_DB_COLOURS.max_image;
}
