// Raw binary file slots: FIO_FILEOPEN checks its arguments under the status
// convention; the platform routines (names ending in C) hold every stream
// call and report by return codes; a system failure leaves its error number
// for FIO_FILE_ERRORC, and the caller names the file and the reason. The two
// warnings of the read go through the console, after any status line.
//
// Every call that moves, flushes, syncs, cuts back or closes the slots' bytes goes through the
// table fio_syscalls, which tests replace to fail a call as a system would.
//
// Sections: slots and settings; stream transfers; open; close; read and
// write; copy between the slots.
#include "fio/fio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "io/console.h"
#include "io/paths.h"
#include "io/status.h"
#include "io/text.h"

std::FILE* io_file_in = nullptr;
int32_t io_file_in_open = 0;
int32_t io_file_in_id = -1;
std::FILE* io_file_out = nullptr;
int32_t io_file_out_open = 0;
int32_t io_file_out_id = -1;
int32_t io_file_in_eof = 0;

constexpr FioSyscalls FIO_SYSTEM_CALLS = {
    .fread = &::fread,
    .fwrite = &::fwrite,
    .fflush = &::fflush,
    .fdatasync = &::fdatasync,
    .copy_file_range = &::copy_file_range,
    .pread = &::pread,
    .ftruncate = &::ftruncate,
    .fclose = &::fclose,
};
FioSyscalls fio_syscalls = FIO_SYSTEM_CALLS;

