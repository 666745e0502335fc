// PostScript files as a user's viewer sees them: every file a test writes is
// run through ghostscript with -dSAFER -dBATCH -dNOPAUSE, and any word the
// interpreter prints (errors, warnings) fails the test. Also renders a file
// to a picture for pixel checks.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "support/picture.h"

// Exit code and everything ghostscript printed for one file.
struct PsRun {
    int exit_code = -1;
    std::string output;
};

// Runs ghostscript on `file` with the given device options (the null device
// by default: the file is executed, nothing is kept).
inline PsRun ps_run(const std::filesystem::path& file, const std::string& device = "-sDEVICE=nullpage") {
    PsRun r;
    const std::string cmd = "gs -q -dSAFER -dBATCH -dNOPAUSE " + device + " '" + file.string() + "' 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr) return r;
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) r.output.append(buffer, n);
    const int rc = pclose(p);
    r.exit_code = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return r;
}

// Success when ghostscript runs the file to its end and prints nothing.
inline ::testing::AssertionResult ps_runs_cleanly(const std::filesystem::path& file,
                                                  const std::string& device = "-sDEVICE=nullpage") {
    const PsRun r = ps_run(file, device);
    if (r.exit_code == 0 && r.output.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << file.string() << ": ghostscript exit code " << r.exit_code
                                         << ", output:\n"
                                         << r.output.substr(0, 2000);
}

// Renders page `page` of a PostScript file into a PPM picture of the given
// ghostscript options (resolution, size, ...), checking that ghostscript
// runs it cleanly. Returns false (with a failure recorded) otherwise.
inline bool ps_render(const std::filesystem::path& file, const std::filesystem::path& ppm, const std::string& options,
                      Picture& picture) {
    const ::testing::AssertionResult clean =
        ps_runs_cleanly(file, "-sDEVICE=ppmraw " + options + " -sOutputFile='" + ppm.string() + "'");
    EXPECT_TRUE(clean);
    if (!clean) return false;
    const bool loaded = picture.load(ppm);
    EXPECT_TRUE(loaded) << ppm.string();
    return loaded;
}
