// MetaImage headers: a volume described by "Key = Value" lines (.mhd beside
// its raw data, or .mha with the data after the header) read into the
// volume record, and the header of a piece or a joined volume written
// from it, its ElementDataFile last as the format's readers require.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "app/kel.h"
#include "app/kel_header.h"
#include "io/io.h"

namespace {

// Blanks and tabs go from both ends, a carriage return from the end alone, so lines ending in CR
// LF parse like plain ones. The result is a view into the caller's text and must not outlive it.
std::string_view kel_mhd_trim(std::string_view t) {
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == '\r')) t.remove_suffix(1);
    return t;
}

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// a plain char can have for bytes above 0x7F.
std::string kel_mhd_lower(std::string_view text) {
    std::string lower;
    for (char c : text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// One row of the table below, which is searched both ways: kel_mhd_read looks a row up by name,
// kel_mhd_piece_header by type. The second search stops at the first match, so the order of rows
// sharing a type matters.
struct KelMetTypeName {
    std::string_view name;
    KelValueType type;
};
// The element types of one value; the first of each type is the one written.
// MET_LONG and MET_ULONG are 4 bytes in the format's own table of sizes
// (MET_LONG_LONG is the 8-byte one); a piece says MET_INT for them, which no
// reader takes for anything else.
constexpr KelMetTypeName KEL_MET_TYPES[] = {
    {"MET_CHAR", KelValueType::INT8},       {"MET_UCHAR", KelValueType::UINT8},
    {"MET_SHORT", KelValueType::INT16},     {"MET_USHORT", KelValueType::UINT16},
    {"MET_INT", KelValueType::INT32},       {"MET_LONG", KelValueType::INT32},
    {"MET_UINT", KelValueType::UINT32},     {"MET_ULONG", KelValueType::UINT32},
    {"MET_LONG_LONG", KelValueType::INT64}, {"MET_ULONG_LONG", KelValueType::UINT64},
    {"MET_FLOAT", KelValueType::FLOAT32},   {"MET_DOUBLE", KelValueType::FLOAT64},
};

// The keys the reader takes into the record (or checks), which a piece's
// header writes anew; any other key is kept as it stands.
constexpr std::string_view KEL_MET_TAKEN[] = {"ObjectType",
                                              "NDims",
                                              "BinaryData",
                                              "BinaryDataByteOrderMSB",
                                              "ElementByteOrderMSB",
                                              "CompressedData",
                                              "CompressedDataSize",
                                              "TransformMatrix",
                                              "Rotation",
                                              "Orientation",
                                              "Offset",
                                              "Origin",
                                              "Position",
                                              "ElementSpacing",
                                              "DimSize",
                                              "ElementType",
                                              "HeaderSize",
                                              "ElementNumberOfChannels",
                                              "ElementDataFile"};

// Splits at runs of blanks, tabs and carriage returns, so no word is empty and a blank text gives
// an empty list. The words are views into `text`, which must stay alive while they are used.
std::vector<std::string_view> kel_mhd_words(std::string_view text) {
    std::vector<std::string_view> words;
    size_t at = 0;
    for (;;) {
        at = text.find_first_not_of(" \t\r", at);
        if (at == std::string_view::npos) break;
        // The last word has no separator after it; find_first_of then returns npos, which std::min
        // turns into the end of the text.
        const size_t end = std::min(text.find_first_of(" \t\r", at), text.size());
        words.push_back(text.substr(at, end - at));
        at = end;
    }
    return words;
}

// `n` reals, finite, from `text`.
bool kel_mhd_reals(std::string_view text, double* values, size_t n) {
    const std::vector<std::string_view> words = kel_mhd_words(text);
    // The count must match exactly: "1 1" and "1 1 1 1" both fail for n = 3. Once past this test,
    // a bad word further on still leaves the earlier values stored, so callers may not use
    // `values` after false.
    if (words.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        std::string_view w = words[i];
        // std::from_chars takes a minus sign but no plus sign, so a leading "+" is removed first.
        if (w.starts_with('+')) w.remove_prefix(1);
        const auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), values[i]);
        // The whole word has to be consumed, which refuses "1.5mm". std::from_chars also accepts
        // "inf" and "nan", hence the test for a finite value.
        if (ec != std::errc() || end != w.data() + w.size() || w.empty() || !std::isfinite(values[i])) return false;
    }
    return true;
}

