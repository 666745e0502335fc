// The key/value database: one character store of entries "key value" with
// an index of entry positions, filled in order of setting; and the defaults
// file that keeps it between runs (two header lines, then a key line and a
// value line per entry; keys beginning with "#" stay in memory only).
#include "database.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "console.h"
#include "dir.h"
#include "paths.h"
#include "status.h"
#include "textutil.h"

namespace {

constexpr int32_t IO_DB_CHANNEL = 17;
constexpr int32_t IO_DB_READ_BACK = 256;    // characters of an entry taken when it is read back
constexpr int32_t IO_DB_KEY_LINE = 80;      // characters of a key line in the defaults file
constexpr int32_t IO_DB_VALUE_LINE = 256;   // characters of a value line

constexpr std::string_view IO_DB_HEADER1 = "DATABASE DEFAULT VALUES FILE";
constexpr std::string_view IO_DB_HEADER2 = "!!! DO NOT ALTER YOURSELF !!!";

// The store. Entry i (1-based) occupies store positions pos[i] to
// pos[i+1] - 1 (1-based); pos[1] = 1.
struct IoDatabase {
    int32_t number;
    int32_t pos[IO_DB_MAX_ENTRIES + 2];
    char store[IO_DB_STORE];
};
IoDatabase io_db = {0, {0, 1}, {}};

// Entry k as read back: at most its first 256 characters.
std::string_view io_db_entry(int32_t k) {
    int32_t len = std::min(io_db.pos[k + 1] - io_db.pos[k], IO_DB_READ_BACK);
    return {io_db.store + io_db.pos[k] - 1, static_cast<size_t>(len)};
}

// Splits an entry read back at its first blank into key and value.
void io_db_split(std::string_view entry, std::string_view& key, std::string_view& value) {
    size_t blank = entry.find(' ');
    if (blank == std::string_view::npos) {
        key = entry;
        value = {};
        return;
    }
    key = entry.substr(0, blank);
    value = entry.substr(blank + 1);
}

// The first entry whose key equals `key`; 0 when there is none.
int32_t io_db_find(std::string_view key) {
    for (int32_t k = 1; k <= io_db.number; ++k) {
        std::string_view ekey, evalue;
        io_db_split(io_db_entry(k), ekey, evalue);
        if (ekey == key) return k;
    }
    return 0;
}

std::string_view io_used(std::string_view t) { return t.substr(0, static_cast<size_t>(SLEN(t))); }

// A key as the store reads it back: the first blank ends it. Cutting it on
// the way in keeps one entry per key, so a saved file loads as it was.
std::string_view io_db_key(std::string_view key) {
    key = io_used(key);
    return io_used(key.substr(0, key.find(' ')));
}

void io_db_set(std::string_view key, std::string_view value, int32_t& retstat) {
    key = io_db_key(key);
    int32_t found = io_db_find(key);
    if (found > 0) {
        // Remove it: later entries move down by its length.
        int32_t start = io_db.pos[found];
        int32_t len = io_db.pos[found + 1] - start;
        int32_t end = io_db.pos[io_db.number + 1];
        std::memmove(io_db.store + start - 1, io_db.store + start - 1 + len, static_cast<size_t>(end - start - len));
        for (int32_t k = found + 1; k <= io_db.number + 1; ++k) io_db.pos[k - 1] = io_db.pos[k] - len;
        --io_db.number;
    }
    int32_t len = static_cast<int32_t>(key.size() + value.size()) + 1;
    int32_t at = io_db.pos[io_db.number + 1];
    if (io_db.number >= IO_DB_MAX_ENTRIES || static_cast<int64_t>(at) + len >= IO_DB_STORE) {
        retstat = 1;
        return;
    }
    char* p = io_db.store + at - 1;
    std::memcpy(p, key.data(), key.size());
    p[key.size()] = ' ';
    if (!value.empty()) std::memcpy(p + key.size() + 1, value.data(), value.size());
    ++io_db.number;
    io_db.pos[io_db.number + 1] = at + len;
}

// A key of 256 characters or more could never be read back from its entry,
// which is cut to 256 characters: it is refused. False after setting the
// status.
bool io_db_check_key(std::string_view key, std::string_view id, int32_t& status) {
    if (io_db_key(key).size() < static_cast<size_t>(IO_DB_READ_BACK)) return true;
    st_fail(status, id, IO_BASE, ST_BAD_CHAR1);
    return false;
}

// Checks a number of characters against the value text; false after setting
// the status when it is outside 0 to the text's length.
bool io_db_check_count(int32_t num_chars, std::string_view value, std::string_view id, int32_t& status) {
    if (num_chars >= 0 && num_chars <= static_cast<int32_t>(value.size())) return true;
    st_fail(status, id, IO_BASE, ST_INT_RANGE1);
    return false;
}

void io_db_inquire_key(std::string_view key, int32_t& num_chars, TextRef value, int32_t& retstat) {
    int32_t k = io_db_find(io_db_key(key));
    if (k == 0) {
        retstat = 2;
        return;
    }
    std::string_view ekey, evalue;
    io_db_split(io_db_entry(k), ekey, evalue);
    value = evalue;
    num_chars = static_cast<int32_t>(evalue.size());
    retstat = 0;
}

}  // namespace

