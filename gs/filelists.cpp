// Layout of the file-selection widget and its two name lists: where every
// part lies on the page (kept in GS_DB_FILESELECTION for the event loop's hit
// tests) and the drawing of each list with the scroll bars it needs.
// All coordinates are page coordinates; the caller has made world and page
// coordinates agree.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "gs/gs.h"
#include "io/charset.h"
#include "lg/lg.h"

GsDbFileselection GS_DB_FILESELECTION;

namespace {

void set_box(float box[4], float xmin, float ymin, float xmax, float ymax) {
    box[0] = xmin;
    box[1] = ymin;
    box[2] = xmax;
    box[3] = ymax;
}

// Name k of a table of `dim` entries, exactly: the one blank that closes
// the table's buffer is not part of the last name, any other blank is. The
// display order points into the whole table, not into the names shown, so
// the table's dimension bounds k, not the number shown.
std::string_view list_name(int32_t dim, const int32_t* positions, std::string_view names, int32_t k) {
    std::string_view s = io_entry_name(dim, positions, names, k);
    if (!s.empty() && s.back() == ' ' && s.data() + s.size() == names.data() + names.size()) s.remove_suffix(1);
    return s;
}

// Characters a name takes on its line: two more for the quotes around a
// name that ends in blanks.
int32_t shown_length(std::string_view name) {
    const auto n = static_cast<int32_t>(name.size());
    return SLEN(name) < n ? n + 2 : n;
}

// One line of text in a plain (white) text box.
void plain_line(std::string_view text, const float box[4], int32_t& status) {
    Text<256> line(text);
    GS_PROMPT(false, 1, 1, TextArray(line.c, 256, 1), box[0], box[1], box[2], box[3], status);
}

// One line of text on an active (yellow, raised) button.
void active_line(std::string_view text, const float box[4], int32_t& status) {
    Text<20> line(text);
    GS_PROMPT(true, 1, 1, TextArray(line.c, 20, 1), box[0], box[1], box[2], box[3], status);
}

}  // namespace

std::string gs_shown_name(std::string_view name) {
    if (SLEN(name) == static_cast<int32_t>(name.size())) return std::string(name);
    return "\"" + std::string(name) + "\"";
}

namespace {

constexpr std::string_view ELLIPSIS = "\xe2\x80\xa6";

// The start of each character of the name, and the name's end.
std::vector<size_t> char_starts(std::string_view name) {
    std::vector<size_t> at;
    for (size_t k = 0; k < name.size(); k += static_cast<size_t>(std::max(1, io_char_bytes(name, k)))) at.push_back(k);
    at.push_back(name.size());
    return at;
}

// The name keeping `keep` of its characters: a little less than half of
// them from its start, the rest (its extension with them) from its end.
std::string keep_ends(const std::string& name, const std::vector<size_t>& at, size_t keep) {
    const size_t n = at.size() - 1;
    const size_t head = std::max<size_t>(1, keep * 9 / 20), tail = keep > head ? keep - head : 0;
    return name.substr(0, at[head]) + std::string(ELLIPSIS) + name.substr(at[n - tail]);
}

}  // namespace

std::string gs_fit_middle(const std::string& name, float room, int32_t& status) {
    float width = 0.0F;
    LG_INQ_TEXTWIDTH(static_cast<int32_t>(name.size()), name, width, status);
    if (width <= room || room <= 0.0F || width <= 0.0F) return name;
    const std::vector<size_t> at = char_starts(name);
    const size_t n = at.size() - 1;
    if (n < 3) return name;
    // From the share of the width that fits, then one character less at a
    // time: a few measures a line.
    size_t keep = std::min(n - 1, static_cast<size_t>(static_cast<float>(n) * room / width));
    for (; keep >= 2; --keep) {
        const std::string shown = keep_ends(name, at, keep);
        LG_INQ_TEXTWIDTH(static_cast<int32_t>(shown.size()), shown, width, status);
        if (width <= room) return shown;
    }
    return keep_ends(name, at, 1);
}

std::string gs_cut_middle(const std::string& name, size_t bytes) {
    if (name.size() <= bytes) return name;
    const std::vector<size_t> at = char_starts(name);
    for (size_t keep = at.size() - 2; keep >= 2; --keep) {
        const std::string shown = keep_ends(name, at, keep);
        if (shown.size() <= bytes) return shown;
    }
    return name.substr(0, at[std::min<size_t>(1, at.size() - 1)]);
}

