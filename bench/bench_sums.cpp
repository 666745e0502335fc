// bench_sums [DIR] [--mib N] [--reps N]: what --checksums costs. Times, in
// one run and alternating their order, kel_cut cutting a volume of N MiB
// (default 1024: 1 MiB slices, 650-slice pieces) as it does by default, with
// the read/write path forced (kel_cut_faults, KEL_CUT_NO_KERNEL_COPY=1), with --checksums,
// and by default followed by sha256sum over the pieces (the second read that
// --checksums saves). Prints the medians and the ratios of --checksums
// against the others. DIR defaults to a folder in /dev/shm (memory speed,
// where the digest's share is largest), else in /tmp.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_common.h"

namespace fs = std::filesystem;

namespace {

using bench::die;
using bench::kPieceSlices;
using bench::kSliceSide;
using bench::median;

void make_volume(const fs::path& name, int nz) {
    bench::make_volume(name, kSliceSide, kSliceSide, nz, [](size_t i) { return uint32_t(i * 2654435761u >> 16); });
}

void remove_pieces(const fs::path& dir) { bench::remove_pieces(dir, {"data_", "data.sha256", "SHA256SUMS"}); }

// Runs `args` in dir (HOME=dir, output discarded, the environment setting
// given) and returns its exit status; adds the child's processor time to cpu.
int run_in(const fs::path& dir, const std::vector<std::string>& args, const char* env, double& cpu) {
    std::vector<std::string> settings;
    if (env != nullptr) settings.emplace_back(env);
    const bench::ChildRun r = bench::run_child(dir, args, settings);
    cpu += r.cpu_seconds;
    return r.status;
}

}  // namespace

int main(int argc, char** argv) {
    fs::path dir;
    int mib = 1024, reps = 5;
    if (!bench::read_options(argc, argv, dir, {{"--mib", &mib}, {"--reps", &reps}})) {
        std::fprintf(stderr, "Usage: bench_sums [DIR] [--mib N] [--reps N]\n");
        return 2;
    }
    if (mib < 1 || reps < 1) return 2;
    const bool own_dir = dir.empty();
    if (own_dir) {
        std::string tmpl = (fs::is_directory("/dev/shm") ? "/dev/shm" : "/tmp") + std::string("/bench_sums_XXXXXX");
        if (mkdtemp(tmpl.data()) == nullptr) die("mkdtemp");
        dir = tmpl;
    }
    fs::create_directories(dir);
    const fs::path volume = dir / "data.vol";
    std::printf("bench_sums: volume of %d MiB (1 MiB slices, %d-slice pieces) in %s, %d runs\n", mib, kPieceSlices,
                dir.c_str(), reps);
    make_volume(volume, mib);

    const std::string slices = std::to_string(std::min(kPieceSlices, mib));
    const std::vector<std::string> cut = {KEL_CUT_PROGRAM, "--batch", volume.string(), "--slices", slices};
    // The read/write path: kel_cut_faults told that the kernel copies nothing.
    std::vector<std::string> cut_read_write = cut;
    cut_read_write[0] = KEL_CUT_FAULTS_PROGRAM;
    std::vector<std::string> sums = cut;
    sums.push_back("--checksums");
    const char* names[4] = {"default (kernel copy)", "read/write forced", "--checksums", "default + sha256sum"};
    std::vector<double> times[4], cpus[4];
    for (int r = 0; r < reps; ++r) {
        for (int k = 0; k < 4; ++k) {
            // Each variant in turn takes each place in the order.
            const int v = (k + r) % 4;
            remove_pieces(dir);
            sync();
            const auto t0 = std::chrono::steady_clock::now();
            double cpu = 0;
            const std::vector<std::string>& argv = v == 2 ? sums : v == 1 ? cut_read_write : cut;
            int rc = run_in(dir, argv, v == 1 ? "KEL_CUT_NO_KERNEL_COPY=1" : nullptr, cpu);
            if (rc == 0 && v == 3)
                rc = run_in(dir, {"sh", "-c", "sha256sum data_*.vol data_*.vol.info > SHA256SUMS"}, nullptr, cpu);
            if (rc != 0) {
                std::fprintf(stderr, "bench_sums: %s failed (exit status %d)\n", names[v], rc);
                return 2;
            }
            times[v].push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
            cpus[v].push_back(cpu);
        }
        std::printf("  run %d:", r + 1);
        for (int v = 0; v < 4; ++v) std::printf(" %s %.3f s%s", names[v], times[v].back(), v < 3 ? "," : "\n");
    }
    // The manifest of the last --checksums run must verify.
    remove_pieces(dir);
    double ignored = 0;
    if (run_in(dir, sums, nullptr, ignored) != 0 ||
        run_in(dir, {"sha256sum", "-c", "--quiet", "data.sha256"}, nullptr, ignored) != 0) {
        std::fprintf(stderr, "bench_sums: the manifest does not verify\n");
        return 2;
    }
    // Elapsed time is what the user waits for; processor time (user and
    // system) tells the work apart from waiting on a busy machine.
    double med[4], cpu[4];
    for (int v = 0; v < 4; ++v) {
        med[v] = median(times[v]);
        cpu[v] = median(cpus[v]);
        std::printf("median %-22s %.3f s (%.0f MiB/s), processor %.3f s\n", names[v], med[v], mib / med[v],
                    cpu[v]);
    }
    std::printf("ratios of --checksums          elapsed  processor\n");
    std::printf("  to the default                %5.2f  %5.2f\n", med[2] / med[0], cpu[2] / cpu[0]);
    std::printf("  to read/write forced          %5.2f  %5.2f\n", med[2] / med[1], cpu[2] / cpu[1]);
    std::printf("  to the default + sha256sum    %5.2f  %5.2f\n", med[2] / med[3], cpu[2] / cpu[3]);
    remove_pieces(dir);
    fs::remove(volume);
    fs::remove(volume.string() + ".info");
    fs::remove(dir / ".kel_cut.def");
    if (own_dir) fs::remove_all(dir);
    return 0;
}
