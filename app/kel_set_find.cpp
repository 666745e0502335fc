// A set of pieces found by their names and checked whole before anything
// is written or compared (the join, the verification, the window's view of
// a set); every refusal is one ERROR line naming the piece and what is
// wrong with it. Pieces and volume are read here, through the file layer's
// system-call table, for the comparisons of the verification, the join's
// checksum check and the resumed cut.
//
// Sections: the set; reading and comparing; the run; for the window.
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
#include "app/kel_header.h"
#include "app/kel_set_find.h"
#include "fio/fio.h"
#include "io/io.h"

// ------------------------------------------------------------ the set
namespace {

// The names in `folder` ("" the working one), read at once; none with the
// error number in err when it cannot be read.
std::vector<std::string> kel_folder_names(const std::string& folder, int& err) {
    err = 0;
    const std::unique_ptr<DIR, int (*)(DIR*)> d(opendir(folder.empty() ? "." : folder.c_str()), &closedir);
    if (d == nullptr) {
        err = errno;
        return {};
    }
    std::vector<std::string> names;
    while (const dirent* e = readdir(d.get())) names.emplace_back(e->d_name);
    return names;
}

}  // namespace

// The number of `name` when it is stem_NNNN followed by `kind`, as the cut
// names its pieces (four digits, more when needed); else 0.
int64_t kel_piece_number(std::string_view name, std::string_view stem, std::string_view kind) {
    KelPieceName piece;
    if (!kel_parse_piece_name(name, piece) || piece.stem != stem || piece.kind != kind || piece.number == 0)
        return 0;
    const std::string own = kel_subvolume_name(stem, static_cast<int32_t>(piece.number));
    return name.substr(0, name.size() - kind.size()) == own.substr(0, own.size() - KEL_PIECE_END.size()) ? piece.number : 0;
}