void GS_DRAW_LIST(const float text_box[4], float char_height, float pitch, float mx, float my, int32_t first_char,
                  int32_t dim, int32_t n, const int32_t* positions, std::string_view names, const int32_t* order,
                  int32_t first_line, int32_t per_page, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine GS_DRAW_LIST V0.1 ";
    if (st_bad_entry(status, ID)) return;
    if (dim < 1) return st_fail(status, ID, GS_BASE, GS_ERR_DIM);
    if (n < 1 || n > dim) return st_fail(status, ID, GS_BASE, GS_ERR_COUNT);
    if (!(text_box[0] < text_box[2])) return st_fail(status, ID, GS_BASE, GS_ERR_X);
    if (!(text_box[1] < text_box[3])) return st_fail(status, ID, GS_BASE, GS_ERR_Y);

    GS_FILLSTYLE(1, GS_YELLOW, status);
    GS_TEXTSTYLE(1, GS_BLUE, char_height, 1.0F, 0.0F, 0, 1, 1, 0.0F, 1.0F, status);
    GS_RECTANGLE(text_box[0], text_box[1], text_box[2], text_box[3], true, true, status);
    LG_CLIPWINDOW(text_box[0], text_box[1], text_box[2], text_box[3], status);
    LG_CLIP(true, status);
    const int32_t last = std::min(first_line + per_page - 1, n);
    float y = text_box[3] - my;
    for (int32_t j = first_line; j <= last; ++j, y -= pitch) {
        if (j < 1) continue;  // keeps its place on the page, shows nothing
        const std::string name = gs_shown_name(list_name(dim, positions, names, order[j - 1]));
        // Scrolled to their start, names too wide for the box lose their
        // middle, so two names that differ at their end look different;
        // scrolled sideways, the part from the first character shown.
        if (first_char == 1)
            LG_TEXT(text_box[0] + mx, y, gs_fit_middle(name, text_box[2] - text_box[0] - 2.0F * mx, status), status);
        else if (first_char > 1 && static_cast<int32_t>(name.size()) >= first_char)
            LG_TEXT(text_box[0] + mx, y, name.substr(static_cast<size_t>(first_char - 1)), status);
    }
    LG_CLIP(false, status);
}

void GS_DRAW_LISTPOSITION(const float mark_box[4], const float count_box[4], int32_t n, int32_t first_line,
                          int32_t per_page, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine GS_DRAW_LISTPOSITION V0.1 ";
    if (st_bad_entry(status, ID)) return;
    GS_SCROLLMARK(mark_box[0], mark_box[1], mark_box[2], mark_box[3], true, first_line, per_page, n, status);
    if (!(count_box[0] < count_box[2] && count_box[1] < count_box[3])) return;  // no room for the count line

    // Formatted into a fixed buffer: this runs at every step of a scroll.
    char text[48];
    const int32_t last = std::min(n, first_line + per_page - 1);
    if (first_line >= 1 && first_line <= last)
        std::snprintf(text, sizeof text, "%d-%d of %d", first_line, last, n);
    else
        std::snprintf(text, sizeof text, "0 of %d", n);
    const float h = count_box[3] - count_box[1];
    GS_LINESTYLE(1, 1.0F, GS_BLUE, status);
    GS_FILLSTYLE(1, GS_WHITE, status);
    GS_RECTANGLE(count_box[0], count_box[1], count_box[2], count_box[3], true, true, status);
    GS_TEXTSTYLE(1, GS_BLACK, 0.8F * h, 1.0F, 0.0F, 0, 1, 3, 0.0F, 1.0F, status);
    LG_TEXT(count_box[0] + 0.3F * h, (count_box[1] + count_box[3]) / 2.0F, text, status);
}

