// The set of pieces a cut writes, kept whole: one cut at a time per set (a
// lock file beside the pieces, held with flock, which also holds between
// processes), the files an earlier cut of the same names left found before
// anything is written and replaced only as a whole when the user agrees,
// and the text files beside the pieces created new, synced, never written
// through a link or onto another file. This file holds the program's own
// file-system calls; the pieces themselves go through fio.
//
// Sections: names of the set; the lock; the earlier set; text files; the
// folder.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/kel.h"
#include "app/kel_graphics.h"
#include "app/kel_header.h"
#include "io/io.h"

namespace {

// The set being cut: its folder ("" the working one, else with its "/"),
// the pieces' name before "_NNNN.vol", and the lock.
struct KelSet {
    std::string folder;
    std::string stem;
    int lock_fd = -1;
};
KelSet kel_set;
// The lock file's name for the end routine, which may run in a signal handler.
char kel_set_lock_name[512] = "";

// ------------------------------------------------------------ names of the set
// True when `name` is a file of the set of `stem`: stem_NNNN.vol,
// stem_NNNN.vol.info, stem_NNNN.nhdr or stem_NNNN.mhd (four digits or more), or the
// manifest stem.sha256.
// `number` is the piece's number (0 for the manifest, or one too large).
bool kel_set_member(std::string_view name, std::string_view stem, int64_t& number) {
    number = 0;
    if (name == std::string(stem) + ".sha256") return true;
    KelPieceName piece;
    if (!kel_parse_piece_name(name, piece) || piece.stem != stem) return false;
    number = piece.number;
    return piece.kind == ".vol" || piece.kind == ".vol.info" || piece.kind == ".nhdr" || piece.kind == ".mhd";
}

// What is wrong with writing in place of the existing `path` (lstat in st),
// or "" when it is a regular file that may be replaced.
std::string kel_not_replaceable(const struct stat& st, const struct stat* volume, const struct stat* info) {
    if (S_ISLNK(st.st_mode)) return "a symbolic link";
    if (S_ISFIFO(st.st_mode)) return "a FIFO";
    if (S_ISDIR(st.st_mode)) return "a folder";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device";
    if (!S_ISREG(st.st_mode)) return "not a regular file";
    if (volume != nullptr && st.st_dev == volume->st_dev && st.st_ino == volume->st_ino) return "the volume itself";
    if (info != nullptr && st.st_dev == info->st_dev && st.st_ino == info->st_ino)
        return "the volume's info file";
    return "";
}

std::string kel_errno_text(int err) { return io_error_text(err); }

// ------------------------------------------------------------ the lock
// The lock file's text: "kel_cut process PID" and a line end. A file of the
// lock's name is the program's own only with that text (or none: a run
// ended between creating and writing it), one link, the running user as
// its owner and nobody holding it.
constexpr std::string_view KEL_LOCK_TEXT = "kel_cut process ";
constexpr size_t KEL_LOCK_TEXT_MAX = 128;

bool kel_lock_text_ours(std::string_view text) {
    if (text.empty()) return true;
    if (!text.starts_with(KEL_LOCK_TEXT)) return false;
    text.remove_prefix(KEL_LOCK_TEXT.size());
    if (text.ends_with('\n')) text.remove_suffix(1);
    if (text.empty() || text.size() > 10) return false;
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The device and inode of the lock file this run made, so that it removes
// that file and never another one put under its name.
dev_t kel_lock_dev = 0;
ino_t kel_lock_ino = 0;

// Removes `path` only while it is still the file `fd` has open.
void kel_unlink_same_c(const char* path, dev_t dev, ino_t ino) {
    struct stat st {};
    if (lstat(path, &st) == 0 && st.st_dev == dev && st.st_ino == ino) unlink(path);
}

// A file already at the lock's name: EWOULDBLOCK with the holder's text in
// `holder` while a cut holds it; EAGAIN after removing a lock of ours that
// nobody holds (the caller creates it again); else KEL_LOCK_FOREIGN with
// what the file is in `holder`, or an errno. Nothing is written to it.
constexpr int KEL_LOCK_FOREIGN = -1;
int kel_lock_existing_c(const std::string& path, std::string& holder) {
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return EAGAIN;  // gone meanwhile: try again
        if (errno == ELOOP) {
            holder = "a symbolic link";
            return KEL_LOCK_FOREIGN;
        }
        return errno;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        const int err = errno;
        close(fd);
        return err;
    }
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        struct stat l {};
        holder = lstat(path.c_str(), &l) == 0 && S_ISDIR(l.st_mode) ? "a folder" : "not a regular file";
        return KEL_LOCK_FOREIGN;
    }
    char text[KEL_LOCK_TEXT_MAX + 1] = "";
    const ssize_t n = pread(fd, text, KEL_LOCK_TEXT_MAX, 0);
    const std::string_view content(text, n > 0 ? static_cast<size_t>(n) : 0);
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        close(fd);
        if (err != EWOULDBLOCK) return err;
        holder = content;
        while (!holder.empty() && (holder.back() == '\n' || holder.back() == ' ')) holder.pop_back();
        return EWOULDBLOCK;
    }
    // Nobody holds it. Ours to take over only when it is provably a lock
    // this user's kel_cut left; anything else is somebody's file.
    std::string why;
    if (st.st_nlink != 1)
        why = "a file with " + std::to_string(st.st_nlink) + " names (hard links)";
    else if (st.st_uid != geteuid())
        why = "a file of " + io_user_name(st.st_uid);
    else if (st.st_size > static_cast<off_t>(KEL_LOCK_TEXT_MAX) || !kel_lock_text_ours(content))
        why = "a file kel_cut did not write";
    if (!why.empty()) {
        close(fd);
        holder = why;
        return KEL_LOCK_FOREIGN;
    }
    struct stat named {};
    int err = EAGAIN;
    if (lstat(path.c_str(), &named) == 0 && named.st_dev == st.st_dev && named.st_ino == st.st_ino &&
        unlink(path.c_str()) != 0 && errno != ENOENT)
        err = errno;  // a disc or a share where nothing may be removed
    close(fd);
    return err;
}

