// A set of pieces joined into one volume again: the set found and checked
// whole (kel_set_find.cpp), the pieces checked against their manifest, then
// copied through fio (the kernel's copy, sharing blocks where the file
// system can) into a new volume that gets its name only once it is whole;
// an early end goes through the cut's end routine, which removes it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "app/kel.h"
#include "app/kel_header.h"
#include "app/kel_set_find.h"
#include "fio/fio.h"
#include "io/io.h"

namespace {

// The early end of a slice not read. Copies the file layer gathered and
// could not make are reported by a later call, perhaps of the next piece or
// of the volume: the slice hit is the first of them, counted back from the
// `made` copies reported made; else it is `slice` of `piece`.
KelStop kel_slice_unread(const KelFoundSet& set, int64_t made, const KelPiece* piece, int32_t slice) {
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
    return {"ended, slice " + std::to_string(slice) + " of sub-volume " + kel_file_label(piece->name) +
                " could not be read (" +
                (io_file_in_eof ? std::string("End of file") : kel_join_reason(FIO_FILE_ERRORC())) + ")",
            io_file_in_eof ? ST_END_OF_FILE : ST_READ_FAILED};
}

// Copies the pieces of `set` into the output slot `out_id` (the new
// `volume`), slice after slice, and closes it: the early end of the copy,
// or an empty line.
KelStop kel_join_copy(const KelFoundSet& set, const std::string& volume, int32_t out_id, int32_t& status) {
    const auto write_failed = [&] {
        return KelStop{"ended, writing " + kel_file_label(volume) + " failed (" + kel_join_reason(FIO_FILE_ERRORC()) + ")",
                          ST_WRITE_FAILED};
    };
    KelStop stop;
    int64_t made = 0;  // copies the file layer reported made
    int32_t retstat = 0;
    KEL_PROGRESS_START(static_cast<int32_t>(set.pieces.size()), set.slices * set.slice_bytes, status);
    for (const KelPiece& p : set.pieces) {
        int32_t in_id = 0;
        retstat = FIO_SYSTEM_FAILED;
        const bool fits = p.name.size() < static_cast<size_t>(FIO_NAME_LENGTH);
        if (fits) FIO_FILEOPENC(p.name.c_str(), FIO_NAME_LENGTH, FIO_MODE_READ, retstat, in_id);
        if (retstat != 0) {
            stop = {"ended, sub-volume " + kel_file_label(p.name) + " could not be opened (" +
                        kel_join_reason(fits ? FIO_FILE_ERRORC() : ENAMETOOLONG) + ")",
                    ST_OPEN_FAILED};
            break;
        }
        for (int32_t k = 1; k <= p.num_z && !stop.stopped(); ++k) {
            int32_t copied = 0;
            FIO_FILECOPYC(in_id, out_id, set.slice_bytes, retstat, copied);
            if (retstat == FIO_SHORT_READ) {
                stop = kel_slice_unread(set, made, &p, k);
            } else if (retstat == FIO_NO_MEMORY) {
                stop = {"ended, no memory for the slice buffer", ST_NO_MEMORY};
            } else if (retstat != 0) {
                stop = write_failed();
            } else {
                ++made;
                KEL_PROGRESS(p.number, copied, status);
            }
        }
        int32_t closed = 0;
        FIO_FILECLOSEC(in_id, closed);
        if (stop.stopped()) break;
    }
    KEL_PROGRESS_END(status);
    if (!stop.stopped()) {
        FIO_FILESYNCC(out_id, retstat);
        if (retstat == FIO_SHORT_READ)
            stop = kel_slice_unread(set, made, nullptr, 0);
        else if (retstat != 0)
            stop = write_failed();
    }
    int32_t closed = 0;
    FIO_FILECLOSEC(out_id, closed);
    if (!stop.stopped() && closed == FIO_SHORT_READ)
        stop = kel_slice_unread(set, made, nullptr, 0);
    else if (!stop.stopped() && closed != 0)
        stop = write_failed();
    return stop;
}

}  // namespace

