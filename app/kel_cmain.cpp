// The cutting dialogue: volume file chosen, its info file read and checked,
// the INFO lines printed, the slices per sub-volume asked, the cut started.
#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/kel.h"
#include "app/kel_graphics.h"
#include "app/kel_header.h"
#include "app/kel_set_find.h"
#include "io/io.h"

// The name of the volume a chosen file stands for: its info file X.vol.info
// (listed just under X.vol) stands for X.vol when that file exists.
std::string kel_volume_of(const std::string& chosen) {
    constexpr std::string_view suffix = ".info";
    if (chosen.size() <= suffix.size() || !chosen.ends_with(suffix)) return chosen;
    const std::string volume = chosen.substr(0, chosen.size() - suffix.size());
    return kel_volume_readable_c(volume) == 0 ? volume : chosen;
}

void kel_choose_output(const std::string& file_name, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine KEL_CHOOSE_OUTPUT V1.0 ";
    if (st_bad_entry(status, ID)) return;
    // The selection covers the preview: it is drawn again with the prompt.
    kel_keep_preview(false, status);
    std::string folder = KEL_DB_PREVIEW.folder;
    int32_t retstat = 0;
    kel_select_folder(folder, retstat, status);
    if (status == ST_GOOD_STATUS && retstat == 0) {
        // Checked as --output is: a folder that cannot take the pieces is
        // named with the system's reason, and the earlier one stays.
        const std::string was = KEL_DB_OUTPUT.FOLDER;
        KEL_DB_OUTPUT.FOLDER = folder;
        const std::string base = kel_piece_base(file_name, status);
        std::vector<std::string> why = kel_output_problem(base);
        if (why.empty() && folder.size() > KEL_MAX_OUTPUT_FOLDER)
            why = {"The folder's name is longer than " + std::to_string(KEL_MAX_OUTPUT_FOLDER) +
                   " characters: " + folder};
        if (why.empty()) {
            if (KEL_DB_PREVIEW.base != base) kel_forget_earlier();  // another folder, another set
            KEL_DB_PREVIEW.base = base;
            KEL_DB_PREVIEW.folder = kel_piece_folder(base);
            IO_WRITE("INFO: The sub-volumes go into the folder " + KEL_DB_PREVIEW.folder, status);
        } else {
            KEL_DB_OUTPUT.FOLDER = was;
            kel_warn_box("WARNING: This folder cannot take the sub-volumes; they still go into " +
                             KEL_DB_PREVIEW.folder,
                         why, status);
        }
    }
    kel_background(status);
    kel_keep_preview(true, status);
}

namespace {

// True once a cut has been started: an escape after it ends the run, not
// the question.
bool kel_cut_started = false;

// The cut as answered, and the box that ends it in the window: the pieces
// made, or the error that ended the run (not a question the user
// cancelled, nor an earlier set the user kept). True when the user kept
// the earlier set: nothing was cut and the question may be asked again.
bool cut(const KelVolume& volume, int32_t slices, int32_t& status) {
    const std::string& file_name = volume.name;
    KEL_DB_PREVIEW.slices = slices;  // the plan of the cut as it is made
    // Names a disc would not keep are said before the cut, in a box.
    const std::vector<std::string> names =
        kel_check_disc_names(kel_piece_base(file_name, status), slices, kel_slice_bytes(volume), volume.num_z,
                             kel_slices_answer, status);
    if (!names.empty()) {  // said on the console already: the box shows the same lines
        std::vector<std::string> texts;
        for (size_t i = 0; i < names.size(); ++i) texts.push_back((i == 0 ? "WARNING: " : "         ") + names[i]);
        kel_warn_lines(texts, status);
    }
    io_clear_last_error();
    const auto started = std::chrono::steady_clock::now();
    KEL_CUT_VOLUME(volume, slices, status);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    int32_t st = ST_GOOD_STATUS;
    if (status == ST_USER_ESCAPE && kel_replace_declined()) return true;
    kel_cut_started = true;
    if (status == ST_USER_ESCAPE && KEL_DB_PROGRESS.stop) {
        // Stopped by the user: what was kept and how to go on, on the
        // console and in the closing box.
        const std::vector<std::string> lines =
            kel_stopped_lines(file_name, kel_piece_base(file_name, st), KEL_DB_PROGRESS.stop_kept,
                              KEL_DB_PROGRESS.stop_removed, slices, st);
        for (size_t i = 0; i < lines.size(); ++i) IO_WRITE((i == 0 ? "INFO: " : "      ") + lines[i], st);
        kel_show_stopped(lines, st);
    } else if (status == ST_GOOD_STATUS) {
        const int32_t pieces = (volume.num_z + slices - 1) / slices;
        kel_show_complete(pieces, slices, kel_piece_base(file_name, st), kel_volume_bytes(volume), took.count(),
                          status);
    } else if (status != ST_USER_ESCAPE && !io_last_error().empty()) {
        kel_show_error(io_last_error(), st);
    }
    return false;
}

}  // namespace

