// Kernel system state and the workstation table, with PostScript
// workstations and a window driver that cannot open a window.
#include "support/lg_test_util.h"

using lgtest::capture_stdout;
using lgtest::KernelTest;
using lgtest::PS_UNIT;

namespace {

// Opens, activates and closes workstations and checks the entry arrays in LG_DB_SYSTEM, the device
// counts in LG_DB_OPENWK and the printed messages. Entries and devices are counted apart: several
// PostScript entries can share one file, which then counts as one device until its last entry is
// closed. A refusal shows up as an error status with a recorded position, as a printed line with a
// good status, or as both, so the tests check status and text side by side. The fixture has
// already opened the kernel when a test starts.
class SystemTest : public KernelTest {};

TEST_F(SystemTest, OpenSetsInitialState) {
    EXPECT_EQ(LG_DB_SYSTEM.system_open, 1);
    EXPECT_EQ(LG_DB_SYSTEM.num_entries, 0);
    EXPECT_EQ(LG_DB_OPENWK.num_window, 0);
    EXPECT_EQ(LG_DB_OPENWK.num_ps, 0);
    const LgDbTransform& t = LG_DB_TRANSFORM;
    // Three rectangles in the order x min, y min, x max, y max: world window, viewport and clip
    // window, all starting as the portrait page.
    const float expected[12] = {0, 0, 0.7071f, 1, 0, 0, 0.7071f, 1, 0, 0, 0.7071f, 1};
    const float got[12] = {t.x_min_wc, t.y_min_wc, t.x_max_wc, t.y_max_wc, t.x_min_vp, t.y_min_vp,
                           t.x_max_vp, t.y_max_vp, t.x_min_clip, t.y_min_clip, t.x_max_clip, t.y_max_clip};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(got[i], expected[i]) << i;
    // Not a "WIN" system: the narrower ranges.
    EXPECT_EQ(LG_DB_COLOURS.min_colour, 41);
    EXPECT_EQ(LG_DB_COLOURS.max_colour, 250);
    // The eight fixed colours take 41 to 48, so the image range starts at 41 + 8 = 49.
    EXPECT_EQ(LG_DB_COLOURS.min_image, 49);
    EXPECT_EQ(LG_DB_COLOURS.max_image, 250);
    EXPECT_EQ(LG_DB_COLOURS.image_count1, 108);
    EXPECT_EQ(LG_DB_COLOURS.image_count2, 256);
    EXPECT_EQ(LG_DB_RASTERMODE.line_colour, 1);
    EXPECT_EQ(LG_DB_RASTERMODE.line_style, 1);
    EXPECT_EQ(LG_DB_RASTERMODE.line_width, 1.0f);
    EXPECT_EQ(LG_DB_RASTERMODE.fill_colour, 2);
    EXPECT_EQ(LG_DB_TEXTATTS.font, 1);
    // The text attributes a new window starts with.
    EXPECT_EQ(LG_DB_TEXTATTS.colour, 1);
    EXPECT_EQ(LG_DB_TEXTATTS.height, 0.0166667f);
    EXPECT_EQ(LG_DB_TEXTATTS.angle, 0.0f);
}

TEST_F(SystemTest, OpenWithOptionFailsAndKeepsState) {
    open_ps_file();
    // An entry is made first, so that a kernel reset by the refused LG_OPEN would show as a lost
    // entry.
    LG_OPEN_WK(3, PS_UNIT, LG_TYPE_PS_PORTRAIT, status);
    LG_OPEN(1, status);
    EXPECT_EQ(status, LG_BASE + 17);
    EXPECT_EQ(ST_DBPOSITION.str(), "Subroutine LG_OPEN V0.9");
    EXPECT_EQ(LG_DB_SYSTEM.num_entries, 1);
    EXPECT_EQ(LG_DB_SYSTEM.wk_id[0], 3);
}

TEST_F(SystemTest, WindowThatCannotOpenIsNotEntered) {
    unsetenv("DISPLAY");  // no window system to open a window on
    std::string out = capture_stdout([&] { LG_OPEN_WK(1, 0, LG_TYPE_WINDOW_PORTRAIT, status); });
    // Searched for rather than compared whole, as other text may be printed around it.
    EXPECT_NE(out.find("WARNING: X-11 workstation not opened successfully (LG_OPEN_WK)\n"), std::string::npos);
    EXPECT_EQ(status, LG_BASE + 2001);
    // The position names the window driver's routine, not LG_OPEN_WK, which shows where the error
    // was set.
    EXPECT_EQ(ST_DBPOSITION.str(), "Subroutine LG_X11_OPEN V0.7");
    EXPECT_EQ(LG_DB_SYSTEM.num_entries, 0);
    EXPECT_EQ(LG_DB_OPENWK.num_window, 0);
}

// Calls that warn or fail without entering a workstation.
struct OpenCase {
    const char* name;
    int32_t wk_id;
    int32_t type;
    bool close_kernel;
    int32_t status;
    const char* message;
};

TEST_F(SystemTest, OpenWorkstationRefusals) {
    // Bad identifiers set an error status and print nothing; an unknown type and a closed kernel
    // print a warning and leave status good.
    const OpenCase cases[] = {
        {"id zero", 0, 21, false, LG_BASE + 17, ""},
        {"negative id", -4, 21, false, LG_BASE + 17, ""},
        {"unknown type", 5, 13, false, ST_GOOD_STATUS, "WARNING: Unknown graphics device type (LG_OPEN_WK)\n"},
        {"kernel closed", 5, 21, true, ST_GOOD_STATUS, "WARNING: Duvov Uzedivoz system is not open (LG_OPEN_WK)\n"},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.name);
        ST_DEF_SYSTEM(status);
        LG_OPEN(0, status);
        // Closed outside the capture, so that text from LG_CLOSE cannot mix with the message under
        // test.
        if (c.close_kernel) LG_CLOSE(status);
        std::string out = capture_stdout([&] { LG_OPEN_WK(c.wk_id, PS_UNIT, c.type, status); });
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(out, c.message);
        EXPECT_EQ(LG_DB_SYSTEM.num_entries, 0);
        EXPECT_EQ(LG_DB_OPENWK.num_ps, 0);
    }
}

