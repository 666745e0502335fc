// POSIX layer of the directory routines: enumerating a directory into a
// packed name list and asking whether a name exists. These two functions hold
// every file-system call of the directory routines.
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "dir.h"

namespace {

// A descriptor of the working directory, kept open so that it can be made
// current again even when its path is long or has been removed meanwhile.
int open_working_directory() {
#ifdef O_PATH
    return open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
#else
    return open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#endif
}

// Whether a directory entry is a directory; links are followed, so a link to
// a directory is listed among the directories and a dangling link among the
// files.
bool entry_is_directory(DIR* dir, const struct dirent* e) {
#ifdef DT_DIR
    if (e->d_type == DT_DIR) return true;
    if (e->d_type != DT_UNKNOWN && e->d_type != DT_LNK) return false;
#endif
    struct stat st;
    if (fstatat(dirfd(dir), e->d_name, &st, 0) != 0) return false;
    return S_ISDIR(st.st_mode);
}

}  // namespace

int32_t IO_DIRECTORYC(bool files, const char* directory, int32_t max_entries, int32_t& retstat,
                      int32_t& num_entries, int32_t* positions, TextRef buffer) {
    num_entries = 0;
    retstat = IO_DIR_LISTED;
    // next: the 1-based buffer position of the next name.
    int32_t next = 1;
    const int32_t room = buffer.size();
    // The end mark of the last entry, with its trailing blank where the
    // buffer has room for it, so that readers never step past the buffer.
    auto close_list = [&] { positions[num_entries] = std::min(next + 1, room + 1); };

    // Without a directory name there is nothing to list: this system has no
    // drive letters.
    if (directory[0] == '\0') {
        close_list();
        return retstat;
    }

    const int saved = open_working_directory();
    if (saved < 0) {
        retstat = IO_DIR_NO_CWD;
        close_list();
        return retstat;
    }
    if (chdir(directory) != 0) {
        close(saved);
        retstat = IO_DIR_CANNOT_ENTER;
        close_list();
        return retstat;
    }

    // A directory that can be entered but not read yields no entries.
    if (DIR* dir = opendir(".")) {
        while (const struct dirent* e = readdir(dir)) {
            const char* name = e->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
            if (entry_is_directory(dir, e) == files) continue;
            if (num_entries == max_entries) {
                retstat = IO_DIR_TOO_MANY;
                break;
            }
            const int32_t len = static_cast<int32_t>(std::strlen(name));
            if (len > room - next + 1) {
                retstat = IO_DIR_BUFFER_FULL;
                break;
            }
            positions[num_entries] = next;
            std::memcpy(buffer.p + (next - 1), name, static_cast<size_t>(len));
            next += len;
            ++num_entries;
        }
        closedir(dir);
    }
    close_list();

    if (fchdir(saved) != 0) retstat = IO_DIR_NO_CWD;
    close(saved);
    return retstat;
}

int32_t io_list_directoryc(bool files, const char* directory, std::vector<int32_t>& positions, std::string& names,
                           int32_t& num_entries, int32_t& error) {
    num_entries = 0;
    error = 0;
    positions.assign(1, 1);
    names.clear();
    // Without a directory name there is nothing to list: this system has no
    // drive letters.
    if (directory[0] == '\0') {
        names.assign(1, ' ');
        positions.assign(1, 2);
        return IO_DIR_LISTED;
    }
    // Opened by name, read through its descriptor: the working directory
    // stays as it is.
    const int fd = open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = fd >= 0 ? fdopendir(fd) : nullptr;
    if (dir == nullptr) {
        error = errno;
        if (fd >= 0) close(fd);
        names.assign(1, ' ');
        positions.assign(1, 2);
        return IO_DIR_CANNOT_ENTER;
    }
    int32_t retstat = IO_DIR_LISTED;
    for (;;) {
        errno = 0;
        const struct dirent* e = readdir(dir);
        if (e == nullptr) {
            if (errno != 0) {
                error = errno;
                retstat = IO_DIR_CANNOT_READ;
            }
            break;
        }
        const char* name = e->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
        if (entry_is_directory(dir, e) == files) continue;
        names.append(name);
        positions.push_back(static_cast<int32_t>(names.size()) + 1);
        ++num_entries;
    }
    closedir(dir);
    if (retstat != IO_DIR_LISTED) {
        num_entries = 0;
        positions.assign(1, 1);
        names.clear();
    }
    // The last entry's trailing blank, and its end mark one beyond it.
    names.push_back(' ');
    positions.back() = static_cast<int32_t>(names.size()) + 1;
    return retstat;
}

std::string io_error_text(int32_t error) {
    return error == IO_ERR_NOT_REGULAR ? "Not a regular file" : std::strerror(error);
}

std::string io_user_name(uint32_t uid) {
    struct passwd pw {};
    struct passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(static_cast<uid_t>(uid), &pw, buffer, sizeof buffer, &found) == 0 && found != nullptr &&
        found->pw_name != nullptr)
        return "user " + io_printable(found->pw_name);
    return "user " + std::to_string(uid);
}

std::string io_printable(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '\\') out += "\\\\";
        else if (c == '\t') out += "\\t";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (b == 27) out += "\\e";
        else if (b < 32 || b == 127) {
            out += "\\x";
            out += hex[b >> 4];
            out += hex[b & 15];
        } else {
            out += c;
        }
    }
    return out;
}

int32_t IO_FILEEXISTC(const char* file_name, bool& exists, int32_t& kind, int32_t& retstat) {
    struct stat st;
    retstat = 0;
    exists = stat(file_name, &st) == 0;
    kind = exists ? (S_ISDIR(st.st_mode) ? IO_KIND_DIRECTORY : IO_KIND_FILE) : 0;
    return retstat;
}
