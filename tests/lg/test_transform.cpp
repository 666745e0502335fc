// World and page coordinates, the unity transformation, page extents and the
// clip window.
#include "support/lg_test_util.h"

using lgtest::capture_stdout;
using lgtest::KernelTest;
using lgtest::PS_UNIT;

namespace {

// Sets the data window, viewport and clip window and checks conversions, inquiries and the
// LG_DB_TRANSFORM record behind them. Where a call must change nothing, the whole record is copied
// beforehand and compared bytewise. The conversions map the data window linearly onto the
// viewport, so both are set before converting. The clip window is only stored until LG_CLIP sends
// it to an active workstation, which the last test reads back from a PostScript file.
class TransformTest : public KernelTest {};

TEST_F(TransformTest, ConversionBothWays) {
    LG_DATAWINDOW(0, 0, 10, 20, status);
    LG_VIEWPORT(0.1f, 0.2f, 0.5f, 0.6f, status);
    struct Case {
        bool x_axis;
        float world;
        float page;
    };
    // World x = 5 gives 0.1 + 5 / 10 * 0.4 = 0.3 and y = 20 gives 0.2 + 20 / 20 * 0.4 = 0.6. With
    // x = -10 the same formula gives 0.1 - 0.4 = -0.3, so nothing is clamped to the viewport.
    const Case cases[] = {
        {true, 5, 0.3f}, {false, 20, 0.6f}, {true, 0, 0.1f}, {false, 0, 0.2f},
        {true, -10, -0.3f},  // outside the windows: extrapolated
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.world);
        EXPECT_NEAR(LG_WC2PC(c.x_axis, c.world, status), c.page, 1e-6);
        // The tolerance is wider than for the page value because going back multiplies rounding
        // errors by 10 / 0.4 = 25 in x and 20 / 0.4 = 50 in y.
        EXPECT_NEAR(LG_PC2WC(c.x_axis, c.page, status), c.world, 1e-5);
    }
    EXPECT_EQ(status, ST_GOOD_STATUS);
}

TEST_F(TransformTest, WindowsMustBeOrdered) {
    struct Case {
        void (*set)(float, float, float, float, int32_t&);
        float x0, y0, x1, y1;
        int32_t status;
        const char* position;
    };
    // Equal limits are refused as well as reversed ones, as they would leave a window of no size.
    // A fault in x gives LG_BASE + 13, one in y LG_BASE + 14.
    const Case cases[] = {
        {LG_DATAWINDOW, 0, 0, 0, 1, LG_BASE + 13, "Function LG_DATAWINDOW V0.2"},
        {LG_DATAWINDOW, 0, 1, 1, 1, LG_BASE + 14, "Function LG_DATAWINDOW V0.2"},
        {LG_VIEWPORT, 0.5f, 0, 0.4f, 1, LG_BASE + 13, "Function LG_VIEWPORT V0.2"},
        {LG_VIEWPORT, 0, 0.6f, 1, 0.5f, LG_BASE + 14, "Function LG_VIEWPORT V0.2"},
        {LG_CLIPWINDOW, 2, 0, 1, 1, LG_BASE + 13, "Function LG_CLIPWINDOW V0.1"},
        {LG_CLIPWINDOW, 0, 1, 1, 0, LG_BASE + 14, "Function LG_CLIPWINDOW V0.1"},
    };
    // One copy serves all cases, since no refused call may change the record.
    const LgDbTransform before = LG_DB_TRANSFORM;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        ST_DEF_SYSTEM(status);
        c.set(c.x0, c.y0, c.x1, c.y1, status);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(ST_DBPOSITION.str(), c.position);
        EXPECT_EQ(std::memcmp(&before, &LG_DB_TRANSFORM, sizeof before), 0);
    }
}

TEST_F(TransformTest, UnityTransformSavesAndRestoresExactly) {
    LG_DATAWINDOW(-3.5f, 2, 7.25f, 9, status);
    LG_VIEWPORT(0.05f, 0.1f, 0.6f, 0.9f, status);
    const LgDbTransform before = LG_DB_TRANSFORM;
    // Saves the current windows and sets data window and viewport to 0 to 1, so world and page
    // values are equal until the restore.
    LG_UNITYTRANSFORM(true, status);
    float a, b, c, d;
    LG_INQ_DATAWINDOW(a, b, c, d, status);
    EXPECT_EQ(a, 0.0f);
    EXPECT_EQ(d, 1.0f);
    LG_INQ_VIEWPORT(a, b, c, d, status);
    EXPECT_EQ(c, 1.0f);
    EXPECT_FLOAT_EQ(LG_WC2PC(true, 0.25f, status), 0.25f);
    LG_UNITYTRANSFORM(false, status);
    EXPECT_EQ(status, ST_GOOD_STATUS);
    // An exact match: the saved values come back without any rounding.
    EXPECT_EQ(std::memcmp(&before, &LG_DB_TRANSFORM, sizeof before), 0);

    // Restoring twice: nothing saved any more.
    LG_UNITYTRANSFORM(false, status);
    EXPECT_EQ(status, LG_BASE + 1007);
    EXPECT_EQ(ST_DBPOSITION.str(), "Subroutine LG_UNITYTRANSFORM V0.1");
}

