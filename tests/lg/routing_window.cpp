// Routing between a window workstation (a recording driver stands in for the
// window on machines without a display) and a real PostScript workstation:
// which work reaches which device, in which order, and how driver failures
// are reported.
#include <algorithm>

#include "fake_x11.h"
#include "support/lg_test_util.h"

using lgtest::capture_stdout;
using lgtest::KernelTest;
using lgtest::PS_UNIT;

namespace {

// Fixture for tests that make kernel calls and then compare what each device received. The window
// side is read from fake_x11_log, one string for each driver call with its arguments; the
// PostScript side is read from the lines of the finished file. Tests steer the recorder through
// fake_x11_fail, which makes a named operation fail, and fake_x11_input, which supplies the next
// input. These are globals shared by the tests, so they are reset before each one.
class RoutingTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        // The reset follows the base set-up, so a test that compares the whole log sees its own
        // calls from entry 0 on.
        fake_x11_reset();
    }
    // Counts entries equal to the whole string, arguments included: "OPEN 1 108 256 500 707" does
    // not match an OPEN with another size.
    int count(const std::string& entry) {
        return static_cast<int>(std::count(fake_x11_log.begin(), fake_x11_log.end(), entry));
    }
    // Window as 1 and PostScript as 2, both active; the driver log emptied.
    std::filesystem::path open_both() {
        // The file comes first because LG_OPEN_WK below is handed PS_UNIT to write to.
        auto p = open_ps_file();
        LG_OPEN_WK(1, 0, LG_TYPE_WINDOW_PORTRAIT, status);
        LG_OPEN_WK(2, PS_UNIT, LG_TYPE_PS_PORTRAIT, status);
        LG_ACTIVATE_WK(1, status);
        LG_ACTIVATE_WK(2, status);
        // Opening a window logs its geometry, colours, transformation and attributes; dropping
        // them lets a test compare the log with its own calls alone.
        fake_x11_log.clear();
        return p;
    }
    // Position of the first line equal to the given one, or lines.size() if there is none. Compare
    // the result with the size before using it as an index.
    static size_t index_of(const std::vector<std::string>& lines, const std::string& line) {
        return static_cast<size_t>(std::find(lines.begin(), lines.end(), line) - lines.begin());
    }
};

// Three points shared by the line and fill calls. They lie inside the initial 0.7071 by 1 portrait
// area, so they need no data window.
const float SX[3] = {0.1f, 0.2f, 0.3f};
const float SY[3] = {0.1f, 0.3f, 0.2f};

TEST_F(RoutingTest, WindowGeometryReachesTheDriverBeforeTheWindowOpens) {
    LG_SET_WINDOWGEOMETRY(LG_WINDOW_GIVEN, 30, 40, 600, 849, status);
    LG_OPEN_WK(1, 0, LG_TYPE_WINDOW_PORTRAIT, status);
    EXPECT_EQ(status, ST_GOOD_STATUS);
    ASSERT_GE(fake_x11_log.size(), 2U);
    // The chosen geometry travels in its own entry ahead of OPEN. The size in OPEN stays at 500 by
    // 707, the same as in tests that choose no geometry.
    EXPECT_EQ(fake_x11_log[0], "GEOMETRY 2 30 40 600 849");
    EXPECT_EQ(fake_x11_log[1], "OPEN 1 108 256 500 707");
    // LG_OPEN keeps the geometry: it is chosen before the graphics open.
    LG_OPEN(0, status);
    EXPECT_EQ(LG_DB_WINDOWGEOMETRY.mode, LG_WINDOW_GIVEN);
    int32_t x = 0, y = 0, w = 0, h = 0;
    LG_INQ_WINDOWGEOMETRY(x, y, w, h, status);
    EXPECT_EQ(status, LG_BASE + LG_ST_X11_OPEN) << "no window is open after LG_OPEN";
    // status is a variable shared by the calls, so the expected error is cleared by hand before
    // the next call is judged.
    status = ST_GOOD_STATUS;
    LG_SET_WINDOWGEOMETRY(3, 0, 0, 0, 0, status);
    EXPECT_EQ(status, LG_BASE + LG_ST_INT_RANGE);
    status = ST_GOOD_STATUS;
    // LG_OPEN does not reset the geometry, so it is put back here; otherwise the next test to open
    // a window would log the 600 by 849 choice instead of "GEOMETRY 0 0 0 0 0".
    LG_SET_WINDOWGEOMETRY(LG_WINDOW_ASKED, 0, 0, 0, 0, status);
}

