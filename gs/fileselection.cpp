// The file-selection widget: the user walks the directory tree in the window
// and chooses one existing file by a click in the file list or by typing its
// name (with Tab completion). The widget remembers, for the whole run, the
// directory it ended in, the first line of its file list, the type filter and
// the name pattern.
//
// Sections: widget state - start - clicks and scrolling - typed names -
// commands - end of a pass - completion (GS_SUBFILE) - help text.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "gs/gs.h"
#include "io/io.h"
#include "lg/lg.h"

namespace {

constexpr std::string_view SEL_ID = "Subroutine GS_FILESELECTION V0.27";

// ------------------------------------------------------------ widget state
struct SelectionState {
    Text<256> directory;
    Text<256> field;       // text of the entry field
    Text<256> last_field;  // the field at the end of the previous pass
    bool last_tab = false; // the previous pass ended with Tab
    Text<20> types[GS_SEL_MAX_TYPES];
    int32_t num_types = 0;
    Text<80> pattern;
    Text<30> explain[GS_SEL_EXPLAIN_LINES];
    Text<256> memory_directory;
    bool memory_set = false;
    int32_t memory_first_line = 1;
    int32_t file_first_line = 1;
    int32_t dir_first_line = 1;
    char separator = '/';
    bool windows = false;
    // The caller receives the chosen name's length, so a file whose name
    // ends in a blank can be passed on (the text alone would drop it).
    bool counted = false;
    int32_t chosen_length = -1;  // length of the name accepted from the list
    bool folder_mode = false;    // a folder is chosen, not a file
};

SelectionState& sel() {
    static SelectionState s;
    return s;
}

// The tables grow with the folder shown: a folder of any size lists.
IoNameList& file_table() {
    static IoNameList t;
    return t;
}
IoNameList& dir_table() {
    static IoNameList t;
    return t;
}

void initial_explanations(SelectionState& s) {
    s.explain[0] = "(No file selected)";
    s.explain[1] = "Menu commands";
    s.explain[2] = "on required file";
    s.explain[3] = "on file selection";
    s.explain[4] = "<ALL PERMITTED>";
    s.explain[5] = "<NO FILTERING>";
}

// The menu; the last button is shown only when a folder is chosen.
const Text<6> MENU_ITEMS[GS_SEL_FOLDER_MENU_ITEMS] = {Text<6>("CANCEL"), Text<6>("?"),      Text<6>("HELP"),
                                                      Text<6>("INFO"),   Text<6>("TYPES"),  Text<6>("FILTER"),
                                                      Text<6>("O.K.")};
int32_t menu_items() { return sel().folder_mode ? GS_SEL_FOLDER_MENU_ITEMS : GS_SEL_MENU_ITEMS; }
std::string_view field_caption() { return sel().folder_mode ? "Folder Name (Optional)" : "File Name (Optional)"; }

bool strictly_inside(float x, float y, const float box[4]) {
    return x > box[0] && x < box[2] && y > box[1] && y < box[3];
}

std::string_view table_name(int32_t n, const int32_t* positions, std::string_view names, int32_t k) {
    std::string_view s = io_entry_name(n, positions, names, k);
    return s.substr(0, static_cast<size_t>(SLEN(s)));
}

// Outcome of one pass of the event loop.
struct Pass {
    bool directory_changed = false;
    bool files_changed = false;
    bool redraw = false;
    bool accepted = false;
    bool cancelled = false;
    bool entered_by_click = false;  // a click on the folder list entered a folder
};

// A double click on a folder enters that folder only. Its second press,
// at the same place, is either read soon after the first (the new list was
// drawn quickly) or was already waiting when the new list was drawn; it
// would otherwise enter the folder under the pointer in the new list.
struct DoubleClick {
    bool armed = false;
    float x = 0.0F, y = 0.0F;
    std::chrono::steady_clock::time_point pressed, drawn;

