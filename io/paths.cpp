// Paths, names and the user environment: the platform the system runs on,
// splitting file names into directory and name, the current directory, and
// the translation of names that begin with "~" into a user's home directory.
//
// Sections: platform names; directory and name parts; current directory;
// "~" translation; home directory and login name; platform layer (POSIX).
#include "paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/file.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console.h"
#include "status.h"
#include "textutil.h"

namespace {

constexpr int32_t IO_OS_LINUX = 7;
constexpr int32_t IO_CPU_PC = 6;

// Operating-system code forced by tests (0: the real platform).
int32_t io_forced_os_code = 0;

constexpr std::string_view io_os_names[] = {"IBM-AIX",  "DEC-UNIX",    "HP-UX-9", "HP-UX-10",
                                            "SG-IRIX",  "SG-IRIX64",   "LINUX",   "SUN-OS",
                                            "SUN-SOLARIS", "DEC-VMS", "WINDOWS-NT"};
constexpr std::string_view io_cpu_names[] = {"IBM-RS6000", "DEC-ALPHA", "HP-700",  "HP-800",
                                             "SG-MIPS",    "PC",        "SUN-4",   "DEC-VAX"};

// Position (1-based) of the last directory separator within the used part of
// `name`; 0 when there is none.
int32_t io_last_separator(std::string_view name) {
    std::string_view used = name.substr(0, static_cast<size_t>(SLEN(name)));
    int32_t p = IO_LASTOCCURENCE(io_dir_separator(), used);
    return p < 0 ? 0 : p;
}

// Fills `out` with `value`; false (out untouched) when it does not fit.
bool io_fill(TextRef out, std::string_view value) {
    if (value.size() > static_cast<size_t>(out.size())) return false;
    out = value;
    return true;
}

// The password entry of a user name, or of the effective user when `name` is
// null, copied into `buf`. Null when there is none.
struct passwd* io_password_entry(const char* name, struct passwd* entry, std::vector<char>& buf) {
    long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
    buf.assign(hint > 0 ? static_cast<size_t>(hint) : 16384, '\0');
    for (;;) {
        struct passwd* result = nullptr;
        int rc = name != nullptr ? getpwnam_r(name, entry, buf.data(), buf.size(), &result)
                                 : getpwuid_r(geteuid(), entry, buf.data(), buf.size(), &result);
        if (rc == ERANGE && buf.size() < (1u << 20)) {
            buf.assign(buf.size() * 2, '\0');
            continue;
        }
        return rc == 0 ? result : nullptr;
    }
}

}  // namespace

void io_set_system_name_for_tests(int32_t os_code) { io_forced_os_code = os_code; }

// ---------------------------------------------------------------- platform names

void IO_SYSTEM_NAMEC(int32_t& os_code, int32_t& processor_code) {
    os_code = io_forced_os_code != 0 ? io_forced_os_code : IO_OS_LINUX;
    processor_code = IO_CPU_PC;
}

void IO_SYSTEM_NAME(TextRef os_name, TextRef processor_name, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine IO_SYSTEM_NAME V0.1 ";
    if (st_bad_entry(status, ID)) return;
    int32_t os = 0;
    int32_t cpu = 0;
    IO_SYSTEM_NAMEC(os, cpu);
    if (os >= 1 && os <= static_cast<int32_t>(std::size(io_os_names))) os_name = io_os_names[os - 1];
    if (cpu >= 1 && cpu <= static_cast<int32_t>(std::size(io_cpu_names)))
        processor_name = io_cpu_names[cpu - 1];
}

char io_dir_separator() {
    int32_t status = ST_GOOD_STATUS;
    Text<20> os;
    Text<20> cpu;
    IO_SYSTEM_NAME(os, cpu, status);
    return os.view() == Text<20>("WINDOWS-NT").view() ? '\\' : '/';
}

// ---------------------------------------------------------------- directory and name parts

void IO_DIRPATH(std::string_view file_name, TextRef directory, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine IO_DIRPATH V0.2 ";
    if (st_bad_entry(status, ID)) return;
    int32_t p = io_last_separator(file_name);
    if (p >= 1)
        directory = file_name.substr(0, static_cast<size_t>(p));
    else
        directory.blank();
}