TEST_F(RoutingTest, TheDriverTableIsFoundOnceForEveryWindowAndScreenQuestion) {
    for (int round = 0; round < 2; ++round) {
        int32_t w = 0, h = 0;
        float dpi = 0.0f;
        // In the first round the screen is asked about before a window has been opened, so the
        // table must be found for this question too and not just by LG_OPEN_WK.
        LG_INQ_SCREEN(w, h, dpi, status);
        LG_OPEN_WK(1, 0, LG_TYPE_WINDOW_PORTRAIT, status);
        LG_CLOSE_WK(1, status);
    }
    EXPECT_EQ(status, ST_GOOD_STATUS);
    EXPECT_EQ(count("OPEN 1 108 256 500 707"), 2);
    EXPECT_EQ(count("INQ_SCREEN"), 2);
    // Two screen questions and two openings share one lookup; closing the window between the
    // rounds does not cause another.
    EXPECT_EQ(fake_x11_tables_given, 1);
}

TEST_F(RoutingTest, OpeningWindowLoadsColoursAndTransformation) {
    // Attributes set before the window opens reach it with the others in force.
    LG_TEXTCOLOUR(2, status);
    LG_TEXTALIGNMENT(2, 5, status);
    LG_OPEN_WK(1, 0, LG_TYPE_WINDOW_LANDSCAPE, status);
    EXPECT_EQ(status, ST_GOOD_STATUS);
    // The complete log in order: geometry, opening, colours, transformation, then attributes. The
    // two attribute calls made earlier left no entries of their own, since no workstation was
    // open; their values show up in TEXTALIGNMENT 2 5 and TEXTCOLOUR 2. COLOURMAP carries the
    // ranges checked below, colours from 1 and image colours from 9.
    const std::vector<std::string> expected = {
        "GEOMETRY 0 0 0 0 0",     "OPEN 2 108 256 707 500", "COLOURRANGE", "COLOURMAP 255 1 255 9 255", "TRANSFORM 0 0 0.7071 1 0 0 0.7071 1",
        "LINECOLOUR 1",           "LINESTYLE 1", "LINEWIDTH 1",               "FILLCOLOUR 2",
        "TEXTFONT 1",             "TEXTHEIGHT 0.0166667", "TEXTANGLE 0",      "TEXTALIGNMENT 2 5",
        "TEXTCOLOUR 2"};
    EXPECT_EQ(fake_x11_log, expected);
    EXPECT_EQ(LG_DB_OPENWK.num_window, 1);
    EXPECT_EQ(LG_DB_COLOURS.min_colour, 1);
    EXPECT_EQ(LG_DB_COLOURS.min_image, 9);
    // The default table was rebuilt from the window's ranges: 1 black, 2 white.
    EXPECT_EQ(LG_DB_COLOURS.table[2][0], 1.0f);
    EXPECT_EQ(LG_DB_COLOURS.table[1][0], 0.0f);
    // Landscape puts the full unit along x and the short side along y, the reverse of the portrait
    // entry in the next test.
    EXPECT_EQ(LG_DB_SYSTEM.wk_max_x[0], 1.0f);
    EXPECT_EQ(LG_DB_SYSTEM.wk_max_y[0], LG_SHORT_SIDE);
}

