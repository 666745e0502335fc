// The variable store: definition, type rules, the string pool's in-place
// growth, removal and compaction, its limits, and quoted texts.
#include <gtest/gtest.h>

#include <string>

#include "lang_support.h"

namespace {

class Variables : public testing::Test {
protected:
    void SetUp() override { lang_reset(); }
    static int32_t set(const std::string& name, char type, int32_t i, float r, const std::string& s) {
        int32_t error = -1;
        int32_t status = ST_GOOD_STATUS;
        IO_SET_VARIABLE(name, type, i, i != 0, r, static_cast<int32_t>(s.size()), s, error, status);
        EXPECT_EQ(status, ST_GOOD_STATUS);
        return error;
    }
    static std::string text_of(const std::string& name) {
        int32_t error = -1;
        char type = ' ';
        int32_t i = 0;
        bool l = false;
        float r = 0.0F;
        int32_t slength = -1;
        Text<IO_STRING_POOL> s;
        int32_t status = ST_GOOD_STATUS;
        IO_INQ_VARIABLE(name, error, type, i, l, r, slength, s, status);
        EXPECT_EQ(error, 0) << name;
        return std::string(s.view().substr(0, static_cast<size_t>(slength)));
    }
};

TEST_F(Variables, DefineInquireAndChange) {
    EXPECT_EQ(set("N", 'i', 6, 0.0F, ""), 0);
    EXPECT_EQ(set("n", 'r', 0, 2.5F, ""), 0);  // letter case matters
    EXPECT_EQ(set("F", 'l', 1, 0.0F, ""), 0);
    EXPECT_EQ(set("S", 's', 0, 0.0F, "hello"), 0);
    EXPECT_EQ(set("N", 'i', 7, 0.0F, ""), 0);
    int32_t status = ST_GOOD_STATUS;
    EXPECT_EQ(IO_VAR_NUMBER("N", status), 1);
    EXPECT_EQ(IO_VAR_NUMBER("n  ", status), 2);
    EXPECT_EQ(IO_VAR_NUMBER("X", status), 0);

    int32_t error = -1;
    char type = ' ';
    int32_t i = 0;
    bool l = false;
    float r = 0.0F;
    int32_t slength = 0;
    Text<8> s("unset");
    IO_INQ_VARIABLE("N", error, type, i, l, r, slength, s, status);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(type, 'i');
    EXPECT_EQ(i, 7);
    EXPECT_EQ(s.str(), "unset");  // other value arguments untouched
    IO_INQ_VARIABLE("Q", error, type, i, l, r, slength, s, status);
    EXPECT_EQ(error, 1);
    EXPECT_EQ(text_of("S"), "hello");

    // Numbered access returns the stored name.
    int32_t count = 0;
    Text<32> name;
    IO_INQ_VARNUM(2, count, error, name, type, i, l, r, slength, s, status);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(name.str(), "n");
    EXPECT_EQ(type, 'r');
    EXPECT_FLOAT_EQ(r, 2.5F);
    IO_INQ_VARNUM(5, count, error, name, type, i, l, r, slength, s, status);
    EXPECT_EQ(error, 1);
    EXPECT_EQ(status, ST_GOOD_STATUS);
}

TEST_F(Variables, TypeChangeIsRefusedWithAWarning) {
    ASSERT_EQ(set("X", 'i', 6, 0.0F, ""), 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(set("X", 'r', 0, 2.5F, ""), 3);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "WARNING: Attempt to change data type or variable\n");
    int32_t status = ST_GOOD_STATUS;
    EXPECT_EQ(IO_VVARIABLES.INTEGERS[IO_VAR_NUMBER("X", status) - 1], 6);
    EXPECT_EQ(IO_CVARIABLES.TYPES[0], 'i');
}

TEST_F(Variables, NamesLongerThan32AreRefused) {
    ASSERT_EQ(set(std::string(32, 'V'), 'i', 1, 0.0F, ""), 0);
    // 33 characters sharing the first 32 with a defined name: refused, and
    // the defined variable keeps its value.
    testing::internal::CaptureStdout();
    EXPECT_EQ(set(std::string(33, 'V'), 'i', 2, 0.0F, ""), 4);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "WARNING: A variable name may have at most 32 characters; not defined:\n         " +
                  std::string(33, 'V') + "\n");
    EXPECT_EQ(IO_VVARIABLES.NUMBER, 1);
    EXPECT_EQ(IO_VVARIABLES.INTEGERS[0], 1);
    int32_t status = ST_GOOD_STATUS;
    EXPECT_EQ(IO_VAR_NUMBER(std::string(33, 'V'), status), 0);
    EXPECT_EQ(IO_VAR_NUMBER(std::string(32, 'V') + "   ", status), 1);
}

