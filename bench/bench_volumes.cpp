// bench_volumes [DIR] [--mib N] [--reps N] [--image-mib N]: times cutting a
// 16-bit volume described by a NRRD header (default 2048 MiB of uint16
// little-endian slices of 1024 x 1024, 2 MiB each, 325 slices a piece)
// against cutting the same bytes as a KEL volume (512 x 1024 four-byte
// values a slice, the volume's data file hard-linked, so the slices are the
// very same bytes), alternating the sides and taking medians:
//   - on a tmpfs: the detached header (scan.nhdr beside scan.raw) against
//     the KEL volume (within 1.05), and a volume with its header attached
//     (attached.nrrd: the header, then the data at an offset that is no
//     multiple of the block size) against the detached one, reported;
//   - on an XFS image with reflinks mounted from a loop device: the disk
//     space the detached cut adds (at most 1 % of the volume: its pieces
//     share the volume's blocks) and what the attached cut adds (reported:
//     blocks can only be shared where both offsets are block-aligned, so
//     its slices are copied), and the attached cut's time against the
//     detached one's and against a whole copy of its file followed by
//     `sync --data` (what the cut's synced pieces cost at the least),
//     reported.
// Both need root; without it the rows say why they are missing. Exit status
// 1 when a limit is exceeded, 2 when a run fails.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "bench_common.h"

namespace fs = std::filesystem;

namespace {

using bench::die;
using bench::median;
using bench::sh;

// uint16 slices of 1024 x 1024 (2 MiB); the KEL volume's slices hold as many
// bytes as 512 x 1024 four-byte values.
constexpr int kSide = 1024;
constexpr size_t kSliceBytes = size_t{kSide} * kSide * 2;
constexpr int kPieceSlices = 325;  // 650 MiB, about a CD

// The volume's files; everything else in the folder is what a cut wrote.
const char* const kRaw = "scan.raw";
const char* const kDetached = "scan.nhdr";
const char* const kAttached = "attached.nrrd";
const char* const kKel = "kel.vol";

// What the bench mounted and made, undone at its end however it ends
// (a failed cut or system call ends it through exit).
std::vector<fs::path> g_mounts;
std::vector<fs::path> g_remove;

void undo() {
    for (auto m = g_mounts.rbegin(); m != g_mounts.rend(); ++m) umount2(m->c_str(), MNT_DETACH);
    g_mounts.clear();
    std::error_code ec;
    for (const fs::path& p : g_remove) fs::remove_all(p, ec);
    g_remove.clear();
}

fs::path g_made_dir;  // the bench's own folder when it made one

void undo_all() {
    undo();
    std::error_code ec;
    if (!g_made_dir.empty()) fs::remove_all(g_made_dir, ec);
}

int g_slices = 0;        // the volume's slices
int g_piece_slices = 0;  // slices a piece
int g_status = 0;
std::vector<std::string> g_rows;

void row(const std::string& what, double value, const char* unit, const char* limit, bool ok) {
    char line[256];
    std::snprintf(line, sizeof line, "| %-64s | %9.3f %-2s | %-7s |%s", what.c_str(), value, unit, limit,
                  ok ? "" : " EXCEEDED");
    g_rows.push_back(line);
    if (!ok) g_status = 1;
}

void missing(const std::string& what, const std::string& why) {
    char line[256];
    std::snprintf(line, sizeof line, "| %-64s | %-12s | %-7s | skipped: %s", what.c_str(), "-", "", why.c_str());
    g_rows.push_back(line);
}

// The NRRD header of the volume: with its data in `data_file`, or attached
// (the data follow the blank line that ends it) when data_file is empty. The
// geometry is one a scanner might give, so that every piece's header moves
// its origin.
std::string nrrd_header(const std::string& data_file) {
    std::string h = "NRRD0004\n";
    h += "# bench_volumes: uint16 test volume, slice k holding k + i\n";
    h += "type: uint16\ndimension: 3\nspace: right-anterior-superior\n";
    h += "sizes: " + std::to_string(kSide) + " " + std::to_string(kSide) + " " + std::to_string(g_slices) + "\n";
    h += "space directions: (0.25,0,0) (0,0.25,0) (0,0,0.5)\n";
    h += "space origin: (-128,-128,40)\n";
    h += "endian: little\nencoding: raw\n";
    if (!data_file.empty()) return h + "data file: " + data_file + "\n";
    // The data start right after the header, at whatever byte its length
    // gives; one that came out a multiple of 8 (let alone of the block
    // size) would hide what an unaligned start costs.
    while ((h.size() + 1) % 8 == 0) h += "#\n";
    return h + "\n";
}

void write_all(int fd, const void* data, size_t n, const fs::path& name) {
    if (::write(fd, data, n) != ssize_t(n)) die("write " + name.string());
}

// Writes the volume's slices after `header` into `name`: value i of slice k
// is (k + i) mod 2^16, stored little-endian.
void write_volume(const fs::path& name, const std::string& header) {
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) die(name.string());
    write_all(fd, header.data(), header.size(), name);
    std::vector<unsigned char> slice(kSliceBytes);
    for (int k = 0; k < g_slices; ++k) {
        for (size_t i = 0; i < kSliceBytes / 2; ++i) {
            const uint16_t v = uint16_t(size_t(k) + i);
            slice[2 * i] = uint8_t(v & 0xFF);
            slice[2 * i + 1] = uint8_t(v >> 8);
        }
        write_all(fd, slice.data(), slice.size(), name);
    }
    ::close(fd);
}

