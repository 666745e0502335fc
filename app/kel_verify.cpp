// A set of pieces verified against the volume it was cut from: the set
// found and checked whole (kel_set_find.cpp), the volume's size and info
// file against it, then piece after piece compared slice by slice with the
// volume, checksums taken in the same pass; the first difference or read
// failure is named by piece and slice.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "app/kel.h"
#include "app/kel_header.h"
#include "app/kel_set_find.h"
#include "io/io.h"

// Runs its checks from the cheap to the costly: file kind and access, dimensions, the set itself,
// slice and byte counts, and only then the data. The dimensions come from the volume's header or
// info file, the expected sizes from the set, and one open volume file is walked through by a
// running offset as the pieces follow each other. A failed check returns at once, mostly through
// kel_refuse; inside the piece loop the reason is kept in a KelStop instead, so that the progress
// display is ended first.
int32_t KEL_VERIFY(const std::string& volume_file) {
    int32_t status = ST_GOOD_STATUS;
    kel_begin_run(status);
    // " a.vol" becomes "./ a.vol": the same file, under a name that no longer starts with a blank.
    const std::string volume = volume_file.starts_with(' ') ? "./" + volume_file : volume_file;
    if (const std::string kind = kel_volume_kind(volume); !kind.empty())
        return kel_refuse({"The volume file " + kel_file_label(volume) + " is " + kind + "; only a regular file can be verified", ST_OPEN_FAILED}, status);
    const int readable = kel_volume_readable_c(volume);
    if (readable != 0)
        return kel_refuse({"The volume file " + kel_file_label(volume) + " cannot be read (" +
                              kel_join_reason(readable) + ")", ST_OPEN_FAILED}, status);
    // The volume's info file, where it is there, must agree with the set;
    // a volume a NRRD or MetaImage header describes is its header's data.
    int32_t retstat = 0, num_x = 0, num_y = 0, num_z = 0;
    // Tells whether num_x, num_y and num_z are known. While it is false, the comparisons of slices
    // with the set are left out and the byte count alone has to match.
    bool opened = false;
    // Where the values really lie: the volume file from byte 0, unless a header names another file
    // or offset below.
    std::string data = volume;
    int64_t data_offset = 0;
    const KelVolumeFormat format = kel_volume_format(volume);
    const std::string described = format == KelVolumeFormat::KEL ? "its info file"
                                                                 : "its " + std::string(kel_format_words(format));
    if (format != KelVolumeFormat::KEL) {
        KelVolume described_volume;
        std::string reason;
        if (!(format == KelVolumeFormat::NRRD ? kel_nrrd_read(volume, described_volume, reason)
                                              : kel_mhd_read(volume, described_volume, reason)))
            return kel_refuse({"The " + std::string(kel_format_words(format)) + " " + kel_file_label(volume) +
                                   " describes no volume that can be verified: " + reason,
                               ST_BAD_FILE_DATA},
                              status);
        data = described_volume.file;
        data_offset = described_volume.offset;
        num_x = described_volume.num_x;
        num_y = described_volume.num_y;
        num_z = described_volume.num_z;
        opened = true;
    } else {
        kel_read_info(volume, retstat, opened, num_x, num_y, num_z, status);
    }
    // A retstat of 3 is refused even with opened false; other values, and dimensions below 1,
    // count only once opened is set.
    if (retstat == 3 || (opened && (retstat != 0 || num_x < 1 || num_y < 1 || num_z < 1)))
        return kel_refuse({"The volume info file " + kel_file_label(volume + ".info") + " gives no usable dimensions", ST_BAD_FILE_DATA}, status);

    const std::string base = kel_piece_base(volume, status);
    KelFoundSet set;
    if (!kel_take_set(base, set, status)) return 1;
    IO_WRITE("INFO: Verifying " + kel_set_pieces(set) + ", against " + volume + (set.manifest.empty() ? "" : " and " + set.manifest),
             status);
    if (opened && (num_x != set.num_x || num_y != set.num_y))
        return kel_refuse({"The sub-volumes have slices of " + std::to_string(set.num_x) + " * " +
                              std::to_string(set.num_y) + " pixels, the volume of " + std::to_string(num_x) + " * " +
                              std::to_string(num_y) + " (" + described + ")", ST_BAD_FILE_DATA}, status);
    // The missing piece is named as the one after the last found: with 3 pieces in the set, number
    // 4.
    if (opened && set.slices < num_z)
        return kel_refuse({"The sub-volumes hold " + std::to_string(set.slices) + " of the volume's " +
                              std::to_string(num_z) + " slices: sub-volume " +
                              kel_subvolume_name(base, static_cast<int32_t>(set.pieces.size()) + 1) + " is missing", ST_BAD_FILE_DATA}, status);
    // Past this check an opened volume has exactly set.slices slices, so num_z can stand for both
    // below.
    if (opened && set.slices > num_z)
        return kel_refuse({"The sub-volumes hold " + std::to_string(set.slices) + " slices, the volume " +
                              std::to_string(num_z) + " (" + described + ")", ST_BAD_FILE_DATA}, status);
    const KelReadFile vol(data);
    struct stat vst {};
    if (!vol.is_open() || fstat(vol.fd(), &vst) != 0)
        return kel_refuse({"The volume file " + kel_file_label(data) + " cannot be read (" +
                              kel_join_reason(vol.is_open() ? errno : vol.error()) + ")", ST_OPEN_FAILED}, status);
    const int64_t total = set.slices * set.slice_bytes;
    // A file of 1352 bytes with its data at 352 counts as 1000. One shorter than its offset counts
    // as 0, not as a negative size.
    vst.st_size = std::max<off_t>(vst.st_size - data_offset, 0);  // the data after the header's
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
        // Reached by a volume shorter than the set, and also by a longer one whose dimensions are
        // unknown, since nothing then tells that the rest is surplus.
        return kel_refuse({"The volume file " + kel_file_label(volume) + " holds " + std::to_string(vst.st_size) +
                              " bytes, the sub-volumes " + std::to_string(total), ST_BAD_FILE_DATA}, status);
    }

    // Slice by slice, with the checksums in the same pass.
    const KEL_SHA256* sha = nullptr;
    // Stays null for a set without a manifest; the loop below takes that as the sign to leave
    // checksums out.
    std::unique_ptr<KelDigest> digest;
    if (!set.manifest.empty()) {
        std::string error;
        sha = kel_sha256_module(error);
        if (sha != nullptr) digest = std::make_unique<KelDigest>(*sha);
        // Two failures meet here: a null sha means the module did not load and `error` has the
        // reason, otherwise the digest could not be set up.
        if (digest == nullptr || !digest->ok())
            return kel_refuse({"The checksums of " + kel_file_label(set.manifest) + " cannot be checked: " +
                                  (sha == nullptr ? error : std::string("no memory")), sha == nullptr ? ST_MODULE_MISSING : ST_NO_MEMORY}, status);
    }
    KEL_PROGRESS_START(static_cast<int32_t>(set.pieces.size()), total, status, "Checking sub-volume");
    KelStop why;
    KelCompareBuffers buffers;
    // Start of the current piece within the volume's data, the sum of the sizes before it, so the
    // pieces have to come in the order they were cut.
    int64_t offset = 0;
    for (const KelPiece& p : set.pieces) {
        const KelReadFile piece(p.name);
        int err = piece.error();
        int64_t at = 0;
        // Preset to failure: a piece that cannot be opened skips the comparison and still reaches
        // the right branch below, with the open error in err.
        KelCompare result = KelCompare::PIECE_FAILED;
        if (piece.is_open())
            err = kel_compare_c(
                piece.fd(), vol.fd(), data_offset + offset, p.size, buffers,
                [&](const unsigned char* bytes, size_t n) {
                    if (digest != nullptr) digest->add(bytes, n);
                    KEL_PROGRESS(p.number, static_cast<int64_t>(n), status);
                },
                result, at);
        // The one digest serves all pieces, so it is finished for each before the next begins.
        const std::string sum = digest != nullptr ? digest->finish() : "";
        // The checksum is judged only after a full, equal comparison; a difference or read failure
        // is reported as such. A mismatch here means that piece and volume agree on bytes other
        // than those the manifest records.
        if (result == KelCompare::EQUAL && digest != nullptr && sum != p.sum) {
            why = {"Sub-volume " + kel_file_label(p.name) + " equals the volume but does not match its checksum in " + kel_file_label(set.manifest), ST_BAD_FILE_DATA};
        } else if (result == KelCompare::DIFFERS) {
            // `at` is a byte position in the piece, slices count from 1. With slices of 1000
            // bytes, at 2500 gives slice 3; if the piece starts at offset 10000, that is slice 13
            // of the volume.
            const int64_t slice = at / set.slice_bytes + 1;
            why = {"Sub-volume " + kel_file_label(p.name) + " differs from the volume in its slice " + std::to_string(slice) +
                   " (slice " + std::to_string(offset / set.slice_bytes + slice) + " of the volume)", ST_BAD_FILE_DATA};
        } else if (result == KelCompare::PIECE_FAILED) {
            // A slice is named only if the piece was open, as otherwise nothing of it was read.
            why = {"Sub-volume " + kel_file_label(p.name) + " cannot be read" +
                       (piece.is_open() ? " in its slice " + std::to_string(at / set.slice_bytes + 1) : "") + " (" +
                       kel_join_reason(err) + ")",
                   piece.is_open() ? ST_READ_FAILED : ST_OPEN_FAILED};
        } else if (result == KelCompare::VOLUME_FAILED) {
            // Names `data` rather than `volume`, because with a header the unreadable file may be
            // another one than the user gave.
            why = {"The volume file " + kel_file_label(data) + " cannot be read in its slice " +
                       std::to_string((offset + at) / set.slice_bytes + 1) + ", compared with slice " +
                       std::to_string(at / set.slice_bytes + 1) + " of sub-volume " + kel_file_label(p.name) + " (" +
                       kel_join_reason(err) + ")",
                   ST_READ_FAILED};
        }
        if (why.stopped()) break;
        offset += p.size;
    }
    // Ended before the outcome is looked at, so a stopped run closes its progress too.
    KEL_PROGRESS_END(status);
    if (why.stopped()) return kel_refuse(why, status);
    KEL_SET_END(status);
    // kel_window_set cuts the line of a complete run after its second ": ", so both prefixes,
    // "INFO: " and "Verified: ", must stay. The bytes given are those compared, without any
    // surplus at the volume's end.
    kel_done_line = "INFO: Verified: " +
                    kel_count(static_cast<int64_t>(set.pieces.size()), "sub-volume", "sub-volumes") + ", " +
                    std::to_string(total) + " bytes, equal to the volume " + kel_full_name(volume) +
                    (set.manifest.empty() ? "" : " and to their checksums");
    IO_WRITE(kel_done_line, status);
    return kel_end_run(status);
}

