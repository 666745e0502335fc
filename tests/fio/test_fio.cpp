// Binary file slots on real files in a temporary directory: argument checks,
// slot states, byte swaps, short reads and failed writes.
#include <gtest/gtest.h>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fio/fio.h"
#include "io/io.h"
#include "support/scratch_fs.h"

namespace fs = std::filesystem;

namespace {

// Fixture for the slot tests. The file layer keeps its slots, identifiers and replaceable system
// calls in global state, so it is reset before and after a test, and a test works on files in its
// own temporary directory.
class FioTest : public ::testing::Test {
protected:
    fs::path dir;
    int32_t status = ST_GOOD_STATUS;

    void SetUp() override {
        // mkdtemp writes the chosen name over the six X in place, so this must be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/fio_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        fio_reset_for_tests();
        ST_DEF_SYSTEM(status);
    }
    void TearDown() override {
        // The reset also puts back the system calls a test replaced in fio_syscalls; without it an
        // injected fault would carry over into the next test.
        fio_reset_for_tests();
        fs::remove_all(dir);
    }
    // Writes the bytes under `dir` and returns the full path. The name may hold a folder that
    // exists already, as in "t/in.raw"; a file of that name is overwritten.
    std::string make_file(const std::string& name, const std::vector<unsigned char>& bytes) {
        std::string path = (dir / name).string();
        // The unnamed stream is destroyed at the end of this statement, so the bytes are on file
        // and the file is closed before the path is handed out.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                     static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    // Reads a whole file as bytes. One that cannot be opened gives an empty vector, the same as an
    // empty file. An output must be closed first, or bytes still in its stream buffer are missed.
    std::vector<unsigned char> read_file(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

// A byte's value is its position counted from 1, so an expected result shows directly where a byte
// came from: pairs swapped give 2 1 4 3, groups of four reversed give 4 3 2 1.
const std::vector<unsigned char> kEight = {1, 2, 3, 4, 5, 6, 7, 8};

}  // namespace

// Two results are kept apart: `status` tells of unusable name or mode text, `retstat` of an open
// that the system refused. A missing file therefore leaves `status` good and sets only `retstat`.
TEST_F(FioTest, OpenChecksNameAndModeText) {
    const std::string path = make_file("a.raw", kEight);
    struct Case {
        std::string name, mode;
        int32_t status, retstat;
    };
    const Case cases[] = {
        {path, "READ", ST_GOOD_STATUS, 0},
        {path, "READ      ", ST_GOOD_STATUS, 0},  // trailing blanks ignored
        {path, "read", FIO_BASE + ST_INT_RANGE1, 99},
        {path, " READ", FIO_BASE + ST_INT_RANGE1, 99},
        {path, "APPEND", FIO_BASE + ST_INT_RANGE1, 99},
        {"   ", "READ", FIO_BASE + ST_BAD_CHAR1, 99},
        {(dir / "missing").string(), "READ", ST_GOOD_STATUS, FIO_SYSTEM_FAILED},
        {(dir / "nodir" / "x").string(), "WRITE", ST_GOOD_STATUS, FIO_SYSTEM_FAILED},
        {"/" + std::string(255, 'x'), "READ", ST_GOOD_STATUS, FIO_SYSTEM_FAILED},  // longer than 255
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode + " " + c.name.substr(0, 40));
        fio_reset_for_tests();
        ST_DEF_SYSTEM(status);
        // 99 marks the values as untouched: where the text check fails, both must still hold it
        // afterwards.
        int32_t retstat = 99, id = 99;
        FIO_FILEOPEN(c.name, c.mode, retstat, id, status);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(retstat, c.retstat);
        if (c.status != ST_GOOD_STATUS) {
            EXPECT_EQ(SLEN(ST_DBPOSITION), SLEN("Subroutine FIO_FILEOPEN V0.3 "));
            EXPECT_EQ(id, 99);
        }
        if (c.retstat == 0) {
            EXPECT_EQ(id, 1);
        }
    }
}

// The mode picks the slot: reading modes use slot 1 and writing modes slot 2, so one input and one
// output can be open together.
TEST_F(FioTest, ModesSelectSlotAndStreamMode) {
    const std::string in = make_file("in.txt", kEight);
    const std::string out = make_file("out.bin", {9, 9, 9, 9, 9, 9});
    int32_t r = -7, id = -7;
    FIO_FILEOPEN(in, "READ_ASCII", r, id, status);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(id, 1);
    FIO_FILEOPEN(out, "WRITE_ASCII", r, id, status);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(id, 2);
    EXPECT_TRUE(read_file(out).empty()) << "write modes truncate";
    EXPECT_EQ(status, ST_GOOD_STATUS);
    // Both slots are open here, yet the answer is a bad request and not a slot state error: the
    // mode number is judged before the state of a slot.
    FIO_FILEOPENC(in.c_str(), 256, 0, r, id);
    EXPECT_EQ(r, FIO_BAD_REQUEST);
    FIO_FILEOPENC(in.c_str(), 256, 5, r, id);
    EXPECT_EQ(r, FIO_BAD_REQUEST);
}

// A slot that was not opened since the reset and one that was opened and closed again answer
// differently: closing the first is a bad request, closing the second a slot state error.
TEST_F(FioTest, SecondOpenOfSlotRefusedAndReopenKeepsIdentifier) {
    const std::string a = make_file("a.raw", kEight);
    const std::string b = make_file("b.raw", {42, 43});
    int32_t r = -1, id = -1;
    FIO_FILECLOSEC(1, r);
    EXPECT_EQ(r, FIO_BAD_REQUEST) << "identifiers are -1 until the first open";

    FIO_FILEOPEN(a, "READ", r, id, status);
    ASSERT_EQ(r, 0);
    unsigned char buf[8];
    int32_t got = 0;
    // Takes bytes 1 and 2, so the next read of this file has to start with 3. That is how the test
    // sees that the refused open below did not disturb it.
    FIO_FILEREADC(1, 8, 2, 0, r, got, buf);
    ASSERT_EQ(r, 0);

    int32_t id2 = -5;
    FIO_FILEOPEN(b, "READ", r, id2, status);
    EXPECT_EQ(r, FIO_SLOT_STATE);
    EXPECT_EQ(id2, -5);
    FIO_FILEREADC(1, 8, 2, 0, r, got, buf);  // first file still open, position kept
    ASSERT_EQ(r, 0);
    EXPECT_EQ(buf[0], 3);

    FIO_FILECLOSEC(1, r);
    EXPECT_EQ(r, 0);
    FIO_FILECLOSEC(1, r);
    EXPECT_EQ(r, FIO_SLOT_STATE);
    FIO_FILECLOSEC(2, r);
    EXPECT_EQ(r, FIO_BAD_REQUEST) << "output slot never opened";
    // After a proper close the slot accepts another file under the same identifier 1, and reading
    // starts at that file's first byte, 42.
    FIO_FILEOPEN(b, "READ", r, id2, status);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(id2, 1);
    FIO_FILEREADC(1, 8, 2, 0, r, got, buf);
    EXPECT_EQ(buf[0], 42);
    EXPECT_EQ(status, ST_GOOD_STATUS);
}

// Code 1 turns round pairs and code 2 groups of four, over the bytes that really arrived. A group
// left incomplete by a short read stays as it is: six bytes 1 to 6 with code 2 become 4 3 2 1 5 6.
TEST_F(FioTest, ReadAppliesByteSwapToCompleteUnits) {
    // `file` is what lies on disk and `want` what the buffer holds after the swap; the length of
    // `want` is also the byte count the read must report.
    struct Case {
        int32_t swap, count;
        std::vector<unsigned char> file, want;
        int32_t retstat;
        std::string warning;
    };
    const Case cases[] = {
        {0, 8, kEight, kEight, 0, ""},
        {1, 8, kEight, {2, 1, 4, 3, 6, 5, 8, 7}, 0, ""},
        {2, 8, kEight, {4, 3, 2, 1, 8, 7, 6, 5}, 0, ""},
        {7, 8, kEight, kEight, 0, ""},  // unknown code: no change
        {2, 10, {1, 2, 3, 4, 5, 6}, {4, 3, 2, 1, 5, 6}, FIO_SHORT_READ,
         "WARNING: 6 bytes input instead of 10 requested\n"},
        {1, 4, {1, 2, 3}, {2, 1, 3}, FIO_SHORT_READ, "WARNING: 3 bytes input instead of 4 requested\n"},
        {2, 4, {}, {}, FIO_SHORT_READ, "WARNING: 0 bytes input instead of 4 requested\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("swap " + std::to_string(c.swap) + " count " + std::to_string(c.count));
        fio_reset_for_tests();
        const std::string path = make_file("s.raw", c.file);
        int32_t r = -1, id = -1, got = -1;
        FIO_FILEOPEN(path, "READ", r, id, status);
        ASSERT_EQ(r, 0);
        // The filler 0xEE occurs in none of the inputs, and 16 bytes are more than any case reads,
        // so the byte just after the data exists and shows whether the read or the swap went too
        // far.
        std::vector<unsigned char> buf(16, 0xEE);
        testing::internal::CaptureStdout();
        FIO_FILEREADC(id, 16, c.count, c.swap, r, got, buf.data());
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.warning);
        EXPECT_EQ(r, c.retstat);
        EXPECT_EQ(got, static_cast<int32_t>(c.want.size()));
        EXPECT_EQ(std::vector<unsigned char>(buf.begin(), buf.begin() + got), c.want);
        EXPECT_EQ(buf[static_cast<size_t>(got)], 0xEE) << "nothing beyond the bytes read";
    }
}

// A count above the buffer size, a negative count and the identifier of a slot not yet opened are
// bad requests, and `got` keeps its -1 through all three. A closed input slot is a different
// answer and also prints a warning.
TEST_F(FioTest, ReadRefusesBadRequestsAndClosedSlot) {
    const std::string path = make_file("a.raw", kEight);
    unsigned char buf[8] = {};
    int32_t r = -1, id = -1, got = -1;
    FIO_FILEOPEN(path, "READ", r, id, status);
    FIO_FILEREADC(id, 4, 8, 0, r, got, buf);
    EXPECT_EQ(r, FIO_BAD_REQUEST);
    FIO_FILEREADC(id, 8, -1, 0, r, got, buf);
    EXPECT_EQ(r, FIO_BAD_REQUEST);
    FIO_FILEREADC(2, 8, 8, 0, r, got, buf);
    EXPECT_EQ(r, FIO_BAD_REQUEST);
    EXPECT_EQ(got, -1);
    FIO_FILECLOSEC(id, r);
    testing::internal::CaptureStdout();
    FIO_FILEREADC(id, 8, 8, 0, r, got, buf);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "WARNING: Input file is not open\n");
    EXPECT_EQ(r, FIO_SLOT_STATE);
}

// The swap is done in the caller's own buffer, after the size check but before the slot is looked
// at. A caller that wants its original bytes again after a write, even a refused one, has to keep
// a copy.
TEST_F(FioTest, WriteSwapsCallerBufferEvenWhenRefused) {
    const std::string path = (dir / "o.raw").string();
    std::vector<unsigned char> buf = kEight;
    int32_t r = -1, id = -1, put = -1;
    FIO_FILEWRITEC(2, 8, 8, 1, buf.data(), r, put);  // never opened: identifier unknown
    EXPECT_EQ(r, FIO_BAD_REQUEST);
    EXPECT_EQ(buf, (std::vector<unsigned char>{2, 1, 4, 3, 6, 5, 8, 7}));

    FIO_FILEOPEN(path, "WRITE", r, id, status);
    ASSERT_EQ(r, 0);
    FIO_FILECLOSEC(id, r);
    // Has to be refilled, since the refused write above left its bytes swapped.
    buf = kEight;
    testing::internal::CaptureStdout();
    FIO_FILEWRITEC(id, 8, 8, 1, buf.data(), r, put);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "closed output slot: no message";
    EXPECT_EQ(r, FIO_SLOT_STATE);
    EXPECT_EQ(buf, (std::vector<unsigned char>{2, 1, 4, 3, 6, 5, 8, 7}));

    // The slot is still closed, but the answer is a bad request: the count of 8 is compared with
    // the buffer size of 4 first, and the call ends before the swap.
    buf = kEight;
    FIO_FILEWRITEC(id, 4, 8, 2, buf.data(), r, put);
    EXPECT_EQ(r, FIO_BAD_REQUEST);
    EXPECT_EQ(buf, kEight) << "oversized request leaves the buffer untouched";

    FIO_FILEOPEN(path, "WRITE", r, id, status);
    FIO_FILEWRITEC(id, 8, 8, 2, buf.data(), r, put);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(put, 8);
    // The buffer still holds the result of the previous swap, 4 3 2 1 8 7 6 5, so three bytes
    // written without a swap add 4 3 2 to the file.
    FIO_FILEWRITEC(id, 8, 3, 0, buf.data(), r, put);
    FIO_FILECLOSEC(id, r);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(read_file(path), (std::vector<unsigned char>{4, 3, 2, 1, 8, 7, 6, 5, 4, 3, 2}));
}

TEST_F(FioTest, WarningsGoThroughTheConsoleAfterTheStatusLine) {
    const std::string in = (dir / "six.raw").string();
    std::ofstream(in, std::ios::binary) << "abcdef";
    int32_t r = -1, id = -1, got = -1;
    FIO_FILEOPEN(in, "READ", r, id, status);
    ASSERT_EQ(r, 0);
    unsigned char buf[10];
    testing::internal::CaptureStdout();
    // A status line ends without a newline and leaves the cursor on it. The warning that follows
    // must first return to the line's start and erase it, or the two texts would run together; the
    // expected output spells out that erase sequence.
    IO_STATUS_LINE("Writing sub-volume 1 of 1");
    FIO_FILEREADC(id, 10, 10, 0, r, got, buf);
    IO_STATUS_LINE("Writing sub-volume 1 of 1");
    FIO_FILECLOSEC(id, r);
    FIO_FILEREADC(id, 10, 10, 0, r, got, buf);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\rWriting sub-volume 1 of 1\033[K\r\033[KWARNING: 6 bytes input instead of 10 requested\n"
              "\rWriting sub-volume 1 of 1\033[K\r\033[KWARNING: Input file is not open\n");
    EXPECT_EQ(FIO_FILE_ERRORC(), 0) << "the short read met the end of the file";
}

TEST_F(FioTest, DiskFullIsReportedByWriteOrClose) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    const std::string link = (dir / "full.raw").string();
    // The device is reached through a link so that the output has a path inside the test's
    // directory. Removing the directory deletes the link and not the device.
    fs::create_symlink("/dev/full", link);
    int32_t r = -1, id = -1, put = -1;

    // A large write goes straight to the device and fails at once.
    std::vector<unsigned char> big(1 << 20, 7);
    FIO_FILEOPEN(link, "WRITE", r, id, status);
    ASSERT_EQ(r, 0);
    testing::internal::CaptureStdout();
    FIO_FILEWRITEC(id, static_cast<int32_t>(big.size()), static_cast<int32_t>(big.size()), 0, big.data(), r, put);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(r, FIO_SYSTEM_FAILED);
    EXPECT_LT(put, static_cast<int32_t>(big.size()));
    EXPECT_EQ(out, "") << "the caller names the file and the reason";
    EXPECT_EQ(FIO_FILE_ERRORC(), ENOSPC);
    // The stream that failed still occupies the output slot, and the open below would be refused
    // without this close. Its result and its output are not judged here.
    testing::internal::CaptureStdout();
    FIO_FILECLOSEC(id, r);
    testing::internal::GetCapturedStdout();

    // A small write sits in the stream buffer; the close must not hide its
    // loss. (The capture starts first: it flushes every stream, which would
    // write the bytes out early and leave only the stream's error flag.)
    testing::internal::CaptureStdout();
    FIO_FILEOPEN(link, "WRITE", r, id, status);
    FIO_FILEWRITEC(id, 8, 8, 0, big.data(), r, put);
    // Eight bytes fit in the stream buffer, so the write can succeed although the device takes
    // nothing. The loss comes to light when the close flushes them.
    EXPECT_EQ(r, 0);
    FIO_FILECLOSEC(id, r);
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(r, FIO_SYSTEM_FAILED);
    EXPECT_EQ(out, "");
    EXPECT_EQ(FIO_FILE_ERRORC(), ENOSPC);
    // A failed close must free the slot all the same, or no further output could be opened.
    EXPECT_EQ(io_file_out_open, 0);
}

// ------------------------------------------------------------ copy between slots
namespace {

// Runs each copy test on the kernel path and on the read/write path, which
// a system whose kernel has no copy_file_range takes.
class FioCopyTest : public FioTest, public testing::WithParamInterface<bool> {
protected:
    // The base set-up resets the file layer and would wipe out a replaced call, so the refusing
    // one is put in afterwards.
    void SetUp() override {
        FioTest::SetUp();
        reset();
    }
    // Resets the file layer, on the read/write path the kernel refusing.
    void reset() {
        // Comes first because it restores the real system calls. With the parameter true the real
        // copy_file_range then stays in use; with false it is replaced by one that answers ENOSYS,
        // which sends the copies through read and write.
        fio_reset_for_tests();
        if (!GetParam())
            fio_syscalls.copy_file_range = [](int, off64_t*, int, off64_t*, size_t, unsigned) -> ssize_t {
                errno = ENOSYS;
                return -1;
            };
    }
    // Test bytes that do not repeat every 256. The factor 7 alone would do so; the second term
    // adds one more after every 251 bytes. Byte 0 is 0 and byte 256 is 1, so a block copied from
    // the wrong offset shows up.
    static std::vector<unsigned char> pattern(size_t n) {
        std::vector<unsigned char> v(n);
        for (size_t i = 0; i < n; ++i) v[i] = static_cast<unsigned char>((i * 7 + i / 251) & 0xFF);
        return v;
    }
    // Opens the input in slot 1 and the output in slot 2, the identifiers `copy` uses. It returns
    // the first failure; if the output is the one that fails, the input stays open.
    int32_t open_pair(const std::string& in, const std::string& out) {
        int32_t r = -1, id = -1;
        FIO_FILEOPEN(in, "READ", r, id, status);
        if (r != 0) return r;
        FIO_FILEOPEN(out, "WRITE", r, id, status);
        return r;
    }
    // Copies `n` bytes from slot 1 to slot 2 and returns what was printed meanwhile, so an empty
    // string means the copy was silent. The outcome comes back in `r` and `count`.
    std::string copy(int32_t n, int32_t& r, int32_t& count) {
        testing::internal::CaptureStdout();
        FIO_FILECOPYC(1, 2, n, r, count);
        return testing::internal::GetCapturedStdout();
    }
};

std::string path_name(const testing::TestParamInfo<bool>& p) { return p.param ? "Kernel" : "ReadWrite"; }

}  // namespace

// Bool() yields false and true, so a test of this suite runs twice and its name ends in /ReadWrite
// or /Kernel.
INSTANTIATE_TEST_SUITE_P(Paths, FioCopyTest, testing::Bool(), path_name);

TEST_P(FioCopyTest, CopiesInterleavedWithBufferedReadsAndWrites) {
    // Reads and writes through the streams' buffers before and after each
    // copy: every byte must land where a read and a write would put it.
    const std::vector<unsigned char> data = pattern(3 * 300000 + 100);
    const std::string in = make_file("in.raw", data), out = (dir / "out.raw").string();
    ASSERT_EQ(open_pair(in, out), 0);
    std::vector<unsigned char> want, small(10);
    int32_t r = -1, count = -1, got = 0;
    FIO_FILEREADC(1, 10, 10, 0, r, got, small.data());
    ASSERT_EQ(r, 0);
    FIO_FILEWRITEC(2, 10, 10, 0, small.data(), r, got);  // stays in the stream buffer
    want.insert(want.end(), data.begin(), data.begin() + 10);
    // Bytes of the input used so far. A round adds 300000 copied and 7 read: 10, 300017, 600024,
    // 900031, which stays within the 900100 bytes of data.
    size_t pos = 10;
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(copy(300000, r, count), "");
        ASSERT_EQ(r, 0);
        EXPECT_EQ(count, 300000);
        want.insert(want.end(), data.begin() + static_cast<long>(pos), data.begin() + static_cast<long>(pos) + 300000);
        pos += 300000;
        // This read goes through the stream, so it finds the right bytes only if the copy left the
        // stream standing exactly behind the last byte it copied. The write below checks the same
        // for the output.
        FIO_FILEREADC(1, 10, 7, 0, r, got, small.data());
        ASSERT_EQ(r, 0);
        FIO_FILEWRITEC(2, 10, 7, 0, small.data(), r, got);
        want.insert(want.end(), data.begin() + static_cast<long>(pos), data.begin() + static_cast<long>(pos) + 7);
        pos += 7;
    }
    // Closing flushes the last 7 bytes, which may still be in the stream buffer; the file is
    // compared only after that.
    FIO_FILECLOSEC(2, r);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(read_file(out), want);
    EXPECT_EQ(fio_kernel_copy(), GetParam()) << "regular files on one file system: no fallback";
}

