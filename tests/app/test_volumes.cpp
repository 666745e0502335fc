// Volumes described by a NRRD or MetaImage header: cut headless into raw
// pieces with headers of the volume's own kind, each read back by other
// people's readers (teem's unu, VTK, ITK) as the slices of the volume with
// the origin of its first slice; headers that cannot be cut by slices are
// refused naming the field; the pieces join back into the volume's bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "support/kel_run.h"
#include "support/volume_readers.h"

using kel_test::program;
using kel_test::run;
using kel_test::RunResult;
using kel_test::slurp;
namespace fs = std::filesystem;

namespace {

constexpr int kNx = 12, kNy = 10, kNz = 7;  // VTK takes a first axis of 9 or fewer for components

// A volume of one value type: its values' bytes in the file's order.
struct VolumeKind {
    const char* name;       // for the test's messages
    const char* file;       // the header the user chooses
    const char* nrrd_type;  // NRRD's type name, or nullptr for a MetaImage volume
    const char* met_type;   // MetaImage's ElementType
    int bytes;              // bytes per value
    bool real, is_signed, big;
    bool attached;          // NRRD: the data follow the header in the one file
    bool geometry;          // spacing 0.5 0.5 2 and origin 10 20 30 stated
};

// The value at x, y, z, chosen so that slices differ and the 16-bit
// volume's values pass 32767 (its sign bit must not be taken for one).
double value_at(const VolumeKind& k, int x, int y, int z) {
    if (k.bytes == 1) return k.is_signed ? (x + 3 * y + 17 * z) % 200 - 100 : (x + 3 * y + 17 * z) % 250;
    const double v = 5000.0 * z + 100.0 * y + x;
    return k.real ? v + 0.25 : v;
}

// The bytes of one value in little-endian order.
std::string le_bytes(const VolumeKind& k, double v) {
    unsigned char b[8] = {};
    if (k.real && k.bytes == 4) {
        const float f = static_cast<float>(v);
        std::memcpy(b, &f, 4);
    } else if (k.real) {
        std::memcpy(b, &v, 8);
    } else {
        const int64_t i = static_cast<int64_t>(v);
        std::memcpy(b, &i, 8);
    }
    return std::string(reinterpret_cast<const char*>(b), static_cast<size_t>(k.bytes));
}

// Slices [first, last] (from 1) in little-endian order, as the readers give them.
std::string slices_le(const VolumeKind& k, int first, int last) {
    std::string out;
    for (int z = first - 1; z < last; ++z)
        for (int y = 0; y < kNy; ++y)
            for (int x = 0; x < kNx; ++x) out += le_bytes(k, value_at(k, x, y, z));
    return out;
}

// The same in the file's byte order.
std::string slices_file(const VolumeKind& k, int first, int last) {
    const std::string le = slices_le(k, first, last);
    return k.big ? kel_test::swap_value_bytes(le, static_cast<size_t>(k.bytes)) : le;
}

// Writes the volume of kind `k` into `dir`: its header and its data.
void make_volume(const fs::path& dir, const VolumeKind& k) {
    const std::string data = slices_file(k, 1, kNz);
    std::ofstream header(dir / k.file, std::ios::binary);
    if (k.nrrd_type != nullptr) {
        header << "NRRD0004\n# made by the test\ntype: " << k.nrrd_type << "\ndimension: 3\nsizes: " << kNx << " "
               << kNy << " " << kNz << "\n";
        if (k.bytes > 1) header << "endian: " << (k.big ? "big" : "little") << "\n";
        header << "encoding: raw\n";
        if (k.geometry)
            header << "space: right-anterior-superior\nspace directions: (0.5,0,0) (0,0.5,0) (0,0,2)\n"
                      "space origin: (10,20,30)\n";
        header << "scanner:=micro-CT 7\n";
        if (k.attached) {
            header << "\n" << data;
        } else {
            header << "data file: data.raw\n";
            std::ofstream(dir / "data.raw", std::ios::binary) << data;
        }
    } else {
        header << "ObjectType = Image\nNDims = 3\nBinaryData = True\nBinaryDataByteOrderMSB = "
               << (k.big ? "True" : "False") << "\nCompressedData = False\n";
        if (k.geometry) header << "TransformMatrix = 1 0 0 0 1 0 0 0 1\nOffset = 10 20 30\nElementSpacing = 0.5 0.5 2\n";
        header << "DimSize = " << kNx << " " << kNy << " " << kNz << "\nElementType = " << k.met_type
               << "\nElementDataFile = data.raw\n";
        std::ofstream(dir / "data.raw", std::ios::binary) << data;
    }
}

const VolumeKind kKinds[] = {
    {"NRRD uint16 little-endian, detached", "scan.nhdr", "uint16", nullptr, 2, false, false, false, false, true},
    {"NRRD int8, attached", "scan.nrrd", "int8", nullptr, 1, false, true, false, true, true},
    {"NRRD float64 big-endian, detached", "scan.nhdr", "double", nullptr, 8, true, true, true, false, true},
    {"NRRD float32 big-endian, attached, no geometry", "scan.nrrd", "float", nullptr, 4, true, true, true, true,
     false},
    {"MetaImage MET_USHORT", "scan.mhd", nullptr, "MET_USHORT", 2, false, false, false, false, false},
    {"MetaImage MET_FLOAT with spacing and offset", "scan.mhd", nullptr, "MET_FLOAT", 4, true, true, false, false,
     true},
};

class HeaderVolumes : public kel_test::TempDirTest {};

TEST_F(HeaderVolumes, PiecesAreReadByOtherToolsAsTheSlicesWhereTheyStood) {
    int readers_run = 0;
    std::vector<std::string> skipped;
    for (const VolumeKind& k : kKinds) {
        SCOPED_TRACE(k.name);
        const fs::path folder = dir / ("v" + std::to_string(&k - kKinds));
        fs::create_directories(folder);
        make_volume(folder, k);
        const RunResult r = run({program("kel_cut"), "--batch", k.file, "--slices", "3"}, folder, home);
        ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("INFO: Cut complete: 3 sub-volumes"), std::string::npos) << r.out;
        const std::string ext = k.nrrd_type != nullptr ? ".nhdr" : ".mhd";
        for (int piece = 1; piece <= 3; ++piece) {
            const int first = 3 * (piece - 1) + 1, last = std::min(first + 2, kNz);
            const std::string stem = "scan_000" + std::to_string(piece);
            SCOPED_TRACE(stem);
            // The raw piece is the volume's slices as the file holds them.
            EXPECT_EQ(slurp(folder / (stem + ".vol")), slices_file(k, first, last));
            EXPECT_FALSE(fs::exists(folder / (stem + ".vol.info"))) << "a KEL info file beside a header's piece";
            const fs::path header = folder / (stem + ext);
            ASSERT_TRUE(fs::exists(header));
            for (const kel_test::VolumeReading& v : kel_test::read_with_all(header)) {
                if (!v.skipped.empty()) {
                    skipped.push_back(v.reader + ": " + v.skipped);
                    continue;
                }
                SCOPED_TRACE(v.reader);
                ++readers_run;
                ASSERT_TRUE(v.error.empty()) << v.error << "\n" << slurp(header);
                EXPECT_EQ(v.dims[0], kNx);
                EXPECT_EQ(v.dims[1], kNy);
                EXPECT_EQ(v.dims[2], last - first + 1);
                EXPECT_EQ(v.sha256, kel_test::sha256_of(slices_le(k, first, last)))
                    << "the values read are not the slices " << first << " to " << last;
                // Piece k stands where its first slice stood: the origin moved
                // (first - 1) spacings along the third axis.
                const double z0 = k.geometry ? 30.0 : 0.0, dz = k.geometry ? 2.0 : 1.0;
                const double x0 = k.geometry ? 10.0 : 0.0, y0 = k.geometry ? 20.0 : 0.0;
                const double sign = v.reader == "itk" && k.nrrd_type != nullptr && k.geometry ? -1.0 : 1.0;
                EXPECT_NEAR(v.origin[0], sign * x0, 1e-9) << kel_test::describe(v);
                EXPECT_NEAR(v.origin[1], sign * y0, 1e-9) << kel_test::describe(v);
                EXPECT_NEAR(v.origin[2], z0 + (first - 1) * dz, 1e-9) << kel_test::describe(v);
                EXPECT_NEAR(v.spacing[2], dz, 1e-9) << kel_test::describe(v);
            }
        }
    }
    for (const std::string& s : skipped) std::printf("skipped: %s\n", s.c_str());
    if (readers_run == 0) GTEST_SKIP() << "no reader of other people is installed";
}

