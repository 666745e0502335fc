// Style setters, shapes, bevelled buttons, the multi-line text box and the
// page background: the pieces every widget is drawn from, in the coordinates
// current in the kernel.
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "gs/gs.h"
#include "io/console.h"
#include "io/convert.h"
#include "lg/lg.h"

int32_t GS_BACKGROUND_FILL = GS_TRUE;
int32_t GS_BACKGROUND_COLOUR = GS_WHITE;

namespace {

// Colour numbers above 15 (and 0) reach kernel index 0, see gs_colour_index.
bool colour_ok(int32_t colour) { return colour >= 0; }

// Width factor of text boxes from the reference text width of the window font.
float prompt_width_factor() {
    const float w = GS_DOC_CONTROL.TEXT_WIDTH;
    if (w <= 0.063F) return 1.7F;
    if (w <= 0.083F) return 1.6F;
    if (w <= 0.1F) return 1.4F;
    return 1.2F;
}

}  // namespace

float gs_widest_line(int32_t n, TextArray lines, int32_t& status) {
    float widest = 0.0F;
    for (int32_t i = 1; i <= n; ++i) {
        float w = 0.0F;
        const std::string_view line = lines(i).view();
        LG_INQ_TEXTWIDTH(SLEN(line), line, w, status);
        widest = std::max(widest, w);
    }
    return widest;
}

float gs_fit_height(float height, float room, int32_t n, TextArray lines, const std::function<void(float)>& style,
                    int32_t& status) {
    // The width follows the height closely but not exactly (fonts come in
    // whole pixel sizes): shrink until the measure agrees, a few times at most.
    for (int32_t trial = 0; trial < 4; ++trial) {
        style(height);
        const float widest = gs_widest_line(n, lines, status);
        if (widest <= room || !(widest > 0.0F)) return height;
        height *= 0.97F * room / widest;
    }
    style(height);
    return height;
}

std::string gs_fit_path(std::string_view text, size_t keep, float height, float least, float room,
                        const std::function<void(float)>& style, int32_t& status) {
    std::string line(text);
    Text<256> probe[1] = {Text<256>(line)};
    if (text.size() <= 256 && gs_fit_height(height, room, 1, TextArray(probe), style, status) >= least) return line;
    // At the least height, characters after the kept head give way, whole
    // UTF-8 sequences at a time, until the rest fits behind the ellipsis.
    style(least);
    const auto width = [&](const std::string& t) {
        float w = 0.0F;
        LG_INQ_TEXTWIDTH(static_cast<int32_t>(t.size()), t, w, status);
        return w;
    };
    if (!(width(line) > room)) return line;
    keep = std::min(keep, text.size());
    const std::string head(text.substr(0, keep));
    static constexpr std::string_view ELLIPSIS = "\xe2\x80\xa6";
    size_t cut = keep;
    while (cut < text.size()) {
        ++cut;
        while (cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) ++cut;
        line = head + std::string(ELLIPSIS) + std::string(text.substr(cut));
        if (width(line) <= room) break;
    }
    return line;
}

void GS_FILLSTYLE(int32_t style, int32_t colour, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine GS_FILLSTYLE V0.2 ";
    if (st_bad_entry(status, ID)) return;
    if (style < 0 || style > 4 || !colour_ok(colour)) return st_fail(status, ID, GS_BASE, GS_ERR_INT);
    LG_FILLCOLOUR(gs_colour_index(colour), status);
}

void GS_LINESTYLE(int32_t style, float width, int32_t colour, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine GS_LINESTYLE V0.2 ";
    if (st_bad_entry(status, ID)) return;
    if (!(width > 0.0F)) return st_fail(status, ID, GS_BASE, GS_ERR_REAL);
    if (!colour_ok(colour)) return st_fail(status, ID, GS_BASE, GS_ERR_INT);
    LG_LINESTYLE(style, status);
    LG_LINEWIDTH(width, status);
    LG_LINECOLOUR(gs_colour_index(colour), status);
}

