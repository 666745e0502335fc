// Message boxes and warnings: a page of text with "O.K.", "SAVE" and a
// six-button scroll bar when the text is longer than the box, and the red
// warning box that waits for "O.K.". Both draw in page coordinates and put the
// application's data window and viewport back before they return.
//
//   GS_MESSAGE / GS_DRAW_MESSAGE   the message box and its wait loop
//   GS_WARNING / GS_DRAW_WARNING   the warning box and its wait loop
//   settings                       message region and style
#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "gs/fileselection.h"
#include "gs/gs.h"
#include "io/console.h"
#include "io/dir.h"
#include "io/paths.h"
#include "lg/lg.h"

GsMessagePosition GS_MESSAGEPOSITION;
GsMessageStyle GS_MESSAGESTYLE;
Text<256> GS_MESSAGE_FILE("help.txt");

namespace {

bool strictly_inside(float x, float y, const float b[4]) { return x > b[0] && x < b[2] && y > b[1] && y < b[3]; }
bool inside(float x, float y, const float b[4]) { return x >= b[0] && x <= b[2] && y >= b[1] && y <= b[3]; }

// Data window and viewport both (0, 0)-(1, 1): world coordinates are page coordinates.
void page_transform(int32_t& status) {
    LG_DATAWINDOW(0.0F, 0.0F, 1.0F, 1.0F, status);
    LG_VIEWPORT(0.0F, 0.0F, 1.0F, 1.0F, status);
}

// Saved displayed data region and graph page position.
struct SavedTransform {
    float dddr[4] = {0.0F, 0.0F, 1.0F, 1.0F};
    float dgpp[4] = {0.0F, 0.0F, 1.0F, 1.0F};
    void save(int32_t& status) {
        GS_INQ_DDDR(dddr[0], dddr[1], dddr[2], dddr[3], status);
        GS_INQ_DGPP(dgpp[0], dgpp[1], dgpp[2], dgpp[3], status);
    }
    // Restored even when the widget ends on a bad status, so that the
    // application keeps its own transform.
    void restore() const {
        int32_t st = ST_GOOD_STATUS;
        LG_DATAWINDOW(dddr[0], dddr[1], dddr[2], dddr[3], st);
        LG_VIEWPORT(dgpp[0], dgpp[1], dgpp[2], dgpp[3], st);
    }
};

// Tells the user, on the console and in a warning box, that the text is not
// in `name` and why; the message box then goes on.
void save_failed(const std::string& name, int32_t error, int32_t& status) {
    const std::string reason = io_error_text(error);
    IO_WRITE("WARNING: The text was not saved in " + name, status);
    IO_WRITE("         " + reason, status);
    Text<256> lines[3] = {Text<256>("The text was not saved in the file"), Text<256>(name), Text<256>(reason)};
    GS_FWARNING(3, 3, TextArray(lines), status);
}

// Writes the n lines into a text file chosen by the user; the name answered
// becomes the default of the next question. Lines of any number and length
// are written; a file that could not be written whole is removed again.
void save_lines(int32_t n, TextArray lines, int32_t& status) {
    Text<80> help[1] = {Text<80>("Enter name of file to contain text")};
    Text<80> error[1] = {Text<80>("Enter valid file name")};
    Text<256> name = GS_MESSAGE_FILE;
    GS_INPC(true, "TEXT FILE NAME", 1, TextArray(help), 1, TextArray(error), 1, name, status);
    // A cancelled question, or an assignment typed as the answer, saves nothing.
    if (status == ST_USER_ESCAPE || status == ST_NO_ANSWER) {
        status = ST_GOOD_STATUS;
        return;
    }
    if (status != ST_GOOD_STATUS || SLEN(name.view()) == 0) return;
    GS_MESSAGE_FILE = name;
    int32_t retstat = 1;
    IO_OPEN_ASCIIFILE(false, "WRITE", GS_MESSAGE_UNIT, name.view(), retstat, status);
    if (status != ST_GOOD_STATUS) return;
    if (retstat != 0) {
        save_failed(name.str(), IO_FILE_ERRORC(), status);
        return;
    }
    int32_t err = 0;
    for (int32_t i = 1; i <= n && err == 0; ++i) err = IO_WRITE_LINEC(GS_MESSAGE_UNIT, lines(i).view());
    if (IO_CLOSE_FILEC(GS_MESSAGE_UNIT) != 0 && err == 0) err = IO_FILE_ERRORC();
    if (err == 0) return;
    Text<256> written;
    int32_t trans_ret = 1;
    IO_TRANS_PATH(name.view(), trans_ret, written, status);
    if (trans_ret == 0) IO_DELETEFILEC(written.str().c_str());
    save_failed(name.str(), err, status);
}

// Side of the top-left square of the box that copies it into a PostScript file.
constexpr float COPY_CORNER = 0.05F;
// True while a copy is made: a message shown meanwhile copies nothing.
bool copying = false;

// A PostScript copy of the box as shown, into a file the user names. A
// cancelled question writes nothing; a file that cannot be written is
// named with the reason in a warning, and a partial file is removed.
void copy_message(int32_t dim, int32_t n, TextArray lines, int32_t first, const float region[4], int32_t& status) {
    copying = true;
    bool started = false;
    GS_ON_PRINT(true, started, status);
    if (status == ST_GOOD_STATUS && started) {
        float area[4], ok[4], save[4];
        int32_t per_page = 0;
        page_transform(status);
        GS_DRAW_MESSAGE(dim, n, lines, first, region[0], region[1], region[2], region[3], area, ok, save, per_page,
                        status);
        GS_OFF_PRINT(status);
        GS_CLOSE_PS(status);
    }
    gs_ps_copy_end(status);
    copying = false;
}

// Checks the lines and the region a box is given: false, with the status
// set for the routine `id`, when they cannot be drawn.
bool box_arguments(std::string_view id, int32_t dim, int32_t n, float xmin, float ymin, float xmax, float ymax,
                   int32_t& status) {
    int32_t code = 0;
    if (dim < 1)
        code = GS_ERR_DIM;
    else if (n < 0 || n > dim)
        code = GS_ERR_COUNT;
    else if (!(xmin < xmax))
        code = GS_ERR_X;
    else if (!(ymin < ymax))
        code = GS_ERR_Y;
    if (code == 0) return true;
    st_fail(status, id, GS_BASE, code);
    return false;
}

}  // namespace

