// Directory listing, selection and ordering of listed names, existence tests,
// and moving between directories (one level up, or by a typed name).
// The separator is "\" when the operating-system name is "WINDOWS-NT", "/" otherwise.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "text.h"

// A name list, as filled by IO_DIRECTORY and read by every list routine:
//   num_entries  N, at most the caller's maximum;
//   positions    max + 1 integers; positions[k-1] is the 1-based buffer
//                position where entry k starts, so entry k occupies
//                positions[k-1] .. positions[k]-1 (the last entry carries one
//                trailing blank when the buffer has room for it);
//   buffer       the names packed end to end, blank-padded.
// A selection is one bool per entry (selected[k-1] for entry k) with its
// count; an order is the entry numbers (1-based) of the selected entries in
// display order (order[j-1] is shown on line j).

// Return codes of IO_DIRECTORY / IO_DIRECTORYC (also passed on by IO_LISTFILES).
constexpr int32_t IO_DIR_LISTED = 0;
constexpr int32_t IO_DIR_CANNOT_ENTER = 1;   // the named directory cannot be entered
constexpr int32_t IO_DIR_TOO_MANY = 2;       // more entries than the maximum
constexpr int32_t IO_DIR_BUFFER_FULL = 3;    // the buffer is full (that entry dropped)
constexpr int32_t IO_DIR_NO_CWD = 4;         // the working directory cannot be kept
constexpr int32_t IO_DIR_CANNOT_READ = 5;    // entered, but reading its entries failed (growing lists)

// Kinds reported by IO_FILEEXIST.
constexpr int32_t IO_KIND_FILE = 1;
constexpr int32_t IO_KIND_DIRECTORY = 2;

// Longest directory name handed to the platform layer.
constexpr int32_t IO_DIR_NAME_MAX = 511;
// Names are ordered by their first 132 characters.
constexpr int32_t IO_ORDER_LENGTH = 132;

// A room often given to the fixed-size listing routines: 10,000 files and
// 1,000 directories, with names of 64 characters on average.
constexpr int32_t IO_MAX_FILES = 10000;
constexpr int32_t IO_FILE_NAMES = 640000;
constexpr int32_t IO_MAX_DIRECTORIES = 1000;
constexpr int32_t IO_DIRECTORY_NAMES = 64000;

// One listed directory with its selection and order. Instances are large:
// keep them in static storage (a global record or a function-local static),
// never on the stack.
template <int32_t MAXN, int32_t LEN>
struct IoNameTable {
    int32_t NUMBER;               // N
    int32_t POSITIONS[MAXN + 1];  // as described above
    bool SELECTED[MAXN];
    int32_t NUM_SELECTED;
    int32_t ORDER[MAXN];
    Text<LEN> NAMES;
};
using IoFileTable = IoNameTable<IO_MAX_FILES, IO_FILE_NAMES>;
using IoDirectoryTable = IoNameTable<IO_MAX_DIRECTORIES, IO_DIRECTORY_NAMES>;

// A name list that grows with the directory it holds (the file selection's
// tables): the same layout as above, with room for every entry the
// directory has and memory in proportion to its names. POSITIONS has
// dim() + 1 entries, SELECTED and ORDER dim(); the last entry carries its
// trailing blank.
struct IoNameList {
    int32_t NUMBER = 0;
    std::vector<int32_t> POSITIONS = std::vector<int32_t>(3, 1);
    std::unique_ptr<bool[]> SELECTED = std::make_unique<bool[]>(2);
    int32_t NUM_SELECTED = 0;
    std::vector<int32_t> ORDER = std::vector<int32_t>(2, 0);
    std::string NAMES = std::string(1, ' ');

    // The dimension handed to the list routines, which want at least 2.
    int32_t dim() const { return NUMBER > 2 ? NUMBER : 2; }
    // Entry k (1-based) exactly, without the last entry's trailing blank.
    std::string_view name(int32_t k) const;
};

// The characters of entry k (1-based) of a name list, trailing blank
// included when present; empty when k is out of 1..num_entries.
std::string_view io_entry_name(int32_t num_entries, const int32_t* positions, std::string_view buffer, int32_t k);

// --- Listing ---
// Lists the files (files true: everything that is not a directory) or the
// sub-directories of `directory`, never "." or "..". The buffer is blanked
// first. retstat: IO_DIR_* codes above; a directory name longer than
// IO_DIR_NAME_MAX gives IO_DIR_CANNOT_ENTER. The working directory is the same
// afterwards. Status 10017 when max_entries < 0.
void IO_DIRECTORY(bool files, std::string_view directory, int32_t max_entries, int32_t& retstat,
                  int32_t& num_entries, int32_t* positions, TextRef buffer, int32_t& status);
// Platform layer of IO_DIRECTORY: NUL-terminated directory name; an empty
// name lists nothing on a system without drive letters. Returns retstat.
int32_t IO_DIRECTORYC(bool files, const char* directory, int32_t max_entries, int32_t& retstat,
                      int32_t& num_entries, int32_t* positions, TextRef buffer);
// Lists the files of `directory`, selects those of one of the first
// num_types types (all when num_types is 0) whose names match `pattern` (all
// when blank) and orders them. retstat from IO_DIRECTORY (nothing more is done
// when it is not 0). Status 10017 when num_types is outside 0..max_types,
// 10033 from the selection routines.
void IO_LISTFILES(std::string_view directory, int32_t max_entries, int32_t max_types, int32_t num_types,
                  TextArray types, std::string_view pattern, int32_t& retstat, int32_t& num_entries,
                  bool* selected, int32_t& num_selected, int32_t* order, int32_t* positions, TextRef buffer,
                  int32_t& status);

