// Attribute validation and de-duplication, and the colour table: the
// default table, the nearest-colour search and loading colours.
#include <cmath>

#include "support/lg_test_util.h"

using lgtest::capture_stdout;
using lgtest::KernelTest;
using lgtest::PS_UNIT;

namespace {

// Drives the attribute and colour calls through one shared status and checks them in the LG_DB_
// records, in text captured from stdout and in the lines a PostScript file receives. Tests that
// look at the file call open_ps first, which leaves workstation 2 active, then set attributes, and
// call body last because it finishes the file. The colour tests need no workstation: they read
// LG_DB_COLOURS.table directly or search it with LG_BESTCOLOUR, after setting the index ranges by
// hand where the default ones do not suit.
class AttributesTest : public KernelTest {
protected:
    // An active PostScript workstation; returns the file.
    std::filesystem::path open_ps() {
        auto p = open_ps_file();
        LG_OPEN_WK(2, PS_UNIT, LG_TYPE_PS_PORTRAIT, status);
        LG_ACTIVATE_WK(2, status);
        return p;
    }
    // Lines written after the prologue.
    std::vector<std::string> body(const std::filesystem::path& p) {
        auto lines = finish_ps_file(p);
        auto it = std::find(lines.begin(), lines.end(), "% End of prologue");
        // Skips the marker and the one line after it, so both must be in the file. What is left is
        // what the test itself caused to be written.
        return std::vector<std::string>(it + 2, lines.end());
    }
};

// One refused call and the three traces it must leave: status, recorded position and stdout text.
// The call is a plain function pointer, so its lambda cannot capture and gets status as an
// argument.
struct InvalidCase {
    const char* name;
    void (*call)(int32_t&);
    int32_t status;
    const char* position;
    const char* output;
};

TEST_F(AttributesTest, InvalidValuesAreRefusedAndKeepTheHeldValue) {
    // The padding is part of the match: the fill messages right-align the number in 11 characters
    // after the equals sign, the font and text colour messages in 7.
    const InvalidCase cases[] = {
        {"line colour -2", [](int32_t& s) { LG_LINECOLOUR(-2, s); }, LG_BASE + 17, "Subroutine LG_LINECOLOUR V0.4",
         ""},
        {"line colour 257", [](int32_t& s) { LG_LINECOLOUR(257, s); }, LG_BASE + 17,
         "Subroutine LG_LINECOLOUR V0.4", ""},
        {"line style 5", [](int32_t& s) { LG_LINESTYLE(5, s); }, LG_BASE + 17, "Subroutine LG_LINESTYLE V0.2", ""},
        {"fill colour 256", [](int32_t& s) { LG_FILLCOLOUR(256, s); }, LG_BASE + 17,
         "Subroutine LG_FILLCOLOUR V0.4", "Error: colour_index =        256\n"},
        {"fill colour -1", [](int32_t& s) { LG_FILLCOLOUR(-1, s); }, LG_BASE + 17, "Subroutine LG_FILLCOLOUR V0.4",
         "Error: colour_index =         -1\n"},
        {"font 3", [](int32_t& s) { LG_TEXTFONT(3, s); }, LG_BASE + 17, "Subroutine LG_TEXTFONT V0.2",
         "font_index =      3\n"},
        {"text colour 300", [](int32_t& s) { LG_TEXTCOLOUR(300, s); }, LG_BASE + 17,
         "Subroutine LG_TEXTCOLOUR V0.3", "colour_index =    300\n"},
        {"text height 0", [](int32_t& s) { LG_TEXTHEIGHT(0.0f, s); }, LG_BASE + 21, "Subroutine LG_TEXTHEIGHT V0.3",
         ""},
        {"text height -1", [](int32_t& s) { LG_TEXTHEIGHT(-1.0f, s); }, LG_BASE + 21,
         "Subroutine LG_TEXTHEIGHT V0.3", ""},
    };
    auto p = open_ps();
    // Copies of both records, taken before the first refused call, to compare with after the last.
    const LgDbRastermode raster = LG_DB_RASTERMODE;
    const LgDbTextatts text = LG_DB_TEXTATTS;
    for (const InvalidCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh status, so the error of the case before cannot be taken
        // for its own.
        ST_DEF_SYSTEM(status);
        std::string out = capture_stdout([&] { c.call(status); });
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(ST_DBPOSITION.str(), c.position);
        EXPECT_EQ(out, c.output);
    }
    // Comparing whole records bytewise also catches a change to a field that no case names.
    EXPECT_EQ(std::memcmp(&raster, &LG_DB_RASTERMODE, sizeof raster), 0);
    EXPECT_EQ(std::memcmp(&text, &LG_DB_TEXTATTS, sizeof text), 0);
    // The last case leaves LG_BASE + 21 behind; it is cleared before body finishes the file.
    status = ST_GOOD_STATUS;
    EXPECT_TRUE(body(p).empty());
}

TEST_F(AttributesTest, PostScriptReceivesEachChangeOnce) {
    auto p = open_ps();
    // Index 43 is red with the default ranges (m = 41).
    LG_LINECOLOUR(43, status);
    // The repeat asks for the value already held, so it must add no second "pc" line. The pairs
    // below work the same way.
    LG_LINECOLOUR(43, status);
    LG_FILLCOLOUR(44, status);
    LG_FILLCOLOUR(44, status);
    LG_TEXTFONT(2, status);
    LG_TEXTFONT(2, status);
    LG_TEXTHEIGHT(0.02f, status);
    LG_TEXTHEIGHT(0.02f, status);
    LG_LINEWIDTH(1.0f, status);  // initial value: nothing written
    LG_LINESTYLE(1, status);     // initial value
    LG_TEXTCOLOUR(1, status);    // initial value (black, as a new window's)
    EXPECT_EQ(status, ST_GOOD_STATUS);
    // The font chosen before any height keeps the file's first size.
    const std::vector<std::string> expected = {"1 0 0 pc", "0 1 0 fc", "131 2 tf", "157 2 tf"};
    // Eleven calls leave four lines, in call order. The sizes fit a scale of 7871: the initial
    // height 0.0166667 gives 131.18, cut to 131, and 0.02 gives 157.42, cut to 157.
    EXPECT_EQ(body(p), expected);
    EXPECT_EQ(LG_DB_TEXTATTS.ps_size, 157);
}

TEST_F(AttributesTest, DefaultTableWithNarrowRanges) {
    // m = 41, image 49 to 250: the fixed colours from 41, the spectrum from 49.
    const float fixed[8][3] = {{0, 0, 0}, {1, 1, 1}, {1, 0, 0}, {0, 1, 0},
                               {0, 0, 1}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}};
    // The table is checked as the fixture left it. Row i of the list belongs at index 41 + i, so
    // red (i = 2) is at 43.
    for (int i = 0; i < 8; ++i)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(LG_DB_COLOURS.table[41 + i][c], fixed[i][c]) << i;
    // Indices on both sides of the range 41 to 250 stay zero.
    for (int i : {0, 1, 40, 251, 255})
        for (int c = 0; c < 3; ++c) EXPECT_EQ(LG_DB_COLOURS.table[i][c], 0.0f) << i;
    // Last image index: the last spectrum entry, white.
    for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(LG_DB_COLOURS.table[250][c], 1.0f);
}