// With 1000 bytes of input and copies of 600, the first is complete, the second finds 400 and
// writes none of them, and the third finds 0. The 400 count as consumed although they were
// dropped, so the output ends at 600 bytes.
TEST_P(FioCopyTest, ShortInputWritesNothingAndTellsEndOfFile) {
    const std::vector<unsigned char> data = pattern(1000);
    const std::string in = make_file("in.raw", data), out = (dir / "out.raw").string();
    ASSERT_EQ(open_pair(in, out), 0);
    int32_t r = -1, count = -1;
    EXPECT_EQ(copy(600, r, count), "");
    EXPECT_EQ(copy(600, r, count), "WARNING: 400 bytes input instead of 600 requested\n");
    EXPECT_EQ(r, FIO_SHORT_READ);
    EXPECT_EQ(count, 400);
    EXPECT_EQ(io_file_in_eof, 1);
    EXPECT_EQ(copy(600, r, count), "WARNING: 0 bytes input instead of 600 requested\n");
    EXPECT_EQ(count, 0);
    EXPECT_EQ(io_file_in_eof, 1);
    FIO_FILECLOSEC(2, r);
    EXPECT_EQ(read_file(out), std::vector<unsigned char>(data.begin(), data.begin() + 600));
}

namespace {

// Faults of the system calls, made by replacing entries of fio_syscalls.
// The read/write path: the second read (write) of the slots stops after half
// its bytes with an I/O error, as a failing disk would.
int fault_calls = 0;
// Counts its calls and cuts the second one in half; later calls work again. The counter is shared
// with second_write_fails and has to be set to 0 before a case starts.
size_t second_read_fails(void* buffer, size_t size, size_t n, std::FILE* f) {
    if (++fault_calls != 2) return std::fread(buffer, size, n, f);
    const size_t got = std::fread(buffer, size, n / 2, f);
    errno = EIO;
    return got;
}
size_t second_write_fails(const void* buffer, size_t size, size_t n, std::FILE* f) {
    if (++fault_calls != 2) return std::fwrite(buffer, size, n, f);
    // Half the data really goes to the stream, so a failed copy of 1000 bytes leaves 500 of them
    // in the output.
    const size_t put = std::fwrite(buffer, size, n / 2, f);
    errno = EIO;
    return put;
}
// The kernel path: the input cannot be read from byte 1500 on, or the output
// takes 1500 bytes, whichever call reaches there.
constexpr off64_t kFaultAt = 1500;
// Shortens a request so that it ends at the fault, and fails once the offset has reached it. Asked
// for 2000 bytes at offset 1000 it copies 500, and the next call, at 1500, returns EIO. Both
// offsets must be given, as the input offset is read here.
ssize_t copy_unreadable_from(int in, off64_t* in_off, int out, off64_t* out_off, size_t n, unsigned flags) {
    if (*in_off >= kFaultAt) {
        errno = EIO;
        return -1;
    }
    return copy_file_range(in, in_off, out, out_off, std::min<size_t>(n, kFaultAt - *in_off), flags);
}
ssize_t pread_unreadable_from(int fd, void* buffer, size_t n, off_t offset) {
    if (offset >= kFaultAt) {
        errno = EIO;
        return -1;
    }
    return pread(fd, buffer, std::min<size_t>(n, kFaultAt - offset), offset);
}
// The stream version of the same fault. The position is compared with `n` as a number of bytes, so
// it expects items of size 1. A read of 1000 at position 1000 returns 500.
size_t fread_unreadable_from(void* buffer, size_t size, size_t n, std::FILE* f) {
    const off_t pos = ftello(f);
    if (pos + static_cast<off_t>(n) <= kFaultAt) return std::fread(buffer, size, n, f);
    const size_t got = pos < kFaultAt ? std::fread(buffer, 1, kFaultAt - pos, f) : 0;
    // Neither the stream's error flag nor its end-of-file flag is set by this, so the fault shows
    // only in the short count and in errno.
    errno = EIO;
    return got;
}
// Like copy_unreadable_from, but measured on the output offset: it is the output that accepts no
// byte from 1500 on, wherever the input stands.
ssize_t copy_full_at(int in, off64_t* in_off, int out, off64_t* out_off, size_t n, unsigned flags) {
    if (*out_off >= kFaultAt) {
        errno = EIO;
        return -1;
    }
    return copy_file_range(in, in_off, out, out_off, std::min<size_t>(n, kFaultAt - *out_off), flags);
}
size_t fwrite_full_at(const void* buffer, size_t size, size_t n, std::FILE* f) {
    // ftello counts bytes still in the stream buffer too, so the limit applies to all that was
    // written to the stream, not just to what has reached the file.
    const off_t pos = ftello(f);
    if (pos + static_cast<off_t>(n) <= kFaultAt) return std::fwrite(buffer, size, n, f);
    const size_t put = pos < kFaultAt ? std::fwrite(buffer, 1, kFaultAt - pos, f) : 0;
    errno = EIO;
    return put;
}

}  // namespace

