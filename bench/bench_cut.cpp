// bench_cut [DIR] [--mib N] [--reps N] [--memory-mib N] [--image-mib N]:
// times the kel_cut program cutting a volume of N MiB (default 2048: 1 MiB
// slices, 650-slice pieces) against baselines measured in the same run,
// alternating the sides and taking medians:
//   - on DIR (the disk; default a temporary folder in /tmp) and on a tmpfs:
//     kel_cut (kernel copy), kel_cut with the read/write path forced (the
//     test build kel_cut_faults told the kernel copies nothing), and a
//     plain read/write loop writing pieces of the same size (kel_cut within
//     1.05 of the loop on the tmpfs; the disk is reported, writeback makes
//     it noisy);
//   - on both: kel_cut against itself with its syncs made no-ops (the
//     fdatasync of every piece, info file and header and the fsync of the
//     folder; bench_no_sync.so preloaded), reported;
//   - on an XFS image with reflinks mounted from a loop device: kel_cut
//     against `cp --reflink=always` of the whole volume (within 2) and the
//     plain loop (at least 20 times faster), both also with what they wrote
//     synced as kel_cut syncs its pieces (reported), and the disk space the
//     pieces add (at most 1 % of the volume);
//   - kel_cut's peak memory with slices of 64 MiB on each path (at most
//     16 MiB where the kernel copies, one slice + 8 MiB otherwise).
// The tmpfs and the XFS image need root; without it those rows say why they
// are missing. Exit status 1 when a limit is exceeded, 2 when a run fails.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench_common.h"

namespace fs = std::filesystem;

