// PostScript driver: the page-body lines of primitives (polylines, fill
// areas, text) and of attribute changes (colours, line width and style, text
// font, height, alignment and angle).
#include <cmath>
#include <cstdio>
#include <string>

#include "io/charset.h"
#include "io/console.h"
#include "io/convert.h"
#include "io/status.h"
#include "lg/lg.h"
#include "lg/ps/ps.h"
#include "lg/ps/ps_internal.h"

namespace {

// Point lists are split into lines of about 70 characters.
constexpr size_t PS_LINE_BREAK = 70;
// A string line holds at most this many characters before its continuation
// backslash.
constexpr size_t PS_STRING_LINE = 77;
// Most points per "pl", "cl" or "fa" command: the interpreter's operand
// stack never holds more than this many points at once.
constexpr int32_t PS_PIECE = 200;

// Appends "X Y " of world point (x, y), writing the line when it is full.
void ps_append_point(std::string& line, float x, float y, int32_t& status) {
    line += ps_itoc(ps_dev_x(x));
    line += ' ';
    line += ps_itoc(ps_dev_y(y));
    line += ' ';
    if (line.size() + 1 > PS_LINE_BREAK) {
        ps_line(line, status);
        line.clear();
    }
}

// Writes "r g b keyword" for a colour, each component in at most four
// decimals ("1 0.5 0 pc"); grey files get the luminance three times.
void ps_colour(float red, float green, float blue, std::string_view keyword, std::string_view what,
               std::string_view id, int32_t& status) {
    if (st_bad_entry(status, id)) return;
    if (red < 0.0f || red > 1.0f || green < 0.0f || green > 1.0f || blue < 0.0f || blue > 1.0f) {
        st_fail(status, id, LG_BASE, LG_ST_REAL_RANGE);
        return;
    }
    if (!LG_PS_FORMAT.colour) {
        const float grey = 0.30f * red + 0.59f * green + 0.11f * blue;
        red = green = blue = grey > 1.0f ? 1.0f : grey;
    }
    static constexpr const char* NAMES[3] = {"red", "green", "blue"};
    const float values[3] = {red, green, blue};
    std::string line;
    for (int32_t i = 0; i < 3; ++i) {
        bool fits = true;
        Text<20> text;
        IO_VTOC(values[i], 5, 4, false, true, false, fits, text, status);
        if (!fits) {
            std::string message = "ERROR: " + std::string(what) + " colour component " + NAMES[i] +
                                  " not converted O.K.";
            IO_WRITE(message, status);
        }
        line += text.str();
        line += ' ';
    }
    line += keyword;
    ps_line(line, status);
}

// The escaped form of one Latin-1 byte inside a PostScript string:
// parentheses and backslashes get a backslash, control characters and bytes
// above 126 an octal escape (the file stays plain ASCII), so the interpreter
// reads back exactly the byte given.
std::string ps_string_char(unsigned char c) {
    if (c == '(' || c == ')' || c == '\\') return std::string{'\\', static_cast<char>(c)};
    if (c < 32 || c >= 127) {
        char buffer[8];
        std::snprintf(buffer, sizeof buffer, "\\%03o", static_cast<unsigned>(c));
        return buffer;
    }
    return std::string(1, static_cast<char>(c));
}

}  // namespace