namespace {

// The character height, in page units, whose capitals are 2.5 mm on this
// screen (capitals take about 0.7 of it); 0 when there is no window to
// measure.
float gs_legible_height() {
    int32_t st = ST_GOOD_STATUS, x = 0, y = 0, w = 0, h = 0, sw = 0, sh = 0;
    float dpi = 0.0F;
    LG_INQ_WINDOWGEOMETRY(x, y, w, h, st);
    LG_INQ_SCREEN(sw, sh, dpi, st);
    if (st != ST_GOOD_STATUS || w <= 0 || h <= 0 || !(dpi > 0.0F)) return 0.0F;
    constexpr float CAPITALS_MM = 2.5F, CAPITAL_SHARE = 0.7F;
    return CAPITALS_MM / 25.4F * dpi / CAPITAL_SHARE / static_cast<float>(std::max(w, h));
}

// The n lines broken so that each measures at most `room` across in the
// text style now set: a line too long breaks after its last blank or '/'
// that fits (in its second half), else between whole UTF-8 characters.
std::vector<std::string> gs_wrap_lines(int32_t n, TextArray lines, float room, int32_t& status) {
    const auto width = [&](const std::string& t) {
        float w = 0.0F;
        LG_INQ_TEXTWIDTH(static_cast<int32_t>(t.size()), t, w, status);
        return w;
    };
    std::vector<std::string> out;
    for (int32_t i = 1; i <= n; ++i) {
        std::string rest(lines(i).view().substr(0, static_cast<size_t>(SLEN(lines(i).view()))));
        do {
            if (width(rest) <= room) {
                out.emplace_back(rest);
                break;
            }
            size_t fit = 1;
            for (size_t k = 1; k < rest.size(); ++k) {
                if ((static_cast<unsigned char>(rest[k]) & 0xC0) == 0x80) continue;  // inside a character
                if (width(rest.substr(0, k)) > room) break;
                fit = k;
            }
            const size_t cut = rest.find_last_of(" /", fit - 1);
            const size_t len = cut != std::string::npos && cut + 1 >= fit / 2 ? cut + 1 : fit;
            out.emplace_back(rest.substr(0, len));
            rest.erase(0, len);
        } while (!rest.empty());
    }
    return out;
}

}  // namespace

