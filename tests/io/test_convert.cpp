// Value conversions: the integer and real readers with their extended
// syntax, and the integer, real, logical and compact real writers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "io/io.h"

namespace {

// Starting value of the output in the integer tests. No readable token in the table gives 999, so
// finding it after the call shows that the reader did not write.
constexpr int32_t KEEP_I = 999;
// Counterpart of KEEP_I for reals. A whole number of this size is exact in a float, so a kept
// value compares equal without any rounding.
constexpr float KEEP_R = -777.0f;

// A refused token is reported through valid alone; the status stays good. Blanks are dropped
// wherever they stand, so "- 5" reads as -5, but a tab is refused. The range is tested at both
// ends: 2147483647 is read, 2147483648 is not.
TEST(ConvertTest, TokenToInteger) {
    struct Case {
        const char* token;
        bool valid;
        // Rows with valid false hold KEEP_I here, so one comparison checks both the number read
        // and the untouched output.
        int32_t value;
    };
    const Case cases[] = {
        {"512", true, 512},          {"-17", true, -17},         {"+7", true, 7},
        {"  42", true, 42},          {"1 2", true, 12},          {"- 5", true, -5},
        {"2147483647", true, 2147483647}, {"-2147483648", true, std::numeric_limits<int32_t>::min()},
        {"2147483648", false, KEEP_I}, {"99999999999", false, KEEP_I}, {"-2147483649", false, KEEP_I},
        {"3.5", false, KEEP_I},      {"12abc", false, KEEP_I},   {"", false, KEEP_I},
        {"      ", false, KEEP_I},   {"-", false, KEEP_I},       {"4\t2", false, KEEP_I},
        {"1e3", false, KEEP_I},      {"--1", false, KEEP_I},
    };
    for (const Case& c : cases) {
        int32_t status = ST_GOOD_STATUS;
        Text<20> token(c.token);
        // Starts as the opposite of the expected answer, so a call that never sets the flag fails
        // the row.
        bool valid = !c.valid;
        int32_t value = KEEP_I;
        IO_TOKTI(token, valid, value, status);
        EXPECT_EQ(valid, c.valid) << '"' << c.token << '"';
        EXPECT_EQ(value, c.value) << '"' << c.token << '"';
        EXPECT_EQ(status, ST_GOOD_STATUS);
    }
}

// A sign alone may start the exponent ("1.5+3" is 1500) and a percent sign divides by 100 (12.5%
// is 0.125). An exponent letter with nothing after it is ignored, but "3e+" is refused. Too small
// a number becomes 0, while 1.0e39, beyond the float range, is refused.
TEST(ConvertTest, TokenToReal) {
    struct Case {
        const char* token;
        bool valid;
        float value;
    };
    const Case cases[] = {
        // Plain reads of tokens with a point.
        {"1.5", true, 1.5f},
        {"-2.5e-1", true, -0.25f},
        {"1.5D2", true, 150.0f},
        {"1.5+3", true, 1500.0f},
        {"1.5-1", true, 0.15f},
        {"1 . 5", true, 1.5f},
        {".5", true, 0.5f},
        {"5.", true, 5.0f},
        {"12345678901234567890.0", true, 1.2345679e19f},
        {"1.0e-50", true, 0.0f},
        // Extended syntax.
        {"1.5*10^3", true, 1500.0f},
        {"1.5*10**3", true, 1500.0f},
        {"2*10**-3", true, 0.002f},
        {"5", true, 5.0f},
        {"-5", true, -5.0f},
        {"50%", true, 0.5f},
        {"12.5%", true, 0.125f},
        {"pi", true, 3.1415926f},
        {"PI", true, 3.1415926f},
        {"PI%", true, 0.031415926f},
        {"3e2", true, 300.0f},
        {"3d2", true, 300.0f},
        {"3E+2", true, 300.0f},
        {"3e", true, 3.0f},
        {"1.5e", true, 1.5f},
        {"1.5E", true, 1.5f},
        // Invalid tokens keep the value.
        {"", false, KEEP_R},
        {"2PI", false, KEEP_R},
        {"1.5*10", false, KEEP_R},
        {"1.5*2", false, KEEP_R},
        {"*10^5", false, KEEP_R},
        {"E5", false, KEEP_R},
        {"D5", false, KEEP_R},
        {"e", false, KEEP_R},
        {".", false, KEEP_R},
        {"%", false, KEEP_R},
        {"abc", false, KEEP_R},
        {"nan", false, KEEP_R},
        {"inf", false, KEEP_R},
        {"1e50", false, KEEP_R},
        {"1.0e39", false, KEEP_R},
        {"3e+", false, KEEP_R},
        {"1.2.3", false, KEEP_R},
        {"PI.", false, KEEP_R},
        {"1,5", false, KEEP_R},
        {"1234567890123456789012345678901", false, KEEP_R},
    };
    for (const Case& c : cases) {
        int32_t status = ST_GOOD_STATUS;
        // The longest token has 31 characters, so none is shortened before the reader sees it.
        Text<40> token(c.token);
        bool valid = !c.valid;
        float value = KEEP_R;
        IO_TOKTR(token, valid, value, status);
        EXPECT_EQ(valid, c.valid) << '"' << c.token << '"';
        // The comparison allows a few units in the last place, because a value such as 0.15 or PI%
        // may be rounded once more when it is scaled.
        EXPECT_FLOAT_EQ(value, c.value) << '"' << c.token << '"';
        EXPECT_EQ(status, ST_GOOD_STATUS);
    }
}

TEST(ConvertTest, IntegerAndLogicalTexts) {
    EXPECT_EQ(IO_ITOC(0), "0");
    EXPECT_EQ(IO_ITOC(-5), "-5");
    EXPECT_EQ(IO_ITOC(1300), "1300");
    // This value has no positive counterpart in 32 bits, so a conversion that first drops the sign
    // and then writes the digits would overflow here.
    EXPECT_EQ(IO_ITOC(std::numeric_limits<int32_t>::min()), "-2147483648");
    EXPECT_EQ(IO_ITOC(std::numeric_limits<int32_t>::max()), "2147483647");
    EXPECT_EQ(IO_LTOC(true), ".TRUE.");
    EXPECT_EQ(IO_LTOC(false), ".FALSE.");
}

// Zero has its own short text. Other values use the fixed form from about 0.1 to just under 100000
// and the scientific form outside it. Decimals are given up as the whole part grows: 5000.25 shows
// three, 12345 shows two. A minus sign adds one character.
TEST(ConvertTest, RealTextByMagnitude) {
    struct Case {
        float x;
        const char* text;
    };
    // The nextafter rows sit one float beyond a switching point. 0.0999999 still gives "0.100000",
    // while its lower neighbour gives "9.999989E-02"; such rows fail if a limit moves by a single
    // step.
    const Case cases[] = {
        {0.0f, "0.0"},
        {1.0f, "1.000000"},
        {0.5f, "0.500000"},
        {12345.0f, "12345.00"},
        {100000.0f, "1.000000E+05"},
        {123456.7f, "1.234567E+05"},
        {0.05f, "5.000000E-02"},
        {99.99f, "99.99000"},
        {999.5f, "999.5000"},
        {5000.25f, "5000.250"},
        {0.0999999f, "0.100000"},
        // At the lower end of a band the text is right-aligned in the width.
        {9.99999f, " 9.99999"},
        {999.999f, " 999.999"},
        {std::nextafter(-9.999f, -100.0f), " -9.99900"},
        {std::nextafter(0.0999999f, 0.0f), "9.999989E-02"},
        {99999.9f, "9.999990E+04"},
        {-0.05f, "-5.000000E-02"},
        {-0.0999f, "-9.990000E-02"},
        {-0.5f, "-0.500000"},
        {-1.5f, "-1.500000"},
        {-50.0f, "-50.00000"},
        {-500.0f, "-500.0000"},
        {-5000.0f, "-5000.000"},
        {-50000.0f, "-50000.00"},
        {-123456.7f, "-1.234567E+05"},
        {1.0e-30f, "1.000000E-30"},
    };
    for (const Case& c : cases) EXPECT_EQ(IO_RTOC(c.x), c.text) << c.x;
}

// Across the whole range each band fills its width and the text reads back
// as the value to the precision shown.
TEST(ConvertTest, RealTextWidthsAndValues) {
    // Multiplying instead of adding gives each power of ten about 170 samples, roughly 1860
    // magnitudes in all, so small values are tested as densely as large ones.
    for (double mag = 1.0e-4; mag < 1.0e7; mag *= 1.0137) {
        for (int sign : {1, -1}) {
            float x = static_cast<float>(sign * mag);
            std::string t = IO_RTOC(x);
            bool scientific = t.find('E') != std::string::npos;
            // "1.234567E+05" has 12 characters and "12345.00" has 8; a negative number gets one
            // more for its sign.
            size_t width = (scientific ? 12u : 8u) + (x < 0 ? 1u : 0u);
            // A fatal check ends the test at the first bad value instead of printing thousands of
            // similar failures.
            ASSERT_EQ(t.size(), width) << x << " gave " << t;
            // Texts at the lower end of a band begin with a blank, which strtod skips.
            double back = std::strtod(t.c_str(), nullptr);
            // The relative part covers the limited number of digits. The fixed part is needed near
            // 0.1, where six decimals may be off by 5.0e-7 but the relative part allows just
            // 2.0e-7.
            ASSERT_NEAR(back, x, std::fabs(x) * 2.0e-6 + 6.0e-7) << x << " gave " << t;
        }
    }
}

// Rounding comes before the zeros are stripped: 0.99999 to four decimals is 1.0000 and then "1". A
// number that rounds to zero also loses its minus sign.
TEST(ConvertTest, CompactRealText) {
    struct Case {
        float x;
        int32_t max_chars, decimals;
        // With 2.0 and two decimals, stripping zeros while keeping the point gives "2."; with
        // neither flag the text is "2.00".
        bool keep_point, strip_zeros, allow_exponent;
        bool fits;
        const char* text;  // the receiving text starts as "old"
    };
    // In the scientific form, rounding can carry into the exponent: 9.9996E5 to three decimals
    // would be 10.000E5 and is written as 1.000E6. If even this form is too long, fits is false:
    // 1.50E12 needs seven characters and is refused at four.
    const Case cases[] = {
        // The arguments used for colour values.
        {0.5f, 5, 4, false, true, false, true, "0.5"},
        {1.0f, 5, 4, false, true, false, true, "1"},
        {0.0f, 5, 4, false, true, false, true, "0"},
        {0.33333f, 5, 4, false, true, false, true, "0.3333"},
        {0.99999f, 5, 4, false, true, false, true, "1"},
        // Negative zero after rounding.
        {-0.00001f, 5, 4, false, true, false, true, "0"},
        {-0.00001f, 5, 2, true, false, false, true, "0.00"},
        {-0.00001f, 5, 1, true, false, false, true, "0.0"},
        // Point and zeros.
        {2.0f, 6, 2, true, true, false, true, "2."},
        {2.0f, 6, 2, false, false, false, true, "2.00"},
        {1.23456f, 8, 3, false, false, false, true, "1.235"},
        {-2.5f, 8, 1, false, false, false, true, "-2.5"},
        {-0.25f, 8, 2, false, false, false, true, "-0.25"},
        {7.6f, 5, 0, false, false, false, true, "8"},
        {7.4f, 5, 0, true, false, false, true, "7."},
        {123456.0f, 10, 0, false, false, false, true, "123456"},
        // Scientific form.
        {1.5e7f, 6, 2, false, false, true, true, "1.50E7"},
        {1.5e7f, 6, 2, false, true, true, true, "1.5E7"},
        {-1.5e7f, 7, 2, false, false, true, true, "-1.50E7"},
        {0.000123f, 8, 2, false, false, true, true, "1.23E-4"},
        {1.0e-12f, 8, 1, false, false, true, true, "1.0E-12"},
        {9.9996e5f, 8, 3, false, false, true, true, "1.000E6"},
        {1.5e12f, 4, 2, false, false, true, false, "old"},
        {-1.5e-12f, 6, 1, false, false, true, false, "old"},
        // Below 1.0E-31 the fixed form is used even when exponents are allowed.
        {1.0e-32f, 5, 2, false, false, true, true, "0.00"},
        // Not finite: nothing written.
        {std::numeric_limits<float>::infinity(), 9, 2, false, false, true, false, "old"},
        {std::nanf(""), 9, 2, false, false, false, false, "old"},
    };
    for (const Case& c : cases) {
        int32_t status = ST_GOOD_STATUS;
        // Longer than the largest max_chars in the table, so no row is refused for the length of
        // its receiving text.
        Text<16> text("old");
        bool fits = !c.fits;
        IO_VTOC(c.x, c.max_chars, c.decimals, c.keep_point, c.strip_zeros, c.allow_exponent, fits, text, status);
        EXPECT_EQ(status, ST_GOOD_STATUS) << c.x;
        EXPECT_EQ(fits, c.fits) << c.x << " max " << c.max_chars << " dec " << c.decimals;
        EXPECT_EQ(text.str(), c.text) << c.x << " max " << c.max_chars << " dec " << c.decimals;
    }
}

// A receiving text as short as the maximum never gets a number cut on the
// right: a leading zero is given up, or fits is false and the text kept.
TEST(ConvertTest, CompactRealTextNeverCutsANumber) {
    int32_t status = ST_GOOD_STATUS;
    Text<5> text("old");
    bool fits = false;
    // The table gets "0.3333" from these same arguments because its text has room for a sixth
    // character. Here there are five places, so the leading zero goes and all four decimals stay.
    IO_VTOC(0.33333f, 5, 4, false, true, false, fits, text, status);
    EXPECT_TRUE(fits);
    EXPECT_EQ(text.str(), ".3333");
    IO_VTOC(-0.25f, 5, 3, false, false, false, fits, text, status);
    EXPECT_TRUE(fits);
    EXPECT_EQ(text.str(), "-.250");
    // Puts back a known text, since the call above left "-.250" and the next one must leave the
    // text alone.
    text = "old";
    // Six digits cannot go into five places, and the exponent form is not allowed.
    IO_VTOC(123456.0f, 5, 0, false, false, false, fits, text, status);
    EXPECT_FALSE(fits);
    EXPECT_EQ(text.str(), "old");
    EXPECT_EQ(status, ST_GOOD_STATUS);
}

// Each row breaks one rule: no room at all, negative decimals, six decimals in five characters,
// and a maximum of nine for a text of eight.
TEST(ConvertTest, CompactRealTextArgumentErrors) {
    struct Case {
        int32_t max_chars, decimals, text_len, status;
    };
    const Case cases[] = {
        {0, 0, 8, IO_BASE + ST_INT_RANGE1},
        {5, -1, 8, IO_BASE + ST_INT_RANGE1},
        {5, 6, 8, IO_BASE + ST_RELATION_DIM1},
        {9, 2, 8, IO_BASE + ST_LIMIT_DIM1},
    };
    for (const Case& c : cases) {
        int32_t status = ST_GOOD_STATUS;
        // Cleared for each row, so a name left by the row before cannot pass for a new report.
        ST_DBPOSITION.blank();
        // A plain buffer filled with a visible letter shows a change at any position, blanks
        // included.
        std::string buf(static_cast<size_t>(c.text_len), 'z');
        bool fits = true;
        IO_VTOC(1.0f, c.max_chars, c.decimals, false, false, false, fits, TextRef(buf.data(), c.text_len), status);
        EXPECT_EQ(status, c.status) << c.max_chars << " " << c.decimals;
        EXPECT_EQ(ST_DBPOSITION.str(), "Subroutine IO_VTOC V0.6");
        EXPECT_EQ(buf, std::string(static_cast<size_t>(c.text_len), 'z'));
    }
}

// An error status on entry makes the readers return without work, so calls can be chained and
// checked once at the end. Both tokens are readable; had the readers run, i would be 12 and r 1.5.
TEST(ConvertTest, BadEntryStatusLeavesEverything) {
    int32_t status = IO_BASE + ST_SYNTAX;
    bool valid = true;
    int32_t i = KEEP_I;
    float r = KEEP_R;
    IO_TOKTI("12", valid, i, status);
    IO_TOKTR("1.5", valid, r, status);
    EXPECT_EQ(i, KEEP_I);
    EXPECT_EQ(r, KEEP_R);
    EXPECT_TRUE(valid);
    EXPECT_EQ(status, IO_BASE + ST_SYNTAX);
}

}  // namespace
