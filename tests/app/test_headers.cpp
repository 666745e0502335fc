// Volume headers: NRRD (detached and attached) and MetaImage headers read
// into the volume record, refused with the field named where slices cannot
// be cut, and a piece's header written back that teem's unu and VTK's
// readers read as the piece's values standing where its slices stood.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>

#include "app/kel_header.h"
#include "support/kel_run.h"
#include "support/shell.h"

using kel_test::slurp;
namespace fs = std::filesystem;

namespace {

// Checks volume headers in both directions. The reading tests write a header, and where needed its
// data, into a temporary folder, call kel_nrrd_read or kel_mhd_read, and compare the filled
// KelVolume or the refusal message. The piece test goes on from a read volume: it cuts bytes out
// of known sample values, has a piece header written for them, and reads that header back with the
// program's own reader, VTK and unu. The sample values are computed from their index, so a value
// read by another tool can be checked without keeping a list. VTK and unu are optional, and their
// checks are left out when they are not installed.
std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// Debian installs unu as teem-unu.
std::string unu_program() {
    // The first program found wins, so teem-unu is taken even where a plain unu exists too.
    for (const char* name : {"teem-unu", "unu"})
        if (kel_test::have_program(name)) return name;
    // An empty name means not installed; the piece test asks unu.empty() before it runs anything.
    return "";
}

// `count` values of `type` in `order`: value i is a number that tells
// places apart and, for the 16-bit type, exceeds 32767 (so a signed reading
// shows); reals with short exact decimal forms.
double sample_value(KelValueType type, int64_t i) {
    // Each formula stays inside its type's range, so the casts in sample_bytes lose nothing. For
    // INT8 the values run from -128 to 127: place 0 gives -128, place 1 gives -91, and place 7
    // gives 259 % 256 - 128 = -125. For UINT16 place 13 is the first above 32767, with 13 * 2657 =
    // 34541. The reals are multiples of a quarter, which binary floating point holds exactly, so
    // they can be compared with == after passing through text.
    switch (type) {
        case KelValueType::INT8:
            return static_cast<double>((i * 37) % 256 - 128);
        case KelValueType::UINT16:
            return static_cast<double>((i * 2657) % 65536);
        case KelValueType::FLOAT32:
            return static_cast<double>(i) * 0.25 - 3.0;
        case KelValueType::FLOAT64:
            return static_cast<double>(i) * 0.5 - 100.25;
        default:
            return static_cast<double>(i % 100);
    }
}

// Encodes sample_value for places 0 to count - 1, packed without gaps. Only INT8, UINT16, FLOAT32
// and FLOAT64 are encoded here; a case of another type needs its own branch, as the last one
// copies the eight bytes of a double.
std::string sample_bytes(KelValueType type, KelByteOrder order, int64_t count) {
    std::string bytes;
    const int32_t size = kel_value_bytes(type);
    for (int64_t i = 0; i < count; ++i) {
        const double v = sample_value(type, i);
        // The value is computed as a double and then narrowed to the stored type; a double holds
        // every 8-bit and 16-bit integer exactly.
        unsigned char b[8] = {};
        if (type == KelValueType::INT8) {
            const auto x = static_cast<int8_t>(v);
            std::memcpy(b, &x, 1);
        } else if (type == KelValueType::UINT16) {
            const auto x = static_cast<uint16_t>(v);
            std::memcpy(b, &x, 2);
        } else if (type == KelValueType::FLOAT32) {
            const auto x = static_cast<float>(v);
            std::memcpy(b, &x, 4);
        } else {
            std::memcpy(b, &v, 8);
        }
        // Only the first `size` bytes are turned round. Reversing all eight would move a short
        // value's bytes to the far end of the buffer, past what is appended below.
        if (order == KelByteOrder::BIG) std::reverse(b, b + size);  // this machine is little-endian
        // The length is given outright because values hold zero bytes, at which a plain C string
        // would end.
        bytes.append(reinterpret_cast<const char*>(b), static_cast<size_t>(size));
    }
    return bytes;
}

// Python's struct code of a type, with its byte order.
std::string struct_code(KelValueType type, KelByteOrder order) {
    // Handles the same four types as sample_bytes, the last one standing for FLOAT64, so the two
    // must be extended together.
    const char* code = type == KelValueType::INT8      ? "b"
                       : type == KelValueType::UINT16  ? "H"
                       : type == KelValueType::FLOAT32 ? "f"
                                                       : "d";
    // The order mark comes first because the VTK script takes code[0] as the order and code[1] as
    // the type. With a mark Python uses standard sizes and no padding, so "<H" is 2 bytes and ">d"
    // is 8. An unstated order gives "<", which makes no difference to one-byte values.
    return std::string(order == KelByteOrder::BIG ? ">" : "<") + code;
}

// VTK's reader of `kind` reads `header`: its values must be those of `raw`
// (struct code `code`), its dimensions, origin and spacing those given.
constexpr const char* kVtkCheck = R"(import struct, sys
from vtkmodules.vtkIOImage import vtkNrrdReader, vtkMetaImageReader
kind, header, raw, code = sys.argv[1:5]
dims = [int(v) for v in sys.argv[5:8]]
origin = [float(v) for v in sys.argv[8:11]]
spacing = [float(v) for v in sys.argv[11:14]]
r = vtkNrrdReader() if kind == 'nrrd' else vtkMetaImageReader()
r.SetFileName(header)
r.Update()
image = r.GetOutput()
s = image.GetPointData().GetScalars()
data = open(raw, 'rb').read()
want = struct.unpack(code[0] + code[1] * (len(data) // struct.calcsize(code)), data)
got = [] if s is None else [s.GetTuple1(i) for i in range(s.GetNumberOfTuples())]
problems = []
if list(image.GetDimensions()) != dims:
    problems.append('dimensions %r, expected %r' % (image.GetDimensions(), dims))
if s is not None and s.GetNumberOfComponents() != 1:
    problems.append('%d components' % s.GetNumberOfComponents())
if len(got) != len(want):
    problems.append('%d values, the piece holds %d' % (len(got), len(want)))
for i, (g, w) in enumerate(zip(got, want)):
    if g != w:
        problems.append('value %d: read %r, the piece holds %r' % (i, g, w))
        break
if any(abs(a - b) > 1e-9 for a, b in zip(image.GetOrigin(), origin)):
    problems.append('origin %r, expected %r' % (image.GetOrigin(), origin))
if any(abs(a - b) > 1e-9 for a, b in zip(image.GetSpacing(), spacing)):
    problems.append('spacing %r, expected %r' % (image.GetSpacing(), spacing))
print('\n'.join(problems) if problems else 'equal')
)";

// Holds what the piece test needs to know about the outside tools. It is worked out anew before
// each test, since the script lives in that test's own folder.
class HeaderTest : public kel_test::TempDirTest {
protected:
    std::string unu;
    bool vtk = false;
    fs::path vtk_script;
    // The base class goes first because the script is written into `dir`.
    void SetUp() override {
        kel_test::TempDirTest::SetUp();
        unu = unu_program();
        vtk_script = dir / "vtk_check.py";
        write_text(vtk_script, kVtkCheck);
        // Importing the module is the check: the exit status is 0 only if this very interpreter
        // can load it. The same /usr/bin/python3 runs the script later, so another python3 on the
        // path cannot give a wrong answer.
        vtk = kel_test::shell("/usr/bin/python3 -c 'import vtkmodules.vtkIOImage'").exit_status == 0;
    }
    // Ends every line with a line break, the last one included, so the lines a header writer
    // returns must not carry their own.
    void write_lines(const fs::path& p, const std::vector<std::string>& lines) {
        std::string text;
        for (const std::string& line : lines) text += line + "\n";
        write_text(p, text);
    }
};

// Gives three numbers parted by blanks, left unquoted on the command line so that the shell passes
// them as three arguments. Seventeen significant digits are enough to bring any double back
// unchanged, so the script's 1e-9 tolerance is not used up by printing.
std::string real_list(const double v[3]) {
    std::ostringstream out;
    out.precision(17);
    out << v[0] << " " << v[1] << " " << v[2];
    return out.str();
}

// The small tolerance allows for rounding where a direction vector is split into a length and a
// unit vector and multiplied out again.
void expect_near3(const double got[3], const double want[3], const std::string& what) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 1e-12) << what << " [" << i << "]";
}