TEST_P(FioCopyTest, InjectedFaultsFailTheReadOrTheWrite) {
    const std::vector<unsigned char> data = pattern(4000);
    const std::string in = make_file("in.raw", data), out = (dir / "out.raw").string();
    // `count` and `out_size` describe the read/write path, where the second copy fails on the
    // spot. On the kernel path the loop checks `retstat` and `message` at the sync instead.
    struct Case {
        const char* what;
        bool read;
        int32_t retstat, count;
        std::string message;
        size_t out_size;  // bytes in the output after the failed second copy
    };
    const Case cases[] = {
        {"read", true, FIO_SHORT_READ, 500, "WARNING: 500 bytes input instead of 1000 requested\n", 1000},
        {"write", false, FIO_SYSTEM_FAILED, 500, "", 1500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Must come before the faults are set: it removes those of the previous case and frees the
        // slots that open_pair needs.
        reset();
        fault_calls = 0;
        if (GetParam()) {
            // Slices by the kernel are gathered into runs after the first:
            // the second and third copies are promised, and the run's failure
            // is reported by the sync as the same failure slice by slice.
            if (c.read) {
                fio_syscalls.copy_file_range = &copy_unreadable_from;
                fio_syscalls.pread = &pread_unreadable_from;
                fio_syscalls.fread = &fread_unreadable_from;
            } else {
                fio_syscalls.copy_file_range = &copy_full_at;
                fio_syscalls.fwrite = &fwrite_full_at;
            }
            ASSERT_EQ(open_pair(in, out), 0);
            int32_t r = -1, count = -1;
            // All three copies answer 0. The first is made at once, while the other two are only
            // noted as one run over bytes 1000 to 2999, which has not yet met the fault at 1500.
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(copy(1000, r, count), "");
                EXPECT_EQ(r, 0);
            }
            testing::internal::CaptureStdout();
            // Makes the gathered run. In the read case it stops at 1500, 500 bytes into the second
            // copy, so that copy is reported as 500 of 1000 and the third is lost with it.
            FIO_FILESYNCC(2, r);
            EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
            EXPECT_EQ(r, c.retstat);
            EXPECT_EQ(FIO_FILE_ERRORC(), EIO);
            EXPECT_EQ(io_file_in_eof, 0) << "an error, not the end of the file";
            if (c.read) {
                EXPECT_EQ(FIO_FILE_LOSTC(), 2) << "the second and the third copy were not made";
            }
            FIO_FILECLOSEC(2, r);
            EXPECT_EQ(r, 0) << "reported once";
            FIO_FILECLOSEC(1, r);
            if (c.read) {
                // As slice by slice: the copies before the failing one, whole.
                const std::vector<unsigned char> got = read_file(out);
                // The 500 bytes of the second copy that did arrive have been cut off again, which
                // leaves the first copy alone.
                EXPECT_EQ(got, std::vector<unsigned char>(data.begin(), data.begin() + 1000));
            }
            continue;
        }
        if (c.read)
            fio_syscalls.fread = &second_read_fails;
        else
            fio_syscalls.fwrite = &second_write_fails;
        ASSERT_EQ(open_pair(in, out), 0);
        int32_t r = -1, count = -1;
        EXPECT_EQ(copy(1000, r, count), "");
        EXPECT_EQ(r, 0);
        EXPECT_EQ(copy(1000, r, count), c.message);
        EXPECT_EQ(r, c.retstat);
        EXPECT_EQ(FIO_FILE_ERRORC(), EIO);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(io_file_in_eof, 0) << "an error, not the end of the file";
        EXPECT_EQ(copy(1000, r, count), "") << "only the second transfer fails";
        FIO_FILECLOSEC(2, r);
        FIO_FILECLOSEC(1, r);
        const std::vector<unsigned char> got = read_file(out);
        // The third copy adds its full 1000 bytes. After the failed read the output had 1000, as a
        // short read writes nothing, which makes 2000; after the failed write it had 1500, which
        // makes 2500.
        ASSERT_EQ(got.size(), c.out_size + 1000);
        // Compares only the part before the third copy. From there on input and output are out of
        // step: the third copy starts at input byte 1500 after the failed read and at 2000 after
        // the failed write.
        EXPECT_TRUE(std::equal(got.begin(), got.begin() + static_cast<long>(c.out_size), data.begin()));
    }
}