// Takes the lock of the set: the file .STEM.kel_lock beside the pieces,
// created new (never opened over a file already there), locked with flock
// and given the holder's process number. Returns 0; EWOULDBLOCK with the
// holder's text in `holder`; KEL_LOCK_FOREIGN with what the file there is;
// or an errno.
int kel_lock_c(const std::string& path, std::string& holder) {
    for (int attempt = 0; attempt < 10; ++attempt) {
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno != EEXIST) return errno;
            const int err = kel_lock_existing_c(path, holder);
            if (err == EAGAIN) continue;
            return err;
        }
        struct stat st {};
        if (fstat(fd, &st) != 0 || flock(fd, LOCK_EX | LOCK_NB) != 0) {
            // Another run found it empty and unheld in the instant between
            // our creation and our lock, and took it for a leftover.
            close(fd);
            continue;
        }
        // Still the file of that name? Another run may have removed it as
        // a leftover before we held it.
        struct stat now {};
        if (lstat(path.c_str(), &now) != 0 || now.st_ino != st.st_ino || now.st_dev != st.st_dev) {
            close(fd);
            continue;
        }
        const std::string text = std::string(KEL_LOCK_TEXT) + std::to_string(getpid()) + "\n";
        if (pwrite(fd, text.data(), text.size(), 0) < 0) {
            // The lock holds all the same; only the holder's name is missing.
        }
        kel_set.lock_fd = fd;
        kel_lock_dev = st.st_dev;
        kel_lock_ino = st.st_ino;
        return 0;
    }
    return EAGAIN;
}