    bool second_press(float px, float py) const {
        using namespace std::chrono_literals;
        const auto now = std::chrono::steady_clock::now();
        return armed && std::fabs(px - x) < 0.01F && std::fabs(py - y) < 0.01F &&
               (now - pressed < 500ms || now - drawn < 50ms);
    }
};

// One line in a warning box over the GUI region.
void warn(std::string_view text, int32_t& status) {
    Text<80> line(text);
    GS_FWARNING(1, 1, TextArray(line.c, 80, 1), status);
}

// Refuses a path that does not fit the text that would receive it.
void too_long(const std::string& path, int32_t room, int32_t& status) {
    gs_warn_lines({"WARNING: Path too long (more than " + std::to_string(room) + " characters), not taken:", path},
                  status);
}

// The directory joined with a name: the separator is left out after a root
// (the separator alone, or a drive letter, a colon and the separator).
// A directory kept with its separator (one whose own name ends in a blank)
// is not given a second one.
std::string join_directory(const SelectionState& s, std::string_view name) {
    const std::string dir = s.directory.str();
    const size_t root_length = s.windows ? 3 : 1;
    std::string out = dir;
    if (dir.size() > root_length && dir.back() != s.separator) out += s.separator;
    out += name;
    return out;
}

// Returns the chosen name with its directory in file_name, or, when the
// path does not fit that text, refuses it with a warning naming it: a cut
// path would name some other file.
void accept(std::string_view name, TextRef file_name, Pass& pass, int32_t& status) {
    SelectionState& s = sel();
    const std::string full = join_directory(s, name);
    if (!name.empty() && name.back() == ' ' && !s.counted) {
        // Without its length a blank-padded name loses its trailing blank:
        // passing it on would name another file.
        gs_warn_lines({"WARNING: A file name ending in a blank cannot be passed on, not taken:", "\"" + full + "\""},
                      status);
        pass.redraw = true;
        return;
    }
    if (static_cast<int32_t>(full.size()) > file_name.size()) {
        too_long(full, file_name.size(), status);
        pass.redraw = true;
        return;
    }
    file_name = full;
    s.chosen_length = static_cast<int32_t>(full.size());
    pass.accepted = true;
    // The side panel names the file chosen when the selection is shown again.
    s.explain[0] = gs_cut_middle(gs_shown_name(name), static_cast<size_t>(s.explain[0].size()));
}

// Chooses the folder shown (a folder is being chosen): its path as the
// directory line shows it, with the separator it keeps when its name ends
// in a blank.
void accept_folder(TextRef file_name, Pass& pass) {
    SelectionState& s = sel();
    file_name = s.directory.view();
    s.chosen_length = SLEN(s.directory);
    pass.accepted = true;
}

// Enters the sub-directory `name` of the directory shown, whole: a path
// that does not fit the directory text is refused with a warning.
void enter(std::string_view name, Pass& pass, int32_t& status) {
    SelectionState& s = sel();
    std::string full = join_directory(s, name);
    // A folder whose name ends in a blank keeps its separator: the blank is
    // then part of the text, not padding.
    if (!name.empty() && name.back() == ' ') full += s.separator;
    if (static_cast<int32_t>(full.size()) > s.directory.size()) {
        too_long(full, s.directory.size(), status);
        pass.redraw = true;
        return;
    }
    s.directory = full;
    pass.directory_changed = true;
}

// Why a folder could not be listed, on the console and in a warning box.
void listing_warning(std::string_view heading, std::string_view folder, int32_t code, int32_t error,
                     int32_t& status) {
    const std::string how = code == IO_DIR_CANNOT_READ ? "cannot be read: " : "cannot be opened: ";
    gs_warn_lines(
        {std::string(heading), "         Folder " + std::string(folder), "         " + how + io_error_text(error)},
        status);
}

// Lists the current directory afresh: its sub-directories (when
// `directories`) and its files through the type filter and the pattern. The
// new lists are taken only when the listing succeeded; otherwise a warning
// names the folder and the reason, the lists shown stay, and false is
// returned.
bool relist(bool directories, int32_t& status) {
    SelectionState& s = sel();
    int32_t code = IO_DIR_LISTED, error = 0;
    IoNameList dirs;
    if (directories) {
        io_list_directory(false, s.directory, dirs, code, error, status);
        if (status != ST_GOOD_STATUS) return false;
        if (code != IO_DIR_LISTED) {
            listing_warning("WARNING: Problem obtaining list of directories", s.directory.used(), code, error, status);
            return false;
        }
        io_order_all(dirs, status);
    }
    IoNameList files;
    io_list_files(s.directory, GS_SEL_MAX_TYPES, s.num_types, TextArray(s.types), s.pattern, files, code, error,
                  status);
    if (status != ST_GOOD_STATUS) return false;
    if (code != IO_DIR_LISTED) {
        listing_warning("WARNING: Problem obtaining list of files", s.directory.used(), code, error, status);
        return false;
    }
    if (directories) std::swap(dir_table(), dirs);
    std::swap(file_table(), files);
    return true;
}

void draw_widget(const float region[4], int32_t max_prompt, int32_t num_prompt, TextArray prompt,
                 int32_t& status) {
    SelectionState& s = sel();
    IoNameList& f = file_table();
    IoNameList& d = dir_table();
    GS_DRAW_SELECTION(region[0], region[1], region[2], region[3], max_prompt, num_prompt, prompt, s.directory,
                      f.dim(), f.NUM_SELECTED, f.POSITIONS.data(), f.NAMES, f.ORDER.data(), s.file_first_line,
                      d.dim(), d.NUM_SELECTED, d.POSITIONS.data(), d.NAMES, d.ORDER.data(), s.dir_first_line,
                      menu_items(), menu_items(), TextArray(const_cast<char*>(MENU_ITEMS[0].c), 6, menu_items()),
                      GS_SEL_EXPLAIN_LINES, GS_SEL_EXPLAIN_LINES, TextArray(s.explain), status);
}

// Presses and releases the "UP DIR" or "UPDATE" button on the screen.
void flash(const float box[4], std::string_view label, int32_t& status) {
    const GsDbFileselection& g = GS_DB_FILESELECTION;
    GS_LINESTYLE(1, 1.0F, GS_BLACK, status);
    GS_FILLSTYLE(1, GS_YELLOW, status);
    GS_TEXTSTYLE(1, GS_BLUE, g.LABEL_HEIGHT, 1.0F, 0.0F, 0, 2, 3, 0.0F, 1.0F, status);
    GS_STRINGBUTTON(box[0], box[1], box[2], box[3], -g.BUTTON_DEPTH, label, status);
    GS_UPDATE(status);
    GS_STRINGBUTTON(box[0], box[1], box[2], box[3], g.BUTTON_DEPTH, label, status);
}

// Sets the view back to what the caller had; runs whatever the status.
struct SavedView {
    float window[4] = {0, 0, 1, 1};
    float viewport[4] = {0, 0, 1, 1};
    float dddr[4] = {0, 0, 1, 1};
    float dgpp[4] = {0, 0, 1, 1};

