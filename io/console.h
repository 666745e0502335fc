// Console output, text files on channels, and the IO library's start values.
#pragma once

#include <csignal>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text.h"

// Channels: 1 to 99; 6 is the console.
constexpr int32_t IO_CONSOLE_CHANNEL = 6;
constexpr int32_t IO_MAX_CHANNEL = 99;

// Writes the used part of `text` as one console line (" " when all blank).
void IO_WRITE(std::string_view text, int32_t& status);
// The last "ERROR: " message written through IO_WRITE: its first line and
// the indented lines that followed it (at most 20), for a program that
// shows it again before it ends. io_clear_last_error forgets it.
std::vector<std::string> io_last_error();
void io_clear_last_error();
// Writes the used part without ending the line; nothing when all blank.
void IO_WRITENA(std::string_view text, int32_t& status);
// Shows the used part as the status line: one line of the console that is
// rewritten in place (carriage return, text, rest of the line erased) and
// erased before any other console output; a blank text erases it. For
// terminals only: the caller decides whether the console is one.
void IO_STATUS_LINE(std::string_view text);
// 1 while a status line is shown (read by signal handlers before writing).
extern volatile std::sig_atomic_t io_status_line_shown;
// Writes the used part as one line on `channel`; a failed write prints the
// failure report and sets status 11010.
void IO_WRITE_FILE(int32_t channel, std::string_view text, int32_t& status);
// Opens the text file `name` (translated, "~" allowed) on `channel`.
// "READ"/"UPDATE" open an existing regular file only (a FIFO, a device or a
// folder is refused with IO_ERR_NOT_REGULAR or EISDIR, never waited on);
// "WRITE" creates or replaces it.
// retstat 0 open, 1 not opened (IO_FILE_ERRORC says why). Status 10017 for a
// channel outside 1 to 99 or the console's 6, 10033 for any other mode.
void IO_OPEN_ASCIIFILE(bool dialogue, std::string_view mode, int32_t channel, std::string_view name,
                       int32_t& retstat, int32_t& status);
// Gives the IO library its start values (input state, variables, separators).
void IO_DEF_SYSTEM(int32_t& status);
// Platform layer: opens each of the descriptors 0, 1 and 2 that is closed on
// /dev/null, so that no file or connection opened later takes its place (a
// window connection read as standard input, a file written by every message).
// Returns 0 or the system error number.
int32_t IO_STANDARD_FILESC();
// Platform layer, at the end of a run: flushes and closes standard output.
// Returns 0 when everything written on it since the start arrived, the
// system error number of the first write that failed (a full disk, a closed
// pipe), or -1 when a write failed for a reason not known.
int32_t IO_CLOSE_STANDARD_OUTPUTC();

// Platform layer of the channels.
// Reads one line of `channel` into `line` (blank-padded, cut to its length).
// Returns 0 read, -1 end of file, 1 error or channel not open.
int32_t IO_READ_LINEC(int32_t channel, TextRef line);
// Closes `channel`. Returns 0, or 1 when a line or the buffered tail was not
// written (IO_FILE_ERRORC says why) or the channel was not open.
int32_t IO_CLOSE_FILEC(int32_t channel);
// Writes the used part of `text` as one line on `channel`, without a report
// and without touching a status: for callers that report a failure in their
// own words. Returns 0, or the system error number.
int32_t IO_WRITE_LINEC(int32_t channel, std::string_view text);
// System error number of the last failed open, write or close of a text
// file (0 when none failed yet); io_error_text (dir.h) gives its words.
int32_t IO_FILE_ERRORC();