void IO_NODIRPATH(std::string_view file_name, TextRef name, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine IO_NODIRPATH V0.2 ";
    if (st_bad_entry(status, ID)) return;
    int32_t p = io_last_separator(file_name);
    int32_t n = SLEN(file_name);
    if (p >= n)
        name.blank();
    else
        name = file_name.substr(static_cast<size_t>(p), static_cast<size_t>(n - p));
}

// ---------------------------------------------------------------- current directory

void IO_GETCWD(int32_t& retstat, TextRef directory, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine IO_GETCWD V0.4 ";
    if (st_bad_entry(status, ID)) return;
    directory.blank();
    IO_GETCWDC(retstat, directory);
    if (io_dir_separator() == '\\') {
        int32_t n = SLEN(directory);
        for (int32_t i = 1; i <= n; ++i)
            if (directory(i) == '/') directory(i) = '\\';
    }
}

// ---------------------------------------------------------------- "~" translation

void IO_TRANS_PATH(std::string_view file_name, int32_t& retstat, TextRef translated, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine IO_TRANS_PATH V0.3 ";
    if (st_bad_entry(status, ID)) return;
    retstat = 0;
    int32_t n = SLEN(file_name);
    int32_t start = IO_START(file_name.substr(0, static_cast<size_t>(n)));
    if (n == 0 || start < 1) {
        translated.blank();
        return;
    }
    std::string_view name = file_name.substr(static_cast<size_t>(start - 1), static_cast<size_t>(n - start + 1));
    if (name.size() > static_cast<size_t>(translated.size())) {
        retstat = 2;
        return;
    }
    translated = name;
    if (name.front() != '~') return;

    size_t slash = name.find('/');
    std::string_view user_part = name.substr(0, slash);
    std::string_view rest = slash == std::string_view::npos ? std::string_view() : name.substr(slash);
    Text<1024> home;
    IO_USERPATH(user_part, retstat, home, status);
    if (status != ST_GOOD_STATUS) return;
    if (retstat != 0) {
        IO_WRITE("WARNING: Problem obtaining home directory information", status);
        return;
    }
    std::string_view home_used = home.used();
    if (home_used.size() + rest.size() > static_cast<size_t>(translated.size())) {
        retstat = 2;
        return;
    }
    std::string joined(home_used);
    joined += rest;
    translated = joined;
}

void IO_USERPATH(std::string_view user_part, int32_t& retstat, TextRef home, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine IO_USERPATH V0.1 ";
    if (st_bad_entry(status, ID)) return;
    std::string_view used = user_part.substr(0, static_cast<size_t>(SLEN(user_part)));
    if (used == "~") {
        // The running user: HOME when set, as the shell does, else the
        // password database (a blank user name asks IO_HOMEDIRC for that).
        IO_HOMEDIR("", retstat, home, status);
        return;
    }
    if (used.find('/') != std::string_view::npos) {
        retstat = 3;
        return;
    }
    if (used.size() < 2) {
        retstat = 4;
        return;
    }
    Text<32> user(used.substr(1));
    IO_HOMEDIR(user, retstat, home, status);
}

// ---------------------------------------------------------------- home directory and login name

void IO_HOMEDIR(std::string_view user, int32_t& retstat, TextRef home, int32_t& status) {
    static constexpr std::string_view ID = "Function IO_HOMEDIR V0.4 ";
    if (st_bad_entry(status, ID)) return;
    home.blank();
    char name[260];
    std::string_view used = user.substr(0, static_cast<size_t>(SLEN(user)));
    if (used.size() > sizeof name - 1) {
        retstat = 1;
        return;
    }
    std::memcpy(name, used.data(), used.size());
    name[used.size()] = '\0';
    IO_HOMEDIRC(name, retstat, home);
}

void IO_LOGINNAME(TextRef name, int32_t& retstat, int32_t& status) {
    static constexpr std::string_view ID = "Function IO_LOGINNAME V0.3 ";
    if (st_bad_entry(status, ID)) return;
    name.blank();
    int32_t failed = 0;
    IO_LOGINNAMEC(failed, retstat, name);
    if (failed != 0) {
        name = "*** UNKNOWN ***";
        retstat = -1;
        return;
    }
    // Re-pad after the used part: the platform layer may leave a NUL there.
    std::string used(name.used());
    name = used;
}

// ---------------------------------------------------------------- platform layer (POSIX)

