// For the cell-array tests of the window and of PostScript copies: one scene
// drawn through the kernel on any device, and the colour it must show at a
// world point, so both are checked against the same expectations.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "lg/lg.h"

namespace cellscene {

constexpr int32_t NX = 3, NY = 2;
// Row 1 (bottom) first, the first index fastest.
constexpr int32_t CELLS[NX * NY] = {20, 21, 22, 23, 24, 25};
// The colours given to indices 20 to 25.
constexpr float RGB[6][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {0, 1, 1}, {1, 0, 1}};

// World 0 to 10 on both axes onto this viewport.
constexpr float VP[4] = {0.1f, 0.2f, 0.6f, 0.7f};
// Picture A, unclipped; picture B, clipped to CLIP, which cuts it at x = 4.
constexpr float A[4] = {1, 1, 7, 5};
constexpr float B[4] = {1, 6, 7, 9};
constexpr float CLIP[4] = {0, 5.5f, 4, 9.5f};

// Draws both pictures on the active workstations.
inline void draw(int32_t& status) {
    float table[LG_NUM_COLOURS][3] = {};
    for (int k = 0; k < 6; ++k)
        for (int c = 0; c < 3; ++c) table[20 + k][c] = RGB[k][c];
    LG_COLOURS(LG_NUM_COLOURS, 20, 25, table, status);
    LG_DATAWINDOW(0, 0, 10, 10, status);
    LG_VIEWPORT(VP[0], VP[1], VP[2], VP[3], status);
    LG_CELLARRAY(A[0], A[1], A[2], A[3], NX, NY, CELLS, status);
    LG_CLIPWINDOW(CLIP[0], CLIP[1], CLIP[2], CLIP[3], status);
    LG_CLIP(true, status);
    LG_CELLARRAY(B[0], B[1], B[2], B[3], NX, NY, CELLS, status);
    LG_CLIP(false, status);
}

// A point to look at, in world coordinates, with the colour expected there.
struct Probe {
    float x, y;
    float rgb[3];
    const char* what;
};

// Colour of the cell under (x, y) in a picture drawn in rectangle r.
inline Probe cell_probe(const float r[4], float x, float y, const char* what) {
    const int i = static_cast<int>(std::floor((x - r[0]) / (r[2] - r[0]) * NX));
    const int j = static_cast<int>(std::floor((y - r[1]) / (r[3] - r[1]) * NY));
    const float* c = RGB[CELLS[j * NX + i] - 20];
    return {x, y, {c[0], c[1], c[2]}, what};
}

// The points checked: every cell centre of A, cells of B left of the clip
// edge, and white beyond it and outside both pictures.
inline std::vector<Probe> probes() {
    std::vector<Probe> p;
    for (int j = 0; j < NY; ++j)
        for (int i = 0; i < NX; ++i)
            p.push_back(cell_probe(A, A[0] + (i + 0.5f) * 2.0f, A[1] + (j + 0.5f) * 2.0f, "cell of A"));
    p.push_back(cell_probe(B, 1.5f, 6.5f, "B bottom left"));
    p.push_back(cell_probe(B, 3.5f, 8.5f, "B top middle, inside the clip"));
    p.push_back({4.5f, 8.5f, {1, 1, 1}, "B top middle, clipped away"});
    p.push_back({6.0f, 7.0f, {1, 1, 1}, "B right, clipped away"});
    p.push_back({8.0f, 3.0f, {1, 1, 1}, "right of A"});
    p.push_back({4.0f, 0.5f, {1, 1, 1}, "below A"});
    return p;
}

// Page coordinates of a world point.
inline float page_x(float x) { return VP[0] + x / 10.0f * (VP[2] - VP[0]); }
inline float page_y(float y) { return VP[1] + y / 10.0f * (VP[3] - VP[1]); }

}  // namespace cellscene