TEST_F(RoutingTest, ClosingFirstEntryMovesSecondDown) {
    open_ps_file();
    LG_OPEN_WK(1, 0, LG_TYPE_WINDOW_PORTRAIT, status);
    LG_OPEN_WK(2, PS_UNIT, LG_TYPE_PS_PORTRAIT, status);
    // Only the second entry is activated, so its state, like its id and type, differs from that of
    // the entry being closed. The checks below can then tell a moved entry from a leftover one.
    LG_ACTIVATE_WK(2, status);
    LG_CLOSE_WK(1, status);
    EXPECT_EQ(count("CLOSE"), 1);
    ASSERT_EQ(LG_DB_SYSTEM.num_entries, 1);
    EXPECT_EQ(LG_DB_SYSTEM.wk_id[0], 2);
    EXPECT_EQ(LG_DB_SYSTEM.wk_type[0], LG_TYPE_PS_PORTRAIT);
    EXPECT_EQ(LG_DB_SYSTEM.wk_class[0], LG_CLASS_PS);
    EXPECT_EQ(LG_DB_SYSTEM.wk_state[0], LG_WK_ACTIVE);
    EXPECT_EQ(LG_DB_SYSTEM.wk_max_x[0], LG_SHORT_SIDE);
    EXPECT_EQ(LG_DB_SYSTEM.wk_max_y[0], 1.0f);
    EXPECT_EQ(LG_DB_OPENWK.num_window, 0);
    EXPECT_EQ(LG_DB_OPENWK.num_ps, 1);
}

TEST_F(RoutingTest, SecondWindowEntrySharesTheWindowUntilTheLastCloses) {
    LG_OPEN_WK(1, 0, LG_TYPE_WINDOW_PORTRAIT, status);
    // A further window entry brings a warning but is still added to the table. It draws on the
    // window already open, so no second OPEN is logged.
    std::string out = capture_stdout([&] { LG_OPEN_WK(5, 0, LG_TYPE_WINDOW_PORTRAIT, status); });
    EXPECT_EQ(out, "WARNING: Maximum number of X-11 workstations are already open (LG_OPEN_WK)\n");
    EXPECT_EQ(count("OPEN 1 108 256 500 707"), 1);
    EXPECT_EQ(LG_DB_SYSTEM.num_entries, 2);
    LG_CLOSE_WK(1, status);
    EXPECT_EQ(count("CLOSE"), 0);  // entry 5 still draws on it
    LG_CLOSE_WK(5, status);
    EXPECT_EQ(count("CLOSE"), 1);
    EXPECT_EQ(LG_DB_OPENWK.num_window, 0);
    EXPECT_EQ(status, ST_GOOD_STATUS);
}

TEST_F(RoutingTest, PrimitivesReachActiveDevicesInTableOrder) {
    auto p = open_both();
    // With a mark unit set, the recorder also writes each window call into the PostScript file as
    // a "% x11" line. The order of work across both devices can then be read from one file.
    fake_x11_mark_unit = PS_UNIT;
    LG_POLYLINE(3, SX, SY, status);
    LG_FILLAREA(3, SX, SY, status);
    // The trailing blanks are dropped for both devices: the mark reads "TEXT Hi" and the file has
    // (Hi).
    LG_TEXT(0.1f, 0.1f, "Hi  ", status);
    const int32_t cells[2] = {3, 4};
    LG_CELLARRAY(0.1f, 0.1f, 0.3f, 0.2f, 2, 1, cells, status);
    LG_CLEAR(status);
    EXPECT_EQ(status, ST_GOOD_STATUS);
    auto lines = finish_ps_file(p);
    EXPECT_EQ(lines[index_of(lines, "% x11 CELLARRAY 2 1") + 1].substr(0, 6), "gsave ");
    // Window first (opened first), then the PostScript line.
    const size_t w_pl = index_of(lines, "% x11 PL 3");
    // index_of gives lines.size() for a missing mark, so these assertions stop the test before the
    // following line is read.
    ASSERT_LT(w_pl, lines.size());
    ASSERT_LT(w_pl + 1, lines.size());
    EXPECT_NE(lines[w_pl + 1].find(" pl"), std::string::npos);
    // Compares just the last four characters, the point count and the operator, leaving the
    // coordinates before them open.
    EXPECT_EQ(lines[index_of(lines, "% x11 FA 3") + 1].substr(lines[index_of(lines, "% x11 FA 3") + 1].size() - 4),
              "3 fa");
    EXPECT_EQ(lines[index_of(lines, "% x11 TEXT Hi") + 1], "(Hi)");
    // Clearing covers the page region given by two corners. From (180, 230), with 7871 device
    // units to a page unit, the far corner is 180 + 0.7071 * 7871 = 5746 and 230 + 7871 = 8101.
    EXPECT_EQ(lines[index_of(lines, "% x11 CLEAR") + 1], "180 230 5746 8101 ca");
}

