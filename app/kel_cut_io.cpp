// The cut itself: the volume is copied slice by slice into the sub-volume
// files, strictly in sequence with one transfer per slice. The binary-file
// layer lets the kernel copy each slice (sharing the volume's blocks where
// the file system can), or reads and writes it through one slice buffer.
// A signal during the cut removes the piece being written and ends the run.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <climits>
#include <cstring>
#include <string>

#include "app/kel.h"
#include "fio/fio.h"
#include "io/io.h"

namespace {

// Longest sub-volume name: its info file name (5 more) must still fit the
// 255 characters a file name may have.
constexpr size_t KEL_MAX_PIECE_NAME = 250;
// Longest name of a joined volume the end routine keeps.
constexpr size_t KEL_MAX_JOIN_NAME = 1024;

// The digits of every piece number of the set being cut or read: four, or
// as many as its last number has, so that the shell lists the pieces of a
// set of more than 9999 in their order.
volatile sig_atomic_t kel_piece_digits = 4;

// Writes base_NNNN.vol (kel_piece_digits digits at least) into out,
// NUL-terminated; safe inside a signal handler.
void kel_piece_name_c(char* out, size_t size, const char* base, int32_t number) {
    char digits[16];
    int n = 0;
    const int width = kel_piece_digits;
    for (uint32_t v = static_cast<uint32_t>(number); v > 0 || n < width; v /= 10)
        digits[n++] = static_cast<char>('0' + v % 10);
    size_t k = 0;
    auto put = [&](char c) {
        if (k + 1 < size) out[k++] = c;
    };
    for (const char* p = base; *p != '\0'; ++p) put(*p);
    put('_');
    while (n > 0) put(digits[--n]);
    for (const char* p = ".vol"; *p != '\0'; ++p) put(*p);
    out[k] = '\0';
}

// ------------------------------------------------------------ the end of a cut
// What the end routine needs, set while SIGINT, SIGTERM and SIGHUP are
// blocked: the base of the piece names, the piece being written (0 none;
// from the creation of its file to the close of its info file) and the
// last piece completed with its info file.
struct KelCutSignals {
    char base[KEL_MAX_PIECE_NAME + 8];
    // A join instead writes one volume: its name ("" in a cut) and how much
    // of it is ours to remove (1 the volume, 2 its info file too; 0 nothing).
    // The volume is written under a temporary name (`temp`, "" once it has
    // its own) and named only when whole.
    char volume[KEL_MAX_JOIN_NAME];
    char temp[KEL_MAX_JOIN_NAME];
    char description[KEL_MAX_JOIN_NAME + 8];  // its info file or header, once it is ours
    volatile sig_atomic_t volume_ours;
    volatile sig_atomic_t active;
    volatile sig_atomic_t in_progress;
    volatile sig_atomic_t last_complete;
    struct sigaction old[3];
    bool caught[3];
};
KelCutSignals kel_cut_signals;
constexpr int KEL_CUT_SIGNALS[3] = {SIGINT, SIGTERM, SIGHUP};

void kel_append_c(char* out, size_t size, const char* text) {
    size_t k = std::strlen(out);
    while (*text != '\0' && k + 1 < size) out[k++] = *text++;
    out[k] = '\0';
}

// The one way a cut ends early, whatever ended it (a signal, the window
// lost, a slice not read or not written, no memory, the user's STOP): the
// incomplete piece and the files that describe it removed, and one line
// (into `line`, no newline) starting with `lead` ("ERROR: ", or "INFO: "
// for a stop the user asked for) naming it, the reason (`what`, after
// "Cut ") and the last complete piece. A join ends the same way: its volume
// and info file removed, "Join " and the reason. Only async-signal-safe
// calls.
void kel_cut_end_line_c(const char* lead, const char* what, char* line, size_t size) {
    KelCutSignals& s = kel_cut_signals;
    line[0] = '\0';
    kel_append_c(line, size, lead);
    kel_append_c(line, size, s.volume[0] != '\0' ? "Join " : "Cut ");
    kel_append_c(line, size, what);
    char name[KEL_MAX_PIECE_NAME + 16];
    bool removed = false;
    if (s.volume[0] != '\0') {
        // A join: the volume being written, then its info file.
        if (s.volume_ours > 0) removed = unlink(s.temp[0] != '\0' ? s.temp : s.volume) == 0;
        if (s.volume_ours > 1) unlink(s.description);
        s.volume_ours = 0;
        kel_append_c(line, size, removed ? ": incomplete volume " : ": nothing was written");
        if (removed) {
            kel_append_c(line, size, s.volume);
            kel_append_c(line, size, " removed");
        }
    } else if (s.in_progress > 0) {
        kel_piece_name_c(name, sizeof name, s.base, s.in_progress);
        removed = unlink(name) == 0;
        char info[sizeof name + 8] = "";
        kel_append_c(info, sizeof info, name);
        kel_append_c(info, sizeof info, ".info");
        unlink(info);
        // Its header, if it was written: the name with .nhdr or .mhd for .vol.
        for (const char* kind : {".nhdr", ".mhd"}) {
            info[0] = '\0';
            kel_append_c(info, sizeof info, name);
            info[std::strlen(info) - 4] = '\0';
            kel_append_c(info, sizeof info, kind);
            unlink(info);
        }
        if (removed) {
            kel_append_c(line, size, ": incomplete sub-volume ");
            kel_append_c(line, size, name);
            kel_append_c(line, size, " removed");
        }
        s.in_progress = 0;
    }
    // A join has nothing complete before its end; a cut names its last piece.
    if (s.volume[0] == '\0') {
        if (!removed) kel_append_c(line, size, ": no incomplete sub-volume");
        if (s.last_complete > 0) {
            kel_piece_name_c(name, sizeof name, s.base, s.last_complete);
            kel_append_c(line, size, ", last complete sub-volume ");
            kel_append_c(line, size, name);
        } else {
            kel_append_c(line, size, ", no sub-volume complete");
        }
    }
}

// The end that the program cannot go on from (a signal, the window lost):
// the line written directly, since the console's buffers may be in use,
// and the run ended with exit_code (the lock file goes too). Every console
// line is flushed when written, so this line comes after them.
void kel_cut_end_c(const char* what, int exit_code) {
    char line[2600];
    kel_cut_end_line_c("ERROR: ", what, line, sizeof line - 1);
    kel_append_c(line, sizeof line, "\n");
    if (io_status_line_shown != 0) {
        ssize_t erased = write(STDOUT_FILENO, "\r\033[K", 4);
        (void)erased;
        io_status_line_shown = 0;
    }
    ssize_t ignored = write(STDOUT_FILENO, line, std::strlen(line));
    (void)ignored;
    kel_set_abandon_c();
    _exit(exit_code);
}

// The end of a cut or join that the program goes on from to its status
// report (and, in the window, to a box naming this line): the line is
// written as every other message is, also when a failed read has already
// set the status. A stop the user asked for is no error: its line is INFO.
void kel_cut_end_write(const KelStop& stop) {
    char line[2600];
    kel_cut_end_line_c(stop.code == ST_USER_ESCAPE ? "INFO: " : "ERROR: ", stop.reason.c_str(), line, sizeof line);
    int32_t written = ST_GOOD_STATUS;
    IO_WRITE(line, written);
}

void kel_cut_on_signal(int sig) {
    kel_cut_end_c(sig == SIGINT ? "interrupted by SIGINT" : sig == SIGTERM ? "interrupted by SIGTERM" : "interrupted by SIGHUP",
                  128 + sig);
}

void kel_block_signals(bool block, sigset_t& old) {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : KEL_CUT_SIGNALS) sigaddset(&set, sig);
    sigprocmask(block ? SIG_BLOCK : SIG_SETMASK, block ? &set : &old, block ? &old : nullptr);
}

