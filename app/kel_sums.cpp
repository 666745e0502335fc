// The checksum manifest beside the pieces, named after them (scan.sha256
// for scan_0001.vol ..., so two volumes cut into one folder keep theirs):
// the SHA-256 digest of every piece, taken
// from the bytes as they pass through the slice buffer on their way into
// the piece (the pieces are never read again), and of the text files
// written beside it, taken from their lines. The file, in the format
// sha256sum -c checks, is written only after a complete cut, through a
// temporary file renamed over it, so a failed or interrupted cut leaves
// none behind. The digest itself comes from the module kel_cut_sha256.so,
// loaded when the first cut with checksums starts (kel_sha256.h).
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "app/kel.h"
#include "app/kel_sha256.h"
#include "fio/fio.h"
#include "io/io.h"

namespace {

// The manifest being built: the digest of the piece being copied, its lines
// so far, the pieces' folder (with its "/", blank for the working folder),
// and the slice buffer of the copies.
struct KelSums {
    void* piece = nullptr;
    std::string lines;
    std::string folder;
    std::string path;  // the manifest: base.sha256
    bool have_folder = false;
    std::unique_ptr<unsigned char[]> buffer;
    int32_t buffer_size = 0;
};
KelSums kel_sums;

// The digest module's table once loaded.
const KEL_SHA256* kel_sha256 = nullptr;

// Loads the digest module at the first need; false, with the reason in
// `error`, when it cannot be loaded.
bool kel_sha256_load(std::string& error) {
    if (kel_sha256 != nullptr) return true;
    const auto* table =
        static_cast<const KEL_SHA256*>(IO_LOAD_MODULEC(KEL_SHA256_MODULE_FILE, KEL_SHA256_SYMBOL, error));
    if (table != nullptr && table->size != sizeof(KEL_SHA256)) {
        error = std::string(KEL_SHA256_MODULE_FILE) + " belongs to another version of the program";
        table = nullptr;
    }
    kel_sha256 = table;
    return table != nullptr;
}

// One manifest line. sha256sum marks a name holding a backslash or a line
// end by a leading backslash and writes those two escaped.
void kel_sums_line(const std::string& hex, std::string_view file_name) {
    Text<256> name;
    int32_t status = ST_GOOD_STATUS;
    IO_NODIRPATH(file_name, name, status);
    std::string escaped;
    bool marked = false;
    for (char c : name.used()) {
        if (c == '\\' || c == '\n') marked = true;
        escaped += c == '\\' ? "\\\\" : c == '\n' ? "\\n" : std::string(1, c);
    }
    kel_sums.lines += (marked ? "\\" : "") + hex + "  " + escaped + "\n";
}

}  // namespace

std::map<std::string, std::string> kel_manifest_read(const std::string& text, std::string& why) {
    std::map<std::string, std::string> sums;
    size_t at = 0;
    int32_t line_number = 0;
    while (at < text.size()) {
        const size_t end = std::min(text.find('\n', at), text.size());
        std::string line = text.substr(at, end - at);
        at = end + 1;
        ++line_number;
        // Lines ended by CR LF, as a manifest copied through another system has.
        if (line.ends_with('\r')) line.pop_back();
        if (line.empty()) continue;
        const bool escaped = line[0] == '\\';
        if (escaped) line.erase(0, 1);
        // The tagged form, "SHA256 (NAME) = DIGEST", becomes the plain one.
        static constexpr std::string_view tag = "SHA256 (", tag_end = ") = ";
        static constexpr size_t hex_digits = 2 * KEL_SHA256_BYTES;
        const size_t tail = tag_end.size() + hex_digits;  // ") = " DIGEST
        if (line.starts_with(tag) && line.size() > tag.size() + tail &&
            line.compare(line.size() - tail, tag_end.size(), tag_end) == 0)
            line = line.substr(line.size() - hex_digits) + "  " + line.substr(tag.size(), line.size() - tag.size() - tail);
        // DIGEST, a blank, a blank or "*" (binary), the name.
        const size_t name_at = hex_digits + 2;
        bool ok = line.size() > name_at && line[hex_digits] == ' ' &&
                  (line[hex_digits + 1] == ' ' || line[hex_digits + 1] == '*');
        for (size_t i = 0; ok && i < hex_digits; ++i) ok = std::isxdigit(static_cast<unsigned char>(line[i])) != 0;
        if (!ok) {
            why = "line " + std::to_string(line_number) + " is no checksum line";
            return {};
        }
        std::string name;
        for (size_t i = name_at; i < line.size(); ++i) {
            if (escaped && line[i] == '\\' && i + 1 < line.size()) {
                ++i;
                name += line[i] == 'n' ? '\n' : line[i] == 'r' ? '\r' : line[i];
            } else {
                name += line[i];
            }
        }
        std::string hex = line.substr(0, hex_digits);
        for (char& c : hex) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        sums[name] = hex;
    }
    return sums;
}

