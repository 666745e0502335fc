// PostScript file header and prologue, transformation, clipping, clearing
// and page breaks, written to real files. The prologue is checked by what
// its procedures draw: a page using each of them is rendered by ghostscript
// and its pixels and texts looked at.
#include <cmath>
#include <string>

#include "support/lg_test_util.h"

using lgtest::KernelTest;
using lgtest::PS_UNIT;

std::string ps_itoc_for_test(int32_t v) { return std::to_string(v); }

namespace {

class PsFileTest : public KernelTest {
protected:
    std::filesystem::path p;
    void open_driver(bool landscape) {
        p = open_ps_file();
        LG_PS_OPEN(PS_UNIT, false, landscape, true, status);
        ASSERT_EQ(status, ST_GOOD_STATUS);
    }
};

// Lines of the file before the page body: up to "% End of prologue" and
// the empty line after it.
size_t prologue_lines(const std::vector<std::string>& lines) {
    const auto end = std::find(lines.begin(), lines.end(), "% End of prologue");
    return end == lines.end() ? lines.size() : static_cast<size_t>(end - lines.begin()) + 2;
}

// What other programs read of the header: the file's kind, its box on the
// sheet, who made it; and the numbers derived from the default region.
TEST_F(PsFileTest, HeaderNamesTheFileAndItsBox) {
    open_driver(false);
    auto lines = finish_ps_file(p);
    ASSERT_GT(lines.size(), 8u);
    EXPECT_EQ(lines[0], "%!PS-Adobe-2.0");
    EXPECT_EQ(lines[1], "%%BoundingBox: 18 23 575 811");
    EXPECT_EQ(lines[2], "%%Creator: Produced by the \"Duvov Uzedivoz\" system");
    EXPECT_EQ(lines[3], "%%Title: \"Duvov Uzedivoz\" V1.4 PostScript Output");
    EXPECT_EQ(lines[4].rfind("% ", 0), 0u) << lines[4];
    EXPECT_EQ(lines[5], "% to the prologue.");
    EXPECT_EQ(prologue_lines(lines), lines.size()) << "the prologue ends the file that draws nothing";
    EXPECT_EQ(LG_PS_REGION.width, 5511);
    EXPECT_EQ(LG_PS_REGION.height, 7871);
    EXPECT_EQ(LG_PS_REGION.size, 7871);
}

TEST_F(PsFileTest, LandscapeAddsTheTurn) {
    open_driver(false);
    const size_t portrait = finish_ps_file(p).size();
    open_driver(true);
    auto lines = finish_ps_file(p);
    ASSERT_EQ(lines.size(), portrait + 1);
    // The landscape page: its box turned onto the sheet, cleared and clipped whole.
    EXPECT_EQ(lines[1], "%%BoundingBox: 7 18 565 806");
    EXPECT_EQ(lines[105], "/pg {newpath 180 230 moveto 8051 230 lineto");
    EXPECT_EQ(lines[106], "8051 5796 lineto 180 5796 lineto closepath clip newpath} def");
    EXPECT_EQ(lines[108], " 131 1 tf");
    EXPECT_EQ(lines[109], "5871 0 translate 90 rotate");
    EXPECT_EQ(lines[110], "pg");
    EXPECT_EQ(lines[111], "% End of prologue");
}

TEST_F(PsFileTest, OwnRegionChangesDerivedNumbers) {
    p = open_ps_file();
    LG_PS_REGION.x_min = 0;
    LG_PS_REGION.y_min = 0;
    LG_PS_REGION.x_max = 2999;
    LG_PS_REGION.y_max = 1499;
    LG_PS_OPEN(PS_UNIT, true, false, true, status);
    auto lines = finish_ps_file(p);
    EXPECT_EQ(LG_PS_REGION.size, 3000);
    // The box of the page itself (0.7071 by 1.0 page units of 3000).
    EXPECT_EQ(lines[1], "%%BoundingBox: 0 0 213 300");
    EXPECT_EQ(lines[8], "/pl_r 0 def /pl_g 0 def /pl_b 0 def /pl_w    2 def /pl_t 0 def");
    EXPECT_EQ(lines[10], "/setlinejoin 1 def /dash  30 def /dot    4 def /gap   12 def");
    EXPECT_EQ(lines[108], "  50 1 tf");
}

TEST_F(PsFileTest, TransformationMapsTheSheet) {
    open_driver(false);
    LG_PS_TRANSFORM(0, 0, 1, 1, 0, 0, LG_SHORT_SIDE, 1, status);
    const float x[2] = {1, 0};
    const float y[2] = {1, 0};
    LG_PS_CLIP(true, x[1], y[1], x[0], y[0], status);
    LG_PS_CLIP(true, 0.25f, 0.25f, 0.5f, 0.75f, status);
    LG_PS_CLIP(false, 0, 0, 1, 1, status);
    LG_PS_CLEAR(status);
    LG_PS_UPDATE(status);
    LG_PS_CLEAR(status);
    EXPECT_EQ(status, ST_GOOD_STATUS);
    auto lines = finish_ps_file(p);
    const std::vector<std::string> body(lines.begin() + static_cast<long>(prologue_lines(lines)), lines.end());
    // The next page's set-up comes with its first line.
    const std::vector<std::string> expected = {
        "180 230 5745 8101 cp",  // (0, 0) and (1, 1)
        "1571 2197 2962 6133 cp", "initclip pg", "180 230 5746 8101 ca", "showpage", "0.1 0.1 scale", "pg",
        "180 230 5746 8101 ca"};
    EXPECT_EQ(body, expected);
}

TEST_F(PsFileTest, LandscapePageBreakTurnsAgainWithItsClipping) {
    open_driver(true);
    LG_PS_TRANSFORM(0, 0, 1, 1, 0, 0, 1, LG_SHORT_SIDE, status);
    LG_PS_CLIP(true, 0.25f, 0.25f, 0.5f, 0.75f, status);
    LG_PS_UPDATE(status);
    LG_PS_CLEAR(status);
    auto lines = finish_ps_file(p);
    const std::vector<std::string> body(lines.end() - 6, lines.end());
    const std::vector<std::string> expected = {"showpage", "0.1 0.1 scale", "5871 0 translate 90 rotate", "pg",
                                               "2147 1621 4115 4404 cp", "180 230 8051 5796 ca"};
    EXPECT_EQ(body, expected);
}

// The file's end: after a page break the file ends with that page's
// showpage, the set-up of a page that never came left out; without one,
// nothing drawn is lost. A file whose writing failed gets no end.
TEST_F(PsFileTest, CloseEndsTheFileAfterItsLastLine) {
    for (const bool page_break : {true, false}) {
        SCOPED_TRACE(page_break);
        open_driver(false);
        LG_PS_TRANSFORM(0, 0, 1, 1, 0, 0, LG_SHORT_SIDE, 1, status);
        LG_PS_CLEAR(status);
        if (page_break) LG_PS_UPDATE(status);
        LG_PS_CLOSE(status);
        EXPECT_EQ(status, ST_GOOD_STATUS);
        auto lines = finish_ps_file(p);
        const std::vector<std::string> end(lines.end() - 2, lines.end());
        EXPECT_EQ(end, (std::vector<std::string>{page_break ? "showpage" : "180 230 5746 8101 ca",
                                                 "% End of PostScript file"}));
    }
    // Nothing open on the channel: the prologue fails, and the end is not tried.
    lgtest::capture_stdout([&] { LG_PS_OPEN(PS_UNIT, false, false, true, status); });
    ASSERT_NE(status, ST_GOOD_STATUS);
    status = ST_GOOD_STATUS;
    const std::string said = lgtest::capture_stdout([&] { LG_PS_CLOSE(status); });
    EXPECT_EQ(status, ST_GOOD_STATUS);
    EXPECT_EQ(said, "");
}

TEST_F(PsFileTest, WindowsMustBeOrdered) {
    open_driver(false);
    struct Case {
        bool clip;
        float a, b, c, d, e, f, g, h;
        int32_t status;
        const char* position;
    };
    const Case cases[] = {
        {false, 1, 0, 1, 1, 0, 0, 1, 1, LG_BASE + 13, "Function LG_PS_TRANSFORM V0.1"},
        {false, 0, 0, 1, 1, 0.5f, 0, 0.5f, 1, LG_BASE + 13, "Function LG_PS_TRANSFORM V0.1"},
        {false, 0, 1, 1, 0, 0, 0, 1, 1, LG_BASE + 14, "Function LG_PS_TRANSFORM V0.1"},
        {false, 0, 0, 1, 1, 0, 1, 1, 1, LG_BASE + 14, "Function LG_PS_TRANSFORM V0.1"},
        {true, 1, 0, 0, 1, 0, 0, 0, 0, LG_BASE + 13, "Function LG_PS_CLIP V0.1"},
        {true, 0, 1, 1, 0, 0, 0, 0, 0, LG_BASE + 14, "Function LG_PS_CLIP V0.1"},
    };
    for (const Case& c : cases) {
        ST_DEF_SYSTEM(status);
        if (c.clip)
            LG_PS_CLIP(true, c.a, c.b, c.c, c.d, status);
        else
            LG_PS_TRANSFORM(c.a, c.b, c.c, c.d, c.e, c.f, c.g, c.h, status);
        EXPECT_EQ(status, c.status) << c.position;
        EXPECT_EQ(ST_DBPOSITION.str(), c.position);
    }
    status = ST_GOOD_STATUS;
    auto lines = finish_ps_file(p);
    EXPECT_EQ(lines.size(), prologue_lines(lines)) << "nothing written after the prologue";
}

TEST_F(PsFileTest, FailedWriteLeavesStatusBadAndSkipsTheRest) {
    // Nothing is open on the channel: the first line fails, the rest is skipped.
    std::string out = lgtest::capture_stdout([&] { LG_PS_OPEN(PS_UNIT, false, false, true, status); });
    EXPECT_EQ(status, IO_BASE + 1010);
    EXPECT_EQ(ST_DBPOSITION.str(), "Subroutine IO_WRITE_FILE V0.3");
    EXPECT_NE(out.find("ERROR: Failed to output ASCII text"), std::string::npos);
}


// ------------------------------------------------ the prologue at work
// A page drawn through the driver (and, for the marker procedures, which no
// driver routine writes, with their commands written on the channel), then
// rendered by ghostscript on an A4 sheet: each procedure must draw what it
// stands for where the driver put it.
class PrologueDrawsTest : public PsFileTest {
protected:
    static constexpr int DPI = 150;
    Picture picture;
    // Pixel of device units (tenths of a point on the sheet).
    int col(float dx) const { return static_cast<int>(dx / 10.0f * DPI / 72.0f); }
    int row(float dy) const { return picture.height - 1 - static_cast<int>(dy / 10.0f * DPI / 72.0f); }
    // Device units of a page point (the world is the page here).
    static float dev_x(float px) { return 180.0f + px * 7871.0f; }
    static float dev_y(float py) { return 230.0f + py * 7871.0f; }
    // Colour at a page point as 0xRRGGBB, each component rounded to 0 or 255.
    uint32_t colour(float px, float py) const { return pure(col(dev_x(px)), row(dev_y(py))); }
    uint32_t colour_dev(float dx, float dy) const { return pure(col(dx), row(dy)); }
    uint32_t pure(int c, int r) const {
        if (c < 0 || c >= picture.width || r < 0 || r >= picture.height) return 0x123456;
        uint32_t v = 0;
        for (int k = 0; k < 3; ++k) v = v << 8 | (picture.at(c, r, k) >= 128 ? 0xFFu : 0u);
        return v;
    }
    // The lengths of the runs of `rgb` along the row of page height py from
    // page x x0 to x1 (all but the first and the last).
    std::vector<int> runs(float x0, float x1, float py, uint32_t rgb) const {
        std::vector<int> out;
        int run = 0;
        const int r = row(dev_y(py));
        for (int c = col(dev_x(x0)); c <= col(dev_x(x1)); ++c) {
            if (pure(c, r) == rgb) {
                ++run;
            } else if (run > 0) {
                out.push_back(run);
                run = 0;
            }
        }
        if (run > 0) out.push_back(run);
        // The first and the last run may be cut by the ends of the range.
        if (out.size() > 2) out = std::vector<int>(out.begin() + 1, out.end() - 1);
        return out;
    }
    void command(const std::string& line) { IO_WRITE_FILE(PS_UNIT, line, status); }
};

std::vector<std::string> texts(const std::vector<PsSpan>& spans) {
    std::vector<std::string> out;
    for (const PsSpan& s : spans) out.push_back(s.text + "@" + std::to_string(s.left) + "," + std::to_string(s.baseline));
    return out;
}

constexpr uint32_t WHITE = 0xFFFFFF, BLACK = 0x000000, RED = 0xFF0000, GREEN = 0x00FF00, BLUE = 0x0000FF;

TEST_F(PrologueDrawsTest, EachProcedureDrawsWhatItNames) {
    open_driver(false);
    LG_PS_TRANSFORM(0, 0, 1, 1, 0, 0, 1, 1, status);
    const auto square = [&](float x0, float y0, float x1, float y1) {
        const float x[4] = {x0, x1, x1, x0}, y[4] = {y0, y0, y1, y1};
        LG_PS_FA(4, x, y, status);
    };
    // fc, fa: a red square, then ca clears the page.
    LG_PS_FILLCOLOUR(1, 0, 0, status);
    square(0.02f, 0.02f, 0.68f, 0.98f);
    LG_PS_CLEAR(status);
    // fa: a green square.
    LG_PS_FILLCOLOUR(0, 1, 0, status);
    square(0.05f, 0.85f, 0.15f, 0.95f);
    // fs, fn, fe: a polygon of more vertices than one command takes, blue.
    LG_PS_FILLCOLOUR(0, 0, 1, status);
    {
        std::vector<float> x(450), y(450);
        for (size_t i = 0; i < x.size(); ++i) {
            const double a = 2.0 * M_PI * static_cast<double>(i) / static_cast<double>(x.size());
            x[i] = 0.3f + 0.05f * static_cast<float>(std::cos(a));
            y[i] = 0.9f + 0.05f * static_cast<float>(std::sin(a));
        }
        LG_PS_FA(static_cast<int32_t>(x.size()), x.data(), y.data(), status);
    }
    // pc, pw, pl, hl, vl, cl: red lines five times the normal width.
    LG_PS_LINECOLOUR(1, 0, 0, status);
    LG_PS_LINEWIDTH(5.0f, status);
    {
        const float x[3] = {0.05f, 0.2f, 0.2f}, y[3] = {0.7f, 0.7f, 0.8f};
        LG_PS_PL(3, x, y, status);
        const float hx[2] = {0.45f, 0.3f}, hy[2] = {0.7f, 0.7f};
        LG_PS_PL(2, hx, hy, status);
        const float vx[2] = {0.5f, 0.5f}, vy[2] = {0.8f, 0.65f};
        LG_PS_PL(2, vx, vy, status);
        const float cx[4] = {0.55f, 0.65f, 0.55f, 0.55f}, cy[4] = {0.65f, 0.65f, 0.8f, 0.65f};
        LG_PS_PL(4, cx, cy, status);
    }
    // pt, l_type: one line per style, normal width.
    LG_PS_LINEWIDTH(1.0f, status);
    for (int32_t style = 1; style <= 4; ++style) {
        LG_PS_LINESTYLE(style, status);
        const float y = 0.62f - 0.03f * static_cast<float>(style);
        const float x[3] = {0.05f, 0.35f, 0.65f}, yy[3] = {y, y, y};
        LG_PS_PL(3, x, yy, status);
    }
    LG_PS_LINESTYLE(1, status);
    // cp: a green square clipped to a smaller box; initclip pg lifts it.
    LG_PS_CLIP(true, 0.4f, 0.15f, 0.5f, 0.25f, status);
    LG_PS_FILLCOLOUR(0, 1, 0, status);
    square(0.35f, 0.1f, 0.55f, 0.3f);
    LG_PS_CLIP(false, 0, 0, 1, 1, status);
    LG_PS_FILLCOLOUR(0, 0, 0, status);
    square(0.6f, 0.15f, 0.65f, 0.2f);
    // tc, tf, td, tx: red text turned a quarter upwards.
    LG_PS_TEXTCOLOUR(1, 0, 0, status);
    LG_PS_TEXTHEIGHT(0.04f, status);
    LG_PS_TEXTANGLE(90.0f, status);
    LG_PS_TEXT(0.2f, 0.1f, "HHHH", status);
    LG_PS_TEXTANGLE(0.0f, status);
    // mc, mt, ms, mw, pm and the five markers, written as a page would.
    const int32_t mx[5] = {3000, 3500, 4000, 4500, 5000};
    command("0 0 1 mc 100 ms 10 mw");
    for (int32_t t = 1; t <= 5; ++t)
        command(ps_itoc_for_test(t) + " mt " + ps_itoc_for_test(mx[t - 1]) + " 3000 1 pm");
    LG_PS_UPDATE(status);
    ASSERT_EQ(status, ST_GOOD_STATUS);
    IO_CLOSE_FILEC(PS_UNIT);
    unchecked.clear();
    ASSERT_TRUE(ps_render(p, dir.path / "page.ppm",
                          "-sPAPERSIZE=a4 -dFIXEDMEDIA -r" + std::to_string(DPI), picture));

    EXPECT_EQ(colour(0.4f, 0.5f), WHITE) << "ca cleared the red square";
    EXPECT_EQ(colour(0.1f, 0.9f), GREEN) << "fa";
    EXPECT_EQ(colour(0.3f, 0.9f), BLUE) << "fs fn fe";
    EXPECT_EQ(colour(0.3f, 0.96f), WHITE) << "fs fn fe outside the polygon";
    EXPECT_EQ(colour(0.12f, 0.7f), RED) << "pl, first segment";
    EXPECT_EQ(colour(0.2f, 0.76f), RED) << "pl, second segment";
    EXPECT_EQ(colour(0.12f, 0.75f), WHITE) << "pl is not closed";
    EXPECT_EQ(colour(0.37f, 0.7f), RED) << "hl";
    EXPECT_EQ(colour(0.5f, 0.72f), RED) << "vl";
    EXPECT_EQ(colour(0.6f, 0.725f), RED) << "cl closes the path";
    EXPECT_EQ(colour(0.45f, 0.2f), GREEN) << "cp: inside the clip box";
    EXPECT_EQ(colour(0.37f, 0.2f), WHITE) << "cp: outside the clip box";
    EXPECT_EQ(colour(0.625f, 0.175f), BLACK) << "initclip pg: the clip lifted";

    // pw: the wide lines are about 5 x 7871 / 1500 = 26 units (3.6 points) wide.
    int wide = 0;
    for (float d = -60; d <= 60; d += 1) wide += colour_dev(dev_x(0.12f), dev_y(0.7f) + d) == RED ? 1 : 0;
    EXPECT_NEAR(wide, 26, 10) << "pw (counted in device units)";
    // l_type: solid; dashes of 78 units with gaps of 78; dots of 10 with
    // gaps of 31; dashes and dots.
    const int dash = col(78.0f), dot = col(10.0f);
    const auto style_runs = [&](int32_t style) { return runs(0.1f, 0.6f, 0.62f - 0.03f * static_cast<float>(style), RED); };
    EXPECT_EQ(style_runs(1).size(), 1u) << "solid";
    for (int run : style_runs(2)) EXPECT_NEAR(run, dash, 2) << "dashed";
    EXPECT_GT(style_runs(2).size(), 10u);
    for (int run : style_runs(3)) EXPECT_LE(run, dot + 2) << "dotted";
    EXPECT_GT(style_runs(3).size(), 40u);
    int longs = 0, shorts = 0;
    for (int run : style_runs(4)) (run >= dash - 2 ? longs : run <= dot + 2 ? shorts : longs = -100)++;
    EXPECT_GT(longs, 5) << "dash-dot";
    EXPECT_GT(shorts, 5) << "dash-dot";

    // td: the turned text stands left of its reference point and above it,
    // nothing where it would lie unturned.
    int turned = 0, unturned = 0;
    for (float dx = -300; dx < 0; dx += 10)
        for (float dy = 20; dy < 1200; dy += 10) turned += colour_dev(dev_x(0.2f) + dx, dev_y(0.1f) + dy) == RED;
    for (float dx = 20; dx < 1200; dx += 10)
        for (float dy = 20; dy < 300; dy += 10) unturned += colour_dev(dev_x(0.2f) + dx, dev_y(0.1f) + dy) == RED;
    EXPECT_GT(turned, 50) << "tc td tx";
    EXPECT_EQ(unturned, 0);

    // The markers: a dot; a plus (arms along the axes); a star (axes and
    // diagonals); a circle of the marker size; a cross (diagonals only).
    const float arm = 60.0f, diag = 60.0f * 0.7071f;
    const auto at = [&](int32_t t, float dx, float dy) { return colour_dev(mx[t - 1] + dx, 3000 + dy); };
    EXPECT_EQ(at(1, 0, 0), BLUE) << "dt";
    EXPECT_EQ(at(2, arm, 0), BLUE) << "plus";
    EXPECT_EQ(at(2, diag, diag), WHITE) << "plus";
    EXPECT_EQ(at(3, arm, 0), BLUE) << "star";
    EXPECT_EQ(at(3, diag, diag), BLUE) << "star";
    EXPECT_EQ(at(4, 100, 0), BLUE) << "cir";
    EXPECT_EQ(at(4, 0, 0), WHITE) << "cir";
    EXPECT_EQ(at(5, diag, -diag), BLUE) << "cross";
    EXPECT_EQ(at(5, arm, 0), WHITE) << "cross";
}

// tf, ta and tx_box as the interpreter lays the texts out: the font's
// widths, the size, and each alignment's place against the reference point.
TEST_F(PrologueDrawsTest, TextsStandWhereTheirAlignmentSays) {
    open_driver(false);
    LG_PS_TRANSFORM(0, 0, 1, 1, 0, 0, 1, 1, status);
    LG_PS_TEXTHEIGHT(0.03f, status);  // 236 units: 23.6 points
    struct Case {
        const char* text;
        int32_t font, horizontal, vertical;
        float y;
    };
    const Case cases[] = {
        {"iiiiA", 1, 0, 0, 0.9f}, {"iiiiB", 2, 0, 0, 0.85f}, {"Mid", 1, 2, 0, 0.8f}, {"Right", 1, 3, 0, 0.75f},
        {"Top", 1, 0, 1, 0.7f},   {"Cap", 1, 0, 2, 0.65f},   {"Half", 1, 0, 3, 0.6f}, {"Base", 1, 0, 4, 0.55f},
        {"Low", 1, 0, 5, 0.5f},   {"Hcap", 1, 0, 6, 0.45f},
    };
    for (const Case& c : cases) {
        LG_PS_TEXTFONT(c.font, status);
        LG_PS_TEXTALIGNMENT(c.horizontal, c.vertical, status);
        LG_PS_TEXT(0.3f, c.y, c.text, status);
    }
    LG_PS_UPDATE(status);
    ASSERT_EQ(status, ST_GOOD_STATUS);
    IO_CLOSE_FILEC(PS_UNIT);
    const std::vector<PsSpan> spans = ps_spans(p);
    const double size = 23.6, x_points = dev_x(0.3f) / 10.0, sheet = 842.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto s = std::find_if(spans.begin(), spans.end(), [&](const PsSpan& s) { return s.text == c.text; });
        ASSERT_NE(s, spans.end()) << ::testing::PrintToString(texts(spans));
        EXPECT_NEAR(s->size, size, 0.6);
        const double y_top = sheet - dev_y(c.y) / 10.0;  // the reference point from the sheet's top
        const double below = s->baseline - y_top;        // how far the baseline lies below it
        const double middle = (s->left + s->right) / 2;
        switch (c.horizontal) {
        case 0: EXPECT_NEAR(s->left, x_points, 1.0); break;
        case 2: EXPECT_NEAR(middle, x_points, 1.0); break;
        case 3: EXPECT_NEAR(s->right, x_points, 1.0); break;
        }
        // The heights of "l", "X" and the depth of "g" in Times-Roman, in sizes.
        const double expected_below[7] = {0.0, 0.683, 0.662, (0.662 - 0.218) / 2, 0.0, -0.218, 0.331};
        EXPECT_NEAR(below, expected_below[c.vertical] * size, 1.5) << "vertical alignment " << c.vertical;
    }
    // Courier's characters are all 0.6 sizes wide, Times-Roman's "i" 0.278.
    const auto width = [&](const char* t) {
        const auto s = std::find_if(spans.begin(), spans.end(), [&](const PsSpan& s) { return s.text == t; });
        return s == spans.end() ? 0.0 : s->right - s->left;
    };
    EXPECT_NEAR(width("iiiiB"), 5 * 0.6 * size, 1.5) << "font 2";
    EXPECT_NEAR(width("iiiiA"), (4 * 0.278 + 0.722) * size, 1.5) << "font 1";
}

}  // namespace