// The way back: the pieces, received in another folder, join into the
// volume's data byte for byte with a header the readers read as they read
// the volume's own; --verify compares the set with the volume; a set that
// lost its last piece is refused by the record its headers carry.
TEST_F(HeaderVolumes, PiecesJoinIntoTheVolumeAndVerifyAgainstIt) {
    int compared = 0;
    for (const VolumeKind& k : kKinds) {
        SCOPED_TRACE(k.name);
        const fs::path folder = dir / ("v" + std::to_string(&k - kKinds)), received = folder / "received",
                       joined = folder / "joined";
        fs::create_directories(received);
        fs::create_directories(joined);
        make_volume(folder, k);
        RunResult r = run({program("kel_cut"), "--batch", k.file, "--slices", "3", "--checksums"}, folder, home);
        ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
        r = run({program("kel_cut"), "--verify", k.file}, folder, home);
        EXPECT_EQ(r.exit_status, 0) << r.out;
        EXPECT_NE(r.out.find("INFO: Verified: 3 sub-volumes"), std::string::npos) << r.out;

        const std::string ext = k.nrrd_type != nullptr ? ".nhdr" : ".mhd";
        for (const auto& e : fs::directory_iterator(folder))
            if (e.is_regular_file() && e.path().filename().string().starts_with("scan_"))
                fs::copy_file(e.path(), received / e.path().filename());
        fs::copy_file(folder / "scan.sha256", received / "scan.sha256");
        r = run({program("kel_cut"), "--join", "scan_0002" + ext, "--output", joined.string()}, received, home);
        ASSERT_EQ(r.exit_status, 0) << r.out;
        EXPECT_EQ(slurp(joined / "scan.vol"), slices_file(k, 1, kNz)) << "the joined data are not the volume's";
        ASSERT_TRUE(fs::exists(joined / ("scan" + ext)));
        EXPECT_FALSE(fs::exists(joined / "scan.vol.info"));
        const std::vector<kel_test::VolumeReading> before = kel_test::read_with_all(folder / k.file),
                                                   after = kel_test::read_with_all(joined / ("scan" + ext));
        ASSERT_EQ(before.size(), after.size());
        for (size_t i = 0; i < before.size(); ++i) {
            if (!before[i].ok() || !after[i].ok()) {
                // A reader that cannot read the volume's own header (VTK and
                // a byte skip) proves nothing here; one that reads it must
                // read the joined one.
                if (before[i].ok()) ADD_FAILURE() << kel_test::describe(after[i]);
                continue;
            }
            SCOPED_TRACE(before[i].reader);
            ++compared;
            EXPECT_EQ(after[i].dims, before[i].dims);
            EXPECT_EQ(after[i].type, before[i].type);
            EXPECT_EQ(after[i].sha256, before[i].sha256);
            for (int a = 0; a < 3; ++a) {
                EXPECT_NEAR(after[i].origin[a], before[i].origin[a], 1e-9) << kel_test::describe(after[i]);
                EXPECT_NEAR(after[i].spacing[a], before[i].spacing[a], 1e-9) << kel_test::describe(after[i]);
            }
            for (int a = 0; a < 9; ++a) EXPECT_NEAR(after[i].direction[a], before[i].direction[a], 1e-9);
        }

        // The last piece lost on the way: its headers say the set has three.
        fs::remove(received / "scan.sha256");
        fs::remove(received / "scan_0003.vol");
        fs::remove(received / ("scan_0003" + ext));
        fs::remove_all(joined);
        fs::create_directories(joined);
        r = run({program("kel_cut"), "--join", "scan_0001.vol", "--output", joined.string()}, received, home);
        EXPECT_EQ(r.exit_status, 1) << r.out;
        EXPECT_NE(r.out.find("ERROR: Sub-volume scan_0003.vol (slices 7 to 7) is missing: the set has 3 pieces"),
                  std::string::npos)
            << r.out;
        EXPECT_TRUE(fs::is_empty(joined));

        // A changed byte of the volume's data is found by --verify.
        const fs::path data = k.attached ? folder / k.file : folder / "data.raw";
        {
            std::fstream f(data, std::ios::in | std::ios::out | std::ios::binary);
            f.seekp(-1, std::ios::end);
            f.put('\x5a');
        }
        r = run({program("kel_cut"), "--verify", k.file}, folder, home);
        EXPECT_EQ(r.exit_status, 1) << r.out;
        EXPECT_NE(r.out.find("ERROR: Sub-volume scan_0003.vol differs from the volume in its slice 1 (slice 7 of the "
                             "volume)"),
                  std::string::npos)
            << r.out;
    }
    if (compared == 0) GTEST_SKIP() << "no reader of other people is installed";
}