void GS_MESSAGE(int32_t dim, int32_t n, TextArray lines, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine GS_MESSAGE V0.7 ";
    if (st_bad_entry(status, ID)) return;
    if (dim < 1) return st_fail(status, ID, GS_BASE, GS_ERR_DIM);
    if (n < 0 || n > dim) return st_fail(status, ID, GS_BASE, GS_ERR_COUNT);

    float region[4];
    GS_INQ_MESSAGE(region[0], region[1], region[2], region[3], status);
    SavedTransform saved;
    saved.save(status);
    int32_t first = 1;
    bool go_on = true;
    bool redraw = true;
    float text_area[4];
    float ok_box[4] = {0, 0, 0, 0};
    float save_box[4] = {0, 0, 0, 0};
    int32_t per_page = n;
    // The lines as the box shows them: a line too long for the text area at
    // the height whose capitals are 2.5 mm is broken at a blank or '/', so
    // that a long path is read whole rather than shrunk; SAVE keeps the
    // lines as given. Lines of the declared length, as the caller's are.
    std::vector<char> shown_text;
    int32_t shown = n;
    TextArray shown_lines = lines;
    page_transform(status);
    if (const float legible = gs_legible_height(); legible > 0.0F && gs_bool(GS_MESSAGESTYLE.AUTO_SIZE) && n > 0) {
        const GsMessageStyle& s = GS_MESSAGESTYLE;
        const float w = region[2] - region[0];
        const float mx = w / 100.0F;
        const float room = w - 2.0F * mx - std::max(w / 20.0F, 0.025F) - std::min(mx, (region[3] - region[1]) / 100.0F);
        GS_TEXTSTYLE(s.FONT, s.TEXT_COLOUR, legible, s.TEXT_ATT1, s.TEXT_ATT2, 3, 1, 1, 0.0F, 1.0F, status);
        const std::vector<std::string> wrapped = gs_wrap_lines(n, lines, 0.98F * room, status);
        if (static_cast<int32_t>(wrapped.size()) > n) {
            const int32_t len = lines.len;
            shown = static_cast<int32_t>(wrapped.size());
            shown_text.assign(static_cast<size_t>(shown) * static_cast<size_t>(len), ' ');
            for (int32_t i = 0; i < shown; ++i)
                wrapped[static_cast<size_t>(i)].copy(shown_text.data() + static_cast<size_t>(i) * len,
                                                     std::min(wrapped[static_cast<size_t>(i)].size(), static_cast<size_t>(len)));
            shown_lines = TextArray(shown_text.data(), len, shown);
        }
    }
    while (go_on && status == ST_GOOD_STATUS) {
        if (redraw) {
            page_transform(status);
            GS_DRAW_MESSAGE(shown, shown, shown_lines, first, region[0], region[1], region[2], region[3], text_area,
                            ok_box, save_box, per_page, status);
            GS_UPDATE(status);
            redraw = false;
        }
        int32_t kind = -1;
        int32_t button = 0;
        float x = 0.0F;
        float y = 0.0F;
        GS_INP_SCROLLBAR(2, kind, button, x, y, status);
        if (status != ST_GOOD_STATUS) break;
        // What a scroll-bar button does to the first line shown.
        const auto press = [&](int32_t b) {
            const int32_t last_first = std::max(shown - per_page + 1, 1);
            switch (b) {
                case 1: first = last_first; break;
                case 2: first = std::min(first + per_page - 2, last_first); break;
                case 3: first = std::min(first + 1, last_first); break;
                case 4: first = std::max(first - 1, 1); break;
                case 5: first = std::max(first - per_page + 2, 1); break;
                case 6: first = 1; break;
                default: break;
            }
            first = std::clamp(first, 1, last_first);
        };
        if (kind == GS_SCROLL_BUTTON) {
            press(button);
            redraw = true;
        } else if (kind == GS_SCROLL_WHEEL) {
            // A step of the wheel over the box moves the text by its line
            // button, GS_WHEEL_LINES times; a text that fits does not move.
            if (inside(x, y, region)) {
                const int32_t was = first;
                for (int32_t i = 0; i < GS_WHEEL_LINES; ++i) press(button);
                redraw = first != was;
            }
        } else if (kind == GS_SCROLL_REPAINT) {
            redraw = true;
        } else if (kind == GS_SCROLL_CLOSE) {
            go_on = false;  // Return and Escape act as O.K.
        } else if (kind == GS_SCROLL_CLICK) {
            if (inside(x, y, ok_box)) {
                go_on = false;
            } else if (inside(x, y, save_box)) {
                save_lines(n, lines, status);
                redraw = true;
            } else if (!copying && x < region[0] + COPY_CORNER && y > region[3] - COPY_CORNER) {
                copy_message(shown, shown, shown_lines, first, region, status);
                redraw = true;
            }
        }
    }
    saved.restore();
}

