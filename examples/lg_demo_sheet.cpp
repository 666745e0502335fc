// Draws the kernel's test sheet: line styles and widths, the fixed colours,
// the image colour range, text alignment in both fonts, rotated text and a
// clipped figure.
#include "lg_demo_sheet.h"

#include <cmath>
#include <string>

#include "lg/lg.h"

namespace lg_demo {

namespace {

void line(float x0, float y0, float x1, float y1, int32_t& status) {
    const float x[2] = {x0, x1};
    const float y[2] = {y0, y1};
    LG_POLYLINE(2, x, y, status);
}

// The outline passes five points, the fifth repeating the first, because a polyline joins only the
// points it is given; the fill needs just the four corners.
void rectangle(float x0, float y0, float x1, float y1, bool fill, int32_t& status) {
    const float x[5] = {x0, x1, x1, x0, x0};
    const float y[5] = {y0, y0, y1, y1, y0};
    if (fill)
        LG_FILLAREA(4, x, y, status);
    else
        LG_POLYLINE(5, x, y, status);
}

// A small cross marking a text reference point.
void cross(float x, float y, int32_t& status) {
    constexpr float d = 0.004f;
    line(x - d, y, x + d, y, status);
    line(x, y - d, x, y + d, status);
}

// Sets alignment and angle itself and leaves them set, so a caller wanting others must set them
// after this call. Font, height and colour are whatever the caller last chose.
void label(float x, float y, const std::string& text, int32_t& status) {
    LG_TEXTALIGNMENT(1, 4, status);
    LG_TEXTANGLE(0.0f, status);
    LG_TEXT(x, y, text, status);
}

}  // namespace

// Attributes carry over from one section to the next, so moving a section means checking what it
// inherits. The window loop calls this again on a redraw request, so the end state must also suit
// a fresh start.
void draw_sheet(int32_t& status) {
    const int32_t m = LG_DB_COLOURS.min_colour;
    const int32_t black = m, red = m + 2, green = m + 3, blue = m + 4;
    // Window and viewport are the same rectangle, which makes the mapping one to one and lets the
    // header's constants serve directly as world coordinates.
    LG_DATAWINDOW(0.0f, 0.0f, 0.7071068f, 1.0f, status);
    LG_VIEWPORT(0.0f, 0.0f, 0.7071068f, 1.0f, status);
    LG_CLEAR(status);

    LG_TEXTFONT(1, status);
    LG_TEXTCOLOUR(black, status);
    LG_TEXTHEIGHT(0.02f, status);
    label(0.05f, 0.955f, "Duvov Uzedivoz test sheet", status);
    LG_TEXTHEIGHT(0.011f, status);

    // Line styles at normal width, then widths in the solid style.
    LG_LINECOLOUR(black, status);
    for (int32_t s = 0; s <= 4; ++s) {
        const float y = LINES_TOP - static_cast<float>(s) * LINES_STEP;
        LG_LINESTYLE(s, status);
        line(0.05f, y, 0.28f, y, status);
        label(0.29f, y - 0.003f, "style " + std::to_string(s), status);
    }
    // The loop above ends in style 4, which would otherwise carry into the widths and every
    // outline below.
    LG_LINESTYLE(1, status);
    for (int32_t w = 0; w < 5; ++w) {
        const float y = LINES_TOP - static_cast<float>(w) * LINES_STEP;
        LG_LINEWIDTH(LINE_WIDTHS[w], status);
        line(0.38f, y, 0.58f, y, status);
        // Also keeps the last row's width of 16 out of the outlines and crosses that follow.
        LG_LINEWIDTH(1.0f, status);
        label(0.60f, y - 0.003f, "width " + std::to_string(static_cast<int>(LINE_WIDTHS[w])), status);
    }

    // The eight fixed colours, outlined.
    for (int32_t k = 0; k < 8; ++k) {
        const float x0 = FILL_X0 + static_cast<float>(k) * FILL_STEP;
        LG_FILLCOLOUR(m + k, status);
        rectangle(x0, FILL_Y0, x0 + FILL_SIZE, FILL_Y0 + FILL_SIZE, true, status);
        // Outlined after the fill, so the fill cannot cover the edge and a square in the page's
        // own colour still shows.
        rectangle(x0, FILL_Y0, x0 + FILL_SIZE, FILL_Y0 + FILL_SIZE, false, status);
    }

    // The image colour range, one cell per index.
    int32_t first = 0, last = -1;
    // If the inquiry leaves the initial 0 and -1 in place, n is 0 and no cell is drawn or divided
    // by n.
    LG_INQ_IMAGERANGE(first, last, status);
    const int32_t n = last - first + 1;
    for (int32_t i = 0; i < n; ++i) {
        // Both edges come from the index, not a running sum, so neighbours share an edge and
        // rounding does not build up. With n = 100, cell 50 runs from 0.35 to 0.356.
        const float x0 = STRIP_X0 + (STRIP_X1 - STRIP_X0) * static_cast<float>(i) / static_cast<float>(n);
        const float x1 = STRIP_X0 + (STRIP_X1 - STRIP_X0) * static_cast<float>(i + 1) / static_cast<float>(n);
        LG_FILLCOLOUR(first + i, status);
        rectangle(x0, STRIP_Y0, x1, STRIP_Y1, true, status);
    }
    rectangle(STRIP_X0, STRIP_Y0, STRIP_X1, STRIP_Y1, false, status);

    // Alignment grids: a red cross at each reference point.
    LG_TEXTHEIGHT(0.014f, status);
    for (int32_t font = 1; font <= 2; ++font) {
        LG_TEXTHEIGHT(0.011f, status);
        label(GRID_X0[font - 1], GRID_TOP + 0.025f, "font " + std::to_string(font) + ": h 0-3 across, v 0-6 down",
              status);
        for (int32_t v = 0; v <= 6; ++v) {
            for (int32_t h = 0; h <= 3; ++h) {
                // The last cell of font 2 (h = 3, v = 6) lies at x = 0.38 + 0.035 + 0.225 = 0.64,
                // y = 0.565 - 0.27 = 0.295.
                const float x = GRID_X0[font - 1] + 0.035f + static_cast<float>(h) * GRID_COLUMN;
                const float y = GRID_TOP - static_cast<float>(v) * GRID_ROW;
                LG_LINECOLOUR(red, status);
                cross(x, y, status);
                LG_TEXTFONT(font, status);
                LG_TEXTHEIGHT(0.014f, status);
                LG_TEXTALIGNMENT(h, v, status);
                LG_TEXT(x, y, "Hg", status);
            }
        }
        // Both headings and all later text are meant for font 1, and label does not choose a font.
        LG_TEXTFONT(1, status);
    }
    LG_LINECOLOUR(black, status);

    // Rotated text.
    LG_TEXTHEIGHT(0.018f, status);
    const float angles[3] = {0.0f, 45.0f, 90.0f};
    for (int32_t a = 0; a < 3; ++a) {
        // The three reference points are x = 0.06, 0.19 and 0.32, all at y = 0.07.
        const float x = 0.06f + 0.13f * static_cast<float>(a);
        LG_LINECOLOUR(red, status);
        cross(x, ANGLE_Y - 0.15f, status);
        LG_TEXTALIGNMENT(1, 4, status);
        LG_TEXTANGLE(angles[a], status);
        LG_TEXTCOLOUR(blue, status);
        LG_TEXT(x, ANGLE_Y - 0.15f, std::to_string(static_cast<int>(angles[a])) + " degrees", status);
    }
    LG_TEXTANGLE(0.0f, status);
    LG_TEXTCOLOUR(black, status);
    LG_TEXTHEIGHT(0.011f, status);

    // The clipped figure: a blue disc cut to the box, with a green diagonal.
    LG_LINECOLOUR(black, status);
    rectangle(CLIP_X0, CLIP_Y0, CLIP_X1, CLIP_Y1, false, status);
    // Drawn before clipping starts: at y = 0.195 the caption lies above the box top of 0.16 and
    // would be cut away.
    label(CLIP_X0, CLIP_Y1 + 0.035f, "clipped to the box", status);
    LG_CLIPWINDOW(CLIP_X0, CLIP_Y0, CLIP_X1, CLIP_Y1, status);
    LG_CLIP(true, status);
    constexpr int32_t points = 72;
    float x[points], y[points];
    for (int32_t i = 0; i < points; ++i) {
        // Steps of 5 degrees. Point 18 is the top of the disc at y = 0.19, beyond the box, while x
        // stays within 0.46 to 0.64, so only top and bottom are cut.
        const float t = 2.0f * 3.1415926f * static_cast<float>(i) / static_cast<float>(points);
        x[i] = CIRCLE_X + CIRCLE_R * std::cos(t);
        y[i] = CIRCLE_Y + CIRCLE_R * std::sin(t);
    }
    LG_FILLCOLOUR(blue, status);
    LG_FILLAREA(points, x, y, status);
    LG_LINECOLOUR(green, status);
    LG_LINEWIDTH(4.0f, status);
    // Runs from (0.35, -0.1) to (0.75, 0.3), far past the box at both ends; the clip leaves the
    // part from x = 0.49 to 0.61.
    line(CIRCLE_X - 0.2f, CIRCLE_Y - 0.2f, CIRCLE_X + 0.2f, CIRCLE_Y + 0.2f, status);
    // Clipping and width must be restored here, since the start of the sheet sets neither and a
    // redraw would inherit them.
    LG_CLIP(false, status);
    LG_LINEWIDTH(1.0f, status);
    LG_LINECOLOUR(black, status);
}

}  // namespace lg_demo