// A KEL volume's NRRD headers (--nrrd) take the spacing the user gives
// (--spacing) and place each piece at its first slice; a resumed cut keeps
// the pieces whose descriptions it writes, whatever blanks the volume's own
// info lines end in.
TEST_F(HeaderVolumes, KelVolumesTakeAGivenSpacingAndResumeWhateverTheirInfoLines) {
    const fs::path folder = dir / "kel";
    fs::create_directories(folder);
    std::string data;
    for (int i = 0; i < kNx * kNy * kNz; ++i) data += std::string(reinterpret_cast<const char*>(&i), 4);
    write_text(folder / "scan.vol", data);
    write_text(folder / "scan.vol.info", "! KEL_SLAVE VOLUME INFO FILE\nNUM_X = " + std::to_string(kNx) +
                                             "\nNUM_Y = " + std::to_string(kNy) + "\nNUM_Z = " +
                                             std::to_string(kNz) + "\n! scanned at 40 kV, blank after this \n");
    RunResult r = run({program("kel_cut"), "--batch", "scan.vol", "--slices", "3", "--nrrd", "int", "--spacing",
                       "0.5,0.25,2"},
                      folder, home);
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    int read = 0;
    for (const kel_test::VolumeReading& v : kel_test::read_with_all(folder / "scan_0002.nhdr")) {
        if (!v.skipped.empty()) continue;
        SCOPED_TRACE(v.reader);
        ++read;
        ASSERT_TRUE(v.error.empty()) << v.error;
        EXPECT_EQ(v.sha256, kel_test::sha256_of(data.substr(3 * kNx * kNy * 4, 3 * kNx * kNy * 4)));
        EXPECT_NEAR(v.spacing[0], 0.5, 1e-12);
        EXPECT_NEAR(v.spacing[1], 0.25, 1e-12);
        EXPECT_NEAR(v.spacing[2], 2.0, 1e-12);
        EXPECT_NEAR(v.origin[2], 3 * 2.0, 1e-12) << kel_test::describe(v);  // slice 4 of the volume
    }
    r = run({program("kel_cut"), "--batch", "scan.vol", "--spacing", "1,1"}, folder, home);
    EXPECT_EQ(r.exit_status, 2) << r.out << r.err;

    fs::remove(folder / "scan_0003.vol");
    r = run({program("kel_cut"), "--batch", "scan.vol", "--slices", "3", "--nrrd", "int", "--spacing", "0.5,0.25,2",
             "--resume"},
            folder, home);
    EXPECT_EQ(r.exit_status, 0) << r.out;
    EXPECT_NE(r.out.find("are complete and match the volume; the cut goes on with scan_0003.vol"), std::string::npos)
        << r.out;
    EXPECT_EQ(slurp(folder / "scan_0003.vol"), data.substr(6 * kNx * kNy * 4));
    if (read == 0) GTEST_SKIP() << "no reader of other people is installed";
}

