// NRRD headers written by kel_cut --nrrd TYPE: one beside every piece and
// one beside the volume, read by teem's unu, which must find exactly the
// piece's bytes through them, from any working folder and whatever the
// file names hold.
#include <gtest/gtest.h>

#include "support/kel_run.h"
#include "support/shell.h"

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

// VTK's NRRD reader (as volume viewers use it) reads `header`; every value
// it gives must be the 32-bit integer the raw file holds there.
constexpr const char* kVtkCheck = R"(import struct, sys
from vtkmodules.vtkIOImage import vtkNrrdReader
r = vtkNrrdReader()
r.SetFileName(sys.argv[1])
r.Update()
s = r.GetOutput().GetPointData().GetScalars()
raw = open(sys.argv[2], 'rb').read()
want = struct.unpack('<%di' % (len(raw) // 4), raw)
got = [] if s is None else [int(s.GetValue(i)) for i in range(s.GetNumberOfValues())]
if len(got) != len(want):
    print('VTK read %d values, the file holds %d' % (len(got), len(want)))
    sys.exit(1)
for i, (g, w) in enumerate(zip(got, want)):
    if g != w:
        print('value %d: VTK read %d, the file holds %d' % (i, g, w))
        sys.exit(1)
print('equal')
)";

class NrrdTest : public kel_test::TempDirTest {
protected:
    std::string unu;
    std::string vtk_check;  // why VTK's reader is not used, or ""
    fs::path vtk_script;
    void SetUp() override {
        kel_test::TempDirTest::SetUp();
        unu = unu_program();
        vtk_script = dir / "vtk_check.py";
        write_text(vtk_script, kVtkCheck);
        if (kel_test::shell("/usr/bin/python3 -c 'import vtkmodules.vtkIOImage' 2>&1").exit_status != 0)
            vtk_check = "not installed (python3-vtk9): headers checked by unu only";
    }
    // VTK's reader, from the root folder, in bounded time and memory (a name
    // it takes for a pattern can make it read without end).
    void expect_vtk_reads(const fs::path& header, const fs::path& raw) {
        SCOPED_TRACE("VTK: " + header.string());
        if (!vtk_check.empty()) return;
        const kel_test::ShellResult r = kel_test::shell("cd / && ulimit -v 4000000 && timeout 60 /usr/bin/python3 " +
                                                        quoted(vtk_script) + " " + quoted(header) + " " +
                                                        quoted(raw) + " 2>&1");
        EXPECT_EQ(r.out, "equal\n") << "exit status " << r.exit_status;
    }
    fs::path make_volume(const fs::path& folder, int nx, int ny, int nz, const std::string& name) {
        return kel_test::make_sample(folder, nx, ny, nz, name, home);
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

// A header's text without the set's record (its "kel_...:=" key/value lines).
std::string header_fields(const fs::path& header) {
    std::istringstream in(slurp(header));
    std::string line, kept;
    while (std::getline(in, line))
        if (!line.starts_with("kel_")) kept += line + "\n";
    return kept;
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
            EXPECT_EQ(header_fields(dir / (piece + ".nhdr")), header_text(type, 24, 16, counts[k - 1], piece + ".vol"));
            expect_unu_reads(dir / (piece + ".nhdr"), bytes.substr((k - 1) * 4 * slice, counts[k - 1] * slice));
        }
        // Each piece's header says where it stands in the set.
        const std::string second = slurp(dir / "data_0002.nhdr");
        for (const char* record : {"\nkel_piece:=2 of 3\n", "\nkel_slices:=5 to 8\n", "\nkel_volume_slices:=10\n",
                                   "\nkel_volume_bytes:=15360\n"})
            EXPECT_NE(second.find(record), std::string::npos) << record << second;
        const size_t id = second.find("\nkel_set_id:=");
        ASSERT_NE(id, std::string::npos);
        EXPECT_NE(slurp(dir / "data_0003.nhdr").find(second.substr(id, 14 + 32)), std::string::npos);
        EXPECT_FALSE(fs::exists(dir / "data_0004.nhdr"));
        EXPECT_EQ(slurp(dir / "data.nhdr"), header_text(type, 24, 16, 10, "data.vol"));
        expect_unu_reads(dir / "data.nhdr", bytes);
    }
}

// Names header readers would not take literally on the "data file:" line:
// blanks (three of them make VTK's reader take the name for a file-name
// pattern), "%", a leading LIST or SKIPLIST, a leading blank (which the
// field drops), UTF-8. Each volume is cut by its relative name from its
// folder; teem's unu and VTK's NRRD reader must both find every value of
// every piece and of the volume through the headers.
TEST_F(NrrdTest, NamesReadersWouldMisreadGoInAList) {
    if (!vtk_check.empty()) std::cout << "VTK's NRRD reader: " << vtk_check << "\n";
    const fs::path folder = dir / "my scans";
    struct Case {
        std::string volume, piece, volume_header;
        bool listed;
    };
    const Case cases[] = {
        {"scan one.raw", "scan one_0001", "scan one.nhdr", true},
        {"scan of my head.raw", "scan of my head_0001", "scan of my head.nhdr", true},
        {"CT 2024 1 15.raw", "CT 2024 1 15_0001", "CT 2024 1 15.nhdr", true},
        {"run%d 5%.raw", "run%d 5%_0001", "run%d 5%.nhdr", true},
        {"LISTED.raw", "LISTED_0001", "LISTED.nhdr", true},
        {"SKIPLIST.raw", "SKIPLIST_0001", "SKIPLIST.nhdr", true},
        {" lead.raw", " lead_0001", " lead.nhdr", true},
        {"\u65e5\u672c \u8a9e.raw", "\u65e5\u672c \u8a9e_0001", "\u65e5\u672c \u8a9e.nhdr", true},
        {"caf\u00e9.raw", "caf\u00e9_0001", "caf\u00e9.nhdr", false},
        {"volume", "volume_0001", "volume.nhdr", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("[" + c.volume + "]");
        const fs::path volume = make_volume(folder, 8, 4, 3, c.volume);
        const RunResult r = run({program("kel_cut"), "--batch", c.volume, "--nrrd", "int"}, folder, home);
        ASSERT_EQ(r.exit_status, 0) << r.out;
        const fs::path header = folder / (c.piece + ".nhdr");
        const std::string text = slurp(header);
        EXPECT_NE(text.find(c.listed ? "data file: LIST 3\n" + c.piece + ".vol\n" : "data file: " + c.piece + ".vol\n"),
                  std::string::npos)
            << text;
        expect_unu_reads(header, slurp(folder / (c.piece + ".vol")));
        expect_unu_reads(folder / c.volume_header, slurp(volume));
        expect_vtk_reads(header, folder / (c.piece + ".vol"));
        expect_vtk_reads(folder / c.volume_header, volume);
    }
}

TEST_F(NrrdTest, ShortVolumeHeadersCountTheSlicesWrittenAndNoneForTheVolume) {
    // The info file promises 10 slices, the file holds 5: pieces of 4 and 1
    // slices, where the cut stops (no empty third piece), and the volume's
    // header is not written for a cut that failed.
    const fs::path volume = make_volume(dir, 8, 4, 5, "data.vol");
    ASSERT_EQ(kel_write_info_c(volume.string() + ".info", 8, 4, 10), 0);
    const RunResult r = run({program("kel_cut"), "--batch", volume.string(), "--slices", "4", "--nrrd", "float"},
                            dir, home);
    EXPECT_EQ(r.exit_status, 1) << r.out;
    EXPECT_EQ(header_fields(dir / "data_0001.nhdr"), header_text("float", 8, 4, 4, "data_0001.vol"));
    EXPECT_EQ(header_fields(dir / "data_0002.nhdr"), header_text("float", 8, 4, 1, "data_0002.vol"));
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
    EXPECT_EQ(header_fields(dir / "data_0002.nhdr"), header_text("int", 8, 4, 3, "data_0002.vol"));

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