void kel_unlock_c() {
    if (kel_set.lock_fd < 0) return;
    kel_unlink_same_c(kel_set_lock_name, kel_lock_dev, kel_lock_ino);
    close(kel_set.lock_fd);
    kel_set.lock_fd = -1;
    kel_set_lock_name[0] = '\0';
}

}  // namespace

// ------------------------------------------------------------ the set
bool kel_parse_piece_name(std::string_view name, KelPieceName& piece) {
    piece = KelPieceName{};
    const size_t under = name.rfind('_');
    if (under == std::string_view::npos) return false;
    const std::string_view rest = name.substr(under + 1);
    const size_t digits = std::min(rest.find_first_not_of("0123456789"), rest.size());
    if (digits < 4) return false;
    piece.stem = name.substr(0, under);
    piece.digits = rest.substr(0, digits);
    piece.kind = rest.substr(digits);
    if (digits <= KEL_PIECE_DIGITS_MAX) {
        int64_t number = 0;
        for (const char c : piece.digits) number = number * 10 + (c - '0');
        if (number >= 1 && number <= INT32_MAX) piece.number = number;
    }
    return true;
}

bool kel_is_set_name(std::string_view name, std::string_view stem) {
    int64_t number = 0;
    return kel_set_member(name, stem, number);
}

std::string kel_set_pattern(const std::string& base) { return base + "_*.vol"; }

void KEL_SET_LOCK(const std::string& base, bool reading, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine KEL_SET_LOCK V1.0 ";
    if (st_bad_entry(status, ID)) return;
    Text<256> folder;
    IO_DIRPATH(base, folder, status);
    kel_set.folder = base.starts_with(folder.str()) ? folder.str() : std::string();
    kel_set.stem = base.substr(kel_set.folder.size());

    // One cut at a time per set. A resumed cut that the window's question
    // started holds the lock already.
    const std::string lock = kel_set.folder + "." + kel_set.stem + ".kel_lock";
    if (kel_set.lock_fd >= 0 && lock == kel_set_lock_name) return;
    std::string holder;
    const int err = kel_lock_c(lock, holder);
    if (err == EWOULDBLOCK) {
        // The holder's text comes from a file anyone may have written.
        IO_WRITE("ERROR: Another cut of these sub-volumes is running (" +
                     (holder.empty() ? std::string("kel_cut") : io_printable(holder)) + "): " +
                     kel_set_pattern(base),
                 status);
        IO_WRITE("       Lock file = " + lock, status);
        st_fail(status, ID, KEL_BASE, ST_OPEN_FAILED);
        return;
    }
    if (err == KEL_LOCK_FOREIGN) {
        IO_WRITE("ERROR: The lock file " + io_printable(lock) + " is " + holder +
                     "; kel_cut neither writes nor removes it",
                 status);
        IO_WRITE("       Nothing was done. Move or remove it if it is not needed", status);
        st_fail(status, ID, KEL_BASE, ST_OPEN_FAILED);
        return;
    }
    // Where nobody may create files, nobody cuts either: a reader goes on.
    if (err != 0 && reading && (err == EROFS || err == EACCES || err == EPERM)) return;
    if (err != 0) {
        IO_WRITE("ERROR: Problem creating the lock file " + lock, status);
        IO_WRITE("       " + kel_errno_text(err), status);
        st_fail(status, ID, KEL_BASE, ST_OPEN_FAILED);
        return;
    }
    kel_set_lock_name[0] = '\0';
    if (lock.size() < sizeof kel_set_lock_name) std::memcpy(kel_set_lock_name, lock.c_str(), lock.size() + 1);
    // Temporary files a killed run left beside the pieces would go onto the
    // disc with them.
    if (!reading) kel_remove_leftovers(kel_set.folder, status);
}

