// The two ways through the program: the graphical run (KEL_CUT) and the
// headless run (KEL_BATCH), with the banner, the graphics warning and the
// common ending (defaults saved, status report, exit status).
#include <string>

#include "app/kel.h"
#include "app/kel_graphics.h"
#include "gs/gs.h"
#include "io/io.h"
#include "io/lang.h"

KelDbRun KEL_DB_RUN = {false, false, false};
KelDbOutput KEL_DB_OUTPUT;

namespace {

// True when the defaults file was loaded at the start of the run, to be
// saved at its end; false too when it held more than the store can take:
// the run goes on without it, and it is not replaced by a save that would
// drop what did not fit.
bool kel_defaults_loaded = false;
bool kel_defaults_unused = false;

}  // namespace

void kel_start(int32_t& status, bool defaults) {
    ST_DEF_SYSTEM(status);
    // A slice count is never the wrapped-round value of a product too large.
    IO_SET_EVALOVERFLOW(true);
    KEL_DB_RUN.ENDED = false;
    KEL_DB_RUN.GAVE_UP = false;
    kel_banner(status);
    if (!defaults) return;
    kel_defaults_loaded = true;
    int32_t retstat = 0;
    IO_LOAD_DATABASE(KEL_DEFAULTS_FILE, retstat, status);
    kel_defaults_unused = retstat > 0;
    if (kel_defaults_unused) {
        IO_CLEAR_DATABASE(status);
        Text<256> path;
        int32_t trans_ret = 0;
        IO_TRANS_PATH(KEL_DEFAULTS_FILE, trans_ret, path, status);
        IO_WRITE("WARNING: The defaults file is not used: it holds more than the 200 entries", status);
        IO_WRITE("         or 7998 characters that can be kept. It is left as it was:", status);
        IO_WRITE("         " + (trans_ret == 0 ? path.str() : std::string(KEL_DEFAULTS_FILE)), status);
    }
}

void kel_banner(int32_t& status) {
    IO_WRITE(" ", status);
    IO_WRITE("              -----------------------", status);
    IO_WRITE("              WELCOME to KEL_CUT V1.0 ", status);
    IO_WRITE("              -----------------------", status);
    IO_WRITE(" ", status);
    IO_WRITE("    KEL_CUT: Cut volume into sub-volumes", status);
    IO_WRITE(" ", status);
    IO_WRITE(" ", status);
}

void kel_graphics_warning(int32_t& status) {
    // The advice names this computer and an example X-terminal.
    Text<256> host_name, term_name;
    GS_INQ_HOSTNAMES(host_name, term_name, status);
    const std::string host = host_name.str(), term = term_name.str();
    IO_WRITE("WARNING: There was a problem opening the graphics output window. This may be a", status);
    IO_WRITE("\t problem of the X-terminal not accepting graphics output from the host", status);
    IO_WRITE("\t running KEL_CUT. If this is the case it can be cured by using the xhost", status);
    IO_WRITE("         program e.g. if KEL is running on system '" + host + "', then enter:", status);
    IO_WRITE("         xhost +" + host, status);
    IO_WRITE("         on the local machine which is being used as an X-terminal.", status);
    IO_WRITE(" ", status);
    IO_WRITE("         If the problem does not seem to be linked to 'xhost' then check that", status);
    IO_WRITE("         the \"DISPLAY\" variable is properly defined. You can enter:", status);
    IO_WRITE("         printenv DISPLAY", status);
    IO_WRITE("         (for users of the \"C\"-shell or \"T\"-shell) to check the current", status);
    IO_WRITE("         output destination.", status);
    IO_WRITE(" ", status);
    IO_WRITE("         e.g. If the X-terminal is called '" + term + "' then the \"DISPLAY\" variable", status);
    IO_WRITE("         should be set to '" + term + ":0'. To achieve this enter:", status);
    IO_WRITE("         setenv DISPLAY " + term + ":0", status);
    IO_WRITE(" ", status);
}

void kel_remember_volume(const std::string& file_name, int32_t& status) {
    // The defaults file keeps a value without its trailing blanks: a name
    // ending in one is remembered by its folder (kept with its separator),
    // where the next selection then starts, rather than as another file.
    std::string used = file_name;
    if (used.ends_with(' ')) {
        Text<256> folder;
        IO_DIRPATH(file_name, folder, status);
        used = folder.str();
        if (used.empty()) return;
    }
    for (char c : used) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 32 || b == 127) {
            IO_WRITE("WARNING: The volume file name holds a line break or another control character;", status);
            IO_WRITE("         it is not remembered for the next run", status);
            return;
        }
    }
    int32_t retstat = 0;
    IO_SET_KEYVALUE(KEL_VOLUME_KEY, static_cast<int32_t>(used.size()), used, retstat, status);
}

