// The graphical steps of the program: the window opened with colour table 4
// of 200 levels, the volume file chosen in the file-selection widget, the
// window cleared, the slices per sub-volume asked in an integer prompt, and
// the window closed.
#include "app/kel_graphics.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "app/kel.h"
#include "gs/gs.h"
#include "io/io.h"
#include "io/paths.h"
#include "io/status.h"
#include "lg/lg.h"

namespace {

// The window's frame position and client size as it opened.
int32_t kel_opened_geometry[4] = {};

// The last replace question was answered no.
bool kel_declined = false;

}  // namespace

// Names and paths break where a reader expects, not in the middle of a word.
std::vector<Text<80>> kel_box_lines(const std::vector<std::string>& texts) {
    constexpr size_t WIDTH = 72;
    std::vector<Text<80>> lines;
    for (const std::string& t : texts) {
        size_t at = 0;
        do {
            size_t len = std::min(WIDTH, t.size() - at);
            if (at + len < t.size()) {
                const size_t cut = t.find_last_of(" /", at + len - 1);
                if (cut != std::string::npos && cut >= at + WIDTH / 2) len = cut + 1 - at;
            }
            lines.emplace_back(t.substr(at, len));
            at += len;
        } while (at < t.size());
    }
    return lines;
}

void kel_open_graphics(int32_t& status) {
    static constexpr std::string_view ID = "Subroutine KEL_OPEN_GRAPHICS V1.0 ";
    if (st_bad_entry(status, ID)) return;
    // A window lost at any moment ends the run through the program's own
    // end, which during a cut removes the incomplete piece.
    LG_SET_WINDOW_LOST(&kel_window_lost);
    // A size and position the user gave the window last time, else the
    // largest window that fits the screen.
    Text<80> value;
    int32_t num_chars = 0, retstat = 0;
    IO_INQ_KEYVALUE(KEL_WINDOW_KEY, num_chars, value, retstat, status);
    int g[4] = {};
    char end = 0;
    if (retstat == 0 && std::sscanf(value.str().c_str(), "%d %d %d %d %c", &g[0], &g[1], &g[2], &g[3], &end) == 4 &&
        g[2] > 0 && g[3] > 0)
        LG_SET_WINDOWGEOMETRY(LG_WINDOW_GIVEN, g[0], g[1], g[2], g[3], status);
    else
        LG_SET_WINDOWGEOMETRY(LG_WINDOW_FIT, 0, 0, 0, 0, status);
    GS_OPEN_GRAPHICS(status);
    int32_t st = ST_GOOD_STATUS;
    int32_t* o = kel_opened_geometry;
    LG_INQ_WINDOWGEOMETRY(o[0], o[1], o[2], o[3], st);
    GS_SET_LUTCHOICE(4, 200, status);
    GS_COLOURS(status);
}

void kel_select_volume(TextRef file_name, int32_t& name_length, int32_t& retstat, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine KEL_SELECT_VOLUME V1.0 ";
    if (st_bad_entry(status, ID)) return;
    Text<80> prompt("SELECT FILE CONTAINING RECONSTRUCTED VOLUME");
    Text<80> info[7] = {Text<80>("Select the volume file to cut into sub-volumes."),
                        Text<80>(""),
                        Text<80>("A volume is one file of values, slice after slice: NAME.vol"),
                        Text<80>("of 4-byte values with its info file NAME.vol.info beside it"),
                        Text<80>("(choosing either chooses the volume), or the raw data a NRRD"),
                        Text<80>("(.nhdr, .nrrd) or MetaImage (.mhd) header describes: choose"),
                        Text<80>("the header. TYPES nhdr,nrrd,mhd shows only the headers.")};
    GS_FILESELECTION(1, 1, TextArray(prompt.c, 80, 1), 7, 7, TextArray(info), 1, false, retstat, file_name,
                     name_length, status);
}