namespace {
// The close writes what the stream buffers: here it closes the stream and
// then reports that the buffered bytes could not be written.
int close_fails(std::FILE* f) {
    // The stream is really closed, so nothing leaks and it may not be used again. errno is set
    // afterwards because fclose may change it.
    std::fclose(f);
    errno = ENOSPC;
    return EOF;
}
// The output cannot be cut back (a file system that refuses to shorten).
int truncate_refused(int, off_t) {
    errno = EPERM;
    return -1;
}
}  // namespace

// A fault injected on the close or on the cut back of the output after a
// failed read is reported like a failed write: retstat 3 and the system's
// error number, nothing printed (the caller names the file).
TEST_F(FioTest, InjectedCloseAndTruncateFaultsFailTheOutput) {
    int32_t r = -1, id = -1, put = -1;
    const std::string out = (dir / "out.raw").string();
    {
        SCOPED_TRACE("close");
        fio_syscalls.fclose = &close_fails;
        FIO_FILEOPEN(out, "WRITE", r, id, status);
        ASSERT_EQ(r, 0);
        std::vector<unsigned char> bytes = kEight;
        FIO_FILEWRITEC(id, 8, 8, 0, bytes.data(), r, put);
        EXPECT_EQ(r, 0);
        testing::internal::CaptureStdout();
        FIO_FILECLOSEC(id, r);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(r, FIO_SYSTEM_FAILED);
        EXPECT_EQ(FIO_FILE_ERRORC(), ENOSPC);
        EXPECT_EQ(io_file_out_open, 0) << "the slot is closed all the same";
    }
    {
        SCOPED_TRACE("truncate");
        // Takes close_fails out again before new faults are set; otherwise the closes at the end
        // of this block would meet it too.
        fio_reset_for_tests();
        std::vector<unsigned char> data(4000);
        for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 13);
        const std::string in = make_file("in.raw", data);
        fio_syscalls.copy_file_range = &copy_unreadable_from;
        fio_syscalls.pread = &pread_unreadable_from;
        fio_syscalls.fread = &fread_unreadable_from;
        fio_syscalls.ftruncate = &truncate_refused;
        FIO_FILEOPEN(in, "READ", r, id, status);
        FIO_FILEOPEN(out, "WRITE", r, id, status);
        ASSERT_EQ(r, 0);
        int32_t count = -1;
        // The first copy is made at once, the next two gathered; the run
        // reads 500 bytes of the second, which cannot be cut off again.
        testing::internal::CaptureStdout();
        for (int k = 0; k < 3; ++k) FIO_FILECOPYC(1, 2, 1000, r, count);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        // If the kernel refused, the copies were made one by one through the buffer and no
        // gathered run exists for the sync to fail on.
        if (!fio_kernel_copy()) GTEST_SKIP() << "the kernel does not copy between files here";
        testing::internal::CaptureStdout();
        // The run stops at input byte 1500 with 500 bytes of the second copy in the output.
        // Cutting the file back to 1000 is refused, so the sync reports the EPERM of the cut and
        // not the EIO of the read.
        FIO_FILESYNCC(2, r);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(r, FIO_SYSTEM_FAILED) << "not a short read: the output holds bytes of no copy";
        EXPECT_EQ(FIO_FILE_ERRORC(), EPERM);
        FIO_FILECLOSEC(2, r);
        FIO_FILECLOSEC(1, r);
    }
}