int32_t IO_GETCWDC(int32_t& retstat, TextRef directory) {
    std::vector<char> buf(4096);
    while (getcwd(buf.data(), buf.size()) == nullptr) {
        if (errno != ERANGE || buf.size() >= (1u << 20)) {
            retstat = 1;
            return retstat;
        }
        buf.resize(buf.size() * 2);
    }
    // A folder whose name ends in a blank keeps a separator after it: the
    // blank-padded text would lose the blank and name another folder.
    std::string cwd = buf.data();
    if (cwd.ends_with(' ')) cwd += '/';
    // A cut directory would name another place: report it as not obtained.
    retstat = io_fill(directory, cwd.c_str()) ? 0 : 1;
    return retstat;
}

void IO_HOMEDIRC(const char* user, int32_t& retstat, TextRef home) {
    if (user[0] == '\0') {
        const char* env = std::getenv("HOME");
        if (env != nullptr && env[0] != '\0') {
            retstat = io_fill(home, env) ? 0 : 2;
            return;
        }
    }
    struct passwd entry;
    std::vector<char> buf;
    struct passwd* pw = io_password_entry(user[0] == '\0' ? nullptr : user, &entry, buf);
    if (pw == nullptr || pw->pw_dir == nullptr) {
        retstat = 1;
        return;
    }
    retstat = io_fill(home, pw->pw_dir) ? 0 : 2;
}

void IO_LOGINNAMEC(int32_t& failed, int32_t& retstat, TextRef name) {
    // getlogin needs a controlling terminal; the password entry of the
    // effective user works for batch runs and services too.
    struct passwd entry;
    std::vector<char> buf;
    struct passwd* pw = io_password_entry(nullptr, &entry, buf);
    if (pw == nullptr || pw->pw_name == nullptr || !io_fill(name, pw->pw_name)) {
        failed = 1;
        retstat = -1;
        return;
    }
    failed = 0;
    retstat = 0;
}

// Whole transfers: a call the system cut short (a signal, a pipe, a file
// system that moves less at a time) is called again for the rest, and one
// interrupted before it moved anything (EINTR) is simply called again.
int io_read_full_c(int fd, void* buf, size_t n, size_t& got, IoReadCall call) {
    got = 0;
    while (got < n) {
        const ssize_t k = call(fd, static_cast<char*>(buf) + got, n - got);
        if (k > 0)
            got += static_cast<size_t>(k);
        else if (k == 0)
            return 0;
        else if (errno != EINTR)
            return errno;
    }
    return 0;
}

int io_pread_full_c(int fd, void* buf, size_t n, off_t offset, size_t& got, IoPreadCall call) {
    got = 0;
    while (got < n) {
        const ssize_t k = call(fd, static_cast<char*>(buf) + got, n - got, offset + static_cast<off_t>(got));
        if (k > 0)
            got += static_cast<size_t>(k);
        else if (k == 0)
            return 0;
        else if (errno != EINTR)
            return errno;
    }
    return 0;
}

int io_write_full_c(int fd, const void* buf, size_t n, IoWriteCall call) {
    size_t done = 0;
    while (done < n) {
        const ssize_t k = call(fd, static_cast<const char*>(buf) + done, n - done);
        if (k > 0)
            done += static_cast<size_t>(k);
        else if (k == 0)
            return EIO;  // nothing written and no reason given: never a success
        else if (errno != EINTR)
            return errno;
    }
    return 0;
}

int io_read_full_c(int fd, void* buf, size_t n, size_t& got) { return io_read_full_c(fd, buf, n, got, &::read); }

int io_pread_full_c(int fd, void* buf, size_t n, off_t offset, size_t& got) {
    return io_pread_full_c(fd, buf, n, offset, got, &::pread);
}

int io_write_full_c(int fd, const void* buf, size_t n) { return io_write_full_c(fd, buf, n, &::write); }

// Files replaced as a whole (the defaults file): a new file is written beside
// the old one and renamed over it, so the old file stays intact until the new
// one is complete.

namespace {

// Writes all of `content` to `fd`. Returns 0 or the system error number.
int io_write_all(int fd, std::string_view content) { return io_write_full_c(fd, content.data(), content.size()); }

std::string io_dir_of(const std::string& name) {
    size_t slash = name.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : name.substr(0, slash);
}

}  // namespace

