// The cut itself: the volume is read slice by slice into one buffer and each
// slice written straight out to the current sub-volume file, so memory use is
// one slice whatever the volume size and both files are read and written
// strictly in sequence with one large transfer per slice.
#include <climits>
#include <memory>
#include <new>
#include <string>

#include "app/kel.h"
#include "fio/fio.h"
#include "io/io.h"

namespace {

// Longest sub-volume name: its info file name (5 more) must still fit the
// 255 characters a file name may have.
constexpr size_t KEL_MAX_PIECE_NAME = 250;

}  // namespace

int32_t kel_slice_bytes(int32_t num_x, int32_t num_y) {
    if (num_x < 1 || num_y < 1) return -1;
    const int64_t bytes = static_cast<int64_t>(num_x) * num_y * 4;
    return bytes > INT32_MAX ? -1 : static_cast<int32_t>(bytes);
}

std::string kel_piece_base(std::string_view file_name, int32_t& status) {
    // Only a "." of the last name part starts an extension: a dotted folder
    // name must not send the pieces out of the volume's folder. A name with
    // no extension gives a blank base: the pieces go to the current folder.
    Text<256> folder, name, stem;
    IO_DIRPATH(file_name, folder, status);
    IO_NODIRPATH(file_name, name, status);
    IO_NOEXTENSION(name, stem, status);
    if (SLEN(stem) == 0) return {};
    return folder.str() + stem.str();
}

std::string kel_subvolume_name(std::string_view base, int32_t number) {
    std::string digits = std::to_string(number);
    if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
    return text_used(base) + "_" + digits + ".vol";
}

void KEL_CUT_IO(std::string_view file_name, int32_t num_x, int32_t num_y, int32_t num_z, int32_t slices,
                int32_t& status) {
    static constexpr std::string_view ID = "Subroutine KEL_CUT_IO V0.2 ";
    if (st_bad_entry(status, ID)) return;
    const int32_t bytes = kel_slice_bytes(num_x, num_y);
    if (bytes < 0 || num_z < 1 || slices < 1) {
        st_fail(status, ID, KEL_BASE, ST_INT_RANGE1);
        return;
    }
    // Left uninitialised: every byte written is first read from the volume.
    std::unique_ptr<unsigned char[]> slice(new (std::nothrow) unsigned char[static_cast<size_t>(bytes)]);
    if (!slice) {
        IO_WRITE("ERROR: Failed to allocate memory for storing the slice data", status);
        KEL_DB_RUN.ENDED = true;
        st_fail(status, ID, KEL_BASE, ST_NO_MEMORY);
        return;
    }
    const int32_t pieces = static_cast<int32_t>((static_cast<int64_t>(num_z) + slices - 1) / slices);
    const std::string base = kel_piece_base(file_name, status);

    int32_t retstat = 0, in_id = 0;
    FIO_FILEOPEN(file_name, "READ", retstat, in_id, status);
    if (status != ST_GOOD_STATUS) return;
    if (retstat != 0) {
        IO_WRITE("ERROR: Problem openning volume file", status);
        KEL_DB_RUN.ENDED = true;
        st_fail(status, ID, KEL_BASE, ST_OPEN_FAILED);
        return;
    }

    int32_t remaining = num_z;
    bool read_failed = false;
    for (int32_t number = 1; number <= pieces && status == ST_GOOD_STATUS; ++number) {
        const std::string name = kel_subvolume_name(base, number);
        IO_WRITE("INFO: Writing " + name.substr(0, 242), status);
        if (name.size() > KEL_MAX_PIECE_NAME) {
            IO_WRITE("ERROR: Sub-volume file name longer than 250 characters", status);
            KEL_DB_RUN.ENDED = true;
            st_fail(status, ID, KEL_BASE, ST_OPEN_FAILED);
            break;
        }
        int32_t out_id = 0;
        FIO_FILEOPEN(name, "WRITE", retstat, out_id, status);
        if (retstat != 0) {
            IO_WRITE("ERROR: Problem openning output file", status);
            KEL_DB_RUN.ENDED = true;
            st_fail(status, ID, KEL_BASE, ST_OPEN_FAILED);
            break;
        }

        const int32_t n = std::min(remaining, slices);
        int32_t written = 0, count = 0;
        bool write_failed = false;
        for (int32_t i = 0; i < n; ++i) {
            FIO_FILEREADC(in_id, bytes, bytes, FIO_SWAP_NONE, retstat, count, slice.get());
            if (retstat != 0) {
                IO_WRITE("ERROR: Problem inputting slice", status);
                read_failed = true;
                break;
            }
            FIO_FILEWRITEC(out_id, bytes, bytes, FIO_SWAP_NONE, slice.get(), retstat, count);
            if (retstat != 0) {
                write_failed = true;
                break;
            }
            ++written;
        }
        FIO_FILECLOSEC(out_id, retstat);
        if (write_failed || retstat != 0) {
            // Disk full or an I/O error: this piece is incomplete and so
            // would be every later one.
            IO_WRITE("ERROR: Problem outputting slice", status);
            IO_WRITE("       File = " + name, status);
            st_fail(status, ID, KEL_BASE, ST_WRITE_FAILED);
            break;
        }
        KEL_OUTPUT_INFO(name, num_x, num_y, written, status);
        remaining -= slices;
    }
    FIO_FILECLOSEC(in_id, retstat);
    if (read_failed && status == ST_GOOD_STATUS) st_fail(status, ID, KEL_BASE, ST_READ_FAILED);
}
