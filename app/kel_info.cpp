// Volume info files: the reader (header line, then "KEYWORD = value" lines,
// blank lines and "!" comments) and the writer of the four-line info file
// beside every sub-volume.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "app/kel.h"
#include "io/io.h"

namespace {

// Only the first three tokens of a line are read: the keyword, the "=" and the value. Words after
// the value are ignored.
constexpr int32_t KEL_MAX_TOKENS = 10;
constexpr size_t KEL_NAME_LENGTH = 256;

}  // namespace

// Gives retstat 0 for a file read, 1 for a name too long, a failed open or a bad value, 2 for a
// wrong header line and 3 for a file too large. `opened` tells the bad value apart from the failed
// open. A dimension the file does not name keeps the caller's value, so callers set all three
// beforehand.
void kel_read_info(const std::string& file_name, int32_t& retstat, bool& opened, int32_t& num_x, int32_t& num_y,
                   int32_t& num_z, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine KEL_INPUT_INFO V0.2 ";
    if (st_bad_entry(status, ID)) return;
    opened = false;
    const std::string info = file_name + ".info";
    // A name cut to 256 characters would be another file.
    if (info.size() > KEL_NAME_LENGTH) {
        retstat = 1;
        return;
    }
    struct stat st {};
    // The size is checked before the file is opened. A failed stat is no error here: the open
    // below meets the same trouble and reports it as 1.
    if (stat(info.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > KEL_INFO_MAX_BYTES) {
        retstat = 3;
        return;
    }
    int32_t open_ret = 0;
    IO_OPEN_ASCIIFILE(false, "READ", KEL_READ_CHANNEL, info, open_ret, status);
    if (status != ST_GOOD_STATUS) return;
    if (open_ret != 0) {
        retstat = 1;
        return;
    }
    opened = true;
    Text<300> line;
    // An empty file fails this first read and so gets the same 2 as a wrong header.
    if (IO_READ_LINEC(KEL_READ_CHANNEL, line) != 0 || line.used() != KEL_INFO_HEADER) {
        IO_CLOSE_FILEC(KEL_READ_CHANNEL);
        retstat = 2;
        return;
    }
    // Cleared once before the loop: KEL_PARSE_LINE only ever sets it to 1, so one bad value still
    // shows after later good lines.
    retstat = 0;
    while (status == ST_GOOD_STATUS && IO_READ_LINEC(KEL_READ_CHANNEL, line) == 0) {
        const int32_t first = IO_START(line);
        if (first < 1 || line(first) == '!') continue;
        KEL_PARSE_LINE(line, retstat, num_x, num_y, num_z, status);
    }
    IO_CLOSE_FILEC(KEL_READ_CHANNEL);
}

// Without `opened`, the caller cannot tell a failed open from a bad value, as both give 1.
void KEL_INPUT_INFO(const std::string& file_name, int32_t& retstat, int32_t& num_x, int32_t& num_y, int32_t& num_z,
                    int32_t& status) {
    bool opened = false;
    kel_read_info(file_name, retstat, opened, num_x, num_y, num_z, status);
}

// Takes "NUM_X = 512" as the tokens NUM_X, "=" and 512 and stores 512 in num_x. A line whose
// second token is not "=" is passed over without an error, and a later line for the same dimension
// replaces the earlier one.
void KEL_PARSE_LINE(std::string_view line, int32_t& retstat, int32_t& num_x, int32_t& num_y, int32_t& num_z,
                    int32_t& status) {
    static constexpr std::string_view ID = "Subroutine KEL_PARSE_LINE V0.2 ";
    if (st_bad_entry(status, ID)) return;
    // Tokens beyond those on the line count as blank.
    Text<IO_TOKEN_LENGTH> tokens[KEL_MAX_TOKENS];
    bool all_fitted = false;
    int32_t num_tokens = 0;
    IO_TOKENS(line, KEL_MAX_TOKENS, all_fitted, num_tokens, tokens, status);
    if (status != ST_GOOD_STATUS) return;
    for (int32_t i = num_tokens; i < KEL_MAX_TOKENS; ++i) tokens[i].blank();
    if (tokens[1].used() != "=") return;
    const Text<30> keyword = tokens[0];
    const Text<IO_TOKEN_LENGTH>& value = tokens[2];
    // "N.A." in upper or lower case means no value is stated: the dimension stays as it was and
    // retstat is not touched.
    if (IO_UPPER(value.view()).substr(0, static_cast<size_t>(SLEN(value))) == "N.A.") return;
    // The keyword picks the variable the number goes into. Other keywords return quietly, so the
    // set's record and further lines can stand in the same file.
    int32_t* dimension = nullptr;
    if (keyword.view() == Text<30>("NUM_X").view())
        dimension = &num_x;
    else if (keyword.view() == Text<30>("NUM_Y").view())
        dimension = &num_y;
    else if (keyword.view() == Text<30>("NUM_Z").view())
        dimension = &num_z;
    else
        return;
    bool valid = false;
    IO_TOKTI(value, valid, *dimension, status);
    if (status != ST_GOOD_STATUS || valid) return;
    IO_WRITE("ERROR: Problem interpreting value associated keyword: " + std::string(keyword.view()), status);
    IO_WRITE("       Value = " + std::string(value.sub(1, 70)), status);
    // Only retstat tells of the bad value here, which lets the caller go on and report further bad
    // lines in the same pass.
    retstat = 1;
}

// Each line is cut to its SLEN length and ended by a newline; one of length 0 is written as a
// single blank, so it still takes up a line.
std::string kel_description_text(const std::vector<std::string>& lines) {
    std::string content;
    for (const std::string& line : lines) {
        const int32_t n = SLEN(line);
        content += n == 0 ? std::string(" ") : line.substr(0, static_cast<size_t>(n));
        content += '\n';
    }
    return content;
}

void kel_write_description(const std::string& name, std::string_view what, const std::vector<std::string>& lines,
                           std::string_view id, int32_t& status) {
    // The file is a new one, synced before it counts; a failure leaves
    // nothing behind.
    const std::string content = kel_description_text(lines);
    // The same 256-character limit as in kel_read_info, so no info file is written under a name
    // the reader would refuse.
    const int err = name.size() > KEL_NAME_LENGTH ? ENAMETOOLONG : kel_create_text_c(name, content);
    if (err == 0) return;
    IO_WRITE("ERROR: Problem outputting " + std::string(what) + " " + kel_file_label(name) + " (" + io_error_text(err) +
                 (err == EEXIST ? ": " + kel_name_holder(name) : std::string()) + ")",
             status);
    // Errors about the name or the folder, such as EEXIST or EACCES, count as a failed open; the
    // others, such as ENOSPC, as a failed write.
    st_fail(status, id, KEL_BASE, err == EEXIST || err == ELOOP || err == ENAMETOOLONG || err == EACCES ||
                                          err == ENOENT || err == EROFS
                                      ? ST_OPEN_FAILED
                                      : ST_WRITE_FAILED);
}

// The piece number, record and further lines come from KEL_DB_SET, which must be filled before the
// call. With a piece number below 1 no record is written.
void KEL_OUTPUT_INFO(const std::string& file_name, int32_t num_x, int32_t num_y, int32_t num_slices,
                     int32_t& status) {
    static constexpr std::string_view ID = "Subroutine KEL_OUTPUT_INFO V0.2 ";
    if (st_bad_entry(status, ID)) return;
    kel_write_description(file_name + ".info", "info file",
                          kel_piece_info_lines(kel_kel_volume(file_name, num_x, num_y, num_slices), KEL_DB_SET.piece,
                                               num_slices),
                          ID, status);
}

// ------------------------------------------------------------ the set's record
KelDbSet KEL_DB_SET;

namespace {

// The record's keywords, in the order they are written.
constexpr std::string_view KEL_SET_ID = "SET_ID";
// The order ties three places together: `numbers` in kel_info_parse and `values` in
// kel_set_record_lines are matched to these keys by index, so a change here must be made in both.
constexpr std::string_view KEL_SET_KEYS[] = {"SET_PIECE", "SET_PIECES", "SET_FIRST_SLICE",
                                             "SET_LAST_SLICE", "SET_NUM_Z", "SET_BYTES"};

// "KEY = VALUE" split at its first "=", both without surrounding blanks;
// false for a line that is none.
bool kel_keyword_line(std::string_view line, std::string_view& key, std::string_view& value) {
    // Splitting at the first "=" lets a value hold further ones: "SET_ID = a=b" gives the key
    // SET_ID and the value "a=b".
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) return false;
    auto trim = [](std::string_view t) {
        while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
        while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == '\r')) t.remove_suffix(1);
        return t;
    };
    key = trim(line.substr(0, eq));
    value = trim(line.substr(eq + 1));
    return !key.empty();
}

}  // namespace