void kel_remove_leftovers(const std::string& folder, int32_t& status) {
    const int32_t removed = IO_REMOVE_LEFTOVERSC(folder.empty() ? "." : folder.c_str());
    if (removed > 0)
        IO_WRITE("INFO: Removed " + std::to_string(removed) + " temporary " + (removed == 1 ? "file" : "files") +
                     " an interrupted run left in " + (folder.empty() ? std::string(".") : folder),
                 status);
}

namespace {

// RESUME was the answer to the window's question about an earlier set.
bool kel_resume_chosen = false;

// Under the set's lock: refuses names of the set kel_cut may not replace,
// and removes the files an earlier cut left, except those of pieces 1 to
// `keep` (a resumed cut); with `keep` 0 only after YES in the window or with
// --replace headless.
void kel_set_clear(const std::string& file_name, const std::string& base, int32_t keep, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine KEL_SET_BEGIN V1.0 ";
    if (st_bad_entry(status, ID)) return;

    // The files of the set already there, and those kel_cut may not replace.
    struct stat volume {}, info {};
    const bool have_volume = stat(file_name.c_str(), &volume) == 0;
    const bool have_info = stat((file_name + ".info").c_str(), &info) == 0;
    std::vector<std::string> earlier;
    std::vector<std::pair<std::string, std::string>> refused;
    DIR* d = opendir(kel_set.folder.empty() ? "." : kel_set.folder.c_str());
    if (d == nullptr) {
        const int e = errno;
        kel_unlock_c();
        IO_WRITE("ERROR: Problem reading the folder of the sub-volumes " +
                     (kel_set.folder.empty() ? std::string(".") : kel_set.folder),
                 status);
        IO_WRITE("       " + kel_errno_text(e), status);
        st_fail(status, ID, KEL_BASE, ST_OPEN_FAILED);
        return;
    }
    // In a shared folder (sticky, as /tmp) names of the set that another
    // user made are theirs, never adopted or removed.
    struct stat folder {};
    const bool shared = stat(kel_set.folder.empty() ? "." : kel_set.folder.c_str(), &folder) == 0 &&
                        (folder.st_mode & S_ISVTX) != 0;
    while (const dirent* e = readdir(d)) {
        int64_t number = 0;
        if (!kel_set_member(e->d_name, kel_set.stem, number)) continue;
        if (number >= 1 && number <= keep) continue;
        const std::string path = kel_set.folder + e->d_name;
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0) continue;
        std::string why = kel_not_replaceable(st, have_volume ? &volume : nullptr, have_info ? &info : nullptr);
        if (why.empty() && shared && st.st_uid != geteuid())
            why = "a file of " + io_user_name(st.st_uid) + " in a shared folder";
        if (why.empty())
            earlier.push_back(path);
        else
            refused.emplace_back(path, why);
    }
    closedir(d);
    std::sort(earlier.begin(), earlier.end());
    std::sort(refused.begin(), refused.end());
    if (!refused.empty()) {
        for (const auto& [path, why] : refused)
            IO_WRITE("ERROR: " + kel_file_label(path) + " is " + why + "; kel_cut writes no sub-volume in its place",
                     status);
        IO_WRITE("       Nothing was written. Move or remove it, or cut the volume under another name", status);
        kel_unlock_c();
        st_fail(status, ID, KEL_BASE, ST_OPEN_FAILED);
        return;
    }
    if (earlier.empty()) return;