// Marks piece `number` as being written (0: none) and `complete` as the
// last complete one, with the signals held off so the handler never sees
// half an update.
void kel_cut_state(int32_t in_progress, int32_t complete) {
    sigset_t old;
    kel_block_signals(true, old);
    kel_cut_signals.in_progress = in_progress;
    kel_cut_signals.last_complete = complete;
    kel_block_signals(false, old);
}

// Catches the signals for the cut; one the process ignores stays ignored
// (a run under nohup keeps going when its terminal closes).
void kel_cut_catch(const std::string& base, int32_t complete = 0) {
    KelCutSignals& s = kel_cut_signals;
    s.base[0] = '\0';
    s.volume[0] = '\0';
    s.volume_ours = 0;
    kel_append_c(s.base, sizeof s.base, base.c_str());
    kel_cut_state(0, complete);
    s.active = 1;
    struct sigaction sa {};
    sa.sa_handler = kel_cut_on_signal;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    for (int sig : KEL_CUT_SIGNALS) sigaddset(&sa.sa_mask, sig);
    for (int i = 0; i < 3; ++i) {
        s.caught[i] = sigaction(KEL_CUT_SIGNALS[i], nullptr, &s.old[i]) == 0 && s.old[i].sa_handler != SIG_IGN;
        if (s.caught[i]) sigaction(KEL_CUT_SIGNALS[i], &sa, nullptr);
    }
}