// --- Reading -----------------------------------------------------------------

struct ReadCase {
    std::string name;    // the header's file name
    std::string header;  // its text
    std::string data;    // a data file's name beside it ("" none), holding `prefix` then the values
    std::string prefix;
    KelVolumeFormat format;
    KelValueType type;
    KelByteOrder order;
    // Counts along the three axes, the first running fastest in the file; num_z is the number of
    // slices.
    int32_t num_x, num_y, num_z;
    int64_t offset;    // -1: the header's own length (attached data)
    std::string file;  // the data's path relative to the folder
    // Whether the header states where the volume stands. With false the record must still hold
    // spacing 1, origin 0 and the plain axes.
    bool geometry;
    double spacing[3], origin[3], third[3];  // third: direction of axis 3
    // Header lines the record must keep word for word, compared in this order.
    std::vector<std::string> extra;
};

// For each header the data is laid out as the header says, the header is read, and every field of
// the record is compared. The last check takes the record's file and offset and looks for the
// values there.
TEST_F(HeaderTest, ReadsTheRecordOfEachKindOfHeader) {
    // The lengths of the direction vectors become the spacing: (0,0.5,0) gives 0.5, (-0.75,0,0)
    // gives 0.75 and (0,0,2.5) gives 2.5. The expected extra lines put "space:" last, although it
    // stands before "kinds:" in this text, so the order kept is not simply the order of the
    // header.
    const std::string nrrd_lps =
        "NRRD0005\n# a comment kept\ntype: unsigned short\ndimension: 3\nspace: left-posterior-superior\n"
        "sizes: 12 5 7\nspace directions: (0,0.5,0) (-0.75,0,0) (0, 0, 2.5)\nkinds: domain domain domain\n"
        "endian: little\nencoding: raw\nspace origin: (10,-20,30.25)\nscanner:=micro-CT 7\ndata file: scan.raw\n";
    // The blank line ends the header and the data follows it, so the offset is the text's length
    // plus the 3 bytes skipped. One-byte values need no endian line, and the order stays UNSTATED.
    const std::string attached = "NRRD0004\ntype: int8\ndimension: 3\nsizes: 12 5 7\nencoding: raw\nbyte skip: 3\n\n";
    // Some expected values are derived. The spacing -2 becomes a spacing of 2 with the third
    // direction (0,0,-1). In lines.nhdr the two text lines take 3 + 6 bytes and the byte skip one
    // more, giving offset 10. In fl.mhd the third triple of TransformMatrix, (0,0.6,0.8), is the
    // direction of axis 3. In tail.mhd the text before the values is 18 characters long, so the
    // offset is the file's size less 420 * 4 bytes. That header states no byte order, yet LITTLE
    // is expected for its 4-byte values.
    const ReadCase cases[] = {
        {"scan.nhdr",
         nrrd_lps,
         "scan.raw",
         "",
         KelVolumeFormat::NRRD,
         KelValueType::UINT16,
         KelByteOrder::LITTLE,
         12,
         5,
         7,
         0,
         "scan.raw",
         true,
         {0.5, 0.75, 2.5},
         {10, -20, 30.25},
         {0, 0, 1},
         {"# a comment kept", "kinds: domain domain domain", "scanner:=micro-CT 7", "space: left-posterior-superior"}},
        {"one.nrrd",
         attached,
         "",
         "",
         KelVolumeFormat::NRRD,
         KelValueType::INT8,
         KelByteOrder::UNSTATED,
         12,
         5,
         7,
         static_cast<int64_t>(attached.size()) + 3,
         "one.nrrd",
         false,
         {1, 1, 1},
         {0, 0, 0},
         {0, 0, 1},
         {}},
        {"big.nhdr",
         "NRRD0004\ntype: double\ndimension: 3\nsizes: 12 5 7\nspacings: 0.5 0.5 -2\nendian: big\nencoding: raw\n"
         "data file: data/big.raw\n",
         "data/big.raw",
         "",
         KelVolumeFormat::NRRD,
         KelValueType::FLOAT64,
         KelByteOrder::BIG,
         12,
         5,
         7,
         0,
         "data/big.raw",
         true,
         {0.5, 0.5, 2},
         {0, 0, 0},
         {0, 0, -1},
         {}},
        // A line skip passes the text lines before the values (a PGM's head).
        {"lines.nhdr",
         "NRRD0003\ntype: uint8\ndimension: 3\nsizes: 12 5 7\nencoding: raw\nline skip: 2\nbyte skip: 1\n"
         "data file: ./lines.pgm\n",
         "lines.pgm",
         "P5\n12 35\nX",
         KelVolumeFormat::NRRD,
         KelValueType::UINT8,
         KelByteOrder::UNSTATED,
         12,
         5,
         7,
         10,
         "./lines.pgm",
         false,
         {1, 1, 1},
         {0, 0, 0},
         {0, 0, 1},
         {}},
        // The one-file list written for names readers would not take literally.
        {"odd.nhdr",
         "NRRD0004\ntype: float\ndimension: 3\nsizes: 12 5 7\nendian: little\nencoding: raw\ndata file: LIST 3\n"
         "a b c d.raw\n",
         "a b c d.raw",
         "",
         KelVolumeFormat::NRRD,
         KelValueType::FLOAT32,
         KelByteOrder::LITTLE,
         12,
         5,
         7,
         0,
         "a b c d.raw",
         false,
         {1, 1, 1},
         {0, 0, 0},
         {0, 0, 1},
         {}},
        {"us.mhd",
         "ObjectType = Image\nNDims = 3\nBinaryData = True\nBinaryDataByteOrderMSB = False\nDimSize = 12 5 7\n"
         "ElementType = MET_USHORT\nElementDataFile = us.raw\n",
         "us.raw",
         "",
         KelVolumeFormat::METAIMAGE,
         KelValueType::UINT16,
         KelByteOrder::LITTLE,
         12,
         5,
         7,
         0,
         "us.raw",
         false,
         {1, 1, 1},
         {0, 0, 0},
         {0, 0, 1},
         {}},
        {"fl.mhd",
         "ObjectType = Image\nNDims = 3\nElementByteOrderMSB = True\nTransformMatrix = 0 1 0 -1 0 0 0 0.6 0.8\n"
         "Offset = 1.5 -2 3\nAnatomicalOrientation = RAI\nElementSpacing = 0.25 0.5 4\nDimSize = 12 5 7\n"
         "ElementType = MET_FLOAT\nElementDataFile = fl.raw\n",
         "fl.raw",
         "",
         KelVolumeFormat::METAIMAGE,
         KelValueType::FLOAT32,
         KelByteOrder::BIG,
         12,
         5,
         7,
         0,
         "fl.raw",
         true,
         {0.25, 0.5, 4},
         {1.5, -2, 3},
         {0, 0.6, 0.8},
         {"AnatomicalOrientation = RAI"}},
        // LOCAL: the values follow the ElementDataFile line in the same file.
        {"local.mha",
         "NDims = 3\nDimSize = 12 5 7\nElementType = MET_CHAR\nElementDataFile = LOCAL\n",
         "",
         "",
         KelVolumeFormat::METAIMAGE,
         KelValueType::INT8,
         KelByteOrder::UNSTATED,
         12,
         5,
         7,
         -1,
         "local.mha",
         false,
         {1, 1, 1},
         {0, 0, 0},
         {0, 0, 1},
         {}},
        // HeaderSize -1: the values end the file, whatever comes before.
        {"tail.mhd",
         "NDims = 3\nDimSize = 12 5 7\nElementType = MET_LONG\nHeaderSize = -1\nElementSize = 2 2 3\n"
         "ElementDataFile = tail.raw\n",
         "tail.raw",
         "a head of 17 bytes",
         KelVolumeFormat::METAIMAGE,
         KelValueType::INT32,
         KelByteOrder::LITTLE,
         12,
         5,
         7,
         18,
         "tail.raw",
         true,
         {2, 2, 3},
         {0, 0, 0},
         {0, 0, 1},
         {"ElementSize = 2 2 3"}},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path header = dir / c.name;
        // This record only serves to work out how many bytes the values take, for example 12 * 5 *
        // 7 * 2 = 840 for a 16-bit type. It needs the type, the value size and the three counts
        // set.
        KelVolume probe;
        probe.type = c.type;
        probe.value_bytes = kel_value_bytes(c.type);
        probe.num_x = c.num_x, probe.num_y = c.num_y, probe.num_z = c.num_z;
        // The bytes are all alike, which is enough: a wrong offset leaves a tail of another length
        // in the comparison at the end of the loop.
        const std::string values(static_cast<size_t>(kel_volume_bytes(probe)), 'v');
        // Attached values go straight behind the header's text. For one.nrrd the three letters are
        // the bytes its "byte skip: 3" passes over.
        write_text(header, c.header + (c.data.empty() ? (c.name == "one.nrrd" ? "abc" : "") + values : ""));
        if (!c.data.empty()) {
            // One case keeps its data in a subfolder, which must exist before the file is written;
            // for the others the folder is there already.
            fs::create_directories((dir / c.data).parent_path());
            write_text(dir / c.data, c.prefix + values);
        }
        KelVolume volume;
        std::string why;
        // An assertion, since comparing the fields of a record that was not filled would only add
        // noise. It ends the whole test, so later cases do not run.
        ASSERT_TRUE(c.format == KelVolumeFormat::NRRD ? kel_nrrd_read(header.string(), volume, why)
                                                      : kel_mhd_read(header.string(), volume, why))
            << why;
        EXPECT_EQ(volume.format, c.format);
        EXPECT_EQ(volume.header, header.string());
        // The volume goes by its header's path, not by that of the data file.
        EXPECT_EQ(volume.name, header.string());
        // The name in the header is taken relative to the header's folder and joined as it stands:
        // "./lines.pgm" keeps its "./".
        EXPECT_EQ(volume.file, (dir / c.file).string());
        EXPECT_EQ(volume.type, c.type);
        EXPECT_EQ(volume.value_bytes, kel_value_bytes(c.type));
        EXPECT_EQ(volume.order, c.order);
        EXPECT_EQ(volume.num_x, c.num_x);
        EXPECT_EQ(volume.num_y, c.num_y);
        EXPECT_EQ(volume.num_z, c.num_z);
        // Minus one stands for data right behind the header, as with LOCAL, where the offset is
        // the length of the header's text.
        EXPECT_EQ(volume.offset, c.offset < 0 ? static_cast<int64_t>(c.header.size()) : c.offset);
        EXPECT_EQ(volume.geometry, c.geometry);
        expect_near3(volume.spacing, c.spacing, "spacing");
        expect_near3(volume.origin, c.origin, "origin");
        expect_near3(volume.directions[2], c.third, "direction of axis 3");
        EXPECT_EQ(volume.extra, c.extra);
        // The offset found is where the values start.
        const std::string file = slurp(volume.file);
        // Compares everything from the offset to the end of the file, so an offset even one byte
        // too small or too large fails.
        EXPECT_EQ(file.substr(static_cast<size_t>(volume.offset)), values);
    }
}

