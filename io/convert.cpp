// Value conversions between tokens and integers, reals and logicals.
// Reading is done by small strict readers (no locale, no exceptions): a
// decimal integer in a field, and a standard decimal real with an optional
// E/D exponent or a bare signed exponent, blanks inside the field ignored.
// Writing uses std::to_chars, which does not depend on the locale either.
#include "convert.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "status.h"
#include "textutil.h"

namespace {

constexpr int32_t IO_TOKTR_MAX_EXTENDED = 30;  // characters of the extended syntax
constexpr int32_t IO_DOUBLE_READ_LENGTH = 15;  // number texts this long are read in double

// The characters of `field` other than blanks.
std::string io_without_blanks(std::string_view field) {
    std::string s;
    s.reserve(field.size());
    for (char c : field)
        if (c != ' ') s.push_back(c);
    return s;
}

bool io_is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads `field` as a decimal integer: optional sign, digits, blanks ignored.
bool io_read_integer(std::string_view field, int32_t& value) {
    std::string s = io_without_blanks(field);
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    if (i == s.size()) return false;
    int64_t v = 0;
    for (; i < s.size(); ++i) {
        if (!io_is_digit(s[i])) return false;
        v = v * 10 + (s[i] - '0');
        if (v > int64_t{1} << 31) return false;  // beyond any 32-bit value
    }
    if (negative) v = -v;
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return false;
    value = static_cast<int32_t>(v);
    return true;
}

// Reads `field` as a standard decimal real: optional sign, digits with an
// optional decimal point (at least one digit), then optionally an exponent:
// E, e, D or d followed by an optionally signed integer, or a sign followed
// directly by the integer. Blanks are ignored. Fields of 15 characters or
// more are read in double precision and rounded to single precision.
// Values beyond the single-precision range are not read.
bool io_read_real(std::string_view field, float& value) {
    const std::string s = io_without_blanks(field);
    std::string clean;  // the same number in the form std::from_chars reads
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        if (s[i] == '-') clean.push_back('-');
        ++i;
    }
    int digits = 0;
    for (; i < s.size() && io_is_digit(s[i]); ++i, ++digits) clean.push_back(s[i]);
    if (i < s.size() && s[i] == '.') {
        clean.push_back('.');
        for (++i; i < s.size() && io_is_digit(s[i]); ++i, ++digits) clean.push_back(s[i]);
    }
    if (digits == 0) return false;
    if (i < s.size()) {
        char c = s[i];
        if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
            ++i;
        } else if (c != '+' && c != '-') {
            return false;
        }
        clean.push_back('e');
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
            if (s[i] == '-') clean.push_back('-');
            ++i;
        }
        if (i == s.size()) return false;
        for (; i < s.size(); ++i) {
            if (!io_is_digit(s[i])) return false;
            clean.push_back(s[i]);
        }
    }
    const char* first = clean.data();
    const char* last = first + clean.size();
    // Read in double first: it tells an overflow (not read) from an
    // underflow (read as the nearest small value or zero).
    double d = 0.0;
    auto rd = std::from_chars(first, last, d);
    if (rd.ptr != last) return false;
    if (rd.ec == std::errc::result_out_of_range) {
        if (clean.find("e-") == std::string::npos) return false;
        value = clean.front() == '-' ? -0.0f : 0.0f;
        return true;
    }
    if (std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max())) {
        // Values that still round to the largest real are kept.
        float f = 0.0f;
        auto rf = std::from_chars(first, last, f);
        if (rf.ec != std::errc() || std::isinf(f)) return false;
        value = f;
        return true;
    }
    if (static_cast<int32_t>(field.size()) >= IO_DOUBLE_READ_LENGTH) {
        value = static_cast<float>(d);
        return true;
    }
    float f = 0.0f;
    auto rf = std::from_chars(first, last, f);
    if (rf.ptr != last) return false;
    // A single-precision underflow is reported out of range; the double read
    // rounded to single precision gives the same small value or zero.
    value = rf.ec == std::errc() ? f : static_cast<float>(d);
    return true;
}

// Exact decimal text of `x` in fixed notation with `decimals` decimals,
// right-aligned in `width` characters when it is shorter.
std::string io_fixed(double x, int decimals, size_t width = 0) {
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, decimals);
    std::string s(buf, r.ptr);
    if (s.size() < width) s.insert(0, width - s.size(), ' ');
    return s;
}

// Scientific text of `x`: one digit, ".", `decimals` digits, "E", sign and
// at least two exponent digits.
std::string io_scientific(double x, int decimals) {
    char buf[200];
    auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, decimals);
    std::string s(buf, r.ptr);
    for (char& c : s)
        if (c == 'e') c = 'E';
    return s;
}