void KEL_CMAIN(int32_t& status) {
    static constexpr std::string_view ID = "Subroutine KEL_CMAIN V0.2 ";
    if (st_bad_entry(status, ID)) return;
    Text<256> chosen;
    int32_t num_chars = 0, key_ret = 0;
    IO_INQ_KEYVALUE(KEL_VOLUME_KEY, num_chars, chosen, key_ret, status);
    std::string file_name;
    KelVolume volume;
    int32_t num_fit = 0, slices = 0;
    // Only CANCEL in the file selection ends the dialogue: a file that
    // cannot be cut is explained and the selection stays, and CANCEL at the
    // slice prompt goes back to the selection in the volume's folder.
    for (;;) {
        int32_t retstat = 0, length = 0;
        kel_select_volume(chosen, length, retstat, status);
        if (status != ST_GOOD_STATUS) return;
        if (retstat != 0) {
            KEL_DB_RUN.ENDED = true;  // the user gave up: the program ends at once
            KEL_DB_RUN.GAVE_UP = true;
            return;
        }
        // The name exactly as chosen: a file's name may end in blanks.
        file_name = kel_volume_of(
            std::string(chosen.view().substr(0, static_cast<size_t>(std::clamp(length, 0, chosen.size())))));
        chosen = file_name;
        if (kel_window_set(file_name, status)) continue;  // a set's file: joined or verified, not cut
        num_fit = 0;
        std::vector<std::string> why;
        int32_t code = 0;
        kel_check_volume(file_name, true, volume, num_fit, why, code, status);
        if (status != ST_GOOD_STATUS) return;
        // A folder that cannot take the pieces is named before the question.
        if (why.empty()) why = kel_output_problem(kel_piece_base(file_name, status));
        if (!why.empty()) {
            kel_refuse_volume(file_name, why, status);
            continue;
        }
        kel_remember_volume(file_name, status);
        kel_volume_lines(volume, num_fit, status);
        const int32_t slice_bytes = kel_slice_bytes(volume);
        const int32_t num_z = volume.num_z;
        KEL_SET_MEDIA(slice_bytes, num_z, status);
        kel_background(status);
        slices = std::min(num_fit, num_z);
        // A cut of this volume that was stopped: its slices are offered, so
        // that the question about it can offer RESUME.
        if (const int32_t earlier = kel_earlier_slices(volume, kel_piece_base(file_name, status)); earlier > 0) {
            slices = earlier;
            IO_WRITE("INFO: An earlier cut of this volume into sub-volumes of " + std::to_string(earlier) +
                         " slices was stopped; " + std::to_string(earlier) + " is offered, to resume it",
                     status);
        }
        // The slice and the plan are shown above the prompt, which draws them
        // again whenever the window loses them.
        KEL_PREVIEW_READ(volume, status);
        KEL_DB_PREVIEW.slices = slices;
        KEL_DB_PREVIEW.base = kel_piece_base(file_name, status);
        KEL_DB_PREVIEW.folder = kel_piece_folder(KEL_DB_PREVIEW.base);
        kel_keep_preview(true, status);
        kel_forget_earlier();
        // FOLDER at the prompt chooses the pieces' folder, and the question
        // comes back with the plan naming it. NO at the question about an
        // earlier set cuts nothing and asks the slice question again.
        bool declined = false;
        do {
            KEL_DB_PREVIEW.folder_choice = true;
            for (bool folder_wanted = true; folder_wanted && status == ST_GOOD_STATUS;) {
                kel_ask_slices(num_z, kel_media_help(slice_bytes, num_z), slices, folder_wanted, status);
                if (folder_wanted) kel_choose_output(file_name, status);
            }
            KEL_DB_PREVIEW.folder_choice = false;
            int32_t st = ST_GOOD_STATUS;
            kel_keep_preview(false, st);
            if (status != ST_GOOD_STATUS) break;
            declined = cut(volume, slices, status);
            if (declined) {
                status = ST_GOOD_STATUS;
                kel_keep_preview(true, status);
            }
        } while (declined && status == ST_GOOD_STATUS);
        if (status != ST_USER_ESCAPE || kel_cut_started) return;
        status = ST_GOOD_STATUS;  // back to the selection, in the volume's folder
        kel_forget_earlier();
    }
}