int32_t IO_FILETARGETC(const char* name, std::string& target) {
    // Symbolic links are followed one at a time, so that a link whose file
    // does not exist yet (a defaults file kept elsewhere, not yet written)
    // leads to that file and the link stays.
    std::string current(name);
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(current.c_str(), &st) != 0) {
            target = current;
            return errno == ENOENT ? 0 : 1;
        }
        if (!S_ISLNK(st.st_mode)) {
            target = current;
            // Only a regular file is replaced: renaming over a device or a
            // directory would destroy it.
            return S_ISREG(st.st_mode) ? 0 : 1;
        }
        std::vector<char> buf(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 2);
        ssize_t n = readlink(current.c_str(), buf.data(), buf.size() - 1);
        if (n < 0 || static_cast<size_t>(n) >= buf.size() - 1) return 1;
        std::string link(buf.data(), static_cast<size_t>(n));
        current = link.starts_with('/') ? link : io_dir_of(current) + "/" + link;
    }
    return 1;  // a loop of links
}

int32_t IO_FILEACCESSC(const char* name) {
    struct stat st;
    if (stat(name, &st) != 0) return 0;
    // A file without any write permission was made read-only on purpose:
    // it is kept even for a user whom the system would let write it.
    if ((st.st_mode & 0222) == 0 || access(name, W_OK) != 0) return 2;
    return 1;
}