// Lists the files (files true) or the sub-directories of `directory` into
// `list`, which grows to hold them all; the working directory is not
// changed. retstat IO_DIR_LISTED, IO_DIR_CANNOT_ENTER (it cannot be opened:
// missing, not a directory, no permission) or IO_DIR_CANNOT_READ; `error` is
// then the system's error number (io_error_text gives its words). On a
// failure the list is empty.
void io_list_directory(bool files, std::string_view directory, IoNameList& list, int32_t& retstat, int32_t& error,
                       int32_t& status);
// Platform layer of io_list_directory: fills positions, names and the count.
// Returns retstat; error as above.
int32_t io_list_directoryc(bool files, const char* directory, std::vector<int32_t>& positions, std::string& names,
                           int32_t& num_entries, int32_t& error);
// io_list_directory of the files, then selection by type and pattern and the
// display order, as IO_LISTFILES does them. Status 10017 when num_types is
// outside 0..max_types.
void io_list_files(std::string_view directory, int32_t max_types, int32_t num_types, TextArray types,
                   std::string_view pattern, IoNameList& list, int32_t& retstat, int32_t& error, int32_t& status);
// Every entry of the list selected and ordered (the directory list).
void io_order_all(IoNameList& list, int32_t& status);
// Error number of a name that is not a regular file where one must be read
// (a FIFO, a socket, a device): outside the system's own numbers.
constexpr int32_t IO_ERR_NOT_REGULAR = 100000;
// The system's words for an error number ("Permission denied"), or "Not a
// regular file" for IO_ERR_NOT_REGULAR.
std::string io_error_text(int32_t error);
// The login name of user `uid` for messages ("user nobody"), or its number
// where the system has no name for it ("user 1234").
std::string io_user_name(uint32_t uid);
// Text read from a file someone else may have written, fit for a terminal:
// control characters (C0, DEL) as \t, \n, \r, \e or \xHH, a backslash as \\.
std::string io_printable(std::string_view text);

// --- Selection and order ---
// Adds to the selection every entry whose extension is `type`; num_selected
// counts the whole selection. Status 10033 when max_entries < 2 or the type is
// blank, 10017 when num_entries is outside 0..max_entries.
void IO_FILESTYPE(int32_t max_entries, int32_t num_entries, const int32_t* positions, std::string_view buffer,
                  std::string_view type, bool* selected, int32_t& num_selected, int32_t& status);
// match: the part after the last "." of the name equals `type` exactly
// (case-sensitive); names without "." , starting with their only "." or
// ending in "." never match. Status 10033 for a blank name or type.
void IO_FILETYPE(std::string_view file_name, std::string_view type, bool& match, int32_t& status);
// Keeps selected only the entries whose names match `pattern`; num_selected
// counts them. Status 10033 when max_entries < 2 or the pattern is blank,
// 10017 when num_entries is outside 0..max_entries.
void IO_FILESMATCH(int32_t max_entries, int32_t num_entries, const int32_t* positions, std::string_view buffer,
                   std::string_view pattern, bool* selected, int32_t& num_selected, int32_t& status);
// match: the used part of `text` matches the used part of `pattern`, where
// "*" matches any run of characters (none included) and every other
// character itself. Status 10033 for a blank text or pattern.
void IO_STRINGMATCH(std::string_view text, std::string_view pattern, bool& match, int32_t& status);
// Counts the selection (num_selected, out) and writes its entry numbers into
// `order` sorted by the first 132 characters of the names, blank-padded,
// byte by byte (unsigned); equal names keep list order. Status 10033 when
// max_entries < 2, 10017 when num_entries is outside 0..max_entries.
void IO_FILESORDER(int32_t max_entries, int32_t num_entries, const int32_t* positions, std::string_view buffer,
                   int32_t& num_selected, const bool* selected, int32_t* order, int32_t& status);

// --- Existence ---
// exists: the name (leading blanks and TABs ignored) names something; kind
// IO_KIND_DIRECTORY or IO_KIND_FILE (0 when nothing exists); retstat 0.
// Status 10033 for a blank name.
void IO_FILEEXIST(std::string_view file_name, bool& exists, int32_t& kind, int32_t& retstat, int32_t& status);
// Platform layer of IO_FILEEXIST. Returns retstat.
int32_t IO_FILEEXISTC(const char* file_name, bool& exists, int32_t& kind, int32_t& retstat);

// --- Changing directory ---
// The parent of `directory` (/home/anna/ -> /home, /home -> /, on "WINDOWS-NT"
// C:\data -> C:\ and C:\ -> blank, the drive list). retstat 1 when there is
// no higher level (root, blank); the directory is then unchanged.
void IO_UP_DIRECTORY(TextRef directory, int32_t& retstat, int32_t& status);
// Applies a typed name `change` ("~" names, "..", absolute or relative names,
// drive letters on "WINDOWS-NT") to `directory`. retstat 0 done: is_file
// false when a directory was entered (change blanked), true when the name is
// a file (directory := the file's directory, change := its name); retstat 1
// nothing of that name exists (or the result does not fit the texts);
// retstat 2 bad ".." syntax. On retstat 1 and 2 nothing changes. Directories
// are stored without a trailing separator, roots ("/", "C:\") excepted.
void IO_CHANGEDIR(TextRef directory, TextRef change, int32_t& retstat, bool& is_file, int32_t& status);