void write_text(const fs::path& name, const std::string& text) {
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) die(name.string());
    write_all(fd, text.data(), text.size(), name);
    ::close(fd);
}

// Makes in dir the detached volume (scan.nhdr + scan.raw), the KEL volume
// over the same data (kel.vol, a hard link of scan.raw, and its info file of
// 512 x 1024 four-byte values a slice) and the attached one
// (attached.nrrd). Returns the attached volume's data offset.
size_t make_volumes(const fs::path& dir) {
    write_volume(dir / kRaw, "");
    write_text(dir / kDetached, nrrd_header(kRaw));
    std::error_code ec;
    fs::create_hard_link(dir / kRaw, dir / kKel, ec);
    if (ec) fs::copy_file(dir / kRaw, dir / kKel);
    if (const int err = kel_write_info_c((dir / kKel).string() + ".info", kSide / 2, kSide, g_slices)) {
        errno = err;
        die((dir / kKel).string() + ".info");
    }
    const std::string attached = nrrd_header("");
    write_volume(dir / kAttached, attached);
    return attached.size();
}

// Removes from dir everything but the volumes: the pieces, their headers and
// info files, and whatever else a cut left beside them.
void clear(const fs::path& dir) {
    static const std::set<std::string> keep = {kRaw, kDetached, kAttached, kKel, std::string(kKel) + ".info"};
    std::vector<fs::path> gone;
    for (const auto& e : fs::directory_iterator(dir))
        if (!keep.count(e.path().filename().string()) && !e.is_directory()) gone.push_back(e.path());
    for (const fs::path& p : gone) fs::remove(p);
}

// kel_cut --batch VOLUME --slices N in dir; returns its CPU time (user and
// system), ends the bench when it fails.
double cut(const fs::path& dir, const char* volume) {
    const std::vector<std::string> argv = {KEL_CUT_PROGRAM, "--batch", volume, "--slices",
                                           std::to_string(g_piece_slices)};
    const bench::ChildRun r = bench::run_child(dir, argv);
    if (r.status != 0) {
        std::fprintf(stderr, "bench_volumes: kel_cut --batch %s failed in %s\n", volume, dir.c_str());
        std::exit(2);
    }
    return r.cpu_seconds;
}

// The medians of one side's runs: wall-clock and CPU seconds.
struct Times {
    double wall = 0, cpu = 0;
};

// Times each side (which returns its CPU seconds) `reps` times, rotating
// which goes first, with the last run's output removed and nothing waiting
// to be written before every run.
std::vector<Times> time_sides(const fs::path& dir, const std::vector<std::function<double()>>& sides, int reps) {
    std::vector<std::vector<double>> wall(sides.size()), cpu(sides.size());
    for (int r = 0; r < reps; ++r) {
        for (size_t k = 0; k < sides.size(); ++k) {
            const size_t side = (k + size_t(r)) % sides.size();
            clear(dir);
            sync();
            const auto t0 = std::chrono::steady_clock::now();
            cpu[side].push_back(sides[side]());
            wall[side].push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        }
    }
    clear(dir);
    std::vector<Times> m;
    for (size_t k = 0; k < sides.size(); ++k) m.push_back({median(wall[k]), median(cpu[k])});
    return m;
}

