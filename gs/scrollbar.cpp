// Scroll bars: a strip of six push buttons (end, page, line in each
// direction), its hit test, and the wait for a click on it. The owning widget
// decides what each button does to its first line or character. Beside a
// bar, a track whose mark shows which part of the text is in view.
#include <algorithm>
#include <cmath>

#include "gs/gs.h"
#include "lg/lg.h"

GsDrawnScrollbar GS_DRAWN_SCROLLBAR;

namespace {

// Draws the symbol shapes of a bar in (u along, v across) coordinates.
struct BarFrame {
    bool vertical;
    void triangle(float u1, float v1, float u2, float v2, float u3, float v3, int32_t& status) const {
        if (vertical)
            GS_TRIANGLE(v1, u1, v2, u2, v3, u3, false, true, status);
        else
            GS_TRIANGLE(u1, v1, u2, v2, u3, v3, false, true, status);
    }
    void rectangle(float u1, float v1, float u2, float v2, int32_t& status) const {
        if (vertical)
            GS_RECTANGLE(v1, u1, v2, u2, false, true, status);
        else
            GS_RECTANGLE(u1, v1, u2, v2, false, true, status);
    }
    // Triangle 2a wide with its base at u_base and its apex at u_apex.
    void arrow(float u_base, float u_apex, float vc, float a, int32_t& status) const {
        triangle(u_base, vc - a, u_base, vc + a, u_apex, vc, status);
    }
};

// The mark is as long as the part shown is of the whole, but never shorter
// than the track is broad nor than a thirtieth of it, so that one page of
// thousands of lines still shows; it travels the rest of the track, from
// the start (top or left) at the first line to the end at the last page.
float mark_length(float length, float breadth, int32_t shown, int32_t total) {
    const float part = static_cast<float>(std::min(shown, total)) / static_cast<float>(total);
    return std::min(length, std::max({length * part, breadth, length / 30.0F}));
}

bool in_box(float x, float y, float xmin, float ymin, float xmax, float ymax) {
    return x >= xmin && x <= xmax && y >= ymin && y <= ymax;
}

}  // namespace

void GS_SCROLLBAR(float xmin, float ymin, float xmax, float ymax, bool vertical, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine GS_SCROLLBAR V0.3 ";
    if (st_bad_entry(status, ID)) return;
    if (!(xmin < xmax)) return st_fail(status, ID, GS_BASE, GS_ERR_X);
    if (!(ymin < ymax)) return st_fail(status, ID, GS_BASE, GS_ERR_Y);

    GsDrawnScrollbar& bar = GS_DRAWN_SCROLLBAR;
    bar.REGION[0] = xmin;
    bar.REGION[1] = ymin;
    bar.REGION[2] = xmax;
    bar.REGION[3] = ymax;
    bar.NUM_BUTTONS = GS_SCROLL_BUTTONS;

    const float start = vertical ? ymin : xmin;
    const float length = vertical ? ymax - ymin : xmax - xmin;
    const float vmin = vertical ? xmin : ymin;
    const float vmax = vertical ? xmax : ymax;
    const float breadth = vmax - vmin;
    const float g = length / 150.0F;
    const float p = (length + g) / 6.0F;
    const float a = std::min((breadth - 2.0F * g) * 0.5F, (p - 4.0F * g) * 0.25F);
    const BarFrame f{vertical};

    for (int32_t i = 1; i <= GS_SCROLL_BUTTONS; ++i) {
        const float u1 = start + static_cast<float>(i - 1) * p;
        const float u2 = start + static_cast<float>(i) * p - g;
        const int32_t k = i - 1;
        bar.XMIN[k] = vertical ? vmin : u1;
        bar.XMAX[k] = vertical ? vmax : u2;
        bar.YMIN[k] = vertical ? u1 : vmin;
        bar.YMAX[k] = vertical ? u2 : vmax;
        GS_FILLSTYLE(1, GS_YELLOW, status);
        GS_BUTTON(bar.XMIN[k], bar.YMIN[k], bar.XMAX[k], bar.YMAX[k], g, status);

        // Symbol around the centre of the button's face (the face excludes the bevel).
        const float uc = (u1 + u2 - g) / 2.0F;
        const float vc = (vmin + vmax - g) / 2.0F;
        GS_FILLSTYLE(1, GS_BLUE, status);
        switch (i) {
            case 1: {  // to the end: arrow towards the start of the bar, bar beyond its apex
                const float m = uc + a / 2.0F;
                f.arrow(m + a, m - a, vc, a, status);
                f.rectangle(m - 2.0F * a, vc - a, m - a, vc + a, status);
                break;
            }
            case 2:  // one page towards the start
                f.arrow(uc + 2.0F * a, uc, vc, a, status);
                f.arrow(uc, uc - 2.0F * a, vc, a, status);
                break;
            case 3:  // one line towards the start
                f.arrow(uc + a, uc - a, vc, a, status);
                break;
            case 4:  // one line towards the far end
                f.arrow(uc - a, uc + a, vc, a, status);
                break;
            case 5:  // one page towards the far end
                f.arrow(uc - 2.0F * a, uc, vc, a, status);
                f.arrow(uc, uc + 2.0F * a, vc, a, status);
                break;
            default: {  // to the start
                const float m = uc - a / 2.0F;
                f.arrow(m - a, m + a, vc, a, status);
                f.rectangle(m + a, vc - a, m + 2.0F * a, vc + a, status);
                break;
            }
        }
    }
}