namespace {

// System error number of the last failure of a slot (0: none, or a short
// read that met the end of the file); taken from the failing call itself.
int fio_error = 0;
// First system error number of a buffered write of the output slot that
// failed since it was opened: the close reports it.
int fio_out_error = 0;

constexpr int32_t FIO_IN_ID = 1;
constexpr int32_t FIO_OUT_ID = 2;

// False once the kernel refused to copy between the open files: later
// copies between them read and write. Opening either slot asks again.
bool fio_kernel_copies = true;

// Transfer buffer of the read/write path of FIO_FILECOPYC: allocated at its
// first use, kept while a slot is open.
std::unique_ptr<unsigned char[]> fio_buffer;
size_t fio_buffer_size = 0;

// Kernel copies asked for but not yet made: consecutive copies between the
// same two files are gathered into one copy_file_range run of up to
// FIO_GATHER_LIMIT bytes, made before any other use of the slots. Where the
// kernel shares blocks, one call per slice costs more than the sharing
// itself (about 20 microseconds a call on XFS); a run costs one call.
struct FioGather {
    off_t in_pos = 0;   // where the run starts in each file
    off_t out_pos = 0;
    int64_t bytes = 0;  // bytes in the run; 0 nothing pending
    int32_t unit = 0;   // bytes of one copy call of the run
    bool proven = false;  // the kernel has copied between the open files
    int error = 0;        // errno of a run that failed, for the next output routine to report
    bool read_failed = false;  // that run could not read the input (else: the output failed)
    bool eof = false;          // ... because the input ended before it (it shrank)
    int32_t lost = 0;     // copies of that run not made, the failing one included
    int32_t partial = 0;  // bytes of the failing copy read before the failure
};
FioGather fio_gather;
// What the slots hold, measured at their open: regular files (which the
// kernel may copy between), and the input's size (measured again when a
// copy would go past it).
bool fio_in_regular = false, fio_out_regular = false;
off_t fio_in_size = 0;
constexpr int64_t FIO_GATHER_LIMIT = int64_t{64} << 20;
bool fio_flush_gathered();
int32_t fio_lost = 0;  // FIO_FILE_LOSTC

// ------------------------------------------------------------ stream transfers
// Reads n bytes of the input stream into buf; returns the count and tells
// in io_file_in_eof whether a short count is the end of the file.
size_t fio_read_stream(unsigned char* buf, size_t n) {
    errno = 0;
    const size_t got = fio_syscalls.fread(buf, 1, n, io_file_in);
    const int err = errno;
    io_file_in_eof = got < n && std::feof(io_file_in) ? 1 : 0;
    if (got < n) fio_error = io_file_in_eof ? 0 : (err == 0 ? EIO : err);
    return got;
}

// Writes n bytes of buf to the output stream; returns the count, and in err
// the system error number when it falls short.
size_t fio_write_stream(const unsigned char* buf, size_t n, int& err) {
    errno = 0;
    const size_t put = fio_syscalls.fwrite(buf, 1, n, io_file_out);
    err = put == n ? 0 : (errno == 0 ? EIO : errno);
    // The first failure's reason is kept for the close, which may see only
    // the stream's error flag.
    if (err != 0 && fio_out_error == 0) fio_out_error = err;
    return put;
}

void fio_message(const std::string& line) {
    int32_t status = ST_GOOD_STATUS;
    IO_WRITE(line, status);
}

void fio_short_read_message(int32_t got, int32_t want) {
    fio_message("WARNING: " + std::to_string(got) + " bytes input instead of " + std::to_string(want) +
                " requested");
}

// A write failure: its reason is kept for the caller, who names the file.
void fio_write_failed(int err) { fio_error = err != 0 ? err : EIO; }

// Reports a gathered run that failed, once, as the same failure slice by
// slice would be: a short read (the warning, the reason, FIO_FILE_LOSTC) or
// a failed write. 0 when no run failed.
int32_t fio_gathered_failure() {
    FioGather& g = fio_gather;
    if (g.error == 0) return 0;
    const int err = g.error;
    const bool read_failed = g.read_failed, eof = g.eof;
    g.error = 0;
    g.read_failed = g.eof = false;
    if (!read_failed) {
        fio_write_failed(err);
        return FIO_SYSTEM_FAILED;
    }
    io_file_in_eof = eof ? 1 : 0;
    fio_error = eof ? 0 : err;
    fio_lost = g.lost;
    fio_short_read_message(g.partial, g.unit);
    return FIO_SHORT_READ;
}

// Makes the copies gathered so far, before another use of the output, and
// reports a run that failed (0 when none did).
int32_t fio_make_gathered() {
    fio_lost = 0;
    fio_flush_gathered();
    return fio_gathered_failure();
}

// Applies a byte-swap code to the complete units among the first n bytes.
void fio_swap(unsigned char* p, int32_t n, int32_t byte_swap) {
    if (byte_swap == FIO_SWAP_2) {
        for (int32_t i = 0; i + 2 <= n; i += 2) std::swap(p[i], p[i + 1]);
    } else if (byte_swap == FIO_SWAP_4) {
        for (int32_t i = 0; i + 4 <= n; i += 4) {
            std::swap(p[i], p[i + 3]);
            std::swap(p[i + 1], p[i + 2]);
        }
    }
}

// Puts the stream just opened into the input or the output slot. What the
// file is, and whether the kernel will copy, belongs to the pair of files
// now open: it is measured again, and the kernel asked again.
void fio_take_slot(std::FILE* f, bool input) {
    struct stat st {};
    const bool regular = fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode);
    if (input) {
        fio_in_regular = regular;
        fio_in_size = regular ? st.st_size : 0;
        io_file_in = f;
        io_file_in_open = 1;
        io_file_in_id = FIO_IN_ID;
    } else {
        fio_out_regular = regular;
        fio_out_error = 0;
        io_file_out = f;
        io_file_out_open = 1;
        io_file_out_id = FIO_OUT_ID;
    }
    fio_kernel_copies = true;
    fio_gather.proven = false;
}

// True when the input slot is open; else the warning, and retstat 2.
bool fio_input_ready(int32_t& retstat) {
    if (io_file_in_open) return true;
    fio_message("WARNING: Input file is not open");
    retstat = FIO_SLOT_STATE;
    return false;
}

// True when file_id names the open output slot; else retstat says why.
bool fio_output_ready(int32_t file_id, int32_t& retstat) {
    if (file_id != io_file_out_id) {
        retstat = FIO_BAD_REQUEST;
        return false;
    }
    if (!io_file_out_open) {
        retstat = FIO_SLOT_STATE;
        return false;
    }
    return true;
}

}  // namespace