void kel_cut_release() {
    KelCutSignals& s = kel_cut_signals;
    s.active = 0;
    for (int i = 0; i < 3; ++i) {
        if (s.caught[i]) sigaction(KEL_CUT_SIGNALS[i], &s.old[i], nullptr);
        s.caught[i] = false;
    }
}

}  // namespace

// ------------------------------------------------------------ the end of a join
void kel_cut_now(int32_t& in_progress, int32_t& last_complete, std::string& base) {
    sigset_t held;
    kel_block_signals(true, held);
    in_progress = kel_cut_signals.active != 0 ? kel_cut_signals.in_progress : 0;
    last_complete = kel_cut_signals.active != 0 ? kel_cut_signals.last_complete : 0;
    base = kel_cut_signals.base;
    kel_block_signals(false, held);
}

void kel_join_catch(const std::string& volume) {
    kel_cut_catch("");
    KelCutSignals& s = kel_cut_signals;
    sigset_t held;
    kel_block_signals(true, held);
    s.volume[0] = '\0';
    s.temp[0] = '\0';
    if (volume.size() < sizeof s.volume) kel_append_c(s.volume, sizeof s.volume, volume.c_str());
    s.volume_ours = 0;
    kel_block_signals(false, held);
}

namespace {
// The temporary file's descriptor that holds it (flock) while it is written.
int kel_join_hold = -1;
}  // namespace

void kel_join_create(const std::string& volume, int32_t& retstat, int32_t& out_id, int& error) {
    // The volume counts as ours, to be removed, from the moment its
    // temporary file exists; a run killed outright leaves only that file,
    // which the next run in the folder removes, never a volume cut short
    // under the volume's name.
    sigset_t held;
    kel_block_signals(true, held);
    KelCutSignals& s = kel_cut_signals;
    retstat = FIO_SYSTEM_FAILED;
    std::string temp;
    kel_join_hold = volume.size() < KEL_MAX_JOIN_NAME ? IO_TEMPFILEC(volume.c_str(), temp) : -1;
    const int err = kel_join_hold >= 0 ? 0 : volume.size() < KEL_MAX_JOIN_NAME ? errno : ENAMETOOLONG;
    if (kel_join_hold >= 0 && temp.size() < sizeof s.temp) {
        s.temp[0] = '\0';
        kel_append_c(s.temp, sizeof s.temp, temp.c_str());
        s.volume_ours = 1;
        FIO_FILEOPENC(temp.c_str(), FIO_NAME_LENGTH, FIO_MODE_WRITE, retstat, out_id);
    }
    kel_block_signals(false, held);
    error = err != 0 ? err : retstat != 0 ? FIO_FILE_ERRORC() : 0;
}

