// Settings, geometry and checks of the widgets that need no window: page
// layout defaults, data region and page positions, style setters, menu and
// scroll-bar hit tests, message and warning box layout, question lines.
// The kernel is open without workstations, so drawing reaches no device.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "gs/gs.h"
#include "lg/lg.h"

namespace {

class Layout : public ::testing::Test {
protected:
    void SetUp() override {
        ST_DEF_SYSTEM(st);
        LG_OPEN(0, st);
        GS_DEF_GRAPHICS(st);
        GS_DEF_COLOURS(st);
        ASSERT_EQ(st, ST_GOOD_STATUS);
    }
    int32_t st = ST_GOOD_STATUS;
};

void expect_box(const float* b, float x1, float y1, float x2, float y2) {
    EXPECT_NEAR(b[0], x1, 1e-5);
    EXPECT_NEAR(b[1], y1, 1e-5);
    EXPECT_NEAR(b[2], x2, 1e-5);
    EXPECT_NEAR(b[3], y2, 1e-5);
}

TEST_F(Layout, DefaultsAndLandscape) {
    int32_t format = -1;
    float r[4];
    GS_INQ_WINDOWFORMAT(format, st);
    EXPECT_EQ(format, 0);
    GS_INQ_GUIREGION(r[0], r[1], r[2], r[3], st);
    expect_box(r, 0.0F, 0.0F, 0.7071F, 0.15F);
    GS_INQ_MESSAGE(r[0], r[1], r[2], r[3], st);
    expect_box(r, 0.0F, 0.0F, 0.7071F, 1.0F);
    GS_INQ_DGPP(r[0], r[1], r[2], r[3], st);
    expect_box(r, 0.1F, 0.392893F, 0.607107F, 0.9F);
    GS_INQ_DDDR(r[0], r[1], r[2], r[3], st);
    expect_box(r, 0.0F, 0.0F, 1.0F, 1.0F);
    bool fill = false;
    int32_t colour = 0;
    GS_INQ_BACKGROUND(fill, colour, st);
    EXPECT_TRUE(fill);
    EXPECT_EQ(colour, GS_WHITE);
    bool ps_colour = false;
    int32_t v1 = 5;
    int32_t v2 = 5;
    GS_INQ_POSTSCRIPT(ps_colour, v1, v2, st);
    EXPECT_TRUE(ps_colour);
    EXPECT_EQ(v1 + v2, 0);

    GS_MSET_LANDSCAPE(st);
    GS_INQ_WINDOWFORMAT(format, st);
    EXPECT_EQ(format, 1);
    GS_INQ_GUIREGION(r[0], r[1], r[2], r[3], st);
    expect_box(r, 0.0F, 0.0F, 1.0F, 0.1F);
    GS_INQ_MESSAGE(r[0], r[1], r[2], r[3], st);
    expect_box(r, 0.0F, 0.0F, 1.0F, 0.7071F);
    GS_INQ_DGPP(r[0], r[1], r[2], r[3], st);
    expect_box(r, 0.1F, 0.1F, 0.9F, 0.6071F);
    EXPECT_EQ(st, ST_GOOD_STATUS);
}

TEST_F(Layout, RegionSettersCheckTheirBoxes) {
    float r[4];
    int32_t s = ST_GOOD_STATUS;
    GS_SET_DDDR(2.0F, 0.0F, 2.0F, 5.0F, s);  // equal bounds are accepted
    EXPECT_EQ(s, ST_GOOD_STATUS);
    GS_SET_DDDR(3.0F, 1.0F, 2.0F, 5.0F, s);
    EXPECT_EQ(s, 140013);
    s = ST_GOOD_STATUS;
    GS_SET_DDDR(0.0F, 6.0F, 2.0F, 5.0F, s);
    EXPECT_EQ(s, 140014);
    s = ST_GOOD_STATUS;
    GS_INQ_DDDR(r[0], r[1], r[2], r[3], s);
    expect_box(r, 2.0F, 0.0F, 2.0F, 5.0F);

    GS_SET_DGPP(0.3F, 0.1F, 0.3F, 0.5F, s);  // the page positions need min < max
    EXPECT_EQ(s, 140013);
    s = ST_GOOD_STATUS;
    GS_SET_GPP(0.2F, 0.5F, 0.4F, 0.5F, s);
    EXPECT_EQ(s, 140014);
    s = ST_GOOD_STATUS;
    GS_SET_GPP(0.2F, 0.3F, 0.4F, 0.5F, s);
    GS_INQ_DGPP(r[0], r[1], r[2], r[3], s);
    expect_box(r, 0.2F, 0.3F, 0.4F, 0.5F);
    EXPECT_EQ(s, ST_GOOD_STATUS);

    GS_SET_MESSAGE(0.5F, 0.0F, 0.5F, 1.0F, s);
    EXPECT_EQ(s, 140013);
}

TEST_F(Layout, StyleSettersRejectBadValuesAndKeepTheAttributes) {
    GS_FILLSTYLE(1, GS_RED, st);
    const int32_t red = LG_DB_RASTERMODE.fill_colour;
    for (auto [style, colour] : {std::pair{5, 2}, std::pair{-1, 2}, std::pair{1, -1}}) {
        int32_t s = ST_GOOD_STATUS;
        GS_FILLSTYLE(style, colour, s);
        EXPECT_EQ(s, 140017);
        EXPECT_EQ(LG_DB_RASTERMODE.fill_colour, red);
    }
    int32_t s = ST_GOOD_STATUS;
    GS_LINESTYLE(1, 0.0F, -1, s);  // the width is tested first
    EXPECT_EQ(s, 140021);
    s = ST_GOOD_STATUS;
    GS_LINESTYLE(1, 1.0F, -1, s);
    EXPECT_EQ(s, 140017);

    s = ST_GOOD_STATUS;
    testing::internal::CaptureStdout();
    GS_TEXTSTYLE(1, GS_BLUE, 0.0F, 1.0F, 0.0F, 3, 2, 3, 0.0F, 1.0F, s);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(s, 140021);
    EXPECT_NE(out.find("ERROR: GS_TEXTSTYLE: char_height = "), std::string::npos) << out;

    // The up vector gives the text angle: upright 0, (-1, 0) a quarter turn.
    GS_TEXTSTYLE(1, GS_BLUE, 0.02F, 1.0F, 0.0F, 3, 2, 3, -1.0F, 0.0F, st);
    EXPECT_NEAR(LG_DB_TEXTATTS.angle, 90.0F, 1e-3);
    GS_TEXTSTYLE(1, GS_BLUE, 0.02F, 1.0F, 0.0F, 3, 2, 3, 0.0F, 1.0F, st);
    EXPECT_NEAR(LG_DB_TEXTATTS.angle, 0.0F, 1e-5);
    EXPECT_EQ(LG_DB_TEXTATTS.colour, gs_colour_index(GS_BLUE));
    EXPECT_EQ(st, ST_GOOD_STATUS);
}

TEST_F(Layout, ShapeChecks) {
    Text<10> lines[2] = {Text<10>("a"), Text<10>("b")};
    struct Case {
        int32_t dim, n;
        float x1, y1, x2, y2;
        int32_t expected;
    } cases[] = {
        {0, 0, 0, 0, 1, 1, 140001}, {2, 3, 0, 0, 1, 1, 140005},  {2, -1, 0, 0, 1, 1, 140005},
        {2, 2, 1, 0, 1, 1, 140013}, {2, 2, 0, 1, 1, 0.5F, 140014}, {2, 0, 0, 0, 1, 1, ST_GOOD_STATUS},
    };
    for (const Case& c : cases) {
        int32_t s = ST_GOOD_STATUS;
        GS_PROMPT(true, c.dim, c.n, TextArray(lines), c.x1, c.y1, c.x2, c.y2, s);
        EXPECT_EQ(s, c.expected) << c.dim << " " << c.n;
    }
    int32_t s = ST_GOOD_STATUS;
    GS_BUTTON(0.5F, 0.0F, 0.4F, 1.0F, 0.01F, s);
    EXPECT_EQ(s, 140013);
    s = ST_GOOD_STATUS;
    GS_STRINGBUTTON(0.0F, 0.5F, 1.0F, 0.5F, 0.01F, "X", s);
    EXPECT_EQ(s, 140014);
    // GS_PROMPT leaves the caller's transform as it found it.
    s = ST_GOOD_STATUS;
    LG_DATAWINDOW(0.0F, 0.0F, 10.0F, 20.0F, s);
    GS_PROMPT(false, 2, 2, TextArray(lines), 0.1F, 0.1F, 0.5F, 0.3F, s);
    EXPECT_EQ(s, ST_GOOD_STATUS);
    EXPECT_FLOAT_EQ(LG_DB_TRANSFORM.x_max_wc, 10.0F);
    EXPECT_FLOAT_EQ(LG_DB_TRANSFORM.y_max_wc, 20.0F);
}

TEST_F(Layout, MenuRowsColumnsAndHitTest) {
    Text<6> items[5] = {Text<6>("ONE"), Text<6>("TWO"), Text<6>("THREE"), Text<6>("FOUR"), Text<6>("FIVE")};
    Text<10> title[1] = {Text<10>("MENU")};
    const GsDrawnMenu& m = GS_DRAWN_MENU;
    struct Case {
        int32_t order, columns, items, titles;
        int32_t rows;
    } cases[] = {{0, 1, 3, 0, 3}, {0, 2, 4, 0, 2}, {0, 2, 5, 1, 3}, {1, 2, 4, 0, 2}};
    for (const Case& c : cases) {
        GS_SET_MENULAYOUT(c.order, c.columns, 40, 20, st);
        GS_MENU(1, c.titles, TextArray(title), 5, c.items, TextArray(items), 0.0F, 0.0F, 0.4F, 0.6F, st);
        ASSERT_EQ(st, ST_GOOD_STATUS);
        const float dy = 0.6F / static_cast<float>(c.rows + c.titles);
        // The last row's buttons sit in the lowest cell: 5 % above the bottom.
        float lowest = 1.0F;
        for (int k = 0; k < c.items; ++k) lowest = std::min(lowest, m.YMIN[k]);
        EXPECT_NEAR(lowest, 0.05F * dy, 1e-5) << c.items << " items in " << c.columns;
        EXPECT_NEAR(m.YMAX[0], 0.6F - c.titles * dy - 0.05F * dy, 1e-5);
    }
    // Fill order 1: item 1 top left, item 2 below it, item 3 top right.
    EXPECT_LT(m.YMAX[1], m.YMIN[0]);
    EXPECT_FLOAT_EQ(m.XMIN[1], m.XMIN[0]);
    EXPECT_GT(m.XMIN[2], m.XMAX[0]);
    EXPECT_FLOAT_EQ(m.YMAX[2], m.YMAX[0]);

    // Hit test: edges count, the gap between buttons is inside but no button.
    // World coordinates are page coordinates here, as inside the widgets.
    LG_DATAWINDOW(0.0F, 0.0F, 1.0F, 1.0F, st);
    LG_VIEWPORT(0.0F, 0.0F, 1.0F, 1.0F, st);
    bool inside = false;
    int32_t choice = -1;
    struct Hit {
        float x, y;
        bool inside;
        int32_t choice;
    } hits[] = {
        {m.XMIN[2], m.YMIN[2], true, 3},
        {m.XMAX[3], m.YMAX[3], true, 4},
        {m.XMIN[0], (m.YMIN[0] + m.YMAX[1]) / 2, true, 0},
        {0.41F, 0.3F, false, 0},
        {0.0F, 0.0F, true, 0},
    };
    for (const Hit& h : hits) {
        GS_CAL_MENUCHOICE(h.x, h.y, inside, choice, st);
        EXPECT_EQ(inside, h.inside) << h.x << "," << h.y;
        EXPECT_EQ(choice, h.choice) << h.x << "," << h.y;
    }
    // The hit test takes world coordinates.
    LG_DATAWINDOW(0.0F, 0.0F, 100.0F, 100.0F, st);
    LG_VIEWPORT(0.0F, 0.0F, 1.0F, 1.0F, st);
    GS_CAL_MENUCHOICE(100.0F * (m.XMIN[2] + m.XMAX[2]) / 2, 100.0F * (m.YMIN[2] + m.YMAX[2]) / 2, inside, choice, st);
    EXPECT_EQ(choice, 3);

    int32_t s = ST_GOOD_STATUS;
    GS_SET_MENULAYOUT(0, 0, 40, 20, s);
    EXPECT_EQ(s, 140017);
    s = ST_GOOD_STATUS;
    GS_SET_MENULAYOUT(2, 1, 40, 20, s);
    EXPECT_EQ(s, 140017);
    int32_t layout[4];
    s = ST_GOOD_STATUS;
    GS_INQ_MENULAYOUT(layout[0], layout[1], layout[2], layout[3], s);
    EXPECT_EQ(layout[0], 1);
    EXPECT_EQ(layout[1], 2);
    s = ST_GOOD_STATUS;
    GS_MENU(1, 0, TextArray(title), 5, 6, TextArray(items), 0.0F, 0.0F, 0.4F, 0.6F, s);
    EXPECT_EQ(s, 140005);
}

TEST_F(Layout, ScrollBarButtonsFillTheBar) {
    GS_SCROLLBAR(0.5F, 0.1F, 0.55F, 0.4F, true, st);
    ASSERT_EQ(st, ST_GOOD_STATUS);
    const GsDrawnScrollbar& b = GS_DRAWN_SCROLLBAR;
    EXPECT_EQ(b.NUM_BUTTONS, 6);
    EXPECT_NEAR(b.YMIN[0], 0.1F, 1e-6);
    EXPECT_NEAR(b.YMAX[0], 0.148333F, 1e-5);
    EXPECT_NEAR(b.YMIN[1], 0.1F + 0.050333F, 1e-5);
    EXPECT_NEAR(b.YMAX[5], 0.4F, 1e-5);
    EXPECT_FLOAT_EQ(b.XMIN[3], 0.5F);
    EXPECT_FLOAT_EQ(b.XMAX[3], 0.55F);

    bool in_bar = false;
    int32_t button = -1;
    struct Hit {
        float x, y;
        bool in_bar;
        int32_t button;
    } hits[] = {
        {0.52F, 0.12F, true, 1},
        {0.5F, 0.4F, true, 6},                            // corner of the last button
        {0.52F, (b.YMAX[2] + b.YMIN[3]) / 2, true, 0},    // the gap between 3 and 4
        {0.56F, 0.2F, false, 0},
    };
    for (const Hit& h : hits) {
        GS_CAL_SCROLLBAR(h.x, h.y, in_bar, button, st);
        EXPECT_EQ(in_bar, h.in_bar) << h.y;
        EXPECT_EQ(button, h.button) << h.y;
    }
    // A horizontal bar is numbered from the left.
    GS_SCROLLBAR(0.1F, 0.0F, 0.7F, 0.02F, false, st);
    EXPECT_LT(b.XMAX[0], b.XMIN[1]);
    EXPECT_NEAR(b.XMAX[5], 0.7F, 1e-5);
    GS_CAL_SCROLLBAR(0.69F, 0.01F, in_bar, button, st);
    EXPECT_EQ(button, 6);

    int32_t s = ST_GOOD_STATUS;
    GS_SCROLLBAR(0.5F, 0.1F, 0.5F, 0.4F, true, s);
    EXPECT_EQ(s, 140013);
}

// A click on a position track puts the middle of its mark at the point:
// the track's ends give the first and the last page, its middle the middle
// of the list; a list that fits, or a point beyond the track, stays within
// 1 to total - shown + 1.
TEST_F(Layout, ScrollMarkTrackClickGivesTheFirstLine) {
    // Vertical track 0.4 long and 0.02 broad: 20 of 5000 lines give a mark
    // as long as the track is broad.
    const float mark = 0.02F;
    struct Case {
        float y;
        int32_t shown, total, first;
    } cases[] = {{0.5F, 20, 5000, 1},      {0.1F, 20, 5000, 4981},  {0.3F, 20, 5000, 2491},
                 {0.5F - mark / 2.0F, 20, 5000, 1}, {0.45F, 20, 5000, 1 + static_cast<int32_t>(std::lround(
                                                                        (0.05F - mark / 2.0F) / (0.4F - mark) * 4980))},
                 {0.9F, 20, 5000, 1},      {0.0F, 20, 5000, 4981},  {0.2F, 20, 15, 1},
                 {0.3F, 200, 400, 101}};
    for (const auto& c : cases) {
        int32_t first = -1;
        GS_CAL_SCROLLMARK(0.5F, 0.1F, 0.52F, 0.5F, true, 0.51F, c.y, c.shown, c.total, first, st);
        EXPECT_EQ(first, c.first) << c.y << " " << c.shown << " of " << c.total;
    }
    // Horizontal: the start is at the left.
    int32_t first = -1;
    GS_CAL_SCROLLMARK(0.1F, 0.0F, 0.5F, 0.02F, false, 0.49F, 0.01F, 20, 5000, first, st);
    EXPECT_EQ(first, 4981);
    EXPECT_EQ(st, ST_GOOD_STATUS);
    int32_t s = ST_GOOD_STATUS;
    GS_CAL_SCROLLMARK(0.5F, 0.1F, 0.5F, 0.5F, true, 0.5F, 0.3F, 20, 5000, first, s);
    EXPECT_EQ(s, 140013);
}

TEST_F(Layout, MessageBoxLayoutAndPageLength) {
    Text<40> lines[30];
    for (int i = 0; i < 30; ++i) lines[i] = "line " + std::to_string(i + 1);
    float area[4];
    float ok[4];
    float save[4];
    int32_t per_page = 0;
    GS_DRAW_MESSAGE(30, 30, TextArray(lines), 1, 0.0F, 0.0F, 0.7071F, 1.0F, area, ok, save, per_page, st);
    ASSERT_EQ(st, ST_GOOD_STATUS);
    EXPECT_GT(per_page, 0);
    EXPECT_LT(per_page, 30);
    const float g = 0.007071F;
    expect_box(ok, 0.7071F - 0.125F * 0.7071F - g, g, 0.7071F - g, g + 0.05F);
    EXPECT_NEAR(save[2], ok[0] - g, 1e-5);  // "SAVE" left of "O.K."
    EXPECT_NEAR(area[3], 0.99F, 1e-5);
    // The scroll bar is drawn to the right of the text area.
    EXPECT_GT(GS_DRAWN_SCROLLBAR.REGION[0], area[2]);

    // A short text fits and gets no scroll bar.
    GS_DRAWN_SCROLLBAR.REGION[0] = -1.0F;
    GS_DRAW_MESSAGE(30, 3, TextArray(lines), 1, 0.0F, 0.0F, 0.7071F, 1.0F, area, ok, save, per_page, st);
    EXPECT_GE(per_page, 3);
    EXPECT_FLOAT_EQ(GS_DRAWN_SCROLLBAR.REGION[0], -1.0F);

    int32_t s = ST_GOOD_STATUS;
    GS_DRAW_MESSAGE(30, 31, TextArray(lines), 1, 0.0F, 0.0F, 0.7071F, 1.0F, area, ok, save, per_page, s);
    EXPECT_EQ(s, 140005);
    s = ST_GOOD_STATUS;
    GS_MESSAGE(0, 0, TextArray(lines), s);
    EXPECT_EQ(s, 140001);
}

TEST_F(Layout, WarningPutsOkRightOfAWideStripAndBelowOtherwise) {
    Text<20> lines[2] = {Text<20>("first"), Text<20>("second")};
    float ok[4];
    GS_DRAW_WARNING(false, 0.0F, 0.0F, 0.7071F, 0.15F, 2, 2, TextArray(lines), ok, st);
    ASSERT_EQ(st, ST_GOOD_STATUS);
    EXPECT_NEAR(ok[2], 0.7071F - 0.7071F / 50, 1e-5);
    EXPECT_GT(ok[0], 0.7071F - 0.7071F / 8 - 0.7071F / 50);  // beside the text box
    EXPECT_NEAR(ok[1], 0.005F, 1e-5);

    GS_DRAW_WARNING(false, 0.1F, 0.2F, 0.5F, 0.6F, 2, 2, TextArray(lines), ok, st);
    expect_box(ok, 0.5F - 0.008F - 0.4F / 6, 0.2F + 0.4F / 30, 0.5F - 0.008F, 0.2F + 0.04F);

    int32_t s = ST_GOOD_STATUS;
    GS_FWARNING(2, 3, TextArray(lines), s);
    EXPECT_EQ(s, 140005);
    s = ST_GOOD_STATUS;
    GS_FPROMPT(0, 0, TextArray(lines), s);
    EXPECT_EQ(s, 140001);
}

TEST(Question, LongQuestionsSplitAtTheFirstBlankFromCharacter40) {
    std::string with_blank(70, 'q');
    with_blank[43] = ' ';  // position 44
    std::string_view l1;
    std::string_view l2;
    int32_t k = 0;
    gs_split_question(with_blank, l1, l2, k);
    EXPECT_EQ(l1.size(), 43U);
    EXPECT_EQ(l2.size(), 26U);
    EXPECT_EQ(k, 43);

    std::string early_blank(70, 'q');
    early_blank[20] = ' ';  // no blank from 40 on: one line
    gs_split_question(early_blank, l1, l2, k);
    EXPECT_EQ(l1.size(), 70U);
    EXPECT_TRUE(l2.empty());
    EXPECT_EQ(k, 70);

    Text<80> short_q("Maximum number of slices per sub-volume");
    gs_split_question(short_q.view(), l1, l2, k);
    EXPECT_EQ(l1, "Maximum number of slices per sub-volume");
    EXPECT_TRUE(l2.empty());

    std::string blank_near_end(60, 'q');
    blank_near_end[58] = ' ';  // b = 59 = L - 1: not split
    gs_split_question(blank_near_end, l1, l2, k);
    EXPECT_TRUE(l2.empty());
    EXPECT_EQ(k, 60);
}

}  // namespace
