// PostScript files as a user's viewer sees them: every file a test writes is
// run through ghostscript with -dSAFER -dBATCH -dNOPAUSE, and any word the
// interpreter prints (errors, warnings) fails the test. Also renders a file
// to a picture for pixel checks.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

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

// One run of text on the first page as ghostscript lays it out (its
// txtwrite device): the characters, left and right edges and baseline in
// points from the page's top left corner, and the font size in points.
struct PsSpan {
    std::string text;
    double left = 0.0, right = 0.0, baseline = 0.0, size = 0.0;
};

// The texts of a PostScript file's first page, where ghostscript puts them.
inline std::vector<PsSpan> ps_spans(const std::filesystem::path& file) {
    const PsRun r = ps_run(file, "-dFirstPage=1 -dLastPage=1 -sDEVICE=txtwrite -dTextFormat=0 -sOutputFile=-");
    std::vector<PsSpan> spans;
    const std::string& x = r.output;
    // The value of attribute `name` in the tag that starts at `from`.
    const auto attribute = [&](size_t from, const std::string& name) {
        const size_t end = x.find('>', from), at = x.find(" " + name + "=\"", from);
        if (at == std::string::npos || at > end) return std::string();
        const size_t value = at + name.size() + 3;
        return x.substr(value, x.find('"', value) - value);
    };
    for (size_t at = x.find("<span "); at != std::string::npos; at = x.find("<span ", at + 1)) {
        PsSpan s;
        double top = 0.0, bottom = 0.0;
        if (std::sscanf(attribute(at, "bbox").c_str(), "%lf %lf %lf %lf", &s.left, &top, &s.right, &bottom) != 4)
            continue;
        s.baseline = bottom;
        s.size = std::atof(attribute(at, "size").c_str());
        const size_t end = x.find("</span>", at);
        for (size_t c = x.find("<char ", at); c != std::string::npos && c < end; c = x.find("<char ", c + 1)) {
            std::string ch = attribute(c, "c");
            if (ch == "&quot;") ch = "\"";
            else if (ch == "&amp;") ch = "&";
            else if (ch == "&lt;") ch = "<";
            else if (ch == "&gt;") ch = ">";
            s.text += ch;
        }
        spans.push_back(s);
    }
    return spans;
}
