// bench_preview [DIR] [--reps N]: times the slice preview of kel_cut on a
// volume of 4096 * 4096 real values per slice (64 MiB slices) in the page
// cache: reading the middle slice, its statistics and picture, and drawing
// picture and plan in the window until the X server has done it; against a
// plain read of the same slice in the same run. Prints the medians and
// their ratio; exit status 1 when the preview takes longer than 0.3 s.
// Needs an X display (DISPLAY), for example under xvfb-run.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/kel.h"
#include "gs/gs.h"
#include "io/io.h"

namespace fs = std::filesystem;

namespace {

constexpr int kSide = 4096, kSlices = 3;
constexpr size_t kSliceBytes = size_t{kSide} * kSide * 4;
constexpr double kLimit = 0.3;

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Reads the whole file: puts it in the page cache and is the baseline's loop.
bool read_range(const fs::path& name, off_t offset, size_t bytes, std::vector<char>& buffer) {
    const int fd = ::open(name.c_str(), O_RDONLY);
    if (fd < 0) return false;
    buffer.resize(bytes);
    size_t done = 0;
    while (done < bytes) {
        const ssize_t n = ::pread(fd, buffer.data() + done, bytes - done, offset + static_cast<off_t>(done));
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    return done == bytes;
}

}  // namespace

int main(int argc, char** argv) {
    fs::path dir;
    int reps = 7;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--reps" && i + 1 < argc)
            reps = std::max(1, std::atoi(argv[++i]));
        else if (a.rfind("--", 0) != 0)
            dir = a;
        else {
            std::fprintf(stderr, "Usage: bench_preview [DIR] [--reps N]\n");
            return 2;
        }
    }
    if (std::getenv("DISPLAY") == nullptr) {
        std::fprintf(stderr, "bench_preview: needs an X display (DISPLAY), e.g. xvfb-run bench_preview\n");
        return 2;
    }
    const bool own_dir = dir.empty();
    if (own_dir) {
        char tmpl[] = "/tmp/bench_preview_XXXXXX";
        if (mkdtemp(tmpl) == nullptr) return 2;
        dir = tmpl;
    }
    const fs::path volume = dir / "data.vol";
    {
        // Slices of a smooth ramp with a disc, as reals.
        std::vector<float> slice(size_t{kSide} * kSide);
        std::FILE* f = std::fopen(volume.c_str(), "wb");
        if (f == nullptr) return 2;
        for (int k = 1; k <= kSlices; ++k) {
            for (int y = 0; y < kSide; ++y)
                for (int x = 0; x < kSide; ++x) {
                    const float dx = float(x - kSide / 2), dy = float(y - kSide / 2);
                    slice[size_t(y) * kSide + size_t(x)] =
                        float(x + y) / kSide + (dx * dx + dy * dy < 1.0e6F ? 2.0F * float(k) : 0.0F);
                }
            if (std::fwrite(slice.data(), 4, slice.size(), f) != slice.size()) return 2;
        }
        std::fclose(f);
        if (kel_write_info_c(volume.string() + ".info", kSide, kSide, kSlices) != 0) return 2;
    }
    std::vector<char> buffer;
    read_range(volume, 0, kSliceBytes * kSlices, buffer);  // into the page cache

    int32_t status = ST_GOOD_STATUS;
    ST_DEF_SYSTEM(status);
    GS_OPEN_GRAPHICS(status);
    GS_SET_LUTCHOICE(4, 200, status);
    GS_COLOURS(status);
    GS_BACKGROUND(status);
    if (status != ST_GOOD_STATUS) {
        std::fprintf(stderr, "bench_preview: the window did not open\n");
        return 2;
    }
    std::vector<double> preview_s, read_s, draw_s;
    for (int r = 0; r < reps; ++r) {
        auto t0 = std::chrono::steady_clock::now();
        read_range(volume, static_cast<off_t>(kSliceBytes), kSliceBytes, buffer);
        read_s.push_back(seconds_since(t0));
        t0 = std::chrono::steady_clock::now();
        KEL_PREVIEW_READ(kel_kel_volume(volume.string(), kSide, kSide, kSlices), status);
        KEL_DB_PREVIEW.slices = 1;
        const auto t1 = std::chrono::steady_clock::now();
        KEL_PREVIEW_DRAW(status);  // ends with a round trip to the server
        draw_s.push_back(seconds_since(t1));
        preview_s.push_back(seconds_since(t0));
        std::printf("  run %d: preview %.3f s (drawing %.3f s), plain read of the slice %.3f s\n", r + 1,
                    preview_s.back(), draw_s.back(), read_s.back());
    }
    GS_CLOSE_GRAPHICS(status);
    fs::remove(volume);
    fs::remove(volume.string() + ".info");
    if (own_dir) fs::remove(dir);
    const double p = median(preview_s), b = median(read_s);
    std::printf("median preview %.3f s (limit %.1f s; drawing %.3f s), plain read %.3f s, ratio %.1f\n", p, kLimit,
                median(draw_s), b, p / b);
    return status == ST_GOOD_STATUS && p <= kLimit ? 0 : 1;
}