TEST_F(RoutingTest, PostScriptOpenedFirstIsServedFirst) {
    auto p = open_ps_file();
    LG_OPEN_WK(2, PS_UNIT, LG_TYPE_PS_PORTRAIT, status);
    LG_OPEN_WK(1, 0, LG_TYPE_WINDOW_PORTRAIT, status);
    // Activated in the opposite order to the opening, which shows that the order of service
    // follows the table and not the activation.
    LG_ACTIVATE_WK(1, status);
    LG_ACTIVATE_WK(2, status);
    fake_x11_mark_unit = PS_UNIT;
    LG_POLYLINE(3, SX, SY, status);
    auto lines = finish_ps_file(p);
    const size_t w_pl = index_of(lines, "% x11 PL 3");
    ASSERT_LT(w_pl, lines.size());
    // The PostScript line now stands directly before the window's mark, not after it.
    EXPECT_NE(lines[w_pl - 1].find(" pl"), std::string::npos);
}

TEST_F(RoutingTest, InactiveWorkstationsGetTransformationButNoOutput) {
    auto p = open_both();
    LG_DEACTIVATE_WK(1, status);
    LG_DEACTIVATE_WK(2, status);
    LG_DATAWINDOW(0, 0, 10, 20, status);
    LG_POLYLINE(3, SX, SY, status);
    LG_LINECOLOUR(3, status);
    LG_CLIPWINDOW(1, 1, 2, 2, status);
    LG_CLIP(true, status);
    EXPECT_EQ(status, ST_GOOD_STATUS);
    // Of the five calls only LG_DATAWINDOW gets through: world 0 0 10 20 onto page 0 0 0.7071 1.
    // The transformation has to stay current so that a workstation activated later draws in the
    // right place.
    const std::vector<std::string> expected = {"TRANSFORM 0 0 10 20 0 0 0.7071 1"};
    EXPECT_EQ(fake_x11_log, expected);
    // The PostScript transformation changed although nothing was drawn.
    EXPECT_FLOAT_EQ(LG_PS_REGION.y_scale, 7871.0f / 20.0f);
    auto lines = finish_ps_file(p);
    EXPECT_EQ(lines.back(), "");  // nothing after the prologue
    // Update and input go to the named entry even when inactive.
    fake_x11_log.clear();
    LG_UPDATE(1, false, status);
    int32_t event = 99;
    float x = 0, y = 0;
    LG_INP_COORDINATE(1, 10, event, x, y, status);
    const std::vector<std::string> later = {"UPDATE", "COORDINATE 10"};
    EXPECT_EQ(fake_x11_log, later);
}

