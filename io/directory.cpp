// Directory listing, selection and ordering of listed names, existence tests
// and directory changes, over the packed name lists described in dir.h. The
// file-system calls themselves are in directoryc.cpp.
//
// Sections: helpers; listing; selection and order; existence; changing directory.
#include <algorithm>
#include <cstring>
#include <string>

#include "dir.h"
#include "paths.h"
#include "status.h"

// ---------------------------------------------------------------- helpers
namespace {

// True on "WINDOWS-NT", where the separator is "\" and drive letters exist.
bool on_windows(int32_t& status) {
    Text<20> os;
    Text<20> processor;
    IO_SYSTEM_NAME(os, processor, status);
    return os.view() == Text<20>("WINDOWS-NT").view();
}

// The argument checks shared by the list routines.
bool bad_list_arguments(int32_t max_entries, int32_t num_entries, std::string_view id, int32_t& status) {
    if (max_entries < 2) {
        st_fail(status, id, IO_BASE, ST_BAD_CHAR1);
        return true;
    }
    if (num_entries < 0 || num_entries > max_entries) {
        st_fail(status, id, IO_BASE, ST_INT_RANGE1);
        return true;
    }
    return false;
}

// Compares two texts as if both were padded with blanks to the same length,
// byte by byte as unsigned characters: negative, zero or positive.
int compare_padded(std::string_view a, std::string_view b) {
    const size_t n = std::min(a.size(), b.size());
    if (n > 0) {
        const int c = std::memcmp(a.data(), b.data(), n);
        if (c != 0) return c;
    }
    const bool a_longer = a.size() > n;
    for (char ch : (a_longer ? a : b).substr(n)) {
        const auto u = static_cast<unsigned char>(ch);
        if (u == ' ') continue;
        const int sign = u < ' ' ? -1 : 1;
        return a_longer ? sign : -sign;
    }
    return 0;
}

// "*" matches any run of characters, every other character itself. Greedy
// with one back-tracking point: on a mismatch the last "*" takes one more
// character, which is enough because a later "*" can absorb anything an
// earlier one could.
bool wildcard_match(std::string_view text, std::string_view pattern) {
    size_t t = 0;
    size_t p = 0;
    size_t star = std::string_view::npos;
    size_t mark = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

// The used part of a text without its leading blanks and TABs.
std::string_view trimmed(std::string_view text) {
    std::string_view t = text.substr(0, static_cast<size_t>(SLEN(text)));
    const size_t first = t.find_first_not_of(" \t");
    return first == std::string_view::npos ? std::string_view{} : t.substr(first);
}

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A drive root such as C:\ (on "WINDOWS-NT").
bool is_drive_root(std::string_view d, char sep, bool windows) {
    return windows && d.size() == 3 && d[1] == ':' && d[2] == sep;
}

// A directory as stored: without trailing separators, roots excepted, and
// with one after a name that ends in a blank, which a blank-padded text
// would otherwise lose (it would name another directory).
std::string_view without_trailing_separator(std::string_view d, char sep, bool windows) {
    while (d.size() > 1 && d.back() == sep && !is_drive_root(d, sep, windows) && d[d.size() - 2] != ' ')
        d.remove_suffix(1);
    return d;
}

// The directory of `path` up to (1-based) position p, the separator there
// left out unless the name before it ends in a blank.
std::string_view up_to_separator(std::string_view path, size_t p) {
    return p >= 2 && path[p - 2] == ' ' ? path.substr(0, p) : path.substr(0, p - 1);
}

// The directory that holds the entry after the separator at 1-based
// position p of path: the root itself when p is the root's separator.
std::string_view directory_before(std::string_view path, size_t p, char sep, bool windows) {
    if (p == 1) return path.substr(0, 1);
    if (windows && p == 3 && path[1] == ':') return path.substr(0, 3);
    return without_trailing_separator(up_to_separator(path, p), sep, windows);
}

// Whether `path` names something: 0 nothing, else IO_KIND_FILE or IO_KIND_DIRECTORY.
int32_t kind_of(std::string_view path, int32_t& status) {
    bool exists = false;
    int32_t kind = 0;
    int32_t retstat = 0;
    IO_FILEEXIST(path, exists, kind, retstat, status);
    return exists ? kind : 0;
}

// Takes a full path that exists: a directory becomes the directory (change
// blanked), a file splits into directory and name. retstat 1 when either
// part does not fit its text.
void take_existing(std::string_view path, int32_t kind, char sep, bool windows, TextRef directory,
                   TextRef change, int32_t& retstat, bool& is_file) {
    if (kind == IO_KIND_DIRECTORY) {
        const std::string_view d = without_trailing_separator(path, sep, windows);
        if (static_cast<int32_t>(d.size()) > directory.size()) {
            retstat = 1;
            return;
        }
        directory = d;
        change.blank();
        is_file = false;
        return;
    }
    const size_t p = path.rfind(sep) + 1;  // every full path holds a separator
    const std::string_view d = directory_before(path, p, sep, windows);
    const std::string_view name = path.substr(p);
    if (static_cast<int32_t>(d.size()) > directory.size() || static_cast<int32_t>(name.size()) > change.size()) {
        retstat = 1;
        return;
    }
    directory = d;
    change = name;
    is_file = true;
}

}  // namespace

std::string_view io_entry_name(int32_t num_entries, const int32_t* positions, std::string_view buffer, int32_t k) {
    if (k < 1 || k > num_entries) return {};
    const int32_t end = static_cast<int32_t>(buffer.size()) + 1;
    const int32_t a = std::clamp(positions[k - 1], 1, end);
    const int32_t b = std::clamp(positions[k], a, end);
    return buffer.substr(static_cast<size_t>(a - 1), static_cast<size_t>(b - a));
}

// ---------------------------------------------------------------- listing

void IO_DIRECTORY(bool files, std::string_view directory, int32_t max_entries, int32_t& retstat,
                  int32_t& num_entries, int32_t* positions, TextRef buffer, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine IO_DIRECTORY V0.3 ";
    if (st_bad_entry(status, ID)) return;
    if (max_entries < 0) {
        st_fail(status, ID, IO_BASE, ST_INT_RANGE1);
        return;
    }
    buffer.blank();
    const int32_t n = SLEN(directory);
    if (n > IO_DIR_NAME_MAX) {
        // Cutting the name would list some other directory.
        num_entries = 0;
        positions[0] = std::min(2, buffer.size() + 1);
        retstat = IO_DIR_CANNOT_ENTER;
        return;
    }
    char name[IO_DIR_NAME_MAX + 1];
    std::memcpy(name, directory.data(), static_cast<size_t>(n));
    name[n] = '\0';
    IO_DIRECTORYC(files, name, max_entries, retstat, num_entries, positions, buffer);
}

void IO_LISTFILES(std::string_view directory, int32_t max_entries, int32_t max_types, int32_t num_types,
                  TextArray types, std::string_view pattern, int32_t& retstat, int32_t& num_entries,
                  bool* selected, int32_t& num_selected, int32_t* order, int32_t* positions, TextRef buffer,
                  int32_t& status) {
    static constexpr std::string_view ID = "Subroutine IO_LISTFILES V0.1 ";
    if (st_bad_entry(status, ID)) return;
    if (num_types < 0 || num_types > max_types) {
        st_fail(status, ID, IO_BASE, ST_INT_RANGE1);
        return;
    }
    IO_DIRECTORY(true, directory, max_entries, retstat, num_entries, positions, buffer, status);
    if (status != ST_GOOD_STATUS || retstat != IO_DIR_LISTED) return;

    if (num_types == 0) {
        std::fill(selected, selected + num_entries, true);
        num_selected = num_entries;
    } else {
        std::fill(selected, selected + num_entries, false);
        num_selected = 0;
        for (int32_t t = 1; t <= num_types; ++t)
            IO_FILESTYPE(max_entries, num_entries, positions, buffer, types(t), selected, num_selected, status);
    }
    if (SLEN(pattern) > 0)
        IO_FILESMATCH(max_entries, num_entries, positions, buffer, pattern, selected, num_selected, status);
    IO_FILESORDER(max_entries, num_entries, positions, buffer, num_selected, selected, order, status);
}

std::string_view IoNameList::name(int32_t k) const {
    if (k < 1 || k > NUMBER) return {};
    const auto a = static_cast<size_t>(POSITIONS[static_cast<size_t>(k - 1)] - 1);
    auto b = static_cast<size_t>(POSITIONS[static_cast<size_t>(k)] - 1);
    if (k == NUMBER) --b;  // the trailing blank after the last name
    return std::string_view(NAMES).substr(a, b - a);
}

void io_list_directory(bool files, std::string_view directory, IoNameList& list, int32_t& retstat, int32_t& error,
                       int32_t& status) {
    static constexpr std::string_view ID = "Subroutine IO_LIST_DIRECTORY V1.0 ";
    if (st_bad_entry(status, ID)) return;
    const std::string name(directory.substr(0, static_cast<size_t>(SLEN(directory))));
    retstat = io_list_directoryc(files, name.c_str(), list.POSITIONS, list.NAMES, list.NUMBER, error);
    // Room for the dimension the list routines are given; memory follows
    // the names, so a large folder listed once does not keep its room.
    const auto dim = static_cast<size_t>(list.dim());
    list.POSITIONS.resize(dim + 1, list.POSITIONS.back());
    list.POSITIONS.shrink_to_fit();
    list.NAMES.shrink_to_fit();
    list.ORDER.assign(dim, 0);
    list.ORDER.shrink_to_fit();
    list.SELECTED = std::make_unique<bool[]>(dim);
    list.NUM_SELECTED = 0;
}

void io_list_files(std::string_view directory, int32_t max_types, int32_t num_types, TextArray types,
                   std::string_view pattern, IoNameList& list, int32_t& retstat, int32_t& error, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine IO_LIST_FILES V1.0 ";
    if (st_bad_entry(status, ID)) return;
    if (num_types < 0 || num_types > max_types) {
        st_fail(status, ID, IO_BASE, ST_INT_RANGE1);
        return;
    }
    io_list_directory(true, directory, list, retstat, error, status);
    if (status != ST_GOOD_STATUS || retstat != IO_DIR_LISTED) return;
    const int32_t dim = list.dim();
    bool* selected = list.SELECTED.get();
    if (num_types == 0) {
        std::fill(selected, selected + list.NUMBER, true);
        list.NUM_SELECTED = list.NUMBER;
    } else {
        std::fill(selected, selected + list.NUMBER, false);
        for (int32_t t = 1; t <= num_types; ++t)
            IO_FILESTYPE(dim, list.NUMBER, list.POSITIONS.data(), list.NAMES, types(t), selected, list.NUM_SELECTED,
                         status);
    }
    if (SLEN(pattern) > 0)
        IO_FILESMATCH(dim, list.NUMBER, list.POSITIONS.data(), list.NAMES, pattern, selected, list.NUM_SELECTED,
                      status);
    IO_FILESORDER(dim, list.NUMBER, list.POSITIONS.data(), list.NAMES, list.NUM_SELECTED, selected,
                  list.ORDER.data(), status);
}

void io_order_all(IoNameList& list, int32_t& status) {
    bool* selected = list.SELECTED.get();
    std::fill(selected, selected + list.NUMBER, true);
    IO_FILESORDER(list.dim(), list.NUMBER, list.POSITIONS.data(), list.NAMES, list.NUM_SELECTED, selected,
                  list.ORDER.data(), status);
}

// ---------------------------------------------------------------- selection and order

void IO_FILESTYPE(int32_t max_entries, int32_t num_entries, const int32_t* positions, std::string_view buffer,
                  std::string_view type, bool* selected, int32_t& num_selected, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine IO_FILESTYPE V0.1 ";
    if (st_bad_entry(status, ID)) return;
    if (bad_list_arguments(max_entries, num_entries, ID, status)) return;
    num_selected = 0;
    for (int32_t k = 1; k <= num_entries; ++k) {
        if (!selected[k - 1]) {
            bool match = false;
            IO_FILETYPE(io_entry_name(num_entries, positions, buffer, k), type, match, status);
            if (status != ST_GOOD_STATUS) return;
            selected[k - 1] = match;
        }
        if (selected[k - 1]) ++num_selected;
    }
}

void IO_FILETYPE(std::string_view file_name, std::string_view type, bool& match, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine IO_FILETYPE V0.2 ";
    if (st_bad_entry(status, ID)) return;
    const int32_t n = SLEN(file_name);
    const int32_t tn = SLEN(type);
    if (n == 0 || tn == 0) {
        st_fail(status, ID, IO_BASE, ST_BAD_CHAR1);
        return;
    }
    const std::string_view name = file_name.substr(0, static_cast<size_t>(n));
    const size_t dot = name.rfind('.');
    // No extension: no ".", a leading only ".", or a final ".".
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) {
        match = false;
        return;
    }
    match = name.substr(dot + 1) == type.substr(0, static_cast<size_t>(tn));
}

