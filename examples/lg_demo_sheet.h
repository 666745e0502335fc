// The kernel's test sheet: where each part of it lies on a portrait page, in
// page coordinates (world coordinates equal page coordinates while it is
// drawn), so that a rendering of the sheet can be checked at known points.
#pragma once

#include <cstdint>

namespace lg_demo {

// Line styles 0-4 (rows, top first) and widths (rows) to the right.
constexpr float LINES_TOP = 0.90f;
constexpr float LINES_STEP = 0.022f;
constexpr float LINE_WIDTHS[5] = {1.0f, 2.0f, 4.0f, 8.0f, 16.0f};

// The eight fixed colours: squares from left to right, colour index m + k.
constexpr float FILL_X0 = 0.05f;
constexpr float FILL_STEP = 0.08f;
constexpr float FILL_SIZE = 0.06f;
constexpr float FILL_Y0 = 0.715f;

// The image colour range as one strip.
constexpr float STRIP_X0 = 0.05f;
constexpr float STRIP_X1 = 0.65f;
constexpr float STRIP_Y0 = 0.63f;
constexpr float STRIP_Y1 = 0.67f;

// Text alignment grids: font 1 on the left, font 2 on the right; rows are
// the vertical codes 0-6, columns the horizontal codes 0-3.
constexpr float GRID_X0[2] = {0.05f, 0.38f};
constexpr float GRID_TOP = 0.565f;
constexpr float GRID_ROW = 0.045f;
constexpr float GRID_COLUMN = 0.075f;

// Text at 0, 45 and 90 degrees.
constexpr float ANGLE_Y = 0.22f;

// The clipped figure: a filled circle larger than the clip box it is cut to.
constexpr float CLIP_X0 = 0.45f;
constexpr float CLIP_X1 = 0.65f;
constexpr float CLIP_Y0 = 0.04f;
constexpr float CLIP_Y1 = 0.16f;
constexpr float CIRCLE_X = 0.55f;
constexpr float CIRCLE_Y = 0.10f;
constexpr float CIRCLE_R = 0.09f;

// Draws the whole sheet on the active workstations.
void draw_sheet(int32_t& status);

}  // namespace lg_demo
