// bench_progress [DIR] [--mib N] [--reps N]: the cost of showing progress.
// Times kel_cut --batch cutting a volume of N MiB (default 1024: 1 MiB
// slices, 650-slice pieces) with its standard output on a pseudo-terminal,
// where the status line is rewritten up to ten times a second, against the
// same cut into /dev/null, where progress is off; alternating the two and
// printing the medians and their ratio (limit 1.01). With an X display it
// also times drawing the window's progress bar and prints the share of a
// second that ten such drawings take. Exit status 1 when a limit is passed.
#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/kel.h"
#include "bench_common.h"
#include "gs/gs.h"
#include "io/io.h"

namespace fs = std::filesystem;

namespace {

constexpr int kSide = 512;  // 1 MiB slices
constexpr double kLimit = 1.01;

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

using bench::median;

void remove_pieces(const fs::path& dir) { bench::remove_pieces(dir, {"data_"}); }

// Runs the cut in dir; its output on a pseudo-terminal (drained here) or
// into /dev/null. Returns the exit status.
int run_cut(const fs::path& dir, const fs::path& volume, bool terminal) {
    std::fflush(stdout);
    int master = -1;
    pid_t pid = -1;
    if (terminal) {
        termios raw{};
        cfmakeraw(&raw);
        pid = forkpty(&master, nullptr, &raw, nullptr);
    } else {
        pid = fork();
    }
    if (pid < 0) return 2;
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        setenv("HOME", dir.c_str(), 1);
        unsetenv("DISPLAY");
        if (!terminal && !freopen("/dev/null", "w", stdout)) _exit(127);
        execl(KEL_CUT_PROGRAM, "kel_cut", "--batch", volume.c_str(), (char*)nullptr);
        _exit(127);
    }
    if (terminal) {
        char buffer[4096];
        while (read(master, buffer, sizeof buffer) > 0) {
        }
        close(master);
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128;
}

}  // namespace

int main(int argc, char** argv) {
    fs::path dir;
    int mib = 1024, reps = 5;
    if (!bench::read_options(argc, argv, dir, {{"--mib", &mib}, {"--reps", &reps}})) {
        std::fprintf(stderr, "Usage: bench_progress [DIR] [--mib N] [--reps N]\n");
        return 2;
    }
    if (mib < 1 || reps < 1) return 2;
    const bool own_dir = dir.empty();
    if (own_dir) {
        char tmpl[] = "/tmp/bench_progress_XXXXXX";
        if (mkdtemp(tmpl) == nullptr) return 2;
        dir = tmpl;
    }
    const fs::path volume = dir / "data.vol";
    bench::make_volume(volume, kSide, kSide, mib, [](size_t i) { return uint32_t(i & 0xFFFF); });
    std::printf("bench_progress: volume of %d MiB (1 MiB slices) in %s\n", mib, dir.c_str());
    std::vector<double> shown_s, quiet_s;
    for (int r = 0; r < reps; ++r) {
        for (int side = 0; side < 2; ++side) {
            const bool terminal = (side == 0) == (r % 2 == 0);
            remove_pieces(dir);
            sync();
            const auto t0 = std::chrono::steady_clock::now();
            if (run_cut(dir, volume, terminal) != 0) {
                std::fprintf(stderr, "bench_progress: kel_cut failed\n");
                return 2;
            }
            (terminal ? shown_s : quiet_s).push_back(seconds_since(t0));
        }
        std::printf("  run %d: progress on a terminal %.3f s, no progress %.3f s\n", r + 1, shown_s.back(),
                    quiet_s.back());
    }
    remove_pieces(dir);
    fs::remove(volume);
    fs::remove(volume.string() + ".info");
    if (own_dir) fs::remove_all(dir);
    const double ratio = median(shown_s) / median(quiet_s);
    std::printf("median with progress %.3f s, without %.3f s, ratio %.4f (limit %.2f)\n", median(shown_s),
                median(quiet_s), ratio, kLimit);
    int status = ratio > kLimit ? 1 : 0;

    if (std::getenv("DISPLAY") != nullptr) {
        // One drawing of the bar (polling the window's events included), as
        // KEL_PROGRESS_START makes it for a cut, with its STOP button; at
        // most KEL_PROGRESS_RATE a second.
        int32_t st = ST_GOOD_STATUS;
        ST_DEF_SYSTEM(st);
        GS_OPEN_GRAPHICS(st);
        GS_BACKGROUND(st);
        const int draws = 200;
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < draws; ++i) KEL_PROGRESS_START(3, int64_t{mib} << 20, st, "Writing sub-volume", true);
        GS_UPDATE(st);  // the server has drawn them all
        const double each = seconds_since(t0) / draws;
        GS_CLOSE_GRAPHICS(st);
        const double share = each * KEL_PROGRESS_RATE;
        std::printf("window bar: %.3f ms per drawing, %d a second take %.2f %% of the time\n", each * 1000.0,
                    KEL_PROGRESS_RATE, share * 100.0);
        if (st != ST_GOOD_STATUS || share > kLimit - 1.0) status = 1;
    } else {
        std::printf("window bar: not timed (no DISPLAY)\n");
    }
    return status;
}