TEST_P(FioCopyTest, RefusesBadRequestsAndClosedSlots) {
    const std::string in = make_file("in.raw", kEight), out = (dir / "out.raw").string();
    int32_t r = -1, count = -1;
    FIO_FILECOPYC(1, 2, 4, r, count);
    EXPECT_EQ(r, FIO_BAD_REQUEST) << "no slot ever opened";
    ASSERT_EQ(open_pair(in, out), 0);
    // The identifiers are swapped: the input has to be slot 1 and the output slot 2.
    FIO_FILECOPYC(2, 1, 4, r, count);
    EXPECT_EQ(r, FIO_BAD_REQUEST);
    FIO_FILECOPYC(1, 2, -1, r, count);
    EXPECT_EQ(r, FIO_BAD_REQUEST);
    EXPECT_EQ(count, -1);
    // With the output closed the copy is refused silently, since the caller reports trouble with
    // outputs. With the input closed, further down, the same refusal comes with a warning.
    FIO_FILECLOSEC(2, r);
    EXPECT_EQ(copy(4, r, count), "");
    EXPECT_EQ(r, FIO_SLOT_STATE);
    FIO_FILECLOSEC(1, r);
    // Opens the output again so that the closed input is the one thing wrong. `count` merely
    // receives the identifier here.
    FIO_FILEOPEN(out, "WRITE", r, count, status);
    EXPECT_EQ(copy(4, r, count), "WARNING: Input file is not open\n");
    EXPECT_EQ(r, FIO_SLOT_STATE);
}

