// Files that describe a piece: its info file, its checksums and, for other
// tools, a detached NRRD header: a short text beside a raw file that gives its
// layout (three axes, first fastest, the 4-byte value type, little endian,
// no encoding) and names it relative to the header, so volume tools read
// the raw file as it stands.
//
// Sections: the pieces' files; volume headers (the NRRD reader, the shared
// helpers of both header formats, the NRRD writer of a piece's header).
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "app/kel.h"
#include "app/kel_header.h"
#include "io/io.h"

KelVolumeFormat kel_volume_format(std::string_view name) {
    // A volume with its info file beside it is a KEL volume whatever its
    // name (a raw volume may be called scan.nhdr).
    struct stat st {};
    if (stat((std::string(name) + ".info").c_str(), &st) == 0) return KelVolumeFormat::KEL;
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || name.find('/', dot) != std::string_view::npos) return KelVolumeFormat::KEL;
    std::string ext(name.substr(dot + 1));
    for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (ext == "nhdr" || ext == "nrrd") return KelVolumeFormat::NRRD;
    if (ext == "mhd" || ext == "mha") return KelVolumeFormat::METAIMAGE;
    return KelVolumeFormat::KEL;
}

std::string_view kel_format_words(KelVolumeFormat format) {
    switch (format) {
        case KelVolumeFormat::NRRD: return "NRRD header";
        case KelVolumeFormat::METAIMAGE: return "MetaImage header";
        case KelVolumeFormat::KEL: break;
    }
    return "info file";
}

std::string kel_description_name(const std::string& file_name, KelVolumeFormat format, int32_t& status) {
    if (format == KelVolumeFormat::KEL) return file_name + ".info";
    std::string name = kel_nrrd_name(file_name, status);  // the stem and ".nhdr"
    if (format == KelVolumeFormat::METAIMAGE) name.replace(name.size() - 5, 5, ".mhd");
    return name;
}

std::vector<KelDescription> kel_piece_descriptions(const std::string& file_name, const KelVolume& volume,
                                                   int32_t number, int32_t num_slices, int32_t& status) {
    std::vector<KelDescription> d;
    if (volume.format == KelVolumeFormat::KEL) {
        d.push_back({file_name + ".info", "info file", kel_piece_info_lines(volume, number, num_slices)});
        if (SLEN(KEL_DB_OUTPUT.NRRD_TYPE) > 0 && num_slices > 0)
            d.push_back({kel_nrrd_name(file_name, status), "NRRD header",
                         kel_piece_nrrd_lines(file_name, volume, number, num_slices, status)});
        return d;
    }
    // A piece of a header's volume is described as that volume was, its
    // origin moved to its first slice.
    const int64_t first = number < 1 ? 1 : static_cast<int64_t>(number - 1) * KEL_DB_SET.slices + 1;
    const std::vector<std::string> record = kel_set_record_lines(number, num_slices);
    const std::string data = kel_nrrd_data_name(file_name);
    const std::string name = kel_description_name(file_name, volume.format, status);
    d.push_back({name, kel_format_words(volume.format),
                 volume.format == KelVolumeFormat::NRRD
                     ? kel_nrrd_piece_header(volume, data, first, num_slices, record)
                     : kel_mhd_piece_header(volume, data, first, num_slices, record)});
    return d;
}