int32_t KEL_JOIN(const std::string& piece) {
    static constexpr std::string_view ID = "Subroutine KEL_JOIN V1.0 ";
    int32_t status = ST_GOOD_STATUS;
    kel_begin_run(status);
    // The piece, its info file or its header names the set: BASE_NNNN.vol.
    std::string name = piece.starts_with(' ') ? "./" + piece : piece;
    if (name.ends_with(".vol.info")) name.resize(name.size() - KEL_INFO_END.size());
    for (const std::string_view header : {".nhdr", ".mhd"})
        if (KelPieceName p; kel_parse_piece_name(name, p) && p.kind == header && p.number > 0)
            name = std::string(name.substr(0, name.size() - header.size())) + std::string(KEL_PIECE_END);
    std::string base;
    if (KelPieceName p; kel_parse_piece_name(name, p) && p.kind == ".vol" && p.number > 0) {
        // A set of more than 9999 pieces numbers all of them with as many digits.
        if (p.set_width() > 0) kel_set_name_digits(p.set_width());
        const std::string stem(p.stem);
        if (kel_subvolume_name(stem, static_cast<int32_t>(p.number)) == name && !stem.ends_with('/')) base = stem;
    }
    if (base.empty())
        return kel_refuse({kel_file_label(piece) + " is no sub-volume: its name is not BASE_NNNN.vol, BASE_NNNN.vol.info, BASE_NNNN.nhdr or BASE_NNNN.mhd", ST_OPEN_FAILED}, status);
    if (const std::string kind = kel_volume_kind(piece.starts_with(' ') ? "./" + piece : piece); !kind.empty())
        return kel_refuse({"The sub-volume " + kel_file_label(piece) + " is " + kind + "; only regular files can be joined", ST_OPEN_FAILED}, status);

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

    KelFoundSet set;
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
        if (same_folder && (kel_is_set_name(out_name, set.stem) || kel_is_set_name(out_name + ".info", set.stem) ||
                            kel_is_set_name(kel_description_name(out_name, set.volume.format, status), set.stem)))
            return kel_refuse({"The volume " + kel_file_label(volume) + " would be a file of the set it is joined from (" +
                                  kel_set_pattern(set.stem) + "); name another file or folder with --output", ST_OPEN_FAILED}, status);
    }

    // The volume and its info file are new: nothing is written over a file.
    struct stat st {};
    if (lstat(volume.c_str(), &st) == 0) {
        IO_WRITE("ERROR: The volume " + kel_file_label(volume) + " exists already; the join writes no file over it",
                 status);
        IO_WRITE("       Nothing was written. Remove it, or name another file or folder with --output", status);
        return kel_refuse({"", ST_OPEN_FAILED}, status);
    }
    const KelVolumeFormat format = set.volume.format;
    const std::string info = kel_description_name(volume, format, status);
    bool info_there = false;
    if (format != KelVolumeFormat::KEL && lstat(info.c_str(), &st) == 0) {
        IO_WRITE("ERROR: The " + std::string(kel_format_words(format)) + " " + kel_file_label(info) +
                     " exists already; the join writes no file over it",
                 status);
        IO_WRITE("       Nothing was written. Remove it, or name another file or folder with --output", status);
        return kel_refuse({"", ST_OPEN_FAILED}, status);
    }
    // The header of a NRRD or MetaImage set's volume: as the volume was
    // described, its data the joined file.
    const std::vector<std::string> header_lines =
        format == KelVolumeFormat::KEL ? std::vector<std::string>{}
        : format == KelVolumeFormat::NRRD
            ? kel_nrrd_piece_header(set.volume, kel_nrrd_data_name(volume), 1, set.volume.num_z, {})
            : kel_mhd_piece_header(set.volume, kel_nrrd_data_name(volume), 1, set.volume.num_z, {});
    if (format != KelVolumeFormat::KEL && header_lines.empty())
        return kel_refuse({"The volume's name " + kel_file_label(volume) + " cannot stand in a " +
                               std::string(kel_format_words(format)) + "; name another file with --output",
                           ST_OPEN_FAILED},
                          status);
    if (format == KelVolumeFormat::KEL && lstat(info.c_str(), &st) == 0) {
        // The info file the volume had before it was removed is kept when it
        // gives the dimensions the join gives it.
        int32_t retstat = 0, num_x = 0, num_y = 0, num_z = 0;
        bool opened = false;
        if (S_ISREG(st.st_mode)) kel_read_info(volume, retstat, opened, num_x, num_y, num_z, status);
        if (!opened || retstat != 0 || num_x != set.num_x || num_y != set.num_y || num_z != set.slices) {
            IO_WRITE("ERROR: The info file " + kel_file_label(info) + " exists already and does not give NUM_X = " +
                         std::to_string(set.num_x) + ", NUM_Y = " + std::to_string(set.num_y) +
                         ", NUM_Z = " + std::to_string(set.slices),
                     status);
            IO_WRITE("       Nothing was written. Remove it, or name another file or folder with --output", status);
            return kel_refuse({"", ST_OPEN_FAILED}, status);
        }
        info_there = true;
        IO_WRITE("INFO: The info file " + info + " there gives these dimensions; it is kept", status);
    }
    const std::string folder = kel_folder_of(volume);
    if (faccessat(AT_FDCWD, folder.empty() ? "." : folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        const int err = errno;
        IO_WRITE("ERROR: The volume cannot be written into the folder " + kel_file_label(folder.empty() ? "." : folder) +
                     " (" + kel_join_reason(err) + ")",
                 status);
        return kel_refuse({"", ST_OPEN_FAILED}, status);
    }

    // Every piece against its checksum before anything is written.
    if (!set.manifest.empty()) {
        IO_WRITE("INFO: Checking the sub-volumes against " + set.manifest, status);
        const KelStop why = kel_check_sums(set, status);
        if (why.stopped()) return kel_refuse(why, status);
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
        kel_join_end({"ended, " + kel_file_label(volume) + " could not be created (" + kel_join_reason(create_error) + ")", ST_OPEN_FAILED});
        return kel_refuse({"", ST_OPEN_FAILED}, status);
    }
    KelStop stop = kel_join_copy(set, volume, out_id, status);
    // Whole and on the disk: only now does the volume get its name.
    if (!stop.stopped()) {
        const int err = kel_join_name(volume);
        if (err != 0)
            stop = {"ended, " + kel_file_label(volume) + " could not be named (" +
                        (err == EEXIST ? "the name was taken during the join by " + kel_name_holder(volume)
                                       : kel_join_reason(err)) +
                        ")",
                    ST_WRITE_FAILED};
    }
    if (!stop.stopped() && !info_there) {
        kel_join_info_ours(info);
        int32_t st_info = ST_GOOD_STATUS;
        if (format == KelVolumeFormat::KEL) {
            // The volume's own further info lines, which every piece carried.
            KEL_DB_SET = KelDbSet{};
            KEL_DB_SET.extra = set.extra;
            KEL_OUTPUT_INFO(volume, set.num_x, set.num_y, static_cast<int32_t>(set.slices), st_info);
            KEL_DB_SET = KelDbSet{};
        } else {
            kel_write_description(info, kel_format_words(format), header_lines, ID, st_info);
        }
        if (st_info != ST_GOOD_STATUS)
            stop = {"ended, the " + std::string(kel_format_words(format)) + " " + kel_file_label(info) +
                        " could not be written",
                    ST_WRITE_FAILED};
    }
    if (!stop.stopped()) {
        const int err = kel_sync_folder_c(folder);
        if (err != 0)
            stop = {"ended, writing the folder of " + kel_file_label(volume) + " failed (" + kel_join_reason(err) + ")",
                    ST_WRITE_FAILED};
    }
    if (stop.stopped()) {
        kel_join_end(stop);
        st_fail(status, ID, KEL_BASE, stop.code);
        return kel_refuse({"", stop.code}, status);
    }
    kel_join_end(KelStop{});
    KEL_SET_END(status);
    kel_done_line = "INFO: Join complete: " +
                    kel_count(static_cast<int64_t>(set.pieces.size()), "sub-volume", "sub-volumes") + ", " +
                    std::to_string(set.slices * set.slice_bytes) + " bytes, into " + kel_full_name(volume);
    IO_WRITE(kel_done_line, status);
    return kel_end_run(status);
}

// A join or verification for the window.
int32_t kel_join_outcome(bool verify, const std::string& name, std::vector<std::string>& lines) {
    io_clear_last_error();
    kel_done_line.clear();
    kel_for_window = true;
    const int32_t code = verify ? KEL_VERIFY(name) : KEL_JOIN(name);
    kel_for_window = false;
    lines = code == 0 ? std::vector<std::string>{kel_done_line} : io_last_error();
    return code;
}