TEST_P(FioCopyTest, FilesTheKernelCannotCopyBetweenGoThroughTheBuffer) {
    // A device output is written by the read/write path for that copy only;
    // files the kernel refuses to copy between switch the rest of the run.
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    const std::vector<unsigned char> data = pattern(1 << 20);
    const std::string in = make_file("in.raw", data);
    ASSERT_EQ(open_pair(in, "/dev/full"), 0);
    int32_t r = -1, count = -1;
    EXPECT_EQ(copy(1 << 20, r, count), "");
    EXPECT_EQ(r, FIO_SYSTEM_FAILED);
    EXPECT_EQ(FIO_FILE_ERRORC(), ENOSPC);
    // This holds on the read/write path too: the replaced call, whose refusal would have caused a
    // switch, is not asked at all when the output is a device.
    EXPECT_TRUE(fio_kernel_copy()) << "a device output does not switch the rest of the run";
    testing::internal::CaptureStdout();
    FIO_FILECLOSEC(2, r);
    testing::internal::GetCapturedStdout();
    FIO_FILECLOSEC(1, r);

    // A file of the proc file system claims no size; its bytes are read.
    std::ifstream version("/proc/version", std::ios::binary);
    std::vector<unsigned char> want(20);
    version.read(reinterpret_cast<char*>(want.data()), 20);
    // A read of fewer than 20 bytes sets the stream's fail state, so this covers a missing file as
    // well as a short one.
    if (!version) GTEST_SKIP() << "no /proc/version";
    const std::string out = (dir / "out.raw").string();
    ASSERT_EQ(open_pair("/proc/version", out), 0);
    EXPECT_EQ(copy(20, r, count), "");
    EXPECT_EQ(r, 0);
    FIO_FILECLOSEC(2, r);
    EXPECT_EQ(read_file(out), want);
}