void IO_CLEAR_DATABASE(int32_t& status) {
    static constexpr std::string_view ID = "Subroutine IO_CLEAR_DATABASE V0.1 ";
    if (st_bad_entry(status, ID)) return;
    io_db.number = 0;
    io_db.pos[1] = 1;
}

void io_database_reset_for_tests() {
    io_db.number = 0;
    io_db.pos[1] = 1;
}

// ---------------------------------------------------------------- setting and inquiring

void IO_ACCESS_DATABASE(int32_t action, TextRef key, int32_t& num_chars, TextRef value, int32_t& retstat,
                        int32_t& status) {
    static constexpr std::string_view ID = "Subroutine IO_ACCESS_DATABASE V0.1 ";
    if (st_bad_entry(status, ID)) return;
    if (action == 0) {
        if (!io_db_check_key(key, ID, status) || !io_db_check_count(num_chars, value, ID, status)) return;
        io_db_set(key, value.view().substr(0, static_cast<size_t>(num_chars)), retstat);
    } else if (action == 1) {
        if (!io_db_check_key(key, ID, status)) return;
        io_db_inquire_key(key, num_chars, value, retstat);
    } else if (action < 0) {
        // The most negative action has no entry number: its negation does
        // not exist as a 32-bit integer.
        if (action == INT32_MIN) {
            st_fail(status, ID, IO_BASE, ST_INT_RANGE1);
            return;
        }
        int32_t k = -action;
        if (k > io_db.number) {
            retstat = 2;
            return;
        }
        std::string_view ekey, evalue;
        io_db_split(io_db_entry(k), ekey, evalue);
        key = ekey;
        value = evalue;
        num_chars = static_cast<int32_t>(evalue.size());
        retstat = 0;
    }
}

void IO_SET_KEYVALUE(std::string_view key, int32_t num_chars, std::string_view value, int32_t& retstat,
                     int32_t& status) {
    static constexpr std::string_view ID = "Subroutine IO_SET_KEYVALUE V0.1 ";
    if (st_bad_entry(status, ID)) return;
    if (!io_db_check_key(key, ID, status) || !io_db_check_count(num_chars, value, ID, status)) return;
    io_db_set(key, value.substr(0, static_cast<size_t>(num_chars)), retstat);
}

void IO_INQ_KEYVALUE(std::string_view key, int32_t& num_chars, TextRef value, int32_t& retstat,
                     int32_t& status) {
    static constexpr std::string_view ID = "Subroutine IO_INQ_KEYVALUE V0.1 ";
    if (st_bad_entry(status, ID)) return;
    if (!io_db_check_key(key, ID, status)) return;
    io_db_inquire_key(key, num_chars, value, retstat);
}

// ---------------------------------------------------------------- the defaults file