TEST_F(RoutingTest, AttributesAreSentOnlyWhenTheyChange) {
    auto p = open_both();
    LG_TEXTCOLOUR(3, status);
    LG_TEXTCOLOUR(3, status);
    LG_LINEWIDTH(2.0f, status);
    LG_LINEWIDTH(2.0f, status);
    LG_LINESTYLE(2, status);
    LG_LINESTYLE(2, status);
    LG_TEXTALIGNMENT(2, 3, status);
    LG_TEXTALIGNMENT(2, 3, status);
    // Alignment is compared as a pair: changing just the second number from 3 to 4 sends both
    // again.
    LG_TEXTALIGNMENT(2, 4, status);
    LG_TEXTANGLE(90.0f, status);
    LG_TEXTANGLE(90.0f, status);
    LG_FILLCOLOUR(2, status);  // the initial value: nothing sent
    EXPECT_EQ(status, ST_GOOD_STATUS);
    // Each repeated call is missing here. The window gets the angle in radians, 90 degrees as
    // 1.5708, while the PostScript file below keeps degrees.
    const std::vector<std::string> expected = {"TEXTCOLOUR 3", "LINEWIDTH 2", "LINESTYLE 2", "TEXTALIGNMENT 2 3",
                                               "TEXTALIGNMENT 2 4", "TEXTANGLE 1.5708"};
    EXPECT_EQ(fake_x11_log, expected);
    auto lines = finish_ps_file(p);
    // Adding 2 skips the end-of-prologue line and the one after it, leaving just what the
    // attribute calls wrote.
    const std::vector<std::string> body(lines.begin() + static_cast<long>(index_of(lines, "% End of prologue") + 2),
                                        lines.end());
    // Values are converted for the file: colour 3 is written as its table colour 1 0 0, and line
    // width 2 as 10.
    const std::vector<std::string> expected_ps = {"1 0 0 tc", "10 pw", "2 pt", "2 3 ta", "2 4 ta", "90 td"};
    EXPECT_EQ(body, expected_ps);
}

TEST_F(RoutingTest, LineColourZeroSelectsWindowColourButNotPostScript) {
    auto p = open_both();
    // One call, two outcomes: the window is sent colour 0, while PostScript prints a warning and
    // writes nothing. The warning leaves status good.
    std::string out = capture_stdout([&] { LG_LINECOLOUR(0, status); });
    EXPECT_EQ(out, "WARNING: The PostScript driver does not support inverse video\n");
    EXPECT_EQ(status, ST_GOOD_STATUS);
    const std::vector<std::string> expected = {"LINECOLOUR 0"};
    EXPECT_EQ(fake_x11_log, expected);
    auto lines = finish_ps_file(p);
    EXPECT_EQ(lines.back(), "");
}

TEST_F(RoutingTest, TextHeightIsConvertedToPageUnitsWithFloor) {
    open_both();
    LG_DATAWINDOW(0, 0, 100, 100, status);
    LG_TEXTHEIGHT(2.0f, status);   // 2 * 1/100 = 0.02 page units
    LG_TEXTHEIGHT(0.1f, status);   // 0.001 page units: raised to 0.005
    LG_TEXTHEIGHT(0.05f, status);  // 0.0005: also 0.005, unchanged, not sent
    EXPECT_EQ(status, ST_GOOD_STATUS);
    EXPECT_EQ(count("TEXTHEIGHT 0.02"), 1);
    // The comparison with the value in force is made after conversion and raising. World heights
    // 0.1 and 0.05 both end as 0.005, so the second counts as unchanged.
    EXPECT_EQ(count("TEXTHEIGHT 0.005"), 1);
    LG_TEXTHEIGHT(0.0f, status);
    EXPECT_EQ(status, LG_BASE + 21);
    EXPECT_EQ(ST_DBPOSITION.str(), "Subroutine LG_TEXTHEIGHT V0.3");
}