namespace {

// kel_check_volume for a volume a NRRD or MetaImage header describes: the
// header read into the record, the data file it names checked as a
// volume file is.
void kel_check_header_volume(const std::string& header, bool volume_too, KelVolume& volume, int32_t& num_fit,
                             std::vector<std::string>& why, int32_t& code) {
    const KelVolumeFormat format = kel_volume_format(header);
    const std::string words(kel_format_words(format));
    std::string reason;
    volume = KelVolume{};
    const int error = kel_volume_readable_c(header);
    if (error != 0) {
        why = {"The " + words + " " + kel_file_label(header) + " cannot be read (" + io_error_text(error) + ")"};
        code = ST_OPEN_FAILED;
        return;
    }
    const bool read = format == KelVolumeFormat::NRRD ? kel_nrrd_read(header, volume, reason)
                                                      : kel_mhd_read(header, volume, reason);
    volume.name = header;
    if (!read) {
        why = {"The " + words + " " + kel_file_label(header) + " describes no volume that can be cut: " + reason};
        code = ST_BAD_FILE_DATA;
        return;
    }
    const std::string kind = kel_volume_kind(volume.file);
    const int data_error = kind.empty() ? kel_volume_readable_c(volume.file) : 0;
    if (!kind.empty() || (volume_too && data_error != 0) || (!volume_too && data_error == ENOENT)) {
        why = {"The data file " + kel_file_label(volume.file) + " that the " + words + " " + kel_file_label(header) +
               " names " +
               (kind.empty() ? "cannot be read (" + io_error_text(data_error) + ")"
                             : "is " + kind + "; only a regular file can be cut")};
        code = ST_OPEN_FAILED;
        return;
    }
    if (kel_slice_bytes(volume) < 1) {
        why = {"The " + words + " " + kel_file_label(header) + " gives slices of more than 2147483647 bytes"};
        code = ST_BAD_FILE_DATA;
        return;
    }
    num_fit = KEL_CD_BYTES / kel_slice_bytes(volume);
}

}  // namespace