TEST_F(TransformTest, UnityTwiceRestoresUnity) {
    LG_DATAWINDOW(0, 0, 10, 10, status);
    LG_UNITYTRANSFORM(true, status);
    LG_UNITYTRANSFORM(true, status);
    LG_UNITYTRANSFORM(false, status);
    // The second call saved the unity windows then in force, so one restore gives 1 and not the
    // original 10.
    EXPECT_EQ(LG_DB_TRANSFORM.x_max_wc, 1.0f);
}

TEST_F(TransformTest, PageExtents) {
    open_ps_file();
    LG_OPEN_WK(4, PS_UNIT, LG_TYPE_PS_LANDSCAPE, status);
    float x = 0, y = 0;
    LG_INQ_MAXPC(4, x, y, status);
    EXPECT_EQ(x, 1.0f);
    EXPECT_EQ(y, LG_SHORT_SIDE);
    // Identifier 9 is not open, and the call answers with the portrait extents and a good status.
    // The landscape values still held in x and y make that change visible.
    LG_INQ_MAXPC(9, x, y, status);
    EXPECT_EQ(x, 0.7071f);
    EXPECT_EQ(y, 1.0f);
    EXPECT_EQ(status, ST_GOOD_STATUS);
}

TEST_F(TransformTest, ClosedKernelLeavesValuesAndWarns) {
    LG_CLOSE(status);
    // Copied after LG_CLOSE, so that only the refused calls are judged.
    const LgDbTransform before = LG_DB_TRANSFORM;
    float x = -1, y = -1;
    std::string out = capture_stdout([&] {
        LG_DATAWINDOW(0, 0, 5, 5, status);
        LG_VIEWPORT(0, 0, 0.5f, 0.5f, status);
        LG_CLIPWINDOW(0, 0, 5, 5, status);
        // The results of the two conversions are not used; only their messages count here.
        LG_WC2PC(true, 1, status);
        LG_PC2WC(false, 1, status);
        LG_UNITYTRANSFORM(true, status);
        LG_INQ_MAXPC(1, x, y, status);
    });
    EXPECT_EQ(out,
              "ERROR: Duvov Uzedivoz system is not open (LG_OPEN_WK)\n"
              "ERROR: Duvov Uzedivoz system is not open (LG_OPEN_WK)\n"
              "ERROR: Duvov Uzedivoz system is not open (LG_CLIPWINDOW)\n"
              "ERROR: Duvov Uzedivoz system is not open (LG_WC2PC)\n"
              "ERROR: Duvov Uzedivoz system is not open (LG_PC2WC)\n"
              "ERROR: Duvov Uzedivoz system is not open (LG_OPEN_WK)\n"
              "ERROR: Duvov Uzedivoz system is not open (LG_OPEN_WK)\n");
    EXPECT_EQ(status, ST_GOOD_STATUS);
    EXPECT_EQ(x, -1.0f);
    EXPECT_EQ(std::memcmp(&before, &LG_DB_TRANSFORM, sizeof before), 0);
}

TEST_F(TransformTest, ClipWindowReachesDeviceOnlyThroughClip) {
    auto p = open_ps_file();
    LG_OPEN_WK(2, PS_UNIT, LG_TYPE_PS_PORTRAIT, status);
    LG_ACTIVATE_WK(2, status);
    LG_DATAWINDOW(0, 0, 1, 1, status);
    LG_VIEWPORT(0, 0, LG_SHORT_SIDE, 1, status);
    // This only stores the limits. LG_CLIP(true) then writes the "cp" line and LG_CLIP(false) the
    // "initclip" line.
    LG_CLIPWINDOW(0, 0, 0.5f, 0.5f, status);
    EXPECT_EQ(LG_DB_TRANSFORM.x_max_clip, 0.5f);
    LG_CLIP(true, status);
    LG_CLIP(false, status);
    auto lines = finish_ps_file(p);
    // size() is unsigned, so size() - 2 would wrap round on a shorter file.
    ASSERT_GE(lines.size(), 2u);
    // trunc(0.5 * 5565.64) + 180 = 2962; trunc(0.5 * 7871) + 230 = 4165.
    EXPECT_EQ(lines[lines.size() - 2], "180 230 2962 4165 cp");
    EXPECT_EQ(lines.back(), "initclip pg");
}

}  // namespace