void LG_PS_PL(int32_t n, const float* x, const float* y, int32_t& status) {
    static constexpr std::string_view ID = "Function LG_PS_PL V0.4 ";
    if (st_bad_entry(status, ID)) return;
    if (n < 2) {
        st_fail(status, ID, LG_BASE, LG_ST_INT_RANGE);
        return;
    }
    // "Same point" is decided on the device, where the drawing happens: a
    // data window of any size then neither flattens slanted lines nor closes
    // open ones.
    if (n == 2) {
        const int32_t x1 = ps_dev_x(x[0]), y1 = ps_dev_y(y[0]);
        const int32_t x2 = ps_dev_x(x[1]), y2 = ps_dev_y(y[1]);
        if (y1 == y2) {
            const int32_t length = x1 > x2 ? x1 - x2 : x2 - x1;
            ps_line(ps_itoc(length) + " " + ps_itoc(x1 < x2 ? x1 : x2) + " " + ps_itoc(y1) + " hl", status);
            return;
        }
        if (x1 == x2) {
            const int32_t length = y1 > y2 ? y1 - y2 : y2 - y1;
            ps_line(ps_itoc(length) + " " + ps_itoc(x1) + " " + ps_itoc(y1 < y2 ? y1 : y2) + " vl", status);
            return;
        }
    }
    const bool closed = n <= PS_PIECE && ps_dev_x(x[0]) == ps_dev_x(x[n - 1]) && ps_dev_y(y[0]) == ps_dev_y(y[n - 1]);
    const int32_t m = closed ? n - 1 : n;
    // Pieces of at most 200 points, each starting at the last point of the
    // one before so the line stays continuous.
    int32_t s = 1;
    while (true) {
        const int32_t e = s + PS_PIECE - 1 < m ? s + PS_PIECE - 1 : m;
        std::string line;
        for (int32_t i = e; i >= s; --i) ps_append_point(line, x[i - 1], y[i - 1], status);
        line += ps_itoc(e - s + 1);
        line += closed ? " cl" : " pl";
        ps_line(line, status);
        if (e >= m) break;
        s = e;
    }
}

void LG_PS_FA(int32_t n, const float* x, const float* y, int32_t& status) {
    static constexpr std::string_view ID = "Function LG_PS_FA V0.1 ";
    if (st_bad_entry(status, ID)) return;
    if (n < 3) {
        st_fail(status, ID, LG_BASE, LG_ST_INT_RANGE);
        return;
    }
    std::string line;
    if (n <= PS_PIECE) {
        for (int32_t i = 0; i < n; ++i) ps_append_point(line, x[i], y[i], status);
        line += ps_itoc(n);
        line += " fa";
        ps_line(line, status);
        return;
    }
    // A larger polygon is built in pieces of 200 vertices, each written last
    // vertex first: "fs" starts the path at the first vertex of the first
    // piece, "fn" continues it, "fe" closes and fills it.
    for (int32_t s = 0; s < n; s += PS_PIECE) {
        const int32_t e = s + PS_PIECE < n ? s + PS_PIECE : n;
        for (int32_t i = e - 1; i >= s; --i) ps_append_point(line, x[i], y[i], status);
        line += ps_itoc(e - s);
        line += s == 0 ? " fs" : " fn";
        ps_line(line, status);
        line.clear();
    }
    ps_line("fe", status);
}

void LG_PS_TEXT(float x, float y, std::string_view text, int32_t& status) {
    static constexpr std::string_view ID = "Function LG_PS_TEXT V0.2 ";
    if (st_bad_entry(status, ID)) return;
    const int32_t used = SLEN(text);
    if (used == 0) return;
    // The fonts are re-encoded to ISO Latin-1: each character (a UTF-8
    // sequence, or a byte read as Latin-1) is written as its Latin-1 byte,
    // or as "?" when Latin-1 has no such character ("..." for an ellipsis). Each escape is appended
    // whole, so a line break never separates a backslash from what it
    // escapes; a long string continues on the next line after a backslash.
    const std::string_view chars = text.substr(0, static_cast<size_t>(used));
    std::string line = "(";
    for (size_t i = 0; i < chars.size();) {
        int32_t bytes = 1;
        const uint32_t code = io_char_code(chars, i, bytes);
        i += static_cast<size_t>(bytes);
        // An ellipsis (a shortened path) prints as three full stops.
        const std::string piece = code == 0x2026 ? std::string("...")
                                  : ps_string_char(code <= 0xFF ? static_cast<unsigned char>(code) : '?');
        if (line.size() + piece.size() > PS_STRING_LINE) {
            line += '\\';
            ps_line(line, status);
            line.clear();
        }
        line += piece;
    }
    line += ')';
    ps_line(line, status);
    ps_line(ps_itoc(ps_dev_x(x)) + " " + ps_itoc(ps_dev_y(y)) + " tx", status);
}