TEST_F(RoutingTest, ColourTableChangesGoToActiveWindowsOnly) {
    open_both();
    float colours[10][3] = {};
    colours[9][0] = 0.5f;
    // Sets indices 9 to 9 from a ten-row array; the row number is the colour index, so only row 9
    // is taken.
    LG_COLOURS(10, 9, 9, colours, status);
    EXPECT_EQ(status, ST_GOOD_STATUS);
    EXPECT_EQ(LG_DB_COLOURS.table[9][0], 0.5f);
    const std::vector<std::string> expected = {"COLOURMAP 255 1 255 9 255"};  // the whole range
    EXPECT_EQ(fake_x11_log, expected);
    LG_DEACTIVATE_WK(1, status);
    LG_COLOURS(10, 9, 9, colours, status);
    // The log still holds the one entry from before the window was deactivated.
    EXPECT_EQ(fake_x11_log.size(), 1u);
}

// A window operation that fails sets the routine's status and position and
// the remaining workstations are still visited.
struct FailCase {
    // Used twice: as the name of the operation to fail and as the start of the log entries counted
    // as visits.
    const char* op;
    // A plain function pointer, so the lambdas cannot capture; they use file constants, their own
    // locals and the status passed in.
    void (*call)(int32_t&);
    int32_t status;
    const char* position;
};

TEST_F(RoutingTest, WindowFailuresSetStatusAndPosition) {
    // Attribute cases need a value different from the one in force, such as line colour 5 against
    // the initial 1; an unchanged value is not sent, and the driver could not fail.
    const FailCase cases[] = {
        {"PL", [](int32_t& s) { LG_POLYLINE(3, SX, SY, s); }, LG_BASE + 1, "Function LG_X11_PL V0.2"},
        {"FA", [](int32_t& s) { LG_FILLAREA(3, SX, SY, s); }, LG_BASE + 1, "Function LG_FILLAREA V0.3"},
        {"CLEAR", [](int32_t& s) { LG_CLEAR(s); }, LG_BASE + 9999, "Function LG_X11_CLEAR V0.1"},
        {"CELLARRAY",
         [](int32_t& s) {
             const int32_t cells[2] = {3, 4};
             LG_CELLARRAY(0.1f, 0.1f, 0.3f, 0.2f, 2, 1, cells, s);
         },
         LG_BASE + 1, "Function LG_X11_CELLARRAY V1.0"},
        {"LINECOLOUR", [](int32_t& s) { LG_LINECOLOUR(5, s); }, LG_BASE + 1, "Subroutine LG_X11_LINECOLOUR V0.4"},
        {"LINESTYLE", [](int32_t& s) { LG_LINESTYLE(3, s); }, LG_BASE + 1, "Subroutine LG_LINESTYLE V0.2"},
        {"LINEWIDTH", [](int32_t& s) { LG_LINEWIDTH(3.0f, s); }, LG_BASE + 1, "Subroutine LG_LINEWIDTH V0.2"},
        {"FILLCOLOUR", [](int32_t& s) { LG_FILLCOLOUR(5, s); }, LG_BASE + 1, "Function LG_FILLCOLOUR V0.4"},
        {"TEXTFONT", [](int32_t& s) { LG_TEXTFONT(2, s); }, LG_BASE + 1, "Subroutine LG_X11_TEXTFONT V0.2"},
        {"TEXTCOLOUR", [](int32_t& s) { LG_TEXTCOLOUR(5, s); }, LG_BASE + 1, "Function LG_X11_TEXTCOLOUR V0.3"},
        {"TEXTHEIGHT", [](int32_t& s) { LG_TEXTHEIGHT(0.5f, s); }, LG_BASE + 9999,
         "Subroutine LG_X11_TEXTHEIGHT V0.3"},
        {"TEXTANGLE", [](int32_t& s) { LG_TEXTANGLE(45.0f, s); }, LG_BASE + 1002, "Subroutine LG_X11_TEXTANGLE V0.3"},
        {"TEXTALIGNMENT", [](int32_t& s) { LG_TEXTALIGNMENT(1, 1, s); }, LG_BASE + 9999,
         "Subroutine LG_X11_TEXTALIGNMENT V0.3"},
        {"TRANSFORM", [](int32_t& s) { LG_VIEWPORT(0, 0, 0.5f, 0.5f, s); }, LG_BASE + 1, "Function LG_VIEWPORT V0.2"},
        {"CLIP", [](int32_t& s) { LG_CLIP(true, s); }, LG_BASE + 1, "Function LG_CLIP V0.1"},
        {"COLOURMAP",
         [](int32_t& s) {
             float c[1][3] = {{0, 0, 0}};
             LG_COLOURS(1, 0, 0, c, s);
         },
         LG_BASE + 1, "Subroutine LG_COLOURS V0.1"},
    };
    for (const FailCase& c : cases) {
        SCOPED_TRACE(c.op);
        // Each case starts from a freshly opened kernel and a reset recorder, so entries and log
        // lines of the case before do not count.
        ST_DEF_SYSTEM(status);
        LG_OPEN(0, status);
        fake_x11_reset();
        LG_OPEN_WK(1, 0, LG_TYPE_WINDOW_PORTRAIT, status);
        LG_OPEN_WK(3, 0, LG_TYPE_WINDOW_PORTRAIT, status);  // a second entry on the same window
        LG_ACTIVATE_WK(1, status);
        LG_ACTIVATE_WK(3, status);
        fake_x11_log.clear();
        // Armed only after both openings, because opening a window itself sends operations such as
        // COLOURMAP, TRANSFORM and LINECOLOUR, which would then fail too early.
        fake_x11_fail.insert(c.op);
        c.call(status);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(ST_DBPOSITION.str(), c.position);
        // Both entries were visited.
        int32_t visits = 0;
        // Matches the start of the entry, since arguments follow the name. Two visits show that
        // the failure at the first entry did not end the loop over the table.
        for (const auto& e : fake_x11_log) visits += e.rfind(c.op, 0) == 0;
        EXPECT_EQ(visits, 2);
        // The assignment yields status itself, so the expected error is cleared and the same
        // variable is passed by reference in one step.
        LG_CLOSE_WK(1, status = ST_GOOD_STATUS);
        LG_CLOSE_WK(3, status);
    }
}

