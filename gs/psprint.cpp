// PostScript copies of what the widgets draw: the file is opened on unit 17
// as the kernel's PostScript workstation 2; while a copy is drawn the window
// (workstation 1) is inactive, so the ordinary drawing reaches only the file.
#include <cerrno>
#include <cstdio>
#include <cctype>
#include <filesystem>
#include <string>

#include "gs/fileselection.h"
#include "gs/gs.h"
#include "io/io.h"
#include "lg/lg.h"

namespace {

// Path of the open PostScript file ("~" translated), for finishing it, and
// why the last copy could not be made.
std::string gs_ps_path;
std::string gs_ps_reason;
// Output goes to the file (GS_ON_PRINT switched it there).
bool gs_ps_active = false;
// The folder a relative copy name is taken in (blank: the working folder).
std::string gs_ps_folder;

}  // namespace

std::string gs_ps_file_name() { return gs_ps_path; }
void gs_set_ps_folder(std::string_view folder) { gs_ps_folder = std::string(folder.substr(0, static_cast<size_t>(SLEN(folder)))); }
std::string gs_ps_failure() { return gs_ps_reason; }

void gs_ps_finish_file(int32_t& status) {
    static constexpr std::string_view ID = "Subroutine GS_CLOSE_PS V0.2 ";
    // The kernel had the driver write the file's end when it closed the
    // workstation; buffered lines reach the file only now: a full disk shows here.
    if (IO_CLOSE_FILEC(GS_PS_UNIT) != 0) {
        const int32_t error_number = IO_FILE_ERRORC();
        gs_ps_reason = error_number != 0 ? io_error_text(error_number) : "it could not be written";
        st_fail(status, ID, IO_BASE, ST_WRITE_FAILED);
    }
}

namespace {

// The kernel sends an attribute only when it changes, so a workstation made
// active would miss the ones set while it was not (the file those of the
// window, the window those of the copy): each held value is marked as
// unknown and set again, which reaches the only active workstation.
void gs_resend_attributes(bool window, int32_t& status) {
    const LgDbRastermode r = LG_DB_RASTERMODE;
    const LgDbTextatts t = LG_DB_TEXTATTS;
    const LgDbTransform& tr = LG_DB_TRANSFORM;
    if (r.line_colour >= (window ? -1 : 1)) {  // 0 and -1 are window-only (inverse video)
        LG_DB_RASTERMODE.line_colour = -2;
        LG_LINECOLOUR(r.line_colour, status);
    }
    LG_DB_RASTERMODE.line_style = -1;
    LG_LINESTYLE(r.line_style, status);
    LG_DB_RASTERMODE.line_width = -1.0F;
    LG_LINEWIDTH(r.line_width, status);
    LG_DB_RASTERMODE.fill_colour = -1;
    LG_FILLCOLOUR(r.fill_colour, status);
    LG_DB_TEXTATTS.font = 0;
    LG_TEXTFONT(t.font, status);
    if (t.height > 0.0F && tr.y_max_vp > tr.y_min_vp) {
        LG_DB_TEXTATTS.height = -1.0F;
        LG_TEXTHEIGHT(t.height * (tr.y_max_wc - tr.y_min_wc) / (tr.y_max_vp - tr.y_min_vp), status);
    }
    LG_DB_TEXTATTS.angle = t.angle + 1.0F;
    LG_TEXTANGLE(t.angle, status);
    LG_DB_TEXTATTS.horizontal = -1;
    LG_TEXTALIGNMENT(t.horizontal, t.vertical, status);
    LG_DB_TEXTATTS.colour = -1;
    LG_TEXTCOLOUR(t.colour, status);
}

}  // namespace

