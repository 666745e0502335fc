// The readers the volume tests compare with (support/volume_readers.h):
// teem's unu, VTK's NRRD and MetaImage readers and ITK's reader, each given
// volumes written here by hand, must agree with the bytes written and with
// each other on the values, the type, the origin and the spacing. This
// proves the tools, not the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "support/volume_readers.h"

namespace fs = std::filesystem;
using kel_test::VolumeReading;

namespace {

class VolumeReadersTest : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        std::string name = (fs::temp_directory_path() / "kel_vr_XXXXXX").string();
        ASSERT_NE(mkdtemp(name.data()), nullptr);
        dir = name;
    }
    void TearDown() override { fs::remove_all(dir); }
    void write(const fs::path& p, const std::string& bytes) {
        std::ofstream out(p, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
};

// `values` as bytes of type T in the machine's order (little-endian here),
// or reversed per value for a big-endian file.
template <typename T>
std::string bytes_of(const std::vector<T>& values, bool big_endian) {
    std::string out(values.size() * sizeof(T), '\0');
    std::memcpy(out.data(), values.data(), out.size());
    return big_endian ? kel_test::swap_value_bytes(out, sizeof(T)) : out;
}

struct Expected {
    std::array<int64_t, 3> dims;
    std::string type;
    std::array<double, 3> origin, spacing;
    double min, max;
    std::string sha256;  // of the little-endian values
};

// Every reading that ran must match `want`; returns how many ran.
int expect_readings(const std::vector<VolumeReading>& readings, const Expected& want) {
    int ran = 0;
    for (const VolumeReading& r : readings) {
        SCOPED_TRACE(kel_test::describe(r));
        if (!r.skipped.empty()) {
            std::cout << r.reader << " " << r.skipped << "\n";
            continue;
        }
        ++ran;
        EXPECT_TRUE(r.error.empty());
        if (!r.error.empty()) continue;
        EXPECT_EQ(r.dims, want.dims);
        EXPECT_EQ(r.components, 1);
        EXPECT_EQ(r.type, want.type);
        for (int k = 0; k < 3; ++k) {
            EXPECT_DOUBLE_EQ(r.origin[k], want.origin[k]) << "axis " << k;
            EXPECT_DOUBLE_EQ(r.spacing[k], want.spacing[k]) << "axis " << k;
        }
        EXPECT_EQ(r.min, want.min);
        EXPECT_EQ(r.max, want.max);
        EXPECT_EQ(r.sha256, want.sha256);
        EXPECT_EQ(r.warnings, "");
    }
    return ran;
}

}  // namespace

// A detached little-endian and an attached big-endian NRRD, with the
// geometry given as space origin + space directions: unu, VTK and ITK all
// read the values written and the same origin and spacing.
TEST_F(VolumeReadersTest, NrrdReadersAgreeOnValuesAndOrigin) {
    // NX of 12: VTK takes a first axis of 9 or fewer values for components.
    const int nx = 12, ny = 5, nz = 4, n = nx * ny * nz;
    std::vector<uint16_t> u16(n);
    std::vector<double> f64(n);
    for (int i = 0; i < n; ++i) {
        u16[i] = static_cast<uint16_t>((i * 2731 + 5) % 65536);  // above 32767 too: no sign mix-up
        f64[i] = (i - 100) * 0.375;
    }
    const std::string geometry =
        "space: left-posterior-superior\nspace directions: (0.5,0,0) (0,0.75,0) (0,0,2.5)\n"
        "space origin: (-3,4.5,10)\n";
    struct Case {
        const char* name;
        const char* type;  // as the header names it
        const char* endian;
        bool attached;             // header and data in one .nrrd
        std::string data, little;  // the file's bytes; the values little-endian
        std::string reads_as;
        double min, max;
    };
    const Case cases[] = {
        {"u16", "uint16", "little", false, bytes_of(u16, false), bytes_of(u16, false), "uint16",
         static_cast<double>(*std::min_element(u16.begin(), u16.end())),
         static_cast<double>(*std::max_element(u16.begin(), u16.end()))},
        {"f64", "double", "big", true, bytes_of(f64, true), bytes_of(f64, false), "float64", -37.5, (n - 101) * 0.375},
    };
    int ran = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string fields = std::string("NRRD0004\ntype: ") + c.type + "\ndimension: 3\nsizes: 12 5 4\n" +
                                   geometry + "endian: " + c.endian + "\nencoding: raw\n";
        const fs::path header = dir / (std::string(c.name) + (c.attached ? ".nrrd" : ".nhdr"));
        if (c.attached) {
            write(header, fields + "\n" + c.data);
        } else {
            write(dir / (std::string(c.name) + ".raw"), c.data);
            write(header, fields + "data file: " + c.name + ".raw\n");
        }
        const Expected want{
            {nx, ny, nz}, c.reads_as, {-3, 4.5, 10}, {0.5, 0.75, 2.5}, c.min, c.max, kel_test::sha256_of(c.little)};
        ran += expect_readings(kel_test::read_with_all(header), want);
    }
    if (ran == 0) GTEST_SKIP() << "no NRRD reader is installed";
}