void GS_SCROLLMARK(float xmin, float ymin, float xmax, float ymax, bool vertical, int32_t first, int32_t shown,
                   int32_t total, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine GS_SCROLLMARK V0.1 ";
    if (st_bad_entry(status, ID)) return;
    if (!(xmin < xmax)) return st_fail(status, ID, GS_BASE, GS_ERR_X);
    if (!(ymin < ymax)) return st_fail(status, ID, GS_BASE, GS_ERR_Y);

    GS_LINESTYLE(1, 1.0F, GS_BLACK, status);
    GS_FILLSTYLE(1, GS_WHITE, status);
    GS_RECTANGLE(xmin, ymin, xmax, ymax, true, true, status);
    if (total < 1 || shown < 1) return;
    const float length = vertical ? ymax - ymin : xmax - xmin;
    const float breadth = vertical ? xmax - xmin : ymax - ymin;
    const float mark = mark_length(length, breadth, shown, total);
    const int32_t last_first = std::max(1, total - shown + 1);
    const float at = last_first > 1 ? std::clamp(static_cast<float>(first - 1) / static_cast<float>(last_first - 1),
                                                 0.0F, 1.0F)
                                    : 0.0F;
    const float offset = at * (length - mark);
    const float inset = breadth / 6.0F;
    GS_FILLSTYLE(1, GS_BLUE, status);
    if (vertical)
        GS_RECTANGLE(xmin + inset, ymax - offset - mark, xmax - inset, ymax - offset, false, true, status);
    else
        GS_RECTANGLE(xmin + offset, ymin + inset, xmin + offset + mark, ymax - inset, false, true, status);
}

void GS_CAL_SCROLLMARK(float xmin, float ymin, float xmax, float ymax, bool vertical, float x, float y,
                       int32_t shown, int32_t total, int32_t& first, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine GS_CAL_SCROLLMARK V0.1 ";
    if (st_bad_entry(status, ID)) return;
    if (!(xmin < xmax)) return st_fail(status, ID, GS_BASE, GS_ERR_X);
    if (!(ymin < ymax)) return st_fail(status, ID, GS_BASE, GS_ERR_Y);
    const int32_t last_first = std::max(1, total - shown + 1);
    first = 1;
    if (total < 1 || shown < 1 || last_first == 1) return;
    const float length = vertical ? ymax - ymin : xmax - xmin;
    const float breadth = vertical ? xmax - xmin : ymax - ymin;
    const float mark = mark_length(length, breadth, shown, total);
    if (!(length > mark)) return;
    // The inverse of GS_SCROLLMARK's placement, with the mark's middle at
    // the point.
    const float from_start = vertical ? ymax - y : x - xmin;
    const float at = std::clamp((from_start - mark / 2.0F) / (length - mark), 0.0F, 1.0F);
    first = 1 + static_cast<int32_t>(std::lround(at * static_cast<float>(last_first - 1)));
}

