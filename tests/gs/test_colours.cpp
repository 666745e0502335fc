// Colour tables and interface colours: interpolation over the image range,
// the checks of the table routine, and the mapping of the fifteen colours.
#include <gtest/gtest.h>

#include <cmath>

#include "gs/gs.h"
#include "lg/lg.h"

namespace {

class Colours : public ::testing::Test {
protected:
    void SetUp() override {
        ST_DEF_SYSTEM(st);
        LG_OPEN(0, st);
        ASSERT_EQ(st, ST_GOOD_STATUS);
    }
    int32_t st = ST_GOOD_STATUS;
    float out[GS_LUT_SIZE][3] = {};
};

const float GREY_SCALE[] = {0, 0, 0, 1, 1, 1};
const float INVERSE_GREY[] = {1, 1, 1, 0, 0, 0};

TEST_F(Colours, TwoLevelsOverTwoIndicesGiveWhiteTwice) {
    GS_CAL_COLOURTABLE(2, 2, GREY_SCALE, 10, 11, 2, GS_LUT_SIZE, &out[0][0], st);
    ASSERT_EQ(st, ST_GOOD_STATUS);
    for (int i : {10, 11})
        for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(out[i][c], 1.0F) << i;
    EXPECT_FLOAT_EQ(out[9][0], 0.0F);  // outside the range nothing is written
}

TEST_F(Colours, InverseGreyWith200LevelsRunsFromNearWhiteToBlack) {
    GS_CAL_COLOURTABLE(2, 2, INVERSE_GREY, 20, 219, 200, GS_LUT_SIZE, &out[0][0], st);
    ASSERT_EQ(st, ST_GOOD_STATUS);
    EXPECT_NEAR(out[20][0], 198.0F / 199.0F, 1e-5);
    EXPECT_NEAR(out[21][1], 197.0F / 199.0F, 1e-5);
    EXPECT_FLOAT_EQ(out[219][2], 0.0F);
    // 200 indices share the 199 steps 1..199: darker and darker, one grey twice.
    int distinct = 1;
    for (int i = 21; i <= 219; ++i) {
        EXPECT_LE(out[i][0], out[i - 1][0]) << i;
        if (out[i][0] < out[i - 1][0]) ++distinct;
    }
    EXPECT_EQ(distinct, 199);
}

TEST_F(Colours, FewerLevelsThanIndicesGiveSteps) {
    // 4 levels over 8 indices: at most 4 distinct greys, last one white.
    GS_CAL_COLOURTABLE(2, 2, GREY_SCALE, 0, 7, 4, GS_LUT_SIZE, &out[0][0], st);
    ASSERT_EQ(st, ST_GOOD_STATUS);
    const float expected[8] = {0, 1.0F / 3, 1.0F / 3, 2.0F / 3, 2.0F / 3, 2.0F / 3, 1, 1};
    // level k = nint(3 i / 8): 0(0.375),1(0.75),1(1.125),2(1.5),2(1.875),2(2.25),3(2.625),3
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(out[i][0], expected[i], 1e-6) << i;
}

TEST_F(Colours, BelowTwoLevelsEveryIndexGetsTheLastControlColour) {
    const float ramp[] = {0, 0, 0, 0.5F, 0.5F, 0.5F, 1, 0, 0};
    for (int32_t levels : {1, 0, -5}) {
        GS_CAL_COLOURTABLE(3, 3, ramp, 4, 6, levels, GS_LUT_SIZE, &out[0][0], st);
        ASSERT_EQ(st, ST_GOOD_STATUS);
        for (int i = 4; i <= 6; ++i) {
            EXPECT_FLOAT_EQ(out[i][0], 1.0F);
            EXPECT_FLOAT_EQ(out[i][1], 0.0F);
        }
    }
}

TEST_F(Colours, TableChecksFailWithoutWriting) {
    struct Case {
        int32_t dim, n, first, last, expected;
    } cases[] = {
        {0, 1, 0, 1, 140001},  {2, 0, 0, 1, 140005}, {2, 3, 0, 1, 140005},
        {2, 2, 5, 4, 140013},  {2, 2, -1, 4, 140017}, {2, 2, 250, 256, 140017},
    };
    for (const Case& c : cases) {
        out[4][0] = 0.25F;
        int32_t s = ST_GOOD_STATUS;
        GS_CAL_COLOURTABLE(c.dim, c.n, GREY_SCALE, c.first, c.last, 10, GS_LUT_SIZE, &out[0][0], s);
        EXPECT_EQ(s, c.expected) << c.dim << " " << c.n << " " << c.first << " " << c.last;
        EXPECT_FLOAT_EQ(out[4][0], 0.25F);
    }
}

TEST_F(Colours, ChoiceOutsideRangeIsStatus17WithoutOffset) {
    GS_SET_LUTCHOICE(4, 200, st);
    int32_t s = ST_GOOD_STATUS;
    GS_SET_LUTCHOICE(12, 50, s);
    EXPECT_EQ(s, 17);
    s = ST_GOOD_STATUS;
    GS_SET_LUTCHOICE(-1, 50, s);
    EXPECT_EQ(s, 17);
    int32_t choice = 0;
    int32_t levels = 0;
    GS_INQ_LUTCHOICE(choice, levels, st);
    EXPECT_EQ(choice, 4);
    EXPECT_EQ(levels, 200);
}

TEST_F(Colours, ColoursSendsTheChosenTableToTheKernel) {
    GS_DEF_LUTCHOICE(st);
    int32_t choice = 0;
    int32_t levels = 0;
    GS_INQ_LUTCHOICE(choice, levels, st);
    EXPECT_EQ(choice, 2);
    EXPECT_EQ(levels, LG_DB_COLOURS.max_image - LG_DB_COLOURS.min_image + 1);

    GS_SET_LUTCHOICE(4, levels, st);
    GS_COLOURS(st);
    ASSERT_EQ(st, ST_GOOD_STATUS);
    const int32_t f = LG_DB_COLOURS.min_image;
    const int32_t l = LG_DB_COLOURS.max_image;
    EXPECT_FLOAT_EQ(LG_DB_COLOURS.table[l][0], 0.0F);
    EXPECT_GT(LG_DB_COLOURS.table[f][0], 0.99F);

    // Choice 0 computes nothing and sends the previous colours again.
    LG_DEF_COLOURS(st);
    EXPECT_NE(LG_DB_COLOURS.table[l][0], 0.0F);
    GS_SET_LUTCHOICE(0, levels, st);
    GS_COLOURS(st);
    EXPECT_FLOAT_EQ(LG_DB_COLOURS.table[l][0], 0.0F);
    EXPECT_GT(LG_DB_COLOURS.table[f][0], 0.99F);

    // Table 7: seven black-to-colour ramps; its first control colour is black.
    GS_SET_LUTCHOICE(7, 63, st);
    GS_COLOURS(st);
    EXPECT_FLOAT_EQ(LG_DB_COLOURS.table[l][0], 1.0F);  // ends on white
    EXPECT_EQ(st, ST_GOOD_STATUS);
}

TEST_F(Colours, InterfaceColoursMapToTheKernelTable) {
    GS_DEF_COLOURS(st);
    ASSERT_EQ(st, ST_GOOD_STATUS);
    const int32_t m = LG_DB_COLOURS.min_colour;
    // The eight basic colours are the kernel's fixed colours m .. m+7.
    for (int32_t c = 1; c <= 8; ++c) EXPECT_EQ(gs_colour_index(c), m + c - 1) << c;
    EXPECT_EQ(gs_colour_index(13), 0);
    EXPECT_EQ(gs_colour_index(14), 1);
    EXPECT_EQ(gs_colour_index(15), -1);
    // Orange, grey, brown and violet: the kernel's best match of each definition.
    for (int32_t c = 9; c <= 12; ++c) {
        const float* d = GS_DB_COLOURS.DEFINITION[c - 1];
        int32_t best = -99;
        LG_BESTCOLOUR(d[0], d[1], d[2], best, st);
        EXPECT_EQ(gs_colour_index(c), best) << c;
    }
    // With a grey scale in the image range, grey finds an exact mid grey.
    GS_SET_LUTCHOICE(3, LG_DB_COLOURS.max_image - LG_DB_COLOURS.min_image + 1, st);
    GS_COLOURS(st);
    GS_CAL_COLOURS(st);
    const int32_t grey = gs_colour_index(GS_GREY);
    EXPECT_GE(grey, LG_DB_COLOURS.min_image);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(LG_DB_COLOURS.table[grey][i], 0.5F, 0.005F);
    EXPECT_EQ(gs_colour_index(0), 0);
    EXPECT_EQ(gs_colour_index(16), 0);
}

}  // namespace