void gs_ps_abandon(int error_number) {
    if (gs_ps_reason.empty() && error_number != 0) gs_ps_reason = io_error_text(error_number);
    int32_t st = ST_GOOD_STATUS;
    bool open = false;
    GS_INQ_PSFILE(open, st);
    if (!open) return;
    // The output goes back to the window whatever state the copy was left in.
    if (gs_ps_active) {
        LG_DEACTIVATE_WK(GS_PS_WK, st);
        st = ST_GOOD_STATUS;
        LG_ACTIVATE_WK(GS_WINDOW_WK, st);
        gs_resend_attributes(true, st);
        gs_ps_active = false;
    }
    st = ST_GOOD_STATUS;
    LG_CLOSE_WK(GS_PS_WK, st);
    if (IO_CLOSE_FILEC(GS_PS_UNIT) != 0 && IO_FILE_ERRORC() != 0 && gs_ps_reason.empty())
        gs_ps_reason = io_error_text(IO_FILE_ERRORC());
    // Only a plain file is ours to remove; a device named as the file stays.
    std::error_code ec;
    if (std::filesystem::is_regular_file(gs_ps_path, ec)) std::filesystem::remove(gs_ps_path, ec);
    st = ST_GOOD_STATUS;
    GS_SET_PSFILE(false, st);
}

std::string gs_ps_give_up(int32_t& status) {
    // The routines after a failed write return at once, so errno still
    // holds the write's reason.
    const int error_number = errno;
    const int32_t failed = status;
    status = ST_GOOD_STATUS;
    gs_ps_abandon(error_number);
    return gs_ps_reason.empty() ? "status " + std::to_string(failed) : gs_ps_reason;
}

void gs_ps_copy_end(int32_t& status) {
    if (status == ST_USER_ESCAPE || status == ST_NO_ANSWER) {
        status = ST_GOOD_STATUS;
        IO_WRITE("INFO: No PostScript copy written", status);
        return;
    }
    if (status == ST_GOOD_STATUS) return;
    const std::string reason = gs_ps_give_up(status);
    gs_warn_lines({"WARNING: No PostScript copy written to the file", gs_ps_file_name(), "         Reason: " + reason},
                  status);
}

void GS_OPEN_PS(std::string_view file_name, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine GS_OPEN_PS V0.4 ";
    if (st_bad_entry(status, ID)) return;
    if (SLEN(file_name) == 0) return st_fail(status, ID, GS_BASE, GS_ERR_BAD_TEXT);
    bool open = false;
    GS_INQ_PSFILE(open, status);
    if (open) return;

    // Landscape windows give landscape pages; an unknown format keeps the
    // type of the previous opening.
    static int32_t device_type = LG_TYPE_PS_PORTRAIT;
    int32_t format = 0;
    GS_INQ_WINDOWFORMAT(format, status);
    if (format == 0 || format == 2) device_type = LG_TYPE_PS_PORTRAIT;
    if (format == 1 || format == 3) device_type = LG_TYPE_PS_LANDSCAPE;

    int32_t retstat = 0;
    errno = 0;
    gs_ps_reason.clear();
    Text<256> translated;
    int32_t trans = 0;
    IO_TRANS_PATH(file_name, trans, translated, status);
    gs_ps_path = translated.str();
    IO_OPEN_ASCIIFILE(false, "WRITE", GS_PS_UNIT, file_name, retstat, status);
    if (status != ST_GOOD_STATUS) return;
    if (retstat != 0) {
        const int error_number = errno;
        gs_ps_reason = error_number != 0 ? io_error_text(error_number) : "it could not be opened";
        char line[80];
        std::snprintf(line, sizeof line, "       IOSTAT = %8d", error_number);
        IO_WRITE(" ", status);
        IO_WRITE("ERROR: Failed to open ASCII text file. May be you do not", status);
        IO_WRITE("       have write permission. ", status);
        IO_WRITE(" ", status);
        IO_WRITE(line, status);
        IO_WRITE("       (This value is system dependent; see system documentation.)", status);
        IO_WRITE(" ", status);
        ST_SAVE(ID);
        status = GS_PS_OPEN_FAILED;
        return;
    }
    // Open from here on, so that a failure while the prologue is written
    // can be undone like any later one.
    GS_SET_PSFILE(true, status);
    LG_OPEN_WK(GS_PS_WK, GS_PS_UNIT, device_type, status);
}


