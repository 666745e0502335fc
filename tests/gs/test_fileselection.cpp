// File-selection pieces that need no window: the layout of one list (columns,
// scroll bars, lines per page), the whole widget's layout, completion of a
// typed beginning, the help text's size, and PostScript copies of the widget
// rendered by ghostscript.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gs/gs.h"
#include "io/io.h"
#include "lg/lg.h"
#include "support/ps_check.h"

namespace {

namespace fs = std::filesystem;

// A name list packed as the listing routines pack it, all marked, in list order.
struct NameList {
    std::vector<int32_t> pos;
    std::string buffer;
    std::vector<int32_t> order;
    std::vector<char> marks;  // bool storage
    int32_t n = 0;

    explicit NameList(const std::vector<std::string>& names) {
        int32_t p = 1;
        for (const auto& s : names) {
            pos.push_back(p);
            buffer += s;
            p += static_cast<int32_t>(s.size());
        }
        pos.push_back(p + 1);
        buffer += ' ';
        n = static_cast<int32_t>(names.size());
        for (int32_t k = 1; k <= n; ++k) order.push_back(k);
        if (order.empty()) order.push_back(0);
        marks.assign(names.size() + 1, 1);
    }
    const bool* sel() const { return reinterpret_cast<const bool*>(marks.data()); }
};

class ListLayout : public ::testing::Test {
protected:
    int32_t status = ST_GOOD_STATUS;
    void SetUp() override {
        ST_DEF_SYSTEM(status);
        LG_OPEN(0, status);
        GS_DEF_GRAPHICS(status);
        ASSERT_EQ(status, ST_GOOD_STATUS);
    }
    struct Out {
        int32_t per_page = 0, longest = 0;
        float box[4] = {}, h = 0, pitch = 0, vbar[4] = {}, hbar[4] = {}, mark[4] = {}, count[4] = {};
        bool vshown = false, hshown = false;
    };
    Out draw(const NameList& l, const float region[4], int32_t first_line = 1, int32_t first_char = 1) {
        Out o;
        GS_DRAW_SLIST(region, 25, 20, 0.001F, 0.001F, std::max(l.n, 1), l.n, l.pos.data(), l.buffer, l.order.data(),
                      first_line, first_char, "NO SELECTED FILES", o.per_page, o.box, o.longest, o.h, o.pitch,
                      o.vshown, o.vbar, o.hshown, o.hbar, o.mark, o.count, status);
        return o;
    }
};

std::vector<std::string> numbered(int32_t count, const std::string& stem) {
    std::vector<std::string> v;
    for (int32_t i = 1; i <= count; ++i) v.push_back(stem + std::to_string(i));
    return v;
}

TEST_F(ListLayout, ColumnsFollowTheLongestNameBetweenTwentyAndTwentyFive) {
    const float region[4] = {0.1F, 0.1F, 0.4F, 0.6F};
    struct Case {
        std::string name;
        float columns;
        bool hbar;
    } cases[] = {{"abcdefghij", 20, false},
                 {std::string(22, 'x'), 22, false},
                 {std::string(25, 'x'), 25, false},
                 {std::string(60, 'x'), 25, true}};
    for (const auto& c : cases) {
        NameList l({c.name, "a"});
        const Out o = draw(l, region);
        ASSERT_EQ(status, ST_GOOD_STATUS);
        EXPECT_FLOAT_EQ(o.h, 0.3F / c.columns * 1.7F) << c.name;
        EXPECT_FLOAT_EQ(o.pitch, 1.1F * o.h);
        EXPECT_EQ(o.hshown, c.hbar) << c.name;
        EXPECT_FALSE(o.vshown);
        EXPECT_EQ(o.longest, static_cast<int32_t>(c.name.size()));
        const float bottom = c.hbar ? 0.1F + 0.5F / 15.0F + 0.001F : 0.1F;
        EXPECT_FLOAT_EQ(o.box[1], bottom);
        EXPECT_EQ(o.per_page, static_cast<int32_t>((0.6F - bottom) / o.pitch));
        if (c.hbar) {
            EXPECT_FLOAT_EQ(o.hbar[3], 0.1F + 0.5F / 15.0F);
            EXPECT_FLOAT_EQ(o.hbar[2], 0.4F);
        }
    }
}

// A long list is laid out again for the room its vertical bar, the track
// of its position and its count line leave; with a horizontal bar too, that
// bar lies between the count line and the text.
TEST_F(ListLayout, LongListIsLaidOutAgainBesideItsVerticalBar) {
    const float region[4] = {0.1F, 0.1F, 0.4F, 0.6F};
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide);
        NameList l(numbered(100, wide ? std::string(30, 'w') : "slice_"));
        const Out o = draw(l, region);
        ASSERT_EQ(status, ST_GOOD_STATUS);
        ASSERT_TRUE(o.vshown);
        EXPECT_EQ(o.hshown, wide);
        const float bar_left = 0.4F - 0.3F / 15.0F, track_left = bar_left - 0.3F / 25.0F;
        const float xr = track_left - 0.001F;
        EXPECT_FLOAT_EQ(o.box[2], xr);
        EXPECT_FLOAT_EQ(o.h, (xr - 0.1F) / (wide ? 25.0F : 20.0F) * 1.7F);
        EXPECT_FLOAT_EQ(o.pitch, 1.2F * o.h);
        // Count line at the bottom, one pitch high, across the region.
        EXPECT_FLOAT_EQ(o.count[0], 0.1F);
        EXPECT_FLOAT_EQ(o.count[1], 0.1F);
        EXPECT_FLOAT_EQ(o.count[2], 0.4F);
        EXPECT_FLOAT_EQ(o.count[3], 0.1F + o.pitch);
        float bottom = 0.1F + o.pitch + 0.001F;
        if (wide) {
            EXPECT_FLOAT_EQ(o.hbar[1], bottom);
            EXPECT_FLOAT_EQ(o.hbar[2], xr);
            bottom += 0.5F / 15.0F + 0.001F;
        }
        EXPECT_FLOAT_EQ(o.box[1], bottom);
        const float bar[4] = {bar_left, bottom, 0.4F, 0.6F}, track[4] = {track_left, bottom, bar_left, 0.6F};
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(o.vbar[i], bar[i]) << i;
            EXPECT_FLOAT_EQ(o.mark[i], track[i]) << i;
        }
        EXPECT_EQ(o.per_page, static_cast<int32_t>((0.6F - bottom) / o.pitch));
    }
}