namespace {

// Digest of a text file as IO_WRITE_FILE writes its lines: the used part
// of each and a line end, a blank line as one blank.
std::string kel_text_digest(const std::vector<std::string>& lines) {
    const std::string bytes = kel_description_text(lines);
    // The piece's digest is finished before this one is taken, so it starts
    // again empty and serves here too.
    unsigned char md[KEL_SHA256_BYTES];
    kel_sha256->add(kel_sums.piece, bytes.data(), bytes.size());
    kel_sha256->finish(kel_sums.piece, md);
    return kel_hex(md, sizeof md);
}

void kel_sums_release() {
    if (kel_sums.piece != nullptr) kel_sha256->release(kel_sums.piece);
    kel_sums = KelSums{};
}

}  // namespace

std::string kel_hex(const unsigned char* md, size_t n) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    for (size_t i = 0; i < n; ++i) {
        hex += digits[md[i] >> 4];
        hex += digits[md[i] & 15];
    }
    return hex;
}

const KEL_SHA256* kel_sha256_module(std::string& error) { return kel_sha256_load(error) ? kel_sha256 : nullptr; }

void kel_sums_begin(const std::string& base, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine KEL_SUMS_BEGIN V1.0 ";
    if (st_bad_entry(status, ID)) return;
    kel_sums_release();
    kel_sums.path = base + ".sha256";
    std::string error;
    if (!kel_sha256_load(error)) {
        IO_WRITE("ERROR: Failed to start the SHA-256 checksums", status);
        IO_WRITE("       " + error, status);
        st_fail(status, ID, KEL_BASE, ST_MODULE_MISSING);
        return;
    }
    kel_sums.piece = kel_sha256->start();
    if (kel_sums.piece == nullptr) {
        IO_WRITE("ERROR: Failed to start the SHA-256 checksums", status);
        st_fail(status, ID, KEL_BASE, ST_NO_MEMORY);
        kel_sums_release();
    }
}

void kel_sums_copy(int32_t in_id, int32_t out_id, int32_t num_bytes, int32_t& retstat, int32_t& num_copied) {
    num_copied = 0;
    if (kel_sums.buffer_size < num_bytes) {
        kel_sums.buffer.reset(new (std::nothrow) unsigned char[static_cast<size_t>(num_bytes)]);
        kel_sums.buffer_size = kel_sums.buffer ? num_bytes : 0;
        if (!kel_sums.buffer) {
            retstat = FIO_NO_MEMORY;
            return;
        }
    }
    unsigned char* slice = kel_sums.buffer.get();
    FIO_FILEREADC(in_id, num_bytes, num_bytes, FIO_SWAP_NONE, retstat, num_copied, slice);
    if (retstat != 0) return;
    if (kel_sums.piece != nullptr) kel_sha256->add(kel_sums.piece, slice, static_cast<size_t>(num_bytes));
    FIO_FILEWRITEC(out_id, num_bytes, num_bytes, FIO_SWAP_NONE, slice, retstat, num_copied);
}

void kel_sums_add(const void* bytes, size_t n) {
    if (kel_sums.piece != nullptr) kel_sha256->add(kel_sums.piece, bytes, n);
}

void kel_sums_drop() {
    if (kel_sums.piece == nullptr) return;
    unsigned char md[KEL_SHA256_BYTES];
    kel_sha256->finish(kel_sums.piece, md);
}

void kel_sums_piece(const std::string& file_name, const std::vector<KelDescription>& descriptions, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine KEL_SUMS_PIECE V1.0 ";
    if (st_bad_entry(status, ID)) return;
    if (kel_sums.piece == nullptr) {
        st_fail(status, ID, KEL_BASE, ST_INT_RANGE1);
        return;
    }
    if (!kel_sums.have_folder) {
        Text<256> folder;
        IO_DIRPATH(file_name, folder, status);
        kel_sums.folder = folder.str();
        kel_sums.have_folder = true;
    }
    unsigned char md[KEL_SHA256_BYTES];
    kel_sha256->finish(kel_sums.piece, md);
    kel_sums_line(kel_hex(md, sizeof md), file_name);
    for (const KelDescription& d : descriptions)
        if (!d.lines.empty()) kel_sums_line(kel_text_digest(d.lines), d.path);
}

void KEL_OUTPUT_SUMS(int32_t& status) {
    static constexpr std::string_view ID = "Subroutine KEL_OUTPUT_SUMS V1.0 ";
    if (st_bad_entry(status, ID) || !kel_sums.have_folder) {
        kel_sums_release();
        return;
    }
    const std::string path = kel_sums.path;
    // The earlier set's manifest went with it before the cut: a file of
    // this name now was made by somebody else meanwhile, and is left alone.
    int32_t err = 0;
    if (IO_PLACEFILEC(path.c_str(), kel_sums.lines, err) == 0) err = 0;
    kel_sums_release();
    if (err != 0) {
        IO_WRITE("ERROR: Problem outputting checksum file " + kel_file_label(path) + " (" +
                     (err == EEXIST ? "the name was taken during the cut by " + kel_name_holder(path) +
                                          "; it is left as it is"
                                    : io_error_text(err)) +
                     ")",
                 status);
        st_fail(status, ID, KEL_BASE, err == EEXIST ? ST_OPEN_FAILED : ST_WRITE_FAILED);
        return;
    }
    IO_WRITE("INFO: Checksums written to " + path, status);
}