void GS_DRAW_MESSAGE(int32_t dim, int32_t n, TextArray lines, int32_t first, float xmin, float ymin,
                     float xmax, float ymax, float text_area[4], float ok_box[4], float save_box[4],
                     int32_t& per_page, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine GS_DRAW_MESSAGE V0.7 ";
    if (st_bad_entry(status, ID)) return;
    if (!box_arguments(ID, dim, n, xmin, ymin, xmax, ymax, status)) return;

    const float w = xmax - xmin;
    const float h = ymax - ymin;
    const float mx = w / 100.0F;
    const float my = h / 100.0F;
    const float g = std::min(mx, my);
    const float bw = std::max(0.125F * w, 0.07F);
    const float bh = std::max(h / 20.0F, 0.025F);
    const float sw = std::max(w / 20.0F, 0.025F);
    const float tx1 = xmin + mx;
    const float ty1 = ymin + my + g + bh;
    const float tx2 = xmax - mx - sw - g;
    const float ty2 = ymax - my;
    text_area[0] = tx1;
    text_area[1] = ty1;
    text_area[2] = tx2;
    text_area[3] = ty2;

    const GsMessageStyle& s = GS_MESSAGESTYLE;
    float height = s.CHAR_HEIGHT;
    float pitch = s.PITCH_FACTOR * s.CHAR_HEIGHT;
    if (gs_bool(s.AUTO_SIZE)) {
        int32_t m = 0;
        for (int32_t i = 1; i <= n; ++i) m = std::max(m, SLEN(lines(i).view()));
        m = std::max(m + 2, 3);
        const float tw = GS_DOC_CONTROL.TEXT_WIDTH;
        float factor = 0.0F;
        if (s.FONT == 2)
            factor = tw <= 0.063F ? 1.5F : 1.4F;
        else
            factor = tw <= 0.063F ? 2.6F : tw <= 0.083F ? 2.4F : tw <= 0.1F ? 1.9F : 1.85F;
        height = std::min((tx2 - tx1) * factor / static_cast<float>(m), (ty2 - ty1) / 3.0F);
        // Never below the height of 2.5 mm capitals where the area has room
        // for three lines of it; a line then too wide shrinks below.
        height = std::max(height, std::min(gs_legible_height(), (ty2 - ty1) / 3.0F));
        pitch = 1.2F * height;
    }

    GS_LINESTYLE(1, 2.0F, s.FRAME_LINE_COLOUR, status);
    GS_FILLSTYLE(1, s.FRAME_FILL_COLOUR, status);
    GS_RECTANGLE(xmin, ymin, xmax, ymax, true, true, status);
    GS_FILLSTYLE(1, s.PANEL_FILL_COLOUR, status);
    GS_RECTANGLE(tx1 - mx / 2.0F, ty1 - my / 2.0F, tx2 + mx / 2.0F, ty2 + my / 2.0F, true, true, status);

    LG_CLIPWINDOW(tx1, ty1, tx2, ty2, status);
    LG_CLIP(true, status);
    // The character-count estimate above assumes a font narrower than some
    // windows have: measured in the window's font, the widest line must fit
    // across the text area with a little room to spare at its right edge
    // (the pitch follows the height).
    const float fitted = gs_fit_height(
        height, 0.98F * (tx2 - tx1), n, lines,
        [&](float hh) { GS_TEXTSTYLE(s.FONT, s.TEXT_COLOUR, hh, s.TEXT_ATT1, s.TEXT_ATT2, 3, 1, 1, 0.0F, 1.0F, status); },
        status);
    pitch *= fitted / height;
    per_page = pitch > 0.0F ? static_cast<int32_t>((ty2 - ty1) / pitch) : 0;
    const int32_t from = std::max(first, 1);
    const int32_t to = std::min(first + per_page, n);
    for (int32_t i = from; i <= to; ++i)
        LG_TEXT(tx1, ty2 - static_cast<float>(i - first) * pitch, lines(i).view(), status);
    LG_CLIP(false, status);

    ok_box[0] = xmax - bw - g;
    ok_box[1] = ymin + g;
    ok_box[2] = xmax - g;
    ok_box[3] = ymin + g + bh;
    save_box[0] = xmax - 2.0F * bw - 2.0F * g;
    save_box[1] = ymin + g;
    save_box[2] = xmax - bw - 2.0F * g;
    save_box[3] = ymin + g + bh;
    Text<4> ok[1] = {Text<4>("O.K.")};
    Text<4> save[1] = {Text<4>("SAVE")};
    GS_PROMPT(true, 1, 1, TextArray(ok), ok_box[0], ok_box[1], ok_box[2], ok_box[3], status);
    GS_PROMPT(true, 1, 1, TextArray(save), save_box[0], save_box[1], save_box[2], save_box[3], status);

    if (per_page < n) {
        GS_LINESTYLE(1, 1.0F, GS_BLACK, status);
        GS_SCROLLBAR(tx2 + mx, ty1, xmax - g, ty2, true, status);
    }
}