void kel_output_piece_files(const std::string& file_name, const KelVolume& volume, int32_t num_slices,
                            int32_t& status) {
    static constexpr std::string_view ID = "Subroutine KEL_OUTPUT_PIECE_FILES V1.0 ";
    if (st_bad_entry(status, ID)) return;
    const std::vector<KelDescription> d =
        kel_piece_descriptions(file_name, volume, KEL_DB_SET.piece, num_slices, status);
    for (const KelDescription& one : d) {
        if (status != ST_GOOD_STATUS) return;
        if (one.what == "info file") {
            KEL_OUTPUT_INFO(file_name, volume.num_x, volume.num_y, num_slices, status);
        } else if (volume.format == KelVolumeFormat::KEL) {
            KEL_OUTPUT_NRRD(file_name, volume, num_slices, status);
        } else if (one.lines.empty()) {
            IO_WRITE("ERROR: Problem outputting " + std::string(one.what) + " " + one.path, status);
            IO_WRITE("       The data file's name " + kel_nrrd_data_name(file_name) + " cannot stand in it", status);
            st_fail(status, ID, KEL_BASE, ST_WRITE_FAILED);
        } else {
            kel_write_description(one.path, one.what, one.lines, ID, status);
        }
    }
    if (KEL_DB_OUTPUT.CHECKSUMS) kel_sums_piece(file_name, d, status);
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
    // A spacing the user gave: the pieces stand where their slices stood,
    // each origin moved to its first slice along the third axis.
    if (const double* sp = KEL_DB_OUTPUT.SPACING; sp[0] > 0) {
        KelVolume placed = volume;
        placed.geometry = true;
        std::copy(sp, sp + 3, placed.spacing);
        const int64_t first =
            KEL_DB_SET.piece > 0 ? static_cast<int64_t>(KEL_DB_SET.piece - 1) * KEL_DB_SET.slices + 1 : 1;
        double origin[3];
        kel_piece_origin(placed, first, origin);
        lines.insert(lines.begin() + 3, "space dimension: 3");
        lines.push_back("space directions: (" + kel_real_text(sp[0]) + ",0,0) (0," + kel_real_text(sp[1]) +
                        ",0) (0,0," + kel_real_text(sp[2]) + ")");
        lines.push_back("space origin: (" + kel_real_text(origin[0]) + "," + kel_real_text(origin[1]) + "," +
                        kel_real_text(origin[2]) + ")");
    }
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
        IO_WRITE("WARNING: The NRRD header " + kel_file_label(header) + " is not written: that name is " + why, status);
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

// ------------------------------------------------------------ volume headers
// The NRRD header of a volume read into the volume record, and the header of
// a piece (or a joined volume) written from it. What cutting by slices
// cannot honour is refused with one sentence naming the field.
namespace {

std::string_view kel_hdr_trim(std::string_view t) {
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == '\r')) t.remove_suffix(1);
    return t;
}

