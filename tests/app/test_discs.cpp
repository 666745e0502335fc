// Pieces that fit their disc: a piece cut for a medium, with its info file
// and NRRD header, must fit the medium's sectors in an ISO 9660 image with
// Joliet and Rock Ridge, as `xorriso -as mkisofs -print-size` sizes it.
// The pieces are sparse, so no gigabytes are written: the cut runs on an
// XFS image, where the kernel shares the volume's blocks (and holes).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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
            text(header, kel_nrrd_lines(piece.string(), 512, 1, slices, status));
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
