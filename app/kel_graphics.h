// The program's graphical steps, kept in one place: opening the window with
// the image colour table, choosing the volume file, asking the number of
// slices, clearing and closing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "io/text.h"

// Opens the window and sends colour table 4 with 200 levels; status bad when
// the window cannot be opened. The window takes the size and position
// remembered in the defaults, or fits the screen.
void kel_open_graphics(int32_t& status);
// File selection of the volume file, starting from `file_name`; retstat 0
// chosen (the name is the first name_length characters of `file_name`,
// trailing blanks of the file's own name included), non-zero when the user
// gave up.
void kel_select_volume(TextRef file_name, int32_t& name_length, int32_t& retstat, int32_t& status);
// File selection of the folder the pieces go into, starting in `folder`
// (absolute); retstat 0 chosen (`folder` then names it), non-zero when the
// user gave up.
void kel_select_folder(std::string& folder, int32_t& retstat, int32_t& status);
// A message box's lines (72 characters at most) for these texts: a longer
// text goes on over the following lines, broken after its last blank or '/'
// that leaves the line at least half full, else at the width.
std::vector<Text<80>> kel_box_lines(const std::vector<std::string>& texts);
// The text of the last answer taken at the slice question.
extern std::string kel_slices_answer;
// A warning box of console lines already written; waits for O.K.
void kel_warn_lines(const std::vector<std::string>& texts, int32_t& status);
// Warns on the console and in a box (`why`: the lines after the heading
// `heading`); waits for O.K.
void kel_warn_box(const std::string& heading, const std::vector<std::string>& why, int32_t& status);
// Explains on the console and in a warning box why the chosen file
// `file_name` cannot be cut (`why`: the reason's lines); waits for O.K.
void kel_refuse_volume(const std::string& file_name, const std::vector<std::string>& why, int32_t& status);
// The box "CUT COMPLETE" after a complete cut: the number of pieces and
// their names, their folder, the total size and the time the cut took;
// waits for O.K. (or Return).
void kel_show_complete(int32_t pieces, int32_t slices, const std::string& base, int64_t bytes, double seconds,
                       int32_t& status);
// Shows the error that ends the run (`lines`: its console lines) in a box
// before the window closes; waits for O.K. (or Return).
void kel_show_error(const std::vector<std::string>& lines, int32_t& status);
// When `chosen` is a piece of a set, a piece's info file or the set's
// manifest: shows the set and offers JOIN (into a folder chosen next) and
// VERIFY (against the volume beside the set, or one chosen next), which run
// with the progress bar and end in a box naming the result or the reason;
// CANCEL (or Escape) returns at once. True then: the caller goes back to the
// file selection. False, with nothing shown, for any other file.
bool kel_window_set(const std::string& chosen, int32_t& status);
// Clears the window to the background.
void kel_background(int32_t& status);
// Integer prompt for the maximum slices per sub-volume, 1 to num_z, with
// these help lines; `slices` holds the default offered and receives the
// answer. The answer FOLDER (any case) returns with folder_wanted set and
// `slices` unchanged: the caller lets the user choose the pieces' folder.
void kel_ask_slices(int32_t num_z, const std::vector<std::string>& help_lines, int32_t& slices,
                    bool& folder_wanted, int32_t& status);
// Asks "REPLACE THE EARLIER SUB-VOLUMES? (YES OR NO)" about the `count`
// files an earlier cut left (`first` the first of them); or, where they are
// a stopped cut of this volume and these slices whose first `complete`
// pieces are there (1 or more), "RESUME THE STOPPED CUT? (RESUME, REPLACE
// OR NO)", RESUME offered. `answer`: one of the three below. NO and Escape
// both answer no, and the plan goes on naming the earlier set.
constexpr int32_t KEL_REPLACE_NO = 0;
constexpr int32_t KEL_REPLACE_YES = 1;
constexpr int32_t KEL_REPLACE_RESUME = 2;
void kel_ask_replace(int32_t count, const std::string& first, int32_t complete, int32_t& answer, int32_t& status);
// Asks "STOP THE CUT? (YES OR NO)" during a cut into `base`, saying what YES
// keeps (pieces 1 to `complete`) and removes (piece `in_progress`, being
// written) in red in the plan above; NO is offered, and NO, Escape and
// CANCEL go on. True for YES.
bool kel_ask_stop(const std::string& base, int32_t complete, int32_t in_progress, int32_t& status);
// The lines that say what a cut of `file_name` into `base` (`slices` per
// piece) stopped by the user kept (pieces 1 to `kept`) and removed (piece
// `removed`, 0 none), the folder, and how to go on: in the window, or the
// headless command with the options of this run.
std::vector<std::string> kel_stopped_lines(const std::string& file_name, const std::string& base, int32_t kept,
                                           int32_t removed, int32_t slices, int32_t& status);
// The box "CUT STOPPED" with those lines; waits for O.K. (or Return).
void kel_show_stopped(const std::vector<std::string>& lines, int32_t& status);
// True when the last replace question was answered NO (or Escape): the cut
// did not start and the slice question may be asked again. Told once.
bool kel_replace_declined();
// Forgets the earlier set the plan names (another folder, another volume).
void kel_forget_earlier();
// Keeps the preview above the value prompts (true) or no picture (false).
void kel_keep_preview(bool keep, int32_t& status);
// True when the window's size or position is no longer the one it opened
// with (the user gave it another).
bool kel_window_resized();
// Closes the window, remembering its size and position in the defaults when
// they are no longer those it opened with.
void kel_close_graphics(int32_t& status);
