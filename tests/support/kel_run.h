// Helpers of the program tests: a temporary directory, running a built
// program with HOME pointing into it, sample volumes, reading files back.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/kel.h"

namespace kel_test {

namespace fs = std::filesystem;

struct RunResult {
    int exit_status = -1;
    std::string out;  // standard output
    std::string err;  // standard error
};

// Path of a program of the build (KEL_BUILD_DIR is set by the test runner).
inline std::string program(const std::string& name) {
    const char* build = std::getenv("KEL_BUILD_DIR");
    return std::string(build != nullptr ? build : ".") + "/app/" + name;
}

inline std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// In a child just forked: runs `args` (args[0] the program) in `cwd` with
// HOME=home and no DISPLAY; exit status 127 when it cannot.
[[noreturn]] inline void exec_in(const std::vector<std::string>& args, const fs::path& cwd, const fs::path& home) {
    if (chdir(cwd.c_str()) != 0) _exit(127);
    setenv("HOME", home.c_str(), 1);
    unsetenv("DISPLAY");
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
}

// Runs `args` (args[0] the program) in `cwd` with HOME=home and no DISPLAY.
inline RunResult run(const std::vector<std::string>& args, const fs::path& cwd, const fs::path& home) {
    const fs::path out_file = home / ".run_out", err_file = home / ".run_err";
    const pid_t pid = fork();
    if (pid == 0) {
        if (!freopen(out_file.c_str(), "w", stdout) || !freopen(err_file.c_str(), "w", stderr)) _exit(127);
        exec_in(args, cwd, home);
    }
    RunResult r;
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    r.exit_status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    r.out = slurp(out_file);
    r.err = slurp(err_file);
    fs::remove(out_file);
    fs::remove(err_file);
    return r;
}

// kel_cut_faults started in `cwd` with `args` (after the program), held
// inside its volume: the read that reaches byte `hold_at` waits until
// release(). Its standard output goes to `out` in the home folder.
struct HeldRun {
    pid_t pid = -1;
    fs::path release_file, out;
    HeldRun(const std::vector<std::string>& args, const fs::path& cwd, const fs::path& home, int64_t hold_at)
        : release_file(home / ".release"), out(home / ".held_out") {
        fs::remove(release_file);
        pid = fork();
        if (pid == 0) {
            if (!freopen(out.c_str(), "w", stdout)) _exit(127);
            setenv("KEL_FAULT_HOLD_AT", std::to_string(hold_at).c_str(), 1);
            setenv("KEL_FAULT_HOLD_UNTIL", release_file.c_str(), 1);
            signal(SIGINT, SIG_DFL);
            std::vector<std::string> all = {program("kel_cut_faults")};
            all.insert(all.end(), args.begin(), args.end());
            exec_in(all, cwd, home);
        }
    }
    ~HeldRun() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    // Waits up to 20 s for `path` to exist; false when it does not, or the
    // program ended first.
    bool wait_for(const fs::path& path) {
        for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
             std::chrono::steady_clock::now() < until;) {
            if (fs::exists(path)) return true;
            int early = 0;
            if (waitpid(pid, &early, WNOHANG) == pid) {
                pid = -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    void release() { std::ofstream(release_file) << ""; }
    // Waits for the end: its exit status, or 128 + the signal.
    int wait() {
        int wstatus = 0;
        if (pid <= 0 || waitpid(pid, &wstatus, 0) != pid) return -1;
        pid = -1;
        return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    }
    std::string output() const { return slurp(out); }
};

// The first four lines of an info file (header, NUM_X, NUM_Y, NUM_Z), which
// the lines of the set's record follow in a piece's.
inline std::string info_head(const fs::path& p) {
    const std::string text = slurp(p);
    size_t at = 0;
    for (int line = 0; line < 4 && at != std::string::npos; ++line) {
        at = text.find('\n', at);
        if (at != std::string::npos) ++at;
    }
    return at == std::string::npos ? text : text.substr(0, at);
}

// Makes folder/name (the folder too, when missing), a volume of nz slices of
// nx * ny values, and its info file with the sample maker; the test fails
// when the maker does.
inline fs::path make_sample(const fs::path& folder, int nx, int ny, int nz, const std::string& name,
                            const fs::path& home) {
    fs::create_directories(folder);
    const RunResult r = run({program("kel_cut_sample"), folder.string(), std::to_string(nx), std::to_string(ny),
                             std::to_string(nz), name},
                            folder, home);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    return folder / name;
}

// Fixture with a fresh temporary directory (work) and a home inside it.
class TempDirTest : public ::testing::Test {
protected:
    fs::path dir, home;
    void SetUp() override {
        char tmpl[] = "/tmp/kel_app_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        home = dir / "home";
        fs::create_directories(home);
    }
    void TearDown() override { fs::remove_all(dir); }
    void write_text(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }
};

// A volume whose slices of 7680 * 7680 values (235,929,600 bytes) make the
// media differ at a small slice count: 2 fit a CD, 3 a 700 Mbyte CD, 19 a
// DVD. It is sparse: the first value of slice k (from 1), k * 65536, and the
// last, k, are written, and a disc of real 1.0 values: in the middle slice
// ((nz + 1) / 2) centred with radius kMediaDisc, in every other slice a small
// one in the top left quarter. The rest reads as 0.
constexpr int kMediaNx = 7680, kMediaNy = 7680, kMediaDisc = 1536;
inline fs::path make_media_volume(const fs::path& folder, int nz, const std::string& name = "big.vol") {
    const fs::path volume = folder / name;
    const int64_t slice = static_cast<int64_t>(kMediaNx) * kMediaNy * 4;
    {
        std::ofstream out(volume, std::ios::binary);
        const std::vector<float> ones(kMediaNx, 1.0F);
        for (int k = 1; k <= nz; ++k) {
            const uint32_t first = static_cast<uint32_t>(k) << 16, last = static_cast<uint32_t>(k);
            out.seekp((k - 1) * slice);
            out.write(reinterpret_cast<const char*>(&first), 4);
            const bool middle = k == (nz + 1) / 2;
            const int cx = middle ? kMediaNx / 2 : kMediaNx / 4, cy = middle ? kMediaNy / 2 : kMediaNy / 4;
            const int r = middle ? kMediaDisc : kMediaDisc / 4;
            for (int dy = -r; dy <= r; ++dy) {
                const int half = static_cast<int>(std::sqrt(static_cast<double>(r) * r - dy * dy));
                out.seekp((k - 1) * slice + (static_cast<int64_t>(cy + dy) * kMediaNx + cx - half) * 4);
                out.write(reinterpret_cast<const char*>(ones.data()), static_cast<std::streamsize>(2 * half + 1) * 4);
            }
            out.seekp(k * slice - 4);
            out.write(reinterpret_cast<const char*>(&last), 4);
        }
    }
    EXPECT_EQ(kel_write_info_c(volume.string() + ".info", kMediaNx, kMediaNy, nz), 0);
    return volume;
}
// A folder for large scratch files, removed with this object: in
// memory-backed /dev/shm when there is one, else in `fallback`.
struct BigScratch {
    fs::path path;
    explicit BigScratch(const fs::path& fallback) {
        char tmpl[] = "/dev/shm/kel_big_XXXXXX";
        if (fs::is_directory("/dev/shm") && mkdtemp(tmpl) != nullptr) {
            path = tmpl;
        } else {
            path = fallback / "big";
            fs::create_directories(path);
        }
    }
    ~BigScratch() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// The banner every run prints first.
inline const std::string kBanner =
    " \n"
    "              -----------------------\n"
    "              WELCOME to KEL_CUT V1.0\n"
    "              -----------------------\n"
    " \n"
    "    KEL_CUT: Cut volume into sub-volumes\n"
    " \n"
    " \n";

}  // namespace kel_test