void FIO_FILEOPEN(std::string_view file_name, std::string_view mode, int32_t& retstat, int32_t& file_id,
                  int32_t& status) {
    static constexpr std::string_view ID = "Subroutine FIO_FILEOPEN V0.3 ";
    if (st_bad_entry(status, ID)) return;
    const int32_t len = SLEN(file_name);
    if (len == 0) {
        st_fail(status, ID, FIO_BASE, ST_BAD_CHAR1);
        return;
    }
    const std::string_view m = mode.substr(0, static_cast<size_t>(SLEN(mode)));
    int32_t code = 0;
    if (m == "READ")
        code = FIO_MODE_READ;
    else if (m == "WRITE")
        code = FIO_MODE_WRITE;
    else if (m == "READ_ASCII")
        code = FIO_MODE_READ_ASCII;
    else if (m == "WRITE_ASCII")
        code = FIO_MODE_WRITE_ASCII;
    else {
        st_fail(status, ID, FIO_BASE, ST_INT_RANGE1);
        return;
    }
    // A longer name cut to fit would silently name another file: refuse it
    // as a file that cannot be opened.
    if (len > FIO_NAME_LENGTH - 1) {
        retstat = FIO_SYSTEM_FAILED;
        return;
    }
    char name[FIO_NAME_LENGTH];
    std::memset(name, ' ', sizeof name);
    std::memcpy(name, file_name.data(), static_cast<size_t>(len));
    name[len] = '\0';
    FIO_FILEOPENC(name, FIO_NAME_LENGTH, code, retstat, file_id);
}

void FIO_FILEOPENC(const char* name, int32_t /*name_length*/, int32_t mode_code, int32_t& retstat,
                   int32_t& file_id) {
    if (mode_code < FIO_MODE_READ || mode_code > FIO_MODE_WRITE_ASCII) {
        retstat = FIO_BAD_REQUEST;
        return;
    }
    const bool input = mode_code == FIO_MODE_READ || mode_code == FIO_MODE_READ_ASCII;
    if ((input && io_file_in_open) || (!input && io_file_out_open)) {
        retstat = FIO_SLOT_STATE;
        return;
    }
    static const char* const stream_modes[] = {"rb", "wb", "r", "w"};
    errno = 0;
    std::FILE* f = nullptr;
    if (input) {
        // Never waits in open: a FIFO without a writer opens at once (and
        // reads as empty); reads then wait as usual.
        const int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        const int flags = fd >= 0 ? fcntl(fd, F_GETFL) : -1;
        if (flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0) f = fdopen(fd, stream_modes[mode_code - 1]);
        if (f == nullptr && fd >= 0) {
            const int err = errno;
            close(fd);
            errno = err;
        }
    } else {
        f = std::fopen(name, stream_modes[mode_code - 1]);
    }
    if (f == nullptr) {
        fio_error = errno != 0 ? errno : EIO;
        retstat = FIO_SYSTEM_FAILED;
        return;
    }
    fio_take_slot(f, input);
    file_id = input ? FIO_IN_ID : FIO_OUT_ID;
    retstat = 0;
}

void FIO_FILECREATEC(const char* name, int32_t& retstat, int32_t& file_id) {
    if (io_file_out_open) {
        retstat = FIO_SLOT_STATE;
        return;
    }
    // A new regular file or nothing: an existing name (a file, a link, a
    // FIFO, a device) is refused by the kernel without being opened.
    const int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    std::FILE* f = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (f == nullptr) {
        fio_error = errno != 0 ? errno : EIO;
        if (fd >= 0) {
            close(fd);
            unlink(name);
        }
        retstat = FIO_SYSTEM_FAILED;
        return;
    }
    fio_take_slot(f, false);
    file_id = FIO_OUT_ID;
    retstat = 0;
}

void FIO_FILESYNCC(int32_t file_id, int32_t& retstat) {
    if (!fio_output_ready(file_id, retstat)) return;
    // A run that could not read the input leaves the copies before the
    // failure in the output: those are synced, and the short read reported.
    const int32_t run = fio_make_gathered();
    if (run != 0 && run != FIO_SHORT_READ) {
        retstat = run;
        return;
    }
    // A write out of the stream's buffer that failed earlier left only the
    // error flag; its reason was kept when it happened.
    int err = 0;
    errno = 0;
    if (fio_syscalls.fflush(io_file_out) != 0 || std::ferror(io_file_out) != 0)
        err = fio_out_error != 0 ? fio_out_error : errno != 0 ? errno : EIO;
    else if (fio_syscalls.fdatasync(fileno(io_file_out)) != 0)
        err = errno;
    if (err != 0) {
        fio_write_failed(err);
        retstat = FIO_SYSTEM_FAILED;
        return;
    }
    retstat = run;
}

