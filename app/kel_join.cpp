// Getting the volume back: a set of pieces joined into one volume again,
// a set verified against the volume it was cut from, and the pieces an
// interrupted cut completed found again so that a resumed cut keeps them.
// A set is found by the names of its pieces (BASE_0001.vol, BASE_0002.vol,
// ... with their info files) and checked whole before anything is written
// or compared; every refusal is one ERROR line naming the piece and what is
// wrong with it. The join copies through fio (the kernel's copy, sharing
// blocks where the file system can) and ends early through the cut's end
// routine; the comparisons read with pread here.
//
// Sections: the set; reading and comparing; join; verify; for the window;
// resume.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "app/kel.h"
#include "app/kel_sha256.h"
#include "fio/fio.h"
#include "io/io.h"

namespace {

// ------------------------------------------------------------ the set
struct KelPiece {
    int32_t number = 0;
    std::string name;  // BASE_NNNN.vol
    int32_t num_z = 0;
    int64_t size = 0;
    std::string sum;  // its digest in the manifest ("" without one)
};

// A set found and checked: its pieces in order, their slice dimensions and
// bytes, the slices of all of them, and the manifest where there is one.
struct KelSet {
    std::string base, folder, stem;
    std::vector<KelPiece> pieces;
    int32_t num_x = 0, num_y = 0, slice_bytes = 0;
    int64_t slices = 0;
    std::string manifest;  // BASE.sha256 when it is there, else ""
    bool recorded = false;  // the pieces carry the record of their set
    std::vector<std::string> extra;  // the further lines of the first piece's info file
};

std::string kel_join_reason(int err) { return io_error_text(err); }

// The number of `name` when it is stem_NNNN followed by `kind`, as the cut
// names its pieces (four digits, more when needed); else 0.
int64_t kel_piece_number(std::string_view name, std::string_view stem, std::string_view kind) {
    KelPieceName piece;
    if (!kel_parse_piece_name(name, piece) || piece.stem != stem || piece.kind != kind || piece.number == 0)
        return 0;
    const std::string own = kel_subvolume_name(stem, static_cast<int32_t>(piece.number));
    return name.substr(0, name.size() - kind.size()) == own.substr(0, own.size() - 4) ? piece.number : 0;
}

// Why a set cannot be used: the one line (no "ERROR: ") and the status
// code of its class: a file missing or not to be opened (ST_OPEN_FAILED),
// one that cannot be read (ST_READ_FAILED), or files that do not agree
// (ST_BAD_FILE_DATA).
struct KelRefusal {
    std::string line;
    int32_t code = ST_BAD_FILE_DATA;
};

// Finds the set of `base` (its folder and the pieces' name before
// "_NNNN.vol") and checks it whole. False with the refusal in `why` when it
// cannot be used.
bool kel_find_set(const std::string& base, KelSet& set, KelRefusal& why, int32_t& status) {
    set = KelSet{};
    set.base = base;
    const size_t slash = base.rfind('/');
    set.folder = slash == std::string::npos ? std::string() : base.substr(0, slash + 1);
    set.stem = base.substr(set.folder.size());
    const std::string pattern = kel_set_pattern(base);

    // The numbers of the pieces and of the info files there; a set of more
    // than 9999 pieces has as many digits in every number, 00001 on.
    std::set<int64_t> volumes, infos;
    if (DIR* w = opendir(set.folder.empty() ? "." : set.folder.c_str()); w != nullptr) {
        while (const dirent* e = readdir(w)) {
            KelPieceName piece;
            if (kel_parse_piece_name(e->d_name, piece) && piece.stem == set.stem && piece.kind == ".vol" &&
                piece.set_width() > 0)
                kel_set_name_digits(piece.set_width());
        }
        closedir(w);
    }
    DIR* d = opendir(set.folder.empty() ? "." : set.folder.c_str());
    if (d == nullptr) {
        why = {"The folder of the sub-volumes " + (set.folder.empty() ? std::string(".") : set.folder) +
              " cannot be read (" + kel_join_reason(errno) + ")", ST_OPEN_FAILED};
        return false;
    }
    while (const dirent* e = readdir(d)) {
        const std::string_view name = e->d_name;
        if (const int64_t number = kel_piece_number(name, set.stem, ".vol"); number > 0) volumes.insert(number);
        if (const int64_t number = kel_piece_number(name, set.stem, ".vol.info"); number > 0) infos.insert(number);
    }
    closedir(d);
    if (volumes.empty() && infos.empty()) {
        why = {"No sub-volumes " + pattern + " found", ST_OPEN_FAILED};
        return false;
    }

    // The manifest, where there is one, lists the whole set.
    std::map<std::string, std::string> sums;
    const std::string manifest = base + ".sha256";
    struct stat mst {};
    if (lstat(manifest.c_str(), &mst) == 0) {
        std::string text, bad;
        int err = 0;
        if (!kel_read_text_c(manifest, text, err)) {
            why = {"The checksum file " + manifest + " cannot be read (" + kel_join_reason(err) + ")", ST_OPEN_FAILED};
            return false;
        }
        sums = kel_manifest_read(text, bad);
        if (!bad.empty()) {
            why = {"The checksum file " + manifest + " cannot be used: its " + bad};
            return false;
        }
        set.manifest = manifest;
    }
    int64_t last = std::max(volumes.empty() ? 0 : *volumes.rbegin(), infos.empty() ? 0 : *infos.rbegin());
    for (const auto& [name, hex] : sums) last = std::max(last, kel_piece_number(name, set.stem, ".vol"));

    // The record of its set each piece's info file carries: the first one
    // found is the model the others must agree with, and names how many
    // pieces there are, so a missing last piece is found without a manifest.
    std::map<int64_t, KelPieceRecord> records;
    for (const int64_t n : infos) {
        std::string text;
        int err = 0;
        if (!kel_read_text_c(kel_subvolume_name(base, static_cast<int32_t>(n)) + ".info", text, err)) continue;
        KelPieceRecord record;
        std::vector<std::string> extra;
        kel_info_parse(text, record, extra);
        if (record.have) records[n] = record;
        if (n == 1) set.extra = extra;
    }
    const KelPieceRecord* model = records.empty() ? nullptr : &records.begin()->second;
    if (model != nullptr) {
        set.recorded = true;
        if (model->pieces < 1 || model->pieces > INT32_MAX || model->num_z < 1) {
            why = {"The info file " + kel_subvolume_name(base, static_cast<int32_t>(records.begin()->first)) +
                   ".info records a set of " + std::to_string(model->pieces) + " pieces and " +
                   std::to_string(model->num_z) + " slices, which is no set"};
            return false;
        }
        for (const int64_t n : volumes) {
            if (n > model->pieces) {
                why = {"Sub-volume " + kel_subvolume_name(base, static_cast<int32_t>(n)) + " is not part of the set of " +
                       std::to_string(model->pieces) + " pieces that " +
                       kel_subvolume_name(base, static_cast<int32_t>(records.begin()->first)) +
                       " belongs to (a piece of another cut)"};
                return false;
            }
        }
        last = std::max<int64_t>(last, model->pieces);
    }
    // The slices a missing piece held, where the pieces around it say.
    auto missing_slices = [&](int64_t n) -> std::string {
        if (model == nullptr) return "";
        const auto before = records.find(n - 1), after = records.find(n + 1);
        const int64_t first = n == 1 ? 1 : before != records.end() ? before->second.last + 1 : 0;
        const int64_t end = n == model->pieces ? model->num_z : after != records.end() ? after->second.first - 1 : 0;
        return first > 0 && end >= first ? " (slices " + std::to_string(first) + " to " + std::to_string(end) + ")"
                                         : "";
    };
    int64_t next_first = 1;

    std::string first_type;
    int32_t first_number = 0;
    for (int64_t n = 1; n <= last; ++n) {
        KelPiece p;
        p.number = static_cast<int32_t>(n);
        p.name = kel_subvolume_name(base, p.number);
        const std::string info = p.name + ".info";
        const std::string own = kel_subvolume_name(set.stem, p.number);
        if (volumes.count(n) == 0) {
            why = {"Sub-volume " + p.name + missing_slices(n) + " is missing" +
                  (model != nullptr ? ": the set has " + std::to_string(model->pieces) + " pieces"
                   : n > (volumes.empty() ? 0 : *volumes.rbegin()) && sums.count(own) > 0
                       ? " (the checksum file " + manifest + " lists it)"
                       : ""), ST_OPEN_FAILED};
            return false;
        }
        if (infos.count(n) == 0) {
            why = {"Sub-volume " + p.name + " has no info file " + info, ST_OPEN_FAILED};
            return false;
        }
        struct stat st {};
        if (stat(p.name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            why = {"Sub-volume " + p.name + " is not a regular file", ST_OPEN_FAILED};
            return false;
        }
        p.size = st.st_size;
        int32_t retstat = 0, num_x = 0, num_y = 0, num_z = 0;
        bool opened = false;
        kel_read_info(p.name, retstat, opened, num_x, num_y, num_z, status);
        if (status != ST_GOOD_STATUS) return false;
        if (retstat == 3) {
            why = {"The info file " + info + " of sub-volume " + p.name + " is larger than " +
                   std::to_string(KEL_INFO_MAX_BYTES >> 20) + " MiB; an info file holds a few lines"};
            return false;
        }
        if (!opened) {
            why = {"The info file " + info + " of sub-volume " + p.name + " cannot be read (" +
                  kel_join_reason(IO_FILE_ERRORC()) + ")", ST_OPEN_FAILED};
            return false;
        }
        if (retstat == 2) {
            why = {"The info file " + info + " does not start with the line \"" + std::string(KEL_INFO_HEADER) + "\""};
            return false;
        }
        if (retstat != 0 || num_x < 1 || num_y < 1 || num_z < 1 || kel_slice_bytes(num_x, num_y) < 0) {
            why = {"The info file " + info + " gives NUM_X = " + std::to_string(num_x) + ", NUM_Y = " +
                  std::to_string(num_y) + ", NUM_Z = " + std::to_string(num_z) + ", no sub-volume's dimensions"};
            return false;
        }
        if (n == 1) {
            set.num_x = num_x;
            set.num_y = num_y;
            set.slice_bytes = kel_slice_bytes(num_x, num_y);
        } else if (num_x != set.num_x || num_y != set.num_y) {
            why = {"Sub-volume " + p.name + " has slices of " + std::to_string(num_x) + " * " + std::to_string(num_y) +
                  " pixels (NUM_X, NUM_Y of its info file), sub-volume " + set.pieces.front().name + " of " +
                  std::to_string(set.num_x) + " * " + std::to_string(set.num_y)};
            return false;
        }
        p.num_z = num_z;
        if (model != nullptr) {
            const std::string first_name = kel_subvolume_name(base, static_cast<int32_t>(records.begin()->first));
            const auto it = records.find(n);
            if (it == records.end()) {
                why = {"Sub-volume " + p.name + " carries no record of its set, as " + first_name +
                       " does: it belongs to another cut"};
                return false;
            }
            const KelPieceRecord& r = it->second;
            if (r.id != model->id || r.pieces != model->pieces || r.num_z != model->num_z || r.bytes != model->bytes) {
                why = {"Sub-volume " + p.name + " belongs to another cut than " + first_name + " (set " + r.id +
                       ", not " + model->id + ")"};
                return false;
            }
            if (r.piece != n || r.first != next_first || r.last != r.first + num_z - 1) {
                why = {"Sub-volume " + p.name + " records itself as piece " + std::to_string(r.piece) + " of " +
                       std::to_string(r.pieces) + " with slices " + std::to_string(r.first) + " to " +
                       std::to_string(r.last) + "; in this set it would be piece " + std::to_string(n) +
                       " starting at slice " + std::to_string(next_first)};
                return false;
            }
            next_first = r.last + 1;
        }
        const int64_t want = static_cast<int64_t>(num_z) * set.slice_bytes;
        if (p.size != want) {
            why = {"Sub-volume " + p.name + " holds " + std::to_string(p.size) + " bytes; its info file gives " +
                  std::to_string(num_z) + (num_z == 1 ? " slice" : " slices") + " of " +
                  std::to_string(set.slice_bytes) + " bytes, " + std::to_string(want) + " bytes"};
            return false;
        }
        set.slices += num_z;
        if (set.slices > INT32_MAX) {
            why = {"The sub-volumes up to " + p.name + " hold more than 2147483647 slices"};
            return false;
        }
        // The value type, where the pieces carry NRRD headers.
        const std::string type = kel_nrrd_header_type(kel_nrrd_name(p.name, status));
        if (!type.empty() && first_type.empty()) {
            first_type = type;
            first_number = p.number;
        } else if (!type.empty() && type != first_type) {
            why = {"Sub-volume " + p.name + " holds values of type " + type + " (its NRRD header), sub-volume " +
                  kel_subvolume_name(base, first_number) + " of type " + first_type};
            return false;
        }
        if (!set.manifest.empty()) {
            const auto it = sums.find(own);
            if (it == sums.end()) {
                why = {"Sub-volume " + p.name + " is not in the checksum file " + manifest};
                return false;
            }
            p.sum = it->second;
            // The info file is small: its checksum is checked at once.
            const auto info_sum = sums.find(own + ".info");
            const KEL_SHA256* sha = nullptr;
            std::string error, text;
            int err = 0;
            if (info_sum != sums.end() && (sha = kel_sha256_module(error)) != nullptr &&
                kel_read_text_c(info, text, err)) {
                void* digest = sha->start();
                unsigned char md[KEL_SHA256_BYTES];
                if (digest != nullptr) {
                    sha->add(digest, text.data(), text.size());
                    sha->finish(digest, md);
                    sha->release(digest);
                    if (kel_hex(md, sizeof md) != info_sum->second) {
                        why = {"The info file " + info + " does not match its checksum in " + manifest};
                        return false;
                    }
                }
            }
        }
        set.pieces.push_back(p);
    }
    if (model != nullptr && (set.slices != model->num_z || set.slices * set.slice_bytes != model->bytes)) {
        why = {"The set is incomplete: its " + std::to_string(set.pieces.size()) + " pieces hold slices 1 to " +
               std::to_string(set.slices) + " of the volume's " + std::to_string(model->num_z) +
               " (the cut ended early; --batch VOLUME_FILE --resume finishes it)"};
        return false;
    }
    return true;
}

// ------------------------------------------------------------ reading and comparing
constexpr size_t KEL_CHUNK = size_t{4} << 20;

// What ended a comparison.
enum class KelCompare { EQUAL, DIFFERS, PIECE_FAILED, VOLUME_FAILED };

// Reads n bytes at `offset` of fd into buf through the file layer's
// system-call table (so a test's read fault reaches it); 0, or errno (EIO
// for a file that ends early, which a file changed under the run can do),
// with the bytes read before the failure in `got`.
int kel_pread_c(int fd, unsigned char* buf, size_t n, int64_t offset, size_t& got) {
    got = 0;
    while (got < n) {
        const ssize_t k =
            fio_syscalls.pread(fd, buf + got, n - got, static_cast<off_t>(offset + static_cast<int64_t>(got)));
        if (k > 0) {
            got += static_cast<size_t>(k);
        } else if (k == 0) {
            return EIO;
        } else if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

// The two buffers of the comparisons, allocated at the first.
std::unique_ptr<unsigned char[]> kel_chunk_a, kel_chunk_b;

// Compares `size` bytes of the piece from its start with the volume from
// `offset` (volume_fd -1: nothing to compare with), adding the piece's bytes
// to the digest `digest` of `sha` where given, or with `to_sums` to the
// digest of the cut's checksums, and counting them as progress of piece
// `number`. DIFFERS with the first differing byte of the piece in `at`;
// *_FAILED with errno in err and the byte of the piece whose read failed
// (of the piece, or of the volume at the same place) in `at`.
KelCompare kel_compare_c(int piece_fd, int volume_fd, int64_t offset, int64_t size, const KEL_SHA256* sha,
                         void* digest, bool to_sums, int32_t number, int64_t& at, int& err, int32_t& status) {
    if (!kel_chunk_a) {
        kel_chunk_a.reset(new (std::nothrow) unsigned char[KEL_CHUNK]);
        kel_chunk_b.reset(new (std::nothrow) unsigned char[KEL_CHUNK]);
        if (!kel_chunk_a || !kel_chunk_b) {
            kel_chunk_a.reset();
            err = ENOMEM;
            return KelCompare::PIECE_FAILED;
        }
    }
    for (int64_t done = 0; done < size;) {
        const size_t n = static_cast<size_t>(std::min<int64_t>(size - done, static_cast<int64_t>(KEL_CHUNK)));
        size_t got = 0;
        err = kel_pread_c(piece_fd, kel_chunk_a.get(), n, done, got);
        at = done + static_cast<int64_t>(got);
        if (err != 0) return KelCompare::PIECE_FAILED;
        if (volume_fd >= 0) {
            err = kel_pread_c(volume_fd, kel_chunk_b.get(), n, offset + done, got);
            at = done + static_cast<int64_t>(got);
            if (err != 0) return KelCompare::VOLUME_FAILED;
            if (std::memcmp(kel_chunk_a.get(), kel_chunk_b.get(), n) != 0) {
                size_t i = 0;
                while (kel_chunk_a[i] == kel_chunk_b[i]) ++i;
                at = done + static_cast<int64_t>(i);
                return KelCompare::DIFFERS;
            }
        }
        if (sha != nullptr && digest != nullptr) sha->add(digest, kel_chunk_a.get(), n);
        if (to_sums) kel_sums_add(kel_chunk_a.get(), n);
        done += static_cast<int64_t>(n);
        KEL_PROGRESS(number, static_cast<int64_t>(n), status);
    }
    return KelCompare::EQUAL;
}

// A run for the window (kel_join_outcome): the banner was printed when the
// program started, and the line of a complete run is kept for its box.
bool kel_for_window = false;
std::string kel_done_line;

// The start of a run of the join or the verification: status good, banner.
void kel_begin_run(int32_t& status) {
    ST_DEF_SYSTEM(status);
    if (!kel_for_window) kel_banner(status);
}

// Prints `line` as the one ERROR line of a refusal (none when it was
// printed already), sets the status of its class `code` unless one is set,
// gives the set's lock up and ends the run: exit status 1.
int32_t kel_refuse(const std::string& line, int32_t code, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine KEL_JOIN V1.0 ";
    if (!line.empty()) IO_WRITE("ERROR: " + line, status);
    if (status == ST_GOOD_STATUS) st_fail(status, ID, KEL_BASE, code);
    int32_t st = status;
    KEL_SET_END(st);
    if (!kel_for_window) ST_OUT(status);  // the window's run goes on
    return 1;
}

int32_t kel_refuse(const KelRefusal& why, int32_t& status) { return kel_refuse(why.line, why.code, status); }

std::string kel_folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The full name of `path` by its folder's full name.
std::string kel_full_name(const std::string& path) {
    const std::string folder = kel_folder_of(path);
    char* full = realpath(folder.empty() ? "." : folder.c_str(), nullptr);
    if (full == nullptr) return path;
    std::string name = full;
    std::free(full);
    if (!name.ends_with('/')) name += '/';
    return name + path.substr(folder.size());
}

std::string kel_count(int64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Takes the set's lock for reading and finds its pieces: false when the run
// ends here, with exit status 1 (the lock is held by a run that writes the
// set, or the set is refused), both said already.
bool kel_take_set(const std::string& base, KelSet& set, int32_t& status) {
    KEL_SET_LOCK(base, true, status);
    if (status != ST_GOOD_STATUS) {
        if (!kel_for_window) ST_OUT(status);
        return false;
    }
    KelRefusal why;
    if (!kel_find_set(base, set, why, status)) {
        kel_refuse(why, status);
        return false;
    }
    if (!set.recorded && set.manifest.empty()) {
        IO_WRITE("WARNING: The sub-volumes carry no record of their set (an earlier version cut them) and no", status);
        IO_WRITE("         checksum file is beside them: a missing last piece cannot be found", status);
    }
    return true;
}

// The pieces of a set found, as its lines name them: "3 sub-volumes,
// v_0001.vol to v_0003.vol", or the one piece's name.
std::string kel_set_pieces(const KelSet& set) {
    return kel_count(static_cast<int64_t>(set.pieces.size()), "sub-volume", "sub-volumes") + ", " +
           set.pieces.front().name + (set.pieces.size() > 1 ? " to " + set.pieces.back().name : "");
}

// Checks every piece against its checksum in the manifest, reading them
// once; an empty line, or the refusal of the first that does not match.
KelRefusal kel_check_sums(const KelSet& set, int32_t& status) {
    std::string error;
    const KEL_SHA256* sha = kel_sha256_module(error);
    if (sha == nullptr) return {"The checksums of " + set.manifest + " cannot be checked: " + error, ST_MODULE_MISSING};
    void* digest = sha->start();
    if (digest == nullptr) return {"The checksums of " + set.manifest + " cannot be checked: no memory", ST_NO_MEMORY};
    KelRefusal why;
    KEL_PROGRESS_START(static_cast<int32_t>(set.pieces.size()), set.slices * set.slice_bytes, status,
                       "Checking sub-volume");
    for (const KelPiece& p : set.pieces) {
        const int fd = open(p.name.c_str(), O_RDONLY | O_CLOEXEC);
        int err = fd < 0 ? errno : 0;
        int64_t at = 0;
        if (fd >= 0 &&
            kel_compare_c(fd, -1, 0, p.size, sha, digest, false, p.number, at, err, status) != KelCompare::EQUAL)
            err = err != 0 ? err : EIO;
        if (fd >= 0) close(fd);
        unsigned char md[KEL_SHA256_BYTES];
        sha->finish(digest, md);
        if (err != 0) {
            why = {"Sub-volume " + p.name + " cannot be read" +
                       (fd < 0 ? "" : " in its slice " + std::to_string(at / set.slice_bytes + 1)) + " (" +
                       kel_join_reason(err) + ")",
                   fd < 0 ? ST_OPEN_FAILED : ST_READ_FAILED};
            break;
        }
        if (kel_hex(md, sizeof md) != p.sum) {
            why = {"Sub-volume " + p.name + " does not match its checksum in " + set.manifest};
            break;
        }
    }
    KEL_PROGRESS_END(status);
    sha->release(digest);
    return why;
}

}  // namespace

// ------------------------------------------------------------ join
int32_t KEL_JOIN(const std::string& piece) {
    static constexpr std::string_view ID = "Subroutine KEL_JOIN V1.0 ";
    int32_t status = ST_GOOD_STATUS;
    kel_begin_run(status);
    // The piece or its info file names the set: BASE_NNNN.vol.
    std::string name = piece.starts_with(' ') ? "./" + piece : piece;
    if (name.ends_with(".vol.info")) name.resize(name.size() - 5);
    std::string base;
    if (KelPieceName p; kel_parse_piece_name(name, p) && p.kind == ".vol" && p.number > 0) {
        // A set of more than 9999 pieces numbers all of them with as many digits.
        if (p.set_width() > 0) kel_set_name_digits(p.set_width());
        const std::string stem(p.stem);
        if (kel_subvolume_name(stem, static_cast<int32_t>(p.number)) == name && !stem.ends_with('/')) base = stem;
    }
    if (base.empty())
        return kel_refuse(piece + " is no sub-volume: its name is not BASE_NNNN.vol or BASE_NNNN.vol.info",
                          ST_OPEN_FAILED, status);
    if (const std::string kind = kel_volume_kind(piece.starts_with(' ') ? "./" + piece : piece); !kind.empty())
        return kel_refuse("The sub-volume " + piece + " is " + kind + "; only regular files can be joined",
                          ST_OPEN_FAILED, status);

    // Where the volume goes: an existing folder (BASE.vol in it), a file
    // name, or beside the pieces.
    const std::string stem = base.substr(kel_folder_of(base).size());
    std::string volume = base + ".vol";
    const std::string& out = KEL_DB_OUTPUT.FOLDER;
    if (!out.empty()) {
        struct stat st {};
        if (out.ends_with('/') || (stat(out.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
            volume = out + (out.ends_with('/') ? "" : "/") + stem + ".vol";
        else
            volume = out;
    }

    KelSet set;
    if (!kel_take_set(base, set, status)) return 1;
    IO_WRITE("INFO: " + kel_set_pieces(set) + ": slices of " + std::to_string(set.num_x) + " * " + std::to_string(set.num_y) + " pixels, " +
                 kel_count(set.slices, "slice", "slices"),
             status);

    // A name of the set itself would join into the set: the next join
    // would take the volume for one more piece.
    {
        const std::string out_folder = kel_folder_of(volume);
        const std::string out_name = volume.substr(out_folder.size());
        struct stat a {}, b {};
        const bool same_folder = stat(out_folder.empty() ? "." : out_folder.c_str(), &a) == 0 &&
                                 stat(set.folder.empty() ? "." : set.folder.c_str(), &b) == 0 &&
                                 a.st_dev == b.st_dev && a.st_ino == b.st_ino;
        if (same_folder && (kel_is_set_name(out_name, set.stem) || kel_is_set_name(out_name + ".info", set.stem)))
            return kel_refuse("The volume " + volume + " would be a file of the set it is joined from (" +
                                  kel_set_pattern(set.stem) + "); name another file or folder with --output",
                              ST_OPEN_FAILED, status);
    }

    // The volume and its info file are new: nothing is written over a file.
    struct stat st {};
    if (lstat(volume.c_str(), &st) == 0) {
        IO_WRITE("ERROR: The volume " + volume + " exists already; the join writes no file over it", status);
        IO_WRITE("       Nothing was written. Remove it, or name another file or folder with --output", status);
        return kel_refuse("", ST_OPEN_FAILED, status);
    }
    const std::string info = volume + ".info";
    bool info_there = false;
    if (lstat(info.c_str(), &st) == 0) {
        // The info file the volume had before it was removed is kept when it
        // gives the dimensions the join gives it.
        int32_t retstat = 0, num_x = 0, num_y = 0, num_z = 0;
        bool opened = false;
        if (S_ISREG(st.st_mode)) kel_read_info(volume, retstat, opened, num_x, num_y, num_z, status);
        if (!opened || retstat != 0 || num_x != set.num_x || num_y != set.num_y || num_z != set.slices) {
            IO_WRITE("ERROR: The info file " + info + " exists already and does not give NUM_X = " +
                         std::to_string(set.num_x) + ", NUM_Y = " + std::to_string(set.num_y) +
                         ", NUM_Z = " + std::to_string(set.slices),
                     status);
            IO_WRITE("       Nothing was written. Remove it, or name another file or folder with --output", status);
            return kel_refuse("", ST_OPEN_FAILED, status);
        }
        info_there = true;
        IO_WRITE("INFO: The info file " + info + " there gives these dimensions; it is kept", status);
    }
    const std::string folder = kel_folder_of(volume);
    if (faccessat(AT_FDCWD, folder.empty() ? "." : folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        const int err = errno;
        IO_WRITE("ERROR: The volume cannot be written into the folder " + (folder.empty() ? "." : folder), status);
        IO_WRITE("       " + kel_join_reason(err), status);
        return kel_refuse("", ST_OPEN_FAILED, status);
    }

    // Every piece against its checksum before anything is written.
    if (!set.manifest.empty()) {
        IO_WRITE("INFO: Checking the sub-volumes against " + set.manifest, status);
        const KelRefusal why = kel_check_sums(set, status);
        if (!why.line.empty()) return kel_refuse(why, status);
    }

    // The copy: piece after piece, slice after slice, by the kernel where it
    // can; any early end removes the volume.
    IO_WRITE("INFO: Writing " + volume, status);
    kel_join_catch(volume);
    int32_t retstat = 0, out_id = 0;
    int create_error = 0;
    kel_remove_leftovers(folder, status);
    kel_join_create(volume, retstat, out_id, create_error);
    if (retstat != 0) {
        kel_join_end("ended, " + volume + " could not be created (" + kel_join_reason(create_error) + ")", false);
        return kel_refuse("", ST_OPEN_FAILED, status);
    }
    std::string reason;
    int32_t code = ST_WRITE_FAILED;  // the status class of an early end
    int64_t made = 0;                // copies the file layer reported made
    // A slice not read. Copies the file layer gathered and could not make
    // are reported by a later call, perhaps of the next piece or of the
    // volume: the slice hit is the first of them, counted back from the
    // last copy reported made.
    auto read_failed = [&](const KelPiece* piece, int32_t slice) {
        if (const int32_t lost = FIO_FILE_LOSTC(); lost > 0) {
            int64_t at = made - lost;
            for (const KelPiece& q : set.pieces) {
                if (at < q.num_z) {
                    piece = &q;
                    slice = static_cast<int32_t>(at) + 1;
                    break;
                }
                at -= q.num_z;
            }
        }
        if (piece == nullptr) {  // not expected: a late failure names its copies
            piece = &set.pieces.back();
            slice = piece->num_z;
        }
        reason = "ended, slice " + std::to_string(slice) + " of sub-volume " + piece->name +
                 " could not be read (" +
                 (io_file_in_eof ? std::string("End of file") : kel_join_reason(FIO_FILE_ERRORC())) + ")";
        code = io_file_in_eof ? ST_END_OF_FILE : ST_READ_FAILED;
    };
    KEL_PROGRESS_START(static_cast<int32_t>(set.pieces.size()), set.slices * set.slice_bytes, status);
    for (const KelPiece& p : set.pieces) {
        int32_t in_id = 0;
        retstat = FIO_SYSTEM_FAILED;
        if (p.name.size() < static_cast<size_t>(FIO_NAME_LENGTH))
            FIO_FILEOPENC(p.name.c_str(), FIO_NAME_LENGTH, FIO_MODE_READ, retstat, in_id);
        if (retstat != 0) {
            reason = "ended, sub-volume " + p.name + " could not be opened (" +
                     kel_join_reason(p.name.size() < static_cast<size_t>(FIO_NAME_LENGTH) ? FIO_FILE_ERRORC()
                                                                                         : ENAMETOOLONG) +
                     ")";
            code = ST_OPEN_FAILED;
            break;
        }
        for (int32_t k = 1; k <= p.num_z && reason.empty(); ++k) {
            int32_t copied = 0;
            FIO_FILECOPYC(in_id, out_id, set.slice_bytes, retstat, copied);
            if (retstat == FIO_SHORT_READ) {
                read_failed(&p, k);
            } else if (retstat == FIO_NO_MEMORY) {
                reason = "ended, no memory for the slice buffer";
                code = ST_NO_MEMORY;
            } else if (retstat != 0) {
                reason = "ended, writing " + volume + " failed (" + kel_join_reason(FIO_FILE_ERRORC()) + ")";
            } else {
                ++made;
                KEL_PROGRESS(p.number, copied, status);
            }
        }
        int32_t closed = 0;
        FIO_FILECLOSEC(in_id, closed);
        if (!reason.empty()) break;
    }
    KEL_PROGRESS_END(status);
    if (reason.empty()) {
        FIO_FILESYNCC(out_id, retstat);
        if (retstat == FIO_SHORT_READ)
            read_failed(nullptr, 0);
        else if (retstat != 0)
            reason = "ended, writing " + volume + " failed (" + kel_join_reason(FIO_FILE_ERRORC()) + ")";
    }
    int32_t closed = 0;
    FIO_FILECLOSEC(out_id, closed);
    if (reason.empty() && closed == FIO_SHORT_READ)
        read_failed(nullptr, 0);
    else if (reason.empty() && closed != 0)
        reason = "ended, writing " + volume + " failed (" + kel_join_reason(FIO_FILE_ERRORC()) + ")";
    // Whole and on the disk: only now does the volume get its name.
    if (reason.empty()) {
        const int err = kel_join_name(volume);
        if (err != 0)
            reason = "ended, " + volume + " could not be named (" +
                     (err == EEXIST ? "the name was taken during the join by " + kel_name_holder(volume)
                                    : kel_join_reason(err)) +
                     ")";
    }
    if (reason.empty() && !info_there) {
        kel_join_info_ours();
        int32_t st_info = ST_GOOD_STATUS;
        // The volume's own further info lines, which every piece carried.
        KEL_DB_SET = KelDbSet{};
        KEL_DB_SET.extra = set.extra;
        KEL_OUTPUT_INFO(volume, set.num_x, set.num_y, static_cast<int32_t>(set.slices), st_info);
        KEL_DB_SET = KelDbSet{};
        if (st_info != ST_GOOD_STATUS) reason = "ended, the info file " + info + " could not be written";
    }
    if (reason.empty()) {
        const int err = kel_sync_folder_c(folder);
        if (err != 0) reason = "ended, writing the folder of " + volume + " failed (" + kel_join_reason(err) + ")";
    }
    if (!reason.empty()) {
        kel_join_end(reason, false);
        st_fail(status, ID, KEL_BASE, code);
        return kel_refuse("", code, status);
    }
    kel_join_end("", true);
    KEL_SET_END(status);
    kel_done_line = "INFO: Join complete: " +
                    kel_count(static_cast<int64_t>(set.pieces.size()), "sub-volume", "sub-volumes") + ", " +
                    std::to_string(set.slices * set.slice_bytes) + " bytes, into " + kel_full_name(volume);
    IO_WRITE(kel_done_line, status);
    ST_OUT(status);
    return status == ST_GOOD_STATUS ? 0 : 1;
}

// ------------------------------------------------------------ verify
int32_t KEL_VERIFY(const std::string& volume_file) {
    int32_t status = ST_GOOD_STATUS;
    kel_begin_run(status);
    const std::string volume = volume_file.starts_with(' ') ? "./" + volume_file : volume_file;
    if (const std::string kind = kel_volume_kind(volume); !kind.empty())
        return kel_refuse("The volume file " + volume + " is " + kind + "; only a regular file can be verified",
                          ST_OPEN_FAILED, status);
    const int readable = kel_volume_readable_c(volume);
    if (readable != 0)
        return kel_refuse("The volume file " + volume + " cannot be read (" + kel_join_reason(readable) + ")",
                          ST_OPEN_FAILED,
                          status);
    // The volume's info file, where it is there, must agree with the set.
    int32_t retstat = 0, num_x = 0, num_y = 0, num_z = 0;
    bool opened = false;
    kel_read_info(volume, retstat, opened, num_x, num_y, num_z, status);
    if (retstat == 3 || (opened && (retstat != 0 || num_x < 1 || num_y < 1 || num_z < 1)))
        return kel_refuse("The volume info file " + volume + ".info gives no usable dimensions", ST_BAD_FILE_DATA,
                          status);

    const std::string base = kel_piece_base(volume, status);
    KelSet set;
    if (!kel_take_set(base, set, status)) return 1;
    IO_WRITE("INFO: Verifying " + kel_set_pieces(set) + ", against " + volume + (set.manifest.empty() ? "" : " and " + set.manifest),
             status);
    if (opened && (num_x != set.num_x || num_y != set.num_y))
        return kel_refuse("The sub-volumes have slices of " + std::to_string(set.num_x) + " * " +
                              std::to_string(set.num_y) + " pixels, the volume of " + std::to_string(num_x) + " * " +
                              std::to_string(num_y) + " (its info file)",
                          ST_BAD_FILE_DATA, status);
    if (opened && set.slices < num_z)
        return kel_refuse("The sub-volumes hold " + std::to_string(set.slices) + " of the volume's " +
                              std::to_string(num_z) + " slices: sub-volume " +
                              kel_subvolume_name(base, static_cast<int32_t>(set.pieces.size()) + 1) + " is missing",
                          ST_BAD_FILE_DATA, status);
    if (opened && set.slices > num_z)
        return kel_refuse("The sub-volumes hold " + std::to_string(set.slices) + " slices, the volume " +
                              std::to_string(num_z) + " (its info file)",
                          ST_BAD_FILE_DATA, status);
    const int vfd = open(volume.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat vst {};
    if (vfd < 0 || fstat(vfd, &vst) != 0) {
        const int err = errno;
        if (vfd >= 0) close(vfd);
        return kel_refuse("The volume file " + volume + " cannot be read (" + kel_join_reason(err) + ")",
                          ST_OPEN_FAILED, status);
    }
    const int64_t total = set.slices * set.slice_bytes;
    // A volume file longer than its info file gives was cut as far as the
    // info file goes, with a warning: the rest is said again and not
    // compared.
    if (opened && vst.st_size > total) {
        IO_WRITE("WARNING: The volume file holds " + std::to_string(vst.st_size) + " bytes, more than the " +
                     std::to_string(total) + " bytes of its " + std::to_string(num_z) + " slices",
                 status);
        IO_WRITE("         The last " + std::to_string(vst.st_size - total) +
                     " bytes were not cut and are not compared",
                 status);
    } else if (vst.st_size != total) {
        close(vfd);
        return kel_refuse("The volume file " + volume + " holds " + std::to_string(vst.st_size) +
                              " bytes, the sub-volumes " + std::to_string(total),
                          ST_BAD_FILE_DATA, status);
    }

    // Slice by slice, with the checksums in the same pass.
    const KEL_SHA256* sha = nullptr;
    void* digest = nullptr;
    if (!set.manifest.empty()) {
        std::string error;
        sha = kel_sha256_module(error);
        digest = sha != nullptr ? sha->start() : nullptr;
        if (digest == nullptr) {
            close(vfd);
            return kel_refuse("The checksums of " + set.manifest + " cannot be checked: " +
                                  (sha == nullptr ? error : std::string("no memory")),
                              sha == nullptr ? ST_MODULE_MISSING : ST_NO_MEMORY, status);
        }
    }
    KEL_PROGRESS_START(static_cast<int32_t>(set.pieces.size()), total, status, "Checking sub-volume");
    KelRefusal why;
    int64_t offset = 0;
    for (const KelPiece& p : set.pieces) {
        const int fd = open(p.name.c_str(), O_RDONLY | O_CLOEXEC);
        int err = fd < 0 ? errno : 0;
        int64_t at = 0;
        KelCompare result = fd < 0 ? KelCompare::PIECE_FAILED : KelCompare::EQUAL;
        if (fd >= 0) result = kel_compare_c(fd, vfd, offset, p.size, sha, digest, false, p.number, at, err, status);
        if (fd >= 0) close(fd);
        unsigned char md[KEL_SHA256_BYTES];
        if (digest != nullptr) sha->finish(digest, md);
        if (result == KelCompare::EQUAL && digest != nullptr && kel_hex(md, sizeof md) != p.sum) {
            why = {"Sub-volume " + p.name + " equals the volume but does not match its checksum in " + set.manifest};
        } else if (result == KelCompare::DIFFERS) {
            const int64_t slice = at / set.slice_bytes + 1;
            why = {"Sub-volume " + p.name + " differs from the volume in its slice " + std::to_string(slice) +
                   " (slice " + std::to_string(offset / set.slice_bytes + slice) + " of the volume)"};
        } else if (result == KelCompare::PIECE_FAILED) {
            why = {"Sub-volume " + p.name + " cannot be read" +
                       (fd < 0 ? "" : " in its slice " + std::to_string(at / set.slice_bytes + 1)) + " (" +
                       kel_join_reason(err) + ")",
                   fd < 0 ? ST_OPEN_FAILED : ST_READ_FAILED};
        } else if (result == KelCompare::VOLUME_FAILED) {
            why = {"The volume file " + volume + " cannot be read in its slice " +
                       std::to_string((offset + at) / set.slice_bytes + 1) + ", compared with slice " +
                       std::to_string(at / set.slice_bytes + 1) + " of sub-volume " + p.name + " (" +
                       kel_join_reason(err) + ")",
                   ST_READ_FAILED};
        }
        if (!why.line.empty()) break;
        offset += p.size;
    }
    KEL_PROGRESS_END(status);
    close(vfd);
    if (sha != nullptr) sha->release(digest);
    if (!why.line.empty()) return kel_refuse(why, status);
    KEL_SET_END(status);
    kel_done_line = "INFO: Verified: " +
                    kel_count(static_cast<int64_t>(set.pieces.size()), "sub-volume", "sub-volumes") + ", " +
                    std::to_string(total) + " bytes, equal to the volume " + kel_full_name(volume) +
                    (set.manifest.empty() ? "" : " and to their checksums");
    IO_WRITE(kel_done_line, status);
    ST_OUT(status);
    return status == ST_GOOD_STATUS ? 0 : 1;
}

// ------------------------------------------------------------ for the window
bool kel_set_view(const std::string& chosen, KelSetView& view, int32_t& status) {
    view = KelSetView{};
    kel_set_name_digits(4);  // an earlier set of more pieces set more
    const std::string folder = kel_folder_of(chosen);
    std::string name = chosen.substr(folder.size()), stem;
    std::map<std::string, std::string> sums;
    auto read_manifest = [&](const std::string& path) {
        std::string text, bad;
        int err = 0;
        if (kel_read_text_c(path, text, err)) sums = kel_manifest_read(text, bad);
    };
    if (name.ends_with(".sha256")) {
        // The manifest stands for its set when it lists a piece of it.
        stem = name.substr(0, name.size() - 7);
        read_manifest(chosen);
        bool lists_piece = false;
        for (const auto& [listed, hex] : sums) {
            if (KelPieceName p; kel_parse_piece_name(listed, p) && p.kind == ".vol" && p.set_width() > 0)
                kel_set_name_digits(p.set_width());
            lists_piece = lists_piece || kel_piece_number(listed, stem, ".vol") > 0;
        }
        if (stem.empty() || !lists_piece) return false;
    } else {
        // A piece (or its info file) by its name, and by the record of its
        // set its info file carries or the manifest beside it: a volume
        // whose name merely ends in _NNNN is still a volume.
        if (name.ends_with(".vol.info")) name.resize(name.size() - 5);
        KelPieceName p;
        if (!kel_parse_piece_name(name, p) || p.kind != ".vol" || p.stem.empty()) return false;
        stem = p.stem;
        if (p.set_width() > 0) kel_set_name_digits(p.set_width());
        if (kel_piece_number(name, stem, ".vol") == 0) return false;
        std::string text;
        int err = 0;
        KelPieceRecord record;
        std::vector<std::string> extra;
        if (kel_read_text_c(folder + name + ".info", text, err)) kel_info_parse(text, record, extra);
        if (!record.have) {
            read_manifest(folder + stem + ".sha256");
            if (sums.count(name) == 0) return false;
        }
    }
    view.base = folder + stem;
    KelSet set;
    KelRefusal why;
    if (!kel_find_set(view.base, set, why, status)) view.refusal = why.line;
    if (status != ST_GOOD_STATUS) return false;

    // The pieces there and what their records say of the whole set.
    std::set<int64_t> found;
    int64_t last = 0;
    if (DIR* d = opendir(folder.empty() ? "." : folder.c_str()); d != nullptr) {
        while (const dirent* e = readdir(d)) {
            const std::string_view entry = e->d_name;
            if (const int64_t n = kel_piece_number(entry, stem, ".vol"); n > 0) found.insert(n);
            if (const int64_t n = kel_piece_number(entry, stem, ".vol.info"); n > 0 && view.pieces == 0) {
                std::string text;
                int err = 0;
                KelPieceRecord record;
                std::vector<std::string> extra;
                if (kel_read_text_c(kel_subvolume_name(view.base, static_cast<int32_t>(n)) + ".info", text, err))
                    kel_info_parse(text, record, extra);
                if (record.have && record.pieces > 0 && record.pieces <= INT32_MAX) {
                    view.pieces = record.pieces;
                    view.num_z = record.num_z;
                    view.bytes = record.bytes;
                }
            }
        }
        closedir(d);
    }
    if (sums.empty()) read_manifest(view.base + ".sha256");
    for (const auto& [listed, hex] : sums) last = std::max(last, kel_piece_number(listed, stem, ".vol"));
    if (!found.empty()) last = std::max(last, *found.rbegin());
    last = std::max(last, view.pieces);
    view.found.assign(found.begin(), found.end());
    for (int64_t n = 1; n <= last; ++n)
        if (found.count(n) == 0) view.missing.push_back(n);
    if (view.refusal.empty()) {
        view.num_x = set.num_x;
        view.num_y = set.num_y;
        view.num_z = set.slices;
        view.bytes = set.slices * set.slice_bytes;
        view.manifest = set.manifest;
    }
    struct stat st {};
    if (stat((view.base + ".vol").c_str(), &st) == 0 && S_ISREG(st.st_mode)) view.volume = view.base + ".vol";
    return true;
}

int32_t kel_join_outcome(bool verify, const std::string& name, std::vector<std::string>& lines) {
    io_clear_last_error();
    kel_done_line.clear();
    kel_for_window = true;
    const int32_t code = verify ? KEL_VERIFY(name) : KEL_JOIN(name);
    kel_for_window = false;
    lines = code == 0 ? std::vector<std::string>{kel_done_line} : io_last_error();
    return code;
}

// ------------------------------------------------------------ resume
void KEL_RESUME_CHECK(const std::string& file_name, const std::string& base, int32_t num_x, int32_t num_y,
                      int32_t num_z, int32_t slices, int32_t& keep, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine KEL_RESUME_CHECK V1.0 ";
    keep = 0;
    if (st_bad_entry(status, ID)) return;
    KEL_SET_LOCK(base, false, status);
    if (status != ST_GOOD_STATUS) return;
    const int32_t bytes = kel_slice_bytes(num_x, num_y);
    if (bytes < 0 || slices < 1) {
        st_fail(status, ID, KEL_BASE, ST_INT_RANGE1);
        return;
    }
    const int32_t pieces = static_cast<int32_t>((static_cast<int64_t>(num_z) + slices - 1) / slices);
    const int vfd = open(file_name.c_str(), O_RDONLY | O_CLOEXEC);
    std::string not_kept, read_failed;
    int64_t total = 0;
    for (int32_t k = 1; k <= pieces; ++k) {
        const int32_t n = std::min<int32_t>(slices, num_z - (k - 1) * slices);
        total += static_cast<int64_t>(n) * bytes;
    }
    KEL_PROGRESS_START(pieces, total, status, "Checking sub-volume");
    for (int32_t k = 1; k <= pieces && vfd >= 0; ++k) {
        const std::string name = kel_subvolume_name(base, k);
        const int32_t n = std::min<int32_t>(slices, num_z - (k - 1) * slices);
        const int64_t size = static_cast<int64_t>(n) * bytes;
        struct stat st {};
        if (lstat(name.c_str(), &st) != 0) break;  // the first piece not written
        // What describes the piece must be exactly what this cut writes.
        auto lines_text = [](const std::vector<std::string>& lines) {
            std::string text;
            for (const std::string& l : lines) text += l + "\n";
            return text;
        };
        std::string info, header;
        int err = 0;
        const bool nrrd = SLEN(KEL_DB_OUTPUT.NRRD_TYPE) > 0;
        const std::string header_name = kel_nrrd_name(name, status);
        struct stat hst {};
        if (!S_ISREG(st.st_mode)) {
            not_kept = "it is not a regular file";
        } else if (st.st_size != size) {
            not_kept = "it holds " + std::to_string(st.st_size) + " bytes, not " + std::to_string(size);
        } else if (!kel_read_text_c(name + ".info", info, err) ||
                   info != lines_text(kel_piece_info_lines(num_x, num_y, k, n))) {
            not_kept = "the info file " + name + ".info is not the one this cut writes (NUM_Z = " +
                       std::to_string(n) + ", piece " + std::to_string(k) + " of " + std::to_string(pieces) + ")";
        } else if (nrrd && (!kel_read_text_c(header_name, header, err) ||
                            header != lines_text(kel_piece_nrrd_lines(name, num_x, num_y, k, n, status)))) {
            not_kept = "its NRRD header " + header_name + " is not the one this cut writes";
        } else if (!nrrd && lstat(header_name.c_str(), &hst) == 0) {
            not_kept = "it has a NRRD header " + header_name + " this cut does not write";
        }
        if (!not_kept.empty()) {
            not_kept = "Sub-volume " + name + " is not kept: " + not_kept;
            break;
        }
        const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        int64_t at = 0;
        const KelCompare result =
            fd < 0 ? KelCompare::PIECE_FAILED
                   : kel_compare_c(fd, vfd, static_cast<int64_t>(k - 1) * slices * bytes, size, nullptr, nullptr,
                                   KEL_DB_OUTPUT.CHECKSUMS, k, at, err, status);
        if (fd >= 0) close(fd);
        if ((result == KelCompare::PIECE_FAILED && fd >= 0) || result == KelCompare::VOLUME_FAILED) {
            // A read that fails says nothing of the piece: the resume ends
            // here, and no piece is cut again over one that may be whole.
            if (KEL_DB_OUTPUT.CHECKSUMS) kel_sums_drop();
            const int64_t slice = at / bytes + 1;
            read_failed = (result == KelCompare::PIECE_FAILED
                               ? "Sub-volume " + name + " cannot be read in its slice " + std::to_string(slice)
                               : "The volume file " + file_name + " cannot be read in its slice " +
                                     std::to_string(static_cast<int64_t>(k - 1) * slices + slice) +
                                     ", compared with slice " + std::to_string(slice) + " of sub-volume " + name) +
                          " (" + kel_join_reason(err) + "); the resume ends, no sub-volume was removed";
            break;
        }
        if (result != KelCompare::EQUAL) {
            if (KEL_DB_OUTPUT.CHECKSUMS) kel_sums_drop();
            not_kept = "Sub-volume " + name + " is not kept: " +
                       (result == KelCompare::DIFFERS ? "it differs from the volume in its slice " +
                                                            std::to_string(at / bytes + 1)
                                                      : "it cannot be read (" + kel_join_reason(err) + ")");
            break;
        }
        if (KEL_DB_OUTPUT.CHECKSUMS)
            kel_sums_piece(name, kel_piece_info_lines(num_x, num_y, k, n),
                           nrrd ? kel_piece_nrrd_lines(name, num_x, num_y, k, n, status) : std::vector<std::string>{},
                           status);
        keep = k;
    }
    KEL_PROGRESS_END(status);
    if (vfd >= 0) close(vfd);
    if (!read_failed.empty()) {
        keep = 0;
        IO_WRITE("ERROR: " + read_failed, status);
        st_fail(status, ID, KEL_BASE, ST_READ_FAILED);
        return;
    }
    if (!not_kept.empty()) IO_WRITE("INFO: " + not_kept, status);
    if (keep == 0)
        IO_WRITE("INFO: No complete sub-volume of an earlier cut matches the volume: the whole volume is cut", status);
    else if (keep == pieces)
        IO_WRITE("INFO: All " + std::to_string(pieces) + " sub-volumes are complete and match the volume", status);
    else
        IO_WRITE("INFO: " +
                     (keep == 1 ? "Sub-volume " + kel_subvolume_name(base, 1) + " is complete and matches"
                                : "Sub-volumes " + kel_subvolume_name(base, 1) + " to " +
                                      kel_subvolume_name(base, keep) + " are complete and match") +
                     " the volume; the cut goes on with " + kel_subvolume_name(base, keep + 1),
                 status);
}
