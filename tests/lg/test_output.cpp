// Primitives, clearing, updating and input requests on PostScript
// workstations and unknown identifiers.
#include "support/lg_test_util.h"

using lgtest::capture_stdout;
using lgtest::KernelTest;
using lgtest::PS_UNIT;

namespace {

// Sends drawing, clearing, update and input calls to PostScript workstation 2 and compares the
// file lines after the prologue, the captured messages and the status. The flag of open_ps decides
// whether the workstation is active: an inactive one gets no primitives, clears or clips, but
// LG_UPDATE still reaches it. body finishes the file, so it comes after the last drawing call.
class OutputTest : public KernelTest {
protected:
    std::filesystem::path open_ps(bool activate) {
        auto p = open_ps_file();
        LG_OPEN_WK(2, PS_UNIT, LG_TYPE_PS_PORTRAIT, status);
        if (activate) LG_ACTIVATE_WK(2, status);
        return p;
    }
    std::vector<std::string> body(const std::filesystem::path& p) {
        auto lines = finish_ps_file(p);
        auto it = std::find(lines.begin(), lines.end(), "% End of prologue");
        return std::vector<std::string>(it + 2, lines.end());
    }
};

const float X[3] = {0.1f, 0.2f, 0.3f};
const float Y[3] = {0.1f, 0.3f, 0.2f};

TEST_F(OutputTest, TooFewPointsAreRefused) {
    auto p = open_ps(true);
    LG_POLYLINE(1, X, Y, status);
    EXPECT_EQ(status, LG_BASE + 17);
    EXPECT_EQ(ST_DBPOSITION.str(), "Subroutine LG_POLYLINE V0.2");
    ST_DEF_SYSTEM(status);
    LG_FILLAREA(1, X, Y, status);
    EXPECT_EQ(status, LG_BASE + 17);
    EXPECT_EQ(ST_DBPOSITION.str(), "Function LG_FILLAREA V0.3");
    const int32_t cells[2] = {3, 4};
    // Zero and negative counts are tried for each direction in turn, with the other held at 1.
    for (int32_t n : {0, -1}) {
        ST_DEF_SYSTEM(status);
        LG_CELLARRAY(0.1f, 0.1f, 0.2f, 0.2f, n, 1, cells, status);
        EXPECT_EQ(status, LG_BASE + 17);
        ST_DEF_SYSTEM(status);
        LG_CELLARRAY(0.1f, 0.1f, 0.2f, 0.2f, 1, n, cells, status);
        EXPECT_EQ(status, LG_BASE + 17);
    }
    EXPECT_EQ(ST_DBPOSITION.str(), "Subroutine LG_CELLARRAY V1.0");
    // A rectangle of no area is no error and draws nothing.
    ST_DEF_SYSTEM(status);
    // Both x values are 0.1, so the rectangle has no width.
    LG_CELLARRAY(0.1f, 0.1f, 0.1f, 0.2f, 2, 1, cells, status);
    EXPECT_EQ(status, ST_GOOD_STATUS);
    EXPECT_TRUE(body(p).empty());
}

TEST_F(OutputTest, NothingIsDrawnWithoutActiveWorkstation) {
    auto p = open_ps(false);
    LG_POLYLINE(3, X, Y, status);
    LG_FILLAREA(3, X, Y, status);
    LG_TEXT(0.1f, 0.1f, "text", status);
    LG_CLEAR(status);
    LG_CLIP(true, status);
    EXPECT_EQ(status, ST_GOOD_STATUS);
    EXPECT_TRUE(body(p).empty());
}

TEST_F(OutputTest, ActivePostScriptReceivesEachPrimitive) {
    auto p = open_ps(true);
    LG_DATAWINDOW(0, 0, 1, 1, status);
    LG_VIEWPORT(0, 0, LG_SHORT_SIDE, 1, status);
    LG_POLYLINE(3, X, Y, status);
    LG_FILLAREA(3, X, Y, status);
    LG_TEXT(0.5f, 0.5f, "A b  ", status);
    LG_CLEAR(status);
    EXPECT_EQ(status, ST_GOOD_STATUS);
    // Coordinates are scaled, truncated and offset: x = 0.1 gives trunc(556.56) + 180 = 736, y =
    // 0.1 gives trunc(787.1) + 230 = 1017. The polyline lists its points last to first, the fill
    // area in the order given. The text loses its trailing blanks.
    const std::vector<std::string> expected = {
        "1849 1804 1293 2591 736 1017 3 pl", "736 1017 1293 2591 1849 1804 3 fa", "(A b)", "2962 4165 tx",
        "180 230 5746 8101 ca"};
    EXPECT_EQ(body(p), expected);
}

TEST_F(OutputTest, UpdateReachesInactivePostScript) {
    auto p = open_ps(false);
    LG_UPDATE(2, false, status);
    // Identifier 3 was never opened: the call prints a line but leaves status good.
    std::string out = capture_stdout([&] { LG_UPDATE(3, false, status); });
    EXPECT_EQ(out, "ERROR: Workstation ID is unknown (LG_UPDATE)\n");
    EXPECT_EQ(status, ST_GOOD_STATUS);
    EXPECT_EQ(body(p), std::vector<std::string>{"showpage"}) << "the next page is set up with its first line";
}

TEST_F(OutputTest, InputFromPostScriptOrUnknownWarnsAndLeavesResults) {
    open_ps(true);
    // Recognisable start values, since none of these calls may write to its results.
    int32_t event = 42, event_wk = 42;
    float x = 7, y = 8;
    Text<10> line("keep");
    // The first two calls go to the PostScript workstation, the last two to 5, which was never
    // opened.
    std::string out = capture_stdout([&] {
        LG_INP_EVENT(2, 0, true, "p", true, 0, 0, 1, 1, event, event_wk, line, x, y, status);
        LG_INP_COORDINATE(2, 0, event, x, y, status);
        LG_INP_EVENT(5, 0, true, "p", true, 0, 0, 1, 1, event, event_wk, line, x, y, status);
        LG_INP_COORDINATE(5, 0, event, x, y, status);
    });
    EXPECT_EQ(out,
              "WARNING: String input is not possible from a Postscript device\n"
              "WARNING: Coordinate input is not possible from a Postscript device\n"
              "ERROR: Workstation ID is unknown (LG_INP_EVENT)\n"
              "ERROR: Workstation ID is unknown (LG_INP_COORDINATE)\n");
    EXPECT_EQ(status, ST_GOOD_STATUS);
    EXPECT_EQ(event, 42);
    EXPECT_EQ(event_wk, 42);
    EXPECT_EQ(x, 7.0f);
    EXPECT_EQ(y, 8.0f);
    EXPECT_EQ(line.str(), "keep");
}

TEST_F(OutputTest, TextWidthWithoutWindowIsZero) {
    float width = -1;
    LG_INQ_TEXTWIDTH(3, "abc", width, status);
    // The -1 is overwritten: with no window to measure in, the width is set to zero and is no
    // error.
    EXPECT_EQ(width, 0.0f);
    EXPECT_EQ(status, ST_GOOD_STATUS);
}

}  // namespace