TEST_F(HeaderTest, ReadsEveryNrrdSpellingOfTheValueTypes) {
    // Each pair is a spelling and the type it must give; several spellings share a type.
    const std::pair<const char*, KelValueType> spellings[] = {
        {"signed char", KelValueType::INT8},
        {"uchar", KelValueType::UINT8},
        {"short int", KelValueType::INT16},
        {"unsigned short", KelValueType::UINT16},
        {"uint16_t", KelValueType::UINT16},
        {"int", KelValueType::INT32},
        {"unsigned int", KelValueType::UINT32},
        {"long long", KelValueType::INT64},
        {"signed long long int", KelValueType::INT64},
        {"ulonglong", KelValueType::UINT64},
        {"uint64", KelValueType::UINT64},
        {"float", KelValueType::FLOAT32},
        {"double", KelValueType::FLOAT64},
    };
    for (const auto& [spelling, type] : spellings) {
        SCOPED_TRACE(spelling);
        // The same file is overwritten each round. The endian line is there for the types wider
        // than a byte, which are refused without one. No t.raw is written, so the reader has to
        // accept the header without its data file.
        write_text(dir / "t.nhdr", std::string("NRRD0004\ntype: ") + spelling +
                                       "\ndimension: 3\nsizes: 2 2 2\nendian: big\nencoding: raw\ndata file: t.raw\n");
        KelVolume volume;
        std::string why;
        ASSERT_TRUE(kel_nrrd_read((dir / "t.nhdr").string(), volume, why)) << why;
        EXPECT_EQ(volume.type, type);
        // A slice is 2 x 2 values, so it takes 16 bytes for an int and 32 for a double. This shows
        // that the value size was set along with the type.
        EXPECT_EQ(kel_slice_bytes(volume), 4 * kel_value_bytes(type));
    }
}

