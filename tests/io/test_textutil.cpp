// Fixed-length texts, used length, case, tokens and extensions.
#include <gtest/gtest.h>

#include <string>

#include "io/io.h"

namespace {

// Checks the fixed-length texts and the helpers that work on them: padding and cutting, used
// length, upper case, searching, extensions and splitting into tokens. Positions count from 1, and
// a search that finds nothing gives -1. SetUp brings the shared status st back to good before each
// test, but it does not restore separators that a test has changed.
class TextTest : public testing::Test {
protected:
    int32_t st = 0;
    void SetUp() override { ST_DEF_SYSTEM(st); }
};

TEST_F(TextTest, AssignmentPadsAndCuts) {
    Text<5> t = "ab";
    EXPECT_EQ(t.view(), "ab   ");
    t = "abcdefg";
    EXPECT_EQ(t.view(), "abcde");
    Text<8> u(t);
    EXPECT_EQ(u.view(), "abcde   ");
    TextRef r(u);
    // sub takes the first and the last position, not a length: sub(2, 3) of "abcde" is "bc".
    // Assigning through r writes into u and pads the rest with blanks.
    r = t.sub(2, 3);
    EXPECT_EQ(u.view(), "bc      ");
    // The source lies inside the target, so blanking the target before reading would lose the "c".
    r = r.sub(2, 2);  // overlapping source
    EXPECT_EQ(u.view(), "c       ");
    EXPECT_EQ(u(1), 'c');
}

TEST_F(TextTest, UsedLengthIgnoresBlankLikeCharacters) {
    // The length is given because the text holds a null character, where a plain C string would
    // end.
    EXPECT_EQ(SLEN(std::string_view("AB\t\0  \r\n  ", 10)), 2);
    EXPECT_EQ(SLEN("          "), 0);
    EXPECT_EQ(SLEN(""), 0);
    EXPECT_EQ(SLEN(" x"), 2);
}

TEST_F(TextTest, UpperStartLastOccurrence) {
    Text<12> out;
    IO_UPPER("Num_x = 5", out);
    EXPECT_EQ(out.str(), "NUM_X = 5");
    Text<3> shorter;
    IO_UPPER("abcdef", shorter);
    EXPECT_EQ(shorter.view(), "ABC");
    EXPECT_EQ(IO_UPPER("\xe9t\xe9"), "\xe9T\xe9");
    EXPECT_EQ(IO_START("   "), -1);
    EXPECT_EQ(IO_START("\tx"), 2);
    // A null character counts as a start here, although SLEN skips it at the end of a text.
    EXPECT_EQ(IO_START(std::string_view("\0x", 2)), 1);
    EXPECT_EQ(IO_START(""), -1);
    EXPECT_EQ(IO_LASTOCCURENCE('.', "a.b.c  "), 4);
    EXPECT_EQ(IO_LASTOCCURENCE('/', "abc"), -1);
}

TEST_F(TextTest, NoExtension) {
    // The cut is at the last dot, even one in a directory name, and a name without a dot gives an
    // empty base.
    struct Case {
        const char* name;
        const char* base;
    } cases[] = {{"data.raw", "data"},   {"a.b.c", "a.b"}, {"volume", ""},
                 {".hidden", ""},        {"dir.d/volume", "dir"},
                 {"/x/scan.vol   ", "/x/scan"}};
    for (const auto& c : cases) {
        Text<256> base = "junk";
        IO_NOEXTENSION(c.name, base, st);
        EXPECT_EQ(base.str(), c.base) << c.name;
    }
    EXPECT_EQ(st, ST_GOOD_STATUS);
}

TEST_F(TextTest, Tokens) {
    struct Case {
        // A run of separators counts as one, so "a,,b" holds two tokens and no empty one.
        const char* text;
        int32_t max;
        bool fitted;
        std::vector<std::string> tokens;
    } cases[] = {
        {"NUM_X = 512", 10, true, {"NUM_X", "=", "512"}},
        {"a,,b", 10, true, {"a", "b"}},
        {"a b c", 2, false, {"a", "b"}},
        {" \t, ", 3, true, {}},
        {"x\tyy ,zzz  ", 3, true, {"x", "yy", "zzz"}},
        {"", 1, true, {}},
    };
    for (const auto& c : cases) {
        Text<132> tokens[10];
        bool fitted = false;
        int32_t n = -1;
        IO_TOKENS(c.text, c.max, fitted, n, tokens, st);
        ASSERT_EQ(st, ST_GOOD_STATUS);
        EXPECT_EQ(fitted, c.fitted) << c.text;
        // Must stop the test on a mismatch, since the loop below indexes c.tokens up to n.
        ASSERT_EQ(n, static_cast<int32_t>(c.tokens.size())) << c.text;
        for (int32_t i = 1; i <= n; ++i) EXPECT_EQ(tokens[i - 1].str(), c.tokens[static_cast<size_t>(i - 1)]);
    }
}

TEST_F(TextTest, LongTokensAreCutAndBadMaximumFails) {
    Text<200> tok[1];
    bool fitted;
    int32_t n;
    // The cut comes at 132 although the slot holds 200; "r" is a second token, so fitted is false.
    IO_TOKENS(std::string(150, 'q') + " r", 1, fitted, n, tok, st);
    EXPECT_EQ(SLEN(tok[0]), 132);
    EXPECT_FALSE(fitted);
    IO_TOKENS("a", 0, fitted, n, tok, st);
    EXPECT_EQ(st, IO_BASE + ST_ARRAY_DIM1);
    EXPECT_EQ(ST_DBPOSITION.str(), "Subroutine IO_TOKENS V0.2");
}

TEST_F(TextTest, SeparatorsCanBeChanged) {
    // Only the first IO_SEPARATORS characters of IO_CSEPARATORS separate, here just ";", so the
    // blank stays inside "a b".
    IO_SEPARATORS = 1;
    IO_CSEPARATORS = ";";
    Text<132> tok[4];
    bool fitted;
    int32_t n;
    IO_TOKENS("a b;c", 4, fitted, n, tok, st);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(tok[0].str(), "a b");
    // Also needed by later tests, as ST_DEF_SYSTEM sets the separators only once.
    IO_DEF_SEPARATORS(st);
    IO_TOKENS("a b;c", 4, fitted, n, tok, st);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(tok[1].str(), "b;c");
}

}  // namespace