void kel_select_folder(std::string& folder, int32_t& retstat, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine KEL_SELECT_FOLDER V1.0 ";
    if (st_bad_entry(status, ID)) return;
    Text<80> prompt[2] = {Text<80>("SELECT THE FOLDER FOR THE SUB-VOLUMES"),
                          Text<80>("Enter it, then O.K. (or Return with the field empty)")};
    Text<80> info[4] = {Text<80>("Choose the folder the sub-volumes are written into:"),
                        Text<80>("click a folder on the left to enter it, UP DIR to climb,"),
                        Text<80>("then O.K. (or Return with the field empty) takes the folder"),
                        Text<80>("shown on the DIRECTORY line. Its files are shown, not chosen.")};
    // The folder's name with a separator after it starts the selection in it.
    Text<256> name(folder.ends_with('/') ? folder : folder + "/");
    int32_t length = 0;
    GS_FILESELECTION(2, 2, TextArray(prompt), 4, 4, TextArray(info), GS_SELECT_FOLDER, false, retstat, name, length,
                     status);
    if (status == ST_GOOD_STATUS && retstat == 0)
        folder = std::string(name.view().substr(0, static_cast<size_t>(std::clamp(length, 0, name.size()))));
}

void kel_warn_lines(const std::vector<std::string>& texts, int32_t& status) {
    std::vector<Text<80>> lines = kel_box_lines(texts);
    const auto n = static_cast<int32_t>(lines.size());
    GS_FWARNING(n, n, TextArray(lines.data(), n), status);
}

void kel_warn_box(const std::string& heading, const std::vector<std::string>& why, int32_t& status) {
    std::vector<std::string> texts = {heading};
    for (const std::string& w : why) texts.push_back("         " + w);
    // Each text is one console line; in the box it is wrapped, so a long
    // path is shown whole.
    for (const std::string& t : texts) IO_WRITE(t, status);
    std::vector<Text<80>> lines = kel_box_lines(texts);
    const auto n = static_cast<int32_t>(lines.size());
    GS_FWARNING(n, n, TextArray(lines.data(), n), status);
}

void kel_refuse_volume(const std::string& file_name, const std::vector<std::string>& why, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine KEL_REFUSE_VOLUME V1.0 ";
    if (st_bad_entry(status, ID)) return;
    kel_warn_box("WARNING: This file cannot be cut: " + file_name, why, status);
}

namespace {

// Shows texts in a message box, a text longer than a line going on over the
// following lines.
void kel_box(const std::vector<std::string>& texts, int32_t& status) {
    std::vector<Text<80>> lines = kel_box_lines(texts);
    const auto n = static_cast<int32_t>(lines.size());
    GS_MESSAGE(n, n, TextArray(lines.data(), n), status);
}

}  // namespace

void kel_show_complete(int32_t pieces, int32_t slices, const std::string& base, int64_t bytes, double seconds,
                       int32_t& status) {
    static constexpr std::string_view ID = "Subroutine KEL_SHOW_COMPLETE V1.0 ";
    if (st_bad_entry(status, ID)) return;
    const std::string folder = kel_piece_folder(base);
    const std::string first = kel_subvolume_name(base, 1), last = kel_subvolume_name(base, pieces);
    Text<256> first_name, last_name;
    IO_NODIRPATH(first, first_name, status);
    IO_NODIRPATH(last, last_name, status);
    char size[64], took[64];
    const double b = static_cast<double>(bytes);
    if (b >= 1024.0 * 1048576.0)
        std::snprintf(size, sizeof size, " (%.2f Gbyte)", b / (1024.0 * 1048576.0));
    else if (b >= 1048576.0)
        std::snprintf(size, sizeof size, " (%.1f Mbyte)", b / 1048576.0);
    else
        size[0] = '\0';
    const long s = static_cast<long>(seconds + 0.5);
    std::snprintf(took, sizeof took, "%ld:%02ld min", s / 60, s % 60);
    kel_box({"CUT COMPLETE", "",
             std::to_string(pieces) + (pieces == 1 ? " sub-volume" : " sub-volumes") + " of at most " +
                 std::to_string(slices) + (slices == 1 ? " slice: " : " slices: ") + first_name.str() +
                 (pieces > 1 ? " to " + last_name.str() : ""),
             "Folder: " + folder, "Total size: " + std::to_string(bytes) + " bytes" + size,
             "Time: " + std::string(took)},
            status);
}