// Removes trailing "0" characters.
void io_strip_zeros(std::string& s) {
    while (!s.empty() && s.back() == '0') s.pop_back();
}

}  // namespace

// ---------------------------------------------------------------- input side

void IO_TOKTI(std::string_view token, bool& valid, int32_t& value, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine IO_TOKTI V0.6 ";
    if (st_bad_entry(status, ID)) return;
    int32_t n = SLEN(token);
    valid = n > 0 && io_read_integer(token.substr(0, static_cast<size_t>(n)), value);
}

void IO_TOKTR(std::string_view token, bool& valid, float& value, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine IO_TOKTR V0.6 ";
    if (st_bad_entry(status, ID)) return;
    valid = true;
    const int32_t n = SLEN(token);
    if (n == 0) {
        valid = false;
        return;
    }
    const std::string_view used = token.substr(0, static_cast<size_t>(n));
    const bool has_point = used.find('.') != std::string_view::npos;
    if (has_point) {
        float v = 0.0f;
        if (io_read_real(used, v)) {
            value = v;
            return;
        }
    }
    // The extended syntax works on at most 30 characters; a longer token
    // that is not a plain real is refused rather than read cut short.
    if (n > IO_TOKTR_MAX_EXTENDED) {
        valid = false;
        return;
    }
    const std::string w = IO_UPPER(used);
    const size_t pe = w.find('E');
    const size_t pd = w.find('D');
    const size_t ps = w.find('*');
    std::string mantissa;
    std::string exponent;
    bool has_exponent = false;
    auto split_at = [&](size_t p, size_t skip) {
        mantissa = w.substr(0, p);
        if (p + skip < w.size()) {
            exponent = w.substr(p + skip);
            has_exponent = true;
        }
    };
    if (pe != std::string::npos) {
        if (pe > 0) split_at(pe, 1);
    } else if (pd != std::string::npos) {
        if (pd > 0) split_at(pd, 1);
    } else if (ps != std::string::npos) {
        std::string_view at = std::string_view(w).substr(ps);
        if (at.starts_with("*10^")) {
            split_at(ps, 4);
        } else if (at.starts_with("*10**")) {
            split_at(ps, 5);
        } else {
            valid = false;
            return;
        }
    } else {
        mantissa = w;
    }
    bool per_cent = false;
    if (!mantissa.empty() && mantissa.back() == '%') {
        mantissa.pop_back();
        per_cent = true;
    }
    if (mantissa == "PI")
        mantissa = "3.1415926";
    else if (!has_point && !mantissa.empty())
        mantissa += '.';
    std::string number;
    if (has_exponent) {
        number = mantissa + "e" + exponent;
    } else {
        if (mantissa.empty()) {
            valid = false;
            return;
        }
        number = mantissa;
    }
    float v = 0.0f;
    valid = io_read_real(number, v);
    if (!valid) return;
    value = per_cent ? v * 0.01f : v;
}

// ---------------------------------------------------------------- output side