TEST_F(SystemTest, SameIdentifierTwiceGivesOneEntry) {
    open_ps_file();
    LG_OPEN_WK(2, PS_UNIT, LG_TYPE_PS_PORTRAIT, status);
    std::string out = capture_stdout([&] { LG_OPEN_WK(2, PS_UNIT, LG_TYPE_PS_LANDSCAPE, status); });
    EXPECT_EQ(out, "WARNING: Workstation already open (LG_OPEN_WK)\n");
    EXPECT_EQ(status, ST_GOOD_STATUS);
    EXPECT_EQ(LG_DB_SYSTEM.num_entries, 1);
    // Still portrait: the second call, which asked for landscape, did not overwrite the entry.
    EXPECT_EQ(LG_DB_SYSTEM.wk_type[0], LG_TYPE_PS_PORTRAIT);
}

TEST_F(SystemTest, SecondPostScriptSharesTheFileAndEleventhIsRefused) {
    auto path = open_ps_file();
    LG_OPEN_WK(1, PS_UNIT, LG_TYPE_PS_PORTRAIT, status);
    std::string out = capture_stdout([&] {
        // Identifiers 2 to 10 ask for unit 99, yet they are entered and share the file that is
        // already open, with a warning.
        for (int32_t id = 2; id <= 10; ++id) LG_OPEN_WK(id, 99, LG_TYPE_PS_LANDSCAPE, status);
    });
    EXPECT_EQ(status, ST_GOOD_STATUS);
    EXPECT_NE(out.find("WARNING: Maximum number of PostScript workstations are already open (LG_OPEN_WK)\n"),
              std::string::npos);
    EXPECT_EQ(LG_DB_SYSTEM.num_entries, 10);
    // Ten entries, but one PostScript device.
    EXPECT_EQ(LG_DB_OPENWK.num_ps, 1);
    // The later entries keep their own type and landscape extents.
    EXPECT_EQ(LG_DB_SYSTEM.wk_type[9], LG_TYPE_PS_LANDSCAPE);
    EXPECT_EQ(LG_DB_SYSTEM.wk_max_x[9], 1.0f);
    EXPECT_EQ(LG_DB_SYSTEM.wk_max_y[9], LG_SHORT_SIDE);

    // The table holds ten entries. One more gets both a warning and an error status, unlike the
    // shared PostScript opens above, which only warn.
    out = capture_stdout([&] { LG_OPEN_WK(11, PS_UNIT, LG_TYPE_PS_PORTRAIT, status); });
    EXPECT_EQ(out, "WARNING: Maximum number of workstations are already open (LG_OPEN_WK)\n");
    EXPECT_EQ(status, LG_BASE + 2002);
    EXPECT_EQ(ST_DBPOSITION.str(), "Subroutine LG_OPEN_WK V0.7");
    EXPECT_EQ(LG_DB_SYSTEM.num_entries, 10);

    // Only one prologue reached the file.
    auto lines = finish_ps_file(path);
    int prologues = 0;
    // The comparison adds 1 for each header line and 0 for any other.
    for (const auto& l : lines) prologues += l == "%!PS-Adobe-2.0";
    EXPECT_EQ(prologues, 1);
}