void kel_show_error(const std::vector<std::string>& lines, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine KEL_SHOW_ERROR V1.0 ";
    if (st_bad_entry(status, ID)) return;
    std::vector<std::string> texts = {"THE CUT ENDED WITH AN ERROR", ""};
    texts.insert(texts.end(), lines.begin(), lines.end());
    kel_box(texts, status);
}

namespace {

// The slice question being asked: its range's end and the number offered.
struct {
    int32_t num_z, offered;
} kel_question;

// Told the field's text after each change: the plan is drawn again for the
// count the text would answer, or marked as not following a text that gives
// none. Nothing is drawn when the plan would not change.
void kel_follow_field(std::string_view field, int32_t& status) {
    KelDbPreview& p = KEL_DB_PREVIEW;
    int32_t value = p.slices;
    const bool count = kel_slices_typed(field, kel_question.num_z, kel_question.offered, value, status);
    const int32_t shows = !count ? KEL_PLAN_NO_COUNT : SLEN(field) == 0 ? KEL_PLAN_OFFERED : KEL_PLAN_TYPED;
    if (shows == p.shows && value == p.slices) return;
    p.shows = shows;
    p.slices = value;
    KEL_PREVIEW_DRAW_PLAN(status);
}

}  // namespace

void kel_background(int32_t& status) {
    static constexpr std::string_view ID = "Subroutine KEL_BACKGROUND V1.0 ";
    if (st_bad_entry(status, ID)) return;
    GS_BACKGROUND(status);
}

std::string kel_slices_answer;

void kel_ask_slices(int32_t num_z, const std::vector<std::string>& help_lines, int32_t& slices,
                    bool& folder_wanted, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine KEL_ASK_SLICES V1.0 ";
    folder_wanted = false;
    if (st_bad_entry(status, ID)) return;
    std::vector<Text<80>> help(std::max<size_t>(help_lines.size(), 1));
    for (size_t i = 0; i < help_lines.size(); ++i) help[i] = help_lines[i];
    const auto num_help = static_cast<int32_t>(help.size());
    Text<80> error;
    const std::string question =
        "NUMBER OF SLICES PER SUB-VOLUME (MAXIMUM) (Range: 1 to " + IO_ITOC(num_z) + ")";
    // The help's table of media lines up in the fixed-pitch font.
    const int32_t font = GS_MESSAGESTYLE.FONT;
    GS_MESSAGESTYLE.FONT = 2;
    // The plan above the question follows the answer as it is typed.
    kel_question = {num_z, slices};
    GS_SET_FIELD_WATCH(&kel_follow_field, status);
    Text<80> answer;
    bool refused = false;
    while (status == ST_GOOD_STATUS) {
        // Each time the question is asked the field offers the number, and
        // the plan is drawn for it; after a refused answer the field holds
        // that answer, selected, for the user to correct or replace.
        KEL_DB_PREVIEW.slices = slices;
        KEL_DB_PREVIEW.shows = KEL_PLAN_OFFERED;
        if (!refused) answer = IO_ITOC(slices);
        refused = false;
        GS_INPC(true, question, num_help, TextArray(help.data(), num_help), 1, TextArray(error.c, 80, 1), 2,
                answer, status);
        if (status == ST_NO_ANSWER) {  // an assignment: kept, and the question asked again
            status = ST_GOOD_STATUS;
            continue;
        }
        if (status != ST_GOOD_STATUS) break;
        int32_t value = slices;
        std::string why;
        const int32_t kind = kel_slices_kind(answer.used(), num_z, value, why, status);
        kel_slices_answer = answer.used();
        if (kind == KEL_ANSWER_OFFERED) break;
        if (kind == KEL_ANSWER_HELP) {
            GS_MESSAGE(num_help, num_help, TextArray(help.data(), num_help), status);
            continue;
        }
        if (kind == KEL_ANSWER_FOLDER) {
            folder_wanted = true;
            break;
        }
        if (kind == KEL_ANSWER_COUNT) {
            slices = value;
            break;
        }
        // One box: why the answer was refused, and the help below it.
        refused = true;
        IO_WRITE("WARNING: " + why, status);
        std::vector<Text<80>> lines = {Text<80>(why), Text<80>()};
        lines.insert(lines.end(), help.begin(), help.end());
        const auto n = static_cast<int32_t>(lines.size());
        GS_MESSAGE(n, n, TextArray(lines.data(), n), status);
    }
    GS_MESSAGESTYLE.FONT = font;
    int32_t st = ST_GOOD_STATUS;
    GS_SET_FIELD_WATCH(nullptr, st);
    KEL_DB_PREVIEW.shows = KEL_PLAN_OFFERED;
}

