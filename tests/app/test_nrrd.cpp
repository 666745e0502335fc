// NRRD headers written by kel_cut --nrrd TYPE: one beside every piece and
// one beside the volume, read by teem's unu, which must find exactly the
// piece's bytes through them, from any working folder and whatever the
// file names hold.
#include <gtest/gtest.h>

#include "app/kel_run.h"
#include "shell.h"

using kel_test::program;
using kel_test::run;
using kel_test::RunResult;
using kel_test::slurp;
namespace fs = std::filesystem;

namespace {

// Debian installs unu as teem-unu.
std::string unu_program() {
    for (const char* name : {"teem-unu", "unu"})
        if (kel_test::have_program(name)) return name;
    return "";
}

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

class NrrdTest : public kel_test::TempDirTest {
protected:
    std::string unu;
    void SetUp() override {
        kel_test::TempDirTest::SetUp();
        unu = unu_program();
    }
    fs::path make_volume(const fs::path& folder, int nx, int ny, int nz, const std::string& name) {
        const RunResult r = run({program("kel_cut_sample"), folder.string(), std::to_string(nx), std::to_string(ny),
                                 std::to_string(nz), name},
                                dir, home);
        EXPECT_EQ(r.exit_status, 0) << r.err;
        return folder / name;
    }
    // unu reads `header` (from the root folder, so only the header's own
    // folder can make its relative data file name work) and saves the data
    // as one NRRD file: the bytes after that file's header must be `data`.
    void expect_unu_reads(const fs::path& header, const std::string& data) {
        SCOPED_TRACE(header.string());
        if (unu.empty()) return;
        const kel_test::ShellResult head = kel_test::shell("cd / && " + unu + " head " + quoted(header));
        EXPECT_EQ(head.exit_status, 0) << head.out;
        EXPECT_EQ(head.out, slurp(header));
        const fs::path out = dir / "unu_out.nrrd";
        const kel_test::ShellResult save =
            kel_test::shell("cd / && " + unu + " save -f nrrd -e raw -i " + quoted(header) + " -o " + quoted(out));
        ASSERT_EQ(save.exit_status, 0) << save.out;
        const std::string saved = slurp(out);
        const size_t end = saved.find("\n\n");
        ASSERT_NE(end, std::string::npos) << saved.substr(0, 400);
        EXPECT_TRUE(saved.substr(end + 2) == data) << "the data unu found differ from the file's bytes";
        fs::remove(out);
    }
};

std::string header_text(const std::string& type, int nx, int ny, int nz, const std::string& data_file) {
    return "NRRD0004\ntype: " + type + "\ndimension: 3\nsizes: " + std::to_string(nx) + " " + std::to_string(ny) +
           " " + std::to_string(nz) + "\nendian: little\nencoding: raw\ndata file: " + data_file + "\n";
}

}  // namespace

TEST_F(NrrdTest, EveryPieceAndTheVolumeGetAHeaderUnuReads) {
    if (unu.empty()) std::cout << "unu (teem-apps) is not installed: headers checked by text only\n";
    const fs::path volume = make_volume(dir, 24, 16, 10, "data.vol");
    const std::string bytes = slurp(volume);
    const size_t slice = 24 * 16 * 4;
    for (const std::string type : {"float", "int", "uint"}) {
        SCOPED_TRACE(type);
        // Each type cut again over the last: kel_cut's own headers are replaced.
        const RunResult r = run(
            {program("kel_cut"), "--batch", volume.string(), "--slices", "4", "--nrrd", type, "--replace"}, dir, home);
        ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
        const int counts[] = {4, 4, 2};
        for (int k = 1; k <= 3; ++k) {
            const std::string piece = "data_000" + std::to_string(k);
            EXPECT_EQ(slurp(dir / (piece + ".nhdr")), header_text(type, 24, 16, counts[k - 1], piece + ".vol"));
            expect_unu_reads(dir / (piece + ".nhdr"), bytes.substr((k - 1) * 4 * slice, counts[k - 1] * slice));
        }
        EXPECT_FALSE(fs::exists(dir / "data_0004.nhdr"));
        EXPECT_EQ(slurp(dir / "data.nhdr"), header_text(type, 24, 16, 10, "data.vol"));
        expect_unu_reads(dir / "data.nhdr", bytes);
    }
}

TEST_F(NrrdTest, NamesWithBlanksPercentOrNoExtension) {
    // A "%" would make readers expect a numbered series: such names go in a
    // one-file list. A volume without an extension has its pieces named
    // after all of it, beside it, and its own header beside it.
    const fs::path folder = dir / "my scans";
    struct Case {
        std::string volume, piece, volume_header;
    };
    const Case cases[] = {
        {"scan one.raw", "scan one_0001", "scan one.nhdr"},
        {"run%d 5%.raw", "run%d 5%_0001", "run%d 5%.nhdr"},
        {"LISTED.raw", "LISTED_0001", "LISTED.nhdr"},
        {"volume", "volume_0001", "volume.nhdr"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.volume);
        const fs::path volume = make_volume(folder, 8, 4, 3, c.volume);
        const RunResult r = run({program("kel_cut"), "--batch", volume.string(), "--nrrd", "int"}, dir, home);
        ASSERT_EQ(r.exit_status, 0) << r.out;
        const fs::path piece_folder = folder;
        const fs::path header = piece_folder / (c.piece + ".nhdr");
        const std::string text = slurp(header);
        const bool listed = c.volume.find('%') != std::string::npos || c.volume.starts_with("LIST");
        EXPECT_NE(text.find(listed ? "data file: LIST 3\n" + c.piece + ".vol\n" : "data file: " + c.piece + ".vol\n"),
                  std::string::npos)
            << text;
        expect_unu_reads(header, slurp(piece_folder / (c.piece + ".vol")));
        expect_unu_reads(folder / c.volume_header, slurp(volume));
    }
}