void IO_LOAD_DATABASE(std::string_view file_name, int32_t& retstat, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine IO_LOAD_DATABASE V0.2 ";
    if (st_bad_entry(status, ID)) return;
    retstat = 0;
    int32_t open_ret = 0;
    IO_OPEN_ASCIIFILE(false, "READ", IO_DB_CHANNEL, file_name, open_ret, status);
    if (status != ST_GOOD_STATUS) return;
    if (open_ret != 0) {
        retstat = -1;
        // No file yet is the normal first run; a file that is there but
        // cannot be read (a FIFO, no permission) is named, with the reason.
        const int32_t error = IO_FILE_ERRORC();
        if (error == ENOENT || error == ENAMETOOLONG) return;
        Text<256> translated;
        int32_t trans_ret = 0;
        IO_TRANS_PATH(file_name, trans_ret, translated, status);
        IO_WRITE("WARNING: The defaults file cannot be read and is not used: " +
                     (trans_ret == 0 ? translated.str() : text_used(file_name)),
                 status);
        IO_WRITE("         " + io_error_text(error), status);
        return;
    }
    Text<IO_DB_KEY_LINE> key;
    Text<IO_DB_VALUE_LINE> value;
    if (IO_READ_LINEC(IO_DB_CHANNEL, key) == 0 && IO_READ_LINEC(IO_DB_CHANNEL, key) == 0) {
        for (;;) {
            key.blank();
            IO_READ_LINEC(IO_DB_CHANNEL, key);
            if (IO_READ_LINEC(IO_DB_CHANNEL, value) != 0) break;
            int32_t set_ret = 0;
            io_db_set(key, value.view().substr(0, static_cast<size_t>(SLEN(value))), set_ret);
            if (set_ret == 1) retstat = 1;
        }
    }
    IO_CLOSE_FILEC(IO_DB_CHANNEL);
}

namespace {

// A line of the defaults file as the line writer writes it: the used part,
// or one blank for an empty text.
void io_db_line(std::string& content, std::string_view text) {
    std::string_view used = io_used(text);
    content.append(used.empty() ? std::string_view(" ") : used);
    content.push_back('\n');
}

}  // namespace

void IO_SAVE_DATABASE(std::string_view file_name, int32_t& retstat, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine IO_SAVE_DATABASE V0.2 ";
    if (st_bad_entry(status, ID)) return;
    retstat = 0;
    auto not_opened = [&](const std::string& name, const std::string& reason) {
        char line[64];
        std::snprintf(line, sizeof line, "IO_OPEN_ASCIIFILE retstat = %6d", 1);
        IO_WRITE(line, status);
        IO_WRITE("WARNING: The defaults file was not saved: " + name, status);
        IO_WRITE("         " + reason, status);
        retstat = -1;
    };
    Text<256> translated;
    int32_t trans_ret = 0;
    IO_TRANS_PATH(file_name, trans_ret, translated, status);
    if (status != ST_GOOD_STATUS) return;
    std::string target;
    if (trans_ret != 0 || translated.used().empty()) {
        not_opened(text_used(file_name), "The name cannot be translated");
        return;
    }
    if (IO_FILETARGETC(translated.str().c_str(), target) != 0) {
        not_opened(translated.str(), "It is not a regular file");
        return;
    }
    const int32_t access = IO_FILEACCESSC(target.c_str());
    if (access == 2) {
        IO_WRITE("WARNING: The defaults file is read-only and is left as it was:", status);
        IO_WRITE("         " + target, status);
        retstat = -1;
        return;
    }

    // The whole file is made first, then replaced at once.
    std::string content;
    io_db_line(content, IO_DB_HEADER1);
    io_db_line(content, IO_DB_HEADER2);
    for (int32_t k = 1; k <= io_db.number; ++k) {
        std::string_view key, value;
        io_db_split(io_db_entry(k), key, value);
        if (key.starts_with('#')) continue;
        // A line break inside what is written would split the entry and
        // shift every later line of the file.
        if (io_used(key).find('\n') != std::string_view::npos || io_used(value).find('\n') != std::string_view::npos) {
            const std::string shown(key.substr(0, key.find('\n')));
            IO_WRITE("WARNING: An entry holding a line break is not saved: " + shown, status);
            continue;
        }
        io_db_line(content, key);
        io_db_line(content, value);
    }

    // A file that already holds these bytes is left alone: nothing to write,
    // and no wait for the disk on every run that changed no default.
    if (IO_SAMEFILEC(target.c_str(), content)) return;
    int32_t error = 0;
    int32_t rc = IO_REPLACEFILEC(target.c_str(), content, error);
    // No new file can be made in the folder, but the file itself may be
    // written: it is rewritten where it is.
    if (rc == 1 && access == 1) rc = IO_REWRITEFILEC(target.c_str(), content, error) == 0 ? 0 : 2;
    if (rc == 0) return;
    if (rc == 1) {
        not_opened(target, io_error_text(error));
        return;
    }
    retstat = 1;
    IO_WRITE("ERROR: Problem saving the defaults file:", status);
    IO_WRITE("       " + target, status);
    IO_WRITE("       " + io_error_text(error), status);
    st_fail(status, ID, IO_BASE, ST_WRITE_FAILED);
}
