// Files that describe a piece: its info file, its checksums and, for other
// tools, a detached NRRD header: a short text beside a raw file that gives its
// layout (three axes, first fastest, the 4-byte value type, little endian,
// no encoding) and names it relative to the header, so volume tools read
// the raw file as it stands.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "app/kel.h"
#include "io/io.h"

void kel_output_piece_files(const std::string& file_name, const KelVolume& volume, int32_t num_slices,
                            int32_t& status) {
    KEL_OUTPUT_INFO(file_name, volume.num_x, volume.num_y, num_slices, status);
    const bool nrrd = SLEN(KEL_DB_OUTPUT.NRRD_TYPE) > 0 && num_slices > 0;
    if (nrrd) KEL_OUTPUT_NRRD(file_name, volume, num_slices, status);
    if (KEL_DB_OUTPUT.CHECKSUMS)
        kel_sums_piece(file_name, kel_piece_info_lines(volume, KEL_DB_SET.piece, num_slices),
                       nrrd ? kel_nrrd_lines(file_name, volume, num_slices, status) : std::vector<std::string>{},
                       status);
}

std::string kel_nrrd_name(const std::string& file_name, int32_t& status) {
    Text<256> folder, name, stem;
    IO_DIRPATH(file_name, folder, status);
    IO_NODIRPATH(file_name, name, status);
    IO_NOEXTENSION(name, stem, status);
    return folder.str() + (SLEN(stem) > 0 ? stem.str() : name.str()) + ".nhdr";
}

std::string kel_nrrd_data_name(const std::string& file_name) {
    // The file's own name, leading blanks included (the path routines would
    // drop them as padding).
    const size_t slash = file_name.rfind('/');
    return slash == std::string::npos ? file_name : file_name.substr(slash + 1);
}

bool kel_nrrd_listed(std::string_view data_name) {
    for (char c : data_name)
        if (static_cast<unsigned char>(c) <= ' ' || c == '%') return true;
    return data_name.starts_with("LIST") || data_name.starts_with("SKIPLIST");
}

std::string kel_nrrd_header_type(const std::string& header) {
    static constexpr std::string_view key = "\ntype: ";  // as kel_nrrd_lines writes it
    std::string text;
    int err = 0;
    if (!kel_read_text_c(header, text, err)) return "";
    const size_t at = text.find(key);
    if (at == std::string::npos) return "";
    const size_t from = at + key.size();
    return text.substr(from, std::min(text.find('\n', from), text.size()) - from);
}

std::vector<std::string> kel_nrrd_lines(const std::string& file_name, const KelVolume& volume, int32_t num_slices,
                                        int32_t& status) {
    if (status != ST_GOOD_STATUS) return {};
    std::vector<std::string> lines = {
        "NRRD0004",
        "type: " + KEL_DB_OUTPUT.NRRD_TYPE.str(),
        "dimension: 3",
        "sizes: " + std::to_string(volume.num_x) + " " + std::to_string(volume.num_y) + " " +
            std::to_string(num_slices),
        "endian: little",
        "encoding: raw",
    };
    // Beside the header: its own name is the relative path. Readers split
    // the field at blanks (a name with three of them is taken for a
    // numbered-series pattern, one with a "%" too) and take a leading LIST
    // or SKIPLIST for a list; the field's leading blanks are dropped. Such a
    // name goes alone on the line after "LIST 3" (a list of one file
    // holding all three axes), which readers take literally.
    const std::string data = kel_nrrd_data_name(file_name);
    // A piece's header carries the set's record as key/value lines, which
    // readers keep as they are; they come before the data file, whose list
    // form must end the header.
    const KelDbSet& set = KEL_DB_SET;
    if (set.piece > 0 && set.pieces > 0) {
        const int64_t first = static_cast<int64_t>(set.piece - 1) * set.slices + 1;
        lines.push_back("kel_set_id:=" + set.id);
        lines.push_back("kel_piece:=" + std::to_string(set.piece) + " of " + std::to_string(set.pieces));
        lines.push_back("kel_slices:=" + std::to_string(first) + " to " + std::to_string(first + num_slices - 1));
        lines.push_back("kel_volume_slices:=" + std::to_string(set.num_z));
        lines.push_back("kel_volume_bytes:=" + std::to_string(set.bytes));
    }
    if (!kel_nrrd_listed(data)) {
        lines.push_back("data file: " + data);
    } else {
        lines.push_back("data file: LIST 3");
        lines.push_back(data);
    }
    return lines;
}

std::vector<std::string> kel_piece_nrrd_lines(const std::string& file_name, const KelVolume& volume, int32_t number,
                                              int32_t num_slices, int32_t& status) {
    const int32_t was = KEL_DB_SET.piece;
    KEL_DB_SET.piece = number;
    std::vector<std::string> lines = kel_nrrd_lines(file_name, volume, num_slices, status);
    KEL_DB_SET.piece = was;
    return lines;
}

void KEL_OUTPUT_NRRD(const std::string& file_name, const KelVolume& volume, int32_t num_slices, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine KEL_OUTPUT_NRRD V1.0 ";
    if (st_bad_entry(status, ID)) return;
    if (num_slices < 1) return;
    const std::string header = kel_nrrd_name(file_name, status);
    const std::vector<std::string> lines = kel_nrrd_lines(file_name, volume, num_slices, status);
    if (status != ST_GOOD_STATUS) return;
    // A header of this name that kel_cut did not write (the user's, with
    // their spacings, or the volume itself) is left alone.
    std::string why;
    if (!kel_header_replaceable(header, file_name, why)) {
        IO_WRITE("WARNING: The NRRD header " + header + " is not written: that name is " + why, status);
        return;
    }
    std::remove(header.c_str());
    if (KEL_DB_SET.piece > 0) {
        // A piece's header is removed with the piece by the cut's end.
        kel_write_description(header, "NRRD header", lines, ID, status);
        return;
    }
    // The volume's header closes the set: written whole under a temporary
    // name and named at once, signals held, so no empty or half header is
    // ever left.
    std::string content;
    for (const std::string& line : lines) content += line + '\n';
    int32_t err = 0;
    if (IO_PLACEFILEC(header.c_str(), content, err) == 0) return;
    IO_WRITE("ERROR: Problem outputting NRRD header " + header, status);
    IO_WRITE("       " + (err == EEXIST ? "The name was taken during the cut by " + kel_name_holder(header)
                                        : io_error_text(err)),
             status);
    st_fail(status, ID, KEL_BASE, err == EEXIST ? ST_OPEN_FAILED : ST_WRITE_FAILED);
}