void LG_PS_LINECOLOUR(float red, float green, float blue, int32_t& status) {
    ps_colour(red, green, blue, "pc", "Line drawing", "Function LG_PS_LINECOLOUR V0.2 ", status);
}

void LG_PS_FILLCOLOUR(float red, float green, float blue, int32_t& status) {
    ps_colour(red, green, blue, "fc", "Fill area", "Function LG_PS_FILLCOLOUR V0.2 ", status);
}

void LG_PS_TEXTCOLOUR(float red, float green, float blue, int32_t& status) {
    ps_colour(red, green, blue, "tc", "Line drawing", "Function LG_PS_TEXTCOLOUR V0.2 ", status);
}

void LG_PS_LINEWIDTH(float width, int32_t& status) {
    static constexpr std::string_view ID = "Function LG_PS_LINEWIDTH V0.1 ";
    if (st_bad_entry(status, ID)) return;
    if (width < 0.0f) {
        st_fail(status, ID, LG_BASE, LG_ST_REAL_RANGE);
        return;
    }
    const int32_t n = static_cast<int32_t>(width * static_cast<float>(LG_PS_REGION.size) / 1500.0f);
    ps_line(ps_itoc(n) + " pw", status);
}

void LG_PS_LINESTYLE(int32_t style, int32_t& status) {
    static constexpr std::string_view ID = "Function LG_PS_LINESTYLE V0.1 ";
    if (st_bad_entry(status, ID)) return;
    if (style < 0 || style > 4) {
        st_fail(status, ID, LG_BASE, LG_ST_REAL_RANGE);
        return;
    }
    ps_line(ps_itoc(style) + " pt", status);
}

void LG_PS_TEXTFONT(int32_t font, int32_t& status) {
    static constexpr std::string_view ID = "Function LG_PS_TEXTFONT V0.1 ";
    if (st_bad_entry(status, ID)) return;
    LG_PS_FONT.font = font;
    // The size is set when the file is opened; before any file, the first
    // size a file of this region takes.
    if (LG_PS_FONT.size <= 0) LG_PS_FONT.size = LG_PS_REGION.size / 60 > 0 ? LG_PS_REGION.size / 60 : 1;
    ps_line(ps_itoc(LG_PS_FONT.size) + " " + ps_itoc(font) + " tf", status);
}

void LG_PS_TEXTHEIGHT(float height, int32_t& status) {
    static constexpr std::string_view ID = "Function LG_PS_TEXTHEIGHT V0.3 ";
    if (st_bad_entry(status, ID)) return;
    if (!(height > 0.0f && height < 1.0f)) {
        st_fail(status, ID, LG_BASE, LG_ST_REAL_RANGE);
        return;
    }
    const int32_t size = static_cast<int32_t>(std::lround(height * static_cast<float>(LG_PS_REGION.size)));
    if (size <= 0) {
        IO_WRITE("WARNING: Attempt to set zero or negative height text characters", status);
        st_fail(status, ID, LG_BASE, LG_ST_OTHER);
        return;
    }
    LG_PS_FONT.size = size;
    ps_line(ps_itoc(size) + " " + ps_itoc(LG_PS_FONT.font) + " tf", status);
}

void LG_PS_TEXTALIGNMENT(int32_t horizontal, int32_t vertical, int32_t& status) {
    static constexpr std::string_view ID = "Function LG_PS_TEXTALIGNMENT V0.2 ";
    if (st_bad_entry(status, ID)) return;
    // The prologue knows these codes only: any other would stop the interpreter.
    if (horizontal < 0 || horizontal > 3 || vertical < 0 || vertical > 6) {
        st_fail(status, ID, LG_BASE, LG_ST_INT_RANGE);
        return;
    }
    ps_line(ps_itoc(horizontal) + " " + ps_itoc(vertical) + " ta", status);
}

void LG_PS_TEXTANGLE(float angle, int32_t& status) {
    static constexpr std::string_view ID = "Function LG_PS_TEXTANGLE V0.1 ";
    if (st_bad_entry(status, ID)) return;
    ps_line(ps_itoc(static_cast<int32_t>(std::lround(angle))) + " td", status);
}
