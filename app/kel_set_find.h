// What the join, the verification and the resumed cut share (internal to
// app_core): a set of pieces found and checked whole (kel_set_find.cpp),
// the reading of pieces and volume through the file layer's system-call
// table, and the run of a join or verification, headless or for the window.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/kel.h"
#include "app/kel_sha256.h"
#include "io/status.h"

// ------------------------------------------------------------ the set
// The endings of a set's files: a piece, its info file (the piece's name
// and this), the manifest.
constexpr std::string_view KEL_PIECE_END = ".vol";
constexpr std::string_view KEL_INFO_END = ".info";
constexpr std::string_view KEL_MANIFEST_END = ".sha256";

struct KelPiece {
    int32_t number = 0;
    std::string name;  // BASE_NNNN.vol
    int32_t num_z = 0;
    int64_t size = 0;
    std::string sum;  // its digest in the manifest ("" without one)
};

// A set found and checked: its pieces in order, their slice dimensions and
// bytes, the slices of all of them, and the manifest where there is one.
struct KelFoundSet {
    std::string base, folder, stem;
    std::vector<KelPiece> pieces;
    int32_t num_x = 0, num_y = 0, slice_bytes = 0;
    int64_t slices = 0;
    std::string manifest;  // BASE.sha256 when it is there, else ""
    bool recorded = false;  // the pieces carry the record of their set
    std::vector<std::string> extra;  // the further lines of the first piece's info file
    // The volume the set makes whole: a KEL volume of 4-byte values, or
    // the volume a NRRD or MetaImage header described, as its first piece's
    // header gives it (type, byte order, geometry), of all the set's slices.
    KelVolume volume;
};

// The number of `name` when it is stem_NNNN followed by `kind`, as the cut
// names its pieces (four digits, more when needed); else 0.
int64_t kel_piece_number(std::string_view name, std::string_view stem, std::string_view kind);
// Finds the set of `base` (its folder and the pieces' name before
// "_NNNN.vol") and checks it whole. False with the refusal in `why` when it
// cannot be used.
bool kel_find_set(const std::string& base, KelFoundSet& set, KelStop& why, int32_t& status);
// Takes the set's lock for reading and finds its pieces: false when the run
// ends here, with exit status 1 (the lock is held by a run that writes the
// set, or the set is refused), both said already.
bool kel_take_set(const std::string& base, KelFoundSet& set, int32_t& status);
// The pieces of a set found, as its lines name them: "3 sub-volumes,
// v_0001.vol to v_0003.vol", or the one piece's name.
std::string kel_set_pieces(const KelFoundSet& set);
// Checks every piece against its checksum in the manifest, reading them
// once; an empty line, or the refusal of the first that does not match.
KelStop kel_check_sums(const KelFoundSet& set, int32_t& status);

// ------------------------------------------------------------ reading and comparing
// Reads n bytes at `offset` of fd into buf through the file layer's
// system-call table (so a test's read fault reaches it); 0, or errno (EIO
// for a file that ends early, which a file changed under the run can do),
// with the bytes read before the failure in `got`.
int kel_pread_c(int fd, unsigned char* buf, size_t n, int64_t offset, size_t& got);
// A file open for reading, closed when it goes.
class KelReadFile {
public:
    // Opens `name` read-only (with `flags` besides, e.g. O_NOFOLLOW).
    explicit KelReadFile(const std::string& name, int flags = 0);
    ~KelReadFile();
    KelReadFile(const KelReadFile&) = delete;
    KelReadFile& operator=(const KelReadFile&) = delete;
    bool is_open() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    int error() const { return error_; }  // errno of a failed open, else 0

private:
    int fd_ = -1;
    int error_ = 0;
};

// The two buffers of a run's comparisons, taken at the first and freed
// with the run.
struct KelCompareBuffers {
    std::unique_ptr<unsigned char[]> piece, volume;
};

// A digest of the checksum module, released when it goes (none when the
// module gave no memory for it).
class KelDigest {
public:
    explicit KelDigest(const KEL_SHA256& sha) : sha_(sha), digest_(sha.start()) {}
    ~KelDigest() {
        if (digest_ != nullptr) sha_.release(digest_);
    }
    KelDigest(const KelDigest&) = delete;
    KelDigest& operator=(const KelDigest&) = delete;
    bool ok() const { return digest_ != nullptr; }
    void add(const void* bytes, size_t n) { sha_.add(digest_, bytes, n); }
    // The hexadecimal digest of the bytes added; the digest starts again empty.
    std::string finish();

private:
    const KEL_SHA256& sha_;
    void* digest_;
};

// What ended a comparison.
enum class KelCompare { EQUAL, DIFFERS, PIECE_FAILED, VOLUME_FAILED };

// Compares `size` bytes of the piece from its start with the volume from
// `offset` (volume_fd -1: nothing to compare with), handing every part of
// the piece read and found equal to `each` (a digest, the progress).
// Returns 0, or the error number of the read that failed (ENOMEM without
// buffers). `result` says what ended it; `at` is the first differing byte
// of the piece (DIFFERS) or the byte whose read failed (of the piece, or of
// the volume at the same place: *_FAILED).
int kel_compare_c(int piece_fd, int volume_fd, int64_t offset, int64_t size, KelCompareBuffers& buffers,
                  const std::function<void(const unsigned char*, size_t)>& each, KelCompare& result, int64_t& at);

// ------------------------------------------------------------ the run
// A run for the window (kel_join_outcome): the banner was printed when the
// program started, and the line of a complete run is kept for its box.
extern bool kel_for_window;
extern std::string kel_done_line;
// The start of a run of the join or the verification: kel_start without the
// defaults (the banner and all), or, in the window's run, the status only.
void kel_begin_run(int32_t& status);
// Its end: kel_finish (no defaults to save), or, in the window's run, the
// status report only. Returns the exit status.
int32_t kel_end_run(int32_t& status);
// Prints the stop's reason as the one ERROR line of a refusal (none when
// the reason is empty: it was printed already), sets the status of its
// class unless one is set, gives the set's lock up and ends the run: exit
// status 1.
int32_t kel_refuse(const KelStop& why, int32_t& status);
// The system's words for error number `err`.
std::string kel_join_reason(int err);
// The folder of `path` with its "/" ("" for none).
std::string kel_folder_of(const std::string& path);
// The full name of `path` by its folder's full name.
std::string kel_full_name(const std::string& path);
// "1 slice", "3 slices".
std::string kel_count(int64_t n, const char* one, const char* many);