void GS_CAL_SCROLLBAR(float x, float y, bool& in_bar, int32_t& button, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine GS_CAL_SCROLLBAR V0.1 ";
    if (st_bad_entry(status, ID)) return;
    const GsDrawnScrollbar& bar = GS_DRAWN_SCROLLBAR;
    in_bar = in_box(x, y, bar.REGION[0], bar.REGION[1], bar.REGION[2], bar.REGION[3]);
    button = 0;
    if (!in_bar) return;
    const int32_t n = std::clamp(bar.NUM_BUTTONS, 0, GS_MAX_SCROLL_BUTTONS);
    for (int32_t k = 0; k < n; ++k) {
        if (in_box(x, y, bar.XMIN[k], bar.YMIN[k], bar.XMAX[k], bar.YMAX[k])) {
            button = k + 1;
            return;
        }
    }
}

int32_t gs_key_button(int32_t event) {
    const int32_t key = event > LG_EVENT_END ? event - LG_EVENT_SHIFTED : event;
    switch (key) {
        case LG_EVENT_PAGE_UP: return 5;
        case LG_EVENT_PAGE_DOWN: return 2;
        case LG_EVENT_HOME: return 6;
        case LG_EVENT_END: return 1;
        default: return 0;
    }
}

void GS_INP_SCROLLBAR(int32_t /*mode*/, int32_t& kind, int32_t& button, float& x, float& y, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine GS_INP_SCROLLBAR V0.1 ";
    if (st_bad_entry(status, ID)) return;
    // Waiting input with repaint notices; the loop ends on an outcome or as soon
    // as the status turns bad.
    constexpr int32_t WAIT_WITH_REPAINT = 1;
    constexpr int32_t NO_EVENT = -99;
    while (status == ST_GOOD_STATUS) {
        int32_t event = NO_EVENT;
        float cx = 0.0F;
        float cy = 0.0F;
        LG_INP_COORDINATE(GS_WINDOW_WK, WAIT_WITH_REPAINT, event, cx, cy, status);
        if (status != ST_GOOD_STATUS) return;
        if (event == 0) {
            bool in_bar = false;
            int32_t b = 0;
            GS_CAL_SCROLLBAR(cx, cy, in_bar, b, status);
            if (b > 0) {
                kind = GS_SCROLL_BUTTON;
                button = b;
            } else {
                kind = GS_SCROLL_CLICK;
                button = 0;
                x = cx;
                y = cy;
            }
            return;
        }
        if (event == LG_EVENT_WHEEL_UP || event == LG_EVENT_WHEEL_DOWN) {
            // The wheel moves a text as its bar's line buttons do: down is
            // button 3, up button 4.
            kind = GS_SCROLL_WHEEL;
            button = event == LG_EVENT_WHEEL_DOWN ? 3 : 4;
            x = cx;
            y = cy;
            return;
        }
        if (event == LG_EVENT_RETURN || event == LG_EVENT_ESCAPE) {
            kind = GS_SCROLL_CLOSE;
            button = 0;
            return;
        }
        if (gs_key_button(event) > 0) {
            // The page keys move a text as its bar's page and end buttons do.
            kind = GS_SCROLL_BUTTON;
            button = gs_key_button(event);
            return;
        }
        if (event == 1) {
            kind = GS_SCROLL_REPAINT;
            button = 0;
            return;
        }
        // A kernel that returns without any event (no window to read from)
        // would keep this loop spinning forever.
        if (event == NO_EVENT) return st_fail(status, ID, GS_BASE, GS_ERR_INTERNAL);
    }
}