void GS_DRAW_SLIST(const float region[4], int32_t max_chars, int32_t min_chars, float mx, float my, int32_t dim,
                   int32_t n, const int32_t* positions, std::string_view names, const int32_t* order,
                   int32_t first_line, int32_t first_char, std::string_view empty_text, int32_t& per_page,
                   float text_box[4], int32_t& longest, float& char_height, float& pitch, bool& vbar_shown,
                   float vbar_box[4], bool& hbar_shown, float hbar_box[4], float mark_box[4], float count_box[4],
                   int32_t& status) {
    static constexpr std::string_view ID = "Subroutine GS_DRAW_SLIST V0.1 ";
    if (st_bad_entry(status, ID)) return;
    if (dim < 1) return st_fail(status, ID, GS_BASE, GS_ERR_DIM);
    if (n < 0 || n > dim) return st_fail(status, ID, GS_BASE, GS_ERR_COUNT);
    const float x1 = region[0], y1 = region[1], x2 = region[2], y2 = region[3];
    if (!(x2 > x1)) return st_fail(status, ID, GS_BASE, GS_ERR_X);
    if (!(y2 > y1)) return st_fail(status, ID, GS_BASE, GS_ERR_Y);

    vbar_shown = false;
    hbar_shown = false;
    if (n == 0) {
        set_box(text_box, x1, y1, x2, y2);
        longest = 0;
        per_page = 0;
        plain_line(empty_text, region, status);
        return;
    }
    int32_t m = 0;
    for (int32_t j = 1; j <= n; ++j)
        m = std::max(m, shown_length(list_name(dim, positions, names, order[j - 1])));
    longest = m;

    const float bar = (y2 - y1) / 15.0F;
    float bottom = y1;
    if (m > max_chars) {
        hbar_shown = true;
        set_box(hbar_box, x1, y1, x2, y1 + bar);
        bottom = y1 + bar + my;
    }
    const float top = y2;
    const float nc = static_cast<float>(std::clamp(m, min_chars, max_chars));
    char_height = (x2 - x1) / nc * 1.7F;
    pitch = 1.1F * char_height;
    per_page = static_cast<int32_t>((top - bottom) / pitch);
    float xr = x2;
    if (per_page < n) {
        // The bar, the track of the position beside it and the count line
        // at the bottom narrow the text box: lay the list out again for it.
        // Its lines then shrink, so it needs the bar all the more.
        vbar_shown = true;
        const float bar_left = x2 - (x2 - x1) / 15.0F;
        const float track_left = bar_left - (x2 - x1) / 25.0F;
        xr = track_left - mx;
        char_height = (xr - x1) / nc * 1.7F;
        pitch = 1.2F * char_height;
        // A region too low for the count line and a line of text keeps
        // its lines without it.
        const float counted = y1 + pitch + my + (hbar_shown ? bar + my : 0.0F);
        if (top - counted >= pitch) {
            set_box(count_box, x1, y1, x2, y1 + pitch);
            bottom = y1 + pitch + my;
        } else {
            set_box(count_box, x1, y1, x1, y1);
            bottom = y1;
        }
        if (hbar_shown) {
            set_box(hbar_box, x1, bottom, xr, bottom + bar);
            bottom += bar + my;
        }
        set_box(vbar_box, bar_left, bottom, x2, top);
        set_box(mark_box, track_left, bottom, bar_left, top);
        per_page = static_cast<int32_t>((top - bottom) / pitch);
    }
    set_box(text_box, x1, bottom, xr, top);

    GS_DRAW_LIST(text_box, char_height, pitch, mx, my, first_char, dim, n, positions, names, order, first_line,
                 per_page, status);
    GS_LINESTYLE(1, 1.0F, GS_BLACK, status);
    if (vbar_shown) GS_SCROLLBAR(vbar_box[0], vbar_box[1], vbar_box[2], vbar_box[3], true, status);
    if (hbar_shown) GS_SCROLLBAR(hbar_box[0], hbar_box[1], hbar_box[2], hbar_box[3], false, status);
    if (vbar_shown) GS_DRAW_LISTPOSITION(mark_box, count_box, n, first_line, per_page, status);
}