    // An earlier set: replaced as a whole, or nothing is cut.
    const std::string count = std::to_string(earlier.size()) + (earlier.size() == 1 ? " file" : " files");
    // A resumed cut writes the rest of the set again without a question.
    const bool ask = !KEL_DB_OUTPUT.RESUME;
    if (ask && KEL_DB_RUN.WINDOW) {
        // A stopped cut of this volume with these slices (its pieces'
        // records say so) may be resumed instead.
        int32_t pieces = 0;
        const int32_t complete = kel_earlier_complete(base, KEL_DB_SET.id, pieces);
        const bool stopped = complete > 0 && pieces == KEL_DB_SET.pieces && complete < pieces;
        int32_t answer = KEL_REPLACE_NO;
        kel_ask_replace(static_cast<int32_t>(earlier.size()), earlier.front(), stopped ? complete : 0, answer,
                        status);
        if (status == ST_GOOD_STATUS && answer == KEL_REPLACE_RESUME) {
            kel_resume_chosen = true;  // the caller resumes under this lock
            return;
        }
        if (status == ST_GOOD_STATUS && answer == KEL_REPLACE_NO) {
            IO_WRITE("INFO: The earlier sub-volumes are kept (" + count + "); nothing was cut", status);
            status = ST_USER_ESCAPE;
        }
        if (status != ST_GOOD_STATUS) {
            kel_unlock_c();
            return;
        }
    } else if (ask && !KEL_DB_OUTPUT.REPLACE) {
        IO_WRITE("ERROR: An earlier cut left " + count + " of these sub-volumes: " + kel_set_pattern(base), status);
        const size_t shown = std::min<size_t>(earlier.size(), 5);
        for (size_t i = 0; i < shown; ++i) IO_WRITE("       " + earlier[i], status);
        if (shown < earlier.size()) IO_WRITE("       and " + std::to_string(earlier.size() - shown) + " more", status);
        IO_WRITE("       Nothing was written. Give --replace to replace the whole earlier set", status);
        kel_unlock_c();
        st_fail(status, ID, KEL_BASE, ST_OPEN_FAILED);
        return;
    }
    for (const std::string& path : earlier) {
        if (unlink(path.c_str()) != 0 && errno != ENOENT) {
            const int e = errno;
            IO_WRITE("ERROR: Problem removing the earlier sub-volume file " + kel_file_label(path) + " (" +
                         kel_errno_text(e) + ")",
                     status);
            kel_unlock_c();
            st_fail(status, ID, KEL_BASE, ST_WRITE_FAILED);
            return;
        }
    }
    if (KEL_DB_OUTPUT.RESUME)
        IO_WRITE("INFO: The rest of the earlier cut was removed: " + count, status);
    else
        IO_WRITE("INFO: The earlier sub-volumes were replaced: " + count + " removed", status);
}

}  // namespace

void KEL_SET_BEGIN(const std::string& file_name, const std::string& base, int32_t& status) {
    kel_resume_chosen = false;
    KEL_SET_LOCK(base, false, status);
    kel_set_clear(file_name, base, 0, status);
}

bool kel_set_resume_chosen() {
    const bool chosen = kel_resume_chosen;
    kel_resume_chosen = false;
    return chosen;
}

void KEL_SET_RESUME(const std::string& file_name, const std::string& base, int32_t keep, int32_t& status) {
    kel_set_clear(file_name, base, keep, status);
}

void KEL_SET_END(int32_t& status) {
    static constexpr std::string_view ID = "Subroutine KEL_SET_END V1.0 ";
    if (kel_set.lock_fd < 0) return;
    // The new names reach the disk with their folder.
    if (status == ST_GOOD_STATUS) {
        const int err = kel_sync_folder_c(kel_set.folder);
        if (err != 0) {
            IO_WRITE("ERROR: Problem writing the folder of the sub-volumes " +
                         (kel_set.folder.empty() ? std::string(".") : kel_set.folder),
                     status);
            IO_WRITE("       " + kel_errno_text(err), status);
            st_fail(status, ID, KEL_BASE, ST_WRITE_FAILED);
        }
    }
    kel_unlock_c();
}

void kel_set_abandon_c() {
    if (kel_set_lock_name[0] != '\0') kel_unlink_same_c(kel_set_lock_name, kel_lock_dev, kel_lock_ino);
}