void GS_TEXTSTYLE(int32_t font, int32_t colour, float height, float /*unused1*/, float /*unused2*/,
                  int32_t /*unused3*/, int32_t horizontal, int32_t vertical, float up_x, float up_y,
                  int32_t& status) {
    static constexpr std::string_view ID = "Subroutine GS_TEXTSTYLE V0.5 ";
    if (st_bad_entry(status, ID)) return;
    if (!(height > 0.0F)) {
        int32_t st = ST_GOOD_STATUS;
        IO_WRITE("ERROR: GS_TEXTSTYLE: char_height = " + IO_RTOC(height), st);
        return st_fail(status, ID, GS_BASE, GS_ERR_REAL);
    }
    constexpr float PI = 3.1415925F;
    constexpr float HALF_PI = 1.5707963F;
    float angle = 0.0F;
    if (up_x != 0.0F || up_y != 0.0F) angle = (std::atan2(up_y, up_x) - HALF_PI) * 180.0F / PI;
    LG_TEXTFONT(font, status);
    LG_TEXTCOLOUR(gs_colour_index(colour), status);
    LG_TEXTHEIGHT(height, status);
    LG_TEXTALIGNMENT(horizontal, vertical, status);
    LG_TEXTANGLE(angle, status);
}

void GS_RECTANGLE(float xmin, float ymin, float xmax, float ymax, bool outline, bool fill, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine GS_RECTANGLE: V0.1 ";
    if (st_bad_entry(status, ID)) return;
    float x[5] = {xmin, xmax, xmax, xmin, xmin};
    float y[5] = {ymin, ymin, ymax, ymax, ymin};
    if (fill) LG_FILLAREA(4, x, y, status);
    if (outline) LG_POLYLINE(5, x, y, status);
}

void GS_LINE(float x1, float y1, float x2, float y2, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine GS_LINE: V0.1 ";
    if (st_bad_entry(status, ID)) return;
    float x[2] = {x1, x2};
    float y[2] = {y1, y2};
    LG_POLYLINE(2, x, y, status);
}

void GS_TRIANGLE(float x1, float y1, float x2, float y2, float x3, float y3, bool outline, bool fill,
                 int32_t& status) {
    static constexpr std::string_view ID = "Subroutine GS_TRIANGLE: V0.1 ";
    if (st_bad_entry(status, ID)) return;
    float x[4] = {x1, x2, x3, x1};
    float y[4] = {y1, y2, y3, y1};
    if (fill) LG_FILLAREA(3, x, y, status);
    if (outline) LG_POLYLINE(4, x, y, status);
}

void GS_BUTTON(float xmin, float ymin, float xmax, float ymax, float depth, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine GS_BUTTON: V0.2 ";
    static constexpr std::string_view FAIL_ID = "Subroutine GS_BUTTON V0.2 ";
    if (st_bad_entry(status, ID)) return;
    if (!(xmin < xmax)) return st_fail(status, FAIL_ID, GS_BASE, GS_ERR_X);
    if (!(ymin < ymax)) return st_fail(status, FAIL_ID, GS_BASE, GS_ERR_Y);
    const float a = std::fabs(depth);
    // Face: the box with its top-left and bottom-right corners cut at 45 degrees.
    float fx[7] = {xmin, xmin, xmin + a, xmax, xmax, xmax - a, xmin};
    float fy[7] = {ymin, ymax - a, ymax, ymax, ymin + a, ymin, ymin};
    LG_FILLAREA(6, fx, fy, status);
    LG_POLYLINE(7, fx, fy, status);
    if (depth > 0.0F) {
        // Raised: inner edge along the top and the right side.
        float ex[3] = {xmin, xmax - depth, xmax - depth};
        float ey[3] = {ymax - depth, ymax - depth, ymin};
        LG_POLYLINE(3, ex, ey, status);
        GS_LINE(xmax - depth, ymax - depth, xmax, ymax, status);
    } else {
        // Pressed: inner edge along the left and the bottom side.
        float ex[3] = {xmin + a, xmin + a, xmax};
        float ey[3] = {ymax, ymin + a, ymin + a};
        LG_POLYLINE(3, ex, ey, status);
        GS_LINE(xmin, ymin, xmin + a, ymin + a, status);
    }
}