int32_t kel_finish(int32_t& status) {
    // The defaults (the window's size among them) are kept however the run
    // ended: with a status of their own.
    int32_t retstat = 0, st = ST_GOOD_STATUS;
    if (kel_defaults_loaded && !kel_defaults_unused) IO_SAVE_DATABASE(KEL_DEFAULTS_FILE, retstat, st);
    if (retstat != 0) IO_WRITE("WARNING: Problem saving default values", st);
    if (status == ST_GOOD_STATUS) status = st;
    ST_OUT(status);
    return status == ST_GOOD_STATUS ? 0 : 1;
}

int32_t KEL_CUT() {
    int32_t status = ST_GOOD_STATUS;
    kel_start(status, true);
    KEL_DB_RUN.WINDOW = true;
    kel_open_graphics(status);
    if (status != ST_GOOD_STATUS) {
        // The advice on X terminals is for a window the X server refused; a
        // window driver module that could not be loaded has named itself.
        const bool no_module = ST_ERRORCODE(status) == ST_MODULE_MISSING;
        ST_DEF_SYSTEM(status);
        if (!no_module) kel_graphics_warning(status);
        IO_WRITE("KEL_CUT exiting owing to lack of graphics", status);
        return 1;
    }
    KEL_CMAIN(status);
    if (KEL_DB_RUN.GAVE_UP) {
        // Giving up writes nothing, but a size the user gave the window is
        // kept for the next run.
        const bool resized = kel_window_resized();
        kel_close_graphics(status);
        if (resized) kel_finish(status);
        return 1;
    }
    if (KEL_DB_RUN.ENDED) return 1;
    kel_close_graphics(status);
    return kel_finish(status);
}

int32_t KEL_BATCH(std::string_view volume_file, std::string_view slices) {
    int32_t status = ST_GOOD_STATUS;
    kel_start(status, true);
    // The name as given: a file's name may end in blanks, and a long name is
    // never cut to fit.
    std::string file_name(volume_file);
    // The path routines take leading blanks for padding: a relative name
    // that starts with one is named from the working folder, "./ scan.vol".
    if (file_name.starts_with(' ')) file_name = "./" + file_name;
    KelVolume volume;
    int32_t num_fit = 0;
    KEL_READ_VOLUME(file_name, volume, num_fit, status);
    const int32_t num_z = volume.num_z;
    KEL_CHECK_OUTPUT(kel_piece_base(file_name, status), status);
    KEL_SET_MEDIA(kel_slice_bytes(volume), num_z, status);
    int32_t s = std::min(num_fit, num_z);
    if (status == ST_GOOD_STATUS && SLEN(slices) > 0) {
        bool valid = false;
        KEL_SLICES_ANSWER(slices, s, valid, status);
        if (status == ST_GOOD_STATUS && (!valid || s < 1 || s > num_z)) {
            IO_WRITE("ERROR: --slices must be a whole number from 1 to " + std::to_string(num_z) +
                         " (the number of slices)",
                     status);
            if (valid) IO_WRITE("       " + text_used(slices) + " gives " + std::to_string(s), status);
            if (!valid && IO_INQ_EVALOVERFLOW())
                IO_WRITE("       " + text_used(slices) + " leaves the integer range -2147483648 to 2147483647",
                         status);
            return 2;
        }
    }
    kel_check_disc_names(kel_piece_base(file_name, status), s, kel_slice_bytes(volume), num_z, slices, status);
    KEL_CUT_VOLUME(volume, s, status);
    if (KEL_DB_RUN.ENDED) return 1;

    // Remember the volume as an absolute name, so the file selection of a
    // later graphical run starts in its directory whatever the working one.
    std::string remembered = file_name;
    if (status == ST_GOOD_STATUS && !file_name.starts_with('/') && !file_name.starts_with('~')) {
        Text<256> cwd;
        int32_t retstat = 0;
        IO_GETCWD(retstat, cwd, status);
        const std::string full = cwd.str() + (cwd.used().ends_with('/') ? "" : "/") + file_name;
        if (retstat == 0 && full.size() <= 256) remembered = full;
    }
    kel_remember_volume(remembered, status);
    return kel_finish(status);
}