void FIO_FILECLOSEC(int32_t file_id, int32_t& retstat) {
    std::FILE** stream = nullptr;
    int32_t* open = nullptr;
    if (file_id == io_file_in_id) {
        stream = &io_file_in;
        open = &io_file_in_open;
    } else if (file_id == io_file_out_id) {
        stream = &io_file_out;
        open = &io_file_out_open;
    } else {
        retstat = FIO_BAD_REQUEST;
        return;
    }
    if (!*open) {
        retstat = FIO_SLOT_STATE;
        return;
    }
    // Copies still gathered are made while both files are open; a run that
    // failed is reported by the close of the output.
    int32_t run = 0;
    if (stream == &io_file_out)
        run = fio_make_gathered();
    else
        fio_flush_gathered();
    fio_gather.proven = false;
    // Buffered output is written by the close, or earlier by any flush of all
    // streams, which only leaves the error flag behind: either failure (disk
    // full) means data was lost, which the caller must learn.
    const int copy_error = run == FIO_SYSTEM_FAILED ? fio_error : 0;
    const bool had_error = stream == &io_file_out && std::ferror(*stream) != 0;
    errno = 0;
    const bool close_failed = fio_syscalls.fclose(*stream) != 0;
    const int close_errno = errno != 0 ? errno : EIO;
    // The reason of the first failure: a run of gathered copies, an earlier
    // write out of the stream's buffer, or the close itself.
    const int err = copy_error != 0 ? copy_error
                    : had_error     ? (fio_out_error != 0 ? fio_out_error : close_failed ? close_errno : EIO)
                                    : close_errno;
    *stream = nullptr;
    *open = 0;
    if (!io_file_in_open && !io_file_out_open) {
        fio_buffer.reset();
        fio_buffer_size = 0;
    }
    if (close_failed || had_error || copy_error != 0) {
        fio_write_failed(err);
        retstat = FIO_SYSTEM_FAILED;
        return;
    }
    // 0, or the short read of a run: the output holds the copies before it.
    retstat = run;
}

void FIO_FILEREADC(int32_t file_id, int32_t buffer_size, int32_t num_bytes, int32_t byte_swap, int32_t& retstat,
                   int32_t& num_read, void* buffer) {
    if (num_bytes > buffer_size || num_bytes < 0 || file_id != io_file_in_id) {
        retstat = FIO_BAD_REQUEST;
        return;
    }
    if (!fio_input_ready(retstat)) return;
    fio_flush_gathered();
    const size_t got = fio_read_stream(static_cast<unsigned char*>(buffer), static_cast<size_t>(num_bytes));
    num_read = static_cast<int32_t>(got);
    if (num_read == num_bytes) {
        retstat = 0;
    } else {
        fio_short_read_message(num_read, num_bytes);
        retstat = FIO_SHORT_READ;
    }
    fio_swap(static_cast<unsigned char*>(buffer), num_read, byte_swap);
}

void FIO_FILEWRITEC(int32_t file_id, int32_t buffer_size, int32_t num_bytes, int32_t byte_swap, void* buffer,
                    int32_t& retstat, int32_t& num_written) {
    if (num_bytes > buffer_size || num_bytes < 0) {
        retstat = FIO_BAD_REQUEST;
        return;
    }
    fio_swap(static_cast<unsigned char*>(buffer), num_bytes, byte_swap);
    if (!fio_output_ready(file_id, retstat)) return;
    // Copies gathered before this write come first; when they failed, the
    // write is not made.
    retstat = fio_make_gathered();
    if (retstat != 0) {
        num_written = 0;
        return;
    }
    int err = 0;
    const size_t put =
        fio_write_stream(static_cast<const unsigned char*>(buffer), static_cast<size_t>(num_bytes), err);
    num_written = static_cast<int32_t>(put);
    if (num_written < num_bytes) {
        fio_write_failed(err);
        retstat = FIO_SYSTEM_FAILED;
        return;
    }
    retstat = 0;
}

void FIO_FILESEEKC(int32_t file_id, int64_t offset, int32_t& retstat) {
    if (file_id != io_file_in_id || offset < 0) {
        retstat = FIO_BAD_REQUEST;
        return;
    }
    if (!io_file_in_open) {
        retstat = FIO_SLOT_STATE;
        return;
    }
    // Copies gathered from the old position are made first.
    fio_flush_gathered();
    errno = 0;
    if (fseeko(io_file_in, static_cast<off_t>(offset), SEEK_SET) != 0) {
        fio_error = errno != 0 ? errno : EIO;
        retstat = FIO_SYSTEM_FAILED;
        return;
    }
    io_file_in_eof = 0;
    retstat = 0;
}