void IO_FILESMATCH(int32_t max_entries, int32_t num_entries, const int32_t* positions, std::string_view buffer,
                   std::string_view pattern, bool* selected, int32_t& num_selected, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine IO_FILESMATCH V0.1 ";
    if (st_bad_entry(status, ID)) return;
    if (bad_list_arguments(max_entries, num_entries, ID, status)) return;
    num_selected = 0;
    for (int32_t k = 1; k <= num_entries; ++k) {
        if (!selected[k - 1]) continue;
        bool match = false;
        IO_STRINGMATCH(io_entry_name(num_entries, positions, buffer, k), pattern, match, status);
        if (status != ST_GOOD_STATUS) return;
        selected[k - 1] = match;
        if (match) ++num_selected;
    }
}

void IO_STRINGMATCH(std::string_view text, std::string_view pattern, bool& match, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine IO_STRINGMATCH V0.1 ";
    if (st_bad_entry(status, ID)) return;
    const int32_t n = SLEN(text);
    const int32_t pn = SLEN(pattern);
    if (n == 0 || pn == 0) {
        st_fail(status, ID, IO_BASE, ST_BAD_CHAR1);
        return;
    }
    match = wildcard_match(text.substr(0, static_cast<size_t>(n)), pattern.substr(0, static_cast<size_t>(pn)));
}

