// Console output, text files on channels, and the IO library's start values.
#include "console.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "dir.h"
#include "paths.h"
#include "records.h"
#include "status.h"
#include "textutil.h"

QuonIoDbdb QUON_IO_DBDB = {true, 1, 1, true, 16};
Text<132> QUON_IO_DBINTERACTIVE;
IoCvariables IO_CVARIABLES;
IoVvariables IO_VVARIABLES;
Text<IO_STRING_POOL> IO_CSTRINGS;
IoVstrings IO_VSTRINGS;

namespace {

std::FILE* io_channels[IO_MAX_CHANNEL + 1] = {};
// First system error number of a failed write on each channel since it was
// opened, so that the close can still say why the file is incomplete.
int io_channel_errno[IO_MAX_CHANNEL + 1] = {};
// System error number of the last failed open, write or close of a text file.
int io_file_errno = 0;
// First system error number of a failed write on standard output (-1 when
// the reason is not known), kept for the check at the run's end: a console
// line that did not arrive is a run that did not report what it did.
int io_console_errno = 0;

// Keeps the caller's errno over a console write: a message about a failure
// is written before the caller reads the failure's errno.
struct IoKeepErrno {
    int saved = errno;
    ~IoKeepErrno() { errno = saved; }
};

// After a write and flush of standard output that left `errno` as it was:
// keeps the first failure. Returns `ok`.
bool io_note_console(bool ok) {
    ok = ok && std::ferror(stdout) == 0;
    if (!ok && io_console_errno == 0) io_console_errno = errno != 0 ? errno : -1;
    return ok;
}

// Writes `text` and a line end to `f`; true on success.
bool io_put_line(std::FILE* f, std::string_view text) {
    int32_t n = SLEN(text);
    if (n == 0) return std::fputs(" \n", f) >= 0;
    if (std::fwrite(text.data(), 1, static_cast<size_t>(n), f) != static_cast<size_t>(n)) return false;
    return std::fputc('\n', f) != EOF;
}

// Opens an existing file to read ("r") or update ("r+") as a stream. Only a
// regular file is taken: opening a FIFO would wait for a writer that may
// never come, and a folder or a device holds no lines. Returns the stream,
// or nullptr with the system error number (IO_ERR_NOT_REGULAR) in `err`.
std::FILE* io_open_existing(const char* path, bool update, int& err) {
    // Without O_NONBLOCK the open of a FIFO itself waits.
    const int fd = open(path, (update ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        err = errno;
        return nullptr;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        err = S_ISDIR(st.st_mode) ? EISDIR : IO_ERR_NOT_REGULAR;
        close(fd);
        return nullptr;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags != -1) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    std::FILE* f = fdopen(fd, update ? "r+" : "r");
    if (f == nullptr) {
        err = errno != 0 ? errno : ENOMEM;
        close(fd);
    }
    return f;
}

// Erases the status line, if one is shown, so the next console output
// starts at the beginning of an empty line.
void io_erase_status_line() {
    if (io_status_line_shown == 0) return;
    const IoKeepErrno keep;
    errno = 0;
    io_note_console(std::fputs("\r\033[K", stdout) >= 0);
    io_status_line_shown = 0;
}

// Writes one line on `channel`; the console is flushed at once so that its
// failures show here too. Returns 0, or the system error number.
int io_write_line(int32_t channel, std::string_view text) {
    std::FILE* f = nullptr;
    if (channel == IO_CONSOLE_CHANNEL) {
        io_erase_status_line();
        f = stdout;
    }
    else if (channel >= 1 && channel <= IO_MAX_CHANNEL)
        f = io_channels[channel];
    if (f == nullptr) return EBADF;
    errno = 0;
    bool ok = io_put_line(f, text);
    if (channel == IO_CONSOLE_CHANNEL) ok = io_note_console(ok && std::fflush(f) == 0);
    ok = ok && std::ferror(f) == 0;
    if (ok) return 0;
    const int err = errno != 0 ? errno : EIO;
    if (channel != IO_CONSOLE_CHANNEL && io_channel_errno[channel] == 0) io_channel_errno[channel] = err;
    io_file_errno = err;
    return err;
}

}  // namespace

volatile std::sig_atomic_t io_status_line_shown = 0;

void IO_STATUS_LINE(std::string_view text) {
    const IoKeepErrno keep;
    const int32_t n = SLEN(text);
    if (n == 0) {
        io_erase_status_line();
    } else {
        // Back to the line's start, the text, the rest of the old line erased.
        std::fputc('\r', stdout);
        std::fwrite(text.data(), 1, static_cast<size_t>(n), stdout);
        std::fputs("\033[K", stdout);
        io_status_line_shown = 1;
    }
    errno = 0;
    io_note_console(std::fflush(stdout) == 0);
}

namespace {

// The last error message and whether its indented lines may still follow.
std::vector<std::string> io_error_lines;
bool io_error_open = false;

void io_keep_error(std::string_view text) {
    const std::string_view used = text.substr(0, static_cast<size_t>(SLEN(text)));
    if (used.starts_with("ERROR: ")) {
        io_error_lines.assign(1, std::string(used));
        io_error_open = true;
    } else if (io_error_open && used.starts_with(' ') && io_error_lines.size() < 20) {
        io_error_lines.emplace_back(used);
    } else {
        io_error_open = false;
    }
}

}  // namespace

std::vector<std::string> io_last_error() { return io_error_lines; }

void io_clear_last_error() {
    io_error_lines.clear();
    io_error_open = false;
}

void IO_WRITE(std::string_view text, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine IO_WRITE V0.1 ";
    const IoKeepErrno keep;
    if (st_bad_entry(status, ID)) return;
    io_erase_status_line();
    errno = 0;
    const bool put = io_put_line(stdout, text);
    io_note_console(std::fflush(stdout) == 0 && put);
    io_keep_error(text);
}

void IO_WRITENA(std::string_view text, int32_t& status) {
    const IoKeepErrno keep;
    static constexpr std::string_view ID = "Subroutine IO_WRITENA V0.2 ";
    if (st_bad_entry(status, ID)) return;
    int32_t n = SLEN(text);
    if (n == 0) return;
    io_erase_status_line();
    errno = 0;
    const bool put = std::fwrite(text.data(), 1, static_cast<size_t>(n), stdout) == static_cast<size_t>(n);
    io_note_console(std::fflush(stdout) == 0 && put);
}

void IO_WRITE_FILE(int32_t channel, std::string_view text, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine IO_WRITE_FILE V0.3 ";
    if (st_bad_entry(status, ID)) return;
    const int err = io_write_line(channel, text);
    if (err == 0) return;
    IO_WRITE("ERROR: Failed to output ASCII text to an output file. May be you do not", status);
    IO_WRITE("       have write permission, or the file system, or your quota, are full.", status);
    IO_WRITE(" ", status);
    char line[80];
    std::snprintf(line, sizeof line, "       System error number (IOSTAT) = %8d", err);
    IO_WRITE(line, status);
    IO_WRITE("       (This value is system dependent; see system documentation.)", status);
    IO_WRITE(" ", status);
    st_fail(status, ID, IO_BASE, ST_WRITE_FAILED);
}

void IO_OPEN_ASCIIFILE(bool /*dialogue*/, std::string_view mode, int32_t channel, std::string_view name,
                       int32_t& retstat, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine IO_OPEN_ASCIIFILE V0.7 ";
    if (st_bad_entry(status, ID)) return;
    // The console cannot be reopened on a file: writing on channel 6 always
    // reaches standard output, so a file opened there would only be emptied.
    if (channel < 1 || channel > IO_MAX_CHANNEL || channel == IO_CONSOLE_CHANNEL) {
        st_fail(status, ID, IO_BASE, ST_INT_RANGE1);
        return;
    }
    // Only the three known modes: any other text (a misspelt "read", say)
    // must not empty an existing file.
    const std::string m = text_used(mode);
    if (m != "READ" && m != "UPDATE" && m != "WRITE") {
        st_fail(status, ID, IO_BASE, ST_BAD_CHAR1);
        return;
    }
    Text<256> translated;
    int32_t trans_ret = 0;
    IO_TRANS_PATH(name, trans_ret, translated, status);
    if (status != ST_GOOD_STATUS) return;
    if (trans_ret != 0) {
        IO_WRITE("WARNING: Problem translating: ", status);
        IO_WRITE(name, status);
        io_file_errno = ENAMETOOLONG;
        retstat = 1;
        return;
    }
    if (io_channels[channel] != nullptr) {
        std::fclose(io_channels[channel]);
        io_channels[channel] = nullptr;
    }
    io_channel_errno[channel] = 0;
    const std::string path = translated.str();
    int err = ENOENT;
    std::FILE* f = nullptr;
    if (path.empty()) {
        // nothing to open
    } else if (m == "WRITE") {
        errno = 0;
        f = std::fopen(path.c_str(), "w");
        err = errno != 0 ? errno : EIO;
    } else {
        f = io_open_existing(path.c_str(), m == "UPDATE", err);
    }
    if (f == nullptr) {
        io_file_errno = err;
        retstat = 1;
        return;
    }
    io_channels[channel] = f;
    retstat = 0;
}

int32_t IO_CLOSE_STANDARD_OUTPUTC() {
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    io_note_console(flushed);
    // The close reports what a file system keeps until then (a quota, a
    // network file system); nothing is written on standard output after it.
    errno = 0;
    if (std::fclose(stdout) != 0 && io_console_errno == 0) io_console_errno = errno != 0 ? errno : -1;
    return io_console_errno;
}

int32_t IO_STANDARD_FILESC() {
    // In order: open() takes the lowest free descriptor, which is then the
    // closed one itself.
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int got = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (got < 0) return errno;
        if (got != fd) {
            const int moved = dup2(got, fd);
            close(got);
            if (moved < 0) return errno;
        }
    }
    return 0;
}

