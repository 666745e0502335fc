// Console lines and text files on channels.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "io/io.h"

namespace fs = std::filesystem;

namespace {

class ConsoleTest : public testing::Test {
protected:
    int32_t st = 0;
    fs::path dir;
    void SetUp() override {
        ST_DEF_SYSTEM(st);
        char tmpl[] = "/tmp/kel_console_XXXXXX";
        dir = mkdtemp(tmpl);
    }
    void TearDown() override { fs::remove_all(dir); }
    static std::string slurp(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(ConsoleTest, WriteAndWriteNa) {
    testing::internal::CaptureStdout();
    IO_WRITE("     ", st);
    IO_WRITE("INFO: x   ", st);
    IO_WRITENA("    ", st);
    IO_WRITENA("Prompt: ", st);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), " \nINFO: x\nPrompt:");
}

TEST_F(ConsoleTest, WriteReplacesLongerFileAndReadsBack) {
    fs::path p = dir / "f.txt";
    {
        std::ofstream(p) << "a much longer previous content\nline two\nline three\n";
    }
    int32_t ret = -5;
    IO_OPEN_ASCIIFILE(false, "WRITE", 10, p.string(), ret, st);
    ASSERT_EQ(ret, 0);
    IO_WRITE_FILE(10, "first   ", st);
    IO_WRITE_FILE(10, "", st);
    EXPECT_EQ(IO_CLOSE_FILEC(10), 0);
    EXPECT_EQ(slurp(p), "first\n \n");

    IO_OPEN_ASCIIFILE(false, "READ", 12, p.string(), ret, st);
    ASSERT_EQ(ret, 0);
    Text<3> line;
    EXPECT_EQ(IO_READ_LINEC(12, line), 0);
    EXPECT_EQ(line.view(), "fir");
    EXPECT_EQ(IO_READ_LINEC(12, line), 0);
    EXPECT_EQ(line.view(), "   ");
    EXPECT_EQ(IO_READ_LINEC(12, line), -1);
    EXPECT_EQ(IO_CLOSE_FILEC(12), 0);
    EXPECT_EQ(IO_CLOSE_FILEC(12), 1);
    EXPECT_EQ(st, ST_GOOD_STATUS);
}

TEST_F(ConsoleTest, OpenFailuresAndBadChannels) {
    int32_t ret = 0;
    testing::internal::CaptureStdout();
    IO_OPEN_ASCIIFILE(false, "READ", 12, (dir / "missing").string(), ret, st);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(ret, 1);
    EXPECT_EQ(IO_FILE_ERRORC(), ENOENT);
    EXPECT_EQ(st, ST_GOOD_STATUS);
    // Only a regular file is read: a FIFO without a writer is refused at
    // once, not waited on, and a folder holds no lines.
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_directory(dir / "folder");
    for (const char* mode : {"READ", "UPDATE"}) {
        IO_OPEN_ASCIIFILE(false, mode, 12, (dir / "fifo").string(), ret, st);
        EXPECT_EQ(ret, 1) << mode;
        EXPECT_EQ(io_error_text(IO_FILE_ERRORC()), "Not a regular file") << mode;
        IO_OPEN_ASCIIFILE(false, mode, 12, (dir / "folder").string(), ret, st);
        EXPECT_EQ(ret, 1) << mode;
        EXPECT_EQ(IO_FILE_ERRORC(), EISDIR) << mode;
    }
    EXPECT_EQ(IO_CLOSE_FILEC(12), 1) << "nothing was left open";
    for (int32_t channel : {0, 100}) {
        int32_t s = ST_GOOD_STATUS;
        IO_OPEN_ASCIIFILE(false, "WRITE", channel, (dir / "x").string(), ret, s);
        EXPECT_EQ(s, IO_BASE + ST_INT_RANGE1);
    }
    IO_OPEN_ASCIIFILE(false, "WRITE", 10, (dir / "no" / "such" / "dir").string(), ret, st);
    EXPECT_EQ(ret, 1);
    EXPECT_EQ(io_error_text(IO_FILE_ERRORC()), "No such file or directory");
}

TEST_F(ConsoleTest, UnknownModesAndTheConsoleChannelNeverEmptyAFile) {
    const fs::path p = dir / "keep.txt";
    std::ofstream(p) << "precious\n";
    struct Case {
        const char* mode;
        int32_t channel;
        int32_t status;
    };
    const Case cases[] = {{"read", 10, IO_BASE + ST_BAD_CHAR1},
                          {"APPEND", 10, IO_BASE + ST_BAD_CHAR1},
                          {"", 10, IO_BASE + ST_BAD_CHAR1},
                          {"WRITE", IO_CONSOLE_CHANNEL, IO_BASE + ST_INT_RANGE1}};
    for (const Case& c : cases) {
        int32_t s = ST_GOOD_STATUS, ret = 7;
        IO_OPEN_ASCIIFILE(false, c.mode, c.channel, p.string(), ret, s);
        EXPECT_EQ(s, c.status) << c.mode << " " << c.channel;
        EXPECT_EQ(slurp(p), "precious\n") << c.mode;
    }
    // The known modes with trailing blanks are the known modes.
    int32_t ret = 7;
    IO_OPEN_ASCIIFILE(false, Text<8>("READ").view(), 10, p.string(), ret, st);
    EXPECT_EQ(ret, 0);
    EXPECT_EQ(IO_CLOSE_FILEC(10), 0);
    EXPECT_EQ(st, ST_GOOD_STATUS);
}

TEST_F(ConsoleTest, HomeIsTranslated) {
    setenv("HOME", dir.c_str(), 1);
    int32_t ret = 1;
    IO_OPEN_ASCIIFILE(false, "WRITE", 17, "~/home.txt", ret, st);
    ASSERT_EQ(ret, 0);
    IO_WRITE_FILE(17, "h", st);
    EXPECT_EQ(IO_CLOSE_FILEC(17), 0);
    EXPECT_EQ(slurp(dir / "home.txt"), "h\n");
}

TEST_F(ConsoleTest, FullDiskIsReported) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    int32_t ret = 1;
    IO_OPEN_ASCIIFILE(false, "WRITE", 10, "/dev/full", ret, st);
    ASSERT_EQ(ret, 0);
    // A line longer than the stream buffer reaches the device at once.
    std::string big(70000, 'x');
    testing::internal::CaptureStdout();
    IO_WRITE_FILE(10, big, st);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(st, IO_BASE + ST_WRITE_FAILED);
    EXPECT_NE(out.find("ERROR: Failed to output ASCII text to an output file. May be you do not"), std::string::npos);
    EXPECT_NE(out.find("(IOSTAT) = "), std::string::npos);
    EXPECT_EQ(ST_DBPOSITION.str(), "Subroutine IO_WRITE_FILE V0.3");
    IO_CLOSE_FILEC(10);

    // A short line stays in the buffer: the close must report the loss.
    int32_t st2 = ST_GOOD_STATUS;
    IO_OPEN_ASCIIFILE(false, "WRITE", 10, "/dev/full", ret, st2);
    IO_WRITE_FILE(10, "short", st2);
    EXPECT_EQ(st2, ST_GOOD_STATUS);
    EXPECT_EQ(IO_CLOSE_FILEC(10), 1);
    EXPECT_EQ(io_error_text(IO_FILE_ERRORC()), "No space left on device");

    // The quiet writer reports through its return code only.
    IO_OPEN_ASCIIFILE(false, "WRITE", 10, "/dev/full", ret, st2);
    testing::internal::CaptureStdout();
    EXPECT_EQ(IO_WRITE_LINEC(10, big), ENOSPC);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(IO_CLOSE_FILEC(10), 1);
    EXPECT_EQ(IO_FILE_ERRORC(), ENOSPC);
    EXPECT_EQ(st2, ST_GOOD_STATUS);
}

}  // namespace
