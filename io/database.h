// Key/value database and the defaults file.
#pragma once

#include <cstdint>
#include <string_view>

#include "text.h"

constexpr int32_t IO_DB_MAX_ENTRIES = 200;
constexpr int32_t IO_DB_STORE = 8000;

// action 0 set, 1 inquire by key, -k inquire entry k; other actions do nothing.
// Inquiries give retstat 0, or 2 (outputs unchanged) when there is no entry.
// Status 10017 for action -2147483648 (no entry number), 10033 for a key of
// 256 characters or more (set and inquire alike).
void IO_ACCESS_DATABASE(int32_t action, TextRef key, int32_t& num_chars, TextRef value, int32_t& retstat,
                        int32_t& status);
// Keys end at their first blank and are compared exactly, trailing blanks
// ignored.
// Sets `key` to the first num_chars characters of `value` (moving it to the
// end of the store); retstat 1 when it does not fit, otherwise unchanged.
// Status 10017 when num_chars is outside 0 to the length of `value`.
void IO_SET_KEYVALUE(std::string_view key, int32_t num_chars, std::string_view value, int32_t& retstat,
                     int32_t& status);
// Value of `key`; retstat 2 (value unchanged) when there is none.
void IO_INQ_KEYVALUE(std::string_view key, int32_t& num_chars, TextRef value, int32_t& retstat,
                     int32_t& status);
// Loads the defaults file: retstat -1 not opened, 0 loaded, 1 some entries did
// not fit. A file that is there but cannot be read (a FIFO, a folder, no
// permission) is named in a warning with the reason; a missing one is not.
void IO_LOAD_DATABASE(std::string_view file_name, int32_t& retstat, int32_t& status);
// Empties the store: a run goes on without the defaults it could not load.
void IO_CLEAR_DATABASE(int32_t& status);
// Saves the defaults file (keys starting "#" skipped, entries holding a line
// break left out with a warning). retstat -1 not saved and status good: the
// file cannot be made (with the "IO_OPEN_ASCIIFILE retstat = " line and a
// warning naming the file and the reason) or it is read-only (left as it
// was, with a warning); 0 saved; 1 writing failed (an error naming the file
// and the reason, status 11010). A symbolic link is followed, also to a file
// that does not exist yet. The file is replaced as a whole, or rewritten in
// place when only its folder is not writable; on any failure the old file
// stays as it was. A file that already holds what would be written is left
// untouched (retstat 0).
void IO_SAVE_DATABASE(std::string_view file_name, int32_t& retstat, int32_t& status);
// Empties the store (test fixtures only).
void io_database_reset_for_tests();