namespace {

using bench::die;
using bench::kPieceSlices;
using bench::kSliceBytes;
using bench::kSliceSide;
using bench::median;
using bench::sh;

int g_status = 0;
std::vector<std::string> g_rows;  // the result table, printed at the end

void make_volume(const fs::path& name, int nx, int ny, int nz) {
    bench::make_volume(name, nx, ny, nz, [](size_t i) { return uint32_t(i & 0xFFFF); });
}

void remove_pieces(const fs::path& dir) { bench::remove_pieces(dir, {"data_", "copy"}); }

// Runs `argv` in a child with HOME=dir and its output discarded, on the
// read/write path when asked; returns its exit status and fills its peak
// resident set in KiB.
int run_child(const fs::path& dir, const std::vector<std::string>& argv, bool read_write, long& max_rss_kib) {
    const bench::ChildRun r =
        bench::run_child(dir, argv, {read_write ? "KEL_CUT_NO_KERNEL_COPY=1" : "KEL_CUT_NO_KERNEL_COPY"});
    max_rss_kib = r.max_rss_kib;
    return r.status;
}

// The read/write path is kel_cut_faults told that the kernel copies nothing.
int run_cutter(const fs::path& dir, const fs::path& volume, int slices, bool read_write, long& max_rss_kib) {
    return run_child(dir, {read_write ? KEL_CUT_FAULTS_PROGRAM : KEL_CUT_PROGRAM, "--batch", volume.string(), "--slices", std::to_string(slices)},
                     read_write, max_rss_kib);
}

// The baseline: the same file copied into pieces of `slices` slices with
// plain read and write calls of one slice each, in a child so that both
// sides start as fresh processes (the kernel paces writers by what each
// task has dirtied). With `synced` each piece is written to the device
// (fdatasync) before it is closed, the guarantee kel_cut gives its pieces.
void plain_copy(const fs::path& dir, const fs::path& volume, int nz, int slices, bool synced = false) {
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid < 0) die("fork");
    if (pid == 0) {
        std::vector<char> buf(kSliceBytes);
        const int in = ::open(volume.c_str(), O_RDONLY);
        if (in < 0) _exit(2);
        int remaining = nz;
        for (int piece = 1; remaining > 0; ++piece) {
            char name[32];
            std::snprintf(name, sizeof name, "copy_%04d.vol", piece);
            const int out = ::open((dir / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0) _exit(2);
            for (int i = 0; i < std::min(remaining, slices); ++i) {
                if (::read(in, buf.data(), kSliceBytes) != ssize_t(kSliceBytes)) _exit(2);
                if (::write(out, buf.data(), kSliceBytes) != ssize_t(kSliceBytes)) _exit(2);
            }
            if (synced && ::fdatasync(out) != 0) _exit(2);
            ::close(out);
            remaining -= slices;
        }
        _exit(0);
    }
    int wstatus = 0;
    if (waitpid(pid, &wstatus, 0) != pid || !WIFEXITED(wstatus) || WEXITSTATUS(wstatus) != 0) {
        std::fprintf(stderr, "bench_cut: plain loop failed\n");
        std::exit(2);
    }
}

// Times each side `reps` times, rotating which goes first, with the pieces
// removed and nothing waiting to be written before every run; returns the
// medians in seconds.
std::vector<double> time_sides(const fs::path& dir, const std::vector<std::function<void()>>& sides, int reps) {
    std::vector<std::vector<double>> t(sides.size());
    for (int r = 0; r < reps; ++r) {
        for (size_t k = 0; k < sides.size(); ++k) {
            const size_t side = (k + size_t(r)) % sides.size();
            remove_pieces(dir);
            sync();
            const auto t0 = std::chrono::steady_clock::now();
            sides[side]();
            t[side].push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        }
    }
    remove_pieces(dir);
    std::vector<double> m;
    for (const auto& v : t) m.push_back(median(v));
    return m;
}

std::function<void()> cutter(const fs::path& dir, const fs::path& volume, int slices, bool read_write) {
    return [=] {
        long rss = 0;
        if (run_cutter(dir, volume, slices, read_write, rss) != 0) {
            std::fprintf(stderr, "bench_cut: kel_cut failed in %s\n", dir.c_str());
            std::exit(2);
        }
    };
}

void row(const char* what, double value, const char* unit, const char* limit, bool ok) {
    char line[256];
    std::snprintf(line, sizeof line, "| %-52s | %10.3f %-4s | %-7s |%s", what, value, unit, limit,
                  ok ? "" : " EXCEEDED");
    g_rows.push_back(line);
    if (!ok) g_status = 1;
}

void missing(const char* what, const std::string& why) {
    char line[256];
    std::snprintf(line, sizeof line, "| %-52s | %-15s | %-7s | skipped: %s", what, "-", "", why.c_str());
    g_rows.push_back(line);
}

long long used_bytes(const fs::path& dir) {
    struct statvfs s {};
    if (statvfs(dir.c_str(), &s) != 0) return -1;
    return static_cast<long long>(s.f_blocks - s.f_bfree) * static_cast<long long>(s.f_frsize);
}

// kel_cut on both paths against the plain loop in `dir`.
void compare_with_loop(const fs::path& dir, const char* where, int mib, int reps, double limit) {
    const fs::path volume = dir / "data.vol";
    make_volume(volume, kSliceSide, kSliceSide, mib);
    const int slices = std::min(kPieceSlices, mib);
    const std::vector<double> m = time_sides(
        dir,
        {cutter(dir, volume, slices, false), cutter(dir, volume, slices, true),
         [&] { plain_copy(dir, volume, mib, slices); },
         [&] {
             const bench::ChildRun r =
                 bench::run_child(dir, {KEL_CUT_PROGRAM, "--batch", volume.string(), "--slices", std::to_string(slices)},
                                  {"KEL_CUT_NO_KERNEL_COPY", std::string("LD_PRELOAD=") + KEL_NO_SYNC_SHIM});
             if (r.status != 0) {
                 std::fprintf(stderr, "bench_cut: kel_cut without syncs failed in %s\n", dir.c_str());
                 std::exit(2);
             }
         }},
        reps);
    std::printf("  %s: kel_cut %.3f s, kel_cut read/write %.3f s, plain loop %.3f s (%.0f MiB/s)\n", where, m[0],
                m[1], m[2], mib / m[2]);
    char what[96];
    std::snprintf(what, sizeof what, "%s: kel_cut / plain loop", where);
    row(what, m[0] / m[2], "", limit > 0 ? "<= 1.05" : "report", limit <= 0 || m[0] / m[2] <= limit);
    std::snprintf(what, sizeof what, "%s: kel_cut read/write path / plain loop", where);
    row(what, m[1] / m[2], "", limit > 0 ? "<= 1.05" : "report", limit <= 0 || m[1] / m[2] <= limit);
    std::printf("  %s: kel_cut without its syncs %.3f s\n", where, m[3]);
    std::snprintf(what, sizeof what, "%s: kel_cut / kel_cut without its syncs", where);
    row(what, m[0] / m[3], "", "report", true);
    fs::remove(volume);
    fs::remove(volume.string() + ".info");
}

void on_xfs(const fs::path& dir, int mib, int reps, int image_mib) {
    const fs::path image = dir / "xfs.img", mnt = dir / "xfs";
    const std::string why = bench::mount_xfs_reflink(image, mnt, image_mib);
    if (!why.empty()) {
        missing("XFS reflink: kel_cut / cp --reflink=always", why);
        return;
    }
    const fs::path volume = mnt / "data.vol";
    make_volume(volume, kSliceSide, kSliceSide, mib);
    const int slices = std::min(kPieceSlices, mib);
    sync();
    const long long before = used_bytes(mnt);
    long rss = 0;
    if (run_cutter(mnt, volume, slices, false, rss) != 0) die("kel_cut on XFS");
    sync();
    const long long added = used_bytes(mnt) - before;
    const std::vector<double> m = time_sides(
        mnt,
        {cutter(mnt, volume, slices, false),
         [&] {
             long r = 0;
             const std::vector<std::string> cp = {"cp", "--reflink=always", volume.string(),
                                                  (mnt / "copy.vol").string()};
             if (run_child(mnt, cp, false, r) != 0) die("cp --reflink=always");
         },
         [&] { plain_copy(mnt, volume, mib, slices); },
         // The same two baselines giving kel_cut's guarantee: what they
         // wrote is on the device when they end.
         [&] {
             long r = 0;
             const std::string copy = (mnt / "copy.vol").string();
             if (run_child(mnt, {"cp", "--reflink=always", volume.string(), copy}, false, r) != 0 ||
                 run_child(mnt, {"sync", "--data", copy}, false, r) != 0)
                 die("cp --reflink=always; sync --data");
         },
         [&] { plain_copy(mnt, volume, mib, slices, true); }},
        reps);
    std::printf("  XFS: kel_cut %.4f s, cp --reflink=always %.4f s, plain loop %.3f s; pieces add %lld bytes\n", m[0],
                m[1], m[2], added);
    std::printf("  XFS, synced baselines: cp --reflink=always; sync --data %.4f s, plain loop with fdatasync %.3f s\n",
                m[3], m[4]);
    row("XFS reflink: kel_cut / cp --reflink=always", m[0] / m[1], "", "<= 2", m[0] / m[1] <= 2);
    row("XFS reflink: kel_cut / (cp --reflink=always; sync --data)", m[0] / m[3], "", "report", true);
    // What neither side can go below: starting the program at all.
    const std::vector<double> start = time_sides(
        mnt,
        {[&] {
             long r = 0;
             run_child(mnt, {KEL_CUT_PROGRAM, "--version"}, false, r);
         },
         [&] {
             long r = 0;
             run_child(mnt, {"cp", "--version"}, false, r);
         }},
        reps);
    std::printf("  start-up alone: kel_cut --version %.4f s, cp --version %.4f s\n", start[0], start[1]);
    row("  for scale: kel_cut --version / cp --reflink=always", start[0] / m[1], "", "report", true);
    row("  for scale: kel_cut --version / cp --version", start[0] / start[1], "", "report", true);
    row("XFS reflink: plain loop / kel_cut (times faster)", m[2] / m[0], "", ">= 20", m[2] / m[0] >= 20);
    row("XFS reflink: plain loop with fdatasync / kel_cut (times faster)", m[4] / m[0], "", "report", true);
    const double share = 100.0 * double(added) / double(size_t(mib) << 20);
    row("XFS reflink: disk space the pieces add, % of volume", share, "%", "<= 1", share <= 1);
    sh("umount '" + mnt.string() + "'");
    fs::remove(image);
    fs::remove(mnt);
}

void peak_memory(const fs::path& dir, int memory_mib) {
    // Four slices of memory_mib MiB, pieces of 3.
    const int side = 512 * static_cast<int>(std::lround(std::sqrt(double(memory_mib))));
    const int nx = side, ny = int((size_t(memory_mib) << 20) / 4 / size_t(nx));
    const fs::path volume = dir / "data.vol";
    make_volume(volume, nx, ny, 4);
    const double slice_mib = double(size_t(nx) * ny * 4) / (1 << 20);
    for (const bool read_write : {false, true}) {
        long rss_kib = 0;
        remove_pieces(dir);
        if (run_cutter(dir, volume, 3, read_write, rss_kib) != 0) die("kel_cut with large slices");
        const double peak = rss_kib / 1024.0;
        char what[96], limit[32];
        std::snprintf(what, sizeof what, "peak memory, %.0f MiB slices, %s", slice_mib,
                      read_write ? "read/write path" : "kernel copy");
        std::snprintf(limit, sizeof limit, "<= %.0f", read_write ? slice_mib + 8 : 16.0);
        row(what, peak, "MiB", limit, peak <= (read_write ? slice_mib + 8 : 16));
    }
    remove_pieces(dir);
    fs::remove(volume);
    fs::remove(volume.string() + ".info");
}

}  // namespace

