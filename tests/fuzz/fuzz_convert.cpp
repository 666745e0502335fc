// Fuzzes the value conversions. Input: one byte of arguments for the compact
// real text, then the token. Every value read is written back and read
// again; the texts must read back as the same value to the precision shown.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "io/io.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

float read_real(std::string_view text, bool& valid) {
    int32_t status = ST_GOOD_STATUS;
    float v = 0.0f;
    IO_TOKTR(text, valid, v, status);
    check(status == ST_GOOD_STATUS);
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 200) return 0;
    const uint8_t args = data[0];
    const std::string token(reinterpret_cast<const char*>(data + 1), size - 1);
    int32_t status = ST_GOOD_STATUS;

    // Integers: valid tokens write back and read again to the same value.
    bool valid = false;
    int32_t i = 12345;
    IO_TOKTI(token, valid, i, status);
    if (!valid) check(i == 12345);
    if (valid) {
        int32_t back = 0;
        bool again = false;
        IO_TOKTI(IO_ITOC(i), again, back, status);
        check(again && back == i);
    }

    // Reals.
    float x = 0.0f;
    valid = false;
    x = read_real(token, valid);
    if (!valid) return 0;
    check(std::isfinite(x));

    const std::string r = IO_RTOC(x);
    check(r.size() <= 13);
    bool again = false;
    const float rb = read_real(r, again);
    check(again);
    check(std::fabs(rb - x) <= std::fabs(x) * 1.0e-6f + 5.0e-7f);

    // Compact text with arguments from the first byte.
    const int32_t max_chars = 1 + (args & 15);
    const int32_t decimals = std::min<int32_t>(max_chars, (args >> 4) & 7);
    const bool keep_point = (args & 128) != 0;
    const bool allow_exponent = (args & 64) != 0;
    const bool strip_zeros = (args & 32) != 0;
    Text<24> text("unset");
    bool fits = false;
    IO_VTOC(x, max_chars, decimals, keep_point, strip_zeros, allow_exponent, fits, text, status);
    check(status == ST_GOOD_STATUS);
    if (!fits) {
        check(text.str() == "unset");
        return 0;
    }
    const float vb = read_real(text, again);
    check(again);
    // Fixed form: off by at most one unit of the last decimal; scientific
    // form: at most one unit of the last mantissa decimal.
    const double ax = std::fabs(static_cast<double>(x));
    double unit = std::pow(10.0, -decimals);
    if (text.str().find('E') != std::string::npos && ax > 0.0)
        unit = std::pow(10.0, std::floor(std::log10(ax)) + 1 - decimals);
    check(std::fabs(static_cast<double>(vb) - x) <= unit + ax * 1.0e-6 + 1.0e-37);
    return 0;
}