// A field's name as NRRD compares it: case and blanks do not count, so
// "space directions", "spacedirections" and "Space Directions" are one.
std::string kel_nrrd_key(std::string_view name) {
    std::string key;
    for (char c : name)
        if (c != ' ' && c != '\t') key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

struct KelNrrdTypeName {
    std::string_view name;
    KelValueType type;
};
// Every spelling of the value types NRRD defines; the first of each type is
// the one written.
constexpr KelNrrdTypeName KEL_NRRD_TYPES[] = {
    {"int8", KelValueType::INT8},
    {"signed char", KelValueType::INT8},
    {"int8_t", KelValueType::INT8},
    {"uint8", KelValueType::UINT8},
    {"uchar", KelValueType::UINT8},
    {"unsigned char", KelValueType::UINT8},
    {"uint8_t", KelValueType::UINT8},
    {"int16", KelValueType::INT16},
    {"short", KelValueType::INT16},
    {"short int", KelValueType::INT16},
    {"signed short", KelValueType::INT16},
    {"signed short int", KelValueType::INT16},
    {"int16_t", KelValueType::INT16},
    {"uint16", KelValueType::UINT16},
    {"ushort", KelValueType::UINT16},
    {"unsigned short", KelValueType::UINT16},
    {"unsigned short int", KelValueType::UINT16},
    {"uint16_t", KelValueType::UINT16},
    {"int32", KelValueType::INT32},
    {"int", KelValueType::INT32},
    {"signed int", KelValueType::INT32},
    {"int32_t", KelValueType::INT32},
    {"uint32", KelValueType::UINT32},
    {"uint", KelValueType::UINT32},
    {"unsigned int", KelValueType::UINT32},
    {"uint32_t", KelValueType::UINT32},
    {"int64", KelValueType::INT64},
    {"longlong", KelValueType::INT64},
    {"long long", KelValueType::INT64},
    {"long long int", KelValueType::INT64},
    {"signed long long", KelValueType::INT64},
    {"signed long long int", KelValueType::INT64},
    {"int64_t", KelValueType::INT64},
    {"uint64", KelValueType::UINT64},
    {"ulonglong", KelValueType::UINT64},
    {"unsigned long long", KelValueType::UINT64},
    {"unsigned long long int", KelValueType::UINT64},
    {"uint64_t", KelValueType::UINT64},
    {"float", KelValueType::FLOAT32},
    {"double", KelValueType::FLOAT64},
};

// The fields NRRD defines that the reader passes on to the pieces as they
// stand: they say the same of every piece. "space" is written back in its
// place before the directions.
constexpr std::string_view KEL_NRRD_KEPT[] = {"content", "sampleunits", "oldmin",           "oldmax",      "min",
                                              "max",     "spaceunits",  "measurementframe", "kinds",       "labels",
                                              "units",   "centers",     "centerings",       "thicknesses", "space"};
// The fields NRRD defines that the reader takes into the record, or leaves
// out because they would be wrong for a piece (the range of the third axis
// in "axis mins" and "axis maxs").
constexpr std::string_view KEL_NRRD_TAKEN[] = {
    "type",           "dimension",       "sizes",       "endian",   "encoding", "byteskip", "lineskip", "datafile",
    "spacedimension", "spacedirections", "spaceorigin", "spacings", "axismins", "axismaxs", "number",   "blocksize"};

// The spaces NRRD names, each of three dimensions but those with time.
constexpr std::string_view KEL_NRRD_SPACES[] = {"right-anterior-superior",
                                                "ras",
                                                "left-anterior-superior",
                                                "las",
                                                "left-posterior-superior",
                                                "lps",
                                                "scanner-xyz",
                                                "3d-right-handed",
                                                "3d-left-handed"};
constexpr std::string_view KEL_NRRD_TIME_SPACES[] = {"right-anterior-superior-time",
                                                     "rast",
                                                     "left-anterior-superior-time",
                                                     "last",
                                                     "left-posterior-superior-time",
                                                     "lpst",
                                                     "scanner-xyz-time",
                                                     "3d-right-handed-time",
                                                     "3d-left-handed-time"};

bool kel_hdr_integer(std::string_view text, int64_t& value) {
    text = kel_hdr_trim(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

bool kel_hdr_real(std::string_view text, double& value) {
    text = kel_hdr_trim(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

std::vector<std::string_view> kel_hdr_words(std::string_view text) {
    std::vector<std::string_view> words;
    size_t at = 0;
    for (;;) {
        at = text.find_first_not_of(" \t\r", at);
        if (at == std::string_view::npos) break;
        const size_t end = std::min(text.find_first_of(" \t\r", at), text.size());
        words.push_back(text.substr(at, end - at));
        at = end;
    }
    return words;
}

// "(a,b,c)": a vector of three reals, blanks allowed around its parts.
bool kel_nrrd_vector(std::string_view text, double v[3]) {
    text = kel_hdr_trim(text);
    if (text.size() < 2 || text.front() != '(' || text.back() != ')') return false;
    text = text.substr(1, text.size() - 2);
    for (int i = 0; i < 3; ++i) {
        const size_t comma = text.find(',');
        if ((comma == std::string_view::npos) != (i == 2)) return false;
        if (!kel_hdr_real(text.substr(0, comma), v[i]) || !std::isfinite(v[i])) return false;
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    }
    return true;
}

// The entries of "space directions": a vector or "none" each.
std::vector<std::string_view> kel_nrrd_vectors(std::string_view text) {
    std::vector<std::string_view> parts;
    size_t at = 0;
    for (;;) {
        at = text.find_first_not_of(" \t\r", at);
        if (at == std::string_view::npos) break;
        const size_t end = text[at] == '(' ? std::min(text.find(')', at), text.size() - 1) + 1
                                           : std::min(text.find_first_of(" \t\r", at), text.size());
        parts.push_back(text.substr(at, end - at));
        at = end;
    }
    return parts;
}

template <size_t N>
bool kel_in(const std::string_view (&names)[N], std::string_view name) {
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

std::string kel_quoted(std::string_view text) { return "\"" + kel_header_shown(text) + "\""; }

// The key of a record line "KEY = VALUE" and its value; false for none.
bool kel_record_line(std::string_view line, std::string& key, std::string& value) {
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) return false;
    key = kel_hdr_trim(line.substr(0, eq));
    value = kel_hdr_trim(line.substr(eq + 1));
    return !key.empty();
}

std::vector<std::string> kel_record_keys(const std::vector<std::string>& record) {
    std::vector<std::string> keys;
    std::string key, value;
    for (const std::string& line : record)
        if (kel_record_line(line, key, value)) keys.push_back(key);
    return keys;
}

// The offset of the data after `lines` line feeds from `from` in `file`
// (a "line skip"), or -1 with `why` when the lines do not end within the
// first bytes read.
int64_t kel_skip_lines(const std::string& file, int64_t from, int64_t lines, const std::string& header,
                       std::string& why) {
    std::string text;
    int64_t size = 0;
    int err = 0;
    if (!kel_read_head_c(file, from + KEL_HEADER_MAX_BYTES, text, size, err)) {
        why = "The data file " + file + " named by the NRRD header " + header +
              " cannot be read: " + io_error_text(err) + ".";
        return -1;
    }
    int64_t at = from;
    for (int64_t n = 0; n < lines; ++n) {
        const size_t feed = text.find('\n', static_cast<size_t>(std::min<int64_t>(at, std::ssize(text))));
        if (feed == std::string::npos) {
            why = "The NRRD header " + header + " has \"line skip: " + std::to_string(lines) + "\" but " + file +
                  " holds fewer lines within its first " + std::to_string(KEL_HEADER_MAX_BYTES >> 20) +
                  " MiB after the header.";
            return -1;
        }
        at = static_cast<int64_t>(feed) + 1;
    }
    return at;
}

}  // namespace

bool kel_read_header_text(const std::string& path, bool (*complete)(std::string_view), std::string& text, int64_t& size,
                          int& err) {
    // An attached header is followed by the data, which may be gigabytes:
    // read more only while the header has not ended.
    for (int64_t want = int64_t{1} << 16;; want *= 4) {
        want = std::min(want, KEL_HEADER_MAX_BYTES);
        if (!kel_read_head_c(path, want, text, size, err)) return false;
        if (std::ssize(text) >= size || want >= KEL_HEADER_MAX_BYTES || complete(text)) return true;
    }
}

std::string kel_beside(const std::string& path, const std::string& name) {
    if (name.starts_with('/')) return name;
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? name : path.substr(0, slash + 1) + name;
}

std::string kel_header_shown(std::string_view text) {
    constexpr size_t shown = 80;
    return io_printable(text.substr(0, shown)) + (text.size() > shown ? "..." : "");
}

std::string kel_real_text(double value) {
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, end) : std::string("nan");
}

void kel_piece_origin(const KelVolume& volume, int64_t first_slice, double origin[3]) {
    const double along = static_cast<double>(first_slice - 1) * volume.spacing[2];
    for (int i = 0; i < 3; ++i) origin[i] = volume.origin[i] + along * volume.directions[2][i];
}

bool kel_nrrd_read(const std::string& header_path, KelVolume& volume, std::string& why) {
    volume = KelVolume{};
    why.clear();
    const std::string hdr = "The NRRD header " + header_path;
    std::string text;
    int64_t size = 0;
    int err = 0;
    const auto header_ended = [](std::string_view t) {
        return t.find("\n\n") != std::string_view::npos || t.find("\n\r\n") != std::string_view::npos;
    };
    if (!kel_read_header_text(header_path, header_ended, text, size, err)) {
        why = hdr + " cannot be read: " + io_error_text(err) + ".";
        return false;
    }
    const auto refuse = [&](const std::string& sentence) {
        why = hdr + " " + sentence;
        return false;
    };
    // The fields by their compared names, in the order given.
    std::vector<std::pair<std::string, std::string>> fields;
    std::vector<std::string> listed;  // the names after "data file: LIST"
    std::string space_line;
    bool ended = false;  // a blank line ends the header: the data follow
    size_t at = 0;
    int32_t line_number = 0;
    bool in_list = false;
    while (at < text.size()) {
        const size_t feed = text.find('\n', at);
        if (feed == std::string::npos && std::ssize(text) < size) break;  // cut by the read: header too long
        const size_t end = std::min(feed, text.size());
        std::string_view line(text.data() + at, end - at);
        at = end + 1;
        if (line.ends_with('\r')) line.remove_suffix(1);
        ++line_number;
        if (line_number == 1) {
            if (line.size() != 8 || !line.starts_with("NRRD000") || line[7] < '1' || line[7] > '5')
                return refuse("does not open with a NRRD magic (NRRD0001 to NRRD0005).");
            continue;
        }
        if (line.empty()) {
            ended = true;
            break;
        }
        if (in_list) {
            listed.emplace_back(line);
            continue;
        }
        if (line.front() == '#') {
            volume.extra.emplace_back(line);
            continue;
        }
        const size_t colon = line.find(": ");
        const size_t kv = line.find(":=");
        if (kv != std::string_view::npos && (colon == std::string_view::npos || kv < colon)) {
            volume.extra.emplace_back(line);  // key/value: kept as it stands
            continue;
        }
        if (colon == std::string_view::npos)
            return refuse("has line " + std::to_string(line_number) + " " + kel_quoted(line) +
                          ", which is neither a field, a key/value pair nor a comment.");
        const std::string key = kel_nrrd_key(line.substr(0, colon));
        const std::string value(kel_hdr_trim(line.substr(colon + 2)));
        if (!kel_in(KEL_NRRD_KEPT, key) && !kel_in(KEL_NRRD_TAKEN, key))
            return refuse("has the field " + kel_quoted(line.substr(0, colon)) + ", which NRRD does not define.");
        for (const auto& [k, v] : fields)
            if (k == key) return refuse("gives the field " + kel_quoted(line.substr(0, colon)) + " twice.");
        fields.emplace_back(key, value);
        if (key == "space") space_line = std::string(line);
        if (kel_in(KEL_NRRD_KEPT, key) && key != "space") volume.extra.emplace_back(line);
        if (key == "datafile" && value.starts_with("LIST")) in_list = true;
    }
    if (!ended && at < text.size())
        return refuse("has no blank line ending it within its first " + std::to_string(KEL_HEADER_MAX_BYTES >> 20) +
                      " MiB.");
    const auto field = [&](std::string_view key) -> const std::string* {
        for (const auto& [k, v] : fields)
            if (k == key) return &v;
        return nullptr;
    };

    // How the values are stored.
    if (const std::string* encoding = field("encoding"); encoding == nullptr) {
        return refuse("gives no \"encoding\".");
    } else if (kel_nrrd_key(*encoding) != "raw") {
        return refuse("has \"encoding: " + kel_header_shown(*encoding) +
                      "\": only raw data can be cut by slices, not compressed or text values.");
    }
    const std::string* dimension = field("dimension");
    if (dimension == nullptr) return refuse("gives no \"dimension\".");
    if (*dimension != "3")
        return refuse("has \"dimension: " + kel_header_shown(*dimension) + "\": only 3-D volumes can be cut by slices.");
    const std::string* type = field("type");
    if (type == nullptr) return refuse("gives no \"type\".");
    {
        std::string spelled;  // one blank between words, lower case
        for (std::string_view word : kel_hdr_words(*type)) spelled += (spelled.empty() ? "" : " ") + kel_nrrd_key(word);
        const auto* found = std::find_if(std::begin(KEL_NRRD_TYPES), std::end(KEL_NRRD_TYPES),
                                         [&](const KelNrrdTypeName& t) { return t.name == spelled; });
        if (found == std::end(KEL_NRRD_TYPES))
            return refuse("has \"type: " + kel_header_shown(*type) + "\", which is not a value type that can be cut.");
        volume.type = found->type;
        volume.value_bytes = kel_value_bytes(volume.type);
    }
    const std::string* sizes = field("sizes");
    if (sizes == nullptr) return refuse("gives no \"sizes\".");
    {
        const std::vector<std::string_view> words = kel_hdr_words(*sizes);
        int64_t n[3] = {0, 0, 0};
        bool ok = words.size() == 3;
        for (size_t i = 0; ok && i < 3; ++i) ok = kel_hdr_integer(words[i], n[i]) && n[i] >= 1 && n[i] <= INT32_MAX;
        if (!ok)
            return refuse("has \"sizes: " + kel_header_shown(*sizes) +
                          "\": three whole numbers from 1 to 2147483647 are needed.");
        volume.num_x = static_cast<int32_t>(n[0]);
        volume.num_y = static_cast<int32_t>(n[1]);
        volume.num_z = static_cast<int32_t>(n[2]);
    }
    if (kel_slice_bytes(volume) < 0)
        return refuse("describes slices of " + std::to_string(volume.num_x) + " x " + std::to_string(volume.num_y) +
                      " values of " + std::to_string(volume.value_bytes) +
                      " bytes (\"sizes\"), larger than the 2147483647 bytes a slice may hold.");
    if (const std::string* endian = field("endian"); endian != nullptr) {
        if (kel_nrrd_key(*endian) == "little") {
            volume.order = KelByteOrder::LITTLE;
        } else if (kel_nrrd_key(*endian) == "big") {
            volume.order = KelByteOrder::BIG;
        } else {
            return refuse("has \"endian: " + kel_header_shown(*endian) + "\": little or big is needed.");
        }
    } else if (volume.value_bytes > 1) {
        return refuse("gives no \"endian\", which values of " + std::to_string(volume.value_bytes) + " bytes need.");
    }

    // Where the data are.
    int64_t byte_skip = 0, line_skip = 0;
    if (const std::string* skip = field("byteskip"); skip != nullptr) {
        if (!kel_hdr_integer(*skip, byte_skip) || byte_skip < -1)
            return refuse("has \"byte skip: " + kel_header_shown(*skip) + "\": a whole number from 0 is needed.");
        if (byte_skip == -1)
            return refuse(
                "has \"byte skip: -1\" (data at the end of the file), which is not supported: give the "
                "bytes before the data.");
    }
    if (const std::string* skip = field("lineskip"); skip != nullptr) {
        if (!kel_hdr_integer(*skip, line_skip) || line_skip < 0)
            return refuse("has \"line skip: " + kel_header_shown(*skip) + "\": a whole number from 0 is needed.");
    }
    const std::string* data = field("datafile");
    int64_t data_start = 0;
    if (data == nullptr) {
        if (!ended) return refuse("names no \"data file\" and has no blank line with data after it.");
        volume.file = header_path;
        data_start = static_cast<int64_t>(at);
    } else if (data->starts_with("LIST")) {
        // One file holding all three axes is the one-file form (written so
        // for names readers would not take literally); more is a list.
        const std::vector<std::string_view> words = kel_hdr_words(*data);
        const bool whole = words.size() == 2 && words[1] == "3";
        if (words[0] != "LIST" || listed.size() != 1 || !whole)
            return refuse("has \"data file: " + kel_header_shown(*data) + "\" with " + std::to_string(listed.size()) +
                          " names: only data in one file holding all three axes can be cut.");
        volume.file = kel_beside(header_path, listed.front());
    } else {
        const std::vector<std::string_view> words = kel_hdr_words(*data);
        if (words.size() >= 4 && words[0].find('%') != std::string_view::npos)
            return refuse("has \"data file: " + kel_header_shown(*data) +
                          "\", a numbered series of files: only data in one file can be cut.");
        if (data->empty()) return refuse("has an empty \"data file\".");
        volume.file = kel_beside(header_path, *data);
    }
    if (line_skip > 0) {
        data_start = kel_skip_lines(volume.file, data_start, line_skip, header_path, why);
        if (data_start < 0) return false;
    }
    volume.offset = data_start + byte_skip;

    // Where the volume stands.
    const std::string* space = field("space");
    const std::string* space_dimension = field("spacedimension");
    if (space != nullptr && space_dimension != nullptr)
        return refuse("gives both \"space\" and \"space dimension\", which NRRD does not allow.");
    if (space != nullptr) {
        const std::string name = [&] {
            std::string n;
            for (char c : *space) n += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            return n;
        }();
        if (kel_in(KEL_NRRD_TIME_SPACES, name))
            return refuse("has \"space: " + kel_header_shown(*space) +
                          "\", a space with time: the pieces keep positions of three coordinates.");
        if (!kel_in(KEL_NRRD_SPACES, name))
            return refuse("has \"space: " + kel_header_shown(*space) + "\", which is not a space NRRD names.");
        volume.extra.push_back(space_line);
    }
    if (space_dimension != nullptr && *space_dimension != "3")
        return refuse("has \"space dimension: " + kel_header_shown(*space_dimension) +
                      "\": the pieces keep positions of three coordinates.");
    const bool in_space = space != nullptr || space_dimension != nullptr;
    const std::string* directions = field("spacedirections");
    const std::string* origin = field("spaceorigin");
    const std::string* spacings = field("spacings");
    if ((directions != nullptr || origin != nullptr) && !in_space)
        return refuse("gives \"" + std::string(directions != nullptr ? "space directions" : "space origin") +
                      "\" without \"space\" or \"space dimension\".");
    if (directions != nullptr) {
        const std::vector<std::string_view> parts = kel_nrrd_vectors(*directions);
        if (parts.size() != 3)
            return refuse("has \"space directions: " + kel_header_shown(*directions) +
                          "\": one vector for each of the three axes is needed.");
        for (size_t i = 0; i < 3; ++i) {
            if (parts[i] == "none")
                return refuse("has \"space directions\" with \"none\" for axis " + std::to_string(i + 1) +
                              ": every axis needs a direction for the pieces to keep their place.");
            double v[3];
            if (!kel_nrrd_vector(parts[i], v))
                return refuse("has \"space directions\" with " + kel_quoted(parts[i]) + " for axis " +
                              std::to_string(i + 1) + ": a vector (x,y,z) of three numbers is needed.");
            const double length = std::hypot(v[0], v[1], v[2]);
            if (!(length > 0) || !std::isfinite(length))
                return refuse("has \"space directions\" with " + kel_quoted(parts[i]) + " for axis " +
                              std::to_string(i + 1) + ": a vector of length 0 gives no direction.");
            volume.spacing[i] = length;
            for (int j = 0; j < 3; ++j) volume.directions[i][j] = v[j] / length;
        }
    } else if (spacings != nullptr) {
        const std::vector<std::string_view> words = kel_hdr_words(*spacings);
        bool ok = words.size() == 3;
        for (size_t i = 0; ok && i < 3; ++i) {
            double s = 0;
            ok = kel_hdr_real(words[i], s) && (std::isnan(s) || (std::isfinite(s) && s != 0));
            // An axis without spacing ("nan") keeps the default of 1.
            if (ok && !std::isnan(s)) volume.spacing[i] = std::fabs(s);
            if (ok && s < 0) volume.directions[i][i] = -1.0;
        }
        if (!ok)
            return refuse("has \"spacings: " + kel_header_shown(*spacings) +
                          "\": three numbers other than 0 (or nan) are needed.");
    }
    if (origin != nullptr && !kel_nrrd_vector(*origin, volume.origin))
        return refuse("has \"space origin: " + kel_header_shown(*origin) +
                      "\": a position (x,y,z) of three numbers is needed.");
    volume.geometry = in_space || spacings != nullptr;
    volume.format = KelVolumeFormat::NRRD;
    volume.header = header_path;
    volume.name = header_path;
    return true;
}

std::vector<std::string> kel_nrrd_piece_header(const KelVolume& volume, const std::string& data_name,
                                               int64_t first_slice, int32_t num_slices,
                                               const std::vector<std::string>& record) {
    const auto* type = std::find_if(std::begin(KEL_NRRD_TYPES), std::end(KEL_NRRD_TYPES),
                                    [&](const KelNrrdTypeName& t) { return t.type == volume.type; });
    if (type == std::end(KEL_NRRD_TYPES) || num_slices < 1 || first_slice < 1) return {};
    if (data_name.empty() || data_name.find_first_of("\n\r") != std::string::npos) return {};
    const bool own = volume.format == KelVolumeFormat::NRRD;  // its further lines are NRRD lines
    const bool geometry = volume.geometry || first_slice > 1;
    std::string space_line = "space dimension: 3";
    if (own)
        for (const std::string& line : volume.extra) {
            const size_t colon = line.find(": ");
            if (colon != std::string::npos && line.front() != '#' && kel_nrrd_key(line.substr(0, colon)) == "space")
                space_line = line;
        }
    std::vector<std::string> lines = {"NRRD0004", "type: " + std::string(type->name), "dimension: 3"};
    if (geometry) lines.push_back(space_line);
    lines.push_back("sizes: " + std::to_string(volume.num_x) + " " + std::to_string(volume.num_y) + " " +
                    std::to_string(num_slices));
    if (geometry) {
        std::string directions = "space directions:";
        for (int i = 0; i < 3; ++i) {
            directions += " (";
            for (int j = 0; j < 3; ++j)
                directions += (j > 0 ? "," : "") + kel_real_text(volume.spacing[i] * volume.directions[i][j]);
            directions += ")";
        }
        lines.push_back(directions);
    }
    if (volume.value_bytes > 1) lines.push_back(volume.order == KelByteOrder::BIG ? "endian: big" : "endian: little");
    lines.push_back("encoding: raw");
    if (geometry) {
        double origin[3];
        kel_piece_origin(volume, first_slice, origin);
        lines.push_back("space origin: (" + kel_real_text(origin[0]) + "," + kel_real_text(origin[1]) + "," +
                        kel_real_text(origin[2]) + ")");
    }
    // The volume's own further lines, then the set's record as key/value
    // lines; the record's keys are the set's own, not an earlier set's.
    const std::vector<std::string> keys = kel_record_keys(record);
    if (own)
        for (const std::string& line : volume.extra) {
            const size_t colon = line.find(": ");
            const size_t kv = line.find(":=");
            if (!line.starts_with('#') && kv != std::string::npos && (colon == std::string::npos || kv < colon) &&
                std::find(keys.begin(), keys.end(), std::string(kel_hdr_trim(line.substr(0, kv)))) != keys.end())
                continue;
            if (!line.starts_with('#') && colon != std::string::npos && (kv == std::string::npos || colon < kv) &&
                kel_nrrd_key(line.substr(0, colon)) == "space")
                continue;
            lines.push_back(line);
        }
    std::string key, value;
    for (const std::string& line : record)
        if (kel_record_line(line, key, value)) lines.push_back(key + ":=" + value);
    // The data file ends the header (its list form must).
    if (!kel_nrrd_listed(data_name)) {
        lines.push_back("data file: " + data_name);
    } else {
        lines.push_back("data file: LIST 3");
        lines.push_back(data_name);
    }
    return lines;
}
