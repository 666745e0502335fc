// PostScript files as a user's viewer sees them: every file a test writes is
// run through ghostscript with -dSAFER -dBATCH -dNOPAUSE, and any word the
// interpreter prints (errors, warnings) fails the test. Also renders a file
// to a PPM picture and reads pictures back for pixel checks.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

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

// A binary PPM picture (P6, 8 bits per channel).
struct Picture {
    int width = 0, height = 0;
    std::string pixels;

    bool load(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::string magic;
        int maxval = 0;
        in >> magic;
        // Comment lines may stand between the header fields.
        auto field = [&in](int& v) {
            in >> std::ws;
            while (in.peek() == '#') {
                std::string comment;
                std::getline(in, comment);
                in >> std::ws;
            }
            in >> v;
        };
        field(width);
        field(height);
        field(maxval);
        in.get();
        if (magic != "P6" || maxval != 255 || width <= 0 || height <= 0) return false;
        pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
        in.read(pixels.data(), static_cast<std::streamsize>(pixels.size()));
        return static_cast<bool>(in);
    }
    bool save(const std::filesystem::path& p) const {
        std::ofstream out(p, std::ios::binary);
        out << "P6\n" << width << " " << height << "\n255\n";
        out.write(pixels.data(), static_cast<std::streamsize>(pixels.size()));
        return static_cast<bool>(out);
    }
    void resize(int w, int h) {
        width = w;
        height = h;
        pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h) * 3, '\xff');
    }
    bool inside(int col, int row) const { return col >= 0 && col < width && row >= 0 && row < height; }
    // Channel c (0 red, 1 green, 2 blue) at (column, row).
    int at(int col, int row, int c) const {
        return static_cast<unsigned char>(
            pixels[(static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(col)) * 3 +
                   static_cast<size_t>(c)]);
    }
    // 0xRRGGBB at (column, row).
    uint32_t rgb(int col, int row) const {
        return static_cast<uint32_t>(at(col, row, 0)) << 16 | static_cast<uint32_t>(at(col, row, 1)) << 8 |
               static_cast<uint32_t>(at(col, row, 2));
    }
    void set(int col, int row, uint32_t rgb) {
        const size_t i = (static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(col)) * 3;
        pixels[i] = static_cast<char>(rgb >> 16);
        pixels[i + 1] = static_cast<char>(rgb >> 8);
        pixels[i + 2] = static_cast<char>(rgb);
    }
};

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