TEST_F(Variables, TableAndStringLimits) {
    for (int k = 1; k <= 50; ++k) ASSERT_EQ(set("S" + std::to_string(k), 's', 0, 0.0F, "x"), 0);
    EXPECT_EQ(set("S51", 's', 0, 0.0F, "x"), 3);  // the 51st text
    EXPECT_EQ(IO_VVARIABLES.NUMBER, 50);
    for (int k = 51; k <= 500; ++k) ASSERT_EQ(set("I" + std::to_string(k), 'i', k, 0.0F, ""), 0);
    EXPECT_EQ(set("ONE_MORE", 'i', 1, 0.0F, ""), 1);
    EXPECT_EQ(IO_VVARIABLES.NUMBER, 500);
}

TEST_F(Variables, PoolGrowsInPlaceMovesAndCompacts) {
    ASSERT_EQ(set("A", 's', 0, 0.0F, std::string(10, 'a')), 0);
    ASSERT_EQ(set("B", 's', 0, 0.0F, std::string(10, 'b')), 0);
    ASSERT_EQ(set("C", 's', 0, 0.0F, std::string(10, 'c')), 0);
    // Shorter fits in place, an empty value makes it empty.
    ASSERT_EQ(set("A", 's', 0, 0.0F, "aaa"), 0);
    EXPECT_EQ(IO_VSTRINGS.START[0], 1);
    EXPECT_EQ(IO_VSTRINGS.END[0], 3);
    ASSERT_EQ(set("B", 's', 0, 0.0F, ""), 0);
    EXPECT_EQ(text_of("B"), "");
    // Longer than its room: B moves to the end of the pool as the last text.
    ASSERT_EQ(set("B", 's', 0, 0.0F, std::string(15, 'B')), 0);
    EXPECT_EQ(IO_VSTRINGS.NUMBER, 3);
    EXPECT_EQ(IO_VSTRINGS.START[2], 31);
    EXPECT_EQ(IO_VSTRINGS.LAST_POSITION, 45);
    // A may now grow into the gap B left.
    ASSERT_EQ(set("A", 's', 0, 0.0F, std::string(20, 'A')), 0);
    EXPECT_EQ(IO_VSTRINGS.START[0], 1);
    EXPECT_EQ(text_of("A"), std::string(20, 'A'));
    EXPECT_EQ(text_of("B"), std::string(15, 'B'));
    EXPECT_EQ(text_of("C"), std::string(10, 'c'));

    // Filling the pool: compaction makes room before the pool counts full.
    ASSERT_EQ(set("C", 's', 0, 0.0F, std::string(4000, 'C')), 0);  // C moves, leaving a gap of 10
    const int32_t free_now = IO_STRING_POOL - IO_VSTRINGS.LAST_POSITION;
    ASSERT_EQ(set("D", 's', 0, 0.0F, std::string(free_now + 10, 'D')), 0);
    EXPECT_EQ(IO_VSTRINGS.LAST_POSITION, IO_STRING_POOL);
    EXPECT_EQ(text_of("A"), std::string(20, 'A'));
    EXPECT_EQ(text_of("B"), std::string(15, 'B'));
    EXPECT_EQ(text_of("C"), std::string(4000, 'C'));
    EXPECT_EQ(set("E", 's', 0, 0.0F, "e"), 2);  // really full now
    EXPECT_EQ(IO_VVARIABLES.NUMBER, 4);
    // A value that no longer fits anywhere loses the variable's text.
    EXPECT_EQ(set("A", 's', 0, 0.0F, std::string(100, 'A')), 2);
    EXPECT_EQ(IO_CVARIABLES.TYPES[0], '*');
    EXPECT_EQ(text_of("D"), std::string(free_now + 10, 'D'));
}

