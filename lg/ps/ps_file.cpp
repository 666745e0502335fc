// PostScript driver: file header and prologue, page region and
// transformation, clipping, clearing and the page break.
//
// Device: a colour (or grey) PostScript text file written on a text channel
// opened by the caller, who closes it after LG_PS_CLOSE has written its end.
// A page break's "showpage" is written at once and the next page's set-up
// with that page's first line, so a file ends with its last page's showpage.
// Coordinates: the prologue scales the default space by 0.1, so device units
// are tenths of a point; the page region defaults to (180, 230) to
// (5690, 8100). One page unit is the longer side of the region; page (0, 0)
// is its lower left corner. Landscape pages are drawn rotated by 90 degrees
// on the portrait sheet. The page itself (1.0 by 0.7071068 page units, as
// the window shows it) is the clip path of every page, cleared by "ca" and
// covered by the BoundingBox: 18 23 575 811 for the default portrait page,
// 7 18 565 806 for the landscape one. Device coordinates are held within
// +-1,000,000 so far-off points keep their direction.
// Can: polylines (with short forms for horizontal and vertical two-point
// lines), filled polygons of any size, text in Times-Roman or Courier
// (re-encoded to ISO Latin-1: texts are read as UTF-8 where valid and as
// Latin-1 otherwise; characters Latin-1 lacks print as "?") at any angle with
// seven vertical and four horizontal alignments, five line styles, clipping
// to rectangles (kept across page breaks). Cannot: inverse video, input,
// deferred updating.
#include "lg/ps/ps.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "io/console.h"
#include "io/convert.h"
#include "io/status.h"
#include "lg/lg.h"
#include "lg/ps/ps_internal.h"

LgPsIo LG_PS_IO = {0};
LgPsFont LG_PS_FONT = {1, 0};
LgPsFontStart LG_PS_FONT_START = {1, 0.0f};
LgPsFormat LG_PS_FORMAT = {0, true};
LgPsRegion LG_PS_REGION = {LG_PS_DEFAULT_X_MIN, LG_PS_DEFAULT_Y_MIN, LG_PS_DEFAULT_X_MAX, LG_PS_DEFAULT_Y_MAX,
                           5511, 7871, 7871, 0.0f, 0.0f, 1.0f, 1.0f};

namespace {
// The set-up of the page after a page break (scaling, turning, the page's
// clip and the clip rectangles in force), held until the page gets its
// first line: a file ended after a page break ends with that page's
// showpage, not with the set-up of an empty page.
std::vector<std::string> ps_next_page;
// A line of this file could not be written: the file is incomplete and its
// writer has been told, so its end is not written.
bool ps_write_failed = false;

void ps_put(std::string_view text, int32_t& status) {
    const bool good = status == ST_GOOD_STATUS;
    IO_WRITE_FILE(LG_PS_IO.unit, text, status);
    if (good && status != ST_GOOD_STATUS) ps_write_failed = true;
}
}  // namespace

void ps_line(std::string_view text, int32_t& status) {
    if (!ps_next_page.empty()) {
        const std::vector<std::string> setup = std::move(ps_next_page);
        ps_next_page.clear();
        for (const std::string& line : setup) ps_put(line, status);
    }
    ps_put(text, status);
}

namespace {
// Device coordinates far off the page are held at the edge of a range that
// every interpreter draws, instead of overflowing the integer conversion.
int32_t ps_hold(float v) {
    const float limit = static_cast<float>(LG_PS_DEVICE_LIMIT);
    if (!(v > -limit)) return -LG_PS_DEVICE_LIMIT;
    if (v > limit) return LG_PS_DEVICE_LIMIT;
    return static_cast<int32_t>(v);
}
}  // namespace

int32_t ps_dev_x(float x) {
    const LgPsRegion& r = LG_PS_REGION;
    return ps_hold(std::trunc(x * r.x_scale) + r.x_offset);
}

int32_t ps_dev_y(float y) {
    const LgPsRegion& r = LG_PS_REGION;
    return ps_hold(std::trunc(y * r.y_scale) + r.y_offset);
}