TEST_F(RoutingTest, EventInputOnTheWindow) {
    LG_OPEN_WK(1, 0, LG_TYPE_WINDOW_PORTRAIT, status);
    Text<20> line("old");
    int32_t event = 99, event_wk = 0;
    float x = -5, y = -5;

    // Nothing pending: event -1, the earlier text kept when editing it.
    LG_INP_EVENT(1, 10, true, "Name:   ", true, 0, 0, 1, 1, event, event_wk, line, x, y, status);
    EXPECT_EQ(event, -1);
    EXPECT_EQ(event_wk, 1);
    EXPECT_EQ(std::string(line.view()), "old                 ");
    // The prompt reaches the driver without its trailing blanks, as 5 characters; likewise the
    // 20-character line is reported as 3 used.
    EXPECT_EQ(fake_x11_event_args.prompt, "Name:");
    EXPECT_EQ(fake_x11_event_args.prompt_length, 5);
    EXPECT_EQ(fake_x11_event_args.used_length, 3);
    // With no event pending, the coordinates keep the values they had before the call.
    EXPECT_EQ(x, -5.0f);

    // Typed "abc" and Return on a fresh line.
    fake_x11_input.event = 2;
    fake_x11_input.typed = "abc";
    LG_INP_EVENT(1, 0, false, "", false, 0, 0, 1, 1, event, event_wk, line, x, y, status);
    EXPECT_EQ(event, 2);
    EXPECT_EQ(std::string(line.view()), "abc                 ");
    EXPECT_EQ(fake_x11_event_args.prompt, "");

    // A button press: page coordinates, unconverted.
    LG_DATAWINDOW(0, 0, 10, 20, status);
    fake_x11_input = {0, 0.35f, 0.5f, ""};
    LG_INP_EVENT(1, 0, false, "", false, 0, 0, 1, 1, event, event_wk, line, x, y, status);
    EXPECT_EQ(event, 0);
    EXPECT_FLOAT_EQ(x, 0.35f);
    EXPECT_FLOAT_EQ(y, 0.5f);
    EXPECT_EQ(status, ST_GOOD_STATUS);

    fake_x11_fail.insert("EVENT");
    std::string out = capture_stdout(
        [&] { LG_INP_EVENT(1, 0, false, "", false, 0, 0, 1, 1, event, event_wk, line, x, y, status); });
    // A failed input gives a warning and leaves status good, unlike the failed drawing operations
    // above.
    EXPECT_EQ(out, "WARNING: String not successfully input from X-11 workstation\n");
    EXPECT_EQ(status, ST_GOOD_STATUS);
}

