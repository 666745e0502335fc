// The file-selection widget (layout, lists, event loop, completion, help) and
// the PostScript copy of a drawn picture (file open, output switched from the
// window to the file and back). Included by gs/gs.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "io/dir.h"
#include "io/status.h"
#include "io/text.h"

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

// Status code of a blank PostScript file name (added to GS_BASE).
constexpr int32_t GS_ERR_BAD_TEXT = ST_BAD_CHAR1;  // 33
// Status of a PostScript file that cannot be opened (the IO module's code).
constexpr int32_t GS_PS_OPEN_FAILED = IO_BASE + ST_OPEN_FAILED;  // 11000

// Room of the widget's lists, the type filter and its texts.
constexpr int32_t GS_SEL_MAX_TYPES = 10;
constexpr int32_t GS_SEL_MENU_ITEMS = 6;
// Modes of the selection: an existing file; a folder, chosen by "O.K." (a
// seventh menu button) or Return on an empty field while it is shown.
constexpr int32_t GS_SELECT_FILE = 1;
constexpr int32_t GS_SELECT_FOLDER = 2;
constexpr int32_t GS_SEL_FOLDER_MENU_ITEMS = 7;
constexpr int32_t GS_SEL_EXPLAIN_LINES = 6;
// Lines and width of the help text of GS_HELPFILESELECT.
constexpr int32_t GS_SEL_HELP_LINES = 116;
constexpr int32_t GS_SEL_HELP_WIDTH = 60;

// ---------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------

// Geometry and list state of the file-selection widget last drawn, page
// coordinates; boxes are x min, y min, x max, y max. Written by
// GS_DRAW_SELECTION and its list routines, read by GS_FILESELECTION's event
// loop (which also sets the character limits and the first characters).
struct GsDbFileselection {
    float DIRECTORY_BOX[4];   // the "DIRECTORY: " line
    float UPDIR_BOX[4];       // "UP DIR" button
    float UPDATE_BOX[4];      // "UPDATE" button
    float LABEL_HEIGHT;       // label height of those two buttons when flashed
    float BUTTON_DEPTH;       // their bevel depth
    float DIR_REGION[4];      // directory list region
    float DIR_TEXTBOX[4];     // ... less its scroll bars and margins
    float FILE_REGION[4];     // file list region
    float FILE_TEXTBOX[4];
    float MENU_REGION[4];
    float PROMPT_REGION[4];
    float FILE_VBAR[4];       // file list scroll bars
    float FILE_HBAR[4];
    float DIR_VBAR[4];        // directory list scroll bars
    float DIR_HBAR[4];
    float FILE_VMARK[4];      // tracks beside the vertical bars, with the mark of the lines in view
    float DIR_VMARK[4];
    float FILE_COUNT[4];      // lines under the lists with a vertical bar: "41-60 of 5000"
    float DIR_COUNT[4];
    float EXPLAIN_BOX[4];     // the six lines beside the menu
    float ENTRY_REGION[4];    // the file-name field
    float MX, MY;             // margins
    float DIR_CHAR_HEIGHT, FILE_CHAR_HEIGHT;
    float DIR_PITCH, FILE_PITCH;
    bool DIR_VBAR_SHOWN, FILE_VBAR_SHOWN;
    bool DIR_HBAR_SHOWN, FILE_HBAR_SHOWN;
    int32_t FILE_PER_PAGE, DIR_PER_PAGE;
    int32_t MIN_CHARS, MAX_CHARS;            // columns a list is laid out for (20, 25)
    int32_t DIR_FIRST_CHAR, FILE_FIRST_CHAR; // first character shown, from 1
    int32_t DIR_LONGEST, FILE_LONGEST;       // longest name shown, in characters
};
extern GsDbFileselection GS_DB_FILESELECTION;

// ---------------------------------------------------------------------------
// Layout and lists
// ---------------------------------------------------------------------------

