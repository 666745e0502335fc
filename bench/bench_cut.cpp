// bench_cut [DIR] [--mib N] [--reps N] [--memory-mib N]: times the kel_cut
// program cutting a volume of N MiB (default 2048: 1 MiB slices, 650-slice
// pieces) against a plain read/write loop copying the same file into pieces
// of the same size, alternating the two, and prints the medians and their
// ratio (the cut should stay within 1.05). Then cuts a volume of 64 MiB
// slices and prints the program's peak memory against one slice + 8 MiB.
// Exit status 1 when a limit is exceeded.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kSliceSide = 512;  // 512 * 512 * 4 bytes = 1 MiB
constexpr size_t kSliceBytes = size_t{kSliceSide} * kSliceSide * 4;
constexpr int kPieceSlices = 650;

void die(const std::string& what) {
    std::perror(what.c_str());
    std::exit(2);
}

// Writes `name` of nz slices of nx * ny 4-byte values, and its info file.
void make_volume(const fs::path& name, int nx, int ny, int nz) {
    const size_t bytes = size_t(nx) * size_t(ny) * 4;
    std::vector<uint32_t> slice(bytes / 4);
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) die(name.string());
    for (int k = 1; k <= nz; ++k) {
        for (size_t i = 0; i < slice.size(); ++i) slice[i] = uint32_t(k) << 16 | uint32_t(i & 0xFFFF);
        if (::write(fd, slice.data(), bytes) != ssize_t(bytes)) die("write " + name.string());
    }
    ::close(fd);
    std::FILE* f = std::fopen((name.string() + ".info").c_str(), "w");
    if (f == nullptr) die(name.string() + ".info");
    std::fprintf(f, "! KEL_SLAVE VOLUME INFO FILE\nNUM_X = %8d\nNUM_Y = %8d\nNUM_Z = %8d\n", nx, ny, nz);
    std::fclose(f);
}

void remove_pieces(const fs::path& dir) {
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string n = e.path().filename().string();
        if (n.rfind("data_", 0) == 0 || n.rfind("copy_", 0) == 0) fs::remove(e.path());
    }
}

// Runs kel_cut --batch in dir with HOME=dir; returns its exit status and
// fills the peak resident set of the child in KiB.
int run_cutter(const fs::path& dir, const fs::path& volume, int slices, long& max_rss_kib) {
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid < 0) die("fork");
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        setenv("HOME", dir.c_str(), 1);
        if (!freopen("/dev/null", "w", stdout)) _exit(127);
        const std::string s = std::to_string(slices);
        execl(KEL_CUT_PROGRAM, "kel_cut", "--batch", volume.c_str(), "--slices", s.c_str(), (char*)nullptr);
        _exit(127);
    }
    int wstatus = 0;
    rusage ru{};
    if (wait4(pid, &wstatus, 0, &ru) != pid) die("wait4");
    max_rss_kib = ru.ru_maxrss;
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128;
}