namespace {

// Whether the copy may be written to `name`: a folder is refused (status
// 11000, the reason kept); an existing file is replaced only when the user
// says so in the window. A cancelled question passes the user-escape
// status on.
bool gs_ps_may_write(std::string_view name, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine GS_ON_PRINT V0.3 ";
    Text<256> translated;
    int32_t trans = 0;
    IO_TRANS_PATH(name, trans, translated, status);
    const std::string path = trans == 0 ? translated.str() : text_used(name);
    std::error_code ec;
    const std::filesystem::file_status st = std::filesystem::status(path, ec);
    if (!std::filesystem::exists(st)) return true;
    gs_ps_path = path;
    if (std::filesystem::is_directory(st)) {
        gs_ps_reason = "it is a folder";
        st_fail(status, ID, IO_BASE, ST_OPEN_FAILED);
        return false;
    }
    Text<80> help[3] = {Text<80>("A file of this name exists:"), Text<80>(path.substr(0, 80)),
                        Text<80>("YES replaces it with the copy, NO writes nothing")};
    Text<80> error("Enter YES or NO");
    Text<20> answer("NO");
    GS_INPC(true, "REPLACE THE EXISTING FILE? (YES OR NO)", 3, TextArray(help), 1, TextArray(error.c, 80, 1), 1,
            answer, status);
    if (status == ST_NO_ANSWER) status = ST_GOOD_STATUS;  // an assignment: no answer, no copy
    if (status != ST_GOOD_STATUS) return false;
    std::string yes = answer.str();
    for (char& c : yes) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (yes == "YES" || yes == "Y") return true;
    IO_WRITE("INFO: The existing file is kept; no PostScript copy written", status);
    return false;
}

}  // namespace

void GS_ON_PRINT(bool graphical, bool& started, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine GS_ON_PRINT V0.3 ";
    if (st_bad_entry(status, ID)) return;
    started = false;
    bool open = false;
    GS_INQ_PSFILE(open, status);
    if (!open) {
        Text<132> name;
        int32_t nchars = 0;
        if (graphical) {
            Text<80> help("File to store graphics");
            Text<80> error("Enter <RETURN> for no file storage");
            GS_INPS(false, "Enter name of PostScript output file or <RETURN>", 1, TextArray(help.c, 80, 1), 1,
                    TextArray(error.c, 80, 1), 1, nchars, name, status);
        } else {
            IO_WRITENA("Enter name of PostScript output file or <RETURN>: ", status);
            if (IO_READ_LINEC(IO_CONSOLE_CHANNEL, name) != 0) name.blank();
        }
        if (status != ST_GOOD_STATUS) return;
        // A relative name is taken in the folder the user sees.
        std::string typed = name.str();
        typed.erase(0, typed.find_first_not_of(' '));
        Text<256> path(typed);
        if (!typed.empty() && !gs_ps_folder.empty() && typed[0] != '/' && typed[0] != '~')
            path = gs_ps_folder + (gs_ps_folder.ends_with('/') ? "" : "/") + typed;
        if (SLEN(name) > 0 && graphical && !gs_ps_may_write(path, status)) return;
        if (SLEN(name) > 0) GS_OPEN_PS(path, status);
    }
    GS_INQ_PSFILE(open, status);
    if (!open || status != ST_GOOD_STATUS) return;
    started = true;
    if (graphical) {
        Text<80> notice("WRITING GRAPHICS FILE: PLEASE WAIT");
        GS_FPROMPT(1, 1, TextArray(notice.c, 80, 1), status);
        GS_UPDATE(status);
    }
    IO_WRITE("INFO: Writing graphics file: Please wait", status);
    LG_DEACTIVATE_WK(GS_WINDOW_WK, status);
    LG_ACTIVATE_WK(GS_PS_WK, status);
    gs_ps_active = true;
    gs_resend_attributes(false, status);
}

void GS_OFF_PRINT(int32_t& status) {
    static constexpr std::string_view ID = "Subroutine GS_OFF_PRINT V0.1 ";
    if (st_bad_entry(status, ID)) return;
    LG_UPDATE(GS_PS_WK, false, status);
    LG_DEACTIVATE_WK(GS_PS_WK, status);
    LG_ACTIVATE_WK(GS_WINDOW_WK, status);
    gs_resend_attributes(true, status);
    if (status == ST_GOOD_STATUS) gs_ps_active = false;
}
