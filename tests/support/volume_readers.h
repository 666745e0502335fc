// Other people's readers of a volume file, for the tests: teem's unu, VTK's
// NRRD and MetaImage readers (tests/support/read_volume.py) and ITK's image
// file reader (tests/support/itk_read_volume, built when ITK is installed).
// Each gives what it read as one record: dimensions, value type, origin,
// spacing, direction, min and max, and the SHA-256 of the values in
// little-endian order, to compare with the SHA-256 of the volume's slices
// (sha256_of). A reader that is not installed gives a record whose
// `skipped` says why, for GTEST_SKIP() or a note; one that ran and failed
// gives its words in `error`.
//
//   const auto r = kel_test::read_with_vtk(dir / "scan_0002.nhdr");
//   if (!r.skipped.empty()) GTEST_SKIP() << r.skipped;
//   ASSERT_TRUE(r.error.empty()) << r.error;
//   EXPECT_EQ(r.sha256, kel_test::sha256_of(bytes_of_slices_5_to_8));
//   EXPECT_DOUBLE_EQ(r.origin[2], 30 + 4 * 2.0);
//
// What each reader does with geometry (read_volume.py's opening comment has
// the measurements): VTK takes a first axis of 9 values or fewer for
// components (so test volumes need NX >= 10), drops orientation (direction
// always identity), ignores "axis mins", refuses a non-zero "byte skip",
// ignores MetaImage's TransformMatrix and cannot read 64-bit integer
// MetaImage (MET_LONG_LONG, MET_ULONG_LONG). ITK honours orientation and
// reports in LPS. unu's record is the header teem reads, normalised by
// `unu save`: origin from "space origin", else from "axis mins"
// (origin_source says which), spacing the lengths of "space directions",
// else "spacings".
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "support/shell.h"

