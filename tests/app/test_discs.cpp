// Pieces that fit their disc: a piece cut for a medium, with its info file
// and NRRD header, must fit the medium's sectors in an ISO 9660 image with
// Joliet and Rock Ridge, as `xorriso -as mkisofs -print-size` sizes it.
// The pieces are sparse, so no gigabytes are written: the cut runs on an
// XFS image, where the kernel shares the volume's blocks (and holes).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/kel.h"
#include "io/io.h"
#include "support/kel_run.h"
#include "support/scratch_fs.h"
#include "support/shell.h"

using kel_test::program;
using kel_test::run;
using kel_test::RunResult;
namespace fs = std::filesystem;

namespace {

std::string quoted(const fs::path& p) {
    std::string q = "'";
    for (char c : p.string()) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Sectors of the ISO image of `files` (placed in its root), or -1 with the
// tool's words in `why`.
long long image_sectors(const std::vector<fs::path>& files, std::string& why) {
    std::string cmd = "xorriso -as mkisofs -print-size -iso-level 3 -R -J";
    for (const fs::path& f : files) cmd += " " + quoted(f);
    const kel_test::ShellResult r = kel_test::shell(cmd + " 2>/dev/null");
    const size_t end = r.out.find_last_not_of("\n ");
    const size_t start = end == std::string::npos ? std::string::npos : r.out.find_last_of('\n', end);
    const std::string last = end == std::string::npos ? "" : r.out.substr(start + 1, end - start);
    char* stop = nullptr;
    const long long n = std::strtoll(last.c_str(), &stop, 10);
    if (r.exit_status != 0 || last.empty() || *stop != '\0') {
        why = kel_test::shell(cmd).out;
        return -1;
    }
    return n;
}

// xorriso is installed by the test set-up: its absence fails on the build
// machines (CI set) and skips elsewhere.
std::string xorriso_missing() {
    if (kel_test::have_program("xorriso")) return "";
    return "xorriso is not installed (scripts/setup.sh --test installs it)";
}

const KelMedium& medium(std::string_view name) {
    for (const KelMedium& m : KEL_MEDIA)
        if (m.name == name) return m;
    ADD_FAILURE() << "no medium " << name;
    return KEL_MEDIA[0];
}

class Discs : public kel_test::TempDirTest {
protected:
    void SetUp() override {
        kel_test::TempDirTest::SetUp();
        const std::string missing = xorriso_missing();
        if (!missing.empty()) {
            if (std::getenv("CI") != nullptr) FAIL() << missing;
            GTEST_SKIP() << missing;
        }
    }
    // A sparse file of `bytes`.
    static void sparse(const fs::path& p, int64_t bytes) {
        std::ofstream(p).close();
        fs::resize_file(p, static_cast<uintmax_t>(bytes));
    }
    static void text(const fs::path& p, const std::vector<std::string>& lines) {
        std::ofstream out(p, std::ios::binary);
        for (const std::string& l : lines) out << l << '\n';
    }
};

// Every disc's number, as a piece of exactly that many bytes (the most a cut
// can give it) with the info file and header kel_cut writes for it, under
// the shortest and the longest names the program makes (255 bytes: blanks
// and UTF-8 included): it fits the disc, and a piece one sector larger
// than the disc's number allows would not.
TEST_F(Discs, EachDiscsNumberFitsItsSectorsWithTheLongestNames) {
    KEL_DB_OUTPUT.NRRD_TYPE = "float";
    std::string long_stem;
    while (long_stem.size() + 5 <= 255 - std::string("_0001.vol.info").size()) long_stem += "\xe6\x97\xa5 a";
    for (const std::string& stem : {std::string("data"), long_stem}) {
        for (const KelMedium& m : KEL_MEDIA) {
            if (m.sectors == 0) continue;
            SCOPED_TRACE(std::string(m.name) + ", name of " + std::to_string(stem.size() + 14) + " bytes");
            const fs::path folder = dir / std::string(m.name);
            fs::create_directories(folder);
            const fs::path piece = folder / (stem + "_0001.vol");
            const fs::path info = piece.string() + ".info", header = folder / (stem + "_0001.nhdr");
            ASSERT_LE(info.filename().string().size(), 255u);
            int32_t status = ST_GOOD_STATUS;
            const int32_t slices = static_cast<int32_t>(std::min<int64_t>(m.bytes / 2048, 2147483647));
            text(info, kel_info_lines(512, 1, slices));
            text(header, kel_nrrd_lines(piece.string(), kel_kel_volume(piece.string(), 512, 1, slices), slices, status));
            ASSERT_EQ(status, ST_GOOD_STATUS);
            std::string why;
            sparse(piece, m.bytes);
            const long long fits = image_sectors({piece, info, header}, why);
            ASSERT_GT(fits, 0) << why;
            EXPECT_LE(fits, m.sectors) << m.bytes << " bytes";
            sparse(piece, kel_disc_bytes(m.sectors) + KEL_DISC_SECTOR_BYTES);
            EXPECT_GT(image_sectors({piece, info, header}, why), m.sectors) << "one sector more still fits";
            fs::remove_all(folder);
        }
    }
    KEL_DB_OUTPUT.NRRD_TYPE = "";
}

// Volumes cut for CD, CD700 and DVD with slices that make the first piece
// as large as the medium allows: 512 x 512 (CD: exactly 650 Mbyte) and the
// slices with which the raw capacities overflowed (CD700 512 x 512, DVD
// 512 x 448). The first piece, its info file and its header fit the disc;
// one slice more would have passed the medium's number. (Slices that
// divide a number exactly are not whole file-system blocks, so their
// pieces would really be written; the test above sizes that case.)
TEST_F(Discs, PiecesCutForADiscFitItWithTheirInfoFileAndHeader) {
    kel_test::ScratchFs scratch;
    const fs::path x = dir / "x";
    const std::string why_not = scratch.mount_xfs(dir / "xfs.img", x, 400);
    if (!why_not.empty()) GTEST_SKIP() << why_not << " (sparse pieces of gigabytes need shared blocks)";
    struct Case {
        const char* medium;
        int nx, ny;
    };
    const Case cases[] = {{"CD", 512, 512}, {"CD700", 512, 512}, {"DVD", 512, 448}};
    for (const Case& c : cases) {
        const KelMedium& m = medium(c.medium);
        SCOPED_TRACE(std::string(c.medium) + " " + std::to_string(c.nx) + " x " + std::to_string(c.ny));
        const int64_t slice = int64_t{c.nx} * c.ny * 4;
        const int64_t fit = m.bytes / slice;
        // One slice more than fits: two pieces, the first full.
        const fs::path folder = x / "scan 1";
        fs::create_directories(folder);
        const fs::path volume = folder / "scan of my head.raw";
        ASSERT_EQ(kel_write_info_c(volume.string() + ".info", c.nx, c.ny, static_cast<int32_t>(fit + 1)), 0);
        sparse(volume, (fit + 1) * slice);
        sync();
        const long long used = scratch.used_bytes();
        const RunResult r = run({program("kel_cut"), "--batch", volume.string(), "--slices", c.medium, "--nrrd", "uint"},
                                dir, home);
        ASSERT_EQ(r.exit_status, 0) << r.out;
        sync();
        EXPECT_LT(scratch.used_bytes() - used, 64ll << 20) << "bytes the cut added: the pieces share the volume's holes";
        const fs::path piece = folder / "scan of my head_0001.vol";
        ASSERT_EQ(static_cast<int64_t>(fs::file_size(piece)), fit * slice);
        EXPECT_GT((fit + 1) * slice, m.bytes) << "one slice more would pass the medium's number";
        std::string why;
        const long long sectors =
            image_sectors({piece, piece.string() + ".info", folder / "scan of my head_0001.nhdr"}, why);
        ASSERT_GT(sectors, 0) << why;
        EXPECT_LE(sectors, m.sectors);
        fs::remove_all(folder);
    }
}

}  // namespace

namespace {

// The names of the root folder of an ISO image as its Joliet tree holds
// them (what Windows reads): the supplementary volume descriptor with a
// UCS-2 escape, its root directory's records, names in UTF-16 big-endian
// without the ";1" version. Empty when the image has no Joliet tree.
std::vector<std::string> joliet_names(const fs::path& image) {
    std::ifstream in(image, std::ios::binary);
    auto sector = [&](uint32_t lba) {
        std::string s(2048, '\0');
        in.seekg(static_cast<std::streamoff>(lba) * 2048);
        in.read(s.data(), 2048);
        return s;
    };
    auto u32 = [](const std::string& s, size_t at) {
        return static_cast<uint32_t>(static_cast<unsigned char>(s[at])) |
               static_cast<uint32_t>(static_cast<unsigned char>(s[at + 1])) << 8 |
               static_cast<uint32_t>(static_cast<unsigned char>(s[at + 2])) << 16 |
               static_cast<uint32_t>(static_cast<unsigned char>(s[at + 3])) << 24;
    };
    std::vector<std::string> names;
    for (uint32_t lba = 16; lba < 32; ++lba) {
        const std::string d = sector(lba);
        if (static_cast<unsigned char>(d[0]) == 255) break;
        if (d[0] != 2 || d.substr(1, 5) != "CD001" || d[88] != '%' || d[89] != '/') continue;
        const uint32_t extent = u32(d, 156 + 2), length = u32(d, 156 + 10);
        for (uint32_t off = 0; off < length; off += 2048) {
            const std::string dir = sector(extent + off / 2048);
            for (size_t at = 0; at < 2048 && dir[at] != 0;) {
                const size_t len = static_cast<unsigned char>(dir[at]);
                const size_t name_len = static_cast<unsigned char>(dir[at + 32]);
                std::string name;
                for (size_t i = 0; i + 1 < name_len; i += 2) {
                    // Basic plane only: the names here are ASCII.
                    const unsigned c = static_cast<unsigned char>(dir[at + 33 + i]) << 8 |
                                       static_cast<unsigned char>(dir[at + 34 + i]);
                    name += c < 0x80 ? static_cast<char>(c) : '?';
                }
                if (name_len > 1) names.push_back(name.ends_with(";1") ? name.substr(0, name.size() - 2) : name);
                at += len;
            }
        }
        break;
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// The disc recipe keeps every name of a set whole in the Joliet names that
// Windows reads; a volume name too long for them is said before the cut,
// with the longest that fits, when the pieces are cut for a disc.
TEST_F(Discs, NamesSurviveTheDiscOrAreWarnedOf) {
    const std::string base = "mouse_femur_A12_microCT_2026-12-01_voxel10um_recon_full";  // 55 characters
    kel_test::make_sample(dir, 8, 4, 6, base + ".vol", home);
    RunResult r = run({program("kel_cut"), "--batch", base + ".vol", "--slices", "CD/2", "--nrrd", "int",
                       "--checksums"},
                      dir, home);
    ASSERT_EQ(r.exit_status, 0) << r.out;
    EXPECT_NE(r.out.find("INFO: The name " + base + "_0001.vol.info has 69 characters: make the disc with\n"
                         "      xorriso's -joliet-long"),
              std::string::npos)
        << r.out;
    fs::create_directory(dir / "disc");
    std::vector<std::string> want;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().starts_with(base + "_") || e.path().extension() == ".sha256") {
            fs::copy_file(e.path(), dir / "disc" / e.path().filename());
            want.push_back(e.path().filename().string());
        }
    std::sort(want.begin(), want.end());
    ASSERT_EQ(want.size(), 2u * 3 + 1);
    const kel_test::ShellResult made = kel_test::shell("xorriso -as mkisofs -iso-level 3 -R -J -joliet-long -o " +
                                                       quoted(dir / "disc.iso") + " " + quoted(dir / "disc"));
    ASSERT_EQ(made.exit_status, 0) << made.out;
    EXPECT_EQ(joliet_names(dir / "disc.iso"), want);
    // Without -joliet-long the names lose their ends: what the INFO line is for.
    ASSERT_EQ(kel_test::shell("xorriso -as mkisofs -iso-level 3 -R -J -o " + quoted(dir / "short.iso") + " " +
                              quoted(dir / "disc"))
                  .exit_status,
              0);
    EXPECT_NE(joliet_names(dir / "short.iso"), want);

    // 97 characters: too long even with -joliet-long; said before the cut.
    const std::string longer = base + "_" + std::string(41, 'x');
    kel_test::make_sample(dir, 8, 4, 6, longer + ".vol", home);
    r = run({program("kel_cut"), "--batch", longer + ".vol", "--slices", "CD"}, dir, home);
    ASSERT_EQ(r.exit_status, 0) << r.out;
    const size_t warned = r.out.find("WARNING: The name " + longer + "_0001.vol.info has 111 characters:\n");
    EXPECT_NE(warned, std::string::npos) << r.out;
    EXPECT_NE(r.out.find("         A volume name of at most 89 characters fits, extension aside.\n"), std::string::npos)
        << r.out;
    EXPECT_LT(warned, r.out.find("INFO: Writing")) << "before the cut";
    // A number of slices names no disc: nothing to say.
    r = run({program("kel_cut"), "--batch", longer + ".vol", "--slices", "3", "--replace"}, dir, home);
    EXPECT_EQ(r.out.find("Joliet"), std::string::npos) << r.out;
}