// The three cuts timed side by side in dir (detached, KEL, attached), and
// the `extra` sides after them.
std::vector<Times> time_cuts(const fs::path& dir, int reps, const std::vector<std::function<double()>>& extra = {}) {
    std::vector<std::function<double()>> sides = {
        [&] { return cut(dir, kDetached); }, [&] { return cut(dir, kKel); }, [&] { return cut(dir, kAttached); }};
    sides.insert(sides.end(), extra.begin(), extra.end());
    return time_sides(dir, sides, reps);
}

// Runs argv in dir; returns its CPU time, ends the bench when it fails.
double must(const fs::path& dir, const std::vector<std::string>& argv) {
    const bench::ChildRun r = bench::run_child(dir, argv);
    if (r.status != 0) {
        std::fprintf(stderr, "bench_volumes: %s failed in %s\n", argv[0].c_str(), dir.c_str());
        std::exit(2);
    }
    return r.cpu_seconds;
}

long long used_bytes(const fs::path& dir) {
    struct statvfs s {};
    if (statvfs(dir.c_str(), &s) != 0) die("statvfs " + dir.string());
    return static_cast<long long>(s.f_blocks - s.f_bfree) * static_cast<long long>(s.f_frsize);
}

// The space in use once it stops changing: XFS frees the blocks of removed
// files in the background, after the sync that wrote their removal, and
// allocates delayed blocks at writeback. Polled every 50 ms for up to 10 s.
long long settled_used_bytes(const fs::path& dir) {
    sync();
    long long last = used_bytes(dir);
    int same = 0;
    for (int i = 0; i < 200 && same < 3; ++i) {
        usleep(50000);
        sync();
        const long long now = used_bytes(dir);
        same = now == last ? same + 1 : 0;
        last = now;
    }
    return last;
}

// The disk space one cut of `volume` adds, in % of the volume's data.
double disk_added(const fs::path& dir, const char* volume) {
    clear(dir);
    const long long before = settled_used_bytes(dir);
    cut(dir, volume);
    const long long added = settled_used_bytes(dir) - before;
    clear(dir);
    return 100.0 * double(added) / double(size_t(g_slices) * kSliceBytes);
}

void on_tmpfs(const fs::path& dir, int mib, int reps) {
    const fs::path t = dir / "tmpfs";
    fs::create_directories(t);
    // Two volumes (the KEL one is a link) and one set of pieces.
    const std::string size = "size=" + std::to_string(3 * mib + 64) + "m";
    if (geteuid() != 0 || mount("tmpfs", t.c_str(), "tmpfs", 0, size.c_str()) != 0) {
        const std::string why = geteuid() != 0 ? "needs root" : "mount of a tmpfs refused";
        missing("tmpfs: NRRD volume (detached header) / KEL volume", why);
        missing("tmpfs: NRRD volume, attached header / detached header", why);
        fs::remove(t);
        return;
    }
    g_mounts.push_back(t);
    g_remove.push_back(t);
    const size_t offset = make_volumes(t);
    const std::vector<Times> m = time_cuts(t, reps);
    std::printf("  tmpfs: NRRD detached %.3f s (CPU %.3f s), KEL %.3f s (CPU %.3f s, %.0f MiB/s), NRRD attached "
                "%.3f s (CPU %.3f s)\n",
                m[0].wall, m[0].cpu, m[1].wall, m[1].cpu, mib / m[1].wall, m[2].wall, m[2].cpu);
    const double ratio = m[0].wall / m[1].wall;
    row("tmpfs: NRRD volume (detached header) / KEL volume", ratio, "", "<= 1.05", ratio <= 1.05);
    row("tmpfs: the same, CPU time", m[0].cpu / m[1].cpu, "", "report", true);
    row("tmpfs: attached header (data at byte " + std::to_string(offset) + ") / detached", m[2].wall / m[0].wall, "",
        "report", true);
    undo();
}