void kel_ask_replace(int32_t count, const std::string& first, int32_t complete, int32_t& answer, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine KEL_ASK_REPLACE V1.0 ";
    kel_declined = false;
    answer = KEL_REPLACE_NO;
    if (st_bad_entry(status, ID)) return;
    const std::string files = std::to_string(count) + (count == 1 ? " file" : " files");
    // A stopped cut of this volume with these slices can go on: RESUME is
    // offered first, beside REPLACE and NO.
    const bool resume = complete > 0;
    std::vector<std::string> texts;
    if (resume) {
        Text<256> one, last;
        IO_NODIRPATH(kel_subvolume_name(KEL_DB_PREVIEW.base, 1), one, status);
        IO_NODIRPATH(kel_subvolume_name(KEL_DB_PREVIEW.base, complete), last, status);
        texts = {"An earlier cut of this volume stopped: " +
                     (complete == 1 ? one.str() + " is complete" : one.str() + " to " + last.str() + " are complete") +
                     " (" + files + " of these sub-volumes are there).",
                 "RESUME keeps the complete sub-volumes that match the volume and cuts the rest;",
                 "REPLACE (or YES) removes all " + files + " and cuts the whole volume;",
                 "NO cuts nothing and asks the slice question again."};
    } else {
        texts = {"An earlier cut left " + files + " of these sub-volumes, the first of them:", first,
                 "YES removes all " + files + " and cuts; NO cuts nothing"};
    }
    std::vector<Text<80>> help = kel_box_lines(texts);
    const auto num_help = static_cast<int32_t>(help.size());
    Text<80> error(resume ? "Enter RESUME, REPLACE or NO" : "Enter YES or NO");
    Text<20> typed(resume ? "RESUME" : "NO");
    // The plan above the question shows the cut as answered and names the
    // earlier set it would replace (or resume).
    Text<256> name;
    IO_NODIRPATH(first, name, status);
    KEL_DB_PREVIEW.earlier = count;
    KEL_DB_PREVIEW.earlier_first = name.str();
    KEL_DB_PREVIEW.earlier_complete = complete;
    kel_keep_preview(true, status);
    KEL_PREVIEW_DRAW(status);
    // After YES the set is gone; after NO the slice question comes back
    // with the plan still naming it, so the user can choose another folder.
    const auto done = [] {
        int32_t st = ST_GOOD_STATUS;
        if (!kel_declined) KEL_DB_PREVIEW.earlier = 0;
        KEL_DB_PREVIEW.earlier_complete = 0;
        kel_keep_preview(false, st);
    };
    const std::string_view question =
        resume ? "RESUME THE STOPPED CUT? (RESUME, REPLACE OR NO)" : "REPLACE THE EARLIER SUB-VOLUMES? (YES OR NO)";
    for (;;) {
        GS_INPC(true, question, num_help, TextArray(help.data(), num_help), 1, TextArray(error.c, 80, 1), 1, typed,
                status);
        if (status == ST_NO_ANSWER) {
            status = ST_GOOD_STATUS;  // an assignment: ask again
            continue;
        }
        if (status == ST_USER_ESCAPE) {  // Escape or CANCEL: as NO
            status = ST_GOOD_STATUS;
            kel_declined = true;
            return done();
        }
        if (status != ST_GOOD_STATUS) return done();
        std::string a = typed.str();
        for (char& c : a) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (a == "YES" || a == "Y" || (resume && a == "REPLACE")) {
            answer = KEL_REPLACE_YES;
            return done();
        }
        if (resume && a == "RESUME") {
            answer = KEL_REPLACE_RESUME;
            return done();
        }
        if (a == "NO" || a == "N") {
            kel_declined = true;
            return done();
        }
    }
}