TEST_P(FioCopyTest, CopyAcrossFileSystemsFallsBackForTheRestOfTheRun) {
    struct stat a {}, b {};
    // The kernel's refusal can be seen only if both folders exist and lie on different devices,
    // which the device numbers tell.
    if (stat("/dev/shm", &a) != 0 || stat(dir.c_str(), &b) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second file system (/dev/shm) beside " << dir;
    char tmpl[] = "/dev/shm/fio_test_XXXXXX";
    if (mkdtemp(tmpl) == nullptr) GTEST_SKIP() << "/dev/shm not writable";
    const fs::path shm = tmpl;
    const std::vector<unsigned char> data = pattern(3 * 65536);
    const std::string in = (shm / "in.raw").string(), out = (dir / "out.raw").string();
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), 3 * 65536);
    ASSERT_EQ(open_pair(in, out), 0);
    int32_t r = -1, count = -1;
    // The first copy meets the refusal and all three go through the buffer. The caller sees
    // nothing of it: the copies return 0 and print nothing.
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(copy(65536, r, count), "");
        EXPECT_EQ(r, 0);
    }
    EXPECT_FALSE(fio_kernel_copy()) << "the kernel refuses copies between file systems of different kinds";
    FIO_FILECLOSEC(2, r);
    EXPECT_EQ(read_file(out), data);
    // This folder lies outside `dir`, so the fixture's tear-down does not remove it.
    fs::remove_all(shm);
}

// Where the kernel will not copy (EPERM from a system-call filter, or any
// other answer meaning "not between these files"), the bytes go through the
// buffer and the kernel is asked once only, not again for every later copy.
// A full disk is a failure of the copy, not a refusal.
TEST_P(FioCopyTest, AKernelRefusalFallsBackOnceAndAFullDiskFails) {
    // Static so that the lambda below can use them without a capture; it has to stay captureless
    // to serve as a plain function pointer.
    static int calls = 0, answer = 0;
    struct Case {
        int err;
        int32_t rc;  // on the kernel path
    };
    // The first seven answers mean that the kernel will not copy between these files, so the copy
    // has to succeed another way. ENOSPC is the exception and must reach the caller.
    const Case cases[] = {{EPERM, 0},  {EACCES, 0},     {ETXTBSY, 0}, {EXDEV, 0},
                          {EINVAL, 0}, {EOPNOTSUPP, 0}, {ENOSYS, 0},  {ENOSPC, FIO_SYSTEM_FAILED}};
    const std::vector<unsigned char> data = pattern(4 * 65536);
    const std::string in = make_file("in.raw", data), out = (dir / "out.raw").string();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::strerror(c.err));
        // Also forgets the refusal of the previous case, without which the kernel would not be
        // asked again and `calls` would stay 0.
        reset();
        fs::remove(out);
        calls = 0;
        answer = c.err;
        // On the read/write path the refusing call from `reset` stays in place. It does not count,
        // which is why 0 calls are expected there.
        if (GetParam())
            fio_syscalls.copy_file_range = [](int, off64_t*, int, off64_t*, size_t, unsigned) -> ssize_t {
                ++calls;
                errno = answer;
                return -1;
            };
        ASSERT_EQ(open_pair(in, out), 0);
        int32_t r = -1, count = -1;
        std::string said;
        for (int k = 0; k < 4; ++k) {
            said += copy(65536, r, count);
            if (r != 0) break;
        }
        EXPECT_EQ(said, "");
        EXPECT_EQ(calls, GetParam() ? 1 : 0);
        if (GetParam() && c.rc != 0) {
            EXPECT_EQ(r, c.rc);
            EXPECT_EQ(FIO_FILE_ERRORC(), c.err);
            continue;
        }
        EXPECT_EQ(r, 0);
        EXPECT_FALSE(fio_kernel_copy());
        FIO_FILECLOSEC(2, r);
        EXPECT_EQ(r, 0);
        EXPECT_EQ(read_file(out), data);
    }
}