void IO_FILESORDER(int32_t max_entries, int32_t num_entries, const int32_t* positions, std::string_view buffer,
                   int32_t& num_selected, const bool* selected, int32_t* order, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine IO_FILESORDER V0.1 ";
    if (st_bad_entry(status, ID)) return;
    if (bad_list_arguments(max_entries, num_entries, ID, status)) return;
    num_selected = 0;
    for (int32_t k = 1; k <= num_entries; ++k)
        if (selected[k - 1]) order[num_selected++] = k;
    // A stable sort: the order of a selection sort that keeps the first of
    // equal names, in n log n rather than n squared comparisons (a folder of
    // 10,000 slice files is common).
    auto key = [&](int32_t k) {
        const std::string_view s = io_entry_name(num_entries, positions, buffer, k);
        return s.substr(0, std::min(s.size(), static_cast<size_t>(IO_ORDER_LENGTH)));
    };
    std::stable_sort(order, order + num_selected,
                     [&](int32_t a, int32_t b) { return compare_padded(key(a), key(b)) < 0; });
}

// ---------------------------------------------------------------- existence

void IO_FILEEXIST(std::string_view file_name, bool& exists, int32_t& kind, int32_t& retstat, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine IO_FILEEXIST V0.2 ";
    if (st_bad_entry(status, ID)) return;
    const std::string_view name = trimmed(file_name);
    if (name.empty()) {
        st_fail(status, ID, IO_BASE, ST_BAD_CHAR1);
        return;
    }
    const std::string path(name);
    IO_FILEEXISTC(path.c_str(), exists, kind, retstat);
}