// What cannot be cut by slices is refused before anything is written, with
// one line naming the field.
TEST_F(HeaderVolumes, HeadersThatCannotBeCutAreRefusedNamingTheField) {
    struct Refused {
        const char* file;
        const char* text;
        const char* field;
    };
    const std::string raw = "data file: data.raw\n";
    const Refused cases[] = {
        {"gz.nhdr", "NRRD0004\ntype: uint8\ndimension: 3\nsizes: 4 4 4\nencoding: gzip\ndata file: data.raw\n",
         "encoding"},
        {"four.nhdr", "NRRD0004\ntype: uint8\ndimension: 4\nsizes: 4 4 4 2\nencoding: raw\ndata file: data.raw\n",
         "dimension"},
        {"list.nhdr",
         "NRRD0004\ntype: uint8\ndimension: 3\nsizes: 4 4 4\nencoding: raw\ndata file: LIST\ndata.raw\ndata.raw\n",
         "data file"},
        {"nosizes.nhdr", "NRRD0004\ntype: uint8\ndimension: 3\nencoding: raw\ndata file: data.raw\n", "sizes"},
        {"packed.mhd",
         "ObjectType = Image\nNDims = 3\nDimSize = 4 4 4\nElementType = MET_UCHAR\nCompressedData = True\n"
         "ElementDataFile = data.raw\n",
         "CompressedData"},
        {"flat.mhd", "ObjectType = Image\nNDims = 2\nDimSize = 4 4\nElementType = MET_UCHAR\nElementDataFile = data.raw\n",
         "NDims"},
    };
    write_text(dir / "data.raw", std::string(128, '\x07'));
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.file);
        write_text(dir / c.file, c.text);
        const RunResult r = run({program("kel_cut"), "--batch", c.file}, dir, home);
        EXPECT_EQ(r.exit_status, 1) << r.out << r.err;
        const size_t error = r.out.find("ERROR: ");
        ASSERT_NE(error, std::string::npos) << r.out;
        const std::string line = r.out.substr(error, r.out.find('\n', error) - error);
        EXPECT_NE(line.find(c.field), std::string::npos) << line;
        EXPECT_NE(line.find(c.file), std::string::npos) << line;
    }
    for (const auto& e : fs::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find("_0001"), std::string::npos) << e.path() << " was written";
}

}  // namespace
