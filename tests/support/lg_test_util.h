// Shared fixture pieces for the kernel and PostScript tests: a fresh status
// and kernel, a temporary directory, PostScript files on a text channel
// (checked by ghostscript when finished), and the lines of a file.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "io/io.h"
#include "lg/lg.h"
#include "lg/ps/ps.h"
#include "support/ps_check.h"

namespace lgtest {

// Channel the tests write PostScript files on (the system's own unit).
constexpr int32_t PS_UNIT = 17;

// Lines of a text file, trailing blanks removed (a blank line is written as
// one blank).
inline std::vector<std::string> read_lines(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        while (!line.empty() && line.back() == ' ') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// A temporary directory removed at the end of the test.
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        char tmpl[] = "/tmp/lg_test_XXXXXX";
        char* made = mkdtemp(tmpl);
        if (made != nullptr) path = made;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

// Fresh status, error position and kernel for each test.
class KernelTest : public ::testing::Test {
protected:
    int32_t status = ST_GOOD_STATUS;
    TempDir dir;

    void SetUp() override {
        ST_DEF_SYSTEM(status);
        LG_OPEN(0, status);
        ASSERT_EQ(status, ST_GOOD_STATUS);
    }
    // Files opened by open_ps_file and not yet run through ghostscript.
    std::vector<std::filesystem::path> unchecked;

    void TearDown() override {
        IO_CLOSE_FILEC(PS_UNIT);
        for (const auto& p : unchecked) EXPECT_TRUE(ps_runs_cleanly(p));
    }

    // Opens `name` in the temporary directory on PS_UNIT for writing; unless
    // the test runs the interpreter on it itself, the file is run through
    // ghostscript when finished or at the end of the test.
    std::filesystem::path open_ps_file(const std::string& name = "out.ps", bool check = true) {
        std::filesystem::path p = dir.path / name;
        int32_t retstat = 1;
        IO_OPEN_ASCIIFILE(false, "WRITE", PS_UNIT, p.string(), retstat, status);
        EXPECT_EQ(retstat, 0);
        if (check) unchecked.push_back(p);
        return p;
    }
    // Closes the channel, runs the file through ghostscript (any message
    // fails the test) and returns the file's lines.
    std::vector<std::string> finish_ps_file(const std::filesystem::path& p) {
        IO_CLOSE_FILEC(PS_UNIT);
        EXPECT_TRUE(ps_runs_cleanly(p));
        unchecked.erase(std::remove(unchecked.begin(), unchecked.end(), p), unchecked.end());
        return read_lines(p);
    }
};

// Runs f with standard output captured and returns what it printed.
template <class F>
std::string capture_stdout(F f) {
    ::testing::internal::CaptureStdout();
    f();
    return ::testing::internal::GetCapturedStdout();
}

}  // namespace lgtest
