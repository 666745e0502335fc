// Any text written by the PostScript driver must read back, through the
// PostScript string syntax, as the Latin-1 bytes of the used part of the text
// (each character Latin-1 lacks as "?"), on lines of at most 80 characters.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "io/charset.h"
#include "io/io.h"
#include "lg/lg.h"
#include "lg/ps/ps.h"

namespace {

constexpr int32_t UNIT = 17;

// Reads the PostScript string starting at the first "(" of `file`.
std::string decode(const std::string& file) {
    std::string out;
    size_t i = file.find('(');
    if (i == std::string::npos) abort();
    ++i;
    int depth = 0;
    while (i < file.size()) {
        char c = file[i++];
        if (c == '\\') {
            char e = file[i++];
            if (e == '\n') continue;  // continuation
            if (e >= '0' && e <= '7') {
                int v = e - '0';
                for (int k = 0; k < 2 && i < file.size() && file[i] >= '0' && file[i] <= '7'; ++k)
                    v = v * 8 + (file[i++] - '0');
                out += static_cast<char>(v & 0xFF);
                continue;
            }
            if (e == '(' || e == ')' || e == '\\') {
                out += e;
                continue;
            }
            abort();  // the driver writes no other escape
        }
        if (c == '(') ++depth;
        if (c == ')' && depth-- == 0) return out;
        if (c == '\n' || c == '\r') abort();  // a raw line end would change the text
        out += c;
    }
    abort();  // unterminated string
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/fuzz_ps_text_" + std::to_string(getpid()) + ".ps";
    static const bool cleanup = std::atexit([] { unlink(path.c_str()); }) == 0;
    (void)cleanup;
    const std::string text(reinterpret_cast<const char*>(data), size);
    int32_t status = ST_GOOD_STATUS;
    ST_DEF_SYSTEM(status);
    int32_t retstat = 1;
    IO_OPEN_ASCIIFILE(false, "WRITE", UNIT, path, retstat, status);
    if (retstat != 0) abort();
    LG_PS_IO.unit = UNIT;
    LG_PS_TRANSFORM(0, 0, 1, 1, 0, 0, 0.7071068f, 1, status);
    LG_PS_TEXT(0.5f, 0.5f, text, status);
    IO_CLOSE_FILEC(UNIT);
    if (status != ST_GOOD_STATUS) abort();

    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    const std::string file = s.str();
    const int32_t used = SLEN(text);
    if (used == 0) {
        if (!file.empty()) abort();
        return 0;
    }
    std::istringstream lines(file);
    std::string line;
    while (std::getline(lines, line))
        if (line.size() > 80) abort();
    const std::string_view chars(text.data(), static_cast<size_t>(used));
    std::string latin1;
    for (size_t i = 0; i < chars.size();) {
        int32_t bytes = 1;
        const uint32_t code = io_char_code(chars, i, bytes);
        i += static_cast<size_t>(bytes);
        latin1 += code <= 0xFF ? static_cast<char>(code) : '?';
    }
    if (decode(file) != latin1) abort();
    return 0;
}