// The baseline: the same file copied into pieces of `slices` slices with
// plain read and write calls of one slice each.
void plain_copy(const fs::path& dir, const fs::path& volume, int nz, int slices) {
    std::vector<char> buf(kSliceBytes);
    const int in = ::open(volume.c_str(), O_RDONLY);
    if (in < 0) die(volume.string());
    int remaining = nz;
    for (int piece = 1; remaining > 0; ++piece) {
        char name[32];
        std::snprintf(name, sizeof name, "copy_%04d.vol", piece);
        const int out = ::open((dir / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0) die(name);
        for (int i = 0; i < std::min(remaining, slices); ++i) {
            if (::read(in, buf.data(), kSliceBytes) != ssize_t(kSliceBytes)) die("read");
            if (::write(out, buf.data(), kSliceBytes) != ssize_t(kSliceBytes)) die("write");
        }
        ::close(out);
        remaining -= slices;
    }
    ::close(in);
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    fs::path dir;
    int mib = 2048, reps = 7, memory_mib = 64;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--mib" && i + 1 < argc)
            mib = std::atoi(argv[++i]);
        else if (a == "--reps" && i + 1 < argc)
            reps = std::atoi(argv[++i]);
        else if (a == "--memory-mib" && i + 1 < argc)
            memory_mib = std::atoi(argv[++i]);
        else if (a.rfind("--", 0) != 0)
            dir = a;
        else {
            std::fprintf(stderr, "Usage: bench_cut [DIR] [--mib N] [--reps N] [--memory-mib N]\n");
            return 2;
        }
    }
    if (mib < 1 || reps < 1 || memory_mib < 1) return 2;
    const bool own_dir = dir.empty();
    if (own_dir) {
        char tmpl[] = "/tmp/bench_cut_XXXXXX";
        if (mkdtemp(tmpl) == nullptr) die("mkdtemp");
        dir = tmpl;
    }
    fs::create_directories(dir);
    const fs::path volume = dir / "data.vol";
    int status = 0;

    std::printf("bench_cut: volume of %d MiB (1 MiB slices, %d-slice pieces) in %s\n", mib, kPieceSlices,
                dir.c_str());
    make_volume(volume, kSliceSide, kSliceSide, mib);
    std::vector<double> cut_s, plain_s;
    for (int r = 0; r < reps; ++r) {
        // Alternate the order and start each run with nothing waiting to be
        // written, so neither side pays for the other's output.
        for (int side = 0; side < 2; ++side) {
            const bool cutter = (side == 0) == (r % 2 == 0);
            remove_pieces(dir);
            sync();
            const auto t0 = std::chrono::steady_clock::now();
            if (cutter) {
                long rss = 0;
                if (run_cutter(dir, volume, std::min(kPieceSlices, mib), rss) != 0) {
                    std::fprintf(stderr, "bench_cut: kel_cut failed\n");
                    return 2;
                }
            } else {
                // In a child too, so both sides start as fresh processes
                // (the kernel paces writers by what each task has dirtied).
                std::fflush(stdout);
                const pid_t pid = fork();
                if (pid < 0) die("fork");
                if (pid == 0) {
                    plain_copy(dir, volume, mib, kPieceSlices);
                    _exit(0);
                }
                int wstatus = 0;
                if (waitpid(pid, &wstatus, 0) != pid || !WIFEXITED(wstatus) || WEXITSTATUS(wstatus) != 0) {
                    std::fprintf(stderr, "bench_cut: plain loop failed\n");
                    return 2;
                }
            }
            (cutter ? cut_s : plain_s).push_back(seconds_since(t0));
        }
        std::printf("  run %d: kel_cut %.3f s, plain loop %.3f s\n", r + 1, cut_s.back(), plain_s.back());
    }
    remove_pieces(dir);
    fs::remove(volume);
    const double ratio = median(cut_s) / median(plain_s);
    std::printf("median kel_cut %.3f s, plain loop %.3f s (%.0f MiB/s), ratio %.3f (limit 1.05)\n", median(cut_s),
                median(plain_s), mib / median(plain_s), ratio);
    if (ratio > 1.05) status = 1;

    // Peak memory with slices of memory_mib MiB: 4 slices, pieces of 3.
    const int side = 512 * static_cast<int>(std::lround(std::sqrt(double(memory_mib))));
    const int nx = side, ny = int((size_t(memory_mib) << 20) / 4 / size_t(nx));
    make_volume(volume, nx, ny, 4);
    long rss_kib = 0;
    sync();
    if (run_cutter(dir, volume, 3, rss_kib) != 0) {
        std::fprintf(stderr, "bench_cut: kel_cut failed on the large slices\n");
        return 2;
    }
    const double slice_mib = double(size_t(nx) * ny * 4) / (1 << 20);
    const double peak_mib = rss_kib / 1024.0;
    std::printf("peak memory with %.0f MiB slices: %.1f MiB = slice + %.1f MiB (limit slice + 8 MiB)\n", slice_mib,
                peak_mib, peak_mib - slice_mib);
    if (peak_mib > slice_mib + 8) status = 1;
    remove_pieces(dir);
    fs::remove(volume);
    fs::remove(volume.string() + ".info");
    fs::remove(dir / ".kel_cut.def");
    if (own_dir) fs::remove_all(dir);
    return status;
}