std::string ps_itoc(int32_t value) { return IO_ITOC(value); }

namespace {

// A number right-aligned in four columns.
std::string ps_i4(int32_t value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%4d", static_cast<int>(value));
    return buffer;
}

// The procedure tail shared by the line-drawing procedures.
constexpr std::string_view PS_STROKE = "pl_w setlinewidth pl_r pl_g pl_b setrgbcolor l_type stroke} bind def";
// The four diagonal strokes of the star and cross markers.
constexpr std::string_view PS_DIAGONALS[4] = {
    "x pm_s 0.707 mul sub y pm_s 0.707 mul sub moveto",
    "x pm_s 0.707 mul add y pm_s 0.707 mul add lineto",
    "x pm_s 0.707 mul sub y pm_s 0.707 mul add moveto",
    "x pm_s 0.707 mul add y pm_s 0.707 mul sub lineto",
};
constexpr std::string_view PS_BOX = "newpath xmin ymin moveto xmax ymin lineto xmax ymax lineto xmin ymax lineto";

// The line that turns the sheet for landscape pages.
std::string ps_landscape_line() {
    const LgPsRegion& r = LG_PS_REGION;
    return ps_i4(2 * r.x_min + r.width) + " 0 translate 90 rotate";
}

// The page in device units: from the region's lower left corner, 0.7071068
// by 1.0 page units in portrait and 1.0 by 0.7071068 in landscape (rounded
// outwards), the area the window shows.
struct PsBox {
    int32_t x0, y0, x1, y1;
};
PsBox ps_page_box() {
    const LgPsRegion& r = LG_PS_REGION;
    const auto s = static_cast<double>(r.size);
    const auto short_side = static_cast<int32_t>(std::ceil(s * static_cast<double>(LG_SHORT_SIDE)));
    const bool landscape = LG_PS_FORMAT.landscape == 1;
    return {r.x_min, r.y_min, r.x_min + (landscape ? r.size : short_side),
            r.y_min + (landscape ? short_side : r.size)};
}

std::string ps_box_numbers(const PsBox& b) {
    return ps_itoc(b.x0) + " " + ps_itoc(b.y0) + " " + ps_itoc(b.x1) + " " + ps_itoc(b.y1);
}

// The BoundingBox line: the page box on the sheet, in whole points rounded
// outwards (landscape pages are turned about the landscape shift).
std::string ps_bounding_box() {
    const LgPsRegion& r = LG_PS_REGION;
    const PsBox b = ps_page_box();
    double x0 = b.x0, y0 = b.y0, x1 = b.x1, y1 = b.y1;
    if (LG_PS_FORMAT.landscape == 1) {
        const double shift = 2.0 * r.x_min + r.width;
        x0 = shift - b.y1;
        x1 = shift - b.y0;
        y0 = b.x0;
        y1 = b.x1;
    }
    char line[80];
    std::snprintf(line, sizeof line, "%%%%BoundingBox: %d %d %d %d", static_cast<int>(std::floor(x0 / 10.0)),
                  static_cast<int>(std::floor(y0 / 10.0)), static_cast<int>(std::ceil(x1 / 10.0)),
                  static_cast<int>(std::ceil(y1 / 10.0)));
    return line;
}

// Clip rectangles ("cp" lines) in force since the last reset: a page break
// resets the interpreter's clip path, so they are written again on the new page.
std::vector<std::string> ps_clip_lines;

}  // namespace