namespace {

// What YES at the stop question keeps and removes, as sentences.
std::string kel_stop_keeps(const std::string& base, int32_t complete, int32_t& status) {
    if (complete < 1) return "YES keeps nothing: no sub-volume is complete yet";
    Text<256> one, last;
    IO_NODIRPATH(kel_subvolume_name(base, 1), one, status);
    IO_NODIRPATH(kel_subvolume_name(base, complete), last, status);
    return complete == 1 ? "YES keeps the complete sub-volume " + one.str()
                         : "YES keeps the complete sub-volumes " + one.str() + " to " + last.str();
}
std::string kel_stop_removes(const std::string& base, int32_t in_progress, int32_t& status) {
    if (in_progress < 1) return "and removes nothing; NO goes on with the cut";
    Text<256> name;
    IO_NODIRPATH(kel_subvolume_name(base, in_progress), name, status);
    return "and removes " + name.str() + ", which is being written; NO goes on with the cut";
}

}  // namespace

bool kel_ask_stop(const std::string& base, int32_t complete, int32_t in_progress, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine KEL_ASK_STOP V1.0 ";
    if (st_bad_entry(status, ID)) return false;
    const std::string keeps = kel_stop_keeps(base, complete, status);
    const std::string removes = kel_stop_removes(base, in_progress, status);
    std::vector<Text<80>> help = kel_box_lines(
        {keeps, removes + ", from where it was; nothing is lost.", "",
         "A stopped cut goes on later: choose the same volume again and answer RESUME."});
    const auto num_help = static_cast<int32_t>(help.size());
    Text<80> error("Enter YES or NO");
    Text<20> answer("NO");
    // The plan above the question shows what is written so far and, in red,
    // what YES keeps and removes.
    KEL_DB_PREVIEW.stop_lines = {"STOP THE CUT? " + keeps, removes};
    kel_keep_preview(true, status);
    bool yes = false;
    for (;;) {
        GS_INPC(true, "STOP THE CUT? (YES OR NO)", num_help, TextArray(help.data(), num_help), 1,
                TextArray(error.c, 80, 1), 1, answer, status);
        if (status == ST_NO_ANSWER) {
            status = ST_GOOD_STATUS;  // an assignment: ask again
            continue;
        }
        if (status == ST_USER_ESCAPE) {  // Escape or CANCEL: as NO, the cut goes on
            status = ST_GOOD_STATUS;
            break;
        }
        if (status != ST_GOOD_STATUS) break;
        std::string a = answer.str();
        for (char& c : a) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (a == "YES" || a == "Y") {
            yes = true;
            break;
        }
        if (a == "NO" || a == "N") break;
    }
    KEL_DB_PREVIEW.stop_lines.clear();
    int32_t st = ST_GOOD_STATUS;
    kel_keep_preview(false, st);
    return yes;
}

