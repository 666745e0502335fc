// PostScript files rendered by ghostscript: the lg_demo sheet has the
// expected colours at computed points, cell arrays show their table colours
// clipped on portrait and landscape pages, and texts of any characters are
// read back by the interpreter exactly as given.
#include <cmath>
#include <cstdio>
#include <sstream>

#include "examples/lg_demo_sheet.h"
#include "support/cellarray_scene.h"
#include "support/lg_test_util.h"

using lgtest::KernelTest;
using lgtest::PS_UNIT;

namespace {

// Runs a command; returns its exit code.
int run(const std::string& command) {
    int rc = std::system(command.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

constexpr int DPI = 200;

class RenderTest : public KernelTest {
protected:
    Picture picture;
    // Pixel of a page point on the rendered portrait sheet: device units are
    // tenths of a point from the region corner (180, 230); one page unit is 7871.
    void expect_colour(float px, float py, float r, float g, float b, const char* what, int tolerance = 3) {
        const float x_points = (180.0f + px * 7871.0f) / 10.0f;
        const float y_points = (230.0f + py * 7871.0f) / 10.0f;
        const int col = static_cast<int>(x_points * DPI / 72.0f);
        const int row = picture.height - 1 - static_cast<int>(y_points * DPI / 72.0f);
        ASSERT_TRUE(col >= 0 && col < picture.width && row >= 0 && row < picture.height) << what;
        const float want[3] = {r, g, b};
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(picture.at(col, row, c), std::lround(want[c] * 255.0f), tolerance)
                << what << " component " << c << " at " << px << ", " << py;
    }
};

TEST_F(RenderTest, DemoSheetHasItsColoursWhereComputed) {
    const char* build = std::getenv("KEL_BUILD_DIR");
    ASSERT_NE(build, nullptr);
    const auto ps = dir.path / "sheet.ps";
    const auto ppm = dir.path / "sheet.ppm";
    const auto err = dir.path / "gs.err";
    ASSERT_EQ(run(std::string(build) + "/examples/lg_demo --ps " + ps.string() + " > /dev/null"), 0);
    ASSERT_EQ(run("gs -dSAFER -dBATCH -dNOPAUSE -q -sPAPERSIZE=a4 -dFIXEDMEDIA -sDEVICE=ppmraw -r" +
                  std::to_string(DPI) + " -sOutputFile=" + ppm.string() + " " + ps.string() + " 2> " +
                  err.string() + " > " + (dir.path / "gs.out").string()),
              0);
    EXPECT_EQ(read_file(err), "");
    EXPECT_EQ(read_file(dir.path / "gs.out"), "");
    ASSERT_TRUE(picture.load(ppm));

    using namespace lg_demo;
    // The eight fixed colours at the centres of their squares.
    const float fixed[8][3] = {{0, 0, 0}, {1, 1, 1}, {1, 0, 0}, {0, 1, 0},
                               {0, 0, 1}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}};
    for (int k = 0; k < 8; ++k) {
        const float cx = FILL_X0 + static_cast<float>(k) * FILL_STEP + FILL_SIZE / 2;
        expect_colour(cx, FILL_Y0 + FILL_SIZE / 2, fixed[k][0], fixed[k][1], fixed[k][2], "fixed colour");
    }
    // The image strip: the cells of a few indices carry the table's colours
    // (this process built the same default table in LG_OPEN).
    const int32_t first = LG_DB_COLOURS.min_image, last = LG_DB_COLOURS.max_image;
    const int32_t n = last - first + 1;
    for (int32_t i : {5, n / 4, n / 2, 3 * n / 4, n - 5}) {
        const float cx = STRIP_X0 + (STRIP_X1 - STRIP_X0) * (static_cast<float>(i) + 0.5f) / static_cast<float>(n);
        const float* c = LG_DB_COLOURS.table[first + i];
        expect_colour(cx, (STRIP_Y0 + STRIP_Y1) / 2, c[0], c[1], c[2], "image colour");
    }
    // The disc is blue inside the clip box, cut away above and below it, and
    // crossed by the green diagonal.
    expect_colour(CIRCLE_X - 0.04f, CIRCLE_Y + 0.03f, 0, 0, 1, "disc inside the box");
    expect_colour(CIRCLE_X, CLIP_Y1 + 0.012f, 1, 1, 1, "disc above the box");
    expect_colour(CIRCLE_X, CLIP_Y0 - 0.012f, 1, 1, 1, "disc below the box");
    expect_colour(CIRCLE_X, CIRCLE_Y, 0, 1, 0, "diagonal");
    expect_colour(CIRCLE_X + 0.12f, CIRCLE_Y + 0.12f, 1, 1, 1, "diagonal outside the box");
    // Background.
    expect_colour(0.02f, 0.5f, 1, 1, 1, "background");
}

// A cell array through the kernel onto a PostScript workstation: every cell
// carries its table colour, the clip rectangle cuts the second picture, and
// a landscape page turns the picture with the sheet.
TEST_F(RenderTest, CellArrayHasTableColoursClippedOnPortraitAndLandscapePages) {
    for (int32_t type : {LG_TYPE_PS_PORTRAIT, LG_TYPE_PS_LANDSCAPE}) {
        SCOPED_TRACE(type);
        const bool landscape = type == LG_TYPE_PS_LANDSCAPE;
        const std::string name = landscape ? "cells_landscape" : "cells_portrait";
        const auto ps = open_ps_file(name + ".ps");
        LG_OPEN_WK(2, PS_UNIT, type, status);
        LG_ACTIVATE_WK(2, status);
        cellscene::draw(status);
        LG_UPDATE(2, false, status);
        LG_CLOSE_WK(2, status);
        ASSERT_EQ(status, ST_GOOD_STATUS);
        IO_CLOSE_FILEC(PS_UNIT);
        for (const auto& line : lgtest::read_lines(ps)) ASSERT_LE(line.size(), 80u) << line;

        const auto ppm = dir.path / (name + ".ppm");
        const auto err = dir.path / "gs.err";
        ASSERT_EQ(run("gs -dSAFER -dBATCH -dNOPAUSE -q -sPAPERSIZE=a4 -dFIXEDMEDIA -sDEVICE=ppmraw -r" +
                      std::to_string(DPI) + " -sOutputFile=" + ppm.string() + " " + ps.string() + " 2> " +
                      err.string()),
                  0);
        EXPECT_EQ(read_file(err), "");
        ASSERT_TRUE(picture.load(ppm));
        for (const cellscene::Probe& p : cellscene::probes()) {
            // Device units (tenths of a point) of the page point; a landscape
            // page is turned a quarter anticlockwise onto the sheet.
            const float dx = 180.0f + cellscene::page_x(p.x) * 7871.0f;
            const float dy = 230.0f + cellscene::page_y(p.y) * 7871.0f;
            const float sx = landscape ? 5871.0f - dy : dx, sy = landscape ? dx : dy;
            const int col = static_cast<int>(sx / 10.0f * DPI / 72.0f);
            const int row = picture.height - 1 - static_cast<int>(sy / 10.0f * DPI / 72.0f);
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(picture.at(col, row, c), std::lround(p.rgb[c] * 255.0f), 3)
                    << p.what << " component " << c << " at world " << p.x << ", " << p.y;
        }
    }
}

TEST_F(RenderTest, TextsComeBackExactly) {
    std::vector<std::string> texts = {
        "plain",
        "x(y)z",
        "((( unbalanced",
        ") closing first (",
        "back\\slash",
        "\\",
        "ends with backslash\\",
        "\\\\ two \\( escaped-looking \\n \\061",
        "percent % and brackets [ ] { } < > /",
        "high bytes \xe9\xe8\xfc\xff\x80 end",
        "tab\tinside",
    };
    // Long texts with a backslash or parenthesis at every position around the
    // line break.
    for (int k = 70; k <= 82; ++k) {
        texts.push_back(std::string(static_cast<size_t>(k), 'a') + "\\b" + std::string(90, 'c'));
        texts.push_back(std::string(static_cast<size_t>(k), 'a') + "()" + std::string(90, '\\'));
    }
    texts.push_back(std::string(400, '('));

    const auto ps = dir.path / "texts.ps";
    open_ps_file("texts.ps", false);  // its texts are printed: checked below
    LG_PS_OPEN(PS_UNIT, false, false, true, status);
    LG_PS_TRANSFORM(0, 0, 1, 1, 0, 0, LG_SHORT_SIDE, 1, status);
    // Every text is printed on standard output instead of shown.
    IO_WRITE_FILE(PS_UNIT, "/tx { pop pop print (|END|\\n) print } def", status);
    for (const std::string& t : texts) LG_PS_TEXT(0.1f, 0.1f, t, status);
    IO_WRITE_FILE(PS_UNIT, "showpage", status);
    ASSERT_EQ(status, ST_GOOD_STATUS);
    IO_CLOSE_FILEC(PS_UNIT);
    for (const auto& line : lgtest::read_lines(ps)) EXPECT_LE(line.size(), 80u) << line;

    const auto out = dir.path / "gs.out";
    const auto err = dir.path / "gs.err";
    ASSERT_EQ(run("gs -dSAFER -dBATCH -dNOPAUSE -q -sDEVICE=nullpage " + ps.string() + " > " + out.string() +
                  " 2> " + err.string()),
              0);
    EXPECT_EQ(read_file(err), "");
    std::string expected;
    for (const std::string& t : texts) expected += t + "|END|\n";
    EXPECT_EQ(read_file(out), expected);
}

}  // namespace