// Finds the set of `base` (its folder and the pieces' name before
// "_NNNN.vol") and checks it whole. False with the refusal in `why` when it
// cannot be used.
bool kel_find_set(const std::string& base, KelFoundSet& set, KelStop& why, int32_t& status) {
    set = KelFoundSet{};
    set.base = base;
    const size_t slash = base.rfind('/');
    set.folder = slash == std::string::npos ? std::string() : base.substr(0, slash + 1);
    set.stem = base.substr(set.folder.size());
    const std::string pattern = kel_set_pattern(base);

    // The numbers of the pieces and of the info files there; a set of more
    // than 9999 pieces has as many digits in every number, 00001 on.
    std::set<int64_t> volumes, infos;
    int folder_err = 0;
    const std::vector<std::string> names = kel_folder_names(set.folder, folder_err);
    if (folder_err != 0) {
        why = {"The folder of the sub-volumes " + kel_file_label(set.folder.empty() ? "." : set.folder) +
              " cannot be read (" + kel_join_reason(folder_err) + ")", ST_OPEN_FAILED};
        return false;
    }
    for (const std::string& name : names) {
        KelPieceName piece;
        if (kel_parse_piece_name(name, piece) && piece.stem == set.stem && piece.kind == ".vol" &&
            piece.set_width() > 0)
            kel_set_name_digits(piece.set_width());
    }
    for (const std::string& name : names) {
        if (const int64_t number = kel_piece_number(name, set.stem, ".vol"); number > 0) volumes.insert(number);
        if (const int64_t number = kel_piece_number(name, set.stem, ".vol.info"); number > 0) infos.insert(number);
    }
    // A set without info files is described by headers of one kind: those
    // of a NRRD or MetaImage volume's pieces.
    KelVolumeFormat format = KelVolumeFormat::KEL;
    for (const auto& [kind, ending] : {std::pair{KelVolumeFormat::NRRD, ".nhdr"},
                                       std::pair{KelVolumeFormat::METAIMAGE, ".mhd"}}) {
        if (!infos.empty()) break;
        for (const std::string& name : names)
            if (const int64_t number = kel_piece_number(name, set.stem, ending); number > 0) infos.insert(number);
        if (!infos.empty()) format = kind;
    }
    set.volume.format = format;
    const auto description = [&](const std::string& piece) { return kel_description_name(piece, format, status); };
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
            why = {"The checksum file " + kel_file_label(manifest) + " cannot be read (" + kel_join_reason(err) + ")",
                   ST_OPEN_FAILED};
            return false;
        }
        sums = kel_manifest_read(text, bad);
        if (!bad.empty()) {
            why = {"The checksum file " + kel_file_label(manifest) + " cannot be used: its " + bad, ST_BAD_FILE_DATA};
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
        const std::string piece = kel_subvolume_name(base, static_cast<int32_t>(n));
        if (format != KelVolumeFormat::KEL) {
            if (KelPieceRecord record; kel_piece_record(piece, record, status)) records[n] = record;
            continue;
        }
        std::string text;
        int err = 0;
        if (!kel_read_text_c(piece + ".info", text, err)) continue;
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
                   std::to_string(model->num_z) + " slices, which is no set", ST_BAD_FILE_DATA};
            return false;
        }
        for (const int64_t n : volumes) {
            if (n > model->pieces) {
                why = {"Sub-volume " + kel_file_label(kel_subvolume_name(base, static_cast<int32_t>(n))) + " is not part of the set of " +
                       std::to_string(model->pieces) + " pieces that " +
                       kel_subvolume_name(base, static_cast<int32_t>(records.begin()->first)) +
                       " belongs to (a piece of another cut)", ST_BAD_FILE_DATA};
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
        const std::string info = description(p.name);
        const std::string own = kel_subvolume_name(set.stem, p.number);
        const std::string own_info = info.substr(set.folder.size());
        if (volumes.count(n) == 0) {
            why = {"Sub-volume " + kel_file_label(p.name) + missing_slices(n) + " is missing" +
                  (model != nullptr ? ": the set has " + std::to_string(model->pieces) + " pieces"
                   : n > (volumes.empty() ? 0 : *volumes.rbegin()) && sums.count(own) > 0
                       ? " (the checksum file " + kel_file_label(manifest) + " lists it)"
                       : ""), ST_OPEN_FAILED};
            return false;
        }
        if (infos.count(n) == 0) {
            why = {"Sub-volume " + kel_file_label(p.name) + " has no " + std::string(kel_format_words(format)) + " " +
                       kel_file_label(info),
                   ST_OPEN_FAILED};
            return false;
        }
        struct stat st {};
        if (stat(p.name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            why = {"Sub-volume " + kel_file_label(p.name) + " is not a regular file", ST_OPEN_FAILED};
            return false;
        }
        p.size = st.st_size;
        int32_t num_x = 0, num_y = 0, num_z = 0;
        KelVolume piece;
        if (format != KelVolumeFormat::KEL) {
            // A header's piece: its header read as a volume's, naming the
            // piece itself as its data, of the first piece's values.
            const std::string header = description(p.name);
            const std::string words(kel_format_words(format));
            std::string reason;
            const bool read = format == KelVolumeFormat::NRRD ? kel_nrrd_read(header, piece, reason)
                                                              : kel_mhd_read(header, piece, reason);
            if (!read) {
                why = {"The " + words + " " + kel_file_label(header) + " of sub-volume " + kel_file_label(p.name) +
                           " cannot be used: " + reason,
                       ST_BAD_FILE_DATA};
                return false;
            }
            struct stat data {};
            if (stat(piece.file.c_str(), &data) != 0 || data.st_dev != st.st_dev || data.st_ino != st.st_ino ||
                piece.offset != 0) {
                why = {"The " + words + " " + kel_file_label(header) + " does not describe sub-volume " +
                           kel_file_label(p.name) + " (it names the data " + kel_file_label(piece.file) +
                           (piece.offset != 0 ? " from byte " + std::to_string(piece.offset) : std::string()) + ")",
                       ST_BAD_FILE_DATA};
                return false;
            }
            num_x = piece.num_x;
            num_y = piece.num_y;
            num_z = piece.num_z;
            const auto values = [](const KelVolume& v) {
                return kel_value_words(v.type) +
                       (v.value_bytes > 1 ? v.order == KelByteOrder::BIG ? ", big-endian" : ", little-endian" : "");
            };
            if (n == 1) {
                set.volume = piece;
            } else if (values(piece) != values(set.volume)) {
                why = {"Sub-volume " + kel_file_label(p.name) + " holds " + values(piece) + " (its " + words +
                           "), sub-volume " + kel_file_label(set.pieces.front().name) + " " + values(set.volume),
                       ST_BAD_FILE_DATA};
                return false;
            }
        } else {
            int32_t retstat = 0;
            bool opened = false;
            kel_read_info(p.name, retstat, opened, num_x, num_y, num_z, status);
            if (status != ST_GOOD_STATUS) return false;
            if (retstat == 3) {
                why = {"The info file " + kel_file_label(info) + " of sub-volume " + kel_file_label(p.name) + " is larger than " +
                       std::to_string(KEL_INFO_MAX_BYTES >> 20) + " MiB; an info file holds a few lines", ST_BAD_FILE_DATA};
                return false;
            }
            if (!opened) {
                why = {"The info file " + kel_file_label(info) + " of sub-volume " + kel_file_label(p.name) +
                       " cannot be read (" +
                      kel_join_reason(IO_FILE_ERRORC()) + ")", ST_OPEN_FAILED};
                return false;
            }
            if (retstat == 2) {
                why = {"The info file " + kel_file_label(info) + " does not start with the line \"" + std::string(KEL_INFO_HEADER) + "\"", ST_BAD_FILE_DATA};
                return false;
            }
            piece = kel_kel_volume(p.name, num_x, num_y, num_z);
            if (retstat != 0 || num_x < 1 || num_y < 1 || num_z < 1 || kel_slice_bytes(piece) < 0) {
                why = {"The info file " + kel_file_label(info) + " gives NUM_X = " + std::to_string(num_x) + ", NUM_Y = " +
                      std::to_string(num_y) + ", NUM_Z = " + std::to_string(num_z) + ", no sub-volume's dimensions", ST_BAD_FILE_DATA};
                return false;
            }
        }
        if (n == 1) {
            set.num_x = num_x;
            set.num_y = num_y;
            set.slice_bytes = kel_slice_bytes(piece);
        } else if (num_x != set.num_x || num_y != set.num_y) {
            why = {"Sub-volume " + kel_file_label(p.name) + " has slices of " + std::to_string(num_x) + " * " + std::to_string(num_y) +
                  " pixels (" + (format == KelVolumeFormat::KEL ? std::string("NUM_X, NUM_Y of its info file") : "its " + std::string(kel_format_words(format))) + "), sub-volume " + set.pieces.front().name + " of " +
                  std::to_string(set.num_x) + " * " + std::to_string(set.num_y), ST_BAD_FILE_DATA};
            return false;
        }
        p.num_z = num_z;
        if (model != nullptr) {
            const std::string first_name = kel_subvolume_name(base, static_cast<int32_t>(records.begin()->first));
            const auto it = records.find(n);
            if (it == records.end()) {
                why = {"Sub-volume " + kel_file_label(p.name) + " carries no record of its set, as " + kel_file_label(first_name) +
                       " does: it belongs to another cut", ST_BAD_FILE_DATA};
                return false;
            }
            const KelPieceRecord& r = it->second;
            if (r.id != model->id || r.pieces != model->pieces || r.num_z != model->num_z || r.bytes != model->bytes) {
                why = {"Sub-volume " + kel_file_label(p.name) + " belongs to another cut than " + kel_file_label(first_name) + " (set " + r.id +
                       ", not " + model->id + ")", ST_BAD_FILE_DATA};
                return false;
            }
            if (r.piece != n || r.first != next_first || r.last != r.first + num_z - 1) {
                why = {"Sub-volume " + kel_file_label(p.name) + " records itself as piece " + std::to_string(r.piece) + " of " +
                       std::to_string(r.pieces) + " with slices " + std::to_string(r.first) + " to " +
                       std::to_string(r.last) + "; in this set it would be piece " + std::to_string(n) +
                       " starting at slice " + std::to_string(next_first), ST_BAD_FILE_DATA};
                return false;
            }
            next_first = r.last + 1;
        }
        const int64_t want = static_cast<int64_t>(num_z) * set.slice_bytes;
        if (p.size != want) {
            why = {"Sub-volume " + kel_file_label(p.name) + " holds " + std::to_string(p.size) + " bytes; its info file gives " +
                  std::to_string(num_z) + (num_z == 1 ? " slice" : " slices") + " of " +
                  std::to_string(set.slice_bytes) + " bytes, " + std::to_string(want) + " bytes", ST_BAD_FILE_DATA};
            return false;
        }
        set.slices += num_z;
        if (set.slices > INT32_MAX) {
            why = {"The sub-volumes up to " + kel_file_label(p.name) + " hold more than 2147483647 slices", ST_BAD_FILE_DATA};
            return false;
        }
        // The value type, where the pieces carry NRRD headers.
        const std::string type = kel_nrrd_header_type(kel_nrrd_name(p.name, status));
        if (!type.empty() && first_type.empty()) {
            first_type = type;
            first_number = p.number;
        } else if (!type.empty() && type != first_type) {
            why = {"Sub-volume " + kel_file_label(p.name) + " holds values of type " + type + " (its NRRD header), sub-volume " +
                  kel_file_label(kel_subvolume_name(base, first_number)) + " of type " + first_type, ST_BAD_FILE_DATA};
            return false;
        }
        if (!set.manifest.empty()) {
            const auto it = sums.find(own);
            if (it == sums.end()) {
                why = {"Sub-volume " + kel_file_label(p.name) + " is not in the checksum file " + kel_file_label(manifest), ST_BAD_FILE_DATA};
                return false;
            }
            p.sum = it->second;
            // The info file is small: its checksum is checked at once.
            const auto info_sum = sums.find(own_info);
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
                        why = {"The " + std::string(kel_format_words(format)) + " " + kel_file_label(info) +
                                   " does not match its checksum in " + kel_file_label(manifest),
                               ST_BAD_FILE_DATA};
                        return false;
                    }
                }
            }
        }
        set.pieces.push_back(p);
    }
    // The volume made whole: all the slices, described as the first piece
    // was (a header's piece starts where the volume did).
    if (format == KelVolumeFormat::KEL) {
        set.volume = kel_kel_volume(base + std::string(KEL_PIECE_END), set.num_x, set.num_y, 0);
        set.volume.extra = set.extra;
    }
    set.volume.num_z = static_cast<int32_t>(set.slices);
    // The first piece's record is its own, not the whole volume's.
    std::erase_if(set.volume.extra, [](const std::string& line) { return line.starts_with("SET_"); });
    if (model != nullptr && (set.slices != model->num_z || set.slices * set.slice_bytes != model->bytes)) {
        why = {"The set is incomplete: its " + std::to_string(set.pieces.size()) + " pieces hold slices 1 to " +
               std::to_string(set.slices) + " of the volume's " + std::to_string(model->num_z) +
               " (the cut ended early; --batch VOLUME_FILE --resume finishes it)", ST_BAD_FILE_DATA};
        return false;
    }
    return true;
}