TEST_F(AttributesTest, DefaultTableSpectrumWithWindowRanges) {
    // The ranges must be set before LG_DEF_COLOURS, which lays out the table from them.
    LG_DB_COLOURS.min_colour = 1;
    LG_DB_COLOURS.max_colour = 255;
    LG_DB_COLOURS.min_image = 9;
    LG_DB_COLOURS.max_image = 255;
    LG_DEF_COLOURS(status);
    // n = 247. Index 9: j = 1, p = 1 + 12/246: mostly black, a little dark blue.
    const float p9 = 1.0f + 12.0f / 246.0f;
    // p is 12/246 = 0.0488 of the way from entry 1 to entry 2, so blue is 0.0488 * 0.6, about
    // 0.029.
    EXPECT_FLOAT_EQ(LG_DB_COLOURS.table[9][2], (p9 - 1.0f) * 0.6f);
    EXPECT_FLOAT_EQ(LG_DB_COLOURS.table[9][0], 0.0f);
    // Index 255: j = 246, the white end.
    for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(LG_DB_COLOURS.table[255][c], 1.0f);
    // i = 124 (index 132): j = round(246 * 124 / 247) = 123, p = 7 exactly: entry 7.
    EXPECT_FLOAT_EQ(LG_DB_COLOURS.table[132][0], 1.0f);
    // 246 * 124 / 247 = 123.498 rounds to 123 and 1 + 12 * 123 / 246 = 7. A whole p means no
    // blending, so the components are those of entry 7.
    EXPECT_FLOAT_EQ(LG_DB_COLOURS.table[132][1], 1.0f);
    EXPECT_FLOAT_EQ(LG_DB_COLOURS.table[132][2], 0.475f);
    // The fixed colours stay below the image range.
    EXPECT_EQ(LG_DB_COLOURS.table[3][0], 1.0f);
    // m is 1 here: red is at 1 + 2 = 3 and cyan at 1 + 7 = 8, just below the first image index 9.
    EXPECT_EQ(LG_DB_COLOURS.table[8][1], 1.0f);
}

