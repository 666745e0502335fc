// Raw binary files through two process-wide slots: one input file and one
// output file open at a time, each named by a small file identifier (1 the
// input slot, 2 the output slot once opened).
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "io/table.h"

// Mode codes handed to FIO_FILEOPENC.
constexpr int32_t FIO_MODE_READ = 1;         // "READ": binary read, input slot
constexpr int32_t FIO_MODE_WRITE = 2;        // "WRITE": binary write (create or truncate), output slot
constexpr int32_t FIO_MODE_READ_ASCII = 3;   // "READ_ASCII": text read, input slot
constexpr int32_t FIO_MODE_WRITE_ASCII = 4;  // "WRITE_ASCII": text write, output slot

// Return codes of the platform routines (0 is success).
constexpr int32_t FIO_BAD_REQUEST = 1;   // unknown mode or identifier, or more bytes than the buffer holds
constexpr int32_t FIO_SLOT_STATE = 2;    // slot already open (open) or not open (read, write, close)
constexpr int32_t FIO_SYSTEM_FAILED = 3; // open failed, or fewer bytes written than requested
constexpr int32_t FIO_NO_MEMORY = 4;     // no memory for the transfer buffer of a copy
constexpr int32_t FIO_SHORT_READ = 5;    // fewer bytes read than requested

// Byte-swap codes of the transfer routines; any other value means no change.
constexpr int32_t FIO_SWAP_NONE = 0;
constexpr int32_t FIO_SWAP_2 = 1;  // exchange the bytes of every 2-byte unit
constexpr int32_t FIO_SWAP_4 = 2;  // reverse the bytes of every 4-byte unit

// Longest file name FIO_FILEOPEN passes on (the name buffer is 256 with its NUL).
constexpr int32_t FIO_NAME_LENGTH = 256;

// The two slots.
extern std::FILE* io_file_in;
extern int32_t io_file_in_open;
extern int32_t io_file_in_id;
extern std::FILE* io_file_out;
extern int32_t io_file_out_open;
extern int32_t io_file_out_id;
// 1 when the last short read of the input slot stopped at the end of the
// file, 0 when a read error stopped it (or the last read was complete).
extern int32_t io_file_in_eof;

// Opens `file_name` in mode "READ", "WRITE", "READ_ASCII" or "WRITE_ASCII"
// (exact case, trailing blanks ignored) through FIO_FILEOPENC. Status 180033
// for a blank name, 180017 for an unknown mode; other outcomes in retstat.
void FIO_FILEOPEN(std::string_view file_name, std::string_view mode, int32_t& retstat, int32_t& file_id,
                  int32_t& status);

// Platform layer. Opens the NUL-terminated `name` in slot of `mode_code`;
// retstat 0 (and file_id), 1 bad mode, 2 slot already open, 3 open failed.
void FIO_FILEOPENC(const char* name, int32_t name_length, int32_t mode_code, int32_t& retstat,
                   int32_t& file_id);
// Platform layer. Creates the new regular file `name` in the output slot
// for binary writing; an existing name of any kind (a file, a symbolic or
// hard link, a FIFO, a device) is refused without being opened or changed.
// retstat 0 (and file_id), 2 slot already open, 3 not created
// (FIO_FILE_ERRORC says why).
void FIO_FILECREATEC(const char* name, int32_t& retstat, int32_t& file_id);
// Writes what the output slot holds (gathered copies, buffered bytes) and
// waits until the file's data are on the disk (fdatasync); retstat 0, 1
// unknown identifier, 2 not open, 3 failed (FIO_FILE_ERRORC says why).
void FIO_FILESYNCC(int32_t file_id, int32_t& retstat);
// Closes the slot of `file_id`; retstat 0, 1 unknown identifier, 2 slot not
// open, 3 buffered data could not be written (the slot is closed all the same).
void FIO_FILECLOSEC(int32_t file_id, int32_t& retstat);
// Reads up to num_bytes from the input slot into `buffer` and applies the
// byte swap to the complete units read; retstat 0, 1, 2 or 5 (short read).
void FIO_FILEREADC(int32_t file_id, int32_t buffer_size, int32_t num_bytes, int32_t byte_swap, int32_t& retstat,
                   int32_t& num_read, void* buffer);