// Sorts the lines after the first into three groups: dimensions are dropped, record keys fill
// `record`, and the rest, "!" comments included, go to `extra` as they stand.
void kel_info_parse(std::string_view text, KelPieceRecord& record, std::vector<std::string>& extra) {
    record = KelPieceRecord{};
    extra.clear();
    int64_t* numbers[] = {&record.piece, &record.pieces, &record.first, &record.last, &record.num_z, &record.bytes};
    int found = 0;
    bool first_line = true;
    for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find('\n', at), text.size());
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (first_line) {  // the header
            first_line = false;
            continue;
        }
        std::string_view key, value;
        const size_t text_at = line.find_first_not_of(" \t");
        if (text_at == std::string_view::npos) continue;  // a blank line
        const bool keyword = line[text_at] != '!' && kel_keyword_line(line, key, value);
        // Dropped because kel_piece_info_lines writes the dimensions afresh; kept in `extra`, they
        // would appear twice.
        if (keyword && (key == "NUM_X" || key == "NUM_Y" || key == "NUM_Z")) continue;
        if (keyword && key == KEL_SET_ID) {
            record.id = value;
            ++found;
            continue;
        }
        const auto* const set_key = std::find(std::begin(KEL_SET_KEYS), std::end(KEL_SET_KEYS), key);
        if (keyword && set_key != std::end(KEL_SET_KEYS)) {
            const size_t i = static_cast<size_t>(set_key - std::begin(KEL_SET_KEYS));
            int64_t v = 0;
            // At most 18 digits, so the sum below cannot overflow 64 bits. "42" is built as 4,
            // then 4 * 10 + 2.
            bool ok = !value.empty() && value.size() <= 18;
            for (const char c : value) {
                ok = ok && c >= '0' && c <= '9';
                if (ok) v = v * 10 + (c - '0');
            }
            if (ok) {
                *numbers[i] = v;
                ++found;
            }
            // A malformed number is not counted and does not go to `extra` either.
            continue;
        }
        extra.emplace_back(line);
    }
    // The ID and six numbers make 7; a record with one key lacking is not taken as present.
    record.have = found == 1 + static_cast<int>(std::size(KEL_SET_KEYS)) && !record.id.empty();
}