void IO_DEF_SYSTEM(int32_t& status) {
    static constexpr std::string_view ID = "Subroutine IO_DEF_SYSTEM V0.5 ";
    if (st_bad_entry(status, ID)) return;
    QUON_IO_DBDB.NEED_LINE = true;
    QUON_IO_DBDB.LINE_POSITION = 1;
    QUON_IO_DBDB.LINE_LENGTH = 1;
    QUON_IO_DBDB.PAGING_ON = true;
    QUON_IO_DBINTERACTIVE.blank();
    QUON_IO_DBDB.PAGE_LINES = 16;
    IO_VVARIABLES.NUMBER = 0;
    IO_VSTRINGS.NUMBER = 0;
    IO_VSTRINGS.LAST_POSITION = 0;
    IO_DEF_SEPARATORS(status);
}

int32_t IO_READ_LINEC(int32_t channel, TextRef line) {
    if (channel < 1 || channel > IO_MAX_CHANNEL) return 1;
    std::FILE* f = channel == IO_CONSOLE_CHANNEL ? stdin : io_channels[channel];
    if (f == nullptr) return 1;
    std::string buf;
    int c;
    bool any = false;
    while ((c = std::fgetc(f)) != EOF) {
        any = true;
        if (c == '\n') break;
        if (buf.size() < static_cast<size_t>(line.size())) buf.push_back(static_cast<char>(c));
    }
    if (!any) return std::ferror(f) ? 1 : -1;
    if (!buf.empty() && buf.back() == '\r') buf.pop_back();
    line = buf;
    return 0;
}

int32_t IO_CLOSE_FILEC(int32_t channel) {
    if (channel < 1 || channel > IO_MAX_CHANNEL || channel == IO_CONSOLE_CHANNEL) return 1;
    std::FILE* f = io_channels[channel];
    if (f == nullptr) return 1;
    io_channels[channel] = nullptr;
    // The buffered tail is written by the close: its failure is a lost
    // end of the file just as a failed line is.
    int err = io_channel_errno[channel];
    if (err == 0 && std::ferror(f) != 0) err = EIO;
    errno = 0;
    if (std::fclose(f) != 0 && err == 0) err = errno != 0 ? errno : EIO;
    io_channel_errno[channel] = 0;
    if (err == 0) return 0;
    io_file_errno = err;
    return 1;
}

int32_t IO_WRITE_LINEC(int32_t channel, std::string_view text) { return io_write_line(channel, text); }

int32_t IO_FILE_ERRORC() { return io_file_errno; }