int kel_join_name(const std::string& volume) {
    sigset_t held;
    kel_block_signals(true, held);
    KelCutSignals& s = kel_cut_signals;
    const int err = IO_NAMENEWC(s.temp, volume.c_str());
    if (err == 0) s.temp[0] = '\0';
    kel_block_signals(false, held);
    return err;
}

void kel_join_info_ours(const std::string& description) {
    sigset_t held;
    kel_block_signals(true, held);
    kel_cut_signals.description[0] = '\0';
    kel_append_c(kel_cut_signals.description, sizeof kel_cut_signals.description, description.c_str());
    kel_cut_signals.volume_ours = 2;
    kel_block_signals(false, held);
}

void kel_join_end(const KelStop& stop) {
    if (kel_join_hold >= 0) {
        close(kel_join_hold);
        kel_join_hold = -1;
    }
    if (!stop.stopped()) {
        sigset_t held;
        kel_block_signals(true, held);
        kel_cut_signals.volume_ours = 0;
        kel_block_signals(false, held);
    } else {
        kel_cut_end_write(stop);
    }
    kel_cut_release();
    kel_cut_signals.volume[0] = '\0';
    kel_cut_signals.temp[0] = '\0';
}

namespace {

// ------------------------------------------------------------ failures
// A failure of the file layer as one line: what failed, the file and the
// system's words for the error number it kept (0: the end of the file).
void kel_file_failure(const std::string& what, const std::string& file, int error, int32_t& status) {
    IO_WRITE("ERROR: " + what + " " + kel_file_label(file) + " (" +
                 (error == 0 ? std::string("End of file") : io_error_text(error)) + ")",
             status);
}

// ------------------------------------------------------------ checks
// Compares the volume file's size with NUM_Z slices before the cut starts.
void kel_check_volume_size(const std::string& file_name, int64_t offset, int32_t slice_bytes, int32_t num_z,
                           int32_t& status) {
    struct stat st {};
    if (stat(file_name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    const int64_t have = std::max<int64_t>(st.st_size - offset, 0), want = static_cast<int64_t>(slice_bytes) * num_z;
    const std::string sizes = "WARNING: The volume file holds " + std::to_string(have) + " bytes, ";
    const std::string slices = " bytes of its " + std::to_string(num_z) + " slices of " +
                               std::to_string(slice_bytes) + " bytes";
    if (have < want) {
        IO_WRITE(sizes + "fewer than the " + std::to_string(want) + slices, status);
        IO_WRITE("         It holds " + std::to_string(have / slice_bytes) +
                     " whole slices; the slices after them cannot be read",
                 status);
    } else if (have > want) {
        IO_WRITE(sizes + "more than the " + std::to_string(want) + slices, status);
        IO_WRITE("         The last " + std::to_string(have - want) + " bytes are not copied", status);
    }
}

}  // namespace

std::string kel_piece_base(const std::string& file_name, int32_t& status) {
    // Only a "." of the last name part starts an extension: a dotted folder
    // name must not send the pieces out of the volume's folder. A name with
    // no extension is the base as it stands, so the pieces of two such
    // volumes never share names and stay in the volume's folder.
    Text<256> folder, name, stem;
    IO_DIRPATH(file_name, folder, status);
    IO_NODIRPATH(file_name, name, status);
    IO_NOEXTENSION(name, stem, status);
    if (KEL_DB_OUTPUT.FOLDER.empty()) return SLEN(stem) == 0 ? file_name : folder.str() + stem.str();
    std::string into = KEL_DB_OUTPUT.FOLDER;
    if (!into.ends_with('/')) into += '/';
    const size_t slash = file_name.rfind('/');
    return into + (SLEN(stem) == 0 ? file_name.substr(slash == std::string::npos ? 0 : slash + 1) : stem.str());
}

std::string kel_piece_folder(const std::string& base) {
    const size_t slash = base.rfind('/');
    std::string folder = slash == std::string::npos ? std::string(".") : base.substr(0, slash + 1);
    char* full = realpath(folder.c_str(), nullptr);
    if (full != nullptr) {
        folder = full;
        std::free(full);
    }
    return folder;
}

std::vector<std::string> kel_output_problem(const std::string& base) {
    const size_t slash = base.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : base.substr(0, slash + 1);
    struct stat st {};
    int err = 0;
    if (stat(folder.c_str(), &st) != 0)
        err = errno;
    else if (!S_ISDIR(st.st_mode))
        err = ENOTDIR;
    else if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        err = errno;
    if (err == 0) return {};
    return {"The sub-volumes cannot be written into the folder " +
                kel_file_label(slash == std::string::npos ? kel_piece_folder(base) : folder),
            io_error_text(err)};
}

void KEL_CHECK_OUTPUT(const std::string& base, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine KEL_CHECK_OUTPUT V1.0 ";
    if (st_bad_entry(status, ID)) return;
    const std::vector<std::string> why = kel_output_problem(base);
    if (why.empty()) return;
    IO_WRITE("ERROR: " + why[0] + " (" + why[1] + ")", status);
    st_fail(status, ID, KEL_BASE, ST_OPEN_FAILED);
}

void kel_set_piece_digits(int64_t pieces) {
    int digits = 1;
    for (int64_t v = pieces; v >= 10; v /= 10) ++digits;
    kel_piece_digits = std::clamp(digits, 4, 10);
}

void kel_set_name_digits(int32_t digits) { kel_piece_digits = std::clamp(digits, 4, 10); }

std::string kel_subvolume_name(std::string_view base, int32_t number) {
    const std::string b = text_used(base);
    std::string name(b.size() + 24, '\0');
    kel_piece_name_c(name.data(), name.size(), b.c_str(), number);
    name.resize(std::strlen(name.c_str()));
    return name;
}

void kel_window_lost(const char* what) {
    // "The graphics window was closed" goes on as "Cut ended, the graphics ...".
    char line[400] = "";
    kel_append_c(line, sizeof line, what);
    if (kel_cut_signals.active != 0) {
        char reason[440] = "ended, ";
        if (line[0] >= 'A' && line[0] <= 'Z') line[0] = static_cast<char>(line[0] - 'A' + 'a');
        kel_append_c(reason, sizeof reason, line);
        kel_cut_end_c(reason, 1);
    }
    kel_append_c(line, sizeof line, "; the program ends\n");
    char out[460] = "ERROR: ";
    kel_append_c(out, sizeof out, line);
    std::fflush(stdout);
    ssize_t ignored = write(STDOUT_FILENO, out, std::strlen(out));
    (void)ignored;
    _exit(1);
}

void KEL_CUT_IO(const std::string& file_name, int32_t num_x, int32_t num_y, int32_t num_z, int32_t slices,
                int32_t& status, int32_t first) {
    kel_cut_slices(kel_kel_volume(file_name, num_x, num_y, num_z), slices, status, first);
}

void kel_cut_slices(const KelVolume& volume, int32_t slices, int32_t& status, int32_t first) {
    static constexpr std::string_view ID = "Subroutine KEL_CUT_IO V0.2 ";
    if (st_bad_entry(status, ID)) return;
    // The slices are read from the data file; the pieces are named after
    // the name the user gave (the volume file, or its header).
    const std::string& file_name = volume.file;
    const int32_t num_z = volume.num_z;
    const int32_t bytes = kel_slice_bytes(volume);
    const int32_t pieces =
        slices < 1 ? 0 : static_cast<int32_t>((static_cast<int64_t>(num_z) + slices - 1) / slices);
    if (bytes < 0 || num_z < 1 || slices < 1 || first < 1 || first > pieces + 1) {
        st_fail(status, ID, KEL_BASE, ST_INT_RANGE1);
        return;
    }
    const std::string base = kel_piece_base(volume.name, status);

    // The volume's name is taken as it stands (it may end in a blank, which
    // FIO_FILEOPEN would drop as padding); a name longer than the slot's
    // name buffer cannot be opened.
    int32_t retstat = FIO_SYSTEM_FAILED, in_id = 0;
    const bool tried = !file_name.empty() && file_name.size() < static_cast<size_t>(FIO_NAME_LENGTH);
    if (tried)
        FIO_FILEOPENC(file_name.c_str(), FIO_NAME_LENGTH, FIO_MODE_READ, retstat, in_id);
    if (retstat != 0) {
        kel_file_failure("Problem openning volume file", file_name,
                         file_name.empty() ? ENOENT : tried ? FIO_FILE_ERRORC() : ENAMETOOLONG, status);
        KEL_DB_RUN.ENDED = true;
        st_fail(status, ID, KEL_BASE, ST_OPEN_FAILED);
        return;
    }
    kel_check_volume_size(file_name, volume.offset, bytes, num_z, status);
    // The slices start after the data's offset; a resumed cut starts at the
    // slices of its first missing piece.
    const int64_t skipped = static_cast<int64_t>(first - 1) * slices;
    if (first > 1 || volume.offset > 0) {
        FIO_FILESEEKC(in_id, volume.offset + skipped * bytes, retstat);
        if (retstat != 0) {
            kel_file_failure("Problem inputting slice " + std::to_string(skipped + 1) + " of volume file", file_name,
                             FIO_FILE_ERRORC(), status);
            st_fail(status, ID, KEL_BASE, ST_READ_FAILED);
            FIO_FILECLOSEC(in_id, retstat);
            return;
        }
    }
    kel_cut_catch(base, first - 1);

    // How the cut stopped early, if it did (ST_USER_ESCAPE: the user
    // stopped it in the window, STOP then YES).
    KelStop stop;
    int32_t remaining = static_cast<int32_t>(num_z - skipped);
    KEL_PROGRESS_START(pieces, static_cast<int64_t>(bytes) * remaining, status, "Writing sub-volume", true);
    for (int32_t number = first; number <= pieces && status == ST_GOOD_STATUS && !stop.stopped(); ++number) {
        const std::string name = kel_subvolume_name(base, number);
        IO_WRITE("INFO: Writing " + name.substr(0, 242), status);

        // The piece is a new file; only once it is ours does the end routine
        // count it as the incomplete piece to remove.
        int32_t out_id = 0;
        retstat = FIO_SYSTEM_FAILED;
        sigset_t held;
        kel_block_signals(true, held);
        if (name.size() <= KEL_MAX_PIECE_NAME) FIO_FILECREATEC(name.c_str(), retstat, out_id);
        if (retstat == 0) kel_cut_signals.in_progress = number;
        kel_block_signals(false, held);
        if (retstat != 0) {
            stop = {"ended, " + kel_file_label(name) + " could not be created (" +
                        io_error_text(name.size() <= KEL_MAX_PIECE_NAME ? FIO_FILE_ERRORC() : ENAMETOOLONG) + ")",
                    ST_OPEN_FAILED};
            break;
        }

        // One slice per step; only the transfer itself differs by path.
        const int32_t n = std::min(remaining, slices);
        int32_t written = 0, count = 0;
        // A slice not read: the slices after it would come from a shifted
        // position, so the cut stops there. Copies the file layer gathered
        // and could not make count as not written, whichever call reports it.
        auto read_stop = [&] {
            written -= FIO_FILE_LOSTC();
            const int64_t slice = static_cast<int64_t>(number - 1) * slices + written + 1;
            const int error = FIO_FILE_ERRORC();
            stop = {io_file_in_eof ? "ended, the volume file ends within slice " + std::to_string(slice)
                                   : "ended, slice " + std::to_string(slice) + " of the volume file " + kel_file_label(file_name) +
                                         " could not be read (" + io_error_text(error != 0 ? error : EIO) + ")",
                    io_file_in_eof ? ST_END_OF_FILE : ST_READ_FAILED};
            if (status == ST_GOOD_STATUS) st_fail(status, ID, KEL_BASE, stop.code);
        };
        for (int32_t i = 0; i < n && !stop.stopped(); ++i) {
            if (KEL_DB_OUTPUT.CHECKSUMS)
                kel_sums_copy(in_id, out_id, bytes, retstat, count);  // the digest needs the bytes
            else
                FIO_FILECOPYC(in_id, out_id, bytes, retstat, count);
            if (retstat == FIO_NO_MEMORY) {
                stop = {"ended, no memory for the slice buffer", ST_NO_MEMORY};
            } else if (retstat == FIO_SHORT_READ) {
                read_stop();
            } else if (retstat != 0) {
                stop.code = ST_WRITE_FAILED;  // named once the piece is closed
            } else {
                ++written;
                KEL_PROGRESS(number, count, status);
                // Asked and answered in the window during the call: the piece
                // being written is not finished.
                if (KEL_DB_PROGRESS.stop) stop = {"stopped by the user", ST_USER_ESCAPE};
            }
        }
        // Complete means written, on the disk and closed; a piece cut short by
        // the end of the volume keeps the slices it has.
        if (!stop.stopped() || (stop.read_failed() && written > 0)) {
            FIO_FILESYNCC(out_id, retstat);
            if (retstat == FIO_SHORT_READ)
                read_stop();
            else if (retstat != 0)
                stop.code = ST_WRITE_FAILED;
        }
        FIO_FILECLOSEC(out_id, retstat);
        if (retstat != 0 && stop.code != ST_NO_MEMORY) stop.code = ST_WRITE_FAILED;
        if (stop.code == ST_WRITE_FAILED) {
            stop.reason = "ended, writing " + kel_file_label(name) + " failed (" + io_error_text(FIO_FILE_ERRORC()) + ")";
            break;
        }
        if (stop.code == ST_NO_MEMORY || stop.code == ST_USER_ESCAPE || (stop.read_failed() && written == 0)) break;
        int32_t st = ST_GOOD_STATUS;
        KEL_DB_SET.piece = number;
        kel_output_piece_files(name, volume, written, st);
        KEL_DB_SET.piece = 0;
        if (st != ST_GOOD_STATUS) {
            stop = {"ended, the files that describe " + kel_file_label(name) + " could not be written", ST_WRITE_FAILED};
            if (status == ST_GOOD_STATUS) status = st;
            break;
        }
        kel_cut_state(0, number);
        remaining -= slices;
    }
    KEL_PROGRESS_END(status);
    if (stop.stopped()) {
        kel_cut_end_write(stop);
        if (stop.code == ST_USER_ESCAPE) {
            status = ST_USER_ESCAPE;
        } else if (stop.code == ST_NO_MEMORY) {
            IO_WRITE("ERROR: Failed to allocate memory for storing the slice data", status);
            KEL_DB_RUN.ENDED = true;
            if (status == ST_GOOD_STATUS) st_fail(status, ID, KEL_BASE, ST_NO_MEMORY);
        } else if (status == ST_GOOD_STATUS) {
            st_fail(status, ID, KEL_BASE, stop.code);
        }
    }
    // The signals stay caught until the set's closing files are written
    // (kel_cut_done): a signal then ends the run through the same end.
    if (stop.stopped()) kel_cut_release();
    FIO_FILECLOSEC(in_id, retstat);
}

void kel_cut_done() { kel_cut_release(); }