void kel_check_volume(const std::string& file_name, bool volume_too, KelVolume& volume, int32_t& num_fit,
                      std::vector<std::string>& why, int32_t& code, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine KEL_CHECK_VOLUME V1.0 ";
    if (st_bad_entry(status, ID)) return;
    why.clear();
    code = 0;
    if (kel_volume_format(file_name) != KelVolumeFormat::KEL) {
        kel_check_header_volume(file_name, volume_too, volume, num_fit, why, code);
        return;
    }
    const std::string info = file_name + ".info";
    if (volume_too) {
        const int error = kel_volume_readable_c(file_name);
        if (error != 0) {
            why = {"The volume file " + kel_file_label(file_name) + " cannot be read (" + io_error_text(error) + ")"};
            code = ST_OPEN_FAILED;
            return;
        }
    }
    int32_t retstat = 0, num_x = 0, num_y = 0, num_z = 0;
    bool opened = false;
    kel_read_info(file_name, retstat, opened, num_x, num_y, num_z, status);
    if (status != ST_GOOD_STATUS) return;
    volume = kel_kel_volume(file_name, num_x, num_y, num_z);
    if (retstat == 0) {
        // The info file's own further lines travel with the pieces.
        std::string text;
        int err = 0;
        KelPieceRecord record;
        if (kel_read_text_c(info, text, err)) kel_info_parse(text, record, volume.extra);
    }

    // Refuse what cannot be cut before any division by the slice size.
    if (retstat == 3) {
        why = {"The volume info file " + info + " is larger than " + std::to_string(KEL_INFO_MAX_BYTES >> 20) +
               " MiB; an info file holds a few lines"};
        code = ST_BAD_FILE_DATA;
    } else if (retstat == 1 && !opened) {
        why = {"Cannot open the volume info file " + kel_file_label(info) + " (" +
               io_error_text(info.size() > 256 ? ENAMETOOLONG : IO_FILE_ERRORC()) + ")"};
        code = ST_OPEN_FAILED;
    } else if (retstat == 1) {
        why = {"A value in the volume info file cannot be interpreted: " + info};
        code = ST_BAD_FILE_DATA;
    } else if (retstat == 2) {
        why = {"The volume info file does not start with the line \"" + std::string(KEL_INFO_HEADER) + "\": " + info};
        code = ST_BAD_FILE_DATA;
    } else if (num_x < 1 || num_y < 1 || num_z < 1) {
        why = {"The volume info file gives NUM_X = " + std::to_string(num_x) + ", NUM_Y = " + std::to_string(num_y) +
               ", NUM_Z = " + std::to_string(num_z) + " (each must be 1 or more): " + info};
        code = ST_BAD_FILE_DATA;
    } else if (kel_slice_bytes(volume) < 0) {
        why = {"Slices of the volume info file are too large: NUM_X * NUM_Y * " + std::to_string(volume.value_bytes) +
               " = " + std::to_string(static_cast<int64_t>(num_x) * num_y * volume.value_bytes) +
               " bytes, more than 2147483647: " + info};
        code = ST_BAD_FILE_DATA;
    } else {
        num_fit = KEL_CD_BYTES / kel_slice_bytes(volume);
    }
}

void kel_volume_lines(const KelVolume& volume, int32_t& num_fit, int32_t& status) {
    Text<132> line;
    line = "INFO: Size of slice = " + kel_ifield(volume.num_x, 5) + " * " + kel_ifield(volume.num_y, 5) + " pixels";
    IO_WRITE(line, status);
    line = "      Number of slices = " + kel_ifield(volume.num_z, 5);
    IO_WRITE(line, status);
    line = "      Number of bytes per slice = " + kel_ifield(kel_slice_bytes(volume), 8);
    IO_WRITE(line, status);
    line = "      Number of slices per 650 Mbyte CD = " + kel_ifield(num_fit, 5);
    IO_WRITE(line, status);
    if (volume.format != KelVolumeFormat::KEL) {
        // What the header states, and where the data are.
        std::string values = "      Values: " + kel_value_words(volume.type);
        if (volume.value_bytes > 1)
            values += volume.order == KelByteOrder::BIG ? ", big-endian" : ", little-endian";
        IO_WRITE(values + ", in " + kel_file_label(volume.file) +
                     (volume.offset > 0 ? " from byte " + std::to_string(volume.offset) : std::string()),
                 status);
    }
    if (num_fit == 0) {
        // No slice fits: the proposal is the smallest piece there is, which
        // the prompt and the headless run both accept.
        IO_WRITE("INFO: One slice is larger than a 650 Mbyte CD: 1 slice per sub-volume is proposed", status);
        num_fit = 1;
    }
}

