// Graphics start-up and page layout: opening and closing the kernel and the
// window workstation, the command-line options, the window format and the
// GUI region, and the reset of every GS setting to its default.
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "gs/gs.h"
#include "io/console.h"
#include "io/convert.h"
#include "io/lang.h"
#include "io/textutil.h"
#include "lg/lg.h"

// Brings the graphics kernel and its window up and down, and keeps the records that decide the
// window's shape, its GUI region and its colour counts. GS_OPEN_GRAPHICS first runs
// GS_OPEN_NOTERM, which stores defaults, lets command-line words override them and opens the
// kernel; only then is the format settled and the window opened. The format code travels through
// GS_WINDOWFORMAT, so whatever changes it must run before the device type is chosen. Routines
// taking a status return at once when st_bad_entry rejects it, so callers can chain calls and test
// the status at the end.
GsWindowFormat GS_WINDOWFORMAT;
GsInputRegion GS_INPUTREGION;
GsDocControl GS_DOC_CONTROL;
GsDbJcolours GS_DB_JCOLOURS;

namespace {

// The first word is skipped when the options are read, so at most 19 words can act as options.
constexpr int32_t MAX_ARGUMENTS = 20;
constexpr int32_t DEFAULT_JCOLOURS[2] = {108, 210};

bool is_landscape_option(std::string_view arg) {
    // Text values are padded with blanks, so the padding is cut off before the exact comparisons
    // below.
    const std::string_view used = arg.substr(0, static_cast<size_t>(SLEN(arg)));
    return used == "+LAND" || used == "-LAND" || used == "LAND" || used == "+LANDSCAPE" || used == "LANDSCAPE" ||
           used == "-LANDSCAPE";
}

// For a window that is to fit the screen (or take a remembered size):
// whether it should be landscape although that was not asked for. A
// remembered size wider than high stays landscape; a screen so low that the
// portrait window would be shorter than 707 pixels while a landscape one
// shows the page larger gets landscape (the field and the question then stay
// on the screen and legible). The window takes 85 % of the work area and no
// more: its texts are as large as that allows.
bool gs_fit_screen(int32_t format) {
    LgDbWindowGeometry& g = LG_DB_WINDOWGEOMETRY;
    // A remembered 1000 by 700 window asks for the switch, a square one does not. The answer is
    // also false when format is already 1, as nothing needs switching then.
    if (g.mode == LG_WINDOW_GIVEN && g.width > 0 && g.height > 0) return format != 1 && g.width > g.height;
    if (g.mode != LG_WINDOW_FIT) return false;
    int32_t st = ST_GOOD_STATUS, width = 0, height = 0;
    float dpi = 0.0F;
    LG_INQ_SCREEN(width, height, dpi, st);
    if (st != ST_GOOD_STATUS) return false;  // opening the window says what is wrong
    const float aspect = 1.0F / LG_SHORT_SIDE, share = 0.85F;
    const float w = share * static_cast<float>(width), h = share * static_cast<float>(height);
    // Both values are the long side of the largest window of that shape, so comparing them
    // compares the scale of the page. If LG_SHORT_SIDE is 0.7071, a 1280 by 800 area gives w 1088
    // and h 680: portrait 680, landscape about 962, so landscape is chosen.
    const float portrait = std::min(h, w * aspect), landscape = std::min(w, h * aspect);
    return format != 1 && portrait < 707.0F && landscape > portrait;
}

}  // namespace

void GS_OPEN_GRAPHICS(int32_t& status) {
    static constexpr std::string_view ID = "Subroutine GS_OPEN_GRAPHICS V0.6 ";
    if (st_bad_entry(status, ID)) return;
    GS_OPEN_NOTERM(status);
    int32_t format = 0;
    GS_INQ_WINDOWFORMAT(format, status);
    // Codes 1 and 3 both mean landscape and are folded to 1, the only code gs_fit_screen compares
    // with.
    if (status == ST_GOOD_STATUS && gs_fit_screen(format == 1 || format == 3 ? 1 : 0)) {
        GS_MSET_LANDSCAPE(status);
        // The code read earlier is out of date after the switch; without this second inquiry a
        // portrait window would open with landscape regions.
        GS_INQ_WINDOWFORMAT(format, status);
    }
    const int32_t type = (format == 1 || format == 3) ? GS_DEVICE_LANDSCAPE : GS_DEVICE_PORTRAIT;
    // The counts must reach the kernel before the window opens, and after GS_OPEN_NOTERM has
    // applied the options to them.
    LG_SET_COLOURINDICES(GS_DB_JCOLOURS.JCOLOURS[0], GS_DB_JCOLOURS.JCOLOURS[1], status);
    LG_OPEN_WK(GS_WINDOW_WK, 0, type, status);
    LG_ACTIVATE_WK(GS_WINDOW_WK, status);
    GS_DEF_LUTCHOICE(status);
    GS_DEF_COLOURS(status);
    // Measured last because the width depends on the font of the window just opened.
    LG_INQ_TEXTWIDTH(10, "iiii..MMWW", GS_DOC_CONTROL.TEXT_WIDTH, status);
}