// A MET_FLOAT MetaImage with spacing and offset: VTK and ITK agree.
TEST_F(VolumeReadersTest, MetaImageReadersAgreeOnValuesAndOrigin) {
    const int nx = 11, ny = 3, nz = 6, n = nx * ny * nz;
    std::vector<float> values(n);
    for (int i = 0; i < n; ++i) values[i] = static_cast<float>(i % 17) * -1.25f + static_cast<float>(i) * 0.5f;
    const std::string bytes = bytes_of(values, false);
    write(dir / "scan.raw", bytes);
    const fs::path header = dir / "scan.mhd";
    write(header,
          "ObjectType = Image\nNDims = 3\nDimSize = 11 3 6\nElementType = MET_FLOAT\n"
          "ElementSpacing = 0.25 0.25 1.5\nOffset = 7 -2 100.5\nElementByteOrderMSB = False\n"
          "ElementDataFile = scan.raw\n");
    const Expected want{{nx, ny, nz},
                        "float32",
                        {7, -2, 100.5},
                        {0.25, 0.25, 1.5},
                        *std::min_element(values.begin(), values.end()),
                        *std::max_element(values.begin(), values.end()),
                        kel_test::sha256_of(bytes)};
    const std::vector<VolumeReading> readings = kel_test::read_with_all(header);
    ASSERT_EQ(readings.size(), 2u) << "unu does not read MetaImage";
    if (expect_readings(readings, want) == 0) GTEST_SKIP() << "no MetaImage reader is installed";
}

