// Binary file slots on real files in a temporary directory: argument checks,
// slot states, byte swaps, short reads and failed writes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fio/fio.h"
#include "io/io.h"

namespace fs = std::filesystem;

namespace {

class FioTest : public ::testing::Test {
protected:
    fs::path dir;
    int32_t status = ST_GOOD_STATUS;

    void SetUp() override {
        char tmpl[] = "/tmp/fio_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        fio_reset_for_tests();
        ST_DEF_SYSTEM(status);
    }
    void TearDown() override {
        fio_reset_for_tests();
        fs::remove_all(dir);
    }
    std::string make_file(const std::string& name, const std::vector<unsigned char>& bytes) {
        std::string path = (dir / name).string();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                     static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    std::vector<unsigned char> read_file(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

const std::vector<unsigned char> kEight = {1, 2, 3, 4, 5, 6, 7, 8};

}  // namespace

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
    FIO_FILEOPENC(in.c_str(), 256, 0, r, id);
    EXPECT_EQ(r, FIO_BAD_REQUEST);
    FIO_FILEOPENC(in.c_str(), 256, 5, r, id);
    EXPECT_EQ(r, FIO_BAD_REQUEST);
}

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
    FIO_FILEOPEN(b, "READ", r, id2, status);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(id2, 1);
    FIO_FILEREADC(1, 8, 2, 0, r, got, buf);
    EXPECT_EQ(buf[0], 42);
    EXPECT_EQ(status, ST_GOOD_STATUS);
}

TEST_F(FioTest, ReadAppliesByteSwapToCompleteUnits) {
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
    buf = kEight;
    testing::internal::CaptureStdout();
    FIO_FILEWRITEC(id, 8, 8, 1, buf.data(), r, put);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "closed output slot: no message";
    EXPECT_EQ(r, FIO_SLOT_STATE);
    EXPECT_EQ(buf, (std::vector<unsigned char>{2, 1, 4, 3, 6, 5, 8, 7}));

    buf = kEight;
    FIO_FILEWRITEC(id, 4, 8, 2, buf.data(), r, put);
    EXPECT_EQ(r, FIO_BAD_REQUEST);
    EXPECT_EQ(buf, kEight) << "oversized request leaves the buffer untouched";

    FIO_FILEOPEN(path, "WRITE", r, id, status);
    FIO_FILEWRITEC(id, 8, 8, 2, buf.data(), r, put);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(put, 8);
    FIO_FILEWRITEC(id, 8, 3, 0, buf.data(), r, put);
    FIO_FILECLOSEC(id, r);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(read_file(path), (std::vector<unsigned char>{4, 3, 2, 1, 8, 7, 6, 5, 4, 3, 2}));
}

TEST_F(FioTest, DiskFullIsReportedByWriteOrClose) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    const std::string link = (dir / "full.raw").string();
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
    EXPECT_NE(out.find("fio_filewritec: errno = 28\n"), std::string::npos) << out;
    testing::internal::CaptureStdout();
    FIO_FILECLOSEC(id, r);
    testing::internal::GetCapturedStdout();

    // A small write sits in the stream buffer; the close must not hide its loss.
    FIO_FILEOPEN(link, "WRITE", r, id, status);
    FIO_FILEWRITEC(id, 8, 8, 0, big.data(), r, put);
    EXPECT_EQ(r, 0);
    testing::internal::CaptureStdout();
    FIO_FILECLOSEC(id, r);
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(r, FIO_SYSTEM_FAILED);
    EXPECT_EQ(out.rfind("fio_fileclosec: errno = ", 0), 0u) << out;
    EXPECT_EQ(io_file_out_open, 0);
}