std::vector<std::string> kel_stopped_lines(const std::string& file_name, const std::string& base, int32_t kept,
                                           int32_t removed, int32_t slices, int32_t& status) {
    Text<256> one, last, gone, volume;
    IO_NODIRPATH(kel_subvolume_name(base, 1), one, status);
    IO_NODIRPATH(kel_subvolume_name(base, std::max(kept, 1)), last, status);
    IO_NODIRPATH(kel_subvolume_name(base, std::max(removed, 1)), gone, status);
    IO_NODIRPATH(file_name, volume, status);
    std::vector<std::string> lines;
    lines.push_back(kept < 1    ? std::string("Kept: nothing, no sub-volume was complete")
                    : kept == 1 ? "Kept: 1 complete sub-volume, " + one.str()
                                : "Kept: " + std::to_string(kept) + " complete sub-volumes, " + one.str() + " to " +
                                      last.str());
    if (removed > 0) lines.push_back("Removed: " + gone.str() + ", which was being written");
    lines.push_back("Folder: " + kel_piece_folder(base));
    // The same cut again: the same volume, slices, folder and checksums.
    const auto quoted = [](const std::string& t) {
        if (t.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-./+=,:@") ==
            std::string::npos)
            return t;
        std::string q = "'";
        for (char c : t) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return q + "'";
    };
    std::string command = "kel_cut --batch " + quoted(file_name) + " --resume --slices=" + std::to_string(slices);
    if (KEL_DB_OUTPUT.CHECKSUMS) command += " --checksums";
    if (!KEL_DB_OUTPUT.FOLDER.empty()) command += " " + quoted("--output=" + KEL_DB_OUTPUT.FOLDER);
    lines.push_back("To go on with the cut, choose " + volume.str() +
                    " again in this window and answer RESUME, or without a window run:");
    lines.push_back(command);
    return lines;
}

void kel_show_stopped(const std::vector<std::string>& lines, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine KEL_SHOW_STOPPED V1.0 ";
    if (st_bad_entry(status, ID)) return;
    std::vector<std::string> texts = {"CUT STOPPED", ""};
    texts.insert(texts.end(), lines.begin(), lines.end());
    kel_box(texts, status);
}

bool kel_replace_declined() {
    const bool declined = kel_declined;
    kel_declined = false;  // told once: a later cut asks afresh
    return declined;
}

void kel_forget_earlier() {
    KEL_DB_PREVIEW.earlier = 0;
    KEL_DB_PREVIEW.earlier_first.clear();
}

void kel_keep_preview(bool keep, int32_t& status) {
    GS_SET_BACKDROP(keep ? KEL_PREVIEW_DRAW : nullptr, status);
}

bool kel_window_resized() {
    int32_t now[4] = {};
    int32_t st = ST_GOOD_STATUS;
    LG_INQ_WINDOWGEOMETRY(now[0], now[1], now[2], now[3], st);
    return st == ST_GOOD_STATUS && !std::equal(now, now + 4, kel_opened_geometry);
}

void kel_close_graphics(int32_t& status) {
    static constexpr std::string_view ID = "Subroutine KEL_CLOSE_GRAPHICS V1.0 ";
    // A size the user gave is remembered however the run ended (a failed
    // cut included): with a status of its own.
    int32_t now[4] = {};
    int32_t st = ST_GOOD_STATUS;
    LG_INQ_WINDOWGEOMETRY(now[0], now[1], now[2], now[3], st);
    if (st == ST_GOOD_STATUS && !std::equal(now, now + 4, kel_opened_geometry)) {
        const std::string value = std::to_string(now[0]) + " " + std::to_string(now[1]) + " " +
                                  std::to_string(now[2]) + " " + std::to_string(now[3]);
        int32_t retstat = 0;
        IO_SET_KEYVALUE(KEL_WINDOW_KEY, static_cast<int32_t>(value.size()), value, retstat, st);
    }
    if (st_bad_entry(status, ID)) return;
    GS_CLOSE_GRAPHICS(status);
}