void GS_DRAW_SELECTION(float xmin, float ymin, float xmax, float ymax, int32_t max_prompt, int32_t num_prompt,
                       TextArray prompt, std::string_view directory, int32_t file_dim, int32_t num_files,
                       const int32_t* file_pos, std::string_view file_names, const int32_t* file_order,
                       int32_t file_first, int32_t dir_dim, int32_t num_dirs, const int32_t* dir_pos,
                       std::string_view dir_names, const int32_t* dir_order, int32_t dir_first, int32_t menu_dim,
                       int32_t num_items, TextArray items, int32_t explain_dim, int32_t num_explain,
                       TextArray explain, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine GS_DRAW_SELECTION V0.7 ";
    if (st_bad_entry(status, ID)) return;
    if (file_dim < 1 || dir_dim < 1) return st_fail(status, ID, GS_BASE, GS_ERR_DIM);
    if (num_files < 0 || num_files > file_dim || num_dirs < 0 || num_dirs > dir_dim)
        return st_fail(status, ID, GS_BASE, GS_ERR_COUNT);

    GsDbFileselection& d = GS_DB_FILESELECTION;
    const float x1 = xmin, y1 = ymin, x2 = xmax, y2 = ymax;
    const float w = x2 - x1, h = y2 - y1;
    const float mx = w / 250.0F, my = h / 250.0F;
    const float top = y2 - 0.175F * h;           // top of the lists
    const float bottom = y1 + 0.15F * h;         // bottom of the lists
    const float split = bottom + (top - bottom) / 2.7F;
    const float buttons = top - (top - bottom) / 12.0F;  // bottom of the button row
    const float lx = x1 + mx;
    const float cx = x2 - w / 2.0F - mx / 2.0F;  // right edge of the left column
    const float qx = lx + (cx - lx) / 4.0F;

    d.MX = mx;
    d.MY = my;
    set_box(d.PROMPT_REGION, lx, y2 - 0.125F * h + my, x2 - mx, y2 - my);
    set_box(d.DIRECTORY_BOX, lx, top + my, x2 - mx, y2 - 0.125F * h);
    set_box(d.FILE_REGION, x1 + w / 2.0F + mx / 2.0F, bottom, x2 - mx, top);
    set_box(d.UPDIR_BOX, lx, buttons, x1 + w / 4.0F - mx / 2.0F, top);
    set_box(d.UPDATE_BOX, x1 + w / 4.0F + mx / 2.0F, buttons, cx, top);
    set_box(d.DIR_REGION, lx, split, cx, buttons - my);
    set_box(d.MENU_REGION, lx, bottom, qx, split - my);
    set_box(d.EXPLAIN_BOX, qx + mx, bottom, cx, split - my);
    set_box(d.ENTRY_REGION, lx, y1 + my, x2 - mx, bottom - my);

    // Background.
    GS_LINESTYLE(1, 2.0F, GS_BLUE, status);
    GS_FILLSTYLE(1, GS_BLUE, status);
    GS_RECTANGLE(x1, y1, x2, y2, true, true, status);
    // Prompt lines and the directory line.
    const float* p = d.PROMPT_REGION;
    GS_PROMPT(false, max_prompt, num_prompt, prompt, p[0], p[1], p[2], p[3], status);
    // A long directory keeps a legible line: its start gives way to an
    // ellipsis, its end (the folder shown) stays.
    const float* b = d.DIRECTORY_BOX;
    gs_path_prompt("DIRECTORY: " + std::string(directory.substr(0, static_cast<size_t>(SLEN(directory)))), 11, b[0],
                   b[1], b[2], b[3], status);
    // File list.
    GS_DRAW_SLIST(d.FILE_REGION, d.MAX_CHARS, d.MIN_CHARS, mx, my, file_dim, num_files, file_pos, file_names,
                  file_order, file_first, d.FILE_FIRST_CHAR, "NO SELECTED FILES", d.FILE_PER_PAGE, d.FILE_TEXTBOX,
                  d.FILE_LONGEST, d.FILE_CHAR_HEIGHT, d.FILE_PITCH, d.FILE_VBAR_SHOWN, d.FILE_VBAR,
                  d.FILE_HBAR_SHOWN, d.FILE_HBAR, d.FILE_VMARK, d.FILE_COUNT, status);
    // The two buttons; their depth and label height are kept for a flash.
    active_line("UP DIR", d.UPDIR_BOX, status);
    active_line("UPDATE", d.UPDATE_BOX, status);
    const float bw = d.UPDIR_BOX[2] - d.UPDIR_BOX[0];
    const float bh = d.UPDIR_BOX[3] - d.UPDIR_BOX[1];
    d.BUTTON_DEPTH = std::min(bw, bh) / 12.0F;
    d.LABEL_HEIGHT = std::min(0.8F * (bh - d.BUTTON_DEPTH), 1.75F * (bw - d.BUTTON_DEPTH) / 18.0F);
    // Directory list.
    GS_DRAW_SLIST(d.DIR_REGION, d.MAX_CHARS, d.MIN_CHARS, mx, my, dir_dim, num_dirs, dir_pos, dir_names, dir_order,
                  dir_first, d.DIR_FIRST_CHAR, "NO SUB-DIRECTORIES", d.DIR_PER_PAGE, d.DIR_TEXTBOX, d.DIR_LONGEST,
                  d.DIR_CHAR_HEIGHT, d.DIR_PITCH, d.DIR_VBAR_SHOWN, d.DIR_VBAR, d.DIR_HBAR_SHOWN, d.DIR_HBAR,
                  d.DIR_VMARK, d.DIR_COUNT, status);
    // Menu (no title lines) and the explanation lines beside it.
    Text<1> no_title;
    const float* m = d.MENU_REGION;
    GS_MENU(1, 0, TextArray(no_title.c, 1, 1), menu_dim, num_items, items, m[0], m[1], m[2], m[3], status);
    const float* e = d.EXPLAIN_BOX;
    GS_PROMPT(false, explain_dim, num_explain, explain, e[0], e[1], e[2], e[3], status);
}