// Every value type in both formats, each with its type's extremes among the
// values: every reader names the type and gives the values and the exact
// range. VTK's MetaImage reader cannot read 64-bit integers (it stops the
// process), which its reading reports as a failure.
template <typename T>
void expect_type_read(const fs::path& dir, const std::string& ours, const std::string& nrrd, const std::string& met) {
    SCOPED_TRACE(ours);
    const int n = 10 * 3 * 2;  // NX of 10: VTK would take 9 or fewer for components
    std::vector<T> values(n);
    for (int i = 0; i < n; ++i) values[i] = static_cast<T>((i * 7) % 50);
    values[11] = std::numeric_limits<T>::lowest();
    values[40] = std::numeric_limits<T>::max();
    const std::string bytes = bytes_of(values, false), sum = kel_test::sha256_of(bytes);
    std::ofstream(dir / (ours + ".raw"), std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    const fs::path nhdr = dir / (ours + ".nhdr"), mhd = dir / (ours + ".mhd");
    std::ofstream(nhdr) << "NRRD0004\ntype: " << nrrd << "\ndimension: 3\nsizes: 10 3 2\nendian: little\n"
                        << "encoding: raw\ndata file: " << ours << ".raw\n";
    std::ofstream(mhd) << "NDims = 3\nDimSize = 10 3 2\nElementType = " << met
                       << "\nElementByteOrderMSB = False\nElementDataFile = " << ours << ".raw\n";
    for (const fs::path& header : {nhdr, mhd}) {
        for (const VolumeReading& r : kel_test::read_with_all(header)) {
            SCOPED_TRACE(header.filename().string() + ": " + kel_test::describe(r));
            if (!r.skipped.empty()) continue;
            if (r.reader == "vtkMetaImageReader" && sizeof(T) == 8 && std::is_integral_v<T>) {
                EXPECT_FALSE(r.error.empty());
                continue;
            }
            ASSERT_TRUE(r.ok());
            EXPECT_EQ(r.type, ours);
            EXPECT_EQ(r.sha256, sum);
            EXPECT_EQ(r.min, static_cast<double>(std::numeric_limits<T>::lowest()));
            EXPECT_EQ(r.max, static_cast<double>(std::numeric_limits<T>::max()));
            if constexpr (std::is_integral_v<T>) {
                EXPECT_EQ(r.min_text, std::to_string(std::numeric_limits<T>::lowest()));
                EXPECT_EQ(r.max_text, std::to_string(std::numeric_limits<T>::max()));
            }
        }
    }
}

TEST_F(VolumeReadersTest, EveryValueTypeReadsTheSame) {
    expect_type_read<int8_t>(dir, "int8", "int8", "MET_CHAR");
    expect_type_read<uint8_t>(dir, "uint8", "uint8", "MET_UCHAR");
    expect_type_read<int16_t>(dir, "int16", "int16", "MET_SHORT");
    expect_type_read<uint16_t>(dir, "uint16", "uint16", "MET_USHORT");
    expect_type_read<int32_t>(dir, "int32", "int32", "MET_INT");
    expect_type_read<uint32_t>(dir, "uint32", "uint32", "MET_UINT");
    expect_type_read<int64_t>(dir, "int64", "int64", "MET_LONG_LONG");
    expect_type_read<uint64_t>(dir, "uint64", "uint64", "MET_ULONG_LONG");
    expect_type_read<float>(dir, "float32", "float", "MET_FLOAT");
    expect_type_read<double>(dir, "float64", "double", "MET_DOUBLE");
}

// Where the readers differ, the readings say so: VTK drops the orientation
// that ITK and unu report, and takes a first axis of 9 values or fewer for
// components. Tests of headers rely on these facts.
TEST_F(VolumeReadersTest, ReadersDifferOnOrientationAndShortFirstAxes) {
    std::vector<uint16_t> values(12 * 2 * 3);
    for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<uint16_t>(i);
    write(dir / "v.raw", bytes_of(values, false));
    const fs::path turned = dir / "turned.nhdr", narrow = dir / "narrow.nhdr";
    write(turned,
          "NRRD0004\ntype: uint16\ndimension: 3\nsizes: 12 2 3\nspace: 3D-right-handed\n"
          "space directions: (0,0.5,0) (-0.5,0,0) (0,0,2)\nspace origin: (1,2,3)\nendian: little\nencoding: raw\n"
          "data file: v.raw\n");
    write(narrow,
          "NRRD0004\ntype: uint16\ndimension: 3\nsizes: 6 4 3\nendian: little\nencoding: raw\ndata file: v.raw\n");
    const std::array<double, 9> turned_direction{0, -1, 0, 1, 0, 0, 0, 0, 1};
    for (const VolumeReading& r : kel_test::read_with_all(turned)) {
        SCOPED_TRACE(kel_test::describe(r));
        if (!r.skipped.empty()) continue;
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(r.origin, (std::array<double, 3>{1, 2, 3}));
        EXPECT_EQ(r.spacing, (std::array<double, 3>{0.5, 0.5, 2}));
        if (r.reader == "vtkNrrdReader") {
            EXPECT_EQ(r.direction, (std::array<double, 9>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
        } else {
            EXPECT_EQ(r.direction, turned_direction);
        }
    }
    const VolumeReading vtk = kel_test::read_with_vtk(narrow);
    if (vtk.skipped.empty()) {
        ASSERT_TRUE(vtk.ok()) << vtk.error;
        EXPECT_EQ(vtk.components, 6);
        EXPECT_EQ(vtk.dims, (std::array<int64_t, 3>{4, 3, 1}));
    }
    const VolumeReading itk = kel_test::read_with_itk(narrow);
    if (itk.skipped.empty()) {
        EXPECT_EQ(itk.dims, (std::array<int64_t, 3>{6, 4, 3})) << kel_test::describe(itk);
    }
}

// A header whose data file is missing or short is a failure each reader
// reports as an error, never as a reading.
TEST_F(VolumeReadersTest, ReadersReportFailures) {
    write(dir / "short.raw", std::string(100, '\x01'));
    const std::string body = "NRRD0004\ntype: uint16\ndimension: 3\nsizes: 12 5 4\nendian: little\nencoding: raw\n";
    write(dir / "missing.nhdr", body + "data file: nothing.raw\n");
    write(dir / "short.nhdr", body + "data file: short.raw\n");
    write(dir / "missing.mhd",
          "NDims = 3\nDimSize = 12 5 4\nElementType = MET_USHORT\nElementDataFile = nothing.raw\n");
    for (const char* name : {"missing.nhdr", "short.nhdr", "missing.mhd"}) {
        for (const VolumeReading& r : kel_test::read_with_all(dir / name)) {
            SCOPED_TRACE(std::string(name) + ": " + kel_test::describe(r));
            if (!r.skipped.empty()) continue;
            EXPECT_FALSE(r.error.empty());
            EXPECT_FALSE(r.ok());
        }
    }
}