// Accepts one whole number filling the text apart from outer blanks: " +12 " gives 12, while
// "12.0", "1 2", an empty text and a number beyond 64 bits return false.
bool kel_mhd_integer(std::string_view text, int64_t& value) {
    text = kel_mhd_trim(text);
    if (text.starts_with('+')) text.remove_prefix(1);
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

// The format's truth values: True, true, T, 1 (and False, ...).
bool kel_mhd_truth(std::string_view text, bool& value) {
    // `value` is left as it was when the word is not recognised, so callers have to look at the
    // returned flag before the value.
    const std::string t = kel_mhd_lower(kel_mhd_trim(text));
    if (t == "true" || t == "t" || t == "1") {
        value = true;
        return true;
    }
    if (t == "false" || t == "f" || t == "0") {
        value = false;
        return true;
    }
    return false;
}

// "Key = Value" split at its first "=": false for a line that is none.
bool kel_mhd_line(std::string_view line, std::string_view& key, std::string_view& value) {
    // Further "=" signs stay in the value: "Comment = a=b" gives the key "Comment" and the value
    // "a=b".
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) return false;
    key = kel_mhd_trim(line.substr(0, eq));
    value = kel_mhd_trim(line.substr(eq + 1));
    // A key must be a single word, but the value may be empty; a key that needs one is checked
    // where it is used. Both results are views into `line`.
    return !key.empty() && key.find_first_of(" \t") == std::string_view::npos;
}

// The test kel_mhd_read hands to kel_read_header_text. The line feed after the key is required as
// well, because without it the file name on that line could still be incomplete.
bool kel_mhd_has_data_file(std::string_view text) {
    // The header ends with the line of ElementDataFile.
    const size_t at = text.find("ElementDataFile");
    return at != std::string_view::npos && text.find('\n', at) != std::string_view::npos;
}

std::string kel_mhd_quoted(std::string_view text) { return "\"" + kel_header_shown(text) + "\""; }

}  // namespace

