// bench_join [DIR] [--mib N] [--reps N] [--image-mib N]: times getting a
// volume of N MiB (default 1024: 1 MiB slices, cut into 650-slice pieces)
// back from its pieces against baselines measured in the same run,
// alternating the sides and taking medians:
//   - on a tmpfs: kel_cut --join against `cat` of the pieces into one file
//     (within 1.05), and kel_cut --verify against `cmp` of every piece with
//     its part of the volume (within 1.2); both again with the pieces'
//     checksums (BASE.sha256) there, which they then check, reported;
//   - on an XFS image with reflinks mounted from a loop device: the join
//     against `cp --reflink=always` of the volume (within 2), and against
//     that copy followed by `sync --data` of it (reported: the join syncs
//     the volume, its info file and the folder).
// Both need root; without it the rows say why they are missing. Exit status
// 1 when a limit is exceeded, 2 when a run fails.
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench_common.h"

namespace fs = std::filesystem;

namespace {

using bench::die;
using bench::kSliceSide;
using bench::median;
using bench::sh;

int g_piece_slices = bench::kPieceSlices;  // at most the volume's slices

int g_status = 0;
std::vector<std::string> g_rows;

void row(const char* what, double value, const char* limit, bool ok) {
    char line[256];
    std::snprintf(line, sizeof line, "| %-56s | %8.3f | %-7s |%s", what, value, limit, ok ? "" : " EXCEEDED");
    g_rows.push_back(line);
    if (!ok) g_status = 1;
}

void missing(const char* what, const std::string& why) {
    char line[256];
    std::snprintf(line, sizeof line, "| %-56s | %-8s | %-7s | skipped: %s", what, "-", "", why.c_str());
    g_rows.push_back(line);
}

// Runs `argv` in dir (output discarded); ends the benchmark when it fails.
void must(const fs::path& dir, const std::vector<std::string>& argv) {
    if (bench::run_child(dir, argv).status != 0) {
        std::string line;
        for (const std::string& a : argv) line += a + " ";
        std::fprintf(stderr, "bench_join: failed in %s: %s\n", dir.c_str(), line.c_str());
        std::exit(2);
    }
}

// Times each side `reps` times, rotating which goes first; `before` runs
// untimed before every run (removing what the last one wrote), followed by
// a sync so that no side pays for another's writeback.
std::vector<double> time_sides(const std::vector<std::function<void()>>& sides, const std::function<void()>& before,
                               int reps) {
    std::vector<std::vector<double>> t(sides.size());
    for (int r = 0; r < reps; ++r) {
        for (size_t k = 0; k < sides.size(); ++k) {
            const size_t side = (k + size_t(r)) % sides.size();
            before();
            sync();
            const auto t0 = std::chrono::steady_clock::now();
            sides[side]();
            t[side].push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        }
    }
    before();
    std::vector<double> m;
    for (const auto& v : t) m.push_back(median(v));
    return m;
}

// dir/data.vol of mib slices cut into pieces (with their checksums when
// asked), the volume then renamed orig.vol with its info file.
std::vector<std::string> make_set(const fs::path& dir, int mib, bool checksums) {
    bench::make_volume(dir / "data.vol", kSliceSide, kSliceSide, mib, [](size_t i) { return uint32_t(i & 0xFFFF); });
    std::vector<std::string> cut = {KEL_CUT_PROGRAM, "--batch", "data.vol", "--slices", std::to_string(g_piece_slices)};
    if (checksums) cut.push_back("--checksums");
    must(dir, cut);
    fs::rename(dir / "data.vol", dir / "orig.vol");
    fs::rename(dir / "data.vol.info", dir / "orig.vol.info");
    std::vector<std::string> pieces;
    for (int k = 1; (k - 1) * g_piece_slices < mib; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "data_%04d.vol", k);
        pieces.push_back(name);
    }
    return pieces;
}