// Each case spoils one thing in a header that is otherwise good, so the field named in the message
// can only be the one spoiled.
TEST_F(HeaderTest, RefusesWhatSlicesCannotBeCutFromNamingTheField) {
    // Without its data file line, which each case adds itself, as some cases spoil that very line.
    const std::string nrrd = "NRRD0004\ntype: uint16\ndimension: 3\nsizes: 12 5 7\nendian: little\nencoding: raw\n";
    const std::string mhd = "ObjectType = Image\nNDims = 3\nDimSize = 12 5 7\nElementType = MET_USHORT\n";
    struct Refused {
        std::string name, text, field;
    };
    // Works on a copy and changes the first match only. The text looked for must be there: if it
    // is not, std::string::replace throws for a position past the end, so a case that no longer
    // fits the header above cannot pass unnoticed.
    const auto replace = [](std::string text, const std::string& from, const std::string& to) {
        return text.replace(text.find(from), from.size(), to);
    };
    // Where the number of axes changes, the list of sizes is changed to match, so that only the
    // dimension is at odds. In huge.nhdr all sizes are positive, but one slice would take 65536 *
    // 65536 * 2 = 8589934592 bytes, beyond a 32-bit count. The endian line may not be left out
    // here because the values are 16 bits wide.
    const Refused cases[] = {
        {"gzip.nhdr", replace(nrrd, "encoding: raw", "encoding: gzip") + "data file: a.raw\n", "encoding"},
        {"text.nhdr", replace(nrrd, "encoding: raw", "encoding: ascii") + "data file: a.raw\n", "encoding"},
        {"four.nhdr",
         replace(replace(nrrd, "dimension: 3", "dimension: 4"), "12 5 7", "12 5 7 2") + "data file: a.raw\n",
         "dimension"},
        {"two.nhdr", replace(replace(nrrd, "dimension: 3", "dimension: 2"), "12 5 7", "12 5") + "data file: a.raw\n",
         "dimension"},
        {"list.nhdr", nrrd + "data file: LIST\na.raw\nb.raw\n", "data file"},
        {"series.nhdr", nrrd + "data file: slice%03d.raw 1 7 1 2\n", "data file"},
        {"nosizes.nhdr", replace(nrrd, "sizes: 12 5 7\n", "") + "data file: a.raw\n", "sizes"},
        {"zero.nhdr", replace(nrrd, "12 5 7", "12 0 7") + "data file: a.raw\n", "sizes"},
        {"huge.nhdr", replace(nrrd, "12 5 7", "65536 65536 2") + "data file: a.raw\n", "sizes"},
        {"notype.nhdr", replace(nrrd, "type: uint16\n", "") + "data file: a.raw\n", "type"},
        {"block.nhdr", replace(nrrd, "type: uint16", "type: block") + "data file: a.raw\n", "type"},
        {"noendian.nhdr", replace(nrrd, "endian: little\n", "") + "data file: a.raw\n", "endian"},
        {"none.nhdr", nrrd + "space: RAS\nspace directions: (1,0,0) (0,1,0) none\ndata file: a.raw\n",
         "space directions"},
        {"badvec.nhdr", nrrd + "space: RAS\nspace directions: (1,0,0) (0,1) (0,0,1)\ndata file: a.raw\n",
         "space directions"},
        {"time.nhdr", nrrd + "space: RAST\ndata file: a.raw\n", "space"},
        {"skip.nhdr", nrrd + "byte skip: -1\ndata file: a.raw\n", "byte skip"},
        // A line of no form, shown cut short.
        {"garbage.nhdr", nrrd + std::string(100000, 'x') + "\ndata file: a.raw\n", "xxxx"},
        {"compressed.mhd", mhd + "CompressedData = True\nElementDataFile = a.raw\n", "CompressedData"},
        {"flat.mhd", replace(replace(mhd, "NDims = 3", "NDims = 2"), "12 5 7", "12 5") + "ElementDataFile = a.raw\n",
         "NDims"},
        {"list.mhd", mhd + "ElementDataFile = LIST 2\na.raw\n", "ElementDataFile"},
        {"series.mhd", mhd + "ElementDataFile = s%03d.raw 1 7 1\n", "ElementDataFile"},
        {"rgb.mhd", mhd + "ElementNumberOfChannels = 3\nElementDataFile = a.raw\n", "ElementNumberOfChannels"},
        {"nodims.mhd", replace(mhd, "DimSize = 12 5 7\n", "") + "ElementDataFile = a.raw\n", "DimSize"},
        {"array.mhd", replace(mhd, "MET_USHORT", "MET_USHORT_ARRAY") + "ElementDataFile = a.raw\n", "ElementType"},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path header = dir / c.name;
        write_text(header, c.text);
        KelVolume volume;
        std::string why;
        // The file name's ending picks the reader, so a new MetaImage case must end in .mhd.
        const bool read = c.name.ends_with(".mhd") ? kel_mhd_read(header.string(), volume, why)
                                                   : kel_nrrd_read(header.string(), volume, why);
        EXPECT_FALSE(read);
        // One sentence that names the header and the field.
        EXPECT_NE(why.find(header.string()), std::string::npos) << why;
        // Only the opening quote is part of the search, so the field need only start the quoted
        // text. That lets "xxxx" match a line of 100000 letters shown cut short.
        EXPECT_NE(why.find("\"" + c.field), std::string::npos) << why;
        EXPECT_TRUE(why.ends_with(".")) << why;
        // No line break, so the message stays one line even when the header's own text is quoted
        // in it.
        EXPECT_EQ(why.find('\n'), std::string::npos) << why;
        // Bounds the whole message, the header's path included, so a very long line cannot flood
        // the console.
        EXPECT_LT(why.size(), 300U) << why;
    }
}