// Works in three stages: the lines are collected into `fields`, the keys are checked and stored in
// an order where later checks use earlier results, and last the data are located. The record is
// cleared first and filled along the way, so after false it may be half filled and only `why` is
// meaningful.
bool kel_mhd_read(const std::string& header_path, KelVolume& volume, std::string& why) {
    volume = KelVolume{};
    why.clear();
    const std::string hdr = "The MetaImage header " + header_path;
    // `text` may hold just the beginning of the file while `size` is compared with its length
    // below, which is how a header cut by the read is told from one that is really complete.
    std::string text;
    int64_t size = 0;
    int err = 0;
    if (!kel_read_header_text(header_path, &kel_mhd_has_data_file, text, size, err)) {
        why = hdr + " cannot be read: " + io_error_text(err) + ".";
        return false;
    }
    // Completes the sentence begun in `hdr` and returns false, so that each failed check is a
    // single return statement.
    const auto refuse = [&](const std::string& sentence) {
        why = hdr + " " + sentence;
        return false;
    };
    // Key and value are copied here in file order. The list no longer changes after the loop, so
    // the pointers that `field` and `either` return into it stay valid.
    std::vector<std::pair<std::string, std::string>> fields;
    size_t at = 0;
    int32_t line_number = 0;
    bool ended = false;  // ElementDataFile read: the header ends there
    // Stopping at ElementDataFile keeps the binary values that may follow it from being parsed as
    // header lines.
    while (at < text.size() && !ended) {
        const size_t feed = text.find('\n', at);
        // A last line without a line feed is accepted when the whole file was read. If the text is
        // shorter than the file, that line may be incomplete, so the loop ends with `ended` still
        // false and the header is refused below.
        if (feed == std::string::npos && std::ssize(text) < size) break;  // cut by the read
        const size_t end = std::min(feed, text.size());
        const std::string_view raw(text.data() + at, end - at);
        // After the ElementDataFile line this is the position just behind its line feed, which
        // later serves as the offset of LOCAL data. If that line feed is byte 299 counting from 0,
        // `at` becomes 300.
        at = end + 1;
        ++line_number;
        // Blank lines are skipped after being counted, so the number in a refusal matches what a
        // text editor shows.
        if (kel_mhd_trim(raw).empty()) continue;
        std::string_view key, value;
        if (!kel_mhd_line(raw, key, value))
            return refuse("has line " + std::to_string(line_number) + " " + kel_mhd_quoted(kel_mhd_trim(raw)) +
                          ", which is not of the form Key = Value.");
        // A repeated key is refused rather than letting one of the values win unnoticed. Keys are
        // compared with their exact case.
        for (const auto& [k, v] : fields)
            if (k == key) return refuse("gives " + kel_mhd_quoted(key) + " twice.");
        fields.emplace_back(key, value);
        // Kept lines are stored with one blank on each side of the "=", and kel_mhd_piece_header
        // copies them into the pieces. ElementSize is not among the taken keys, so it is kept here
        // even when it also supplies the spacing below.
        if (std::find(std::begin(KEL_MET_TAKEN), std::end(KEL_MET_TAKEN), key) == std::end(KEL_MET_TAKEN))
            volume.extra.emplace_back(std::string(key) + " = " + std::string(value));
        ended = key == "ElementDataFile";
    }
    if (!ended)
        return refuse("has no ElementDataFile line" +
                      std::string(std::ssize(text) < size
                                      ? " within its first " + std::to_string(KEL_HEADER_MAX_BYTES >> 20) + " MiB."
                                      : "."));
    // Null means the key is absent, which differs from a key given with an empty value.
    const auto field = [&](std::string_view key) -> const std::string* {
        for (const auto& [k, v] : fields)
            if (k == key) return &v;
        return nullptr;
    };
    // The first of the synonyms given.
    const auto either = [&](std::initializer_list<std::string_view> keys, std::string_view& given) {
        // The order of `keys` decides, not the order in the file: with both Offset and Position
        // present, Offset is used and Position is not looked at. `given` keeps the name found so
        // that a refusal can quote it.
        for (std::string_view key : keys)
            if (const std::string* v = field(key)) {
                given = key;
                return v;
            }
        return static_cast<const std::string*>(nullptr);
    };

    // The key may be missing; it is refused only when it is there and names something else, in
    // whatever case.
    if (const std::string* object = field("ObjectType"); object != nullptr && kel_mhd_lower(*object) != "image")
        return refuse("has \"ObjectType = " + kel_header_shown(*object) + "\": only an Image is a volume.");
    const std::string* ndims = field("NDims");
    if (ndims == nullptr) return refuse("gives no \"NDims\".");
    if (kel_mhd_trim(*ndims) != "3")
        return refuse("has \"NDims = " + kel_header_shown(*ndims) + "\": only 3-D volumes can be cut by slices.");
    // A missing key counts as uncompressed. A value that is no truth value is refused just like
    // True, since the layout of the data would be in doubt.
    if (const std::string* compressed = field("CompressedData"); compressed != nullptr) {
        bool yes = false;
        if (!kel_mhd_truth(*compressed, yes) || yes)
            return refuse("has \"CompressedData = " + kel_header_shown(*compressed) +
                          "\": only uncompressed data can be cut by slices.");
    }
    if (const std::string* binary = field("BinaryData"); binary != nullptr) {
        bool yes = true;
        if (!kel_mhd_truth(*binary, yes) || !yes)
            return refuse("has \"BinaryData = " + kel_header_shown(*binary) +
                          "\": only binary values can be cut by slices, not values written as text.");
    }
    // A missing key means one channel.
    if (const std::string* channels = field("ElementNumberOfChannels"); channels != nullptr) {
        int64_t n = 0;
        if (!kel_mhd_integer(*channels, n) || n != 1)
            return refuse("has \"ElementNumberOfChannels = " + kel_header_shown(*channels) +
                          "\": only one value per element can be cut.");
    }
    const std::string* type = field("ElementType");
    if (type == nullptr) return refuse("gives no \"ElementType\".");
    {
        const std::string_view name = kel_mhd_trim(*type);
        // Type names must match in exact case. The size set from the match is needed by the slice
        // size check and by the default byte order below.
        const auto* found = std::find_if(std::begin(KEL_MET_TYPES), std::end(KEL_MET_TYPES),
                                         [&](const KelMetTypeName& t) { return t.name == name; });
        if (found == std::end(KEL_MET_TYPES))
            return refuse("has \"ElementType = " + kel_header_shown(*type) +
                          "\", which is not a type of one value that can be cut.");
        volume.type = found->type;
        volume.value_bytes = kel_value_bytes(volume.type);
    }
    const std::string* dims = field("DimSize");
    if (dims == nullptr) return refuse("gives no \"DimSize\".");
    {
        const std::vector<std::string_view> words = kel_mhd_words(*dims);
        int64_t n[3] = {0, 0, 0};
        bool ok = words.size() == 3;
        // The loop ends at the first bad number, and the bounds guarantee that the conversions to
        // 32 bits below keep the values. "64 64 0" and "64 64 32.5" are both refused.
        for (size_t i = 0; ok && i < 3; ++i) ok = kel_mhd_integer(words[i], n[i]) && n[i] >= 1 && n[i] <= INT32_MAX;
        if (!ok)
            return refuse("has \"DimSize = " + kel_header_shown(*dims) +
                          "\": three whole numbers from 1 to 2147483647 are needed.");
        volume.num_x = static_cast<int32_t>(n[0]);
        volume.num_y = static_cast<int32_t>(n[1]);
        volume.num_z = static_cast<int32_t>(n[2]);
    }
    // Needs both the dimensions and the value size set above. For example, 40000 x 40000 values of
    // 2 bytes make 3200000000 bytes, over the limit of 2147483647.
    if (kel_slice_bytes(volume) < 0)
        return refuse("describes slices of " + std::to_string(volume.num_x) + " x " + std::to_string(volume.num_y) +
                      " values of " + std::to_string(volume.value_bytes) +
                      " bytes (\"DimSize\"), larger than the 2147483647 bytes a slice may hold.");
    // Values of more than one byte without a stated order are in the order
    // of the machine that wrote them, which for these files is little endian.
    volume.order = volume.value_bytes > 1 ? KelByteOrder::LITTLE : KelByteOrder::UNSTATED;
    std::string_view order_key;
    // A stated order replaces the default even for one-byte values, which otherwise stay UNSTATED.
    if (const std::string* msb = either({"ElementByteOrderMSB", "BinaryDataByteOrderMSB"}, order_key)) {
        bool big = false;
        if (!kel_mhd_truth(*msb, big))
            return refuse("has \"" + std::string(order_key) + " = " + kel_header_shown(*msb) +
                          "\": True or False is needed.");
        volume.order = big ? KelByteOrder::BIG : KelByteOrder::LITTLE;
    }

    // Where the volume stands.
    std::string_view given;
    if (const std::string* spacing = field("ElementSpacing")) {
        // Zero is refused because it would put all slices or columns of an axis in one place; a
        // negative number passes and is dealt with once the directions are known.
        if (!kel_mhd_reals(*spacing, volume.spacing, 3) ||
            std::any_of(std::begin(volume.spacing), std::end(volume.spacing), [](double s) { return s == 0; }))
            return refuse("has \"ElementSpacing = " + kel_header_shown(*spacing) +
                          "\": three numbers other than 0 are needed.");
        // Set as soon as spacing, position or directions are given. Whatever the header leaves out
        // keeps the value of a fresh KelVolume, and kel_mhd_piece_header then writes all three.
        volume.geometry = true;
    } else if (const std::string* element_size = field("ElementSize")) {
        // Readers take the elements' size for their spacing when no spacing
        // is given.
        if (!kel_mhd_reals(*element_size, volume.spacing, 3) ||
            std::any_of(std::begin(volume.spacing), std::end(volume.spacing), [](double s) { return s == 0; }))
            return refuse("has \"ElementSize = " + kel_header_shown(*element_size) +
                          "\": three numbers other than 0 are needed.");
        volume.geometry = true;
    }
    if (const std::string* origin = either({"Offset", "Origin", "Position"}, given)) {
        if (!kel_mhd_reals(*origin, volume.origin, 3))
            return refuse("has \"" + std::string(given) + " = " + kel_header_shown(*origin) +
                          "\": a position of three numbers is needed.");
        volume.geometry = true;
    }
    if (const std::string* matrix = either({"TransformMatrix", "Rotation", "Orientation"}, given)) {
        double m[9];
        if (!kel_mhd_reals(*matrix, m, 9))
            return refuse("has \"" + std::string(given) + " = " + kel_header_shown(*matrix) +
                          "\": nine numbers, the directions of the three axes, are needed.");
        // Row i is the direction of axis i.
        for (int i = 0; i < 3; ++i) {
            // Each row is scaled to length 1, so "0 0 2" becomes 0 0 1 and the factor 2 is
            // dropped; distances come from the spacing alone. A row of zeros has no direction, and
            // finite numbers can still overflow to an infinite length, so both are refused.
            const double length = std::hypot(m[3 * i], m[3 * i + 1], m[3 * i + 2]);
            if (!(length > 0) || !std::isfinite(length))
                return refuse("has \"" + std::string(given) + " = " + kel_header_shown(*matrix) +
                              "\" with no direction for axis " + std::to_string(i + 1) + ".");
            for (int j = 0; j < 3; ++j) volume.directions[i][j] = m[3 * i + j] / length;
        }
        volume.geometry = true;
    }
    // A negative spacing turns its axis round.
    for (int i = 0; i < 3; ++i)
        if (volume.spacing[i] < 0) {
            // Spacing times direction stays the same: -2 along (0, 0, 1) becomes 2 along (0, 0,
            // -1). This has to follow the reading of both keys, since a matrix read later would
            // overwrite the turned direction.
            volume.spacing[i] = -volume.spacing[i];
            for (double& d : volume.directions[i]) d = -d;
        }

    // Where the data are.
    const std::string data = *field("ElementDataFile");
    // Has to come before words.front(): the value is already trimmed, so if it is not empty it
    // holds at least one word.
    if (data.empty()) return refuse("has an empty \"ElementDataFile\".");
    const std::vector<std::string_view> words = kel_mhd_words(data);
    // Testing the first word alone also catches a LIST followed by further words.
    if (words.front() == "LIST")
        return refuse("has \"ElementDataFile = " + kel_header_shown(data) +
                      "\", a list of files: only data in one file can be cut.");
    if (data.find('%') != std::string::npos)
        return refuse("has \"ElementDataFile = " + kel_header_shown(data) +
                      "\", a numbered series of files: only data in one file can be cut.");
    // LOCAL, in any case, means the values are in the header's own file; any other text is a file
    // name resolved against the header's path.
    const bool local = kel_mhd_lower(data) == "local";
    volume.file = local ? header_path : kel_beside(header_path, data);
    int64_t header_size = 0;
    if (const std::string* skip = field("HeaderSize")) {
        // -1 is the one negative number with a meaning, and it is handled below; a missing key
        // leaves 0.
        if (!kel_mhd_integer(*skip, header_size) || header_size < -1)
            return refuse("has \"HeaderSize = " + kel_header_shown(*skip) + "\": -1 or a whole number from 0 is needed.");
    }
    const int64_t bytes = kel_volume_bytes(volume);
    if (header_size == -1) {
        // The data end the file: what comes before them is a header.
        std::string none;
        int64_t file_size = 0;
        // Called for the file's size alone; the text it returns is not used.
        if (!kel_read_head_c(volume.file, 0, none, file_size, err)) {
            why = "The data file " + volume.file + " named by the MetaImage header " + header_path +
                  " cannot be read: " + io_error_text(err) + ".";
            return false;
        }
        // Checked before the subtraction, which would otherwise give a negative offset.
        if (file_size < bytes)
            return refuse("has \"HeaderSize = -1\" (the data end the file) but " + volume.file + " holds " +
                          std::to_string(file_size) + " bytes, fewer than the " + std::to_string(bytes) +
                          " of the volume.");
        // With a file of 1000352 bytes and a volume of 1000000 bytes the values start at offset
        // 352.
        volume.offset = file_size - bytes;
    } else {
        // A header size counts from the start of the file; LOCAL data
        // without one follow the ElementDataFile line.
        volume.offset = header_size > 0 || !local ? header_size : static_cast<int64_t>(at);
    }
    // This format is also what lets kel_mhd_piece_header carry over the lines kept in `extra`.
    volume.format = KelVolumeFormat::METAIMAGE;
    volume.header = header_path;
    volume.name = header_path;
    return true;
}