namespace {

constexpr std::string_view IO_TEMP_PREFIX = ".kel_cut.save.";

// A new temporary file beside `final_name`, held with flock until closed so
// that the next run can tell a leftover from a file being written; its
// name in `temp`. Returns the descriptor, or -1 with errno set.
int io_temp_beside(const std::string& final_name, std::string& temp) {
    // A short name of its own beside the target: the target's name may
    // already be as long as names may be.
    const std::string folder = io_dir_of(final_name);
    IO_REMOVE_LEFTOVERSC(folder.c_str());
    temp = folder + "/" + std::string(IO_TEMP_PREFIX) + "XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    // A fresh file nobody else has open: the lock is always granted.
    flock(fd, LOCK_EX | LOCK_NB);
    return fd;
}

void io_sync_folder_of(const std::string& final_name) {
    const int dir = open(io_dir_of(final_name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
}

// The new file beside the target, written, given the target's mode and
// owner, on the disk and renamed over the target; the return code and
// error as IO_REPLACEFILEC gives them.
int32_t io_replace_file(const std::string& final_name, std::string_view content, int32_t& error) {
    std::string temp;
    int fd = io_temp_beside(final_name, temp);
    if (fd < 0) {
        error = errno;
        return 1;
    }
    struct stat st;
    mode_t mode;
    const bool existing = stat(final_name.c_str(), &st) == 0;
    if (existing) {
        mode = st.st_mode & 07777;
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    // The new file keeps the owner and group of the one it replaces (a run
    // as root with a user's HOME must leave the user's file the user's).
    // Where they cannot be given, the caller may rewrite the file in place.
    if (existing && (st.st_uid != geteuid() || st.st_gid != getegid()) && fchown(fd, st.st_uid, st.st_gid) != 0) {
        error = errno;
        close(fd);
        unlink(temp.c_str());
        return 1;
    }
    int err = io_write_all(fd, content);
    if (err == 0 && fchmod(fd, mode) != 0) err = errno;
    if (err == 0 && fsync(fd) != 0) err = errno;
    if (close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && rename(temp.c_str(), final_name.c_str()) != 0) err = errno;
    if (err != 0) {
        unlink(temp.c_str());
        error = err;
        return 2;
    }
    // The rename itself reaches the disk with the folder.
    io_sync_folder_of(final_name);
    return 0;
}

// Gives `temp` the name `final_name` unless a file has it: 0, or errno
// (EEXIST when the name is taken). Where the file system cannot rename
// without replacing, a second hard link does the same and the temporary
// name is removed.
int io_name_new(const std::string& temp, const std::string& final_name) {
    if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, final_name.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
    if (link(temp.c_str(), final_name.c_str()) != 0) return errno;
    unlink(temp.c_str());
    return 0;
}

int32_t io_place_file(const std::string& final_name, std::string_view content, int32_t& error) {
    std::string temp;
    const int fd = io_temp_beside(final_name, temp);
    if (fd < 0) {
        error = errno;
        return 1;
    }
    // The permissions of a new file; the owner is the running user, whoever
    // made a file of that name before.
    const mode_t mask = umask(0);
    umask(mask);
    int err = io_write_all(fd, content);
    if (err == 0 && fchmod(fd, 0666 & ~mask) != 0) err = errno;
    if (err == 0 && fsync(fd) != 0) err = errno;
    if (close(fd) != 0 && err == 0) err = errno;
    if (err != 0) {
        unlink(temp.c_str());
        error = err;
        return 2;
    }
    err = io_name_new(temp, final_name);
    if (err != 0) {
        unlink(temp.c_str());
        error = err;
        return err == EEXIST ? 3 : 2;
    }
    io_sync_folder_of(final_name);
    return 0;
}

// Holds SIGINT, SIGTERM and SIGHUP over `work`, so an interrupted run never
// leaves its new file beside the target.
template <typename Work>
int32_t io_signals_held(Work work) {
    sigset_t hold, old;
    sigemptyset(&hold);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&hold, sig);
    sigprocmask(SIG_BLOCK, &hold, &old);
    const int32_t rc = work();
    sigprocmask(SIG_SETMASK, &old, nullptr);
    return rc;
}

}  // namespace

int IO_TEMPFILEC(const char* target, std::string& temp) { return io_temp_beside(target, temp); }

int IO_NAMENEWC(const char* temp, const char* target) { return io_name_new(temp, target); }

bool IO_IS_TEMPNAME(std::string_view name) {
    if (name.size() != IO_TEMP_PREFIX.size() + 6 || !name.starts_with(IO_TEMP_PREFIX)) return false;
    for (const char c : name.substr(IO_TEMP_PREFIX.size()))
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

int32_t IO_REMOVE_LEFTOVERSC(const char* folder) {
    DIR* d = opendir(folder);
    if (d == nullptr) return 0;
    int32_t removed = 0;
    while (const dirent* e = readdir(d)) {
        if (!IO_IS_TEMPNAME(e->d_name)) continue;
        const std::string path = std::string(folder) + "/" + e->d_name;
        const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {}, named {};
        // Ours, and nobody writing it: a run that is writing it holds it.
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_uid == geteuid() &&
            flock(fd, LOCK_EX | LOCK_NB) == 0 && lstat(path.c_str(), &named) == 0 && named.st_dev == st.st_dev &&
            named.st_ino == st.st_ino && unlink(path.c_str()) == 0)
            ++removed;
        close(fd);
    }
    closedir(d);
    return removed;
}

int32_t IO_PLACEFILEC(const char* target, std::string_view content, int32_t& error) {
    return io_signals_held([&] { return io_place_file(target, content, error); });
}

int32_t IO_REPLACEFILEC(const char* target, std::string_view content, int32_t& error) {
    // SIGINT, SIGTERM and SIGHUP wait until the target is replaced or left
    // as it was, so an interrupted run never leaves the new file beside it.
    return io_signals_held([&] { return io_replace_file(target, content, error); });
}

bool IO_SAMEFILEC(const char* name, std::string_view content) {
    const int fd = open(name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    struct stat st;
    bool same = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<size_t>(st.st_size) == content.size();
    // Read one byte past the expected end: a file that grew since the fstat
    // is not the same.
    std::string held(content.size() + 1, '\0');
    size_t got = 0;
    if (same && io_read_full_c(fd, held.data(), held.size(), got) != 0) same = false;
    close(fd);
    return same && got == content.size() && std::string_view(held).substr(0, got) == content;
}

int32_t IO_REWRITEFILEC(const char* name, std::string_view content, int32_t& error) {
    int fd = open(name, O_WRONLY);
    if (fd < 0) {
        error = errno;
        return 1;
    }
    // The room is taken before a byte changes, so a full disk leaves the old
    // contents as they were (where the file system can reserve room).
    int err = content.empty() ? 0 : posix_fallocate(fd, 0, static_cast<off_t>(content.size()));
    if (err == EOPNOTSUPP || err == EINVAL) err = 0;
    if (err == 0) err = io_write_all(fd, content);
    if (err == 0 && ftruncate(fd, static_cast<off_t>(content.size())) != 0) err = errno;
    if (err == 0 && fsync(fd) != 0) err = errno;
    if (close(fd) != 0 && err == 0) err = errno;
    error = err;
    return err == 0 ? 0 : 1;
}

int32_t IO_DELETEFILEC(const char* name) {
    // Only a regular file: a name such as /dev/full must never be removed.
    struct stat st;
    if (lstat(name, &st) != 0 || !S_ISREG(st.st_mode)) return 1;
    return unlink(name) == 0 ? 0 : 1;
}