std::string IO_ITOC(int32_t value) {
    char buf[16];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

std::string IO_LTOC(bool value) { return value ? ".TRUE." : ".FALSE."; }

std::string IO_RTOC(float value) {
    const float x = value;
    if (std::isnan(x)) return "NaN";
    if (std::isinf(x)) return x > 0 ? "Infinity" : "-Infinity";
    if (x == 0.0f) return "0.0";
    // Bands of magnitude, compared in single precision.
    struct Band {
        float low;  // band holds low <= x < next band's low
        int decimals;
    };
    if (x > 0.0f) {
        static constexpr Band bands[] = {{0.0999999f, 6}, {9.99999f, 5}, {99.9999f, 4},
                                         {999.999f, 3},   {9999.99f, 2}};
        if (x < 0.0999999f || x >= 99999.9f) return io_scientific(x, 6);
        int decimals = bands[0].decimals;
        for (const Band& b : bands)
            if (x >= b.low) decimals = b.decimals;
        return io_fixed(x, decimals, 8);
    }
    if (x >= -0.0999f || x < -99999.9f) return io_scientific(x, 6);
    // Negative bands, from the upper end down: x < high takes the decimals.
    static constexpr Band negative[] = {{-0.0999f, 6}, {-0.9999f, 6}, {-9.999f, 5},
                                        {-99.99f, 4},  {-999.99f, 3}, {-9999.99f, 2}};
    int decimals = 6;
    for (const Band& b : negative)
        if (x < b.low) decimals = b.decimals;
    return io_fixed(x, decimals, 9);
}

void IO_VTOC(float value, int32_t max_chars, int32_t decimals, bool keep_point, bool strip_zeros,
             bool allow_exponent, bool& fits, TextRef text, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine IO_VTOC V0.6 ";
    if (st_bad_entry(status, ID)) return;
    if (max_chars < 1 || decimals < 0) {
        st_fail(status, ID, IO_BASE, ST_INT_RANGE1);
        return;
    }
    if (decimals > max_chars) {
        st_fail(status, ID, IO_BASE, ST_RELATION_DIM1);
        return;
    }
    if (text.size() < max_chars) {
        st_fail(status, ID, IO_BASE, ST_LIMIT_DIM1);
        return;
    }
    const float x = value;
    if (!std::isfinite(x)) {
        fits = false;
        return;
    }
    const float ax = std::fabs(x);
    int32_t v = (keep_point || decimals > 0) ? max_chars - decimals - 1 : max_chars;
    if (x < 0.0f) --v;
    const float big = std::pow(10.0f, static_cast<float>(v)) - 1.0f;
    const float small = std::pow(10.0f, static_cast<float>(-decimals));
    std::string s;
    if (allow_exponent && ax >= 1.0e-31f && (ax > big || ax < small)) {
        int32_t e = static_cast<int32_t>(std::floor(std::log10(static_cast<double>(ax))));
        // log10 may land just beside an exact power of ten.
        if (std::pow(10.0, e) > static_cast<double>(ax)) --e;
        if (std::pow(10.0, e + 1) <= static_cast<double>(ax)) ++e;
        const int32_t exp_len = e < -9 ? 3 : e < 0 ? 2 : e == 0 ? 0 : e <= 9 ? 1 : 2;
        const int32_t needed = exp_len + decimals + 2 + (x < 0.0f ? 1 : 0);
        if (max_chars < needed) {
            fits = false;
            return;
        }
        const float move = 0.4999f * std::pow(10.0f, static_cast<float>(e - decimals));
        const float moved_single = x < 0.0f ? x - move : x + move;
        double moved = moved_single;
        if (!std::isfinite(moved_single))  // only next to the largest real: move in double
            moved = x < 0.0f ? static_cast<double>(x) - move : static_cast<double>(x) + move;
        // The exact decimal digits of the moved value, cut (not rounded)
        // after the chosen decimals. Moving may carry into the next power
        // of ten; the exponent is then read from the digits themselves.
        const std::string exact = io_scientific(moved, 120);
        const size_t epos = exact.find('E');
        std::string mantissa = exact.substr(0, epos);
        const size_t point = mantissa.find('.');
        std::string kept = mantissa.substr(0, point + 1);
        std::string frac = mantissa.substr(point + 1);
        if (static_cast<size_t>(decimals) <= frac.size())
            kept += frac.substr(0, static_cast<size_t>(decimals));
        else
            kept += frac + std::string(static_cast<size_t>(decimals) - frac.size(), '0');
        if (strip_zeros) io_strip_zeros(kept);
        int32_t written_e = 0;
        io_read_integer(std::string_view(exact).substr(epos + 1), written_e);
        s = kept + "E" + IO_ITOC(written_e);
    } else {
        const float step = 0.499f * std::pow(10.0f, static_cast<float>(-decimals));
        const float y = x > 0.0f ? x + step : x < 0.0f ? x - step : 0.0f;
        std::string full = io_fixed(y, 20);
        const size_t point = full.find('.');
        s = full.substr(0, point + 1 + static_cast<size_t>(std::min(decimals, 20)));
        if (decimals > 20) s += std::string(static_cast<size_t>(decimals - 20), '0');
        if (strip_zeros) io_strip_zeros(s);
        if (!keep_point && !s.empty() && s.back() == '.') s.pop_back();
    }
    if (s.empty()) {
        s = "0";
    } else if (max_chars - decimals >= 2 && s.front() == '.') {
        s.insert(0, "0");
    } else if (max_chars - decimals >= 3 && s.starts_with("-.")) {
        s.insert(1, "0");
    }
    if (s == "." || s == "-") s = "0";
    if (s == "-0." || s == "-0" || s == "-0.0" || s == "-0.00") s.erase(0, 1);
    // A text cut on the right would be another number. A leading zero may
    // be given up to fit (".5" reads as "0.5"); otherwise report it.
    if (s.size() > static_cast<size_t>(text.size())) {
        if (s.starts_with("0.")) s.erase(0, 1);
        else if (s.starts_with("-0.")) s.erase(1, 1);
    }
    if (s.size() > static_cast<size_t>(text.size())) {
        fits = false;
        return;
    }
    fits = true;
    text = s;
}