// Returns the header's lines without line ends, for `num_slices` slices starting at `first_slice`,
// which counts from 1. An empty list means that no header can be written for these arguments, so
// the caller has to test for it.
std::vector<std::string> kel_mhd_piece_header(const KelVolume& volume, const std::string& data_name,
                                              int64_t first_slice, int32_t num_slices,
                                              const std::vector<std::string>& record) {
    const auto* type = std::find_if(std::begin(KEL_MET_TYPES), std::end(KEL_MET_TYPES),
                                    [&](const KelMetTypeName& t) { return t.type == volume.type; });
    if (type == std::end(KEL_MET_TYPES) || num_slices < 1 || first_slice < 1) return {};
    // The reader takes the rest of the line, blanks inside included, for the
    // name; a "%" makes it a numbered series, LIST and LOCAL other forms.
    const bool odd_character = std::any_of(data_name.begin(), data_name.end(), [](char c) {
        // The cast keeps the bytes of UTF-8 letters, negative where char is signed, from being
        // taken for control characters.
        return static_cast<unsigned char>(c) < ' ' || c == '\x7f' || c == '%';
    });
    // A blank at either end would be trimmed away on reading and name another file. The LIST test
    // is wider than the reader's: it also turns down a name such as "LISTING.raw".
    if (data_name.empty() || odd_character || data_name.front() == ' ' || data_name.back() == ' ' ||
        data_name.starts_with("LIST") || kel_mhd_lower(data_name) == "local")
        return {};
    // A piece that starts after slice 1 gets a position even if the volume states none, so that it
    // can be placed relative to the first piece. With pieces of 100 slices, the one starting at
    // slice 101 has these lines and the first does not.
    const bool geometry = volume.geometry || first_slice > 1;
    // An UNSTATED order, as one-byte values have, is written as False.
    std::vector<std::string> lines = {
        "ObjectType = Image",
        "NDims = 3",
        "BinaryData = True",
        std::string("BinaryDataByteOrderMSB = ") + (volume.order == KelByteOrder::BIG ? "True" : "False"),
        "CompressedData = False",
    };
    if (geometry) {
        // The rows are written one axis after the other, the same layout kel_mhd_read expects.
        std::string matrix = "TransformMatrix =";
        for (const auto& row : volume.directions)
            for (double d : row) matrix += " " + kel_real_text(d);
        lines.push_back(matrix);
        // The position has to be that of the piece's own first slice; the volume's origin would
        // put all pieces in the same place.
        double origin[3];
        kel_piece_origin(volume, first_slice, origin);
        lines.push_back("Offset = " + kel_real_text(origin[0]) + " " + kel_real_text(origin[1]) + " " +
                        kel_real_text(origin[2]));
        lines.push_back("ElementSpacing = " + kel_real_text(volume.spacing[0]) + " " +
                        kel_real_text(volume.spacing[1]) + " " + kel_real_text(volume.spacing[2]));
    }
    // The third number is the slice count of the piece, not of the volume.
    lines.push_back("DimSize = " + std::to_string(volume.num_x) + " " + std::to_string(volume.num_y) + " " +
                    std::to_string(num_slices));
    lines.push_back("ElementType = " + std::string(type->name));
    // The volume's own further keys, then the set's record; a key of the
    // record is the set's own, not an earlier set's.
    std::vector<std::string> keys;
    std::string_view key, value;
    for (const std::string& line : record)
        if (kel_mhd_line(line, key, value)) keys.emplace_back(key);
    // Only lines read from a MetaImage header are carried over. If the record has "Key = 2" and
    // the volume "Key = 1", just the record's line is written; having both would make kel_mhd_read
    // refuse the piece for a key given twice.
    if (volume.format == KelVolumeFormat::METAIMAGE)
        for (const std::string& line : volume.extra)
            if (kel_mhd_line(line, key, value) && std::find(keys.begin(), keys.end(), key) == keys.end() &&
                std::find(std::begin(KEL_MET_TAKEN), std::end(KEL_MET_TAKEN), key) == std::end(KEL_MET_TAKEN))
                lines.push_back(std::string(key) + " = " + std::string(value));
    // Lines of the record that are not of the form Key = Value are left out, because kel_mhd_read
    // would refuse a header containing one.
    for (const std::string& line : record)
        if (kel_mhd_line(line, key, value)) lines.push_back(std::string(key) + " = " + std::string(value));
    // Nothing may be added after this line: kel_mhd_read stops here, so a later key would be
    // ignored, and for LOCAL data it would be taken for values.
    lines.push_back("ElementDataFile = " + data_name);
    return lines;
}
