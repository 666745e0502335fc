// PostScript cell arrays: the indices become an 8-bit image in an indexed
// colour space whose palette is the colour table, placed on the rectangle
// by the current transformation, so a copy holds the picture itself and the
// interpreter scales it to the printer's resolution. The data follow the
// image operator inline in hexadecimal, in lines of at most 78 characters.
#include <algorithm>
#include <string>

#include "io/status.h"
#include "lg/lg.h"
#include "lg/ps/ps.h"
#include "lg/ps/ps_internal.h"

namespace {

// Hexadecimal characters per line of palette or image data.
constexpr size_t PS_HEX_LINE = 78;

constexpr char PS_HEX[] = "0123456789ABCDEF";

// Appends one byte in hexadecimal, writing the line when it is full.
void ps_hex_byte(std::string& line, int32_t byte, int32_t& status) {
    line += PS_HEX[(byte >> 4) & 15];
    line += PS_HEX[byte & 15];
    if (line.size() >= PS_HEX_LINE) {
        ps_line(line, status);
        line.clear();
    }
}

// 0 to 255 from a component 0.0 to 1.0.
int32_t ps_component(float value) {
    return std::clamp(static_cast<int32_t>(value * 255.0f + 0.5f), 0, 255);
}

}  // namespace

void LG_PS_CELLARRAY(float x1, float y1, float x2, float y2, int32_t nx, int32_t ny, const int32_t* colours,
                     const float table[][3], int32_t& status) {
    static constexpr std::string_view ID = "Function LG_PS_CELLARRAY V1.0 ";
    if (st_bad_entry(status, ID)) return;
    if (nx < 1 || ny < 1) {
        st_fail(status, ID, LG_BASE, LG_ST_INT_RANGE);
        return;
    }
    // The unit square of the image is carried onto the rectangle: its origin
    // at (x1, y1), its sides to x2 and y2 (negative sizes flip it).
    const int32_t dx1 = ps_dev_x(x1), dy1 = ps_dev_y(y1);
    const int32_t w = ps_dev_x(x2) - dx1, h = ps_dev_y(y2) - dy1;
    if (w == 0 || h == 0) return;
    ps_line("gsave " + ps_itoc(dx1) + " " + ps_itoc(dy1) + " translate " + ps_itoc(w) + " " + ps_itoc(h) +
                " scale",
            status);
    ps_line("[/Indexed /DeviceRGB 255 <", status);
    std::string line;
    for (int32_t i = 0; i < 256; ++i) {
        float r = table[i][0], g = table[i][1], b = table[i][2];
        if (!LG_PS_FORMAT.colour) r = g = b = 0.30f * r + 0.59f * g + 0.11f * b;
        ps_hex_byte(line, ps_component(r), status);
        ps_hex_byte(line, ps_component(g), status);
        ps_hex_byte(line, ps_component(b), status);
    }
    if (!line.empty()) ps_line(line, status);
    ps_line(">] setcolorspace", status);
    ps_line("<< /ImageType 1 /Width " + ps_itoc(nx) + " /Height " + ps_itoc(ny) +
                " /BitsPerComponent 8 /Decode [0 255]",
            status);
    ps_line("/ImageMatrix [" + ps_itoc(nx) + " 0 0 " + ps_itoc(ny) + " 0 0]", status);
    ps_line("/DataSource currentfile /ASCIIHexDecode filter >> image", status);
    line.clear();
    const size_t cells = static_cast<size_t>(nx) * static_cast<size_t>(ny);
    for (size_t k = 0; k < cells; ++k) ps_hex_byte(line, std::clamp(colours[k], 0, 255), status);
    line += '>';
    ps_line(line, status);
    ps_line("grestore", status);
}