namespace kel_test {

struct VolumeReading {
    std::string reader;   // "unu", "vtkNrrdReader", "vtkMetaImageReader", "itk"
    std::string skipped;  // why the reader did not run ("" when it ran)
    std::string error;    // what the reader said when it failed ("" when it read)
    std::array<int64_t, 3> dims{};
    int components = 1;
    std::string type;  // int8 uint8 int16 uint16 int32 uint32 int64 uint64 float32 float64
    std::array<double, 3> origin{};
    std::string origin_source;  // unu only: "space origin", "axis mins" or "" (none given)
    std::array<double, 3> spacing{1, 1, 1};
    // Row-major: direction[3 * r + c] is component r of axis c's unit vector.
    std::array<double, 9> direction{1, 0, 0, 0, 1, 0, 0, 0, 1};
    bool has_direction = false;  // false where the reader gives none
    double min = NAN, max = NAN;
    std::string min_text, max_text;  // as printed: exact for 64-bit integers
    std::string sha256;              // of the values, little-endian
    std::string warnings;            // VTK only: what it warned of, "; " between
    bool ok() const { return skipped.empty() && error.empty(); }
};

// ---------------------------------------------------------------------------
// A small JSON reader for the one-line objects the readers print (numbers,
// strings, arrays, null, and the NaN / Infinity words Python writes).

struct JsonValue {
    enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
    double number = 0;
    std::string text;                // a string's value, or a number as written
    std::vector<JsonValue> items;    // an array's values, or an object's
    std::vector<std::string> names;  // an object's names, one per item
    const JsonValue* field(const std::string& name) const {
        for (size_t k = 0; k < names.size(); ++k)
            if (names[k] == name) return &items[k];
        return nullptr;
    }
};

namespace detail {

struct JsonParser {
    const std::string& s;
    size_t i = 0;
    bool failed = false;
    void blanks() {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
    }
    bool take(const char* word) {
        const size_t n = std::char_traits<char>::length(word);
        if (s.compare(i, n, word) != 0) return false;
        i += n;
        return true;
    }
    std::string string_body() {
        std::string out;
        ++i;  // the opening quote
        while (i < s.size() && s[i] != '"') {
            if (s[i] == '\\' && i + 1 < s.size()) {
                const char e = s[++i];
                if (e == 'n')
                    out += '\n';
                else if (e == 't')
                    out += '\t';
                else if (e == 'r')
                    out += '\r';
                else if (e == 'u' && i + 4 < s.size()) {
                    const unsigned code = static_cast<unsigned>(std::stoul(s.substr(i + 1, 4), nullptr, 16));
                    i += 4;
                    if (code < 0x80) {
                        out += static_cast<char>(code);
                    } else if (code < 0x800) {
                        out += static_cast<char>(0xC0 | (code >> 6));
                        out += static_cast<char>(0x80 | (code & 0x3F));
                    } else {
                        out += static_cast<char>(0xE0 | (code >> 12));
                        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
                        out += static_cast<char>(0x80 | (code & 0x3F));
                    }
                } else
                    out += e;
                ++i;
            } else {
                out += s[i++];
            }
        }
        if (i >= s.size()) failed = true;
        ++i;  // the closing quote
        return out;
    }
    JsonValue value() {
        JsonValue v;
        blanks();
        if (i >= s.size()) {
            failed = true;
            return v;
        }
        const char c = s[i];
        if (c == '{') {
            v.kind = JsonValue::Object;
            ++i;
            blanks();
            if (i < s.size() && s[i] == '}') {
                ++i;
                return v;
            }
            while (!failed) {
                blanks();
                if (i >= s.size() || s[i] != '"') {
                    failed = true;
                    break;
                }
                std::string name = string_body();
                blanks();
                if (i >= s.size() || s[i] != ':') {
                    failed = true;
                    break;
                }
                ++i;
                v.names.push_back(std::move(name));
                v.items.push_back(value());
                blanks();
                if (i < s.size() && s[i] == ',') {
                    ++i;
                } else if (i < s.size() && s[i] == '}') {
                    ++i;
                    break;
                } else {
                    failed = true;
                }
            }
        } else if (c == '[') {
            v.kind = JsonValue::Array;
            ++i;
            blanks();
            if (i < s.size() && s[i] == ']') {
                ++i;
                return v;
            }
            while (!failed) {
                v.items.push_back(value());
                blanks();
                if (i < s.size() && s[i] == ',') {
                    ++i;
                } else if (i < s.size() && s[i] == ']') {
                    ++i;
                    break;
                } else {
                    failed = true;
                }
            }
        } else if (c == '"') {
            v.kind = JsonValue::String;
            v.text = string_body();
        } else if (take("null")) {
            v.kind = JsonValue::Null;
        } else if (take("true")) {
            v.kind = JsonValue::Bool;
            v.number = 1;
        } else if (take("false")) {
            v.kind = JsonValue::Bool;
        } else if (take("NaN")) {
            v.kind = JsonValue::Number;
            v.number = NAN;
            v.text = "NaN";
        } else if (take("Infinity")) {
            v.kind = JsonValue::Number;
            v.number = INFINITY;
            v.text = "Infinity";
        } else if (take("-Infinity")) {
            v.kind = JsonValue::Number;
            v.number = -INFINITY;
            v.text = "-Infinity";
        } else {
            const size_t start = i;
            while (i < s.size() && (std::isdigit(static_cast<unsigned char>(s[i])) || s[i] == '-' || s[i] == '+' ||
                                    s[i] == '.' || s[i] == 'e' || s[i] == 'E'))
                ++i;
            if (i == start) {
                failed = true;
                return v;
            }
            v.kind = JsonValue::Number;
            v.text = s.substr(start, i - start);
            v.number = std::strtod(v.text.c_str(), nullptr);
        }
        return v;
    }
};

template <size_t N, typename T>
bool numbers_into(const JsonValue* v, std::array<T, N>& out) {
    if (v == nullptr || v->kind != JsonValue::Array || v->items.size() != N) return false;
    for (size_t k = 0; k < N; ++k) {
        if (v->items[k].kind != JsonValue::Number) return false;
        out[k] = static_cast<T>(v->items[k].number);
    }
    return true;
}

inline std::string quoted(const std::string& s) {
    std::string out = "'";
    for (const char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

inline std::string slurp_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A fresh folder under the system's temporary folder, removed by its owner.
struct ScratchFolder {
    std::filesystem::path path;
    ScratchFolder() {
        std::string name = (std::filesystem::temp_directory_path() / "kel_readers_XXXXXX").string();
        if (mkdtemp(name.data()) != nullptr) path = name;
    }
    ~ScratchFolder() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
};

// The record a reader printed as one JSON object ({"error": ...} on failure).
inline VolumeReading reading_from_json(const std::string& reader, const ShellResult& run) {
    VolumeReading r;
    r.reader = reader;
    const size_t open = run.out.find('{');
    JsonParser p{run.out, open == std::string::npos ? run.out.size() : open};
    const JsonValue v = p.value();
    if (p.failed || v.kind != JsonValue::Object) {
        r.error = "no reading (exit status " + std::to_string(run.exit_status) + "): " + run.out.substr(0, 600);
        return r;
    }
    if (const JsonValue* name = v.field("reader"); name != nullptr && name->kind == JsonValue::String)
        r.reader = name->text;
    if (const JsonValue* e = v.field("error"); e != nullptr) {
        r.error = e->text.empty() ? "failed" : e->text;
        return r;
    }
    const JsonValue* type = v.field("type");
    const JsonValue* sum = v.field("sha256");
    const JsonValue* components = v.field("components");
    if (!numbers_into(v.field("dims"), r.dims) || !numbers_into(v.field("origin"), r.origin) ||
        !numbers_into(v.field("spacing"), r.spacing) || type == nullptr || sum == nullptr) {
        r.error = "incomplete reading: " + run.out.substr(0, 600);
        return r;
    }
    r.has_direction = numbers_into(v.field("direction"), r.direction);
    r.type = type->text;
    r.sha256 = sum->text;
    if (const JsonValue* w = v.field("warnings"); w != nullptr)
        for (const JsonValue& item : w->items) r.warnings += (r.warnings.empty() ? "" : "; ") + item.text;
    if (components != nullptr) r.components = static_cast<int>(components->number);
    if (const JsonValue* m = v.field("min"); m != nullptr && m->kind == JsonValue::Number) {
        r.min = m->number;
        r.min_text = m->text;
    }
    if (const JsonValue* m = v.field("max"); m != nullptr && m->kind == JsonValue::Number) {
        r.max = m->number;
        r.max_text = m->text;
    }
    return r;
}

inline std::string source_dir() {
    const char* s = std::getenv("KEL_SOURCE_DIR");
    return s != nullptr ? s : ".";
}

inline std::string build_dir() {
    const char* b = std::getenv("KEL_BUILD_DIR");
    return b != nullptr ? b : ".";
}

// A Python that has VTK's modules (Debian's python3-vtk9 is for the
// system's Python, which a python3 earlier on PATH may not be), or "".
inline const std::string& python_with_vtk() {
    static const std::string found = [] {
        for (const char* py : {"/usr/bin/python3", "python3"})
            if (shell(std::string(py) + " -c 'import vtkmodules.vtkIOImage' >/dev/null").exit_status == 0)
                return std::string(py);
        return std::string();
    }();
    return found;
}

// Debian installs teem's unu as teem-unu.
inline const std::string& unu_program() {
    static const std::string found = [] {
        for (const char* name : {"teem-unu", "unu"})
            if (have_program(name)) return std::string(name);
        return std::string();
    }();
    return found;
}

// teem's value type names, as `unu save` writes them, to ours.
inline std::string type_from_teem(const std::string& t) {
    static const std::pair<const char*, const char*> names[] = {
        {"signed char", "int8"},    {"unsigned char", "uint8"},
        {"short", "int16"},         {"unsigned short", "uint16"},
        {"int", "int32"},           {"unsigned int", "uint32"},
        {"long long int", "int64"}, {"unsigned long long int", "uint64"},
        {"float", "float32"},       {"double", "float64"},
    };
    for (const auto& n : names)
        if (t == n.first) return n.second;
    return t;
}

// "(1,2,3)" or "none" to three numbers; false for "none" or bad text.
inline bool teem_vector(const std::string& text, std::array<double, 3>& out) {
    if (text.size() < 2 || text.front() != '(' || text.back() != ')') return false;
    std::istringstream in(text.substr(1, text.size() - 2));
    std::string part;
    for (int k = 0; k < 3; ++k) {
        if (!std::getline(in, part, ',')) return false;
        char* end = nullptr;
        out[k] = std::strtod(part.c_str(), &end);
        if (end == part.c_str()) return false;
    }
    return !std::getline(in, part, ',');
}

// min, max (and their exact texts) of little-endian values of type T in
// `bytes`, NaNs left out.
template <typename T>
void range_of(const std::string& bytes, VolumeReading& r) {
    bool any = false;
    T lo{}, hi{};
    for (size_t i = 0; i + sizeof(T) <= bytes.size(); i += sizeof(T)) {
        T v;
        std::memcpy(&v, bytes.data() + i, sizeof(T));
        if (v != v) continue;  // NaN
        if (!any || v < lo) lo = v;
        if (!any || hi < v) hi = v;
        any = true;
    }
    if (!any) return;
    r.min = static_cast<double>(lo);
    r.max = static_cast<double>(hi);
    if constexpr (std::is_integral_v<T>) {
        r.min_text = std::to_string(lo);
        r.max_text = std::to_string(hi);
    } else {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.17g", static_cast<double>(lo));
        r.min_text = buf;
        std::snprintf(buf, sizeof buf, "%.17g", static_cast<double>(hi));
        r.max_text = buf;
    }
}

// range_of for the type named `type`; false for a type not known here.
inline bool range_of_typed(const std::string& type, const std::string& bytes, VolumeReading& r) {
    if (type == "int8")
        range_of<int8_t>(bytes, r);
    else if (type == "uint8")
        range_of<uint8_t>(bytes, r);
    else if (type == "int16")
        range_of<int16_t>(bytes, r);
    else if (type == "uint16")
        range_of<uint16_t>(bytes, r);
    else if (type == "int32")
        range_of<int32_t>(bytes, r);
    else if (type == "uint32")
        range_of<uint32_t>(bytes, r);
    else if (type == "int64")
        range_of<int64_t>(bytes, r);
    else if (type == "uint64")
        range_of<uint64_t>(bytes, r);
    else if (type == "float32")
        range_of<float>(bytes, r);
    else if (type == "float64")
        range_of<double>(bytes, r);
    else
        return false;
    return true;
}

}  // namespace detail

// ---------------------------------------------------------------------------
// The readers.

// teem's unu: `unu save` rewrites the file as a detached little-endian raw
// NRRD: its header is what teem understood, its data file the values as
// teem read them (their digest and range). Run from "/", so that only the
// header's own folder can make a relative data file name work.
inline VolumeReading read_with_unu(const std::filesystem::path& file) {
    VolumeReading r;
    r.reader = "unu";
    const std::string& unu = detail::unu_program();
    if (unu.empty()) {
        r.skipped = "skipped: teem's unu is not installed (Debian package teem-apps)";
        return r;
    }
    detail::ScratchFolder scratch;
    if (scratch.path.empty()) {
        r.error = "no temporary folder";
        return r;
    }
    const std::filesystem::path header = scratch.path / "read.nhdr";
    const ShellResult save =
        shell("cd / && " + unu + " save -f nrrd -e raw -en little -i " +
              detail::quoted(std::filesystem::absolute(file).string()) + " -o " + detail::quoted(header.string()));
    if (save.exit_status != 0) {
        r.error = save.out.substr(0, 1200);
        return r;
    }
    std::istringstream in(detail::slurp_file(header));
    std::string line, data_file;
    bool have_sizes = false, have_space_directions = false;
    std::array<double, 3> axis_mins{};
    bool have_axis_mins = false;
    while (std::getline(in, line)) {
        const size_t colon = line.find(": ");
        if (line.empty() || line[0] == '#' || colon == std::string::npos || line.find(":=") < colon) continue;
        const std::string field = line.substr(0, colon), value = line.substr(colon + 2);
        std::istringstream words(value);
        if (field == "type") {
            r.type = detail::type_from_teem(value);
        } else if (field == "dimension" && value != "3") {
            r.error = "teem reads " + value + " axes";
            return r;
        } else if (field == "sizes") {
            have_sizes = static_cast<bool>(words >> r.dims[0] >> r.dims[1] >> r.dims[2]);
        } else if (field == "spacings" && !have_space_directions) {
            // teem writes "nan" for an axis without spacing.
            for (double& s : r.spacing) {
                std::string w;
                words >> w;
                s = std::strtod(w.c_str(), nullptr);
            }
        } else if (field == "axis mins") {
            have_axis_mins = static_cast<bool>(words >> axis_mins[0] >> axis_mins[1] >> axis_mins[2]);
        } else if (field == "space origin") {
            if (detail::teem_vector(value, r.origin)) r.origin_source = "space origin";
        } else if (field == "space directions") {
            have_space_directions = true;
            r.has_direction = true;
            std::string w;
            for (int axis = 0; axis < 3 && words >> w; ++axis) {
                std::array<double, 3> v{};
                if (!detail::teem_vector(w, v)) continue;  // "none"
                const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
                r.spacing[axis] = length;
                for (int row = 0; row < 3; ++row) r.direction[3 * row + axis] = length > 0 ? v[row] / length : 0;
            }
        } else if (field == "data file") {
            data_file = value;
        }
    }
    if (r.origin_source.empty() && have_axis_mins) {
        r.origin = axis_mins;
        r.origin_source = "axis mins";
    }
    if (!have_sizes || r.type.empty() || data_file.empty()) {
        r.error = "unexpected header from unu save: " + detail::slurp_file(header).substr(0, 600);
        return r;
    }
    const std::filesystem::path data =
        data_file[0] == '/' ? std::filesystem::path(data_file) : scratch.path / data_file;
    const ShellResult sum = shell("sha256sum " + detail::quoted(data.string()));
    if (sum.exit_status != 0 || sum.out.size() < 64) {
        r.error = "sha256sum: " + sum.out;
        return r;
    }
    r.sha256 = sum.out.substr(0, 64);
    // The range from the values teem wrote: `unu minmax` goes through
    // doubles, which loses 64-bit integers (it gives -1 for 2^64 - 1).
    const std::string values = detail::slurp_file(data);
    if (!detail::range_of_typed(r.type, values, r)) r.error = "teem read a value type not known here: " + r.type;
    return r;
}

// VTK's vtkNrrdReader (.nhdr, .nrrd) or vtkMetaImageReader (.mhd, .mha),
// from "/" in bounded time and memory (a data file name VTK takes for a
// pattern can make it read without end).
inline VolumeReading read_with_vtk(const std::filesystem::path& file) {
    const std::string& py = detail::python_with_vtk();
    if (py.empty()) {
        VolumeReading r;
        r.reader = "vtk";
        r.skipped = "skipped: VTK's Python modules are not installed (Debian package python3-vtk9)";
        return r;
    }
    const std::string script = detail::source_dir() + "/tests/support/read_volume.py";
    const std::string ext = file.extension().string();
    return detail::reading_from_json(
        ext == ".mhd" || ext == ".mha" ? "vtkMetaImageReader" : "vtkNrrdReader",
        shell("cd / && ulimit -v 4000000 && timeout 60 " + py + " " + detail::quoted(script) + " " +
              detail::quoted(std::filesystem::absolute(file).string()) + " 2>/dev/null"));
}

// ITK's ImageFileReader through the build's itk_read_volume, which CMake
// builds only where ITK was found (Debian package libinsighttoolkit5-dev).
inline VolumeReading read_with_itk(const std::filesystem::path& file) {
    const std::string program = detail::build_dir() + "/tests/support/itk_read_volume";
    if (access(program.c_str(), X_OK) != 0) {
        VolumeReading r;
        r.reader = "itk";
        r.skipped =
            "skipped: ITK's reader is not built (libinsighttoolkit5-dev was not installed when the build was "
            "configured)";
        return r;
    }
    return detail::reading_from_json("itk",
                                     shell("cd / && timeout 60 " + detail::quoted(program) + " " +
                                           detail::quoted(std::filesystem::absolute(file).string()) + " 2>/dev/null"));
}

// Every reader that takes the file's kind: unu, VTK and ITK for NRRD, VTK
// and ITK for MetaImage.
inline std::vector<VolumeReading> read_with_all(const std::filesystem::path& file) {
    const std::string ext = file.extension().string();
    std::vector<VolumeReading> out;
    if (ext == ".nhdr" || ext == ".nrrd") out.push_back(read_with_unu(file));
    out.push_back(read_with_vtk(file));
    out.push_back(read_with_itk(file));
    return out;
}

// ---------------------------------------------------------------------------
// What a test compares the readings with.

// SHA-256 of `bytes` in hex, by coreutils' sha256sum.
inline std::string sha256_of(const std::string& bytes) {
    detail::ScratchFolder scratch;
    const std::filesystem::path p = scratch.path / "bytes";
    {
        std::ofstream out(p, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    const ShellResult sum = shell("sha256sum " + detail::quoted(p.string()));
    return sum.exit_status == 0 && sum.out.size() >= 64 ? sum.out.substr(0, 64) : "sha256sum failed: " + sum.out;
}

// `bytes` of values `value_size` bytes wide, each value's bytes reversed:
// big-endian data to the little-endian order the readings hash.
inline std::string swap_value_bytes(std::string bytes, size_t value_size) {
    for (size_t i = 0; value_size > 1 && i + value_size <= bytes.size(); i += value_size)
        for (size_t a = i, b = i + value_size - 1; a < b; ++a, --b) std::swap(bytes[a], bytes[b]);
    return bytes;
}

// One line naming a reading, for failure messages.
inline std::string describe(const VolumeReading& r) {
    std::ostringstream o;
    o << r.reader;
    if (!r.skipped.empty()) return o.str() + " " + r.skipped;
    if (!r.error.empty()) return o.str() + " error: " + r.error;
    o << ": " << r.dims[0] << "x" << r.dims[1] << "x" << r.dims[2] << " x" << r.components << " " << r.type
      << " origin (" << r.origin[0] << "," << r.origin[1] << "," << r.origin[2] << ")"
      << (r.origin_source.empty() ? "" : " from " + r.origin_source) << " spacing (" << r.spacing[0] << ","
      << r.spacing[1] << "," << r.spacing[2] << ") min " << r.min_text << " max " << r.max_text << " sha256 "
      << r.sha256 << (r.warnings.empty() ? "" : " warnings: " + r.warnings);
    return o.str();
}

}  // namespace kel_test