// The refusal belongs to the pair of files open: a new output (or a new
// input) asks the kernel again, and where it copies, it copies.
TEST_F(FioTest, AKernelRefusalHoldsForOnePairOfFilesOnly) {
    static int calls = 0;
    static bool refuse = false;
    fio_syscalls.copy_file_range = [](int in, off64_t* in_off, int out, off64_t* out_off, size_t n,
                                      unsigned flags) -> ssize_t {
        ++calls;
        // Turning `refuse` off lets the real call through while the file layer keeps the same
        // function, so a change in behaviour can come only from what the layer remembers about its
        // files.
        if (!refuse) return copy_file_range(in, in_off, out, out_off, n, flags);
        errno = EPERM;
        return -1;
    };
    std::vector<unsigned char> data(4 * 4096);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 13 + 5);
    const std::string in = make_file("in.raw", data);
    // The file layer is not reset between the rounds, so the second also shows that opening a new
    // pair is enough to have the kernel asked again.
    for (const bool new_input : {false, true}) {
        SCOPED_TRACE(new_input ? "a new input" : "a new output");
        const std::string out1 = (dir / "out1.raw").string(), out2 = (dir / "out2.raw").string();
        fs::remove(out1);
        fs::remove(out2);
        int32_t r = -1, id = -1, count = -1;
        FIO_FILEOPEN(in, "READ", r, id, status);
        ASSERT_EQ(r, 0);
        FIO_FILEOPEN(out1, "WRITE", r, id, status);
        ASSERT_EQ(r, 0);
        refuse = true;
        calls = 0;
        for (int k = 0; k < 2; ++k) {
            FIO_FILECOPYC(1, 2, 4096, r, count);
            EXPECT_EQ(r, 0);
        }
        EXPECT_EQ(calls, 1) << "refused once for the pair, not asked again";
        EXPECT_FALSE(fio_kernel_copy());
        refuse = false;
        calls = 0;
        if (new_input) {
            FIO_FILECOPYC(1, 2, 4096, r, count);  // the same pair: still read and written
            EXPECT_EQ(calls, 0);
            FIO_FILECLOSEC(1, r);
            // A reopened input starts at its first byte, so the fourth copy repeats block 0. The
            // output then holds blocks 0, 1, 2 and 0 of 4096 bytes.
            FIO_FILEOPEN(in, "READ", r, id, status);
            ASSERT_EQ(r, 0);
            FIO_FILECOPYC(1, 2, 4096, r, count);
            EXPECT_EQ(r, 0);
        } else {
            // The input stays open and stands at byte 8192, so the new output receives blocks 2
            // and 3 while the first keeps blocks 0 and 1.
            FIO_FILECLOSEC(2, r);
            EXPECT_EQ(r, 0);
            FIO_FILEOPEN(out2, "WRITE", r, id, status);
            ASSERT_EQ(r, 0);
            for (int k = 0; k < 2; ++k) {
                FIO_FILECOPYC(1, 2, 4096, r, count);
                EXPECT_EQ(r, 0);
            }
        }
        FIO_FILECLOSEC(2, r);
        EXPECT_EQ(r, 0);
        FIO_FILECLOSEC(1, r);
        // Checked after the closes, because gathered copies may be made as late as that. The
        // number is a lower bound, since two copies may be joined into one call.
        EXPECT_GE(calls, 1) << "the new pair is copied by the kernel";
        EXPECT_TRUE(fio_kernel_copy());
        if (new_input) {
            std::vector<unsigned char> want(data.begin(), data.begin() + 3 * 4096);
            want.insert(want.end(), data.begin(), data.begin() + 4096);
            EXPECT_EQ(read_file(out1), want);
        } else {
            EXPECT_EQ(read_file(out1), std::vector<unsigned char>(data.begin(), data.begin() + 2 * 4096));
            EXPECT_EQ(read_file(out2), std::vector<unsigned char>(data.begin() + 2 * 4096, data.end()));
        }
    }
}

TEST_P(FioCopyTest, FullDiskIsReportedNoLaterThanTheClose) {
    // Copies the kernel gathers into one run are made before the output is
    // closed: a full disk must surface by then, on either path.
    kel_test::ScratchFs scratch;
    // An empty string means the file system was mounted; otherwise the text gives the reason and
    // the test is skipped.
    const std::string why = scratch.mount_tmpfs(dir / "t", 64);
    if (!why.empty()) GTEST_SKIP() << why;
    // The input lies on the small file system too. It takes 48 KiB there and six copies of 8192
    // bytes would need another 48 KiB; the test depends on the two not fitting together.
    const std::vector<unsigned char> data = pattern(48 * 1024);
    const std::string in = make_file("t/in.raw", data), out = (dir / "t" / "out.raw").string();
    ASSERT_EQ(open_pair(in, out), 0);
    int32_t r = -1, count = -1;
    std::string messages;
    bool failed = false;
    for (int k = 0; k < 6 && !failed; ++k) {
        messages += copy(8192, r, count);
        failed = r == FIO_SYSTEM_FAILED;
    }
    // If all copies returned without a failure, some were only promised, and the close is the last
    // call that can report the full disk. After an earlier failure there is nothing left to wait
    // for.
    if (!failed) {
        testing::internal::CaptureStdout();
        FIO_FILECLOSEC(2, r);
        messages += testing::internal::GetCapturedStdout();
        failed = r == FIO_SYSTEM_FAILED;
    }
    EXPECT_TRUE(failed);
    EXPECT_EQ(messages, "");
    EXPECT_EQ(FIO_FILE_ERRORC(), ENOSPC);
}
