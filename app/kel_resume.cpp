// The pieces an interrupted cut completed, found again so that the resumed
// cut keeps them: each in turn must be the file this cut writes (size, info
// file, NRRD header) and equal the volume where it would be cut from; the
// first that is not, and every one after it, is cut again. A read that
// fails ends the resumed cut without removing anything.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "app/kel.h"
#include "app/kel_set_find.h"
#include "io/io.h"

namespace {

// Why the piece `name` (lstat in st) is not the file this cut writes as
// piece k of `pieces` with n slices: its kind, its size, or a file that
// describes it (its info file or header) not the one this cut writes, or
// there when this cut writes none; "" when it is.
std::string kel_unlike_this_cut(const std::string& name, const struct stat& st, int64_t size,
                                const std::vector<KelDescription>& descriptions, int32_t k, int32_t pieces,
                                int32_t n, int32_t& status) {
    if (!S_ISREG(st.st_mode)) return "it is not a regular file";
    if (st.st_size != size) return "it holds " + std::to_string(st.st_size) + " bytes, not " + std::to_string(size);
    for (const KelDescription& d : descriptions) {
        std::string text;
        int err = 0;
        if (!kel_read_text_c(d.path, text, err) || text != kel_description_text(d.lines))
            return (d.what == "info file" ? "the info file " + d.path : "its " + std::string(d.what) + " " + d.path) +
                   " is not the one this cut writes" +
                   (d.what == "info file" ? " (NUM_Z = " + std::to_string(n) + ", piece " + std::to_string(k) +
                                                " of " + std::to_string(pieces) + ")"
                                          : std::string());
    }
    // A header of a kind this cut does not write was left by another cut.
    for (const KelVolumeFormat format : {KelVolumeFormat::NRRD, KelVolumeFormat::METAIMAGE}) {
        const std::string header = kel_description_name(name, format, status);
        struct stat hst {};
        const bool written = std::any_of(descriptions.begin(), descriptions.end(),
                                         [&](const KelDescription& d) { return d.path == header; });
        if (!written && lstat(header.c_str(), &hst) == 0)
            return "it has a " + std::string(kel_format_words(format)) + " " + header + " this cut does not write";
    }
    return "";
}

}  // namespace

void KEL_RESUME_CHECK(const KelVolume& volume, const std::string& base, int32_t slices, int32_t& keep,
                      int32_t& status) {
    static constexpr std::string_view ID = "Subroutine KEL_RESUME_CHECK V1.0 ";
    keep = 0;
    if (st_bad_entry(status, ID)) return;
    KEL_SET_LOCK(base, false, status);
    if (status != ST_GOOD_STATUS) return;
    const int32_t bytes = kel_slice_bytes(volume), num_z = volume.num_z;
    const std::string& file_name = volume.file;
    if (bytes < 0 || slices < 1) {
        st_fail(status, ID, KEL_BASE, ST_INT_RANGE1);
        return;
    }
    const int32_t pieces = static_cast<int32_t>((static_cast<int64_t>(num_z) + slices - 1) / slices);
    const KelReadFile vol(file_name);
    std::string not_kept;
    KelStop stop;  // a read that failed: the resume ends
    int64_t total = 0;
    for (int32_t k = 1; k <= pieces; ++k) {
        const int32_t n = std::min<int32_t>(slices, num_z - (k - 1) * slices);
        total += static_cast<int64_t>(n) * bytes;
    }
    KelCompareBuffers buffers;
    KEL_PROGRESS_START(pieces, total, status, "Checking sub-volume");
    for (int32_t k = 1; k <= pieces && vol.is_open(); ++k) {
        const std::string name = kel_subvolume_name(base, k);
        const int32_t n = std::min<int32_t>(slices, num_z - (k - 1) * slices);
        const int64_t size = static_cast<int64_t>(n) * bytes;
        struct stat st {};
        if (lstat(name.c_str(), &st) != 0) break;  // the first piece not written
        const std::vector<KelDescription> descriptions = kel_piece_descriptions(name, volume, k, n, status);
        const std::string why = kel_unlike_this_cut(name, st, size, descriptions, k, pieces, n, status);
        if (!why.empty()) {
            not_kept = "Sub-volume " + name + " is not kept: " + why;
            break;
        }
        const KelReadFile piece(name, O_NOFOLLOW);
        int64_t at = 0;
        KelCompare result = KelCompare::PIECE_FAILED;
        int err = piece.error();
        if (piece.is_open())
            err = kel_compare_c(
                piece.fd(), vol.fd(), volume.offset + static_cast<int64_t>(k - 1) * slices * bytes, size, buffers,
                [&](const unsigned char* part, size_t part_bytes) {
                    if (KEL_DB_OUTPUT.CHECKSUMS) kel_sums_add(part, part_bytes);
                    KEL_PROGRESS(k, static_cast<int64_t>(part_bytes), status);
                },
                result, at);
        if ((result == KelCompare::PIECE_FAILED && piece.is_open()) || result == KelCompare::VOLUME_FAILED) {
            // A read that fails says nothing of the piece: the resume ends
            // here, and no piece is cut again over one that may be whole.
            if (KEL_DB_OUTPUT.CHECKSUMS) kel_sums_drop();
            const int64_t slice = at / bytes + 1;
            stop = {(result == KelCompare::PIECE_FAILED
                         ? "Sub-volume " + kel_file_label(name) + " cannot be read in its slice " +
                               std::to_string(slice)
                         : "The volume file " + kel_file_label(file_name) + " cannot be read in its slice " +
                               std::to_string(static_cast<int64_t>(k - 1) * slices + slice) +
                               ", compared with slice " + std::to_string(slice) + " of sub-volume " +
                               kel_file_label(name)) +
                        " (" + kel_join_reason(err) + "); the resume ends, no sub-volume was removed",
                    ST_READ_FAILED};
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
            kel_sums_piece(name, descriptions, status);
        keep = k;
    }
    KEL_PROGRESS_END(status);
    if (stop.stopped()) {
        keep = 0;
        IO_WRITE("ERROR: " + stop.reason, status);
        st_fail(status, ID, KEL_BASE, stop.code);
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