    void save_and_unify(int32_t& status) {
        LG_INQ_DATAWINDOW(window[0], window[1], window[2], window[3], status);
        LG_INQ_VIEWPORT(viewport[0], viewport[1], viewport[2], viewport[3], status);
        GS_INQ_DDDR(dddr[0], dddr[1], dddr[2], dddr[3], status);
        GS_INQ_DGPP(dgpp[0], dgpp[1], dgpp[2], dgpp[3], status);
        LG_DATAWINDOW(0.0F, 0.0F, 1.0F, 1.0F, status);
        LG_VIEWPORT(0.0F, 0.0F, 1.0F, 1.0F, status);
        GS_SET_DDDR(0.0F, 0.0F, 1.0F, 1.0F, status);
        GS_SET_DGPP(0.0F, 0.0F, 1.0F, 1.0F, status);
    }
    // A failure while restoring is not the caller's failure: a local status.
    void restore() const {
        int32_t st = ST_GOOD_STATUS;
        LG_DATAWINDOW(window[0], window[1], window[2], window[3], st);
        LG_VIEWPORT(viewport[0], viewport[1], viewport[2], viewport[3], st);
        GS_SET_DDDR(dddr[0], dddr[1], dddr[2], dddr[3], st);
        GS_SET_DGPP(dgpp[0], dgpp[1], dgpp[2], dgpp[3], st);
    }
};


// ------------------------------------------------------- clicks and scrolling
// A click on line L of a list: returns the display line k (0 when none).
int32_t line_at(float y, const float text_box[4], float pitch, int32_t first_line, int32_t n) {
    const GsDbFileselection& g = GS_DB_FILESELECTION;
    if (!(pitch > 0.0F)) return 0;
    const int32_t line = static_cast<int32_t>((text_box[3] - y - g.MY) / pitch);
    const int32_t k = first_line + line;
    return (k >= 1 && k <= n) ? k : 0;
}

// Shows the chosen line in black on white at once, before anything is listed.
void highlight(const float text_box[4], float pitch, int32_t first_line, int32_t k, std::string_view name,
               int32_t& status) {
    const GsDbFileselection& g = GS_DB_FILESELECTION;
    const float line = static_cast<float>(k - first_line);
    const float top = text_box[3] - g.MY - line * pitch;
    GS_FILLSTYLE(1, GS_WHITE, status);
    GS_RECTANGLE(text_box[0], top - pitch, text_box[2], top, false, true, status);
    GS_TEXTSTYLE(1, GS_BLACK, pitch / 1.2F, 1.0F, 0.0F, 0, 1, 1, 0.0F, 1.0F, status);
    LG_CLIPWINDOW(text_box[0], text_box[1], text_box[2], text_box[3], status);
    LG_CLIP(true, status);
    LG_TEXT(text_box[0] + g.MX, top, gs_shown_name(name), status);
    LG_CLIP(false, status);
    GS_UPDATE(status);
}

// Button 1 to 6 of a scroll bar from sixths of its whole box.
int32_t bar_button(float x, float y, const float box[4], bool vertical) {
    const float t = vertical ? (y - box[1]) / (box[3] - box[1]) : (x - box[0]) / (box[2] - box[0]);
    return std::clamp(static_cast<int32_t>(6.0F * t) + 1, 1, 6);
}

// Moves a list by one of its bars; the page moves keep two lines in view.
void scroll(bool vertical, int32_t b, int32_t n, int32_t per_page, int32_t longest, int32_t& first_line,
            int32_t& first_char) {
    if (vertical) {
        const int32_t last_top = std::max(1, n - per_page + 1);
        switch (b) {
            case 1: first_line = last_top; first_char = 1; break;
            case 2: first_line = std::min(last_top, first_line + per_page - 2); first_char = 1; break;
            case 3: first_line = std::min(last_top, first_line + 1); break;
            case 4: first_line = std::max(1, first_line - 1); break;
            case 5: first_line = std::max(1, first_line - per_page + 2); first_char = 1; break;
            default: first_line = 1; first_char = 1; break;
        }
    } else {
        switch (b) {
            case 1: first_char = 1; break;
            case 2: first_char = std::max(1, first_char - 10); break;
            case 3: first_char = std::max(1, first_char - 1); break;
            case 4: first_char = std::max(1, std::min(longest - 10, first_char + 1)); break;
            case 5: first_char = std::max(1, std::min(longest - 10, first_char + 10)); break;
            default: first_char = std::max(1, longest - 10); break;
        }
    }
}

void redraw_file_list(int32_t& status) {
    const GsDbFileselection& g = GS_DB_FILESELECTION;
    IoNameList& f = file_table();
    GS_LINESTYLE(1, 1.0F, GS_BLACK, status);
    GS_DRAW_LIST(g.FILE_TEXTBOX, g.FILE_CHAR_HEIGHT, g.FILE_PITCH, g.MX, g.MY, g.FILE_FIRST_CHAR, f.dim(),
                 f.NUM_SELECTED, f.POSITIONS.data(), f.NAMES, f.ORDER.data(), sel().file_first_line, g.FILE_PER_PAGE, status);
    if (g.FILE_VBAR_SHOWN)
        GS_DRAW_LISTPOSITION(g.FILE_VMARK, g.FILE_COUNT, f.NUM_SELECTED, sel().file_first_line, g.FILE_PER_PAGE, status);
}

void redraw_dir_list(int32_t& status) {
    const GsDbFileselection& g = GS_DB_FILESELECTION;
    IoNameList& d = dir_table();
    GS_LINESTYLE(1, 1.0F, GS_BLACK, status);
    GS_DRAW_LIST(g.DIR_TEXTBOX, g.DIR_CHAR_HEIGHT, g.DIR_PITCH, g.MX, g.MY, g.DIR_FIRST_CHAR, d.dim(),
                 d.NUM_SELECTED, d.POSITIONS.data(), d.NAMES, d.ORDER.data(), sel().dir_first_line, g.DIR_PER_PAGE, status);
    if (g.DIR_VBAR_SHOWN)
        GS_DRAW_LISTPOSITION(g.DIR_VMARK, g.DIR_COUNT, d.NUM_SELECTED, sel().dir_first_line, g.DIR_PER_PAGE, status);
}

// A PostScript copy of the widget. Whatever goes wrong (the question
// cancelled or answered by an assignment, a file that cannot be opened or
// written, a folder named) ends in a warning and the picture, never the
// selection; a partial file is removed.
void postscript_copy(const float region[4], int32_t max_prompt, int32_t num_prompt, TextArray prompt,
                     int32_t& status) {
    bool started = false;
    GS_ON_PRINT(true, started, status);
    if (status == ST_GOOD_STATUS && started) {
        draw_widget(region, max_prompt, num_prompt, prompt, status);
        const float* e = GS_DB_FILESELECTION.ENTRY_REGION;
        const float w = e[2] - e[0], h = e[3] - e[1];
        GS_FILLSTYLE(1, GS_YELLOW, status);
        GS_RECTANGLE(e[0], e[1], e[2], e[3], false, true, status);
        // The window's field stands its texts on their bottom (alignment 5).
        GS_TEXTSTYLE(1, GS_BLUE, h / 5.0F, 1.0F, 0.0F, 0, 1, 5, 0.0F, 1.0F, status);
        LG_TEXT(e[0] + w / 50.0F, e[1] + 5.0F * h / 9.0F, field_caption(), status);
        GS_OFF_PRINT(status);
        GS_CLOSE_PS(status);
    }
    gs_ps_copy_end(status);
}

// A step of the wheel at (x, y) over a list, its bars included, moves that
// list GS_WHEEL_LINES lines down or up, as its bar's line buttons would.
void wheel(float x, float y, bool down, int32_t& status) {
    SelectionState& s = sel();
    GsDbFileselection& g = GS_DB_FILESELECTION;
    const auto over = [&](const float* text, bool vbar_shown, const float* vbar, bool hbar_shown,
                          const float* hbar) {
        return strictly_inside(x, y, text) || (vbar_shown && strictly_inside(x, y, vbar)) ||
               (hbar_shown && strictly_inside(x, y, hbar));
    };
    const int32_t b = down ? 3 : 4;
    if (over(g.FILE_TEXTBOX, g.FILE_VBAR_SHOWN, g.FILE_VBAR, g.FILE_HBAR_SHOWN, g.FILE_HBAR)) {
        const int32_t was = s.file_first_line;
        for (int32_t i = 0; i < GS_WHEEL_LINES; ++i)
            scroll(true, b, file_table().NUM_SELECTED, g.FILE_PER_PAGE, g.FILE_LONGEST, s.file_first_line,
                   g.FILE_FIRST_CHAR);
        if (s.file_first_line != was) redraw_file_list(status);
    } else if (over(g.DIR_TEXTBOX, g.DIR_VBAR_SHOWN, g.DIR_VBAR, g.DIR_HBAR_SHOWN, g.DIR_HBAR)) {
        const int32_t was = s.dir_first_line;
        for (int32_t i = 0; i < GS_WHEEL_LINES; ++i)
            scroll(true, b, dir_table().NUM_SELECTED, g.DIR_PER_PAGE, g.DIR_LONGEST, s.dir_first_line,
                   g.DIR_FIRST_CHAR);
        if (s.dir_first_line != was) redraw_dir_list(status);
    }
}

// Page Up, Page Down, Ctrl+Home and Ctrl+End move the file list as its
// bar's page and end buttons do; with Shift, the folder list.
void page_key(int32_t event, int32_t& status) {
    SelectionState& s = sel();
    GsDbFileselection& g = GS_DB_FILESELECTION;
    const int32_t b = gs_key_button(event);
    if (event > LG_EVENT_END) {
        const int32_t was = s.dir_first_line;
        scroll(true, b, dir_table().NUM_SELECTED, g.DIR_PER_PAGE, g.DIR_LONGEST, s.dir_first_line, g.DIR_FIRST_CHAR);
        if (s.dir_first_line != was) redraw_dir_list(status);
    } else {
        const int32_t was = s.file_first_line;
        scroll(true, b, file_table().NUM_SELECTED, g.FILE_PER_PAGE, g.FILE_LONGEST, s.file_first_line,
               g.FILE_FIRST_CHAR);
        if (s.file_first_line != was) redraw_file_list(status);
    }
}

// A click on the scroll bars of the file list (files) or the folder list:
// the list moved by the bar's button, or its track's mark moved to the
// click, and drawn again. False when the click is on none of them.
bool bar_click(float x, float y, bool files, int32_t& status) {
    GsDbFileselection& g = GS_DB_FILESELECTION;
    const int32_t n = (files ? file_table() : dir_table()).NUM_SELECTED;
    const int32_t per_page = files ? g.FILE_PER_PAGE : g.DIR_PER_PAGE;
    const int32_t longest = files ? g.FILE_LONGEST : g.DIR_LONGEST;
    int32_t& first_line = files ? sel().file_first_line : sel().dir_first_line;
    int32_t& first_char = files ? g.FILE_FIRST_CHAR : g.DIR_FIRST_CHAR;
    const bool vbar_shown = files ? g.FILE_VBAR_SHOWN : g.DIR_VBAR_SHOWN;
    const bool hbar_shown = files ? g.FILE_HBAR_SHOWN : g.DIR_HBAR_SHOWN;
    const float* vbar = files ? g.FILE_VBAR : g.DIR_VBAR;
    const float* vmark = files ? g.FILE_VMARK : g.DIR_VMARK;
    const float* hbar = files ? g.FILE_HBAR : g.DIR_HBAR;
    if (vbar_shown && strictly_inside(x, y, vbar))
        scroll(true, bar_button(x, y, vbar, true), n, per_page, longest, first_line, first_char);
    else if (vbar_shown && strictly_inside(x, y, vmark))
        GS_CAL_SCROLLMARK(vmark[0], vmark[1], vmark[2], vmark[3], true, x, y, per_page, n, first_line, status);
    else if (hbar_shown && strictly_inside(x, y, hbar))
        scroll(false, bar_button(x, y, hbar, false), n, per_page, longest, first_line, first_char);
    else
        return false;
    if (files)
        redraw_file_list(status);
    else
        redraw_dir_list(status);
    return true;
}

// Handles a click at (x, y); may set the command text.
void click(float x, float y, const float region[4], int32_t max_prompt, int32_t num_prompt, TextArray prompt,
           std::string& command, TextRef file_name, Pass& pass, int32_t& status) {
    SelectionState& s = sel();
    GsDbFileselection& g = GS_DB_FILESELECTION;
    IoNameList& f = file_table();
    IoNameList& d = dir_table();
    bool inside = false;
    int32_t choice = 0;
    GS_CAL_MENUCHOICE(x, y, inside, choice, status);
    if (inside && choice >= 1 && choice <= menu_items()) {
        command = MENU_ITEMS[choice - 1].str();
    } else if (strictly_inside(x, y, g.UPDIR_BOX)) {
        command = "UP";
    } else if (strictly_inside(x, y, g.UPDATE_BOX)) {
        command = "UPDATE";
    } else if (strictly_inside(x, y, g.DIR_TEXTBOX) && d.NUM_SELECTED > 0) {
        const int32_t k = line_at(y, g.DIR_TEXTBOX, g.DIR_PITCH, s.dir_first_line, d.NUM_SELECTED);
        if (k == 0) return;
        const std::string_view name = d.name(d.ORDER[static_cast<size_t>(k - 1)]);
        highlight(g.DIR_TEXTBOX, g.DIR_PITCH, s.dir_first_line, k, name, status);
        enter(name, pass, status);
        pass.entered_by_click = pass.directory_changed;
    } else if (strictly_inside(x, y, g.FILE_TEXTBOX) && f.NUM_SELECTED > 0 && !s.folder_mode) {
        const int32_t k = line_at(y, g.FILE_TEXTBOX, g.FILE_PITCH, s.file_first_line, f.NUM_SELECTED);
        if (k == 0) return;
        const std::string_view name = f.name(f.ORDER[static_cast<size_t>(k - 1)]);
        highlight(g.FILE_TEXTBOX, g.FILE_PITCH, s.file_first_line, k, name, status);
        accept(name, file_name, pass, status);
    } else if (bar_click(x, y, true, status) || bar_click(x, y, false, status)) {
        // The list was moved and drawn again.
    } else if (x < 0.05F && y > region[3] - 0.05F) {
        postscript_copy(region, max_prompt, num_prompt, prompt, status);
        pass.redraw = true;
    }
}

// ---------------------------------------------------------------- typed names
// Counts the files (all of the listing) matching `pattern`, leaving the marks
// on the matches; the order, and so the list shown, is not touched.
int32_t mark_matching_files(std::string_view pattern, int32_t& status) {
    IoNameList& f = file_table();
    std::fill(f.SELECTED.get(), f.SELECTED.get() + f.NUMBER, true);
    int32_t count = 0;
    IO_FILESMATCH(f.dim(), f.NUMBER, f.POSITIONS.data(), f.NAMES, pattern, f.SELECTED.get(), count, status);
    return count;
}

int32_t mark_matching_directories(std::string_view pattern, int32_t& status) {
    IoNameList& d = dir_table();
    std::fill(d.SELECTED.get(), d.SELECTED.get() + d.NUMBER, true);
    int32_t count = 0;
    IO_FILESMATCH(d.dim(), d.NUMBER, d.POSITIONS.data(), d.NAMES, pattern, d.SELECTED.get(), count, status);
    return count;
}

// Completes the field from the names that begin with it; returns how many
// names (files and sub-directories) do.
int32_t complete(Pass& pass, int32_t& status) {
    SelectionState& s = sel();
    IoNameList& f = file_table();
    IoNameList& d = dir_table();
    const std::string pattern = s.field.str() + "*";
    const int32_t nf = mark_matching_files(pattern, status);
    const int32_t nd = mark_matching_directories(pattern, status);
    if (status != ST_GOOD_STATUS) return 0;
    if (nf + nd == 1 && nf == 1) {
        for (int32_t k = 1; k <= f.NUMBER; ++k)
            if (f.SELECTED[k - 1]) s.field = f.name(k);
    } else if (nf + nd == 1) {
        for (int32_t k = 1; k <= d.NUMBER; ++k)
            if (d.SELECTED[k - 1]) enter(d.name(k), pass, status);
        if (pass.directory_changed) s.field.blank();
        pass.files_changed = pass.directory_changed;
        pass.redraw = true;
    } else {
        GS_SUBFILE(f.dim(), f.NUMBER, f.POSITIONS.data(), f.NAMES, f.SELECTED.get(), d.dim(), d.NUMBER,
                   d.POSITIONS.data(), d.NAMES, d.SELECTED.get(), s.field, status);
    }
    return nf + nd;
}

// Tab on a typed path (one with a separator, or one starting with "~")
// completes it as a shell does, in the folder the path names, whatever the
// folder shown: one name that begins with the path's last part completes it
// (a folder's name with a separator after it, so the next Tab goes on
// inside it); several complete it as far as they agree, and the second Tab
// shows that folder with just the files that match. The folder is listed
// afresh for each Tab: the user may have made or removed names meanwhile.
bool typed_path(const SelectionState& s) {
    const std::string_view typed = s.field.used();
    return typed.find(s.separator) != std::string_view::npos || (!typed.empty() && typed[0] == '~');
}

// False when the path already names one file whole: Tab then chooses it, as
// it does a name typed whole in the folder shown.
bool complete_path(Pass& pass, int32_t& status) {
    SelectionState& s = sel();
    const std::string typed(s.field.used());
    const size_t cut = typed.rfind(s.separator);
    const std::string head = cut == std::string::npos ? "" : typed.substr(0, cut + 1);
    const std::string tail = cut == std::string::npos ? typed : typed.substr(cut + 1);
    // "~user" alone completes user names only in a shell: here it names
    // the home folder's own names when it has no separator yet.
    std::string folder;
    if (head.empty()) {
        Text<1024> translated;
        int32_t trans = 0;
        IO_TRANS_PATH(typed + std::string(1, s.separator), trans, translated, status);
        if (trans != 0 || status != ST_GOOD_STATUS) return true;
        s.field = translated.str();  // "~" becomes the home folder, then Tab goes on inside it
        return true;
    }
    Text<1024> translated;
    int32_t trans = 0;
    IO_TRANS_PATH(head, trans, translated, status);
    if (trans != 0 || status != ST_GOOD_STATUS) return true;
    folder = translated.str();
    if (folder.empty() || folder[0] != s.separator) folder = join_directory(s, folder);

    IoNameList files, dirs;
    int32_t code = 0, error = 0;
    Text<20> no_types[1];
    io_list_files(folder, 1, 0, TextArray(no_types), "", files, code, error, status);
    if (status != ST_GOOD_STATUS || code != 0) return true;
    io_list_directory(false, folder, dirs, code, error, status);
    if (status != ST_GOOD_STATUS || code != 0) return true;
    // Names that begin with a "." are offered only for a part that does.
    const auto matches = [&](std::string_view name) {
        return name.starts_with(tail) && name != "." && name != ".." && (name[0] != '.' || tail.starts_with('.'));
    };
    std::vector<std::string> names;
    std::vector<bool> is_dir;
    for (int32_t k = 1; k <= files.NUMBER; ++k)
        if (matches(files.name(k))) {
            names.emplace_back(files.name(k));
            is_dir.push_back(false);
        }
    for (int32_t k = 1; k <= dirs.NUMBER; ++k)
        if (matches(dirs.name(k))) {
            names.emplace_back(dirs.name(k));
            is_dir.push_back(true);
        }
    if (names.empty()) return true;
    if (names.size() == 1) {
        if (!is_dir[0] && names[0] == tail) return false;
        s.field = head + names[0] + (is_dir[0] ? std::string(1, s.separator) : "");
        return true;
    }
    std::string common = names[0];
    for (const std::string& n : names) {
        size_t k = 0;
        while (k < common.size() && k < n.size() && common[k] == n[k]) ++k;
        common.resize(k);
    }
    if (common.size() > tail.size()) {
        s.field = head + common;
        return true;
    }
    // The second Tab: that folder shown, its files narrowed to the matches.
    if (!(s.last_tab && s.field.view() == s.last_field.view())) return true;
    if (static_cast<int32_t>(folder.size()) > s.directory.size()) {
        too_long(folder, s.directory.size(), status);
        return true;
    }
    if (folder.size() > 1 && folder.back() == s.separator) folder.pop_back();
    const Text<256> shown = s.directory;
    s.directory = folder;
    pass.redraw = true;
    if (!relist(true, status)) {
        s.directory = shown;
        return true;
    }
    s.file_first_line = s.dir_first_line = 1;
    GS_DB_FILESELECTION.FILE_FIRST_CHAR = GS_DB_FILESELECTION.DIR_FIRST_CHAR = 1;
    IoNameList& f = file_table();
    if (mark_matching_files(tail + "*", status) > 0)
        IO_FILESORDER(f.dim(), f.NUMBER, f.POSITIONS.data(), f.NAMES, f.NUM_SELECTED, f.SELECTED.get(),
                      f.ORDER.data(), status);
    s.field = tail;  // the folder is shown: the name is typed on in it
    return true;
}

// IO_CHANGEDIR answers 1 both for a name that names nothing and for one
// whose path does not fit the directory text. The path the typed name
// stands for (its "~" translated, relative to the directory shown, "." and
// ".." taken out) when it exists and is too long; empty otherwise.
std::string typed_path_too_long(const SelectionState& s, int32_t& status) {
    Text<1024> translated;
    int32_t trans = 0;
    IO_TRANS_PATH(s.field, trans, translated, status);
    if (trans != 0 || status != ST_GOOD_STATUS) return "";
    const std::string typed = translated.str();
    const bool absolute = !typed.empty() && typed[0] == s.separator;
    std::string path = std::filesystem::path(absolute ? typed : join_directory(s, typed)).lexically_normal().string();
    if (path.size() > 1 && path.back() == s.separator) path.pop_back();
    if (static_cast<int32_t>(path.size()) <= s.directory.size()) return "";
    bool exists = false;
    int32_t kind = 0, retstat = 0;
    IO_FILEEXIST(path, exists, kind, retstat, status);
    return exists ? path : "";
}

void typed_name(bool tab, TextRef file_name, Pass& pass, int32_t& status) {
    SelectionState& s = sel();
    if (SLEN(s.field) == 0) {
        if (s.folder_mode && !tab) accept_folder(file_name, pass);
        return;
    }
    if (tab && typed_path(s) && complete_path(pass, status)) return;
    const Text<256> directory_before = s.directory;
    int32_t code = 0;
    bool is_file = false;
    IO_CHANGEDIR(s.directory, s.field, code, is_file, status);
    if (status != ST_GOOD_STATUS) return;
    const bool entered_directory = code == 0 && !is_file;
    if (tab && !entered_directory) {
        // Tab chooses a file only when it is the one name that begins with
        // the text: X.vol beside X.vol.info is two names, and the second Tab
        // lists them as it lists the matches of any beginning.
        const bool again = s.last_tab && s.field.view() == s.last_field.view();
        const int32_t matches = complete(pass, status);
        if (pass.directory_changed || status != ST_GOOD_STATUS) return;
        if (again && matches > 1) {
            // Show just the files that match.
            IoNameList& f = file_table();
            IO_FILESORDER(f.dim(), f.NUMBER, f.POSITIONS.data(), f.NAMES, f.NUM_SELECTED, f.SELECTED.get(), f.ORDER.data(),
                          status);
            s.file_first_line = 1;
            GS_DB_FILESELECTION.FILE_FIRST_CHAR = 1;
            pass.redraw = true;
        }
        if (matches > 1) return;
    }
    if (!tab && code == 1) {
        const std::string path = typed_path_too_long(s, status);
        if (!path.empty())
            too_long(path, s.directory.size(), status);
        else
            gs_warn_lines({"!!! FILE DOES NOT EXIST, OR WRONG PATH !!!", std::string(s.field.used())}, status);
        pass.redraw = true;
    }
    if (!tab && code == 2) {
        warn(" BAD FILE PATH SYNTAX ", status);
        pass.redraw = true;
    }
    if (entered_directory) {
        pass.directory_changed = pass.files_changed = pass.redraw = true;
        return;
    }
    if (code != 0) return;
    // A name with a directory part moved the directory: its files are the
    // ones to match against.
    if (s.directory.view() != directory_before.view()) {
        pass.redraw = true;
        if (!relist(true, status)) {
            s.directory = directory_before;
            return;
        }
        s.file_first_line = s.dir_first_line = 1;
        GS_DB_FILESELECTION.FILE_FIRST_CHAR = GS_DB_FILESELECTION.DIR_FIRST_CHAR = 1;
    }
    if (s.folder_mode) {
        // A file's name where a folder is asked for: the folder it is in is
        // shown, and is chosen by O.K.
        warn(" !!! NOT A FOLDER: CHOOSE ONE, THEN O.K. !!!", status);
        s.field.blank();
        pass.files_changed = pass.redraw = true;
    } else if (mark_matching_files(s.field, status) >= 1) {
        accept(s.field.used(), file_name, pass, status);
    } else if (status == ST_GOOD_STATUS) {
        gs_warn_lines({"!!! FILE DOES NOT EXIST !!!", join_directory(s, s.field.used())}, status);
        s.field.blank();
        pass.files_changed = pass.redraw = true;
    }
}

// ------------------------------------------------------------------- commands
// A question of the selection's own (TYPES, FILTER): true when answered.
// CANCEL or Escape close the question only, and an assignment typed as the
// answer gives no answer: either way the value and the selection stay.
bool ask_text(std::string_view question, std::string_view help_line, TextRef value, int32_t& status) {
    Text<80> help(help_line);
    Text<80> error("Enter valid characters");
    Text<256> answer(value.view());
    GS_INPC(true, question, 1, TextArray(help.c, 80, 1), 1, TextArray(error.c, 80, 1), 1,
            TextRef(answer.c, value.size()), status);
    if (status == ST_NO_ANSWER || status == ST_USER_ESCAPE) {
        status = ST_GOOD_STATUS;
        return false;
    }
    if (status != ST_GOOD_STATUS) return false;
    value = answer.view().substr(0, static_cast<size_t>(value.size()));
    return true;
}

void command_run(const std::string& command, int32_t max_info, int32_t num_info, TextArray info, int32_t& retstat,
                 Pass& pass, int32_t& status) {
    SelectionState& s = sel();
    GsDbFileselection& g = GS_DB_FILESELECTION;
    if (command == "CANCEL") {
        retstat = 1;
        pass.cancelled = true;
    } else if (command == "?") {
        Text<80> lines[7] = {Text<80>("CANCEL: Exit without returning file name"), Text<80>("?: This help text"),
                             Text<80>("HELP: Information about the required input or output file"),
                             Text<80>("INFO: Information concerning use of the file selection utility"),
                             Text<80>("TYPES: Specify types of file to input (by file extensions)"),
                             Text<80>("FILTER: Specify pattern which file names must match"),
                             Text<80>("O.K.: Choose the folder shown (as Return with the field empty)")};
        GS_MESSAGE(7, menu_items(), TextArray(lines), status);
        pass.redraw = true;
    } else if (command == "UP") {
        flash(g.UPDIR_BOX, "UP DIR", status);
        int32_t code = 0;
        IO_UP_DIRECTORY(s.directory, code, status);
        if (code == 0) {
            pass.directory_changed = true;
        } else {
            warn("WARNING: You can't go above the \"root\" directory", status);
            pass.redraw = true;
        }
    } else if (command == "UPDATE") {
        flash(g.UPDATE_BOX, "UPDATE", status);
        pass.directory_changed = pass.files_changed = pass.redraw = true;
    } else if (command == "HELP") {
        GS_MESSAGE(max_info, num_info, info, status);
        pass.redraw = true;
    } else if (command == "INFO") {
        GS_HELPFILESELECT(true, status);
        pass.redraw = true;
    } else if (command == "TYPES") {
        pass.redraw = true;
        if (!ask_text("ENTER FILE EXTENSION TYPE TO SELECT", "Enter file extension (no .)", s.types[0], status))
            return;
        if (SLEN(s.types[0]) == 0) {
            s.num_types = 0;
            s.explain[4] = "<ALL PERMITTED>";
        } else {
            s.num_types = 1;
            s.explain[4] = "." + s.types[0].str();
        }
        pass.files_changed = pass.redraw = true;
    } else if (command == "FILTER") {
        pass.redraw = true;
        if (!ask_text("ENTER FILE NAME PATTERN TO MATCH", "Enter pattern, using asterisks as wild-cards", s.pattern,
                      status))
            return;
        s.explain[5] = SLEN(s.pattern) == 0 ? std::string("<NO FILTERING>") : s.pattern.str();
        pass.files_changed = pass.redraw = true;
    }
}

}  // namespace