void on_tmpfs(const fs::path& dir, int mib, int reps) {
    const fs::path t = dir / "tmpfs";
    fs::create_directories(t);
    const std::string size = std::to_string(mib * 3 + 64) + "m";
    if (geteuid() != 0 || mount("tmpfs", t.c_str(), "tmpfs", 0, ("size=" + size).c_str()) != 0) {
        missing("tmpfs: join / cat of the pieces", geteuid() != 0 ? "needs root" : "mount of a tmpfs refused");
        missing("tmpfs: verify / cmp of the pieces with the volume", "as above");
        return;
    }
    // The set with its checksums, set aside while the plain rows are timed.
    const std::vector<std::string> pieces = make_set(t, mib, true);
    fs::rename(t / "data.sha256", t / "sums.aside");
    std::string cat = "cat", cmp;
    for (const std::string& p : pieces) cat += " " + p;
    cat += " > cat.vol";
    // cmp of each piece with its part of the volume.
    for (size_t k = 0; k < pieces.size(); ++k) {
        const long long skip = static_cast<long long>(k) * g_piece_slices << 20;
        const long long bytes = static_cast<long long>(std::min(g_piece_slices, mib - int(k) * g_piece_slices)) << 20;
        cmp += (k > 0 ? " && " : "") + std::string("cmp -i 0:") + std::to_string(skip) + " -n " +
               std::to_string(bytes) + " " + pieces[k] + " data.vol";
    }
    auto clear = [&] {
        fs::remove(t / "data.vol");
        fs::remove(t / "data.vol.info");
        fs::remove(t / "cat.vol");
    };
    auto join = [&] { must(t, {KEL_CUT_PROGRAM, "--join", pieces.front()}); };
    auto concatenate = [&] { must(t, {"sh", "-c", cat}); };
    std::vector<double> m = time_sides({join, concatenate}, clear, reps);
    std::printf("  tmpfs: join %.3f s, cat %.3f s (%.0f MiB/s)\n", m[0], m[1], mib / m[1]);
    row("tmpfs: kel_cut --join / cat of the pieces", m[0] / m[1], "<= 1.05", m[0] / m[1] <= 1.05);
    fs::rename(t / "sums.aside", t / "data.sha256");
    m = time_sides({join, concatenate}, clear, reps);
    std::printf("  tmpfs, the checksums checked first: join %.3f s, cat %.3f s\n", m[0], m[1]);
    row("tmpfs: kel_cut --join, checksums there / cat", m[0] / m[1], "report", true);

    // The volume back beside the pieces for the verification.
    fs::copy_file(t / "orig.vol", t / "data.vol");
    fs::copy_file(t / "orig.vol.info", t / "data.vol.info");
    auto nothing = [] {};
    auto verify = [&] { must(t, {KEL_CUT_PROGRAM, "--verify", "data.vol"}); };
    auto compare = [&] { must(t, {"sh", "-c", cmp}); };
    m = time_sides({verify, compare}, nothing, reps);
    std::printf("  tmpfs, the checksums compared too: verify %.3f s, cmp %.3f s\n", m[0], m[1]);
    row("tmpfs: kel_cut --verify, checksums there / cmp", m[0] / m[1], "report", true);
    fs::rename(t / "data.sha256", t / "sums.aside");
    m = time_sides({verify, compare}, nothing, reps);
    std::printf("  tmpfs: verify %.3f s, cmp %.3f s (%.0f MiB/s)\n", m[0], m[1], mib / m[1]);
    row("tmpfs: kel_cut --verify / cmp of the pieces with the volume", m[0] / m[1], "<= 1.2", m[0] / m[1] <= 1.2);
    umount2(t.c_str(), MNT_DETACH);
}

void on_xfs(const fs::path& dir, int mib, int reps, int image_mib) {
    const fs::path image = dir / "xfs.img", x = dir / "xfs";
    const std::string why = bench::mount_xfs_reflink(image, x, image_mib);
    if (!why.empty()) {
        missing("XFS reflink: join / cp --reflink=always", why);
        return;
    }
    const std::vector<std::string> pieces = make_set(x, mib, false);
    auto clear = [&] {
        fs::remove(x / "data.vol");
        fs::remove(x / "data.vol.info");
        fs::remove(x / "copy.vol");
    };
    const std::vector<double> m = time_sides(
        {[&] { must(x, {KEL_CUT_PROGRAM, "--join", pieces.front()}); },
         [&] { must(x, {"cp", "--reflink=always", "orig.vol", "copy.vol"}); },
         [&] {
             must(x, {"cp", "--reflink=always", "orig.vol", "copy.vol"});
             must(x, {"sync", "--data", "copy.vol"});
         }},
        clear, reps);
    std::printf("  XFS: join %.4f s, cp --reflink=always %.4f s, with sync --data %.4f s\n", m[0], m[1], m[2]);
    row("XFS reflink: kel_cut --join / cp --reflink=always", m[0] / m[1], "<= 2", m[0] / m[1] <= 2);
    row("XFS reflink: kel_cut --join / (cp --reflink=always; sync)", m[0] / m[2], "report", true);
    sh("umount '" + x.string() + "'");
    fs::remove(image);
}

}  // namespace

int main(int argc, char** argv) {
    fs::path dir;
    int mib = 1024, reps = 5, image_mib = 0;
    if (!bench::read_options(argc, argv, dir, {{"--mib", &mib}, {"--reps", &reps}, {"--image-mib", &image_mib}}) ||
        mib < 1 || reps < 1) {
        std::fprintf(stderr, "usage: bench_join [DIR] [--mib N] [--reps N] [--image-mib N]\n");
        return 2;
    }
    if (image_mib == 0) image_mib = mib * 3 + 512;
    g_piece_slices = std::min(g_piece_slices, mib);
    bool made = false;
    if (dir.empty()) {
        char tmpl[] = "/tmp/bench_join_XXXXXX";
        if (mkdtemp(tmpl) == nullptr) die("mkdtemp");
        dir = tmpl;
        made = true;
    }
    std::printf("bench_join: %d MiB volume of 1 MiB slices, %d-slice pieces, %d runs a side\n", mib, g_piece_slices,
                reps);
    on_tmpfs(dir, mib, reps);
    on_xfs(dir, mib, reps, image_mib);
    std::printf("\n| %-56s | %-8s | %-7s |\n|%s|%s|%s|\n", "measure", "value", "limit", std::string(58, '-').c_str(),
                std::string(10, '-').c_str(), std::string(9, '-').c_str());
    for (const std::string& r : g_rows) std::printf("%s\n", r.c_str());
    if (made) fs::remove_all(dir);
    return g_status;
}