// A list region too low for a count line and a line of text keeps its
// lines and draws no count line.
TEST_F(ListLayout, LowRegionHasNoCountLine) {
    const float region[4] = {0.1F, 0.1F, 0.4F, 0.13F};
    NameList l(numbered(10, "slice_"));
    const Out o = draw(l, region);
    ASSERT_EQ(status, ST_GOOD_STATUS);
    ASSERT_TRUE(o.vshown);
    EXPECT_FLOAT_EQ(o.count[2], o.count[0]);
    EXPECT_FLOAT_EQ(o.box[1], 0.1F);
}

TEST_F(ListLayout, EmptyListIsTheWholeRegionWithoutBars) {
    const float region[4] = {0.1F, 0.1F, 0.4F, 0.6F};
    NameList l({});
    const Out o = draw(l, region);
    ASSERT_EQ(status, ST_GOOD_STATUS);
    EXPECT_FALSE(o.vshown);
    EXPECT_FALSE(o.hshown);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(o.box[i], region[i]);
}

TEST_F(ListLayout, BadArgumentsAreRefused) {
    NameList l({"a", "b"});
    Out o;
    const float good[4] = {0.1F, 0.1F, 0.4F, 0.6F};
    const float flat_x[4] = {0.4F, 0.1F, 0.4F, 0.6F};
    const float flat_y[4] = {0.1F, 0.6F, 0.4F, 0.6F};
    struct Case {
        const float* region;
        int32_t dim, n, expected;
    } cases[] = {{good, 0, 0, GS_BASE + 1}, {good, 2, 3, GS_BASE + 5}, {good, 2, -1, GS_BASE + 5},
                 {flat_x, 2, 2, GS_BASE + 13}, {flat_y, 2, 2, GS_BASE + 14}};
    for (const auto& c : cases) {
        status = ST_GOOD_STATUS;
        GS_DRAW_SLIST(c.region, 25, 20, 0.0F, 0.0F, c.dim, c.n, l.pos.data(), l.buffer, l.order.data(), 1, 1, "x",
                      o.per_page, o.box, o.longest, o.h, o.pitch, o.vshown, o.vbar, o.hshown, o.hbar, o.mark,
                      o.count, status);
        EXPECT_EQ(status, c.expected);
    }
    status = ST_GOOD_STATUS;
    const float box[4] = {0.1F, 0.1F, 0.4F, 0.6F};
    GS_DRAW_LIST(box, 0.01F, 0.012F, 0, 0, 1, 2, 0, l.pos.data(), l.buffer, l.order.data(), 1, 10, status);
    EXPECT_EQ(status, GS_BASE + 5);
}