void GS_WARNING(bool flag, float xmin, float ymin, float xmax, float ymax, int32_t dim, int32_t n,
                TextArray lines, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine GS_WARNING V0.5 ";
    if (st_bad_entry(status, ID)) return;
    if (!box_arguments(ID, dim, n, xmin, ymin, xmax, ymax, status)) return;

    SavedTransform saved;
    saved.save(status);
    page_transform(status);
    float ok_box[4] = {0, 0, 0, 0};
    GS_DRAW_WARNING(flag, xmin, ymin, xmax, ymax, dim, n, lines, ok_box, status);
    GS_UPDATE(status);
    bool redrawn = false;
    constexpr int32_t NO_EVENT = -99;
    while (status == ST_GOOD_STATUS) {
        int32_t event = NO_EVENT;
        float x = 0.0F;
        float y = 0.0F;
        LG_INP_COORDINATE(GS_WINDOW_WK, 1, event, x, y, status);
        if (status != ST_GOOD_STATUS) break;
        if (event == 0 && strictly_inside(x, y, ok_box)) break;
        if (event == LG_EVENT_RETURN || event == LG_EVENT_ESCAPE) break;  // as O.K.
        if (event == 1) {
            GS_DRAW_WARNING(flag, xmin, ymin, xmax, ymax, dim, n, lines, ok_box, status);
            GS_UPDATE(status);
            redrawn = true;
        }
        // A kernel that returns without any event would keep the user waiting forever.
        if (event == NO_EVENT) st_fail(status, ID, GS_BASE, GS_ERR_INTERNAL);
    }
    saved.restore();
    if (redrawn) LG_SET_UPDATE(GS_WINDOW_WK, status);
}