void LG_PS_OPEN(int32_t unit, bool own_region, bool landscape, bool colour, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine LG_PS_OPEN V0.10";
    if (st_bad_entry(status, ID)) return;
    LgPsRegion& r = LG_PS_REGION;
    if (!own_region) {
        r.x_min = LG_PS_DEFAULT_X_MIN;
        r.y_min = LG_PS_DEFAULT_Y_MIN;
        r.x_max = LG_PS_DEFAULT_X_MAX;
        r.y_max = LG_PS_DEFAULT_Y_MAX;
    }
    r.width = r.x_max - r.x_min + 1;
    r.height = r.y_max - r.y_min + 1;
    r.size = r.width > r.height ? r.width : r.height;
    LG_PS_IO.unit = unit;
    LG_PS_FORMAT.landscape = landscape ? 1 : 0;
    LG_PS_FORMAT.colour = colour;
    const int32_t s = r.size;

    ps_clip_lines.clear();
    ps_next_page.clear();
    ps_write_failed = false;
    // The file starts with the text font and height in force where it is
    // opened, so a font chosen before any height is set keeps a real size.
    const LgPsFontStart& t = LG_PS_FONT_START;
    int32_t text_size = t.height > 0.0f ? static_cast<int32_t>(std::lround(t.height * static_cast<float>(s))) : s / 60;
    if (text_size < 1) text_size = 1;
    const int32_t text_font = t.font == 2 ? 2 : 1;
    LG_PS_FONT = {text_font, text_size};
    const PsBox page = ps_page_box();
    const std::string lines[] = {
        "%!PS-Adobe-2.0",
        ps_bounding_box(),
        "%%Creator: Produced by the \"Duvov Uzedivoz\" system",
        "%%Title: \"Duvov Uzedivoz\" V1.4 PostScript Output",
        "% The pages below are drawn by the Duvov Uzedivoz system; their commands refer",
        "% to the prologue.",
        "",
        "% Definition of variables",
        "/pl_r 0 def /pl_g 0 def /pl_b 0 def /pl_w " + ps_i4(s / 1500) + " def /pl_t 0 def",
        "/pm_r 0 def /pm_g 0 def /pm_b 0 def /pm_t 5 def /pm_s " + ps_i4(s / 150) + " def/pm_w " +
            ps_i4(s / 1500) + " def",
        "/setlinejoin 1 def /dash" + ps_i4(s / 100) + " def /dot " + ps_i4(s / 750) + " def /gap " +
            ps_i4(s / 250) + " def",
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
        std::string(PS_STROKE),
        "/cl { /num exch def newpath moveto",
        "num 1 sub {lineto} repeat closepath",
        std::string(PS_STROKE),
        "/hl { dup 3 -1 roll dup 3 -1 roll newpath moveto 3 -1 roll add exch lineto",
        std::string(PS_STROKE),
        "/vl { dup 3 -1 roll dup 3 -1 roll newpath moveto 3 1 roll add lineto",
        std::string(PS_STROKE),
        "/dt {newpath /y exch def /x exch def x 1 sub y moveto x 1 add y lineto",
        "stroke} bind def",
        "/plus {newpath /y exch def  /x exch def x pm_s sub y moveto x pm_s add y lineto",
        "x y pm_s sub moveto x y pm_s add lineto stroke} bind def",
        "/star {newpath /y exch def  /x exch def x pm_s sub y moveto x pm_s add y lineto",
        std::string(PS_DIAGONALS[0]),
        std::string(PS_DIAGONALS[1]),
        std::string(PS_DIAGONALS[2]),
        std::string(PS_DIAGONALS[3]),
        "x y pm_s sub moveto x y pm_s add lineto stroke} bind def",
        "/cir {newpath pm_s 0 360 arc stroke} def",
        "/cross {newpath /y exch def  /x exch def",
        std::string(PS_DIAGONALS[0]),
        std::string(PS_DIAGONALS[1]),
        std::string(PS_DIAGONALS[2]),
        std::string(PS_DIAGONALS[3]),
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
        std::string(PS_BOX),
        "closepath 1 1 1 setrgbcolor fill} bind def",
        "/cp {/ymax exch def /xmax exch def /ymin exch def /xmin exch def",
        std::string(PS_BOX),
        "closepath clip} def",
        "/pg {newpath " + ps_itoc(page.x0) + " " + ps_itoc(page.y0) + " moveto " + ps_itoc(page.x1) + " " +
            ps_itoc(page.y0) + " lineto",
        ps_itoc(page.x1) + " " + ps_itoc(page.y1) + " lineto " + ps_itoc(page.x0) + " " + ps_itoc(page.y1) +
            " lineto closepath clip newpath} def",
        "0.1 0.1 scale",
        ps_i4(text_size) + " " + ps_itoc(text_font) + " tf",
    };
    for (const std::string& line : lines) ps_line(line, status);
    if (LG_PS_FORMAT.landscape == 1) ps_line(ps_landscape_line(), status);
    ps_line("pg", status);
    ps_line("% End of prologue", status);
    ps_line("", status);
}

