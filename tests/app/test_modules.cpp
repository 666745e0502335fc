// The program's modules: the window driver (kel_cut_x11.so) and the
// checksum digest (kel_cut_sha256.so) are loaded only when a window is
// opened or checksums are asked for, so a headless cut starts without the X
// and crypto libraries. A program separated from its modules still cuts,
// and says which module is missing when it needs one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/kel_run.h"

using namespace kel_test;

namespace {

class Modules : public TempDirTest {
protected:
    fs::path work, volume;
    void SetUp() override {
        TempDirTest::SetUp();
        work = dir / "work";
        const RunResult made = run({program("kel_cut_sample"), work.string(), "64", "32", "10"}, dir, home);
        ASSERT_EQ(made.exit_status, 0) << made.err;
        volume = work / "data.vol";
    }
    // Runs `args` with the dynamic loader reporting every file it loads on
    // standard error.
    static RunResult run_traced(const std::vector<std::string>& args, const fs::path& cwd, const fs::path& home) {
        setenv("LD_DEBUG", "files", 1);
        RunResult r = run(args, cwd, home);
        unsetenv("LD_DEBUG");
        return r;
    }
    static bool loaded(const RunResult& r, const std::string& library) {
        return r.err.find("file=" + library) != std::string::npos ||
               r.err.find("/" + library) != std::string::npos;
    }
};

TEST_F(Modules, EachIsLoadedOnlyWhenItsPartIsUsed) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        bool x11, crypto;
        int exit_status;
    };
    const Case cases[] = {
        {"version", {"--version"}, false, false, 0},
        {"headless cut", {"--batch", volume.string(), "--slices", "4"}, false, false, 0},
        {"headless cut with checksums",
         {"--batch", volume.string(), "--slices", "4", "--checksums", "--replace"},
         false,
         true,
         0},
        // No DISPLAY: the driver is loaded and then finds no display.
        {"window", {}, true, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {program("kel_cut")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult r = run_traced(args, work, home);
        EXPECT_EQ(r.exit_status, c.exit_status) << r.out;
        EXPECT_EQ(loaded(r, "kel_cut_x11.so"), c.x11);
        EXPECT_EQ(loaded(r, "libX11.so"), c.x11);
        EXPECT_EQ(loaded(r, "libfontconfig.so"), c.x11);
        EXPECT_EQ(loaded(r, "kel_cut_sha256.so"), c.crypto);
        EXPECT_EQ(loaded(r, "libcrypto.so"), c.crypto);
    }
    // The checksums the module computed are those sha256sum computes.
    EXPECT_EQ(std::system(("cd '" + work.string() + "' && sha256sum --quiet -c data.sha256 >/dev/null").c_str()), 0);
}

TEST_F(Modules, AProgramWithoutItsModulesCutsAndNamesTheMissingOne) {
    // A copy of the program in a folder with no modules beside it.
    const fs::path bin = dir / "bin", moved = bin / "kel_cut";
    fs::create_directories(bin);
    fs::copy_file(program("kel_cut"), moved);

    const RunResult cut = run({moved.string(), "--batch", volume.string(), "--slices", "4"}, work, home);
    EXPECT_EQ(cut.exit_status, 0) << cut.out;
    const std::string bytes = slurp(volume), slice(64 * 32 * 4, '\0');
    EXPECT_EQ(slurp(work / "data_0001.vol"), bytes.substr(0, 4 * slice.size()));
    EXPECT_EQ(slurp(work / "data_0003.vol"), bytes.substr(8 * slice.size()));

    const RunResult sums =
        run({moved.string(), "--batch", volume.string(), "--slices", "4", "--checksums", "--replace"}, work, home);
    EXPECT_EQ(sums.exit_status, 1) << sums.out;
    // The second line names the path tried, from the program's own folder.
    EXPECT_NE(sums.out.find("ERROR: Failed to start the SHA-256 checksums\n       " + bin.string() + "/"),
              std::string::npos)
        << sums.out;
    EXPECT_NE(sums.out.find("/kel_cut_sha256.so: cannot open shared object file"), std::string::npos) << sums.out;
    EXPECT_FALSE(fs::exists(work / "data.sha256"));
    // The failure is the module's, not a lack of memory.
    EXPECT_NE(sums.out.find("classified as:\nA module of the program could not be loaded\n"), std::string::npos)
        << sums.out;
    EXPECT_EQ(sums.out.find("memory"), std::string::npos) << sums.out;

    // The window: one line naming the module and the closing line, nothing
    // about X servers, xhost or DISPLAY (no server was tried).
    const RunResult window = run({moved.string()}, work, home);
    EXPECT_EQ(window.exit_status, 1) << window.out;
    const std::string head = kBanner + "ERROR: The window driver could not be loaded: " + bin.string() + "/";
    ASSERT_EQ(window.out.rfind(head, 0), 0u) << window.out;
    const size_t line_end = window.out.find('\n', head.size());
    ASSERT_NE(line_end, std::string::npos);
    EXPECT_TRUE(window.out.substr(0, line_end).ends_with("/kel_cut_x11.so: cannot open shared object file: No such file or directory"))
        << window.out;
    EXPECT_EQ(window.out.substr(line_end + 1), "KEL_CUT exiting owing to lack of graphics\n") << window.out;
}

}  // namespace