void gs_warn_lines(const std::vector<std::string>& texts, int32_t& status) {
    constexpr size_t WIDTH = 72;
    std::vector<Text<80>> lines;
    for (const std::string& t : texts) {
        IO_WRITE(t, status);
        for (size_t at = 0; at == 0 || at < t.size(); at += WIDTH) lines.emplace_back(t.substr(at, WIDTH));
    }
    const auto n = static_cast<int32_t>(lines.size());
    GS_FWARNING(n, n, TextArray(lines.data(), n), status);
}

void GS_FWARNING(int32_t dim, int32_t n, TextArray lines, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine GS_FWARNING V0.1 ";
    if (st_bad_entry(status, ID)) return;
    if (dim < 1) return st_fail(status, ID, GS_BASE, GS_ERR_DIM);
    if (n < 0 || n > dim) return st_fail(status, ID, GS_BASE, GS_ERR_COUNT);
    float r[4];
    GS_INQ_GUIREGION(r[0], r[1], r[2], r[3], status);
    GS_WARNING(false, r[0], r[1], r[2], r[3], dim, n, lines, status);
}


void GS_DRAW_WARNING(bool /*flag*/, float xmin, float ymin, float xmax, float ymax, int32_t dim, int32_t n,
                     TextArray lines, float ok_box[4], int32_t& status) {
    static constexpr std::string_view ID = "Subroutine GS_DRAW_WARNING V0.1 ";
    if (st_bad_entry(status, ID)) return;
    if (!box_arguments(ID, dim, n, xmin, ymin, xmax, ymax, status)) return;

    const float w = xmax - xmin;
    const float h = ymax - ymin;
    const float mx = w / 50.0F;
    const float my = h / 30.0F;
    // The heading's row is a fixed share of the box, whatever the number
    // of lines under it: "!!! WARNING !!!" is as tall in every box of the
    // same size, and the lines share what is left.
    constexpr float HEADING_SHARE = 0.2F;
    const float dy = HEADING_SHARE * (h - my);
    float tb[4];
    if (w / h > 3.0F) {
        // A wide strip: "O.K." to the right of the text.
        tb[0] = xmin + mx;
        tb[1] = ymin + my;
        tb[2] = xmax - mx - w / 8.0F;
        tb[3] = ymax - my - dy;
        ok_box[0] = tb[2] + mx;
        ok_box[1] = ymin + my;
        ok_box[2] = xmax - mx;
        ok_box[3] = ymin + my + std::min(tb[3] - tb[1], w / 12.0F);
    } else {
        // Otherwise "O.K." below it.
        tb[0] = xmin + mx;
        tb[1] = ymin + my + h / 10.0F;
        tb[2] = xmax - mx;
        tb[3] = ymax - my - dy;
        ok_box[0] = xmax - mx - w / 6.0F;
        ok_box[1] = ymin + my;
        ok_box[2] = xmax - mx;
        ok_box[3] = ymin + h / 10.0F;
    }
    GS_LINESTYLE(1, 4.0F, GS_YELLOW, status);
    GS_FILLSTYLE(1, GS_RED, status);
    GS_RECTANGLE(xmin, ymin, xmax, ymax, true, true, status);
    GS_TEXTSTYLE(1, GS_WHITE, 0.75F * dy, 1.0F, 0.0F, 3, 2, 6, 0.0F, 1.0F, status);
    LG_TEXT((xmin + xmax) / 2.0F, ymax - dy / 2.0F, "!!! WARNING !!!", status);
    // The lines at least as tall as the rest of the window's text where the
    // box has room for them: a line too long for that is broken at a blank
    // or '/' rather than shrunk. Where they would not fit, they shrink.
    const float legible = gs_legible_height();
    std::vector<Text<80>> wrapped;
    if (legible > 0.0F && n > 0) {
        GS_TEXTSTYLE(1, GS_BLACK, legible, 1.0F, 0.0F, 3, 2, 3, 0.0F, 1.0F, status);
        for (const std::string& line : gs_wrap_lines(n, lines, 0.9F * (tb[2] - tb[0]), status))
            wrapped.emplace_back(line);
        if (static_cast<float>(wrapped.size()) * legible / 0.8F > tb[3] - tb[1]) wrapped.clear();
    }
    if (wrapped.empty()) {
        GS_PROMPT(false, dim, n, lines, tb[0], tb[1], tb[2], tb[3], status);
    } else {
        const auto m = static_cast<int32_t>(wrapped.size());
        gs_prompt_at_least(legible, m, TextArray(wrapped.data(), m), tb[0], tb[1], tb[2], tb[3], status);
    }
    Text<4> ok[1] = {Text<4>("O.K.")};
    GS_PROMPT(true, 1, 1, TextArray(ok), ok_box[0], ok_box[1], ok_box[2], ok_box[3], status);
}

