// Raw binary files through two process-wide slots: one input file and one
// output file open at a time, each named by a small file identifier (1 the
// input slot, 2 the output slot once opened).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>

// Mode codes handed to FIO_FILEOPENC.
constexpr int32_t FIO_MODE_READ = 1;         // "READ": binary read, input slot
constexpr int32_t FIO_MODE_WRITE = 2;        // "WRITE": binary write (create or truncate), output slot
constexpr int32_t FIO_MODE_READ_ASCII = 3;   // "READ_ASCII": text read, input slot
constexpr int32_t FIO_MODE_WRITE_ASCII = 4;  // "WRITE_ASCII": text write, output slot

// Return codes of the platform routines (0 is success).
constexpr int32_t FIO_BAD_REQUEST = 1;   // unknown mode or identifier, or more bytes than the buffer holds
constexpr int32_t FIO_SLOT_STATE = 2;    // slot already open (open) or not open (read, write, close)
constexpr int32_t FIO_SYSTEM_FAILED = 3; // open failed, or fewer bytes written than requested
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

// Opens `file_name` in mode "READ", "WRITE", "READ_ASCII" or "WRITE_ASCII"
// (exact case, trailing blanks ignored) through FIO_FILEOPENC. Status 180033
// for a blank name, 180017 for an unknown mode; other outcomes in retstat.
void FIO_FILEOPEN(std::string_view file_name, std::string_view mode, int32_t& retstat, int32_t& file_id,
                  int32_t& status);

// Platform layer. Opens the NUL-terminated `name` in slot of `mode_code`;
// retstat 0 (and file_id), 1 bad mode, 2 slot already open, 3 open failed.
void FIO_FILEOPENC(const char* name, int32_t name_length, int32_t mode_code, int32_t& retstat,
                   int32_t& file_id);
// Closes the slot of `file_id`; retstat 0, 1 unknown identifier, 2 slot not
// open, 3 buffered data could not be written (the slot is closed all the same).
void FIO_FILECLOSEC(int32_t file_id, int32_t& retstat);
// Reads up to num_bytes from the input slot into `buffer` and applies the
// byte swap to the complete units read; retstat 0, 1, 2 or 5 (short read).
void FIO_FILEREADC(int32_t file_id, int32_t buffer_size, int32_t num_bytes, int32_t byte_swap, int32_t& retstat,
                   int32_t& num_read, void* buffer);
// Swaps `buffer` in place, then writes num_bytes to the output slot;
// retstat 0, 1, 2 or 3 (fewer bytes written, errno printed).
void FIO_FILEWRITEC(int32_t file_id, int32_t buffer_size, int32_t num_bytes, int32_t byte_swap, void* buffer,
                    int32_t& retstat, int32_t& num_written);

// Closes both slots and forgets their identifiers (test fixtures only).
void fio_reset_for_tests();