void GS_OPEN_NOTERM(int32_t& status) {
    static constexpr std::string_view ID = "Subroutine GS_OPEN_NOTERM V0.2 ";
    if (st_bad_entry(status, ID)) return;
    // Set before GS_MSET_OPTIONS, which replaces both counts when a colour option is given.
    GS_DB_JCOLOURS.JCOLOURS[0] = DEFAULT_JCOLOURS[0];
    GS_DB_JCOLOURS.JCOLOURS[1] = DEFAULT_JCOLOURS[1];
    // Must come before the options: it resets the format and the GUI region, and would undo a
    // landscape option read earlier.
    GS_DEF_GRAPHICS(status);
    GS_MSET_OPTIONS(status);
    LG_OPEN(0, status);
}

void GS_CLOSE_GRAPHICS(int32_t& status) {
    static constexpr std::string_view ID = "Subroutine GS_CLOSE_GRAPHICS V0.2 ";
    if (st_bad_entry(status, ID)) return;
    LG_CLOSE_WK(GS_WINDOW_WK, status);
    GS_CLOSE_PS(status);
    // The kernel goes last, since finishing the PostScript file still needs it.
    LG_CLOSE(status);
}

void GS_DEF_GRAPHICS(int32_t& status) {
    static constexpr std::string_view ID = "Subroutine GS_DEF_GRAPHICS V0.3 ";
    if (st_bad_entry(status, ID)) return;
    GS_DEF_ATTRIBUTES(status);
    GS_DEF_WINDOWFORMAT(status);
    GS_DEF_GUIREGION(status);
    GS_DEF_MESSAGE(status);
    GS_DEF_MESSAGESTYLE(status);
    GS_DEF_MENUSTYLE(status);
    GS_DEF_MENULAYOUT(status);
    GS_DEF_PSFILE(status);
    GS_DEF_POSTSCRIPT(status);
}

void GS_DEF_ATTRIBUTES(int32_t& status) {
    static constexpr std::string_view ID = "Subroutine GS_DEF_ATTRIBUTES V0.9 ";
    if (st_bad_entry(status, ID)) return;
    GS_SET_BACKGROUND(true, GS_WHITE, status);
    GS_SET_DDDR(0.0F, 0.0F, 1.0F, 1.0F, status);
    GS_DEF_GPP(status);
}

int32_t gs_window_option(std::string_view word, int32_t& colours) {
    // The word as the option handling sees it: cut to 80 characters, blank
    // padded, upper case.
    Text<80> given = word;
    Text<80> arg;
    // A local status, so a count that cannot be read becomes GS_OPTION_BAD_COLOURS and never
    // disturbs the caller.
    int32_t status = ST_GOOD_STATUS;
    IO_UPPER(given.view(), arg);
    if (is_landscape_option(arg.view())) return GS_OPTION_LANDSCAPE;
    std::string_view number;
    // The long spelling is tested first, as "-COLOURS64" also starts with "-COL" and would leave
    // "OURS64" as its number. Other words with that start count as colour options too, so
    // "-COLUMNS" is reported as bad, not ignored.
    if (arg.sub(1, 8) == "-COLOURS" || arg.sub(1, 8) == "+COLOURS")
        number = arg.sub(9, 80);
    else if (arg.sub(1, 4) == "-COL" || arg.sub(1, 4) == "+COL")
        number = arg.sub(5, 80);
    else
        return GS_OPTION_NONE;
    bool valid = false;
    int32_t n = 0;
    IO_TOKTI(number, valid, n, status);
    if (!valid || status != ST_GOOD_STATUS) return GS_OPTION_BAD_COLOURS;
    // "-col300" gives 256 and "-col8" gives 16; colours is written on this path only.
    colours = std::clamp(n, 16, 256);
    return GS_OPTION_COLOURS;
}

