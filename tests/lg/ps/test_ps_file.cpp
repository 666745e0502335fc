// PostScript file header and prologue, transformation, clipping, clearing
// and page breaks, written to real files.
#include "support/lg_test_util.h"

using lgtest::KernelTest;
using lgtest::PS_UNIT;

namespace {

// The header and prologue of a default portrait colour file, as listed for
// the file format; lines 5 and 6 (the ownership comment) are checked apart.
const std::vector<std::string> PROLOGUE = {
    "%!PS-Adobe-2.0",
    "%%BoundingBox: 18 23 575 811",
    "%%Creator: Produced by the \"Duvov Uzedivoz\" system",
    "%%Title: \"Duvov Uzedivoz\" V1.4 PostScript Output",
    "<comment>",
    "% to the prologue.",
    "",
    "% Definition of variables",
    "/pl_r 0 def /pl_g 0 def /pl_b 0 def /pl_w    5 def /pl_t 0 def",
    "/pm_r 0 def /pm_g 0 def /pm_b 0 def /pm_t 5 def /pm_s   52 def/pm_w    5 def",
    "/setlinejoin 1 def /dash  78 def /dot   10 def /gap   31 def",
    "/fa_r 1 def /fa_g 1 def /fa_b 1 def",
    "/tx_r 0 def /tx_g 0 def /tx_b 0 def /tx_h 0 def /tx_v 0 def",
    "/tx_a 0 def /c_a 1 def /s_a 0 def",
    "",
    "% Definition of functions",
    "/pc {  /pl_b exch def /pl_g exch def /pl_r exch def} def",
    "/mc {  /pm_b exch def /pm_g exch def /pm_r exch def} def",
    "/fc {  /fa_b exch def /fa_g exch def /fa_r exch def} def",
    "/tc {  /tx_b exch def /tx_g exch def /tx_r exch def} def",
    "/pw { /pl_w exch def } def",
    "/pt { /pl_t exch def } def",
    "/mt { /pm_t exch def } def",
    "/ms { /pm_s exch def } def",
    "/mw { /pm_w exch def } def",
    "/ta {/tx_v exch def /tx_h exch def} def",
    "/td { /tx_a exch def /c_a tx_a cos def /s_a tx_a sin def} def",
    "/latin1font { findfont dup length dict begin",
    "{1 index /FID ne {def} {pop pop} ifelse} forall",
    "/Encoding ISOLatin1Encoding def currentdict end definefont pop} bind def",
    "/Times-Roman-Latin1 /Times-Roman latin1font /Courier-Latin1 /Courier latin1font",
    "/tf { /fi exch def /size exch def",
    "fi 1 eq {/Times-Roman-Latin1 findfont size scalefont setfont} if",
    "fi 2 eq {/Courier-Latin1 findfont size scalefont setfont} if",
    "} bind def",
    "/l_type {0 pl_t eq {[] 0 setdash} if",
    "1 pl_t eq {[] 0 setdash} if",
    "2 pl_t eq {[dash dash] dash 2 div setdash} if",
    "3 pl_t eq {[dot gap] 0 setdash} if",
    "4 pl_t eq {[dash gap dot gap] dash 2 div setdash} if} def",
    "/pl { /num exch def newpath moveto",
    "num 1 sub {lineto} repeat",
    "pl_w setlinewidth pl_r pl_g pl_b setrgbcolor l_type stroke} bind def",
    "/cl { /num exch def newpath moveto",
    "num 1 sub {lineto} repeat closepath",
    "pl_w setlinewidth pl_r pl_g pl_b setrgbcolor l_type stroke} bind def",
    "/hl { dup 3 -1 roll dup 3 -1 roll newpath moveto 3 -1 roll add exch lineto",
    "pl_w setlinewidth pl_r pl_g pl_b setrgbcolor l_type stroke} bind def",
    "/vl { dup 3 -1 roll dup 3 -1 roll newpath moveto 3 1 roll add lineto",
    "pl_w setlinewidth pl_r pl_g pl_b setrgbcolor l_type stroke} bind def",
    "/dt {newpath /y exch def /x exch def x 1 sub y moveto x 1 add y lineto",
    "stroke} bind def",
    "/plus {newpath /y exch def  /x exch def x pm_s sub y moveto x pm_s add y lineto",
    "x y pm_s sub moveto x y pm_s add lineto stroke} bind def",
    "/star {newpath /y exch def  /x exch def x pm_s sub y moveto x pm_s add y lineto",
    "x pm_s 0.707 mul sub y pm_s 0.707 mul sub moveto",
    "x pm_s 0.707 mul add y pm_s 0.707 mul add lineto",
    "x pm_s 0.707 mul sub y pm_s 0.707 mul add moveto",
    "x pm_s 0.707 mul add y pm_s 0.707 mul sub lineto",
    "x y pm_s sub moveto x y pm_s add lineto stroke} bind def",
    "/cir {newpath pm_s 0 360 arc stroke} def",
    "/cross {newpath /y exch def  /x exch def",
    "x pm_s 0.707 mul sub y pm_s 0.707 mul sub moveto",
    "x pm_s 0.707 mul add y pm_s 0.707 mul add lineto",
    "x pm_s 0.707 mul sub y pm_s 0.707 mul add moveto",
    "x pm_s 0.707 mul add y pm_s 0.707 mul sub lineto",
    "stroke} bind def",
    "/pm {/num exch def pm_r pm_g pm_b setrgbcolor [] 0 setdash",
    "pm_t 1 eq {10 setlinewidth 1 setlinecap num {dt} repeat} if",
    "pm_t 2 eq {pm_w setlinewidth 0 setlinecap num {plus} repeat} if",
    "pm_t 3 eq {pm_w setlinewidth 0 setlinecap num {star} repeat} if",
    "pm_t 4 eq {pm_w setlinewidth 0 setlinecap num {cir} repeat} if",
    "pm_t 5 eq {pm_w setlinewidth 0 setlinecap num {cross} repeat} if",
    "} bind def",
    "/fa { /num exch def newpath moveto",
    "num 1 sub {lineto} repeat closepath",
    "fa_r fa_g fa_b setrgbcolor fill} bind def",
    "/fs { /num exch def newpath moveto num 1 sub {lineto} repeat} bind def",
    "/fn { {lineto} repeat} bind def",
    "/fe { closepath fa_r fa_g fa_b setrgbcolor fill} bind def",
    "/tx_box {gsave newpath 0 0 moveto true charpath flattenpath pathbbox",
    "grestore} def",
    "/tx {/tx_y exch def /tx_x exch def",
    "dup stringwidth pop /width exch def",
    "tx_r tx_g tx_b setrgbcolor",
    "0 tx_h eq { /x_a 0 def } if",
    "1 tx_h eq { /x_a 0 def } if",
    "2 tx_h eq { /x_a width 2 div def } if",
    "3 tx_h eq { /x_a width def } if",
    "0 tx_v eq { /y_a 0 def} if",
    "1 tx_v eq { (l) tx_box /y_a exch def pop pop pop} if",
    "2 tx_v eq { (X) tx_box /y_a exch def pop pop pop} if",
    "3 tx_v eq { (Xg) tx_box exch pop add 2 div /y_a exch def pop} if",
    "4 tx_v eq { /y_a 0 def} if",
    "5 tx_v eq { (g) tx_box pop pop /y_a exch def pop} if",
    "6 tx_v eq { (X) tx_box exch pop add 2 div /y_a exch def pop} if",
    "/tx_x tx_x x_a c_a mul s_a y_a mul sub sub def",
    "/tx_y tx_y s_a x_a mul c_a y_a mul add sub def",
    "tx_x tx_y moveto gsave tx_a rotate show grestore} bind def",
    "/ca {/ymax exch def /xmax exch def /ymin exch def /xmin exch def",
    "newpath xmin ymin moveto xmax ymin lineto xmax ymax lineto xmin ymax lineto",
    "closepath 1 1 1 setrgbcolor fill} bind def",
    "/cp {/ymax exch def /xmax exch def /ymin exch def /xmin exch def",
    "newpath xmin ymin moveto xmax ymin lineto xmax ymax lineto xmin ymax lineto",
    "closepath clip} def",
    "/pg {newpath 180 230 moveto 5746 230 lineto",
    "5746 8101 lineto 180 8101 lineto closepath clip newpath} def",
    "0.1 0.1 scale",
    " 131 1 tf",
    "pg",
    "% End of prologue",
    "",
};

class PsFileTest : public KernelTest {
protected:
    std::filesystem::path p;
    void open_driver(bool landscape) {
        p = open_ps_file();
        LG_PS_OPEN(PS_UNIT, false, landscape, true, status);
        ASSERT_EQ(status, ST_GOOD_STATUS);
    }
};

TEST_F(PsFileTest, PortraitPrologueLineForLine) {
    open_driver(false);
    auto lines = finish_ps_file(p);
    ASSERT_EQ(lines.size(), PROLOGUE.size());
    for (size_t i = 0; i < PROLOGUE.size(); ++i) {
        if (i == 4) {
            EXPECT_EQ(lines[i].rfind("% ", 0), 0u) << lines[i];
            continue;
        }
        EXPECT_EQ(lines[i], PROLOGUE[i]) << "line " << i + 1;
    }
    EXPECT_EQ(LG_PS_REGION.width, 5511);
    EXPECT_EQ(LG_PS_REGION.height, 7871);
    EXPECT_EQ(LG_PS_REGION.size, 7871);
}

TEST_F(PsFileTest, LandscapeAddsTheTurn) {
    open_driver(true);
    auto lines = finish_ps_file(p);
    ASSERT_EQ(lines.size(), PROLOGUE.size() + 1);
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
    const std::vector<std::string> body(lines.begin() + static_cast<long>(PROLOGUE.size()), lines.end());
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
    EXPECT_EQ(lines.size(), PROLOGUE.size());
}

TEST_F(PsFileTest, FailedWriteLeavesStatusBadAndSkipsTheRest) {
    // Nothing is open on the channel: the first line fails, the rest is skipped.
    std::string out = lgtest::capture_stdout([&] { LG_PS_OPEN(PS_UNIT, false, false, true, status); });
    EXPECT_EQ(status, IO_BASE + 1010);
    EXPECT_EQ(ST_DBPOSITION.str(), "Subroutine IO_WRITE_FILE V0.3");
    EXPECT_NE(out.find("ERROR: Failed to output ASCII text"), std::string::npos);
}

}  // namespace