// --- Writing, read by other tools ----------------------------------------------

struct PieceCase {
    std::string header;  // the volume's header: <header> with <data> (or attached when "")
    std::string text;    // its text, "@" standing for the data file's name
    // Empty for attached data, where the values are put behind the header's text in the same file.
    std::string data;
    // Type and order in which the sample values are written. They must agree with what `text`
    // states, since the checks rely on these and not on what the reader found.
    KelValueType type;
    KelByteOrder order;
};

// For each volume: write sample values, read the header, then cut slices 3 to 5 and after that all
// slices. Each cut gets a header from the piece writer, which is then read by the program's own
// reader, by VTK and by unu. Two things must come out the same every time: the values, and the
// place in space where they stand.
TEST_F(HeaderTest, PieceHeadersAreReadAsTheSlicesStandingWhereTheyStood) {
    // A missing tool is only mentioned; the checks with the program's own reader still run.
    if (unu.empty()) std::cout << "skipped: unu (teem-apps) is not installed: pieces not read by unu\n";
    if (!vtk) std::cout << "skipped: VTK for python3 (python3-vtk9) is not installed: pieces not read by VTK\n";
    // These must equal the sizes in every header below, since the sample data and the expected
    // counts are worked out from them.
    constexpr int32_t nx = 12, ny = 5, nz = 7;  // VTK takes a first axis of 9 or fewer for components
    const PieceCase cases[] = {
        {"u16.nhdr",
         "NRRD0004\ntype: uint16\ndimension: 3\nspace: left-posterior-superior\nsizes: 12 5 7\n"
         "space directions: (0.5,0,0) (0,0.75,0) (0,0,2.5)\nendian: little\nencoding: raw\n"
         "space origin: (10,-20,30.25)\nSET_ID:=an earlier set\nnote:=kept\ndata file: @\n",
         "u16.raw", KelValueType::UINT16, KelByteOrder::LITTLE},
        {"i8.nrrd", "NRRD0004\ntype: signed char\ndimension: 3\nsizes: 12 5 7\nspacings: 1 1 3\nencoding: raw\n\n", "",
         KelValueType::INT8, KelByteOrder::UNSTATED},
        // An oblique third axis: the origin moves along it, not along z.
        {"f64.nhdr",
         "NRRD0004\ntype: double\ndimension: 3\nspace dimension: 3\nsizes: 12 5 7\n"
         "space directions: (0.5,0,0) (0,0.4,-0.3) (0,1.5,2)\nendian: big\nencoding: raw\nspace origin: (1,2,3)\n"
         "data file: @\n",
         "f64.raw", KelValueType::FLOAT64, KelByteOrder::BIG},
        {"us.mhd",
         "ObjectType = Image\nNDims = 3\nBinaryData = True\nBinaryDataByteOrderMSB = False\nDimSize = 12 5 7\n"
         "ElementType = MET_USHORT\nSET_ID = an earlier set\nElementDataFile = @\n",
         "us.raw", KelValueType::UINT16, KelByteOrder::LITTLE},
        {"fl.mhd",
         "ObjectType = Image\nNDims = 3\nBinaryData = True\nBinaryDataByteOrderMSB = True\nCompressedData = False\n"
         "TransformMatrix = 1 0 0 0 1 0 0 0 1\nOffset = -5.5 7 -100\nAnatomicalOrientation = RAI\n"
         "ElementSpacing = 0.25 0.5 1.25\nDimSize = 12 5 7\nElementType = MET_FLOAT\nElementDataFile = @\n",
         "fl.raw", KelValueType::FLOAT32, KelByteOrder::BIG},
    };
    // Written as "KEY = value" for both kinds; the NRRD writer has to turn each into its own
    // "KEY:=value" form, as checked below.
    const std::vector<std::string> record = {"SET_ID = 0123abcd", "SET_PIECE = 2", "SET_FIRST_SLICE = 3"};
    for (const PieceCase& c : cases) {
        SCOPED_TRACE(c.header);
        const bool mhd = c.header.ends_with(".mhd");
        const int64_t count = int64_t{nx} * ny * nz;
        const std::string values = sample_bytes(c.type, c.order, count);
        std::string text = c.text;
        // Headers with attached data have no "@" and stay as they are.
        if (const size_t at = text.find('@'); at != std::string::npos) text.replace(at, 1, c.data);
        write_text(dir / c.header, c.data.empty() ? text + values : text);
        if (!c.data.empty()) write_text(dir / c.data, values);
        KelVolume volume;
        std::string why;
        ASSERT_TRUE(mhd ? kel_mhd_read((dir / c.header).string(), volume, why)
                        : kel_nrrd_read((dir / c.header).string(), volume, why))
            << why;

        // Piece of slices 3 to 5, and the volume joined again: slices 1 to 7.
        for (const auto& [first, slices] : {std::pair<int64_t, int32_t>{3, 3}, {1, nz}}) {
            SCOPED_TRACE("slices from " + std::to_string(first));
            // The size comes from the record just read, so a wrong type there would shift the cut
            // and show up as wrong values.
            const int64_t slice = kel_slice_bytes(volume);
            const fs::path raw = dir / "piece.raw", header = dir / (mhd ? "piece.mhd" : "piece.nhdr");
            // Slices are counted from 1, hence first - 1. For 16-bit values a slice is 12 * 5 * 2
            // = 120 bytes, so the piece from slice 3 starts at byte 240 and is 360 bytes long.
            write_text(raw,
                       values.substr(static_cast<size_t>((first - 1) * slice), static_cast<size_t>(slices * slice)));
            // The joined volume is given no set record, only the piece is.
            const std::vector<std::string> lines =
                mhd ? kel_mhd_piece_header(volume, "piece.raw", first, slices,
                                           first == 1 ? std::vector<std::string>{} : record)
                    : kel_nrrd_piece_header(volume, "piece.raw", first, slices,
                                            first == 1 ? std::vector<std::string>{} : record);
            ASSERT_FALSE(lines.empty());
            // The line naming the data has to come last in both kinds: a MetaImage reader stops
            // taking fields at ElementDataFile.
            EXPECT_EQ(lines.back(), mhd ? "ElementDataFile = piece.raw" : "data file: piece.raw");
            write_lines(header, lines);
            // The set's record replaces an earlier set's line of the same key.
            const std::string written = slurp(header);
            if (first > 1) {
                // The line breaks on both sides make sure that the whole line is this and nothing
                // more.
                EXPECT_NE(written.find(mhd ? "\nSET_ID = 0123abcd\n" : "\nSET_ID:=0123abcd\n"), std::string::npos)
                    << written;
                EXPECT_EQ(written.find("an earlier set"), std::string::npos) << written;
            }

            // Where the piece stands: the volume's origin moved (first - 1)
            // slices along the third axis.
            double origin[3];
            // With the oblique volume, spacing 2.5 and direction (0,0.6,0.8), slice 3 lies two
            // steps on: (1,2,3) + 2 * 2.5 * (0,0.6,0.8) = (1,5,7). For first = 1 nothing moves.
            for (int i = 0; i < 3; ++i)
                origin[i] =
                    volume.origin[i] + static_cast<double>(first - 1) * volume.spacing[2] * volume.directions[2][i];

            // Our reader reads the header back as the piece.
            KelVolume back;
            ASSERT_TRUE(mhd ? kel_mhd_read(header.string(), back, why) : kel_nrrd_read(header.string(), back, why))
                << why << "\n"
                << written;
            EXPECT_EQ(back.type, volume.type);
            EXPECT_EQ(back.num_z, slices);
            // An order the volume left unstated has to stay unstated in the piece.
            EXPECT_EQ(back.order, volume.order);
            // A piece that starts past slice 1 must state an origin even if the volume stated
            // none. For us.mhd that is (0,0,2), two slices of spacing 1; joined from slice 1 it
            // again states nothing.
            EXPECT_EQ(back.geometry, volume.geometry || first > 1);
            expect_near3(back.origin, origin, "origin read back");
            expect_near3(back.spacing, volume.spacing, "spacing read back");
            for (int i = 0; i < 3; ++i) expect_near3(back.directions[i], volume.directions[i], "direction read back");

            if (vtk) {
                // VTK's readers know no directions: the origin and spacing are
                // what they report.
                const kel_test::ShellResult r = kel_test::shell(
                    "cd / && timeout 60 /usr/bin/python3 " + quoted(vtk_script) + " " + (mhd ? "mhd " : "nrrd ") +
                    quoted(header) + " " + quoted(raw) + " '" + struct_code(c.type, c.order) + "' " +
                    std::to_string(nx) + " " + std::to_string(ny) + " " + std::to_string(slices) + " " +
                    real_list(origin) + " " + real_list(volume.spacing));
                // The script prints "equal" or a list of problems, so a mismatch shows its details
                // here; a crash or a timeout fails as well, since the word is then missing.
                EXPECT_EQ(r.out, "equal\n") << written;
            }
            // Only the NRRD pieces are given to unu.
            if (!unu.empty() && !mhd) {
                // unu reads the values and, writing them again, says where
                // they stand as it understood the header.
                const fs::path out = dir / "unu.nrrd";
                // Values written as text can be read back here without regard to type or byte
                // order, so any error left lies in how unu understood the piece's header.
                const kel_test::ShellResult r = kel_test::shell("cd / && " + unu + " save -f nrrd -e ascii -i " +
                                                                quoted(header) + " -o " + quoted(out));
                ASSERT_EQ(r.exit_status, 0) << r.out << written;
                const std::string saved = slurp(out);
                // A blank line parts an NRRD header from its values.
                const size_t end = saved.find("\n\n");
                ASSERT_NE(end, std::string::npos);
                std::istringstream numbers(saved.substr(end + 2));
                double v = 0;
                int64_t n = 0, wrong = 0;
                while (numbers >> v) {
                    // The place is counted in the whole volume: a piece from slice 3 starts at
                    // place 2 * 60 = 120, which for the 16-bit type is 318840 % 65536 = 56696.
                    // Values from a wrong slice or in swapped byte order therefore differ.
                    if (v != sample_value(c.type, (first - 1) * nx * ny + n)) ++wrong;
                    ++n;
                }
                // The loop above stops at the first thing that is not a number, so the count has
                // to be checked too; without it an empty output would have no wrong values.
                EXPECT_EQ(n, int64_t{nx} * ny * slices);
                EXPECT_EQ(wrong, 0);
                if (volume.geometry || first > 1) {
                    const size_t at = saved.find("\nspace origin: (");
                    ASSERT_NE(at, std::string::npos) << saved.substr(0, end);
                    double u[3];
                    char sep1 = 0, sep2 = 0;
                    // Sixteen is the length of the text searched for, its line break and bracket
                    // included, so reading starts at the first number. The two characters take up
                    // the commas.
                    std::istringstream in(saved.substr(at + 16));
                    in >> u[0] >> sep1 >> u[1] >> sep2 >> u[2];
                    expect_near3(u, origin, "unu's space origin");
                } else {
                    EXPECT_EQ(saved.substr(0, end).find("space"), std::string::npos) << saved.substr(0, end);
                }
            }
        }
    }
}