void LG_PS_TRANSFORM(float x_min, float y_min, float x_max, float y_max, float vx_min, float vy_min, float vx_max,
                     float vy_max, int32_t& status) {
    static constexpr std::string_view ID = "Function LG_PS_TRANSFORM V0.1 ";
    if (st_bad_entry(status, ID)) return;
    if (!(x_min < x_max) || !(vx_min < vx_max)) {
        st_fail(status, ID, LG_BASE, LG_ST_RELATION_X);
        return;
    }
    if (!(y_min < y_max) || !(vy_min < vy_max)) {
        st_fail(status, ID, LG_BASE, LG_ST_RELATION_Y);
        return;
    }
    LgPsRegion& r = LG_PS_REGION;
    const float s = static_cast<float>(r.size);
    r.x_scale = (vx_max - vx_min) * s / (x_max - x_min);
    r.x_offset = static_cast<float>(r.x_min) + vx_min * s - r.x_scale * x_min;
    r.y_scale = (vy_max - vy_min) * s / (y_max - y_min);
    r.y_offset = static_cast<float>(r.y_min) + vy_min * s - r.y_scale * y_min;
}

void LG_PS_CLIP(bool clip_on, float x_min, float y_min, float x_max, float y_max, int32_t& status) {
    static constexpr std::string_view ID = "Function LG_PS_CLIP V0.1 ";
    if (st_bad_entry(status, ID)) return;
    if (!lg_check_rectangle(x_min, y_min, x_max, y_max, ID, status)) return;
    if (!clip_on) {
        // Back to the page itself, never to the whole sheet.
        ps_clip_lines.clear();
        ps_line("initclip pg", status);
        return;
    }
    std::string line = ps_itoc(ps_dev_x(x_min)) + " " + ps_itoc(ps_dev_y(y_min)) + " " + ps_itoc(ps_dev_x(x_max)) +
                       " " + ps_itoc(ps_dev_y(y_max)) + " cp";
    ps_line(line, status);
    ps_clip_lines.push_back(std::move(line));
}

void LG_PS_CLEAR(int32_t& status) {
    static constexpr std::string_view ID = "Function LG_PS_CLEAR V0.1 ";
    if (st_bad_entry(status, ID)) return;
    ps_line(ps_box_numbers(ps_page_box()) + " ca", status);
}

void LG_PS_UPDATE(int32_t& status) {
    static constexpr std::string_view ID = "Function LG_PS_UPDATE V0.2 ";
    if (st_bad_entry(status, ID)) return;
    ps_line("showpage", status);
    // The next page's set-up, written before its first line. showpage resets
    // the clip path: the page and the clipping in force come back.
    std::vector<std::string> setup = {"0.1 0.1 scale"};
    if (LG_PS_FORMAT.landscape == 1) setup.push_back(ps_landscape_line());
    setup.emplace_back("pg");
    setup.insert(setup.end(), ps_clip_lines.begin(), ps_clip_lines.end());
    if (status == ST_GOOD_STATUS) ps_next_page = std::move(setup);
}

void LG_PS_CLOSE(int32_t& status) {
    static constexpr std::string_view ID = "Function LG_PS_CLOSE V1.0 ";
    if (st_bad_entry(status, ID)) return;
    // A page break's set-up for a page that never came is not written.
    ps_next_page.clear();
    if (!ps_write_failed) ps_line("% End of PostScript file", status);
    ps_clip_lines.clear();
}