TEST_F(AttributesTest, BestColourPrefersLowerIndexOnTies) {
    int32_t index = -7;
    struct Case {
        float r, g, b;
        int32_t index;
    };
    const Case cases[] = {
        {1, 1, 1, 42},     // white at m + 1 beats the spectrum's white at 250
        {0, 0, 0, 41},     // black at m beats the spectrum's black
        {0.9f, 0.1f, 0.05f, 43},  // nearest is red
        {0, 0.95f, 0.9f, 48},     // cyan
    };
    for (const Case& c : cases) {
        LG_BESTCOLOUR(c.r, c.g, c.b, index, status);
        EXPECT_EQ(index, c.index) << c.r << " " << c.g << " " << c.b;
    }
    // An empty range leaves the index unchanged.
    LG_DB_COLOURS.min_colour = 10;
    LG_DB_COLOURS.max_colour = 9;
    // The loop left 48 in index; a value no search can return shows that the call did not write
    // it.
    index = -7;
    LG_BESTCOLOUR(1, 1, 1, index, status);
    EXPECT_EQ(index, -7);
    EXPECT_EQ(status, ST_GOOD_STATUS);
}

TEST_F(AttributesTest, LoadingColours) {
    // Zero except for two cells, which shows that row i of the caller's array lands in row i of
    // the table and that the last index, 6, is included.
    float colours[256][3] = {};
    colours[5][0] = 0.25f;
    colours[6][1] = 0.75f;
    LG_COLOURS(256, 5, 6, colours, status);
    EXPECT_EQ(status, ST_GOOD_STATUS);
    EXPECT_EQ(LG_DB_COLOURS.table[5][0], 0.25f);
    EXPECT_EQ(LG_DB_COLOURS.table[6][1], 0.75f);

    struct Case {
        int32_t max, first, last, status;
    };
    // The size is judged before the range: 0, 0, 0 also breaks the range rule but expects LG_BASE
    // + 2. With size 10 the last usable index is 9. The size of 300 is larger than the real array,
    // so that case must be refused before anything is read.
    const Case bad[] = {
        {0, 0, 0, LG_BASE + 2},   {256, 5, 4, LG_BASE + 17}, {256, -1, 4, LG_BASE + 17},
        {10, 5, 10, LG_BASE + 17},  // beyond the caller's array
        {300, 5, 256, LG_BASE + 17},  // beyond the table
    };
    for (const Case& c : bad) {
        ST_DEF_SYSTEM(status);
        LG_COLOURS(c.max, c.first, c.last, colours, status);
        EXPECT_EQ(status, c.status) << c.max << " " << c.first << " " << c.last;
        EXPECT_EQ(ST_DBPOSITION.str(), "Subroutine LG_COLOURS V0.1");
    }
}

TEST_F(AttributesTest, InquiriesAndClosedKernel) {
    int32_t first = 0, last = 0, font = 0;
    LG_INQ_IMAGERANGE(first, last, status);
    EXPECT_EQ(first, 49);
    EXPECT_EQ(last, 250);
    LG_TEXTFONT(2, status);
    LG_INQ_TEXTFONT(font, status);
    EXPECT_EQ(font, 2);
    LG_SET_COLOURINDICES(50, 60, status);
    EXPECT_EQ(LG_DB_COLOURS.image_count1, 50);
    EXPECT_EQ(LG_DB_COLOURS.image_count2, 60);
    LG_CLOSE(status);
    // The results above are overwritten with -1, so that an inquiry on the closed kernel that
    // still wrote 49, 250 or 2 would be noticed.
    first = last = font = -1;
    float width = -1;
    std::string out = capture_stdout([&] {
        LG_INQ_IMAGERANGE(first, last, status);
        LG_INQ_TEXTFONT(font, status);
        LG_SET_COLOURINDICES(1, 2, status);
        LG_INQ_TEXTWIDTH(3, "abc", width, status);
    });
    EXPECT_EQ(out,
              "ERROR: Duvov Uzedivoz system is not open (LG_INQ_IMAGERANGE)\n"
              "ERROR: Duvov Uzedivoz system is not open (LG_INQ_TEXTFONT)\n"
              "ERROR: Duvov Uzedivoz system is not open (LG_SET_COLOURINDICES)\n"
              "ERROR: Duvov Uzedivoz system is not open (LG_INQ_TEXTWIDTH)\n");
    EXPECT_EQ(first, -1);
    EXPECT_EQ(font, -1);
    EXPECT_EQ(width, -1.0f);
    // Still 50 and not 1: the setter is refused after closing too. A closed kernel is reported by
    // the printed line alone, and status stays good.
    EXPECT_EQ(LG_DB_COLOURS.image_count1, 50);
    EXPECT_EQ(status, ST_GOOD_STATUS);
}

}  // namespace