// ------------------------------------------------------------ copy between slots
namespace {

// The kernel will not copy between these two files: a file system without
// the call, files on two kinds of file system, or a system-call filter or
// security module that refuses it. Reading and writing can still copy them.
bool fio_kernel_copy_unsupported(int err) {
    return err == EXDEV || err == EINVAL || err == EOPNOTSUPP || err == ENOSYS || err == EPERM || err == EACCES ||
           err == ETXTBSY;
}

// The output has no room left: no other way of copying would do better.
bool fio_out_of_room(int err) { return err == ENOSPC || err == EDQUOT || err == EFBIG; }

// How a run of kernel copies ended.
enum class FioKernelEnd {
    DONE,          // every byte copied
    END_OF_INPUT,  // the input ends before the run does
    READ_FAILED,   // the input cannot be read (err)
    UNSUPPORTED,   // the kernel will not copy between these files
    NO_ROOM,       // the output is full (err)
    UNSURE,        // an I/O error of one of the files: reading and writing the rest tells which
};

// Copies n bytes from in_pos of `in` to out_pos of `out` by the kernel,
// advancing both offsets and `copied` by what it copied.
FioKernelEnd fio_kernel_run(int in, off_t& in_pos, int out, off_t& out_pos, int64_t n, int64_t& copied, int& err) {
    while (copied < n) {
        const ssize_t k = fio_syscalls.copy_file_range(in, &in_pos, out, &out_pos, static_cast<size_t>(n - copied), 0);
        if (k > 0) {
            copied += k;
            continue;
        }
        if (k == 0) {
            // The end of the input, or a file the kernel copies nothing
            // from although it can be read: one byte read tells them apart.
            unsigned char probe = 0;
            size_t got = 0;
            const int r = io_pread_full_c(in, &probe, 1, in_pos, got, fio_syscalls.pread);
            if (r != 0) {
                err = r;
                return FioKernelEnd::READ_FAILED;
            }
            return got > 0 ? FioKernelEnd::UNSUPPORTED : FioKernelEnd::END_OF_INPUT;
        }
        if (errno == EINTR) continue;
        err = errno;
        if (fio_kernel_copy_unsupported(err)) return FioKernelEnd::UNSUPPORTED;
        if (fio_out_of_room(err)) return FioKernelEnd::NO_ROOM;
        return FioKernelEnd::UNSURE;
    }
    return FioKernelEnd::DONE;
}

// Read/write path: the n bytes go through the transfer buffer, read in full
// before any is written, so a short read writes nothing.
int32_t fio_copy_through_buffer(int32_t n, int32_t& done, int& err) {
    done = 0;
    if (fio_buffer_size < static_cast<size_t>(n)) {
        fio_buffer.reset(new (std::nothrow) unsigned char[static_cast<size_t>(n)]);
        fio_buffer_size = fio_buffer ? static_cast<size_t>(n) : 0;
        if (!fio_buffer) return FIO_NO_MEMORY;
    }
    const size_t got = fio_read_stream(fio_buffer.get(), static_cast<size_t>(n));
    if (got < static_cast<size_t>(n)) {
        done = static_cast<int32_t>(got);
        return FIO_SHORT_READ;
    }
    const size_t put = fio_write_stream(fio_buffer.get(), static_cast<size_t>(n), err);
    done = static_cast<int32_t>(put);
    return put < static_cast<size_t>(n) ? FIO_SYSTEM_FAILED : 0;
}

// How a run of copies between the slots ended.
struct FioRunEnd {
    int32_t rc = 0;    // 0, FIO_SHORT_READ, FIO_SYSTEM_FAILED (the write) or FIO_NO_MEMORY
    int err = 0;       // system error number of the failure (0 at the end of the input)
    bool eof = false;  // a short read met the end of the input
    int64_t done = 0;  // bytes read (short read) or written (other failures); all on success
};

// Copies `total` bytes, copies of `unit` bytes each, from in_pos of the
// input to out_pos of the output, and leaves both streams after them. The
// kernel copies while it will; a refusal is decided once for the pair of
// files open, and the rest (as after an I/O error the kernel cannot place
// on one file) is read and written one copy at a time, which tells a read
// failure from a write failure. A short read leaves the copies before the
// failing one whole in the output and nothing of the failing one, and the
// input after the bytes read, as reading slice by slice would.
FioRunEnd fio_copy_run(off_t in_pos, off_t out_pos, int64_t total, int32_t unit) {
    const off_t in_start = in_pos, out_start = out_pos;
    const int in = fileno(io_file_in), out = fileno(io_file_out);
    FioRunEnd end;
    int64_t copied = 0;
    off_t unreadable = -1;  // input offset where reading stopped
    bool through_buffer = false;
    switch (fio_kernel_run(in, in_pos, out, out_pos, total, copied, end.err)) {
    case FioKernelEnd::DONE:
        break;
    case FioKernelEnd::END_OF_INPUT:
        unreadable = in_pos;  // the input shrank after it was measured
        end.eof = true;
        break;
    case FioKernelEnd::READ_FAILED:
        unreadable = in_pos;
        break;
    case FioKernelEnd::NO_ROOM:
        end.rc = FIO_SYSTEM_FAILED;
        break;
    case FioKernelEnd::UNSUPPORTED:
        fio_kernel_copies = false;  // for this pair of files
        through_buffer = true;
        end.err = 0;
        break;
    case FioKernelEnd::UNSURE:
        through_buffer = true;
        end.err = 0;
        break;
    }
    fseeko(io_file_in, in_pos, SEEK_SET);
    fseeko(io_file_out, out_pos, SEEK_SET);
    // One copy at a time, so the buffer stays one copy's size.
    while (through_buffer && copied < total) {
        const int32_t n = static_cast<int32_t>(std::min<int64_t>(total - copied, unit));
        int32_t done = 0;
        const int32_t rc = fio_copy_through_buffer(n, done, end.err);
        if (rc == FIO_SHORT_READ) {
            unreadable = in_pos + done;
            end.eof = io_file_in_eof == 1;
            end.err = fio_error;
            break;
        }
        if (rc != 0) {
            end.rc = rc;
            copied += done;
            break;
        }
        in_pos += n;
        copied += n;
    }
    end.done = copied;
    if (unreadable >= 0) {
        end.rc = FIO_SHORT_READ;
        if (!end.eof && end.err == 0) end.err = EIO;
        end.done = unreadable - in_start;
        const off_t keep = out_start + end.done / unit * unit;
        fseeko(io_file_in, unreadable, SEEK_SET);
        // The output keeps the whole copies before the failing one. When it
        // cannot be cut back there it holds bytes no copy was reported to
        // have made: that is a failure of the output, reported as a write's.
        errno = 0;
        if (fio_syscalls.fflush(io_file_out) != 0 || fio_syscalls.ftruncate(out, keep) != 0) {
            end.rc = FIO_SYSTEM_FAILED;
            end.err = errno != 0 ? errno : EIO;
            end.eof = false;
        }
        fseeko(io_file_out, keep, SEEK_SET);
    }
    return end;
}

// The streams' logical positions as offsets for the kernel, their buffered
// output written first so that stdio reads and writes before or after a
// kernel copy stay in step. False when that write fails (err) or a stream
// cannot tell its position (err 0).
bool fio_kernel_offsets(off_t& in_pos, off_t& out_pos, int& err) {
    err = 0;
    if (fio_syscalls.fflush(io_file_out) != 0) {
        err = errno != 0 ? errno : EIO;
        return false;
    }
    in_pos = ftello(io_file_in);
    out_pos = ftello(io_file_out);
    return in_pos >= 0 && out_pos >= 0;
}

// One copy of n bytes between two regular files, by the kernel where it
// will copy between them.
int32_t fio_copy_in_kernel(int32_t n, int32_t& done, int& err) {
    done = 0;
    off_t in_pos = 0, out_pos = 0;
    if (!fio_kernel_offsets(in_pos, out_pos, err))
        return err != 0 ? FIO_SYSTEM_FAILED : fio_copy_through_buffer(n, done, err);
    const FioRunEnd end = fio_copy_run(in_pos, out_pos, n, n);
    done = static_cast<int32_t>(end.done);
    if (end.rc == FIO_SHORT_READ) {
        io_file_in_eof = end.eof ? 1 : 0;
        fio_error = end.eof ? 0 : end.err;
    } else {
        err = end.err;
    }
    return end.rc;
}

// Makes the gathered run. False when it failed: fio_gather holds what the
// next output routine reports (the run's copies were promised to callers
// that have returned), as slice by slice: a short read (the copies before
// the failing one stay whole in the output) or a failed write.
bool fio_flush_gathered() {
    FioGather& g = fio_gather;
    if (g.bytes == 0) return g.error == 0;
    const int64_t total = g.bytes;
    g.bytes = 0;
    const FioRunEnd end = fio_copy_run(g.in_pos, g.out_pos, total, g.unit);
    if (end.rc == FIO_SHORT_READ) {
        g.read_failed = true;
        g.eof = end.eof;
        g.error = end.err != 0 ? end.err : EIO;
        g.lost = static_cast<int32_t>(total / g.unit - end.done / g.unit);
        g.partial = static_cast<int32_t>(end.done % g.unit);
    } else if (end.rc == FIO_NO_MEMORY) {
        g.error = ENOMEM;
    } else if (end.rc != 0) {
        g.error = end.err != 0 ? end.err : EIO;
    }
    return g.error == 0;
}

// Adds a copy of n bytes to the gathered run when the input holds them;
// false when it cannot be gathered (it is then made at once). A run holds
// copies of one size, so that a failure inside it names the copy it hit.
bool fio_gather_copy(int32_t n) {
    FioGather& g = fio_gather;
    if (g.bytes > 0 && (g.bytes + n > FIO_GATHER_LIMIT || n != g.unit) && !fio_flush_gathered()) return false;
    int err = 0;
    if (g.bytes == 0 && !fio_kernel_offsets(g.in_pos, g.out_pos, err)) return false;
    if (g.in_pos + g.bytes + n > fio_in_size) {
        struct stat st {};
        if (fstat(fileno(io_file_in), &st) != 0) return false;
        fio_in_size = st.st_size;
        if (g.in_pos + g.bytes + n > fio_in_size) return false;
    }
    g.bytes += n;
    g.unit = n;
    return true;
}

}  // namespace