TEST_F(SystemTest, CloseCompactsTableAndKeepsSharedFileOpen) {
    open_ps_file();
    LG_OPEN_WK(4, PS_UNIT, LG_TYPE_PS_PORTRAIT, status);
    // Captured only to keep the sharing warning out of the test output.
    capture_stdout([&] { LG_OPEN_WK(7, PS_UNIT, LG_TYPE_PS_LANDSCAPE, status); });
    // Activated so that the two entries differ in state, and the move below can be seen to carry
    // the state along.
    LG_ACTIVATE_WK(7, status);
    LG_CLOSE_WK(4, status);
    EXPECT_EQ(status, ST_GOOD_STATUS);
    ASSERT_EQ(LG_DB_SYSTEM.num_entries, 1);
    // Closing entry 4 moves entry 7 from slot 1 to slot 0 with its type, class, state and extents;
    // the slot it leaves is marked free. Code that keeps a slot number across LG_CLOSE_WK would
    // therefore point at the wrong entry.
    EXPECT_EQ(LG_DB_SYSTEM.wk_id[0], 7);
    EXPECT_EQ(LG_DB_SYSTEM.wk_type[0], LG_TYPE_PS_LANDSCAPE);
    EXPECT_EQ(LG_DB_SYSTEM.wk_class[0], LG_CLASS_PS);
    EXPECT_EQ(LG_DB_SYSTEM.wk_state[0], LG_WK_ACTIVE);
    EXPECT_EQ(LG_DB_SYSTEM.wk_max_x[0], 1.0f);
    EXPECT_EQ(LG_DB_SYSTEM.wk_state[1], LG_WK_FREE);
    // Entry 7 still writes to the file, so the device stays counted.
    EXPECT_EQ(LG_DB_OPENWK.num_ps, 1);
    LG_CLOSE_WK(7, status);
    EXPECT_EQ(LG_DB_SYSTEM.num_entries, 0);
    // The count drops to zero when the last entry using the file is closed.
    EXPECT_EQ(LG_DB_OPENWK.num_ps, 0);

    std::string out = capture_stdout([&] { LG_CLOSE_WK(7, status); });
    EXPECT_EQ(out, "ERROR: Workstation ID is unknown (LG_CLOSE_WK)\n");
    EXPECT_EQ(status, ST_GOOD_STATUS);
    // Zero is an invalid identifier and sets status, whereas 7 above was valid but no longer in
    // the table and only printed a line.
    LG_CLOSE_WK(0, status);
    EXPECT_EQ(status, LG_BASE + 17);
    EXPECT_EQ(ST_DBPOSITION.str(), "Subroutine LG_CLOSE_WK V0.2");
}

TEST_F(SystemTest, ActivationStatesAndWarnings) {
    open_ps_file();
    LG_OPEN_WK(2, PS_UNIT, LG_TYPE_PS_PORTRAIT, status);
    EXPECT_EQ(LG_DB_SYSTEM.wk_state[0], LG_WK_OPEN);
    struct Step {
        bool activate;
        int32_t wk_id;
        int32_t state_after;
        const char* message;
    };
    // The steps form one sequence: each starts from the state the one before left, so their order
    // matters. The steps for identifier 9 check that workstation 2 stays as it was.
    const Step steps[] = {
        {true, 2, LG_WK_ACTIVE, ""},
        {true, 2, LG_WK_ACTIVE, "WARNING: Workstation is already active (LG_ACTIVATE_WK)\n"},
        {false, 2, LG_WK_OPEN, ""},
        {false, 2, LG_WK_OPEN, "WARNING: Workstation is not active (LG_DEACTIVATE_WK)\n"},
        {true, 9, LG_WK_OPEN, "ERROR: Workstation ID is unknown (LG_ACTIVATE_WK)\n"},
        {false, 9, LG_WK_OPEN, "ERROR: Workstation ID is unknown (LG_DEACTIVATE_WK)\n"},
    };
    for (const Step& s : steps) {
        std::string out = capture_stdout([&] {
            if (s.activate)
                LG_ACTIVATE_WK(s.wk_id, status);
            else
                LG_DEACTIVATE_WK(s.wk_id, status);
        });
        EXPECT_EQ(out, s.message);
        EXPECT_EQ(status, ST_GOOD_STATUS);
        EXPECT_EQ(LG_DB_SYSTEM.wk_state[0], s.state_after);
    }
    LG_DEACTIVATE_WK(-1, status);
    EXPECT_EQ(status, LG_BASE + 17);
    EXPECT_EQ(ST_DBPOSITION.str(), "Subroutine LG_DEACTIVATE_WK V0.1");
}

TEST_F(SystemTest, CloseTwiceWarns) {
    LG_CLOSE(status);
    EXPECT_EQ(LG_DB_SYSTEM.system_open, 0);
    // Closing a closed kernel is only a warning; status stays good.
    std::string out = capture_stdout([&] { LG_CLOSE(status); });
    EXPECT_EQ(out, "WARNING: Duvov Uzedivoz system is already closed ! (LG_CLOSE)\n");
    EXPECT_EQ(status, ST_GOOD_STATUS);
}

TEST_F(SystemTest, BadStatusOnEntryOnlyRecordsPosition) {
    status = LG_BASE + 1;
    // Blanked so that the position found afterwards must come from this call.
    ST_DBPOSITION.blank();
    LG_OPEN_WK(1, PS_UNIT, LG_TYPE_PS_PORTRAIT, status);
    EXPECT_EQ(status, LG_BASE + 1);
    EXPECT_EQ(ST_DBPOSITION.str(), "Subroutine LG_OPEN_WK V0.7");
    // The arguments are valid, so it is the bad status on entry alone that stops the workstation
    // from being entered.
    EXPECT_EQ(LG_DB_SYSTEM.num_entries, 0);
}

}  // namespace