// Lays out and draws the whole widget in the region and fills
// GS_DB_FILESELECTION. A list is (dimension, N, positions, names, order,
// first line shown) as filled by IO_LISTFILES / IO_DIRECTORY; first
// characters come from GS_DB_FILESELECTION. 140001 a dimension below 1,
// 140005 a count outside 0..dimension.
void GS_DRAW_SELECTION(float xmin, float ymin, float xmax, float ymax, int32_t max_prompt, int32_t num_prompt,
                       TextArray prompt, std::string_view directory, int32_t file_dim, int32_t num_files,
                       const int32_t* file_pos, std::string_view file_names, const int32_t* file_order,
                       int32_t file_first, int32_t dir_dim, int32_t num_dirs, const int32_t* dir_pos,
                       std::string_view dir_names, const int32_t* dir_order, int32_t dir_first, int32_t menu_dim,
                       int32_t num_items, TextArray items, int32_t explain_dim, int32_t num_explain,
                       TextArray explain, int32_t& status);
// Sizes and draws one list in `region` with the scroll bars it needs (empty:
// a plain box showing `empty_text`). A list with a vertical bar also gets
// the track of its position (mark_box, between the text and the bar) and a
// count line at the region's bottom (count_box), both drawn by
// GS_DRAW_LISTPOSITION. 140001, 140005, 140013, 140014.
void GS_DRAW_SLIST(const float region[4], int32_t max_chars, int32_t min_chars, float mx, float my, int32_t dim,
                   int32_t n, const int32_t* positions, std::string_view names, const int32_t* order,
                   int32_t first_line, int32_t first_char, std::string_view empty_text, int32_t& per_page,
                   float text_box[4], int32_t& longest, float& char_height, float& pitch, bool& vbar_shown,
                   float vbar_box[4], bool& hbar_shown, float hbar_box[4], float mark_box[4], float count_box[4],
                   int32_t& status);
// Shows where the view of a list of n lines is: the mark of lines
// first_line to first_line + per_page - 1 on the track, and the count line
// ("41-60 of 5000"; "0 of 5000" when none is shown; none when the count
// box is empty). 140013, 140014 for a mark box without area.
void GS_DRAW_LISTPOSITION(const float mark_box[4], const float count_box[4], int32_t n, int32_t first_line,
                          int32_t per_page, int32_t& status);
// Draws the visible lines of a list in its text box, clipped to it.
// 140001, 140005 (n below 1 too), 140013, 140014.
void GS_DRAW_LIST(const float text_box[4], float char_height, float pitch, float mx, float my, int32_t first_char,
                  int32_t dim, int32_t n, const int32_t* positions, std::string_view names, const int32_t* order,
                  int32_t first_line, int32_t per_page, int32_t& status);

// A name as the lists show it: one that ends in blanks (or other characters
// a text's used length leaves out) in double quotes, so that they can be
// seen and the name told from the one without them; any other as it is.
std::string gs_shown_name(std::string_view name);
// The name as it fits `room` (page units, in the text style set now): a name
// wider than that loses whole characters from its middle, shown as "…", so
// that its start and its end (where names of one set differ) stay.
std::string gs_fit_middle(const std::string& name, float room, int32_t& status);
// The name in at most `bytes` bytes, its middle left out likewise.
std::string gs_cut_middle(const std::string& name, size_t bytes);

// ---------------------------------------------------------------------------
// File selection
// ---------------------------------------------------------------------------

// Lets the user choose an existing file (mode GS_SELECT_FILE) or a folder
// (GS_SELECT_FOLDER: the folder shown, by "O.K." or Return on an empty
// field; its files are listed but not chosen) in the message region.
// file_name: in the default (possibly with a directory), out the chosen
// path. retstat 0 chosen, 1 cancelled or the selection could not go on.
// 140001, 140005.
void GS_FILESELECTION(int32_t max_prompt, int32_t num_prompt, TextArray prompt, int32_t max_info, int32_t num_info,
                      TextArray info, int32_t mode, bool confirm, int32_t& retstat, TextRef file_name,
                      int32_t& status);