void FIO_FILECOPYC(int32_t in_id, int32_t out_id, int32_t num_bytes, int32_t& retstat, int32_t& num_copied) {
    if (num_bytes < 0 || in_id != io_file_in_id || out_id != io_file_out_id) {
        retstat = FIO_BAD_REQUEST;
        return;
    }
    if (!fio_input_ready(retstat) || !fio_output_ready(out_id, retstat)) return;
    num_copied = 0;
    io_file_in_eof = 0;
    fio_lost = 0;
    if (num_bytes == 0) {
        retstat = 0;
        return;
    }
    const bool kernel = fio_kernel_copies && fio_in_regular && fio_out_regular;
    // Once the kernel has copied between these files, later copies that
    // the input holds are gathered into runs.
    if (kernel && fio_gather.proven && num_bytes <= FIO_GATHER_LIMIT && fio_gather.error == 0 &&
        fio_gather_copy(num_bytes)) {
        num_copied = num_bytes;
        retstat = 0;
        return;
    }
    retstat = fio_make_gathered();
    if (retstat != 0) return;
    int32_t done = 0;
    int err = 0;
    const int32_t rc = kernel && fio_kernel_copies ? fio_copy_in_kernel(num_bytes, done, err)
                                                   : fio_copy_through_buffer(num_bytes, done, err);
    if (rc == 0 && kernel && fio_kernel_copies) fio_gather.proven = true;
    num_copied = done;
    if (rc == FIO_SHORT_READ) fio_short_read_message(done, num_bytes);
    if (rc == FIO_SYSTEM_FAILED) fio_write_failed(err);
    retstat = rc;
}

bool fio_kernel_copy() { return fio_kernel_copies; }

int32_t FIO_FILE_ERRORC() { return fio_error; }

int32_t FIO_FILE_LOSTC() { return fio_lost; }

void fio_reset_for_tests() {
    fio_syscalls = FIO_SYSTEM_CALLS;
    if (io_file_in_open) fio_syscalls.fclose(io_file_in);
    if (io_file_out_open) fio_syscalls.fclose(io_file_out);
    io_file_in = io_file_out = nullptr;
    io_file_in_open = io_file_out_open = 0;
    io_file_in_id = io_file_out_id = -1;
    io_file_in_eof = 0;
    fio_kernel_copies = true;
    fio_lost = 0;
    fio_gather = FioGather{};
    fio_in_regular = fio_out_regular = false;
    fio_in_size = 0;
    fio_error = fio_out_error = 0;
    fio_buffer.reset();
    fio_buffer_size = 0;
}