void KEL_READ_VOLUME(const std::string& file_name, KelVolume& volume, int32_t& num_fit, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine KEL_READ_VOLUME V1.0 ";
    if (st_bad_entry(status, ID)) return;
    std::vector<std::string> why;
    int32_t code = 0;
    // Only a regular file is cut: a FIFO would hold the run in its first
    // read, a device (/dev/zero) would be cut as if it were a volume.
    const std::string kind = kel_volume_kind(file_name);
    if (!kind.empty()) {
        why = {"The volume file " + kel_file_label(file_name) + " is " + kind + "; only a regular file can be cut"};
        code = ST_OPEN_FAILED;
    } else {
        kel_check_volume(file_name, false, volume, num_fit, why, code, status);
    }
    if (status != ST_GOOD_STATUS) return;
    if (!why.empty()) {
        for (size_t i = 0; i < why.size(); ++i) IO_WRITE((i == 0 ? "ERROR: " : "       ") + why[i], status);
        st_fail(status, ID, KEL_BASE, code);
        return;
    }
    kel_volume_lines(volume, num_fit, status);
}

void KEL_CUT_VOLUME(const KelVolume& volume, int32_t slices, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine KEL_CUT_VOLUME V1.0 ";
    if (st_bad_entry(status, ID)) return;
    const std::string& file_name = volume.name;
    if (slices < 1) {
        st_fail(status, ID, KEL_BASE, ST_INT_RANGE1);
        return;
    }
    const int64_t pieces = (static_cast<int64_t>(volume.num_z) + slices - 1) / slices;
    Text<132> line;
    line = "      Number of sub-volumes = " + kel_ifield(pieces, 3);
    IO_WRITE(line, status);
    // The set is locked and clear of an earlier cut before anything is written.
    const std::string base = kel_piece_base(file_name, status);
    kel_set_describe(volume, slices, status);
    int32_t keep = 0;
    bool resume = KEL_DB_OUTPUT.RESUME;
    if (!resume) {
        KEL_SET_BEGIN(file_name, base, status);
        if (status != ST_GOOD_STATUS) return;
        // RESUME answered in the window: the lock is held, nothing removed.
        resume = kel_set_resume_chosen();
        if (!resume && KEL_DB_OUTPUT.CHECKSUMS) kel_sums_begin(base, status);
    }
    if (resume) {
        // The complete pieces an earlier cut left that match the volume stay
        // (their checksums taken as they are compared); the rest is cut again.
        const bool given = KEL_DB_OUTPUT.RESUME;
        KEL_DB_OUTPUT.RESUME = true;
        if (KEL_DB_OUTPUT.CHECKSUMS) kel_sums_begin(base, status);
        KEL_RESUME_CHECK(volume, base, slices, keep, status);
        KEL_SET_RESUME(file_name, base, keep, status);
        KEL_DB_OUTPUT.RESUME = given;
        if (status != ST_GOOD_STATUS) {
            if (KEL_DB_OUTPUT.CHECKSUMS) KEL_OUTPUT_SUMS(status);
            KEL_SET_END(status);
            return;
        }
    }
    kel_cut_slices(volume, slices, status, keep + 1);
    // The whole volume's header only once the cut has read all of it.
    // Its header names the volume beside it: a cut into another folder
    // writes the pieces' headers only.
    if (SLEN(KEL_DB_OUTPUT.NRRD_TYPE) > 0 && KEL_DB_OUTPUT.FOLDER.empty() && volume.format == KelVolumeFormat::KEL)
        KEL_OUTPUT_NRRD(file_name, volume, volume.num_z, status);
    if (KEL_DB_OUTPUT.CHECKSUMS) KEL_OUTPUT_SUMS(status);
    KEL_SET_END(status);
    kel_cut_done();
    if (status != ST_GOOD_STATUS) return;
    // The last line of a complete cut says where the pieces are, by the
    // folder's full name: the user may have typed a relative one.
    const std::string where = kel_piece_folder(base);
    IO_WRITE("INFO: Cut complete: " + std::to_string(pieces) + (pieces == 1 ? " sub-volume, " : " sub-volumes, ") +
                 std::to_string(kel_volume_bytes(volume)) + " bytes, in " + where,
             status);
}