void GS_STRINGBUTTON(float xmin, float ymin, float xmax, float ymax, float depth, std::string_view label,
                     int32_t& status) {
    static constexpr std::string_view ID = "Subroutine GS_STRINGBUTTON: V0.2 ";
    static constexpr std::string_view FAIL_ID = "Subroutine GS_STRINGBUTTON V0.2 ";
    if (st_bad_entry(status, ID)) return;
    if (!(xmin < xmax)) return st_fail(status, FAIL_ID, GS_BASE, GS_ERR_X);
    if (!(ymin < ymax)) return st_fail(status, FAIL_ID, GS_BASE, GS_ERR_Y);
    GS_BUTTON(xmin, ymin, xmax, ymax, depth, status);
    LG_TEXT((xmin + xmax - depth) / 2.0F, (ymin + ymax - depth) / 2.0F, label, status);
}

void GS_PROMPT(bool active, int32_t dim, int32_t n, TextArray lines, float xmin, float ymin, float xmax,
               float ymax, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine GS_PROMPT V0.5 ";
    if (st_bad_entry(status, ID)) return;
    if (dim < 1) return st_fail(status, ID, GS_BASE, GS_ERR_DIM);
    if (n < 0 || n > dim) return st_fail(status, ID, GS_BASE, GS_ERR_COUNT);
    if (!(xmin < xmax)) return st_fail(status, ID, GS_BASE, GS_ERR_X);
    if (!(ymin < ymax)) return st_fail(status, ID, GS_BASE, GS_ERR_Y);

    LG_UNITYTRANSFORM(true, status);
    const int32_t outline = active ? GS_BLACK : GS_BLUE;
    const int32_t fill = active ? GS_YELLOW : GS_WHITE;
    const int32_t text = active ? GS_BLUE : GS_BLACK;
    GS_LINESTYLE(1, 1.0F, outline, status);
    GS_FILLSTYLE(1, fill, status);
    float right = xmax;
    float top = ymax;
    if (active) {
        const float depth = std::min((xmax - xmin) / 12.0F, (ymax - ymin) / 12.0F);
        GS_BUTTON(xmin, ymin, xmax, ymax, depth, status);
        right = xmax - depth;
        top = ymax - depth;
    } else {
        GS_RECTANGLE(xmin, ymin, xmax, ymax, true, true, status);
    }
    if (n > 0) {
        const float dy = (top - ymin) / static_cast<float>(n);
        int32_t m = 0;
        for (int32_t i = 1; i <= n; ++i) m = std::max(m, SLEN(lines(i).view()));
        m = std::max(m + 2, 3);
        const float height = std::min(0.8F * dy, (right - xmin) * prompt_width_factor() / static_cast<float>(m));
        // Measured in the window's font, every line fits across the box,
        // with a character's room to spare.
        gs_fit_height(height, (right - xmin) * static_cast<float>(m - 1) / static_cast<float>(m + 1), n, lines,
                      [&](float h) { GS_TEXTSTYLE(1, text, h, 1.0F, 0.0F, 3, 2, 3, 0.0F, 1.0F, status); }, status);
        const float xc = (xmin + right) / 2.0F;
        for (int32_t i = 1; i <= n; ++i)
            LG_TEXT(xc, top - dy / 2.0F - static_cast<float>(i - 1) * dy, lines(i).view(), status);
    }
    LG_UNITYTRANSFORM(false, status);
}

