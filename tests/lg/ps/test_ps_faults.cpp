// Pictures that once came out wrong or stopped the interpreter, drawn through
// the kernel into PostScript files and rendered by ghostscript: every file
// must run without a word from the interpreter and show what was drawn.
#include <cmath>
#include <functional>
#include <sstream>

#include "support/lg_test_util.h"

using lgtest::KernelTest;
using lgtest::PS_UNIT;

namespace {

constexpr int DPI = 72;
constexpr int32_t WK = 2;

// Where a page point lands on the rendered A4 sheet (one page unit is 7871
// device units of a tenth of a point from the region corner (180, 230);
// landscape pages are turned about the shift 5871).
void sheet_pixel(const Picture& pic, bool landscape, float px, float py, int& col, int& row) {
    const double dx = 180.0 + px * 7871.0, dy = 230.0 + py * 7871.0;
    const double sx = landscape ? 5871.0 - dy : dx;
    const double sy = landscape ? dx : dy;
    col = static_cast<int>(std::lround(sx / 10.0 * DPI / 72.0));
    row = pic.height - 1 - static_cast<int>(std::lround(sy / 10.0 * DPI / 72.0));
}

// True when a pixel within `r` of the page point is darker than mid-grey.
bool ink_near(const Picture& pic, bool landscape, float px, float py, int r = 1) {
    int col = 0, row = 0;
    sheet_pixel(pic, landscape, px, py, col, row);
    for (int dr = -r; dr <= r; ++dr)
        for (int dc = -r; dc <= r; ++dc)
            if (pic.inside(col + dc, row + dr) && pic.at(col + dc, row + dr, 0) + pic.at(col + dc, row + dr, 1) +
                                                          pic.at(col + dc, row + dr, 2) <
                                                      384)
                return true;
    return false;
}

struct FaultCase {
    const char* name;
    bool landscape;
    std::function<void(int32_t&)> draw;
    // Checks the rendered pages (page 1 first) and the file's lines.
    std::function<void(const std::vector<Picture>&, const std::vector<std::string>&)> check;
};

class PsFaults : public KernelTest {
protected:
    // Draws one case into its own file through the kernel and renders it.
    void run_case(const FaultCase& c, const std::string& file) {
        SCOPED_TRACE(c.name);
        status = ST_GOOD_STATUS;
        LG_OPEN(0, status);
        const auto ps = open_ps_file(file + ".ps");
        LG_OPEN_WK(WK, PS_UNIT, c.landscape ? LG_TYPE_PS_LANDSCAPE : LG_TYPE_PS_PORTRAIT, status);
        LG_ACTIVATE_WK(WK, status);
        // World coordinates are page coordinates of the whole page.
        const float w = c.landscape ? 1.0f : LG_SHORT_SIDE, h = c.landscape ? LG_SHORT_SIDE : 1.0f;
        LG_DATAWINDOW(0, 0, w, h, status);
        LG_VIEWPORT(0, 0, w, h, status);
        c.draw(status);
        LG_UPDATE(WK, false, status);
        LG_CLOSE_WK(WK, status);
        EXPECT_EQ(status, ST_GOOD_STATUS);
        const auto lines = finish_ps_file(ps);
        const auto pattern = dir.path / (file + "_%d.ppm");
        ASSERT_TRUE(ps_runs_cleanly(ps, "-sDEVICE=ppmraw -r" + std::to_string(DPI) +
                                            " -sPAPERSIZE=a4 -dFIXEDMEDIA -sOutputFile='" + pattern.string() + "'"));
        std::vector<Picture> pages;
        for (int k = 1;; ++k) {
            const auto page = dir.path / (file + "_" + std::to_string(k) + ".ppm");
            if (!std::filesystem::exists(page)) break;
            pages.emplace_back();
            ASSERT_TRUE(pages.back().load(page));
        }
        ASSERT_FALSE(pages.empty());
        c.check(pages, lines);
    }
};

void line(float x0, float y0, float x1, float y1, int32_t& status) {
    const float x[2] = {x0, x1}, y[2] = {y0, y1};
    LG_POLYLINE(2, x, y, status);
}

void fill_box(float x0, float y0, float x1, float y1, int32_t& status) {
    const float x[4] = {x0, x1, x1, x0}, y[4] = {y0, y0, y1, y1};
    LG_FILLAREA(4, x, y, status);
}

// Rows of the sheet holding ink between two columns.
void ink_rows(const Picture& pic, int col0, int col1, int& top, int& bottom) {
    top = pic.height;
    bottom = -1;
    for (int r = 0; r < pic.height; ++r)
        for (int c = col0; c <= col1; ++c)
            if (pic.inside(c, r) && pic.at(c, r, 0) < 128) {
                top = std::min(top, r);
                bottom = std::max(bottom, r);
            }
}

// The numbers after `key` ("%%BoundingBox:" of a file's header, or
// "%%HiResBoundingBox:" of ghostscript's bbox device).
std::vector<double> bbox_numbers(const std::string& text, const std::string& key = "%%BoundingBox:") {
    const size_t at = text.find(key);
    std::vector<double> v;
    if (at == std::string::npos) return v;
    std::istringstream in(text.substr(at + key.size()));
    double d = 0;
    for (int i = 0; i < 4 && in >> d; ++i) v.push_back(d);
    return v;
}

TEST_F(PsFaults, EachPictureRendersAsDrawn) {
    const std::vector<FaultCase> cases = {
        {"font chosen before any text height",
         false,
         [](int32_t& st) {
             LG_TEXTFONT(2, st);
             LG_TEXT(0.1f, 0.5f, "Hg", st);
         },
         [](const std::vector<Picture>& p, const std::vector<std::string>&) {
             bool any = false;
             for (float x = 0.1f; x < 0.13f; x += 0.002f) any = any || ink_near(p[0], false, x, 0.505f, 2);
             EXPECT_TRUE(any) << "the text is drawn";
         }},
        {"vertical alignment 5 puts the bottom of the descender on the reference",
         false,
         [](int32_t& st) {
             LG_TEXTHEIGHT(0.06f, st);
             LG_TEXTALIGNMENT(1, 5, st);
             LG_TEXT(0.3f, 0.5f, "g", st);
         },
         [](const std::vector<Picture>& p, const std::vector<std::string>&) {
             int c0 = 0, c1 = 0, r = 0, top = 0, bottom = 0;
             sheet_pixel(p[0], false, 0.3f, 0.5f, c0, r);
             sheet_pixel(p[0], false, 0.36f, 0.5f, c1, r);
             ink_rows(p[0], c0, c1, top, bottom);
             EXPECT_NEAR(bottom, r, 2) << "lowest ink row against the reference row";
         }},
        {"alignment codes out of range are refused and the text keeps the last good ones",
         false,
         [](int32_t& st) {
             LG_TEXTHEIGHT(0.04f, st);
             LG_TEXTALIGNMENT(3, 4, st);
             LG_TEXTALIGNMENT(4, 0, st);
             EXPECT_EQ(st, LG_BASE + 17);
             EXPECT_EQ(ST_DBPOSITION.str(), "Subroutine  LG_TEXTALIGNMENT V0.3");
             st = ST_GOOD_STATUS;
             LG_TEXTALIGNMENT(0, 7, st);
             EXPECT_EQ(st, LG_BASE + 17);
             st = ST_GOOD_STATUS;
             LG_TEXT(0.5f, 0.5f, "HHH", st);
         },
         [](const std::vector<Picture>& p, const std::vector<std::string>& lines) {
             EXPECT_NE(std::find(lines.begin(), lines.end(), "3 4 ta"), lines.end());
             // Right-aligned on the base line: ink left of and above the reference.
             EXPECT_TRUE(ink_near(p[0], false, 0.49f, 0.51f, 2));
             EXPECT_FALSE(ink_near(p[0], false, 0.52f, 0.51f, 2));
         }},
        {"far-off coordinates keep their direction",
         false,
         [](int32_t& st) {
             line(0.3f, 0.5f, 1.0e6f, 0.5f, st);
             line(0.3f, 0.3f, 1.0e6f, 1.0e6f, st);
             line(0.1f, 0.9f, -3.0e9f, 0.9f, st);
         },
         [](const std::vector<Picture>& p, const std::vector<std::string>&) {
             EXPECT_TRUE(ink_near(p[0], false, 0.6f, 0.5f));
             EXPECT_FALSE(ink_near(p[0], false, 0.2f, 0.5f, 3));
             EXPECT_TRUE(ink_near(p[0], false, 0.5f, 0.5f));
             EXPECT_TRUE(ink_near(p[0], false, 0.05f, 0.9f));
             EXPECT_FALSE(ink_near(p[0], false, 0.2f, 0.9f, 3));
         }},
        {"a small data window keeps slanted lines and open polylines",
         false,
         [](int32_t& st) {
             LG_DATAWINDOW(0, 0, 1.0e-5f, 1.0e-5f, st);
             LG_VIEWPORT(0.1f, 0.1f, 0.6f, 0.6f, st);
             line(0, 0, 1.0e-5f, 0.5e-5f, st);
             const float x[3] = {0, 0.5e-5f, 1.0e-5f}, y[3] = {0.8e-5f, 0.8e-5f, 0.2e-5f};
             LG_POLYLINE(3, x, y, st);
         },
         [](const std::vector<Picture>& p, const std::vector<std::string>&) {
             EXPECT_TRUE(ink_near(p[0], false, 0.35f, 0.225f)) << "the slanted line";
             EXPECT_FALSE(ink_near(p[0], false, 0.35f, 0.1f, 3)) << "not drawn flat";
             EXPECT_TRUE(ink_near(p[0], false, 0.475f, 0.35f)) << "the last segment";
             EXPECT_FALSE(ink_near(p[0], false, 0.35f, 0.35f, 3)) << "no closing segment";
         }},
        {"clearing a landscape page clears all of it",
         true,
         [](int32_t& st) {
             LG_FILLCOLOUR(LG_DB_COLOURS.min_colour, st);
             fill_box(0, 0, 1, LG_SHORT_SIDE, st);
             LG_CLEAR(st);
         },
         [](const std::vector<Picture>& p, const std::vector<std::string>&) {
             const float points[4][2] = {{0.02f, 0.02f}, {0.98f, 0.69f}, {0.5f, 0.35f}, {0.98f, 0.02f}};
             for (const auto& pt : points) EXPECT_FALSE(ink_near(p[0], true, pt[0], pt[1])) << pt[0] << " " << pt[1];
         }},
        {"clipping stays on after a page break",
         false,
         [](int32_t& st) {
             LG_CLIPWINDOW(0.2f, 0.2f, 0.4f, 0.4f, st);
             LG_CLIP(true, st);
             LG_UPDATE(WK, false, st);
             LG_FILLCOLOUR(LG_DB_COLOURS.min_colour, st);
             fill_box(0, 0, LG_SHORT_SIDE, 1, st);
         },
         [](const std::vector<Picture>& p, const std::vector<std::string>&) {
             ASSERT_EQ(p.size(), 2u);
             EXPECT_TRUE(ink_near(p[1], false, 0.3f, 0.3f));
             EXPECT_FALSE(ink_near(p[1], false, 0.5f, 0.5f));
             EXPECT_FALSE(ink_near(p[1], false, 0.1f, 0.1f));
         }},
        {"a fill area of 1,000,000 vertices",
         false,
         [](int32_t& st) {
             constexpr int32_t n = 1000000;
             std::vector<float> x(n), y(n);
             for (int32_t i = 0; i < n; ++i) {
                 const double t = 2.0 * M_PI * i / n;
                 x[static_cast<size_t>(i)] = static_cast<float>(0.35 + 0.2 * std::cos(t));
                 y[static_cast<size_t>(i)] = static_cast<float>(0.5 + 0.2 * std::sin(t));
             }
             LG_FILLCOLOUR(LG_DB_COLOURS.min_colour, st);
             LG_FILLAREA(n, x.data(), y.data(), st);
         },
         [](const std::vector<Picture>& p, const std::vector<std::string>&) {
             EXPECT_TRUE(ink_near(p[0], false, 0.35f, 0.5f));
             EXPECT_TRUE(ink_near(p[0], false, 0.35f, 0.69f));
             EXPECT_TRUE(ink_near(p[0], false, 0.54f, 0.5f));
             EXPECT_FALSE(ink_near(p[0], false, 0.35f, 0.72f, 2));
             EXPECT_FALSE(ink_near(p[0], false, 0.2f, 0.65f, 2)) << "outside the disc, inside its box";
         }},
    };
    int k = 0;
    for (const FaultCase& c : cases) run_case(c, "case" + std::to_string(++k));
}

// Everything drawn, thick page frames and lines running far off included,
// stays inside the BoundingBox the header declares, and that box is the page.
TEST_F(PsFaults, BoundingBoxCoversEverythingDrawn) {
    for (bool landscape : {false, true}) {
        SCOPED_TRACE(landscape ? "landscape" : "portrait");
        status = ST_GOOD_STATUS;
        LG_OPEN(0, status);
        const auto ps = open_ps_file(landscape ? "land.ps" : "port.ps");
        LG_OPEN_WK(WK, PS_UNIT, landscape ? LG_TYPE_PS_LANDSCAPE : LG_TYPE_PS_PORTRAIT, status);
        LG_ACTIVATE_WK(WK, status);
        const float w = landscape ? 1.0f : LG_SHORT_SIDE, h = landscape ? LG_SHORT_SIDE : 1.0f;
        LG_DATAWINDOW(0, 0, w, h, status);
        LG_VIEWPORT(0, 0, w, h, status);
        LG_LINEWIDTH(16.0f, status);
        const float x[5] = {0, w, w, 0, 0}, y[5] = {0, 0, h, h, 0};
        LG_POLYLINE(5, x, y, status);
        line(0.5f * w, 0.5f * h, 2.0e6f, -1.0e6f, status);
        LG_UPDATE(WK, false, status);
        LG_CLOSE_WK(WK, status);
        const auto lines = finish_ps_file(ps);
        ASSERT_EQ(status, ST_GOOD_STATUS);
        const std::vector<double> declared = bbox_numbers(lines.at(1));
        const PsRun drawn_run = ps_run(ps, "-sDEVICE=bbox -r720");
        const std::vector<double> drawn = bbox_numbers(drawn_run.output, "%%HiResBoundingBox:");
        ASSERT_EQ(declared.size(), 4u) << lines.at(1);
        ASSERT_EQ(drawn.size(), 4u) << drawn_run.output;
        EXPECT_GE(drawn[0], declared[0]);
        EXPECT_GE(drawn[1], declared[1]);
        EXPECT_LE(drawn[2], declared[2]);
        EXPECT_LE(drawn[3], declared[3]);
        // The frame reaches the page edges: the declared box is no larger than the page.
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(drawn[static_cast<size_t>(i)], declared[static_cast<size_t>(i)], 1.0);
    }
}

}  // namespace
