// Output primitives (polylines, fill areas, text), clearing and updating the
// devices, and input from the window workstation (typed lines, pointer
// buttons, redraw requests). Primitives go to each active device at once.
#include <cstring>

#include "io/console.h"
#include "lg/lg.h"
#include "lg/lg_internal.h"
#include "lg/ps/ps.h"
#include "lg/x11/x11.h"

namespace {

// Longest prompt the window driver shows, before its terminating NUL.
constexpr int32_t LG_PROMPT_MAX = 131;

}  // namespace

void LG_POLYLINE(int32_t n, const float* x, const float* y, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine LG_POLYLINE V0.2 ";
    if (st_bad_entry(status, ID)) return;
    if (n < 2) {
        st_fail(status, ID, LG_BASE, LG_ST_INT_RANGE);
        return;
    }
    lg_dispatch(
        LgTo::ACTIVE, "Function LG_X11_PL V0.2 ", LG_ST_DRIVER, [&](int32_t& drv) { lg_x11->pl(n, x, y, drv); },
        [&] { LG_PS_PL(n, x, y, status); }, status);
}

void LG_FILLAREA(int32_t n, const float* x, const float* y, int32_t& status) {
    static constexpr std::string_view ID = "Function LG_FILLAREA V0.3 ";
    if (st_bad_entry(status, ID)) return;
    if (n < 2) {
        st_fail(status, ID, LG_BASE, LG_ST_INT_RANGE);
        return;
    }
    lg_dispatch(
        LgTo::ACTIVE, ID, LG_ST_DRIVER, [&](int32_t& drv) { lg_x11->fa(n, x, y, drv); },
        [&] { LG_PS_FA(n, x, y, status); }, status);
}

void LG_TEXT(float x, float y, std::string_view text, int32_t& status) {
    static constexpr std::string_view ID = "Function LG_TEXT V0.1 ";
    if (st_bad_entry(status, ID)) return;
    // The window driver sets status itself here, as the PostScript one does.
    lg_dispatch(
        LgTo::ACTIVE, ID, LG_ST_DRIVER, [&](int32_t&) { lg_x11->text(x, y, text, status); },
        [&] { LG_PS_TEXT(x, y, text, status); }, status);
}

void LG_CLEAR(int32_t& status) {
    static constexpr std::string_view ID = "Function LG_CLEAR V0.1 ";
    if (st_bad_entry(status, ID)) return;
    lg_dispatch(
        LgTo::ACTIVE, "Function LG_X11_CLEAR V0.1 ", LG_ST_OTHER, [](int32_t& drv) { lg_x11->clear(drv); },
        [&] { LG_PS_CLEAR(status); }, status);
}

void LG_UPDATE(int32_t wk_id, bool /*reserved*/, int32_t& status) {
    static constexpr std::string_view ID = "Function LG_UPDATE V0.1 ";
    if (st_bad_entry(status, ID)) return;
    const int32_t e = lg_known_wk(wk_id, "LG_UPDATE", status);
    if (e == 0) return;
    lg_on_entry(
        e - 1, ID, LG_ST_DRIVER, [](int32_t&) { lg_x11->update(); }, [&] { LG_PS_UPDATE(status); }, status);
}

void LG_SET_UPDATE(int32_t wk_id, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine LG_SET_UPDATE V0.1 ";
    if (st_bad_entry(status, ID)) return;
    const int32_t e = lg_known_wk(wk_id, "LG_SET_UPDATE", status);
    if (e == 0) return;
    // A window that fails is warned of: the status stays good.
    lg_on_entry(
        e - 1, ID, LG_ST_DRIVER,
        [&](int32_t&) {
            int32_t drv = 0;
            lg_x11->set_update(drv);
            if (drv != 0) IO_WRITE("WARNING: SET UPDATE wasnot successful for X-11 workstation", status);
        },
        [&] { IO_WRITE("WARNING: SET UPDATE is not possible on a Postscript device", status); }, status);
}

void LG_INQ_TEXTWIDTH(int32_t n, std::string_view text, float& width, int32_t& status) {
    static constexpr std::string_view ID = "Function LG_INQ_TEXTWIDTH V0.1 ";
    if (st_bad_entry(status, ID)) return;
    if (!lg_is_open()) {
        IO_WRITE("ERROR: Duvov Uzedivoz system is not open (LG_INQ_TEXTWIDTH)", status);
        return;
    }
    // Text is measured in the window's font; without a window there is no
    // font to measure with, and the width is 0.
    if (LG_DB_OPENWK.num_window == 0) {
        width = 0.0f;
        return;
    }
    if (n > static_cast<int32_t>(text.size())) n = static_cast<int32_t>(text.size());
    if (n < 0) n = 0;
    // The text is measured at the font and height it is drawn with now. While
    // the window is inactive (a PostScript copy is drawn) it has not been
    // sent them, so it gets them here; its faces have the metrics of the
    // PostScript fonts, so the measure holds for the file too. The window
    // takes its own values again when it is made active.
    bool window_active = false;
    for (int32_t k = 0; k < LG_DB_SYSTEM.num_entries; ++k)
        if (LG_DB_SYSTEM.wk_class[k] == LG_CLASS_WINDOW && lg_entry_active(k)) window_active = true;
    if (!window_active) {
        int32_t drv = 0;
        lg_x11->textfont(LG_DB_TEXTATTS.font, drv);
        lg_x11->textheight(LG_DB_TEXTATTS.height, drv);
    }
    lg_x11->textwidth(n, width, text);
}

