// A window and its PostScript copy compared as pictures: the copy is rendered
// by ghostscript at the scale and offset that put the page region on the
// window's pixels (one page unit, 7871 tenths of a point, on 707 pixels; the
// region's lower left corner on the window's), then the two are compared
// pixel by pixel. On failure both pictures and a difference picture are kept.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/ps_check.h"

// Window size of a portrait page in pixels, and of one page unit.
constexpr int WINDOW_SHORT = 500, WINDOW_LONG = 707;

// Renders a PostScript copy as a window of long side `page` pixels (one page
// unit) would show the same page.
inline bool ps_render_as_window(const std::filesystem::path& ps, const std::filesystem::path& ppm, bool landscape,
                                Picture& picture, int page = WINDOW_LONG) {
    const double resolution = page * 72.0 / 787.1;
    // Portrait: the region corner (18, 23) points goes to the origin.
    // Landscape: the page turned back, (sheet x, y) -> (y - 18, 564.1 - x).
    const std::string install = landscape ? "[0 -1 1 0 -18 564.1] concat" : "[1 0 0 1 -18 -23] concat";
    const int short_side = static_cast<int>(page / 1.414214 + 0.5);  // as the window keeps its shape
    const int w = landscape ? page : short_side, h = landscape ? short_side : page;
    char options[400];
    std::snprintf(options, sizeof options,
                  "-r%.6f -g%dx%d -dTextAlphaBits=4 -c '<</Install {%s}>> setpagedevice' -f", resolution, w, h,
                  install.c_str());
    // The output file must come before -c: pass it through the options.
    const std::string device = "-sDEVICE=ppmraw -sOutputFile='" + ppm.string() + "' " + options;
    const ::testing::AssertionResult clean = ps_runs_cleanly(ps, device);
    EXPECT_TRUE(clean);
    return clean && picture.load(ppm);
}

// Largest channel difference of two colours.
inline int colour_distance(uint32_t a, uint32_t b) {
    int d = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int x = static_cast<int>((a >> shift) & 0xFFu), y = static_cast<int>((b >> shift) & 0xFFu);
        d = std::max(d, std::abs(x - y));
    }
    return d;
}

// Share of pixels whose colours differ by at most `tolerance` in every
// channel from the other picture's pixel at the same place or, with `slack`
// 1, from one of its eight neighbours (two rasterizers may round an edge to
// neighbouring pixels). `diff` gets white where they agree, the window's
// colour where they do not (red where the copy has nothing there, blue where
// the window has nothing).
inline double agreement(const Picture& window, const Picture& copy, int tolerance, Picture& diff, int slack = 0) {
    diff.resize(window.width, window.height);
    if (window.width != copy.width || window.height != copy.height) return 0.0;
    long same = 0;
    for (int r = 0; r < window.height; ++r) {
        for (int c = 0; c < window.width; ++c) {
            const uint32_t a = window.rgb(c, r), b = copy.rgb(c, r);
            bool near = colour_distance(a, b) <= tolerance;
            for (int dr = -slack; dr <= slack && !near; ++dr)
                for (int dc = -slack; dc <= slack && !near; ++dc)
                    near = copy.inside(c + dc, r + dr) && colour_distance(a, copy.rgb(c + dc, r + dr)) <= tolerance;
            if (near) {
                ++same;
                continue;
            }
            diff.set(c, r, b == 0xFFFFFF ? 0xFF0000 : a == 0xFFFFFF ? 0x0000FF : 0x000000);
        }
    }
    return static_cast<double>(same) / (static_cast<double>(window.width) * window.height);
}

// A window against its copy: each pixel against the same pixel of the copy,
// and with one pixel of slack for the rasterizers' rounding of edges (the
// measure that must reach 97 %), both shares printed; `diff` gets the
// differences with slack. False, with a failure recorded, below 97 %.
inline bool pictures_agree(const Picture& window, const Picture& copy, Picture& diff) {
    Picture strict_diff;
    const double strict = agreement(window, copy, 64, strict_diff);
    const double share = agreement(window, copy, 64, diff, 1);
    std::printf("pixels that agree: %.2f %% (%.2f %% pixel for pixel)\n", 100.0 * share, 100.0 * strict);
    EXPECT_GE(share, 0.97) << "pixels that agree";
    return share >= 0.97;
}

// Keeps the two pictures and their difference as PNG files in `keep`.
inline void keep_pictures(const std::filesystem::path& keep, const std::string& name, const Picture& window,
                          const Picture& copy, const Picture& diff) {
    std::filesystem::create_directories(keep);
    const std::pair<const char*, const Picture*> all[3] = {{"window", &window}, {"copy", &copy}, {"diff", &diff}};
    for (const auto& [what, picture] : all) {
        const auto ppm = keep / (name + "_" + what + ".ppm");
        picture->save(ppm);
        const std::string cmd = "convert '" + ppm.string() + "' '" + (keep / (name + "_" + what + ".png")).string() +
                                "' 2>/dev/null && rm -f '" + ppm.string() + "'";
        if (std::system(cmd.c_str()) != 0) continue;  // the PPM stays
    }
}

// Where comparisons keep their pictures: $KEL_PICTURE_DIR (every comparison
// keeps them there), or "compare-failures" in the current (build) directory
// (failed comparisons only).
inline std::filesystem::path picture_keep_dir() {
    const char* to = std::getenv("KEL_PICTURE_DIR");
    return to != nullptr ? std::filesystem::path(to) : std::filesystem::current_path() / "compare-failures";
}
inline bool keep_all_pictures() { return std::getenv("KEL_PICTURE_DIR") != nullptr; }