void on_xfs(const fs::path& dir, int reps, int image_mib) {
    const fs::path image = dir / "xfs.img", x = dir / "xfs";
    const std::string why = bench::mount_xfs_reflink(image, x, image_mib);
    if (!why.empty()) {
        missing("XFS reflink: disk the NRRD cut adds, % of the volume", why);
        return;
    }
    g_mounts.push_back(x);
    g_remove.push_back(x);
    g_remove.push_back(image);
    const size_t offset = make_volumes(x);
    const double detached = disk_added(x, kDetached);
    const double attached = disk_added(x, kAttached);
    const double kel = disk_added(x, kKel);
    // The attached cut against a whole copy of its file, synced as the cut
    // syncs its pieces.
    const std::vector<Times> t = time_cuts(x, reps, {[&] {
        return must(x, {"cp", "--reflink=never", kAttached, "copy.vol"}) + must(x, {"sync", "--data", "copy.vol"});
    }});
    const double m[] = {t[0].wall, t[1].wall, t[2].wall, t[3].wall};
    std::printf("  XFS: NRRD detached %.4f s, KEL %.4f s, NRRD attached %.3f s (CPU %.3f s), "
                "cp --reflink=never; sync --data %.3f s\n",
                m[0], m[1], m[2], t[2].cpu, m[3]);
    std::printf("  XFS: disk added by the cut: NRRD detached %.4f %%, KEL %.4f %%, NRRD attached %.2f %%\n", detached,
                kel, attached);
    row("XFS reflink: disk the NRRD cut adds, % of the volume", detached, "%", "<= 1", detached <= 1);
    row("XFS reflink: disk the KEL cut adds, % of the volume", kel, "%", "report", true);
    row("XFS reflink: disk the attached-header cut adds, % of the volume", attached, "%", "report", true);
    row("XFS reflink: NRRD volume (detached header) / KEL volume", m[0] / m[1], "", "report", true);
    row("XFS reflink: attached header (data at byte " + std::to_string(offset) + ") / detached", m[2] / m[0], "",
        "report", true);
    row("XFS reflink: attached header / (cp --reflink=never; sync --data)", m[2] / m[3], "", "report", true);
    undo();
}

}  // namespace

int main(int argc, char** argv) {
    fs::path dir;
    int mib = 2048, reps = 5, image_mib = 0;
    if (!bench::read_options(argc, argv, dir, {{"--mib", &mib}, {"--reps", &reps}, {"--image-mib", &image_mib}}) ||
        mib < 2 || reps < 1) {
        std::fprintf(stderr, "usage: bench_volumes [DIR] [--mib N (>= 2)] [--reps N] [--image-mib N]\n");
        return 2;
    }
    g_slices = int((size_t(mib) << 20) / kSliceBytes);
    mib = int((size_t(g_slices) * kSliceBytes) >> 20);
    // Pieces of about a CD; a small volume still in four pieces or so.
    g_piece_slices = std::min(kPieceSlices, std::max(1, g_slices / 3));
    // Two volumes, one set of pieces copied whole and room for the log.
    if (image_mib < 1) image_mib = std::max(600, 3 * mib + 512);
    if (dir.empty()) {
        char tmpl[] = "/tmp/bench_volumes_XXXXXX";
        if (mkdtemp(tmpl) == nullptr) die("mkdtemp");
        dir = tmpl;
        g_made_dir = dir;
    }
    fs::create_directories(dir);
    std::atexit(undo_all);
    std::printf("bench_volumes: %d MiB uint16 volume of %d slices of %d x %d, %d-slice pieces, %d runs a side\n", mib,
                g_slices, kSide, kSide, g_piece_slices, reps);
    on_tmpfs(dir, mib, reps);
    on_xfs(dir, reps, image_mib);
    std::printf("\n| %-64s | %-12s | %-7s |\n|%s|%s|%s|\n", "measure", "value", "limit", std::string(66, '-').c_str(),
                std::string(14, '-').c_str(), std::string(9, '-').c_str());
    for (const std::string& r : g_rows) std::printf("%s\n", r.c_str());
    return g_status;
}