TEST_F(ListLayout, WidgetPartsFollowTheRegion) {
    NameList files({"data.vol", "data.vol.info"});
    NameList dirs({"sub"});
    Text<80> prompt[1] = {Text<80>("SELECT FILE")};
    Text<6> items[6] = {Text<6>("CANCEL"), Text<6>("?"), Text<6>("HELP"), Text<6>("INFO"), Text<6>("TYPES"),
                        Text<6>("FILTER")};
    Text<30> explain[6];
    GS_DB_FILESELECTION.MIN_CHARS = 20;
    GS_DB_FILESELECTION.MAX_CHARS = 25;
    GS_DB_FILESELECTION.FILE_FIRST_CHAR = GS_DB_FILESELECTION.DIR_FIRST_CHAR = 1;
    GS_SET_MENULAYOUT(1, 1, 12, 6, status);
    GS_DRAW_SELECTION(0.0F, 0.0F, 0.7071068F, 1.0F, 1, 1, TextArray(prompt), "/data", 10, 2, files.pos.data(),
                      files.buffer, files.order.data(), 1, 10, 1, dirs.pos.data(), dirs.buffer, dirs.order.data(), 1,
                      6, 6, TextArray(items), 6, 6, TextArray(explain), status);
    ASSERT_EQ(status, ST_GOOD_STATUS);
    const GsDbFileselection& g = GS_DB_FILESELECTION;
    const float w = 0.7071068F, mx = w / 250.0F, my = 1.0F / 250.0F;
    const float top = 0.825F, bottom = 0.15F, split = bottom + (top - bottom) / 2.7F;
    const float buttons = top - (top - bottom) / 12.0F, cx = w / 2.0F - mx / 2.0F;
    const float qx = mx + (cx - mx) / 4.0F;
    struct Box {
        const char* what;
        const float* got;
        float want[4];
    } boxes[] = {{"prompt", g.PROMPT_REGION, {mx, 0.875F + my, w - mx, 1.0F - my}},
                 {"directory", g.DIRECTORY_BOX, {mx, top + my, w - mx, 0.875F}},
                 {"files", g.FILE_REGION, {w / 2.0F + mx / 2.0F, bottom, w - mx, top}},
                 {"up", g.UPDIR_BOX, {mx, buttons, w / 4.0F - mx / 2.0F, top}},
                 {"update", g.UPDATE_BOX, {w / 4.0F + mx / 2.0F, buttons, cx, top}},
                 {"dirs", g.DIR_REGION, {mx, split, cx, buttons - my}},
                 {"menu", g.MENU_REGION, {mx, bottom, qx, split - my}},
                 {"explain", g.EXPLAIN_BOX, {qx + mx, bottom, cx, split - my}},
                 {"entry", g.ENTRY_REGION, {mx, my, w - mx, bottom - my}}};
    for (const auto& b : boxes)
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(b.got[i], b.want[i], 1e-6F) << b.what << " " << i;
    // Neither list overflows: no bars, and the menu was recorded where it was drawn.
    EXPECT_FALSE(g.FILE_VBAR_SHOWN || g.FILE_HBAR_SHOWN || g.DIR_VBAR_SHOWN || g.DIR_HBAR_SHOWN);
    EXPECT_EQ(GS_DRAWN_MENU.NUM_ITEMS, 6);
    EXPECT_NEAR(GS_DRAWN_MENU.REGION[2], qx, 1e-6F);
}