TEST_F(RoutingTest, CoordinateInputIsConvertedToWorld) {
    LG_OPEN_WK(1, 0, LG_TYPE_WINDOW_PORTRAIT, status);
    LG_DATAWINDOW(0, 0, 10, 20, status);
    LG_VIEWPORT(0.1f, 0.2f, 0.5f, 0.6f, status);
    fake_x11_input = {0, 0.3f, 0.6f, ""};
    int32_t event = 99;
    float x = 0, y = 0;
    LG_INP_COORDINATE(1, 0, event, x, y, status);
    EXPECT_EQ(event, 0);
    // The page point is taken relative to the viewport and scaled to the data window: x = (0.3 -
    // 0.1) / 0.4 * 10 = 5 and y = (0.6 - 0.2) / 0.4 * 20 = 20, the upper edge.
    EXPECT_NEAR(x, 5.0f, 1e-5);
    EXPECT_NEAR(y, 20.0f, 1e-5);
    // A redraw request leaves x and y alone.
    fake_x11_input = {1, 0.9f, 0.9f, ""};
    LG_INP_COORDINATE(1, 1, event, x, y, status);
    EXPECT_EQ(event, 1);
    // Converting the new point (0.9, 0.9) would have given x = 20, so 5 shows that the earlier
    // value was kept.
    EXPECT_NEAR(x, 5.0f, 1e-5);
    fake_x11_fail.insert("COORDINATE");
    std::string out = capture_stdout([&] { LG_INP_COORDINATE(1, 0, event, x, y, status); });
    EXPECT_EQ(out, "WARNING: Coordinate not successfully input from X-11 workstation\n");
    EXPECT_EQ(status, ST_GOOD_STATUS);
}

TEST_F(RoutingTest, UpdateRequestsAndTextWidth) {
    open_both();
    std::string out = capture_stdout([&] {
        // Only the window request succeeds, and silently. The PostScript entry and the unknown
        // number 8 are answered with messages alone; status is still good at the end of the test.
        LG_SET_UPDATE(1, status);
        LG_SET_UPDATE(2, status);
        LG_SET_UPDATE(8, status);
    });
    EXPECT_EQ(out,
              "WARNING: SET UPDATE is not possible on a Postscript device\n"
              "ERROR: Workstation ID is unknown (LG_SET_UPDATE)\n");
    fake_x11_fail.insert("SET_UPDATE");
    out = capture_stdout([&] { LG_SET_UPDATE(1, status); });
    EXPECT_EQ(out, "WARNING: SET UPDATE wasnot successful for X-11 workstation\n");
    // Starts at -1, which no text width can be, so a call that set nothing would be noticed.
    float width = -1;
    LG_INQ_TEXTWIDTH(4, "abcdef", width, status);
    EXPECT_FLOAT_EQ(width, 0.04f);
    EXPECT_EQ(status, ST_GOOD_STATUS);
}

}  // namespace
