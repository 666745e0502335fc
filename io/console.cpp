// Console output, text files on channels, and the IO library's start values.
#include "console.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>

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

// Writes `text` and a line end to `f`; true on success.
bool io_put_line(std::FILE* f, std::string_view text) {
    int32_t n = SLEN(text);
    if (n == 0) return std::fputs(" \n", f) >= 0;
    if (std::fwrite(text.data(), 1, static_cast<size_t>(n), f) != static_cast<size_t>(n)) return false;
    return std::fputc('\n', f) != EOF;
}

// Erases the status line, if one is shown, so the next console output
// starts at the beginning of an empty line.
void io_erase_status_line() {
    if (io_status_line_shown == 0) return;
    std::fputs("\r\033[K", stdout);
    io_status_line_shown = 0;
}

}  // namespace

volatile std::sig_atomic_t io_status_line_shown = 0;

void IO_STATUS_LINE(std::string_view text) {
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
    std::fflush(stdout);
}

void IO_WRITE(std::string_view text, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine IO_WRITE V0.1 ";
    if (st_bad_entry(status, ID)) return;
    io_erase_status_line();
    io_put_line(stdout, text);
    std::fflush(stdout);
}

void IO_WRITENA(std::string_view text, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine IO_WRITENA V0.2 ";
    if (st_bad_entry(status, ID)) return;
    int32_t n = SLEN(text);
    if (n == 0) return;
    io_erase_status_line();
    std::fwrite(text.data(), 1, static_cast<size_t>(n), stdout);
    std::fflush(stdout);
}

void IO_WRITE_FILE(int32_t channel, std::string_view text, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine IO_WRITE_FILE V0.3 ";
    if (st_bad_entry(status, ID)) return;
    std::FILE* f = nullptr;
    if (channel == IO_CONSOLE_CHANNEL) {
        io_erase_status_line();
        f = stdout;
    }
    else if (channel >= 1 && channel <= IO_MAX_CHANNEL)
        f = io_channels[channel];
    errno = 0;
    bool ok = f != nullptr && io_put_line(f, text) && std::ferror(f) == 0;
    if (ok) return;
    int err = f == nullptr ? EBADF : errno;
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
    if (channel < 1 || channel > IO_MAX_CHANNEL) {
        st_fail(status, ID, IO_BASE, ST_INT_RANGE1);
        return;
    }
    const std::string m = text_used(mode);
    Text<256> translated;
    int32_t trans_ret = 0;
    IO_TRANS_PATH(name, trans_ret, translated, status);
    if (status != ST_GOOD_STATUS) return;
    if (trans_ret != 0) {
        IO_WRITE("WARNING: Problem translating: ", status);
        IO_WRITE(name, status);
        retstat = 1;
        return;
    }
    if (io_channels[channel] != nullptr && channel != IO_CONSOLE_CHANNEL) {
        std::fclose(io_channels[channel]);
        io_channels[channel] = nullptr;
    }
    const std::string path = translated.str();
    const char* how = m == "READ" ? "r" : (m == "UPDATE" ? "r+" : "w");
    std::FILE* f = path.empty() ? nullptr : std::fopen(path.c_str(), how);
    if (f == nullptr) {
        retstat = 1;
        return;
    }
    io_channels[channel] = f;
    retstat = 0;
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
    bool failed = std::ferror(f) != 0;
    failed = std::fclose(f) != 0 || failed;
    return failed ? 1 : 0;
}