TEST(SubFile, LongestSharedBeginningOfTheMarkedNames) {
    struct Case {
        std::vector<std::string> files;
        std::vector<bool> file_marks;
        std::vector<std::string> dirs;
        std::vector<bool> dir_marks;
        std::string start, expected;
    } cases[] = {
        {{"abc1", "abc2", "xyz"}, {true, true, false}, {"abd"}, {false}, "ab", "abc"},
        {{"abc1", "abc2"}, {true, true}, {"abd"}, {true}, "ab", "ab"},  // directories count too
        {{"abc1"}, {true}, {}, {}, "ab", "abc1"},
        {{"abc1", "xbc"}, {true, true}, {}, {}, "q", ""},  // nothing shared: blank
        {{"abc1", "abc2"}, {false, false}, {"d"}, {false}, "keep", "keep"},  // nothing marked
        {{"Abc", "abc"}, {true, true}, {}, {}, "", ""},  // exact comparison
    };
    for (const auto& c : cases) {
        NameList f(c.files), d(c.dirs);
        for (size_t i = 0; i < c.file_marks.size(); ++i) f.marks[i] = c.file_marks[i];
        for (size_t i = 0; i < c.dir_marks.size(); ++i) d.marks[i] = c.dir_marks[i];
        Text<256> name(c.start);
        int32_t status = ST_GOOD_STATUS;
        GS_SUBFILE(10, f.n, f.pos.data(), f.buffer, f.sel(), 10, d.n, d.pos.data(), d.buffer, d.sel(), name, status);
        EXPECT_EQ(status, ST_GOOD_STATUS);
        EXPECT_EQ(name.str(), c.expected) << c.start;
    }
    NameList f({"a"});
    Text<256> name;
    int32_t status = ST_GOOD_STATUS;
    GS_SUBFILE(1, 1, f.pos.data(), f.buffer, f.sel(), 1, 0, f.pos.data(), f.buffer, f.sel(), name, status);
    EXPECT_EQ(status, GS_BASE + 5);
}

TEST(HelpText, FitsItsMessageBoxAndOpensWithTheTitle) {
    int32_t lines = 0;
    while (lines < GS_SEL_HELP_LINES && GS_FILESELECT_HELP[lines] != nullptr) {
        EXPECT_LE(std::string(GS_FILESELECT_HELP[lines]).size(), 60U) << lines;
        ++lines;
    }
    EXPECT_GT(lines, 40);
    EXPECT_STREQ(GS_FILESELECT_HELP[1], "INTERACTIVE FILE SELECTION GRAPHICS MENU");
    EXPECT_EQ(std::string(GS_FILESELECT_HELP[0]).find_first_not_of('-'), std::string::npos);
    EXPECT_EQ(std::string(GS_FILESELECT_HELP[2]).find_first_not_of('-'), std::string::npos);
}

// ------------------------------------------------------------ PostScript copies
class PsCopy : public ListLayout {
protected:
    fs::path dir;
    void SetUp() override {
        ListLayout::SetUp();
        char tmpl[] = "/tmp/gs_ps_XXXXXX";
        dir = mkdtemp(tmpl);
    }
    void TearDown() override {
        int32_t st = ST_GOOD_STATUS;
        GS_CLOSE_PS(st);
        fs::remove_all(dir);
    }
};

TEST_F(PsCopy, OpeningRefusesABlankNameAndReportsAnUnwritableFile) {
    GS_OPEN_PS("   ", status);
    EXPECT_EQ(status, GS_BASE + 33);
    bool open = true;
    int32_t st = ST_GOOD_STATUS;
    GS_INQ_PSFILE(open, st);
    EXPECT_FALSE(open);

    status = ST_GOOD_STATUS;
    testing::internal::CaptureStdout();
    GS_OPEN_PS((dir / "missing" / "copy.ps").string(), status);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 11000);
    EXPECT_NE(out.find("ERROR: Failed to open ASCII text file. May be you do not"), std::string::npos);
    EXPECT_NE(out.find("IOSTAT =        2"), std::string::npos) << out;  // ENOENT
    GS_INQ_PSFILE(open, st);
    EXPECT_FALSE(open);
    EXPECT_EQ(lg_find_wk(GS_PS_WK), 0);
}

