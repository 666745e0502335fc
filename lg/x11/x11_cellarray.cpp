// Window cell arrays: a rectangle of colour indices becomes one client-side
// image covering exactly the window pixels whose centres lie in the world
// rectangle, each pixel taking the nearest cell, and goes to the server in a
// single image transfer. The brush's graphics context carries the clip
// rectangle, so the transfer is clipped like filled polygons.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "lg/x11/x11_local.h"

namespace {

// First pixel whose centre lies at or beyond `edge` (pixel p spans p to p+1).
int x11_first_covered(double edge) { return static_cast<int>(std::ceil(edge - 0.5)); }

// Cell of each pixel from `start` to `end` (exclusive) along one axis: the
// picture runs from `from` (cell 0) to `to` (cell n), in either direction.
void x11_cell_map(int start, int end, double from, double to, int32_t n, std::vector<int32_t>& cells) {
    cells.resize(static_cast<size_t>(end - start));
    const double span = to - from;
    for (int p = start; p < end; ++p) {
        const double u = (p + 0.5 - from) / span;
        cells[static_cast<size_t>(p - start)] = std::clamp(static_cast<int32_t>(std::floor(u * n)), 0, n - 1);
    }
}

}  // namespace

void LG_X11_CELLARRAY(float x1, float y1, float x2, float y2, int32_t nx, int32_t ny, const int32_t* colours,
                      int32_t& driver_status) {
    driver_status = 0;
    if (x11_display == nullptr || nx < 1 || ny < 1) return;
    // Pixel edges of the rectangle, unrounded: columns grow to the right,
    // rows downwards from the top of the client area.
    const double cx1 = static_cast<double>(x1) * x11_x_scale + x11_x_offset;
    const double cx2 = static_cast<double>(x2) * x11_x_scale + x11_x_offset;
    const double ry1 = x11_y_pixels - (static_cast<double>(y1) * x11_y_scale + x11_y_offset);
    const double ry2 = x11_y_pixels - (static_cast<double>(y2) * x11_y_scale + x11_y_offset);
    // Only the part inside the window is built: a picture zoomed far beyond
    // the window costs no more than the window itself.
    const int c0 = std::max(0, x11_first_covered(std::min(cx1, cx2)));
    const int c1 = std::min(x11_x_pixels, x11_first_covered(std::max(cx1, cx2)));
    const int r0 = std::max(0, x11_first_covered(std::min(ry1, ry2)));
    const int r1 = std::min(x11_y_pixels, x11_first_covered(std::max(ry1, ry2)));
    if (c1 <= c0 || r1 <= r0) return;
    const int width = c1 - c0, height = r1 - r0;

    std::vector<int32_t> column_cell, row_cell;
    x11_cell_map(c0, c1, cx1, cx2, nx, column_cell);
    x11_cell_map(r0, r1, ry1, ry2, ny, row_cell);
    unsigned long pixel[256];
    for (int i = 0; i < 256; ++i) pixel[i] = x11_pixel(WIN32_COLOURS[i]);

    const int depth = DefaultDepth(x11_display, x11_screen);
    XImage* image = XCreateImage(x11_display, x11_visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                                 static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
    if (image == nullptr) {
        driver_status = 1;
        return;
    }
    image->data = static_cast<char*>(std::malloc(static_cast<size_t>(image->bytes_per_line) * height));
    if (image->data == nullptr) {
        XDestroyImage(image);
        driver_status = 1;
        return;
    }
    for (int r = 0; r < height; ++r) {
        const int32_t* cells = colours + static_cast<size_t>(row_cell[static_cast<size_t>(r)]) * nx;
        for (int c = 0; c < width; ++c) {
            const int32_t index = std::clamp(cells[column_cell[static_cast<size_t>(c)]], 0, 255);
            XPutPixel(image, c, r, pixel[index]);
        }
    }
    XPutImage(x11_display, window_handle, brush_handle, image, 0, 0, c0, r0, static_cast<unsigned>(width),
              static_cast<unsigned>(height));
    XDestroyImage(image);
    XFlush(x11_display);
}
