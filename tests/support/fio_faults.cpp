// kel_cut_faults: kel_cut for the tests and benchmarks that run the program,
// with faults of the file layer set from the environment at start-up by
// replacing entries of its system-call table (fio_syscalls). It is built
// beside kel_cut and never installed; kel_cut itself reads none of these.
//   KEL_CUT_NO_KERNEL_COPY=1  the kernel copies nothing (copy_file_range
//                             fails with ENOSYS), as on a system without it
//   KEL_FAULT_READ_AT=B       the volume cannot be read from byte B on (EIO),
//                             as past a bad sector
//   KEL_FAULT_READ_FILE=NAME  with KEL_FAULT_READ_AT: the file whose last
//                             name is NAME is the one that cannot be read
//                             (whichever way it is read: the input slot, or
//                             pread of a piece or the volume by a check)
//   KEL_FAULT_WRITE_AT=B      the output files take B bytes in all, then every
//                             write fails (EIO)
//   KEL_FAULT_HOLD_AT=B       a read of the volume that reaches byte B waits
//   KEL_FAULT_HOLD_UNTIL=F    until the file F exists (once), so a test can
//                             act while the cut is held inside its volume
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fio/fio.h"

namespace {

bool no_kernel_copy = false;
int64_t read_at = -1;     // first unreadable byte of the input; -1 none
int64_t write_left = -1;  // bytes the outputs still take; -1 no limit

int64_t env_bytes(const char* name) {
    const char* v = std::getenv(name);
    if (v == nullptr || *v == '\0') return -1;
    char* end = nullptr;
    const long long n = std::strtoll(v, &end, 10);
    return *end == '\0' && n >= 0 ? n : -1;
}

int64_t hold_at = -1;        // the byte whose read waits; -1 none
const char* hold_until = "";  // the file that ends the wait

// Waits, once, until the hold's file exists when [from, from + n) of the
// input reaches the held byte.
void hold(int64_t from, size_t n) {
    if (hold_at < 0 || from + static_cast<int64_t>(n) <= hold_at) return;
    hold_at = -1;
    while (access(hold_until, F_OK) != 0) usleep(10000);
}

bool is_input(int fd) { return io_file_in != nullptr && fd == fileno(io_file_in); }
bool is_output(int fd) { return io_file_out != nullptr && fd == fileno(io_file_out); }

const char* read_file = "";  // the file KEL_FAULT_READ_AT hits; "" the input slot

// True when reads of fd meet the read fault: the input slot's, or those of
// the file named read_file.
bool is_faulted(int fd) {
    if (*read_file == '\0') return is_input(fd);
    char link[4096];
    const ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), link, sizeof link - 1);
    if (n <= 0) return false;
    link[n] = '\0';
    const char* slash = std::strrchr(link, '/');
    return std::strcmp(slash != nullptr ? slash + 1 : link, read_file) == 0;
}

size_t faulty_fread(void* buffer, size_t size, size_t n, std::FILE* f) {
    if (f == io_file_in) hold(ftello(f), size * n);
    if (read_at >= 0 && is_faulted(fileno(f)) && size == 1) {
        const off_t pos = ftello(f);
        if (pos >= 0 && pos + static_cast<int64_t>(n) > read_at) {
            const size_t can = pos < read_at ? static_cast<size_t>(read_at - pos) : 0;
            const size_t got = can > 0 ? std::fread(buffer, 1, can, f) : 0;
            errno = EIO;
            return got;
        }
    }
    return std::fread(buffer, size, n, f);
}

size_t faulty_fwrite(const void* buffer, size_t size, size_t n, std::FILE* f) {
    if (write_left >= 0 && f == io_file_out && size == 1) {
        if (static_cast<int64_t>(n) > write_left) {
            const size_t put = write_left > 0 ? std::fwrite(buffer, 1, static_cast<size_t>(write_left), f) : 0;
            write_left -= static_cast<int64_t>(put);
            errno = EIO;
            return put;
        }
        write_left -= static_cast<int64_t>(n);
    }
    return std::fwrite(buffer, size, n, f);
}

ssize_t faulty_copy_file_range(int in, off64_t* in_off, int out, off64_t* out_off, size_t n, unsigned flags) {
    if (is_input(in)) hold(in_off != nullptr ? *in_off : lseek(in, 0, SEEK_CUR), n);
    if (no_kernel_copy) {
        errno = ENOSYS;
        return -1;
    }
    if (read_at >= 0 && is_faulted(in) && in_off != nullptr && *in_off + static_cast<int64_t>(n) > read_at) {
        if (*in_off >= read_at) {
            errno = EIO;
            return -1;
        }
        n = static_cast<size_t>(read_at - *in_off);
    }
    if (write_left >= 0 && is_output(out)) {
        if (write_left == 0) {
            errno = EIO;
            return -1;
        }
        if (static_cast<int64_t>(n) > write_left) n = static_cast<size_t>(write_left);
    }
    const ssize_t k = copy_file_range(in, in_off, out, out_off, n, flags);
    if (k > 0 && write_left >= 0 && is_output(out)) write_left -= k;
    return k;
}

ssize_t faulty_pread(int fd, void* buffer, size_t n, off_t offset) {
    if (is_input(fd)) hold(offset, n);
    if (read_at >= 0 && is_faulted(fd) && offset + static_cast<int64_t>(n) > read_at) {
        if (offset >= read_at) {
            errno = EIO;
            return -1;
        }
        n = static_cast<size_t>(read_at - offset);
    }
    return pread(fd, buffer, n, offset);
}

// Runs before main: the faults asked for replace the system's calls.
[[maybe_unused]] const bool faults_installed = [] {
    const char* no = std::getenv("KEL_CUT_NO_KERNEL_COPY");
    no_kernel_copy = no != nullptr && *no != '\0' && std::strcmp(no, "0") != 0;
    read_at = env_bytes("KEL_FAULT_READ_AT");
    write_left = env_bytes("KEL_FAULT_WRITE_AT");
    hold_at = env_bytes("KEL_FAULT_HOLD_AT");
    if (const char* f = std::getenv("KEL_FAULT_HOLD_UNTIL"); f != nullptr) hold_until = f;
    if (const char* f = std::getenv("KEL_FAULT_READ_FILE"); f != nullptr) read_file = f;
    if (*hold_until == '\0') hold_at = -1;
    fio_syscalls.fread = &faulty_fread;
    fio_syscalls.fwrite = &faulty_fwrite;
    fio_syscalls.copy_file_range = &faulty_copy_file_range;
    fio_syscalls.pread = &faulty_pread;
    return true;
}();

}  // namespace