// Takes the set's lock for reading and finds its pieces: false when the run
// ends here, with exit status 1 (the lock is held by a run that writes the
// set, or the set is refused), both said already.
bool kel_take_set(const std::string& base, KelFoundSet& set, int32_t& status) {
    KEL_SET_LOCK(base, true, status);
    if (status != ST_GOOD_STATUS) {
        if (!kel_for_window) kel_finish(status);
        return false;
    }
    KelStop why;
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
std::string kel_set_pieces(const KelFoundSet& set) {
    return kel_count(static_cast<int64_t>(set.pieces.size()), "sub-volume", "sub-volumes") + ", " +
           set.pieces.front().name + (set.pieces.size() > 1 ? " to " + set.pieces.back().name : "");
}

KelStop kel_check_sums(const KelFoundSet& set, int32_t& status) {
    std::string error;
    const KEL_SHA256* sha = kel_sha256_module(error);
    if (sha == nullptr) return {"The checksums of " + kel_file_label(set.manifest) + " cannot be checked: " + error, ST_MODULE_MISSING};
    KelDigest digest(*sha);
    if (!digest.ok()) return {"The checksums of " + kel_file_label(set.manifest) + " cannot be checked: no memory", ST_NO_MEMORY};
    KelStop why;
    KelCompareBuffers buffers;
    KEL_PROGRESS_START(static_cast<int32_t>(set.pieces.size()), set.slices * set.slice_bytes, status,
                       "Checking sub-volume");
    for (const KelPiece& p : set.pieces) {
        const KelReadFile piece(p.name);
        int err = piece.error();
        KelCompare result = KelCompare::EQUAL;
        int64_t at = 0;
        if (piece.is_open())
            err = kel_compare_c(
                piece.fd(), -1, 0, p.size, buffers,
                [&](const unsigned char* bytes, size_t n) {
                    digest.add(bytes, n);
                    KEL_PROGRESS(p.number, static_cast<int64_t>(n), status);
                },
                result, at);
        const std::string sum = digest.finish();
        if (err != 0) {
            why = {"Sub-volume " + kel_file_label(p.name) + " cannot be read" +
                       (piece.is_open() ? " in its slice " + std::to_string(at / set.slice_bytes + 1) : "") + " (" +
                       kel_join_reason(err) + ")",
                   piece.is_open() ? ST_READ_FAILED : ST_OPEN_FAILED};
            break;
        }
        if (sum != p.sum) {
            why = {"Sub-volume " + kel_file_label(p.name) + " does not match its checksum in " + kel_file_label(set.manifest), ST_BAD_FILE_DATA};
            break;
        }
    }
    KEL_PROGRESS_END(status);
    return why;
}

// ------------------------------------------------------------ reading and comparing
namespace {

constexpr size_t KEL_CHUNK = size_t{4} << 20;

}  // namespace

int kel_pread_c(int fd, unsigned char* buf, size_t n, int64_t offset, size_t& got) {
    const int err = io_pread_full_c(fd, buf, n, static_cast<off_t>(offset), got, fio_syscalls.pread);
    return err != 0 ? err : got < n ? EIO : 0;
}


KelReadFile::KelReadFile(const std::string& name, int flags) {
    fd_ = open(name.c_str(), O_RDONLY | O_CLOEXEC | flags);
    if (fd_ < 0) error_ = errno;
}

KelReadFile::~KelReadFile() {
    if (fd_ >= 0) close(fd_);
}

std::string KelDigest::finish() {
    unsigned char md[KEL_SHA256_BYTES];
    sha_.finish(digest_, md);
    return kel_hex(md, sizeof md);
}

int kel_compare_c(int piece_fd, int volume_fd, int64_t offset, int64_t size, KelCompareBuffers& buffers,
                  const std::function<void(const unsigned char*, size_t)>& each, KelCompare& result, int64_t& at) {
    result = KelCompare::PIECE_FAILED;
    at = 0;
    if (!buffers.piece) buffers.piece.reset(new (std::nothrow) unsigned char[KEL_CHUNK]);
    if (volume_fd >= 0 && !buffers.volume) buffers.volume.reset(new (std::nothrow) unsigned char[KEL_CHUNK]);
    if (!buffers.piece || (volume_fd >= 0 && !buffers.volume)) return ENOMEM;
    unsigned char* const a = buffers.piece.get();
    unsigned char* const b = buffers.volume.get();
    for (int64_t done = 0; done < size;) {
        const size_t n = static_cast<size_t>(std::min<int64_t>(size - done, static_cast<int64_t>(KEL_CHUNK)));
        size_t got = 0;
        int err = kel_pread_c(piece_fd, a, n, done, got);
        at = done + static_cast<int64_t>(got);
        if (err != 0) return err;
        if (volume_fd >= 0) {
            err = kel_pread_c(volume_fd, b, n, offset + done, got);
            at = done + static_cast<int64_t>(got);
            if (err != 0) {
                result = KelCompare::VOLUME_FAILED;
                return err;
            }
            if (std::memcmp(a, b, n) != 0) {
                size_t i = 0;
                while (a[i] == b[i]) ++i;
                at = done + static_cast<int64_t>(i);
                result = KelCompare::DIFFERS;
                return 0;
            }
        }
        each(a, n);
        done += static_cast<int64_t>(n);
    }
    at = size;
    result = KelCompare::EQUAL;
    return 0;
}

// ------------------------------------------------------------ the run
std::string kel_join_reason(int err) { return io_error_text(err); }

bool kel_for_window = false;
std::string kel_done_line;

void kel_begin_run(int32_t& status) {
    if (kel_for_window)
        ST_DEF_SYSTEM(status);  // inside the window's run, which started with its banner
    else
        kel_start(status, false);
}

int32_t kel_end_run(int32_t& status) {
    if (!kel_for_window) return kel_finish(status);
    ST_OUT(status);
    return status == ST_GOOD_STATUS ? 0 : 1;
}

// Prints the reason as the one ERROR line of a refusal (none when it was
// printed already), sets the status of its class unless one is set, gives
// the set's lock up and ends the run: exit status 1.
int32_t kel_refuse(const KelStop& why, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine KEL_JOIN V1.0 ";
    if (!why.reason.empty()) IO_WRITE("ERROR: " + why.reason, status);
    if (status == ST_GOOD_STATUS) st_fail(status, ID, KEL_BASE, why.code);
    int32_t st = status;
    KEL_SET_END(st);
    if (!kel_for_window) kel_finish(status);  // the window's run goes on
    return 1;
}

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

std::string kel_file_label(std::string_view name) {
    const bool plain = std::none_of(name.begin(), name.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b <= ' ' || b == 127;
    });
    return plain ? std::string(name) : "'" + io_printable(name) + "'";
}

