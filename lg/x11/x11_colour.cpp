// The window's colour map: the window colour of every colour index (from
// which pens, brushes and the text colour are made) and the colour ranges
// the driver reports to the kernel.
#include "lg/x11/x11_local.h"

namespace {
// trunc(255 x level) kept to its low 8 bits; levels far out of range (or not
// numbers) are held to a range an integer can take first.
uint32_t x11_level(float level) {
    float v = 255.0f * level;
    if (!(v > -1.0e9f)) v = -1.0e9f;
    if (v > 1.0e9f) v = 1.0e9f;
    return static_cast<uint32_t>(static_cast<int32_t>(v)) & 0xFFu;
}
}  // namespace

// Index 0 white, 1 black, the others black until a colour map is loaded.
uint32_t WIN32_COLOURS[256] = {0xFFFFFF};
int32_t x11_min_index = 1, x11_max_index = 255, x11_min_image = 9, x11_max_image = 255;

void LG_X11_COLOURRANGE(int32_t& min_index, int32_t& max_index, int32_t& min_image, int32_t& max_image) {
    min_index = x11_min_index;
    max_index = x11_max_index;
    min_image = x11_min_image;
    max_image = x11_max_image;
}

void LG_X11_COLOURMAP(int32_t /*reserved*/, int32_t first, int32_t last, const float table[][3], int32_t min_image,
                      int32_t max_image, int32_t& driver_status) {
    if (last > 255) {
        driver_status = 1;
        return;
    }
    x11_min_image = min_image;
    x11_max_image = max_image;
    // Pens, brushes and the text colour already made keep their colours
    // until the attribute behind them is set again.
    for (int32_t i = first < 0 ? 0 : first; i <= last; ++i) {
        const float* rgb = table[i];
        WIN32_COLOURS[i] = x11_level(rgb[0]) + 256u * x11_level(rgb[1]) + 65536u * x11_level(rgb[2]);
    }
    driver_status = 0;
}