// The first file that can be read decides: an info file without a record gives false, and the
// headers are then not tried.
bool kel_piece_record(const std::string& piece, KelPieceRecord& record, int32_t& status) {
    record = KelPieceRecord{};
    std::vector<std::string> extra;
    std::string text;
    int err = 0;
    if (kel_read_text_c(piece + ".info", text, err)) {
        kel_info_parse(text, record, extra);
        return record.have;
    }
    // A header's key/value lines: NRRD's "KEY:=VALUE", MetaImage's "KEY = VALUE".
    for (const KelVolumeFormat format : {KelVolumeFormat::NRRD, KelVolumeFormat::METAIMAGE}) {
        if (!kel_read_text_c(kel_description_name(piece, format, status), text, err)) continue;
        if (format == KelVolumeFormat::NRRD) {
            std::string lines;
            for (size_t at = 0; at < text.size();) {
                const size_t end = std::min(text.find('\n', at), text.size());
                std::string line = text.substr(at, end - at);
                at = end + 1;
                const size_t kv = line.find(":=");
                // "SET_PIECE:=3" becomes "SET_PIECE = 3". Other header lines become a bare "!", so
                // none of their text can pass for a keyword.
                lines += (kv == std::string::npos ? std::string("!") : line.replace(kv, 2, " = ")) + "\n";
            }
            text = "\n" + lines;  // no header line to pass over
        }
        kel_info_parse(text, record, extra);
        return record.have;
    }
    return false;
}

std::vector<std::string> kel_set_record_lines(int32_t number, int32_t num_slices) {
    const KelDbSet& set = KEL_DB_SET;
    if (number < 1 || set.pieces < 1) return {};
    // With 100 slices to a piece, piece 3 starts at (3 - 1) * 100 + 1 = 201; if it holds 40
    // slices, its last is 201 + 40 - 1 = 240. The cast makes the product 64 bits wide.
    const int64_t first = static_cast<int64_t>(number - 1) * set.slices + 1;
    const int64_t values[] = {number, set.pieces, first, first + num_slices - 1, set.num_z, set.bytes};
    std::vector<std::string> lines = {std::string(KEL_SET_ID) + " = " + set.id};
    for (size_t i = 0; i < std::size(KEL_SET_KEYS); ++i)
        lines.push_back(std::string(KEL_SET_KEYS[i]) + " = " + std::to_string(values[i]));
    return lines;
}

// `num_slices` is the piece's own count, used in place of the volume's num_z. The record comes
// last and is empty for a number below 1.
std::vector<std::string> kel_piece_info_lines(const KelVolume& volume, int32_t number, int32_t num_slices) {
    std::vector<std::string> lines = kel_info_lines(volume.num_x, volume.num_y, num_slices);
    const KelDbSet& set = KEL_DB_SET;
    lines.insert(lines.end(), set.extra.begin(), set.extra.end());
    const std::vector<std::string> record = kel_set_record_lines(number, num_slices);
    lines.insert(lines.end(), record.begin(), record.end());
    return lines;
}