// A writer that cannot put a name in its header so that it is read back as the same name returns
// no lines at all, and the caller must check for that.
TEST_F(HeaderTest, NamesAPieceHeaderCannotCarryGiveNoHeader) {
    // Built by hand without a header; the type, the value size and the counts are set because the
    // writers need a volume they could otherwise describe.
    KelVolume volume;
    volume.type = KelValueType::UINT16;
    volume.value_bytes = 2;
    volume.num_x = volume.num_y = volume.num_z = 4;
    // Each name would be read as something else: a numbered series, a name without its outer
    // blanks, data in the header itself, a list of files, or two lines.
    for (const std::string name : {"s%03d.raw", " lead.raw", "tail.raw ", "LOCAL", "LIST.raw", "a\nb.raw"}) {
        SCOPED_TRACE("[" + name + "]");
        EXPECT_TRUE(kel_mhd_piece_header(volume, name, 1, 4, {}).empty());
    }
    // NRRD lists a name it cannot put on the line, but a line break ends any.
    EXPECT_EQ(kel_nrrd_piece_header(volume, "a b c d.raw", 1, 4, {}).back(), "a b c d.raw");
    // Not even the list form helps here, since it gives each name a line of its own.
    EXPECT_TRUE(kel_nrrd_piece_header(volume, "a\nb.raw", 1, 4, {}).empty());
    // A volume of no stated type has no header of these kinds.
    volume.type = KelValueType::UNSTATED;
    // The name is plain this time, so the missing type is the only reason for the empty result.
    EXPECT_TRUE(kel_nrrd_piece_header(volume, "a.raw", 1, 4, {}).empty());
    EXPECT_TRUE(kel_mhd_piece_header(volume, "a.raw", 1, 4, {}).empty());
}

}  // namespace