std::string kel_count(int64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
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
        stem = name.substr(0, name.size() - KEL_MANIFEST_END.size());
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
        if (name.ends_with(".vol.info")) name.resize(name.size() - KEL_INFO_END.size());
        // A piece's NRRD or MetaImage header stands for the piece.
        for (const std::string_view header : {".nhdr", ".mhd"})
            if (KelPieceName h; kel_parse_piece_name(name, h) && h.kind == header && h.number > 0)
                name = name.substr(0, name.size() - header.size()) + std::string(KEL_PIECE_END);
        KelPieceName p;
        if (!kel_parse_piece_name(name, p) || p.kind != ".vol" || p.stem.empty()) return false;
        stem = p.stem;
        if (p.set_width() > 0) kel_set_name_digits(p.set_width());
        if (kel_piece_number(name, stem, ".vol") == 0) return false;
        KelPieceRecord record;
        kel_piece_record(folder + name, record, status);
        if (!record.have) {
            read_manifest(folder + stem + ".sha256");
            if (sums.count(name) == 0) return false;
        }
    }
    view.base = folder + stem;
    KelFoundSet set;
    KelStop why;
    if (!kel_find_set(view.base, set, why, status)) view.refusal = why.reason;
    if (status != ST_GOOD_STATUS) return false;

    // The pieces there and what their records say of the whole set.
    std::set<int64_t> found;
    int64_t last = 0;
    int folder_err = 0;  // an unreadable folder was said by kel_find_set
    for (const std::string& entry : kel_folder_names(folder, folder_err)) {
        if (const int64_t n = kel_piece_number(entry, stem, ".vol"); n > 0) found.insert(n);
        // What the set's record says, in a piece's info file or header.
        int64_t n = 0;
        for (const std::string_view kind : {".vol.info", ".nhdr", ".mhd"})
            if (n == 0) n = kel_piece_number(entry, stem, kind);
        KelPieceRecord record;
        if (n > 0 && view.pieces == 0 &&
            kel_piece_record(kel_subvolume_name(view.base, static_cast<int32_t>(n)), record, status) &&
            record.pieces > 0 && record.pieces <= INT32_MAX) {
            view.pieces = record.pieces;
            view.num_z = record.num_z;
            view.bytes = record.bytes;
        }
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

