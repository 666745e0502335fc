// The command line as the option handling reads it. The test program runs
// itself again with chosen arguments and reads back what it found.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "io/io.h"

namespace {

constexpr const char* CHILD = "KEL_ARGS_CHILD";

// In the child: prints count and the stored entries, one per line.
TEST(Args, ChildReport) {
    if (std::getenv(CHILD) == nullptr) GTEST_SKIP() << "runs only when started by the other tests";
    const int32_t max = std::atoi(std::getenv(CHILD));
    Text<8> args[4];
    int32_t num = -1;
    int32_t status = ST_GOOD_STATUS;
    IO_GETARGS(max, num, TextArray(args), status);
    std::printf("@count=%d status=%d\n", num, status);
    for (int32_t i = 0; i < 4; ++i) std::printf("@[%.*s]\n", 8, args[i].c);
}

std::string run_child(int max, const std::string& extra) {
    std::string cmd = std::string(CHILD) + "=" + std::to_string(max) +
                      " /proc/self/exe --gtest_filter=Args.ChildReport " + extra + " 2>&1";
    // /proc/self/exe in the shell is the shell itself: resolve our own path first.
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    EXPECT_GT(n, 0);
    self[n > 0 ? n : 0] = '\0';
    cmd.replace(cmd.find("/proc/self/exe"), 14, self);
    FILE* p = popen(cmd.c_str(), "r");
    EXPECT_NE(p, nullptr);
    std::string out;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p) != nullptr)
        if (buf[0] == '@') out += buf + 1;
    pclose(p);
    return out;
}

TEST(Args, WordsArePaddedCutAndCounted) {
    std::string out = run_child(4, "--x -LAND +COLOURS64abcdef");
    // Program name, the filter word, then the three words (the last cut to 8).
    EXPECT_NE(out.find("count=5 status=-2147483647\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[--gtest_]\n[--x     ]\n[-LAND   ]\n"), std::string::npos) << out;
}

TEST(Args, OneEntryHoldsTheProgramNameButCountsAll) {
    std::string out = run_child(1, "a b");
    EXPECT_NE(out.find("count=4 status="), std::string::npos) << out;
    EXPECT_NE(out.find("]\n[        ]\n[        ]\n[        ]\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("[a"), std::string::npos) << out;
}

TEST(Args, ProgramNameOnly) {
    int32_t num = 0;
    Text<300> args[1];
    int32_t status = ST_GOOD_STATUS;
    IO_GETARGS(1, num, TextArray(args), status);
    EXPECT_GE(num, 1);
    EXPECT_NE(args[0].str().find("io_test_args"), std::string::npos);
}

TEST(Args, MaximumBelowOneFails) {
    Text<8> args[1];
    int32_t num = 0;
    int32_t status = ST_GOOD_STATUS;
    IO_GETARGS(0, num, TextArray(args), status);
    EXPECT_EQ(status, IO_BASE + 1);
    EXPECT_EQ(ST_DBPOSITION.str(), "Subroutine IO_GETARGS V0.6");
}

}  // namespace
