// Raw binary file slots: FIO_FILEOPEN checks its arguments under the status
// convention; the platform routines (names ending in C) hold every stream
// call and report by return codes, printing their few warnings on stdout.
#include "fio/fio.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "io/status.h"
#include "io/text.h"

std::FILE* io_file_in = nullptr;
int32_t io_file_in_open = 0;
int32_t io_file_in_id = -1;
std::FILE* io_file_out = nullptr;
int32_t io_file_out_open = 0;
int32_t io_file_out_id = -1;

namespace {

constexpr int32_t FIO_IN_ID = 1;
constexpr int32_t FIO_OUT_ID = 2;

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
    std::FILE* f = std::fopen(name, stream_modes[mode_code - 1]);
    if (f == nullptr) {
        retstat = FIO_SYSTEM_FAILED;
        return;
    }
    if (input) {
        io_file_in = f;
        io_file_in_open = 1;
        io_file_in_id = FIO_IN_ID;
    } else {
        io_file_out = f;
        io_file_out_open = 1;
        io_file_out_id = FIO_OUT_ID;
    }
    file_id = input ? FIO_IN_ID : FIO_OUT_ID;
    retstat = 0;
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
    // Buffered output is written by the close, or earlier by any flush of all
    // streams, which only leaves the error flag behind: either failure (disk
    // full) means data was lost, which the caller must learn.
    const bool had_error = stream == &io_file_out && std::ferror(*stream) != 0;
    if (!had_error) errno = 0;
    const bool close_failed = std::fclose(*stream) != 0;
    *stream = nullptr;
    *open = 0;
    if (close_failed || had_error) {
        std::printf("fio_fileclosec: errno = %i\n", errno);
        std::fflush(stdout);
        retstat = FIO_SYSTEM_FAILED;
        return;
    }
    retstat = 0;
}

void FIO_FILEREADC(int32_t file_id, int32_t buffer_size, int32_t num_bytes, int32_t byte_swap, int32_t& retstat,
                   int32_t& num_read, void* buffer) {
    if (num_bytes > buffer_size || num_bytes < 0 || file_id != io_file_in_id) {
        retstat = FIO_BAD_REQUEST;
        return;
    }
    if (!io_file_in_open) {
        std::printf("WARNING: Input file is not open\n");
        std::fflush(stdout);
        retstat = FIO_SLOT_STATE;
        return;
    }
    const size_t got = std::fread(buffer, 1, static_cast<size_t>(num_bytes), io_file_in);
    num_read = static_cast<int32_t>(got);
    if (num_read == num_bytes) {
        retstat = 0;
    } else {
        std::printf("WARNING: %i bytes input instead of %i requested\n", num_read, num_bytes);
        std::fflush(stdout);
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
    if (file_id != io_file_out_id) {
        retstat = FIO_BAD_REQUEST;
        return;
    }
    if (!io_file_out_open) {
        retstat = FIO_SLOT_STATE;
        return;
    }
    errno = 0;
    const size_t put = std::fwrite(buffer, 1, static_cast<size_t>(num_bytes), io_file_out);
    num_written = static_cast<int32_t>(put);
    if (num_written < num_bytes) {
        std::printf("fio_filewritec: errno = %i\n", errno);
        std::fflush(stdout);
        retstat = FIO_SYSTEM_FAILED;
        return;
    }
    retstat = 0;
}

void fio_reset_for_tests() {
    if (io_file_in_open) std::fclose(io_file_in);
    if (io_file_out_open) std::fclose(io_file_out);
    io_file_in = io_file_out = nullptr;
    io_file_in_open = io_file_out_open = 0;
    io_file_in_id = io_file_out_id = -1;
}