// Swaps `buffer` in place, then writes num_bytes to the output slot;
// retstat 0, 1, 2 or 3 (fewer bytes written; FIO_FILE_ERRORC says why).
void FIO_FILEWRITEC(int32_t file_id, int32_t buffer_size, int32_t num_bytes, int32_t byte_swap, void* buffer,
                    int32_t& retstat, int32_t& num_written);

// Moves the input slot's position to byte `offset` of the file; retstat 0,
// 1 bad identifier or negative offset, 2 not open, 3 failed (FIO_FILE_ERRORC
// says why).
void FIO_FILESEEKC(int32_t file_id, int64_t offset, int32_t& retstat);

// Copies num_bytes from the input slot's position to the output slot's
// position, advancing both, with the same messages as a read followed by a
// write. The kernel copies the bytes (sharing the blocks where the file
// system can) between regular files; when it refuses for these two files,
// later copies between them read and write through a transfer buffer of
// num_bytes, allocated at first need, without asking it again (opening
// either slot asks again for the new pair). Once the kernel has copied between the open
// files, further copies the input holds are gathered into runs of up to
// 64 MiB, made before any other use of the slots: a failure of a run is
// reported by the next copy, write, sync or close of the output, as a short
// read (retstat 5, FIO_FILE_LOSTC copies lost) when the input could not be
// read there, as a failed write (3) otherwise. retstat 0; 1 bad identifier or negative count;
// 2 a slot not open; 3 the write failed (num_copied bytes written); 4 no
// memory for the buffer; 5 fewer bytes to read than requested (num_copied
// holds how many: nothing of them is written, the output is as before).
void FIO_FILECOPYC(int32_t in_id, int32_t out_id, int32_t num_bytes, int32_t& retstat, int32_t& num_copied);
// True while FIO_FILECOPYC lets the kernel copy between the files open:
// false once the kernel refused a copy between them (no such call, another
// file system, a system-call filter), until either slot is opened again.
bool fio_kernel_copy();

// System error number of the last failure of a slot: a failed open, a write
// or copy that fell short, a failed close (retstat 3), a short read (retstat
// 5; 0 when it met the end of the file). The platform routines print no
// reason: their caller names the file and gives io_error_text of this.
int32_t FIO_FILE_ERRORC();

// Copies that earlier calls of FIO_FILECOPYC reported as made but that a
// gathered run could not make, because the input could not be read there:
// set when a copy, sync or close gives retstat 5 for such a run (the output
// then holds the copies before the failing one, whole), 0 otherwise.
int32_t FIO_FILE_LOSTC();

// The system calls that move, flush, sync, cut back or close the slots'
// bytes (a close writes what the stream still buffers), called only through
// this table; tests replace an entry to make the call fail as a system would.
struct FioSyscalls {
    TableEntry<size_t(void*, size_t, size_t, std::FILE*)> fread;
    TableEntry<size_t(const void*, size_t, size_t, std::FILE*)> fwrite;
    TableEntry<int(std::FILE*)> fflush;
    TableEntry<int(int)> fdatasync;
    TableEntry<ssize_t(int, off64_t*, int, off64_t*, size_t, unsigned)> copy_file_range;
    TableEntry<ssize_t(int, void*, size_t, off_t)> pread;
    TableEntry<int(int, off_t)> ftruncate;
    TableEntry<int(std::FILE*)> fclose;
};
extern FioSyscalls fio_syscalls;

// Closes both slots, forgets their identifiers, frees the transfer buffer
// and puts the system's calls back in fio_syscalls (test fixtures only).
void fio_reset_for_tests();