void gs_prompt_at_least(float least, int32_t n, TextArray lines, float xmin, float ymin, float xmax, float ymax,
                        int32_t& status) {
    Text<1> none[1];
    GS_PROMPT(false, 1, 0, TextArray(none), xmin, ymin, xmax, ymax, status);
    if (status != ST_GOOD_STATUS || n < 1) return;
    LG_UNITYTRANSFORM(true, status);
    const float dy = (ymax - ymin) / static_cast<float>(n);
    // Not much above the least either: boxes of the same kind keep one size.
    gs_fit_height(std::min(0.8F * dy, 1.25F * least), 0.95F * (xmax - xmin), n, lines,
                  [&](float h) { GS_TEXTSTYLE(1, GS_BLACK, h, 1.0F, 0.0F, 3, 2, 3, 0.0F, 1.0F, status); }, status);
    const float xc = (xmin + xmax) / 2.0F;
    for (int32_t i = 1; i <= n; ++i)
        LG_TEXT(xc, ymax - dy / 2.0F - static_cast<float>(i - 1) * dy, lines(i).view(), status);
    LG_UNITYTRANSFORM(false, status);
}

void gs_path_prompt(std::string_view text, size_t keep, float xmin, float ymin, float xmax, float ymax,
                    int32_t& status) {
    Text<1> none[1];
    GS_PROMPT(false, 1, 0, TextArray(none), xmin, ymin, xmax, ymax, status);
    if (status != ST_GOOD_STATUS || SLEN(text) == 0) return;
    LG_UNITYTRANSFORM(true, status);
    const float width = xmax - xmin, dy = ymax - ymin;
    const float m = static_cast<float>(std::max(SLEN(text) + 2, 3));
    const float height = std::min(0.8F * dy, width * prompt_width_factor() / m);
    const float usual = std::min(0.8F * dy, width * prompt_width_factor() / 34.0F);
    const float margin = std::min(m, 34.0F);
    const float least = 0.7F * usual;
    const std::string line =
        gs_fit_path(text.substr(0, static_cast<size_t>(SLEN(text))), keep, std::max(height, least), least,
                    width * (margin - 1.0F) / (margin + 1.0F),
                    [&](float h) { GS_TEXTSTYLE(1, GS_BLACK, h, 1.0F, 0.0F, 3, 2, 3, 0.0F, 1.0F, status); }, status);
    LG_TEXT((xmin + xmax) / 2.0F, ymax - dy / 2.0F, line, status);
    LG_UNITYTRANSFORM(false, status);
}

void GS_BACKGROUND(int32_t& status) {
    static constexpr std::string_view ID = "Subroutine GS_BACKGROUND: V0.4 ";
    if (st_bad_entry(status, ID)) return;
    if (!gs_bool(GS_BACKGROUND_FILL)) return;
    LG_CLEAR(status);
    float xmax = 0.0F;
    float ymax = 0.0F;
    LG_INQ_MAXPC(GS_WINDOW_WK, xmax, ymax, status);
    const float wx1 = LG_PC2WC(true, 0.0F, status);
    const float wy1 = LG_PC2WC(false, 0.0F, status);
    const float wx2 = LG_PC2WC(true, xmax, status);
    const float wy2 = LG_PC2WC(false, ymax, status);
    GS_FILLSTYLE(1, GS_BACKGROUND_COLOUR, status);
    GS_RECTANGLE(wx1, wy1, wx2, wy2, false, true, status);
}

void GS_SET_BACKGROUND(bool fill, int32_t colour, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine GS_SET_BACKGROUND V0.1 ";
    if (st_bad_entry(status, ID)) return;
    GS_BACKGROUND_FILL = gs_logical(fill);
    GS_BACKGROUND_COLOUR = colour;
}

void GS_INQ_BACKGROUND(bool& fill, int32_t& colour, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine GS_INQ_BACKGROUND V0.1 ";
    if (st_bad_entry(status, ID)) return;
    fill = gs_bool(GS_BACKGROUND_FILL);
    colour = GS_BACKGROUND_COLOUR;
}