TEST_F(Variables, CompactionReclaimsTheRoomBeforeTheFirstText) {
    ASSERT_EQ(set("A", 's', 0, 0.0F, std::string(2000, 'a')), 0);
    ASSERT_EQ(set("B", 's', 0, 0.0F, std::string(10, 'b')), 0);
    ASSERT_EQ(set("A", 's', 0, 0.0F, std::string(2500, 'a')), 0);  // A moves behind B
    EXPECT_EQ(IO_VSTRINGS.START[0], 2001);                        // B is now the first text
    // 4990 characters are free in all; only compaction from position 1 finds them.
    ASSERT_EQ(set("C", 's', 0, 0.0F, std::string(2490, 'c')), 0);
    EXPECT_EQ(IO_VSTRINGS.START[0], 1);
    EXPECT_EQ(text_of("B"), std::string(10, 'b'));
    EXPECT_EQ(text_of("A"), std::string(2500, 'a'));
}

TEST_F(Variables, KillStringRenumbersAndChecksRange) {
    ASSERT_EQ(set("A", 's', 0, 0.0F, "a"), 0);
    ASSERT_EQ(set("B", 'u', 0, 0.0F, "b"), 0);
    ASSERT_EQ(set("C", 's', 0, 0.0F, "c"), 0);
    int32_t status = ST_GOOD_STATUS;
    IO_VARKILLSTR(1, status);
    EXPECT_EQ(status, ST_GOOD_STATUS);
    EXPECT_EQ(IO_VVARIABLES.STRING_NUMBER[1], 1);
    EXPECT_EQ(IO_VVARIABLES.STRING_NUMBER[2], 2);
    EXPECT_EQ(text_of("B"), "b");
    EXPECT_EQ(text_of("C"), "c");
    IO_VARKILLSTR(3, status);
    EXPECT_EQ(status, IO_BASE + 5);
    EXPECT_EQ(ST_DBPOSITION.str(), "Subroutine IO_SET_VARKILLSTR V0.1");
}

TEST_F(Variables, QuoteStateAndQuotedTexts) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"'It''s'", "It's"}, {"'a'b'", "ab"}, {"'abc", "'abc"}, {"''", ""}, {"''''", "'"}, {"x'y'", "x'y'"},
        {"'a ! b'", "a ! b"},
    };
    for (const Case& c : cases) {
        Text<20> t(c.in);
        int32_t n = SLEN(t);
        int32_t status = ST_GOOD_STATUS;
        IO_QUOTEDSTRING(n, t, status);
        EXPECT_EQ(t.str(), c.out) << c.in;
        EXPECT_EQ(n, static_cast<int32_t>(std::string(c.out).size())) << c.in;
    }
    // Walk 'It''s' x: inside after the opening quote, out after the closing.
    const std::string text = "'It''s' x";
    bool skip = false;
    bool inside = false;
    const int32_t len = static_cast<int32_t>(text.size());
    IO_EVAL_STRING(len, text, 1, skip, inside);
    EXPECT_TRUE(inside);
    IO_EVAL_STRING(len, text, 4, skip, inside);
    EXPECT_TRUE(skip);
    IO_EVAL_STRING(len, text, 5, skip, inside);
    EXPECT_FALSE(skip);
    EXPECT_TRUE(inside);
    IO_EVAL_STRING(len, text, 7, skip, inside);
    EXPECT_FALSE(inside);
}

TEST_F(Variables, BadStatusOnEntryDoesNothing) {
    int32_t status = IO_BASE + 17;
    int32_t error = -1;
    IO_SET_VARIABLE("Z", 'i', 1, false, 0.0F, 0, "", error, status);
    EXPECT_EQ(IO_VVARIABLES.NUMBER, 0);
    EXPECT_EQ(ST_DBPOSITION.str(), "Subroutine IO_SET_VARIABLE V0.5");
    EXPECT_EQ(IO_VAR_NUMBER("Z", status), 0);
}

}  // namespace