void GS_SET_MESSAGE(float xmin, float ymin, float xmax, float ymax, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine GS_SET_MESSAGE V0.1 ";
    if (st_bad_entry(status, ID)) return;
    if (!(xmin < xmax)) return st_fail(status, ID, GS_BASE, GS_ERR_X);
    if (!(ymin < ymax)) return st_fail(status, ID, GS_BASE, GS_ERR_Y);
    GS_MESSAGEPOSITION = {{xmin, ymin, xmax, ymax}};
}

void GS_INQ_MESSAGE(float& xmin, float& ymin, float& xmax, float& ymax, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine GS_INQ_MESSAGE V0.1 ";
    if (st_bad_entry(status, ID)) return;
    xmin = GS_MESSAGEPOSITION.REGION[0];
    ymin = GS_MESSAGEPOSITION.REGION[1];
    xmax = GS_MESSAGEPOSITION.REGION[2];
    ymax = GS_MESSAGEPOSITION.REGION[3];
}

void GS_DEF_MESSAGE(int32_t& status) {
    static constexpr std::string_view ID = "Subroutine GS_DEF_MESSAGE V0.1 ";
    if (st_bad_entry(status, ID)) return;
    GS_MESSAGEPOSITION = {{0.0F, 0.0F, 0.7071F, 1.0F}};
}

void GS_DEF_MESSAGESTYLE(int32_t& status) {
    static constexpr std::string_view ID = "Subroutine GS_DEF_MESSAGESTYLE V0.2 ";
    if (st_bad_entry(status, ID)) return;
    GS_MESSAGESTYLE = GsMessageStyle{GS_WHITE, GS_BLUE, GS_WHITE, 1, GS_BLACK, GS_TRUE,
                                     0.016667F, 1.0F, 0.0F, 1.8F, {0, 0, 0, 0, 0, 0}};
}

void GS_INQ_MESSAGESTYLE(int32_t& frame_line, int32_t& frame_fill, int32_t& panel_fill, int32_t& font,
                         int32_t& text_colour, bool& auto_size, float& char_height, float& att1, float& att2,
                         float& pitch_factor, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine GS_INQ_MESSAGESTYLE V0.1 ";
    if (st_bad_entry(status, ID)) return;
    const GsMessageStyle& s = GS_MESSAGESTYLE;
    frame_line = s.FRAME_LINE_COLOUR;
    frame_fill = s.FRAME_FILL_COLOUR;
    panel_fill = s.PANEL_FILL_COLOUR;
    font = s.FONT;
    text_colour = s.TEXT_COLOUR;
    auto_size = gs_bool(s.AUTO_SIZE);
    char_height = s.CHAR_HEIGHT;
    att1 = s.TEXT_ATT1;
    att2 = s.TEXT_ATT2;
    pitch_factor = s.PITCH_FACTOR;
}