// ------------------------------------------------------------ text files
bool kel_read_text_c(const std::string& path, std::string& text, int& err) {
    text.clear();
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        err = errno;
        return false;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > (1 << 24)) {
        err = S_ISREG(st.st_mode) ? EFBIG : IO_ERR_NOT_REGULAR;
        close(fd);
        return false;
    }
    char buffer[65536];
    for (;;) {
        size_t got = 0;
        const int e = io_read_full_c(fd, buffer, sizeof buffer, got);
        text.append(buffer, got);
        if (e != 0) {
            err = e;
            close(fd);
            return false;
        }
        if (got < sizeof buffer) break;  // the end of the file
    }
    close(fd);
    return true;
}

bool kel_read_head_c(const std::string& path, int64_t max_bytes, std::string& text, int64_t& size, int& err) {
    text.clear();
    size = 0;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        err = errno;
        return false;
    }
    struct stat st {};
    const bool seen = fstat(fd, &st) == 0;
    if (!seen || !S_ISREG(st.st_mode)) {
        err = seen ? IO_ERR_NOT_REGULAR : errno;
        close(fd);
        return false;
    }
    size = st.st_size;
    const int64_t want = std::min<int64_t>(max_bytes, size);
    text.resize(static_cast<size_t>(std::max<int64_t>(want, 0)));
    size_t got = 0;
    const int e = io_read_full_c(fd, text.data(), text.size(), got);
    text.resize(got);
    close(fd);
    if (e != 0) {
        err = e;
        return false;
    }
    return true;
}

std::string kel_name_holder(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return "nothing now (" + io_error_text(errno) + ")";
    const std::string kind = S_ISLNK(st.st_mode)    ? "a symbolic link"
                             : S_ISDIR(st.st_mode)  ? "a folder"
                             : S_ISFIFO(st.st_mode) ? "a FIFO"
                             : S_ISREG(st.st_mode)  ? "a file"
                                                    : "a special file";
    return kind + " of " + io_user_name(st.st_uid);
}

std::string kel_volume_kind(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return "";
    return S_ISDIR(st.st_mode)    ? "a folder"
           : S_ISFIFO(st.st_mode) ? "a FIFO"
           : S_ISSOCK(st.st_mode) ? "a socket"
           : S_ISCHR(st.st_mode)  ? "a character device"
           : S_ISBLK(st.st_mode)  ? "a block device"
                                  : "not a regular file";
}

int kel_volume_readable_c(const std::string& path) {
    // Non-blocking, so a FIFO in the file list is refused, not waited on.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno;
    struct stat st {};
    const int error = fstat(fd, &st) != 0 ? errno
                      : S_ISDIR(st.st_mode) ? EISDIR
                      : !S_ISREG(st.st_mode) ? IO_ERR_NOT_REGULAR
                                             : 0;
    close(fd);
    return error;
}

int kel_create_text_c(const std::string& path, const std::string& content) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    int err = io_write_full_c(fd, content.data(), content.size());
    if (err == 0 && fdatasync(fd) != 0) err = errno;
    if (close(fd) != 0 && err == 0) err = errno;
    if (err != 0) unlink(path.c_str());
    return err;
}