// The window driver ends a wait with the kernel's numbers, in the kernel's modes.
static_assert(X11_EVENT_NONE == LG_EVENT_NONE && X11_EVENT_BUTTON == LG_EVENT_BUTTON &&
              X11_EVENT_REDRAW == LG_EVENT_REDRAW && X11_EVENT_RETURN == LG_EVENT_RETURN &&
              X11_EVENT_TAB == LG_EVENT_TAB && X11_MODE_NO_WAIT == LG_MODE_NO_WAIT);
// The window driver reports wheel steps under the kernel's numbers.
static_assert(X11_EVENT_WHEEL_UP == LG_EVENT_WHEEL_UP && X11_EVENT_WHEEL_DOWN == LG_EVENT_WHEEL_DOWN);
// And the keys that end a wait.
static_assert(X11_EVENT_ESCAPE == LG_EVENT_ESCAPE && X11_EVENT_PAGE_UP == LG_EVENT_PAGE_UP &&
              X11_EVENT_PAGE_DOWN == LG_EVENT_PAGE_DOWN && X11_EVENT_HOME == LG_EVENT_HOME &&
              X11_EVENT_END == LG_EVENT_END && X11_EVENT_SHIFTED == LG_EVENT_SHIFTED);
// And the line's changes.
static_assert(X11_MODE_EDITS == LG_MODE_EDITS && X11_EVENT_EDITED == LG_EVENT_EDITED &&
              X11_MODE_OFFERED == LG_MODE_OFFERED);
// And the close the caller asks about.
static_assert(X11_MODE_NO_WAIT_CLOSE == LG_MODE_NO_WAIT_CLOSE && X11_EVENT_CLOSE == LG_EVENT_CLOSE);

void LG_INP_EVENT(int32_t wk_id, int32_t mode, bool prompt_on, std::string_view prompt, bool edit_initial,
                  float x1, float y1, float x2, float y2, int32_t& event, int32_t& event_wk, TextRef string,
                  float& x, float& y, int32_t& status) {
    static constexpr std::string_view ID = "Function LG_INP_EVENT V0.3 ";
    if (st_bad_entry(status, ID)) return;
    const int32_t e = lg_known_wk(wk_id, "LG_INP_EVENT", status);
    if (e == 0) return;
    // A window that fails is warned of: the status stays good.
    lg_on_entry(
        e - 1, ID, LG_ST_DRIVER,
        [&](int32_t&) {
            // The prompt's used part, NUL-terminated, at most 131 characters.
            char prompt_buffer[LG_PROMPT_MAX + 1];
            int32_t prompt_length = SLEN(prompt);
            if (prompt_length > LG_PROMPT_MAX) prompt_length = LG_PROMPT_MAX;
            std::memcpy(prompt_buffer, prompt.data(), static_cast<size_t>(prompt_length));
            prompt_buffer[prompt_length] = '\0';
            int32_t drv = 0;
            lg_x11->event(mode, prompt_on, prompt_buffer, prompt_length, edit_initial, SLEN(string.view()), x1, y1,
                          x2, y2, event, event_wk, drv, x, y, string);
            event_wk = wk_id;
            if (drv != 0) IO_WRITE("WARNING: String not successfully input from X-11 workstation", status);
        },
        [&] { IO_WRITE("WARNING: String input is not possible from a Postscript device", status); }, status);
}

void LG_INP_COORDINATE(int32_t wk_id, int32_t mode, int32_t& event, float& x, float& y, int32_t& status) {
    static constexpr std::string_view ID = "Function LG_INP_COORDINATE V0.3 ";
    if (st_bad_entry(status, ID)) return;
    const int32_t e = lg_known_wk(wk_id, "LG_INP_COORDINATE", status);
    if (e == 0) return;
    // A window that fails is warned of: the status stays good.
    lg_on_entry(
        e - 1, ID, LG_ST_DRIVER,
        [&](int32_t&) {
            int32_t drv = 0;
            lg_x11->coordinate(mode, event, x, y, drv);
            if (drv != 0) {
                IO_WRITE("WARNING: Coordinate not successfully input from X-11 workstation", status);
                return;
            }
            if (event == LG_EVENT_BUTTON || event == LG_EVENT_WHEEL_UP || event == LG_EVENT_WHEEL_DOWN) {
                x = LG_PC2WC(true, x, status);
                y = LG_PC2WC(false, y, status);
            }
        },
        [&] { IO_WRITE("WARNING: Coordinate input is not possible from a Postscript device", status); }, status);
}
