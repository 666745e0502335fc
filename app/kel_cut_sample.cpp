// kel_cut_sample DIR NX NY NZ [NAME]: writes a raw volume DIR/NAME (default
// data.vol) of NZ slices of NX * NY 4-byte values, and its info file, for
// trying kel_cut out. Every value of slice k (from 1) is k * 65536 + its index
// in the slice modulo 65536, in the machine's byte order, so any slice of a
// sub-volume shows which slice of the volume it came from.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/kel.h"

namespace {

bool parse_dimension(const char* s, int32_t& value) {
    char* end = nullptr;
    const long long v = std::strtoll(s, &end, 10);
    if (end == s || *end != '\0' || v < 1 || v > INT32_MAX) return false;
    value = static_cast<int32_t>(v);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int32_t nx = 0, ny = 0, nz = 0;
    if (argc < 5 || argc > 6 || !parse_dimension(argv[2], nx) || !parse_dimension(argv[3], ny) ||
        !parse_dimension(argv[4], nz)) {
        std::fprintf(stderr, "Usage: kel_cut_sample DIR NX NY NZ [NAME]   (NX, NY, NZ whole numbers of 1 or more)\n");
        return 2;
    }
    const int64_t values = static_cast<int64_t>(nx) * ny;
    if (values * 4 > INT32_MAX) {
        std::fprintf(stderr, "kel_cut_sample: NX * NY * 4 must not exceed 2147483647 bytes\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    const std::string name = argc == 6 ? argv[5] : "data.vol";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    const std::string volume = (dir / name).string();
    const std::string info = volume + ".info";

    std::FILE* f = std::fopen(volume.c_str(), "wb");
    if (f == nullptr) {
        std::perror(volume.c_str());
        return 1;
    }
    std::vector<uint32_t> slice(static_cast<size_t>(values));
    for (size_t i = 0; i < slice.size(); ++i) slice[i] = static_cast<uint32_t>(i % 65536);
    bool ok = true;
    for (int32_t k = 1; k <= nz && ok; ++k) {
        // Only the upper half changes from one slice to the next.
        const uint32_t high = static_cast<uint32_t>(k) << 16;
        for (size_t i = 0; i < slice.size(); ++i) slice[i] = high | (slice[i] & 0xFFFFu);
        ok = std::fwrite(slice.data(), 4, slice.size(), f) == slice.size();
    }
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        std::perror(volume.c_str());
        return 1;
    }
    if (const int err = kel_write_info_c(info, nx, ny, nz); err != 0) {
        std::fprintf(stderr, "%s: %s\n", info.c_str(), std::strerror(err));
        return 1;
    }
    std::printf("%s: %d x %d pixels, %d slices\n", volume.c_str(), nx, ny, nz);
    return 0;
}