bool kel_header_replaceable(const std::string& header, const std::string& file_name, std::string& why) {
    struct stat st {}, volume {}, info {};
    why.clear();
    if (lstat(header.c_str(), &st) != 0) return true;  // none there
    const bool have_volume = stat(file_name.c_str(), &volume) == 0;
    const bool have_info = stat((file_name + ".info").c_str(), &info) == 0;
    why = kel_not_replaceable(st, have_volume ? &volume : nullptr, have_info ? &info : nullptr);
    if (!why.empty()) return false;
    // Somebody else's file, or one with another name too, is never ours to
    // replace, whatever it holds.
    if (st.st_uid != geteuid()) why = "a file of " + io_user_name(st.st_uid);
    else if (st.st_nlink != 1) why = "a file with " + std::to_string(st.st_nlink) + " names (hard links)";
    if (!why.empty()) return false;
    // An empty header of the user's own is what a run killed while it wrote
    // one left: nothing in it is lost.
    if (st.st_size == 0) return true;
    // A header kel_cut wrote for this volume: only its own lines, naming
    // the volume as its data file. Anything else is the user's.
    const int fd = open(header.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    std::string text;
    if (fd >= 0) {
        char buffer[4096];
        size_t got = 0;
        if (io_read_full_c(fd, buffer, sizeof buffer, got) == 0) text.assign(buffer, got);
        close(fd);
    }
    Text<256> data_name;
    int32_t status = ST_GOOD_STATUS;
    IO_NODIRPATH(file_name, data_name, status);
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    bool ours = !lines.empty() && lines[0] == "NRRD0004" && text.size() < 4096;
    bool names_volume = false;
    static constexpr std::string_view keys[] = {"type: ", "dimension: ", "sizes: ", "endian: ", "encoding: "};
    for (size_t i = 1; ours && i < lines.size(); ++i) {
        const std::string& l = lines[i];
        if (l == "data file: " + data_name.str() || l == "data file: " + text_used(data_name.view())) {
            names_volume = true;
        } else if (l == "data file: LIST 3" && i + 1 < lines.size() && lines[i + 1] == data_name.str()) {
            names_volume = true;
            ++i;
        } else if (!std::any_of(std::begin(keys), std::end(keys), [&](std::string_view k) { return l.starts_with(k); })) {
            ours = false;
        }
    }
    if (ours && names_volume) return true;
    why = "a file kel_cut did not write";
    return false;
}

// ------------------------------------------------------------ the set's record
namespace {

// FNV-1a, 64 bits, over `n` bytes, going on from `hash`.
uint64_t kel_fnv(uint64_t hash, const void* bytes, size_t n) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < n; ++i) hash = (hash ^ p[i]) * 0x100000001b3ULL;
    return hash;
}

// Two hashes of the cut's figures and of up to 64 KiB at the start of up to
// 16 slices spread over the volume: 32 hexadecimal digits.
std::string kel_set_identity_c(const KelVolume& volume, int32_t slices) {
    const int32_t slice_bytes = kel_slice_bytes(volume), num_z = volume.num_z;
    const std::string& file_name = volume.file;
    uint64_t a = 0xcbf29ce484222325ULL, b = 0x84222325cbf29ce4ULL;
    const int64_t figures[] = {slice_bytes, num_z, slices};
    a = kel_fnv(a, figures, sizeof figures);
    b = kel_fnv(b, figures, sizeof figures);
    const int fd = open(file_name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        struct stat st {};
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
            const int64_t size = st.st_size;
            a = kel_fnv(a, &size, sizeof size);
            std::vector<unsigned char> sample(std::min<size_t>(65536, static_cast<size_t>(slice_bytes)));
            const int32_t samples = std::min<int32_t>(16, num_z);
            for (int32_t i = 0; i < samples; ++i) {
                const int64_t slice = samples == 1 ? 0 : static_cast<int64_t>(num_z - 1) * i / (samples - 1);
                size_t n = 0;
                io_pread_full_c(fd, sample.data(), sample.size(), static_cast<off_t>(volume.offset + slice * slice_bytes),
                                n);
                if (n == 0) break;
                a = kel_fnv(a, sample.data(), static_cast<size_t>(n));
                b = kel_fnv(b ^ static_cast<uint64_t>(slice), sample.data(), static_cast<size_t>(n));
            }
        }
        close(fd);
    }
    char hex[40];
    std::snprintf(hex, sizeof hex, "%016llx%016llx", static_cast<unsigned long long>(a),
                  static_cast<unsigned long long>(b));
    return hex;
}

}  // namespace

