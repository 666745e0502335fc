// Fuzzes the volume header readers: the first byte chooses the format (even:
// NRRD, odd: MetaImage), the rest is the header file. A header accepted must
// give a record the cut can use (dimensions from 1, a slice that fits, an
// offset from 0, a finite geometry), and the header written from it for the
// joined volume must read back as the same volume.
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/kel.h"
#include "app/kel_header.h"

namespace {

char fuzz_dir[] = "/tmp/fuzz_headers_XXXXXX";

std::string in_dir(const char* name) { return std::string(fuzz_dir) + "/" + name; }

void remove_fuzz_dir() {
    for (const char* name : {"in.hdr", "out.hdr"}) std::remove(in_dir(name).c_str());
    rmdir(fuzz_dir);
}

void write_file(const std::string& path, const char* data, size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) std::abort();
    std::fwrite(data, 1, size, f);
    std::fclose(f);
}

bool usable(const KelVolume& v) {
    if (v.num_x < 1 || v.num_y < 1 || v.num_z < 1 || kel_slice_bytes(v) < 1 || v.offset < 0) return false;
    if (v.value_bytes != kel_value_bytes(v.type) || v.type == KelValueType::UNSTATED) return false;
    for (int i = 0; i < 3; ++i) {
        if (!std::isfinite(v.origin[i]) || !(v.spacing[i] > 0) || !std::isfinite(v.spacing[i])) return false;
        for (double d : v.directions[i])
            if (!std::isfinite(d)) return false;
    }
    return !v.file.empty();
}

bool near(double a, double b) { return std::fabs(a - b) <= 1e-9 * std::max({1.0, std::fabs(a), std::fabs(b)}); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool made = [] {
        if (mkdtemp(fuzz_dir) == nullptr) std::abort();
        std::atexit(remove_fuzz_dir);
        return true;
    }();
    (void)made;
    if (size < 1) return 0;
    const bool mhd = (data[0] & 1) != 0;
    const std::string header = in_dir("in.hdr");
    write_file(header, reinterpret_cast<const char*>(data) + 1, size - 1);

    KelVolume volume;
    std::string why;
    const bool read = mhd ? kel_mhd_read(header, volume, why) : kel_nrrd_read(header, volume, why);
    if (!read) {
        // A refusal is one sentence.
        if (why.empty() || why.back() != '.' || why.find('\n') != std::string::npos) std::abort();
        return 0;
    }
    if (!usable(volume)) std::abort();

    const std::vector<std::string> lines =
        mhd ? kel_mhd_piece_header(volume, "p.raw", 1, volume.num_z, {"SET_ID = x"})
            : kel_nrrd_piece_header(volume, "p.raw", 1, volume.num_z, {"SET_ID = x"});
    if (lines.empty()) std::abort();
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    const std::string out = in_dir("out.hdr");
    write_file(out, text.data(), text.size());
    KelVolume back;
    if (!(mhd ? kel_mhd_read(out, back, why) : kel_nrrd_read(out, back, why))) std::abort();
    if (back.type != volume.type || back.num_x != volume.num_x || back.num_y != volume.num_y ||
        back.num_z != volume.num_z || back.offset != 0 || back.geometry != volume.geometry)
        std::abort();
    if (volume.value_bytes > 1 && back.order != volume.order) std::abort();
    for (int i = 0; i < 3; ++i) {
        if (!near(back.origin[i], volume.origin[i]) || !near(back.spacing[i], volume.spacing[i])) std::abort();
        for (int j = 0; j < 3; ++j)
            if (!near(back.directions[i][j], volume.directions[i][j])) std::abort();
    }
    return 0;
}