TEST_F(PsCopy, FileMadeActiveReceivesTheAttributesInForce) {
    // Set while only the window would be drawing: the file must still get them.
    int32_t blue = 0, red = 0;
    LG_BESTCOLOUR(0.0F, 0.0F, 1.0F, blue, status);
    LG_BESTCOLOUR(1.0F, 0.0F, 0.0F, red, status);
    ASSERT_EQ(LG_DB_COLOURS.table[blue][2], 1.0F);
    ASSERT_EQ(LG_DB_COLOURS.table[red][0], 1.0F);
    LG_FILLCOLOUR(blue, status);
    LG_TEXTCOLOUR(red, status);
    LG_TEXTALIGNMENT(2, 3, status);
    const fs::path ps = dir / "attributes.ps";
    GS_OPEN_PS(ps.string(), status);
    bool started = false;
    testing::internal::CaptureStdout();  // no window here: its switching only reports
    GS_ON_PRINT(false, started, status);
    EXPECT_TRUE(started);
    GS_RECTANGLE(0.1F, 0.1F, 0.2F, 0.2F, false, true, status);
    LG_TEXT(0.3F, 0.3F, "centred", status);
    GS_OFF_PRINT(status);
    testing::internal::GetCapturedStdout();
    GS_CLOSE_PS(status);
    ASSERT_EQ(status, ST_GOOD_STATUS);
    EXPECT_TRUE(ps_runs_cleanly(ps));
    std::ifstream in(ps);
    std::string line, page;
    bool in_page = false;
    while (std::getline(in, line)) {
        if (line.find("Definition of functions") != std::string::npos) in_page = true;
        if (in_page) page += line + "\n";
    }
    EXPECT_NE(page.find("0 0 1 fc"), std::string::npos) << page;
    EXPECT_NE(page.find("1 0 0 tc"), std::string::npos) << page;
    EXPECT_NE(page.find("2 3 ta"), std::string::npos) << page;
}

TEST_F(PsCopy, WidgetCopyRendersInGhostscript) {
    const fs::path ps = dir / "copy.ps";
    GS_OPEN_PS(ps.string(), status);
    ASSERT_EQ(status, ST_GOOD_STATUS);
    LG_ACTIVATE_WK(GS_PS_WK, status);
    NameList files(numbered(40, "a_long_volume_name_that_needs_scrolling_"));
    NameList dirs({"sub"});
    Text<80> prompt[1] = {Text<80>("SELECT FILE CONTAINING RECONSTRUCTED VOLUME")};
    Text<6> items[6] = {Text<6>("CANCEL"), Text<6>("?"), Text<6>("HELP"), Text<6>("INFO"), Text<6>("TYPES"),
                        Text<6>("FILTER")};
    Text<30> explain[6] = {Text<30>("(No file selected)"), Text<30>("Menu commands")};
    GS_DB_FILESELECTION.MIN_CHARS = 20;
    GS_DB_FILESELECTION.MAX_CHARS = 25;
    GS_DB_FILESELECTION.FILE_FIRST_CHAR = GS_DB_FILESELECTION.DIR_FIRST_CHAR = 1;
    GS_DRAW_SELECTION(0.0F, 0.0F, 0.7071068F, 1.0F, 1, 1, TextArray(prompt), "/data", 100, files.n,
                      files.pos.data(), files.buffer, files.order.data(), 1, 10, 1, dirs.pos.data(), dirs.buffer,
                      dirs.order.data(), 1, 6, 6, TextArray(items), 6, 6, TextArray(explain), status);
    LG_UPDATE(GS_PS_WK, false, status);
    LG_DEACTIVATE_WK(GS_PS_WK, status);
    GS_CLOSE_PS(status);
    ASSERT_EQ(status, ST_GOOD_STATUS);
    EXPECT_TRUE(GS_DB_FILESELECTION.FILE_VBAR_SHOWN && GS_DB_FILESELECTION.FILE_HBAR_SHOWN);

    std::ifstream in(ps);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("(DIRECTORY: /data)"), std::string::npos);
    // The page's closing rescale is replaced by the end line.
    const std::string end = "showpage\n% End of PostScript file\n";
    ASSERT_GE(text.str().size(), end.size());
    EXPECT_EQ(text.str().substr(text.str().size() - end.size()), end);
    const fs::path png = dir / "copy.png";
    EXPECT_TRUE(ps_runs_cleanly(ps, "-sDEVICE=png16m -r40 -sOutputFile=" + png.string()));
    EXPECT_GT(fs::file_size(png), 1000U);
}

}  // namespace