// ---------------------------------------------------------------- changing directory

void IO_UP_DIRECTORY(TextRef directory, int32_t& retstat, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine IO_UP_DIRECTORY V0.1 ";
    if (st_bad_entry(status, ID)) return;
    const bool windows = on_windows(status);
    const char sep = windows ? '\\' : '/';
    retstat = 0;
    const std::string_view d = directory.used();
    const size_t n = d.size();
    if (n >= (windows ? 4u : 2u)) {
        // p: 1-based position of the last separator, 0 when there is none; a
        // trailing separator does not count.
        size_t p = d.rfind(sep) + 1;
        if (p == n) p = d.substr(0, n - 1).rfind(sep) + 1;
        if (windows && p == 3)
            directory = std::string(d.substr(0, 3));
        else if (p == 1)
            directory = std::string(1, sep);
        else if (p == 0)
            directory.blank();
        else
            directory = std::string(up_to_separator(d, p));
    } else if (windows && (n == 2 || n == 3)) {
        directory.blank();  // a drive: go to the list of drives
    } else {
        retstat = 1;
    }
}

void IO_CHANGEDIR(TextRef directory, TextRef change, int32_t& retstat, bool& is_file, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine IO_CHANGEDIR V0.5 ";
    if (st_bad_entry(status, ID)) return;
    const bool windows = on_windows(status);
    const char sep = windows ? '\\' : '/';
    retstat = 0;
    is_file = false;

    Text<1024> translated;
    int32_t trans = 0;
    IO_TRANS_PATH(change, trans, translated, status);
    if (status != ST_GOOD_STATUS) return;
    if (trans != 0) {
        retstat = 1;  // a "~" name that cannot be translated names nothing
        return;
    }
    const std::string_view t = trimmed(translated.view());
    const size_t n = t.size();
    if (n == 0) return;

    // D: the current directory without blanks around it, and without the
    // separator kept after a name ending in a blank.
    std::string dir(trimmed(directory.view()));
    if (dir.size() > 1 && dir.back() == sep && !is_drive_root(dir, sep, windows)) dir.pop_back();

    // "." stays here.
    if (t == "." || (n == 2 && t[0] == '.' && t[1] == sep)) {
        change.blank();
        return;
    }

    // Absolute names, and on "WINDOWS-NT" names with a drive such as C:\data.
    if (t[0] == sep || (windows && n > 3 && is_letter(t[0]) && t[1] == ':' && t[2] == sep)) {
        const int32_t kind = kind_of(t, status);
        if (kind == 0)
            retstat = 1;
        else
            take_existing(t, kind, sep, windows, directory, change, retstat, is_file);
        return;
    }

    // A run of ".." components, each followed by the separator or the end.
    if (n >= 2 && t[0] == '.' && t[1] == '.') {
        size_t i = 0;
        int32_t k = 0;
        while (i + 1 < n && t[i] == '.' && t[i + 1] == '.') {
            i += 2;
            ++k;
            if (i == n) break;
            if (t[i] != sep) {
                retstat = 2;
                return;
            }
            ++i;
        }
        const std::string_view rest = t.substr(i);
        // c: the 1-based position of the k-th separator of D from its end.
        size_t c = 0;
        int32_t found = 0;
        for (size_t q = dir.size(); q >= 1 && found < k; --q) {
            if (dir[q - 1] == sep && ++found == k) c = q;
        }
        if (found < k) {
            retstat = 1;
            return;
        }
        if (rest.empty()) {
            std::string_view up;
            if (is_drive_root(std::string_view(dir).substr(0, std::min<size_t>(3, dir.size())), sep, windows) &&
                c == 3)
                up = std::string_view(dir).substr(0, 3);  // C:\data and .. give C:\, not C:
            else if (c <= 2)
                up = std::string_view(&sep, 1);
            else
                up = up_to_separator(dir, c);
            if (static_cast<int32_t>(up.size()) > directory.size()) {
                retstat = 1;
                return;
            }
            directory = up;
            change.blank();
            return;
        }
        const std::string candidate = dir.substr(0, c) + std::string(rest);
        const int32_t kind = kind_of(candidate, status);
        if (kind == 0)
            retstat = 1;
        else
            take_existing(candidate, kind, sep, windows, directory, change, retstat, is_file);
        return;
    }

    // Drives on "WINDOWS-NT", taken without an existence test.
    if (windows) {
        std::string drive;
        if (n == 1 && is_letter(t[0]))
            drive = std::string(t) + ":\\";
        else if (n == 2 && is_letter(t[0]) && t[1] == ':')
            drive = std::string(t) + "\\";
        else if (n == 3 && t[1] == ':' && t[2] == '\\')
            drive = std::string(t);
        if (!drive.empty()) {
            directory = drive;
            change.blank();
            return;
        }
    }

    // A name relative to D.
    std::string candidate = dir;
    if (candidate.empty() || candidate.back() != sep) candidate += sep;
    candidate += t;
    const int32_t kind = kind_of(candidate, status);
    if (kind == 0) {
        retstat = 1;
    } else if (kind == IO_KIND_FILE && t.find(sep) == std::string_view::npos) {
        // A file right here: the directory stays as it is.
        if (static_cast<int32_t>(n) > change.size()) {
            retstat = 1;
            return;
        }
        change = t;
        is_file = true;
    } else {
        take_existing(candidate, kind, sep, windows, directory, change, retstat, is_file);
    }
}
