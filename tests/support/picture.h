// Pictures for pixel checks: binary PPM files read and written, and the
// windows of the test's X server captured into them with ImageMagick.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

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
    // Channel c (0 red, 1 green, 2 blue) at (column, row); -1 outside.
    int at(int col, int row, int c) const {
        if (!inside(col, row)) return -1;
        return static_cast<unsigned char>(
            pixels[(static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(col)) * 3 +
                   static_cast<size_t>(c)]);
    }
    // 0xRRGGBB at (column, row).
    uint32_t rgb(int col, int row) const {
        return static_cast<uint32_t>(at(col, row, 0)) << 16 | static_cast<uint32_t>(at(col, row, 1)) << 8 |
               static_cast<uint32_t>(at(col, row, 2));
    }
    // The colour most pixels of the rectangle of columns c0..c1 and rows
    // r0..r1 have (its background); white when none of it is inside.
    uint32_t commonest(int c0, int r0, int c1, int r1) const {
        std::map<uint32_t, int> count;
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
                if (inside(c, r)) ++count[rgb(c, r)];
        uint32_t background = 0xFFFFFF;
        int most = 0;
        for (const auto& [colour, n] : count)
            if (n > most) {
                most = n;
                background = colour;
            }
        return background;
    }
    void set(int col, int row, uint32_t rgb) {
        const size_t i = (static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(col)) * 3;
        pixels[i] = static_cast<char>(rgb >> 16);
        pixels[i + 1] = static_cast<char>(rgb >> 8);
        pixels[i + 2] = static_cast<char>(rgb);
    }
};

// Reads window `window` of the X server in DISPLAY ("root": the whole
// screen) into `picture` through the PPM file `file`.
inline bool grab_window(const std::string& window, const std::filesystem::path& file, Picture& picture) {
    const std::string cmd = "import -window " + window + " -depth 8 ppm:'" + file.string() + "' 2>/dev/null";
    return std::system(cmd.c_str()) == 0 && picture.load(file);
}