int main(int argc, char** argv) {
    fs::path dir;
    int mib = 2048, reps = 5, memory_mib = 64, image_mib = 0;
    if (!bench::read_options(argc, argv, dir, {{"--mib", &mib}, {"--reps", &reps}, {"--memory-mib", &memory_mib}, {"--image-mib", &image_mib}})) {
        std::fprintf(stderr, "Usage: bench_cut [DIR] [--mib N] [--reps N] [--memory-mib N] [--image-mib N]\n");
        return 2;
    }
    if (mib < 1 || reps < 1 || memory_mib < 1) return 2;
    if (image_mib < 1) image_mib = std::max(600, 3 * mib + 256);
    const bool own_dir = dir.empty();
    if (own_dir) {
        char tmpl[] = "/tmp/bench_cut_XXXXXX";
        if (mkdtemp(tmpl) == nullptr) die("mkdtemp");
        dir = tmpl;
    }
    fs::create_directories(dir);
    std::printf("bench_cut: volume of %d MiB (1 MiB slices, %d-slice pieces), medians of %d runs\n", mib,
                kPieceSlices, reps);

    // The tmpfs: our own where we may mount, else /dev/shm.
    const fs::path own_tmpfs = dir / "tmpfs";
    fs::path tmpfs;
    fs::create_directories(own_tmpfs);
    if (geteuid() == 0 && sh("mount -t tmpfs -o size=" + std::to_string(3 * mib + memory_mib * 8 + 64) + "m tmpfs '" +
                             own_tmpfs.string() + "'") == 0) {
        tmpfs = own_tmpfs;
    } else {
        char tmpl[] = "/dev/shm/bench_cut_XXXXXX";
        if (mkdtemp(tmpl) != nullptr) tmpfs = tmpl;
    }

    if (!tmpfs.empty())
        compare_with_loop(tmpfs, "tmpfs", mib, reps, 1.05);
    else
        missing("tmpfs: kel_cut / plain loop", "no tmpfs");
    compare_with_loop(dir, "disk", mib, reps, 0);
    on_xfs(dir, mib, reps, image_mib);
    peak_memory(tmpfs.empty() ? dir : tmpfs, memory_mib);

    std::printf("\n| %-52s | %-15s | %-7s |\n|%s|%s|%s|\n", "measure", "value", "limit",
                std::string(54, '-').c_str(), std::string(17, '-').c_str(), std::string(9, '-').c_str());
    for (const std::string& r : g_rows) std::printf("%s\n", r.c_str());
    if (tmpfs == own_tmpfs)
        sh("umount '" + own_tmpfs.string() + "'");
    else if (!tmpfs.empty())
        fs::remove_all(tmpfs);
    fs::remove(own_tmpfs);
    fs::remove(dir / ".kel_cut.def");
    if (own_dir) fs::remove_all(dir);
    return g_status;
}