void gs_reset_fileselection() {
    SelectionState& s = sel();
    s = SelectionState();
    initial_explanations(s);
    file_table().NUMBER = file_table().NUM_SELECTED = 0;
    dir_table().NUMBER = dir_table().NUM_SELECTED = 0;
}

// ------------------------------------------------------------------- start
namespace {

void gs_fileselection(int32_t max_prompt, int32_t num_prompt, TextArray prompt, int32_t max_info, int32_t num_info,
                      TextArray info, int32_t mode, bool /*confirm*/, int32_t& retstat, TextRef file_name,
                      int32_t& name_length, int32_t& status) {
    if (st_bad_entry(status, SEL_ID)) return;
    if (max_prompt < 1 || max_info < 1) return st_fail(status, SEL_ID, GS_BASE, GS_ERR_DIM);
    if (num_prompt < 0 || num_prompt > max_prompt || num_info < 0 || num_info > max_info)
        return st_fail(status, SEL_ID, GS_BASE, GS_ERR_COUNT);

    SelectionState& s = sel();
    static bool explained = false;
    if (!explained) {
        initial_explanations(s);
        explained = true;
    }
    GsDbFileselection& g = GS_DB_FILESELECTION;
    SavedView view;
    view.save_and_unify(status);
    float region[4];
    GS_INQ_MESSAGE(region[0], region[1], region[2], region[3], status);

    Text<20> os_name, processor;
    IO_SYSTEM_NAME(os_name, processor, status);
    s.windows = os_name.used() == "WINDOWS-NT";
    s.separator = s.windows ? '\\' : '/';
    g.DIR_FIRST_CHAR = g.FILE_FIRST_CHAR = 1;
    g.MIN_CHARS = 20;
    g.MAX_CHARS = 25;
    s.field = file_name.view();
    s.file_first_line = s.memory_first_line;
    s.dir_first_line = 1;
    s.last_tab = false;
    s.last_field.blank();
    s.chosen_length = -1;
    s.folder_mode = mode == GS_SELECT_FOLDER;

    // An early end after the view was changed gives it back and reports the
    // selection as not made.
    auto give_up = [&]() {
        view.restore();
        retstat = 1;
    };
    const bool absolute = s.windows ? file_name.size() >= 2 && file_name(2) == ':' : file_name(1) == '/';
    if (absolute) {
        IO_DIRPATH(file_name, s.directory, status);
        IO_NODIRPATH(file_name, s.field, status);
        // Directories are kept without a trailing separator, roots and
        // folders whose names end in a blank excepted.
        const int32_t n = SLEN(s.directory);
        if (n > (s.windows ? 3 : 1) && s.directory(n) == s.separator && s.directory(n - 1) != ' ')
            s.directory(n) = ' ';
    } else {
        int32_t code = 0;
        IO_GETCWD(code, s.directory, status);
        if (code != 0) {
            // The working directory has gone or its path does not fit: the
            // selection starts at the top of the tree instead.
            IO_WRITE("WARNING: Can't find out current directory", status);
            s.directory = std::string(1, s.separator);
        }
        if (s.memory_set) s.directory = s.memory_directory;
    }

    // The starting directory may have gone or be closed to this user: climb
    // until a level lists.
    while (!relist(true, status)) {
        if (status != ST_GOOD_STATUS) return give_up();
        int32_t up = 0;
        IO_UP_DIRECTORY(s.directory, up, status);
        if (up != 0) {
            IO_WRITE("WARNING: The top of the directory tree cannot be listed either: no file selected", status);
            return give_up();
        }
        IO_WRITE("NOTE: Automatically climbing one directory level", status);
    }
    GS_SET_MENULAYOUT(1, 1, 12, 6, status);
    draw_widget(region, max_prompt, num_prompt, prompt, status);

    // ------------------------------------------------------------ event loop
    bool ended = false;
    DoubleClick double_click;
    while (!ended && status == ST_GOOD_STATUS) {
        Pass pass;
        const Text<256> directory_at_start = s.directory;
        gs_set_ps_folder(s.directory);  // a copy made now is written in the folder shown
        std::string command = "null";
        bool tab = false;
        const float* e = g.ENTRY_REGION;
        GS_FILLSTYLE(1, GS_YELLOW, status);
        GS_TEXTSTYLE(1, GS_BLUE, (e[3] - e[1]) / 5.0F, 1.0F, 0.0F, 0, 1, 1, 0.0F, 1.0F, status);
        int32_t event = LG_EVENT_NONE, event_wk = 0;
        float x = 0.0F, y = 0.0F;
        LG_INP_EVENT(GS_WINDOW_WK, 1, true, field_caption(), true, e[0], e[1], e[2], e[3], event, event_wk,
                     s.field, x, y, status);
        if (status == ST_GOOD_STATUS) {
            if (event == LG_EVENT_REDRAW) {
                pass.redraw = true;
            } else if (event == LG_EVENT_RETURN || event == LG_EVENT_TAB) {
                tab = event == LG_EVENT_TAB;
                typed_name(tab, file_name, pass, status);
            } else if (event == LG_EVENT_BUTTON && double_click.second_press(x, y)) {
                // the second press of a double click that entered a folder
            } else if (event == LG_EVENT_BUTTON) {
                double_click.pressed = std::chrono::steady_clock::now();
                click(x, y, region, max_prompt, num_prompt, prompt, command, file_name, pass, status);
                if (command == "O.K.") accept_folder(file_name, pass);
            } else if (event == LG_EVENT_WHEEL_UP || event == LG_EVENT_WHEEL_DOWN) {
                wheel(x, y, event == LG_EVENT_WHEEL_DOWN, status);
            } else if (gs_key_button(event) > 0) {
                page_key(event, status);
            }
            command_run(command, max_info, num_info, info, retstat, pass, status);
        }

        // End of the pass: an accepted name is a name in the directory shown
        // (a typed path has moved the directory to the file's own), so it
        // always goes back with that directory in front, whatever its first
        // characters.
        if (pass.accepted && status == ST_GOOD_STATUS) {
            retstat = 0;
            name_length = s.chosen_length >= 0 ? s.chosen_length : SLEN(file_name);
        }
        ended = pass.accepted || pass.cancelled;
        // A folder that cannot be listed leaves the selection where it was.
        if (!ended && (pass.directory_changed || pass.files_changed) && status == ST_GOOD_STATUS) {
            if (relist(pass.directory_changed, status)) {
                if (pass.directory_changed) {
                    s.dir_first_line = 1;
                    g.DIR_FIRST_CHAR = 1;
                }
                s.file_first_line = 1;
                g.FILE_FIRST_CHAR = 1;
            } else {
                s.directory = directory_at_start;
            }
            pass.redraw = true;
        }
        if (!ended && pass.redraw) draw_widget(region, max_prompt, num_prompt, prompt, status);
        double_click.armed = pass.entered_by_click && event == LG_EVENT_BUTTON;
        double_click.x = x;
        double_click.y = y;
        double_click.drawn = std::chrono::steady_clock::now();
        if (status != ST_GOOD_STATUS) {
            int32_t st = ST_GOOD_STATUS;
            IO_WRITE("WARNING: Problem in file selection widget, bad internal error status", st);
            ST_OUT(status);
            ended = true;
        }
        s.last_tab = tab;
        s.last_field = s.field;
    }

    // ------------------------------------------------------------------- end
    view.restore();
    gs_set_ps_folder(s.directory);  // the chosen file's folder, for copies made after
    s.memory_directory = s.directory;
    s.memory_set = true;
    s.memory_first_line = s.file_first_line;
}

}  // namespace