TEST_F(NrrdTest, ShortVolumeHeadersCountTheSlicesWrittenAndNoneForTheVolume) {
    // The info file promises 10 slices, the file holds 5: pieces of 4 and 1
    // slices, where the cut stops (no empty third piece), and the volume's
    // header is not written for a cut that failed.
    const fs::path volume = make_volume(dir, 8, 4, 5, "data.vol");
    std::ofstream(volume.string() + ".info") << "! KEL_SLAVE VOLUME INFO FILE\nNUM_X = 8\nNUM_Y = 4\nNUM_Z = 10\n";
    const RunResult r = run({program("kel_cut"), "--batch", volume.string(), "--slices", "4", "--nrrd", "float"},
                            dir, home);
    EXPECT_EQ(r.exit_status, 1) << r.out;
    EXPECT_EQ(slurp(dir / "data_0001.nhdr"), header_text("float", 8, 4, 4, "data_0001.vol"));
    EXPECT_EQ(slurp(dir / "data_0002.nhdr"), header_text("float", 8, 4, 1, "data_0002.vol"));
    expect_unu_reads(dir / "data_0002.nhdr", slurp(dir / "data_0002.vol"));
    EXPECT_FALSE(fs::exists(dir / "data_0003.vol"));
    EXPECT_FALSE(fs::exists(dir / "data_0003.vol.info"));
    EXPECT_FALSE(fs::exists(dir / "data_0003.nhdr"));
    EXPECT_FALSE(fs::exists(dir / "data.nhdr"));
}

TEST_F(NrrdTest, HeadersNeverReplaceWhatKelCutDidNotWrite) {
    // The user's own header beside the volume, with their spacings, is kept
    // with a warning; the pieces are cut all the same.
    const fs::path volume = make_volume(dir, 8, 4, 6, "data.vol");
    const std::string users = "NRRD0004\ntype: float\ndimension: 3\nsizes: 8 4 6\nspacings: 0.5 0.5 2\n"
                              "endian: little\nencoding: raw\ndata file: data.vol\n";
    write_text(dir / "data.nhdr", users);
    RunResult r = run({program("kel_cut"), "--batch", volume.string(), "--slices", "3", "--nrrd", "int"}, dir, home);
    EXPECT_EQ(r.exit_status, 0) << r.out;
    EXPECT_NE(r.out.find("WARNING: The NRRD header " + (dir / "data.nhdr").string() +
                         " is not written: that name is a file kel_cut did not write\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(slurp(dir / "data.nhdr"), users);
    EXPECT_EQ(slurp(dir / "data_0002.nhdr"), header_text("int", 8, 4, 3, "data_0002.vol"));

    // A raw volume named scan.nhdr: its header would be the volume itself.
    const fs::path scan = make_volume(dir, 8, 4, 2, "scan.nhdr");
    const std::string bytes = slurp(scan);
    r = run({program("kel_cut"), "--batch", scan.string(), "--nrrd", "float"}, dir, home);
    EXPECT_EQ(r.exit_status, 0) << r.out;
    EXPECT_NE(r.out.find("WARNING: The NRRD header " + scan.string() + " is not written: that name is the volume itself\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(slurp(scan), bytes);
    expect_unu_reads(dir / "scan_0001.nhdr", bytes);

    // A piece's header name taken by a folder or a link: refused before
    // anything is written.
    for (const bool link : {false, true}) {
        SCOPED_TRACE(link ? "link" : "folder");
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.path().filename().string().starts_with("data_")) fs::remove_all(entry.path());
        const fs::path header = dir / "data_0001.nhdr";
        if (link)
            fs::create_symlink(dir / "data.nhdr", header);
        else
            fs::create_directory(header);
        r = run({program("kel_cut"), "--batch", volume.string(), "--slices", "3", "--nrrd", "int"}, dir, home);
        EXPECT_EQ(r.exit_status, 1) << r.out;
        EXPECT_NE(r.out.find("ERROR: " + header.string() + " is " + (link ? "a symbolic link" : "a folder")),
                  std::string::npos)
            << r.out;
        EXPECT_FALSE(fs::exists(dir / "data_0001.vol"));
        EXPECT_EQ(slurp(dir / "data.nhdr"), users);
    }
}

TEST_F(NrrdTest, BadCommandLines) {
    const fs::path volume = make_volume(dir, 2, 2, 3, "data.vol");
    // A header names its data file, and readers drop trailing blanks.
    const fs::path blank_ended = make_volume(dir, 2, 2, 3, "data.vol ");
    const std::vector<std::vector<std::string>> cases = {
        {"--batch", blank_ended.string(), "--nrrd", "float"},
        {"--batch", volume.string(), "--nrrd", "double"},
        {"--batch", volume.string(), "--nrrd", "FLOAT"},
        {"--batch", volume.string(), "--nrrd"},
        {"--nrrd", "float"},
    };
    for (const auto& args : cases) {
        std::vector<std::string> full = {program("kel_cut")};
        full.insert(full.end(), args.begin(), args.end());
        SCOPED_TRACE(args.back());
        const RunResult r = run(full, dir, home);
        EXPECT_EQ(r.exit_status, 2);
        EXPECT_NE(r.err.find("--nrrd"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(dir / "data_0001.vol"));
    }
}