void GS_MSET_OPTIONS(int32_t& status) {
    static constexpr std::string_view ID = "Subroutine GS_MSET_OPTIONS V0.4 ";
    if (st_bad_entry(status, ID)) return;
    Text<80> args[MAX_ARGUMENTS];
    int32_t count = 0;
    IO_GETARGS(MAX_ARGUMENTS, count, TextArray(args), status);
    if (status != ST_GOOD_STATUS) return;
    // Keeps the loop inside args should the reported count exceed its size.
    count = std::min(count, MAX_ARGUMENTS);
    bool landscape = false;
    for (int32_t i = 2; i <= count; ++i) {
        int32_t n = 0;
        switch (gs_window_option(args[i - 1].view(), n)) {
        case GS_OPTION_LANDSCAPE:
            landscape = true;
            break;
        case GS_OPTION_COLOURS:
            // One number sets both counts, and a later colour option overrides an earlier one.
            GS_DB_JCOLOURS.JCOLOURS[0] = n;
            GS_DB_JCOLOURS.JCOLOURS[1] = n;
            break;
        case GS_OPTION_BAD_COLOURS:
            // The counts keep their previous values and the remaining words are still read.
            IO_WRITE("WARNING: Bad command line option", status);
            break;
        default:
            break;
        }
    }
    if (landscape) GS_MSET_LANDSCAPE(status);
}

void GS_MSET_LANDSCAPE(int32_t& status) {
    static constexpr std::string_view ID = "Subroutine GS_MSET_LANDSCAPE V0.1 ";
    if (st_bad_entry(status, ID)) return;
    GS_SET_WINDOWFORMAT(1, status);
    GS_SET_GPP(0.1F, 0.1F, 0.9F, 0.6071F, status);
    GS_SET_MESSAGE(0.0F, 0.0F, 1.0F, 0.7071F, status);
    GS_SET_GUIREGION(0.0F, 0.0F, 1.0F, 0.1F, status);
}

void GS_SET_WINDOWFORMAT(int32_t format, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine GS_SET_WINDOWFORMAT V0.1 ";
    if (st_bad_entry(status, ID)) return;
    GS_WINDOWFORMAT.FORMAT = format;
}

void GS_INQ_WINDOWFORMAT(int32_t& format, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine GS_INQ_WINDOWFORMAT V0.1 ";
    if (st_bad_entry(status, ID)) return;
    format = GS_WINDOWFORMAT.FORMAT;
}

void GS_DEF_WINDOWFORMAT(int32_t& status) {
    static constexpr std::string_view ID = "Subroutine GS_DEF_WINDOWFORMAT V0.1 ";
    if (st_bad_entry(status, ID)) return;
    GS_WINDOWFORMAT.FORMAT = 0;
}

void GS_SET_GUIREGION(float xmin, float ymin, float xmax, float ymax, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine GS_SET_GUIREGION V0.1 ";
    if (st_bad_entry(status, ID)) return;
    GS_INPUTREGION = {{xmin, ymin, xmax, ymax}};
}

void GS_INQ_GUIREGION(float& xmin, float& ymin, float& xmax, float& ymax, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine GS_INQ_GUIREGION V0.1 ";
    if (st_bad_entry(status, ID)) return;
    xmin = GS_INPUTREGION.REGION[0];
    ymin = GS_INPUTREGION.REGION[1];
    xmax = GS_INPUTREGION.REGION[2];
    ymax = GS_INPUTREGION.REGION[3];
}

void GS_DEF_GUIREGION(int32_t& status) {
    static constexpr std::string_view ID = "Subroutine GS_DEF_GUIREGION V0.1 ";
    if (st_bad_entry(status, ID)) return;
    // Spans the full 0.7071 width of a portrait page; GS_MSET_LANDSCAPE replaces it for the wider
    // one.
    GS_INPUTREGION = {{0.0F, 0.0F, 0.7071F, 0.15F}};
}

void GS_UPDATE(int32_t& status) {
    static constexpr std::string_view ID = "Function GS_UPDATE V0.1 ";
    if (st_bad_entry(status, ID)) return;
    LG_UPDATE(GS_WINDOW_WK, false, status);
}

void GS_INQ_HOSTNAMES(TextRef host, TextRef terminal, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine GS_INQ_HOSTNAMES V0.1 ";
    if (st_bad_entry(status, ID)) return;
    // Zero-filled with the last byte held back, because gethostname may leave a truncated name
    // without its terminating null.
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') {
        host = "localhost";
    } else {
        host = std::string_view(name);
    }
    // A fixed example, not looked up from the system.
    terminal = "xterminal1";
}