// As above, with name_length (out) the number of characters of file_name
// that make the chosen path. A file whose own name ends in blanks can be
// chosen only through this form: its trailing blanks count in name_length,
// where the text alone would lose them (the form above refuses such a file
// with a warning).
void GS_FILESELECTION(int32_t max_prompt, int32_t num_prompt, TextArray prompt, int32_t max_info, int32_t num_info,
                      TextArray info, int32_t mode, bool confirm, int32_t& retstat, TextRef file_name,
                      int32_t& name_length, int32_t& status);
// Sets `name` to the longest shared beginning of the marked file names, then
// the marked directory names (unchanged when nothing is marked). 140005 for a
// file-table dimension below 2.
void GS_SUBFILE(int32_t file_dim, int32_t num_files, const int32_t* file_pos, std::string_view file_names,
                const bool* file_marks, int32_t dir_dim, int32_t num_dirs, const int32_t* dir_pos,
                std::string_view dir_names, const bool* dir_marks, TextRef name, int32_t& status);
// Shows the file selection's help text in a message box.
void GS_HELPFILESELECT(bool graphical, int32_t& status);
// The help text, GS_SEL_HELP_LINES lines of GS_SEL_HELP_WIDTH characters.
extern const char* const GS_FILESELECT_HELP[GS_SEL_HELP_LINES];
// Starts the widget's own state afresh: no directory memory, no type filter,
// no pattern (the state a run begins with).
void gs_reset_fileselection();

// ---------------------------------------------------------------------------
// PostScript copies
// ---------------------------------------------------------------------------

// Asks for a PostScript file name when none is open (graphical: in the
// window), opens it and switches output to it; started: output now goes to
// the file. A cancelled question passes the user-escape status on.
void GS_ON_PRINT(bool graphical, bool& started, int32_t& status);
// Ends the page and switches output back to the window.
void GS_OFF_PRINT(int32_t& status);
// Opens `file_name` on unit 17 as PostScript workstation 2 (inactive).
// 140033 a blank name; 11000 (and console lines) when it cannot be opened.
void GS_OPEN_PS(std::string_view file_name, int32_t& status);
// Closes unit 17, whose end the kernel's closing of workstation 2 has
// written; used by GS_CLOSE_PS. A close that fails (a full disk) sets 11010
// and keeps the system's words as the reason.
void gs_ps_finish_file(int32_t& status);
// Undoes a copy that failed or was left open: output back to the window,
// workstation 2 forgotten, unit 17 closed, the file removed when it is a
// plain file (a device named as the file stays), open := false. Runs
// whatever the status. error_number: the system's error of the failure
// when known (0 otherwise), kept as its reason.
void gs_ps_abandon(int error_number);
// After a copy that failed (status not good, the system's error number of
// the failure still in errno): the copy abandoned, the status good again;
// returns why it failed (the system's words, else the failed status).
std::string gs_ps_give_up(int32_t& status);
// Ends a copy made from the window, whatever became of it: a name question
// cancelled or answered by an assignment writes nothing and says so; a
// failure is given up (the partial file removed) and named, the file and
// the system's reason, on the console and in a warning box. The status is
// good afterwards, so the widget goes on as it was.
void gs_ps_copy_end(int32_t& status);
// A warning over the GUI region: each text one console line, and in the box
// a text longer than a line goes on over as many lines as it needs.
void gs_warn_lines(const std::vector<std::string>& texts, int32_t& status);
// The file of the last copy opened (translated) and why the last copy
// failed (the system's words; blank when nothing failed).
std::string gs_ps_file_name();
std::string gs_ps_failure();
// The folder in which a relative copy name given to GS_ON_PRINT is taken
// (the file selection sets the folder it shows); blank: the working folder.
void gs_set_ps_folder(std::string_view folder);
