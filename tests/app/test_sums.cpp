// kel_cut --checksums (and the window option +SUMS): NAME.sha256 beside the
// pieces NAME_NNNN.vol, which sha256sum -c accepts after the cut and rejects once a byte
// of a piece has changed; a cut that fails (a write error, a short volume,
// a full disk, even at the manifest itself) or is interrupted leaves none.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "app/kel.h"
#include "support/kel_run.h"
#include "support/scratch_fs.h"
#include "support/shell.h"

using kel_test::program;
using kel_test::run;
using kel_test::RunResult;
using kel_test::slurp;
namespace fs = std::filesystem;

namespace {

class SumsTest : public kel_test::TempDirTest {
protected:
    kel_test::ScratchFs disk;
    fs::path mounted;
    void TearDown() override {
        unsetenv("KEL_FAULT_WRITE_AT");
        disk.unmount();
        kel_test::TempDirTest::TearDown();
    }
    fs::path make_volume(const fs::path& folder, int nx, int ny, int nz, const std::string& name = "data.vol") {
        return kel_test::make_sample(folder, nx, ny, nz, name, home);
    }
    RunResult cut(const fs::path& volume, std::vector<std::string> more, const std::string& name = "kel_cut") {
        std::vector<std::string> args = {program(name), "--batch", volume.string()};
        args.insert(args.end(), more.begin(), more.end());
        return run(args, dir, home);
    }
    kel_test::ShellResult check(const fs::path& folder, const std::string& manifest = "data.sha256") {
        return kel_test::shell("cd '" + folder.string() + "' && sha256sum -c '" + manifest + "'");
    }
    // No manifest, and no temporary file of one, in `folder`.
    void expect_no_manifest(const fs::path& folder) {
        for (const auto& e : fs::directory_iterator(folder)) {
            EXPECT_FALSE(e.path().filename().string().ends_with(".sha256")) << e.path();
            EXPECT_EQ(e.path().filename().string().find(".sha256."), std::string::npos) << e.path();
            EXPECT_FALSE(e.path().filename().string().starts_with(".kel_cut.save.")) << e.path();
        }
    }
    // A tmpfs of `pages` 4 KiB pages on dir/disk, or the reason there is none.
    std::string mount_tmpfs(long pages) {
        const std::string why = disk.mount_tmpfs(dir / "disk", pages * 4);
        if (why.empty()) mounted = dir / "disk";
        return why;
    }
};



TEST_F(SumsTest, ManifestVerifiesAndCatchesAChangedByte) {
    // A folder and names sha256sum must escape, cut from another folder:
    // the names are relative to the manifest.
    const fs::path folder = dir / "my scans";
    const fs::path volume = make_volume(folder, 24, 16, 10, "a\\b c.raw");
    const RunResult r = cut(volume, {"--slices", "4", "--nrrd", "float", "--checksums"});
    ASSERT_EQ(r.exit_status, 0) << r.out;
    EXPECT_NE(r.out.find("INFO: Checksums written to " + (folder / "a\\b c.sha256").string() + "\n"),
              std::string::npos)
        << r.out;
    // The pieces themselves are intact on this copy path.
    const std::string bytes = slurp(volume);
    EXPECT_TRUE(slurp(folder / "a\\b c_0001.vol") + slurp(folder / "a\\b c_0002.vol") +
                    slurp(folder / "a\\b c_0003.vol") ==
                bytes);

    // One line per piece, info file and header, in the order written.
    const std::string manifest = slurp(folder / "a\\b c.sha256");
    std::vector<std::string> names;
    std::istringstream lines(manifest);
    for (std::string line; std::getline(lines, line);) {
        ASSERT_GE(line.size(), 67u) << line;
        EXPECT_EQ(line.substr(0, 1), "\\") << "a name with a backslash is marked";
        EXPECT_EQ(line.substr(65, 2), "  ") << line;
        names.push_back(line.substr(67));
    }
    const std::vector<std::string> want = {
        "a\\\\b c_0001.vol", "a\\\\b c_0001.vol.info", "a\\\\b c_0001.nhdr",
        "a\\\\b c_0002.vol", "a\\\\b c_0002.vol.info", "a\\\\b c_0002.nhdr",
        "a\\\\b c_0003.vol", "a\\\\b c_0003.vol.info", "a\\\\b c_0003.nhdr"};
    EXPECT_EQ(names, want);

    const kel_test::ShellResult ok = check(folder, "a\\b c.sha256");
    EXPECT_EQ(ok.exit_status, 0) << ok.out;
    EXPECT_EQ(ok.out.find("FAILED"), std::string::npos) << ok.out;

    {
        std::fstream piece(folder / "a\\b c_0002.vol", std::ios::in | std::ios::out | std::ios::binary);
        piece.seekp(1000);
        piece.put('\x5a');
    }
    const kel_test::ShellResult bad = check(folder, "a\\b c.sha256");
    EXPECT_NE(bad.exit_status, 0);
    EXPECT_NE(bad.out.find("a\\b c_0002.vol: FAILED\n"), std::string::npos) << bad.out;
    EXPECT_NE(bad.out.find("a\\b c_0003.vol: OK\n"), std::string::npos) << bad.out;
}

TEST_F(SumsTest, WindowOptionSpellingsAndNoManifestWithout) {
    const fs::path volume = make_volume(dir, 8, 4, 5);
    const RunResult plain = cut(volume, {"--slices", "2"});
    ASSERT_EQ(plain.exit_status, 0) << plain.out;
    expect_no_manifest(dir);
    for (const std::string option : {"+SUMS", "+sums"}) {
        SCOPED_TRACE(option);
        const RunResult r = cut(volume, {"--slices", "2", option, "--replace"});
        ASSERT_EQ(r.exit_status, 0) << r.out;
        const std::string manifest = slurp(dir / "data.sha256");
        EXPECT_EQ(std::count(manifest.begin(), manifest.end(), '\n'), 6) << manifest;
        EXPECT_EQ(check(dir).exit_status, 0) << check(dir).out;
    }
}

TEST_F(SumsTest, FailedCutsLeaveNoManifest) {
    struct Case {
        const char* what;
        int nz_in_file;       // slices the volume file holds (its info file says 8)
        const char* fail_write;  // KEL_FAULT_WRITE_AT of kel_cut_faults, or null
    };
    const Case cases[] = {
        {"a write error in the second piece", 8, "704"},  // within slice 6 of 128 bytes
        {"a short volume", 6, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = dir / c.what;
        const fs::path volume = make_volume(folder, 8, 4, c.nz_in_file);
        ASSERT_EQ(kel_write_info_c(volume.string() + ".info", 8, 4, 8), 0);
        // Another volume's manifest in the folder is not the cut's: it stays.
        std::ofstream(folder / "other.sha256") << "kept\n";
        if (c.fail_write != nullptr) setenv("KEL_FAULT_WRITE_AT", c.fail_write, 1);
        const RunResult r = cut(volume, {"--slices", "4", "--checksums"}, c.fail_write != nullptr ? "kel_cut_faults" : "kel_cut");
        unsetenv("KEL_FAULT_WRITE_AT");
        EXPECT_EQ(r.exit_status, 1) << r.out;
        EXPECT_EQ(r.out.find("Checksums written"), std::string::npos) << r.out;
        EXPECT_EQ(slurp(folder / "other.sha256"), "kept\n");
        fs::remove(folder / "other.sha256");
        expect_no_manifest(folder);
    }
}

TEST_F(SumsTest, FullDiskLeavesNoManifest) {
    // Slices of one 4 KiB page: the volume (8 pages) and its info file take
    // 9 pages, the cut's lock file 1, the two pieces and their info files 10
    // more. With 20 pages the disk fills at the manifest itself, with 13
    // during the first piece.
    for (const long pages : {20L, 13L}) {
        SCOPED_TRACE(pages);
        const std::string why = mount_tmpfs(pages);
        if (!why.empty()) GTEST_SKIP() << why;
        const fs::path volume = make_volume(mounted, 32, 32, 8);
        const RunResult r = cut(volume, {"--slices", "4", "--checksums"});
        EXPECT_EQ(r.exit_status, 1) << r.out;
        if (pages == 20) {
            EXPECT_TRUE(fs::exists(mounted / "data_0002.vol.info")) << "the pieces fitted";
            EXPECT_NE(r.out.find("ERROR: Problem outputting checksum file " + (mounted / "data.sha256").string()),
                      std::string::npos)
                << r.out;
        } else {
            EXPECT_NE(r.out.find("ERROR: Cut ended, writing " + (mounted / "data_0001.vol").string() + " failed"),
                      std::string::npos)
                << r.out;
        }
        expect_no_manifest(mounted);
        disk.unmount();
        mounted.clear();
    }
}

TEST_F(SumsTest, InterruptedCutLeavesNoManifest) {
    // The cut is held inside its third piece (after five slices), where
    // SIGINT reaches it.
    const fs::path volume = make_volume(dir, 8, 4, 8, "data.vol");
    kel_test::HeldRun held({"--batch", volume.string(), "--slices", "2", "--checksums"}, dir, home, 5 * 8 * 4 * 4);
    ASSERT_TRUE(held.wait_for(dir / "data_0003.vol")) << held.output();
    kill(held.pid, SIGINT);
    EXPECT_EQ(held.wait(), 130) << held.output();
    EXPECT_TRUE(fs::exists(dir / "data_0002.vol.info"));
    EXPECT_FALSE(fs::exists(dir / "data_0003.vol"));
    expect_no_manifest(dir);
}

TEST_F(SumsTest, TwoVolumesInOneFolderKeepTheirManifests) {
    // scan.vol and head.raw cut into one folder, and a volume without an
    // extension: each set has its own manifest, which sha256sum -c accepts.
    const fs::path scan = make_volume(dir, 8, 4, 5, "scan.vol");
    const fs::path head = make_volume(dir, 4, 4, 3, "head.raw");
    const fs::path bare = make_volume(dir, 4, 2, 4, "bare");
    for (const fs::path& v : {scan, head, bare}) {
        const RunResult r = cut(v, {"--slices", "2", "--checksums"});
        ASSERT_EQ(r.exit_status, 0) << r.out;
    }
    for (const std::string m : {"scan.sha256", "head.sha256", "bare.sha256"}) {
        SCOPED_TRACE(m);
        const kel_test::ShellResult ok = check(dir, m);
        EXPECT_EQ(ok.exit_status, 0) << ok.out;
        EXPECT_EQ(ok.out.find("FAILED"), std::string::npos) << ok.out;
    }
    EXPECT_NE(slurp(dir / "scan.sha256").find("scan_0003.vol\n"), std::string::npos);
    EXPECT_NE(slurp(dir / "head.sha256").find("head_0002.vol\n"), std::string::npos);
    EXPECT_NE(slurp(dir / "bare.sha256").find("bare_0002.vol\n"), std::string::npos);
    EXPECT_EQ(slurp(dir / "scan.sha256").find("head_"), std::string::npos);
}

// The manifest reader beside its writer takes what sha256sum writes, plain
// and tagged (--tag), a binary mark, escaped names and CR LF line ends; a
// line of anything else is named by its number.
TEST_F(SumsTest, TheManifestReaderTakesWhatSha256sumWrites) {
    write_text(dir / "a b", "x");
    write_text(dir / "back\\slash", "y");
    const kel_test::ShellResult plain = kel_test::shell("cd '" + dir.string() + "' && sha256sum -b 'a b' 'back\\slash'");
    const kel_test::ShellResult tagged = kel_test::shell("cd '" + dir.string() + "' && sha256sum --tag 'a b'");
    ASSERT_EQ(plain.exit_status, 0) << plain.out;
    ASSERT_EQ(tagged.exit_status, 0) << tagged.out;
    const std::string x = "2d711642b726b04401627ca9fbac32f5c8530fb1903cc4db02258717921a4881";
    const std::string y = "a1fce4363854ff888cff4b8e7875d600c2682390412a8cf79b37d0b11148b0fa";
    std::string crlf;
    for (const char c : plain.out) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    for (const std::string& text : {plain.out, crlf}) {
        std::string why;
        const auto sums = kel_manifest_read(text, why);
        EXPECT_EQ(why, "");
        EXPECT_EQ(sums, (std::map<std::string, std::string>{{"a b", x}, {"back\\slash", y}})) << text;
    }
    std::string why;
    EXPECT_EQ(kel_manifest_read(tagged.out, why), (std::map<std::string, std::string>{{"a b", x}})) << tagged.out;
    std::string upper = x;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(kel_manifest_read(upper + "  n\n", why), (std::map<std::string, std::string>{{"n", x}}));
    EXPECT_TRUE(kel_manifest_read(x + "  n\n\n" + x.substr(1) + "  m\n", why).empty());
    EXPECT_EQ(why, "line 3 is no checksum line");
}

}  // namespace