void kel_set_describe(const KelVolume& volume, int32_t slices, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine KEL_SET_DESCRIBE V1.0 ";
    KEL_DB_SET = KelDbSet{};
    if (st_bad_entry(status, ID)) return;
    const int32_t slice_bytes = kel_slice_bytes(volume), num_z = volume.num_z;
    if (slice_bytes < 1 || slices < 1 || num_z < 1) {
        st_fail(status, ID, KEL_BASE, ST_INT_RANGE1);
        return;
    }
    KelDbSet& set = KEL_DB_SET;
    set.pieces = static_cast<int32_t>((static_cast<int64_t>(num_z) + slices - 1) / slices);
    set.slices = slices;
    set.num_z = num_z;
    set.bytes = static_cast<int64_t>(slice_bytes) * num_z;
    set.id = kel_set_identity_c(volume, slices);
    kel_set_piece_digits(set.pieces);
    set.extra = volume.extra;
}

namespace {

// The records of the pieces of `base` there now: each piece file (a regular
// file) whose info file or header beside it carries a record of its own
// number.
std::vector<KelPieceRecord> kel_found_records(const std::string& base) {
    std::vector<KelPieceRecord> found;
    Text<256> folder_text;
    int32_t status = ST_GOOD_STATUS;
    IO_DIRPATH(base, folder_text, status);
    const std::string folder = base.starts_with(folder_text.str()) ? folder_text.str() : std::string();
    const std::string stem = base.substr(folder.size());
    DIR* d = opendir(folder.empty() ? "." : folder.c_str());
    if (d == nullptr) return found;
    while (const dirent* e = readdir(d)) {
        const std::string_view name = e->d_name;
        int64_t number = 0;
        if (!name.ends_with(".vol") || !kel_set_member(name, stem, number) || number < 1) continue;
        const std::string piece = folder + std::string(name);
        struct stat st {};
        if (lstat(piece.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        KelPieceRecord record;
        if (kel_piece_record(piece, record, status) && record.piece == number) found.push_back(record);
    }
    closedir(d);
    return found;
}

}  // namespace

int32_t kel_earlier_complete(const std::string& base, const std::string& id, int32_t& pieces) {
    pieces = 0;
    int32_t complete = 0;
    for (const KelPieceRecord& r : kel_found_records(base)) {
        if (r.id != id) continue;
        pieces = static_cast<int32_t>(std::clamp<int64_t>(r.pieces, 0, INT32_MAX));
        ++complete;
    }
    return complete;
}

int32_t kel_earlier_slices(const KelVolume& volume, const std::string& base) {
    const int32_t slice_bytes = kel_slice_bytes(volume), num_z = volume.num_z;
    if (slice_bytes < 1 || num_z < 1) return 0;
    const std::vector<KelPieceRecord> found = kel_found_records(base);
    // Each set found is judged once, whatever its number of pieces.
    std::vector<std::string> judged;
    for (const KelPieceRecord& r : found) {
        if (std::find(judged.begin(), judged.end(), r.id) != judged.end()) continue;
        judged.push_back(r.id);
        // Its slices per piece: those of a piece before the last, or what the
        // pieces before the last one took.
        if (r.num_z != num_z || r.pieces < 2 || r.piece > r.pieces) continue;
        const int64_t slices = r.piece < r.pieces ? r.last - r.first + 1 : (r.first - 1) / (r.piece - 1);
        if (slices < 1 || slices > num_z || (num_z + slices - 1) / slices != r.pieces) continue;
        // The same volume's data and slices give the same identity.
        if (kel_set_identity_c(volume, static_cast<int32_t>(slices)) != r.id) continue;
        const auto complete = std::count_if(found.begin(), found.end(), [&](const KelPieceRecord& o) {
            return o.id == r.id;
        });
        return complete < r.pieces ? static_cast<int32_t>(slices) : 0;
    }
    return 0;
}

// ------------------------------------------------------------ the folder
int kel_sync_folder_c(const std::string& folder) {
    const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    int err = fsync(fd) != 0 ? errno : 0;
    // Some file systems cannot sync a folder; their names are written with it.
    if (err == EINVAL || err == EROFS) err = 0;
    close(fd);
    return err;
}