void GS_FILESELECTION(int32_t max_prompt, int32_t num_prompt, TextArray prompt, int32_t max_info, int32_t num_info,
                      TextArray info, int32_t mode, bool confirm, int32_t& retstat, TextRef file_name,
                      int32_t& status) {
    sel().counted = false;
    int32_t name_length = 0;
    gs_fileselection(max_prompt, num_prompt, prompt, max_info, num_info, info, mode, confirm, retstat, file_name,
                     name_length, status);
}

void GS_FILESELECTION(int32_t max_prompt, int32_t num_prompt, TextArray prompt, int32_t max_info, int32_t num_info,
                      TextArray info, int32_t mode, bool confirm, int32_t& retstat, TextRef file_name,
                      int32_t& name_length, int32_t& status) {
    sel().counted = true;
    gs_fileselection(max_prompt, num_prompt, prompt, max_info, num_info, info, mode, confirm, retstat, file_name,
                     name_length, status);
    sel().counted = false;
}

// ------------------------------------------------------------------ completion
void GS_SUBFILE(int32_t file_dim, int32_t num_files, const int32_t* file_pos, std::string_view file_names,
                const bool* file_marks, int32_t /*dir_dim*/, int32_t num_dirs, const int32_t* dir_pos,
                std::string_view dir_names, const bool* dir_marks, TextRef name, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine GS_SUBFILE V0.1 ";
    if (st_bad_entry(status, ID)) return;
    if (file_dim < 2) return st_fail(status, ID, GS_BASE, GS_ERR_COUNT);
    bool first = true;
    auto take = [&](std::string_view candidate) {
        if (first) {
            name = candidate;
            first = false;
            return;
        }
        const size_t limit = std::min({candidate.size(), name.view().size(), static_cast<size_t>(SLEN(name))});
        size_t k = 0;
        while (k < limit && candidate[k] == name.view()[k]) ++k;
        name = std::string(name.view().substr(0, k));
    };
    for (int32_t k = 1; k <= num_files; ++k)
        if (file_marks[k - 1]) take(table_name(num_files, file_pos, file_names, k));
    for (int32_t k = 1; k <= num_dirs; ++k)
        if (dir_marks[k - 1]) take(table_name(num_dirs, dir_pos, dir_names, k));
}
