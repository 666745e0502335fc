// The expression evaluator: its rewriting precedence, type rules of
// arithmetic and comparisons, texts and substrings, and the defined
// outcomes of division by zero, overflow, capacities and bad tokens.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "lang_support.h"

namespace {

// Fixture that starts each test from a reset language state, so variables defined in one test
// cannot change how names are read in the next.
class Expression : public testing::Test {
protected:
    void SetUp() override { lang_reset(); }
    // Defines a variable of the given type letter; only the value that belongs to the type
    // matters, and the rest are fillers. The logical value is fixed to false, so an 'l' variable
    // made here is .FALSE..
    static void define(const char* name, char type, int32_t i, float r, const std::string& s) {
        int32_t error = 0;
        int32_t status = ST_GOOD_STATUS;
        IO_SET_VARIABLE(name, type, i, false, r, static_cast<int32_t>(s.size()), s, error, status);
        // A fatal assertion in a helper leaves only the helper. The test goes on, and its own
        // checks fail on the missing variable.
        ASSERT_EQ(error, 0);
    }
};

struct IntCase {
    const char* expr;
    int32_t value;
};

TEST_F(Expression, IntegerResultsFollowTheRankedPatterns) {
    // The order of work is unusual. "*" comes before "/", so 8/2*4 is 8/8 = 1. "+" comes before
    // "-", so 10-2+3 is 10-5 = 5 and -2+3 is -(2+3) = -5. Equal operators go left to right:
    // 2**3**2 is 8**2 = 64. The value of 3**2147483647 can be checked by tripling it, which gives
    // 1 modulo 2**32.
    const IntCase cases[] = {
        {"2+3*4", 14},     {"(2+3)*4", 20},   {"8/2*4", 1},         {"10-2+3", 5},       {"10-2-3", 5},
        {"-2+3", -5},      {"2*-3", -6},      {"-2**2", -4},        {"2**3**2", 64},     {"2**-1", 0},
        {"7/2", 3},        {"-7/2", -3},      {"1**-5", 1},         {"(-1)**-3", -1},    {"(-1)**-4", 1},
        {"((((7))))", 7},  {"0**0", 1},
        // Wrap-around, never a trap; powers by squaring are instant.
        {"2147483647+1", INT32_MIN},          {"(-2147483647)-1", INT32_MIN},  {"-2147483647-1", -2147483646},
        {"((-2147483647)-1)/(-1)", INT32_MIN},  {"65536*65536", 0},
        {"3**2147483647", -1431655765},       {"2**31", INT32_MIN},
    };
    for (const IntCase& c : cases) {
        EvalOut r = lang_eval(c.expr);
        EXPECT_EQ(r.error, 0) << c.expr << "\n" << r.console;
        EXPECT_EQ(r.type, 'i') << c.expr;
        EXPECT_EQ(r.i, c.value) << c.expr;
        // A wrapped result must also be silent: no warning is printed while overflows are allowed.
        EXPECT_EQ(r.console, "") << c.expr;
    }
}

// With overflows refused, every step that leaves the 32-bit range fails
// with a warning naming it, wherever it stands; steps at the limits and
// results that come back into range through a later step are not taken for
// overflows of their own.
TEST_F(Expression, OverflowsRefusedWhenAskedFor) {
    // The switch holds for the evaluations that follow, so it is set back at the end of the test
    // before the default is checked.
    IO_SET_EVALOVERFLOW(true);
    // Several rows miss the range by just one: the negated or absolute lowest integer is
    // 2147483648, as is DIM(2147483647,-1). In 65536*65536/65536 the product comes first and
    // fails, although the final quotient would fit.
    const char* refused[] = {
        "10*65536*65536+5",  // the product wraps to 0: the answer would be 5
        "10*429496730",      // wraps to 4
        "2147483647+1",  "(-2147483647)-2",  "((-2147483647)-1)/(-1)", "-((-2147483647)-1)",
        "2**31",         "3**2147483647",    "(-2)**33",               "65536*65536/65536",
        "ABS((-2147483647)-1)",              "SIGN((-2147483647)-1,1)", "DIM(2147483647,-1)",
    };
    for (const char* e : refused) {
        const EvalOut r = lang_eval(e);
        EXPECT_EQ(r.error, 2) << e << " gave " << r.i;
        EXPECT_TRUE(IO_INQ_EVALOVERFLOW()) << e;
        EXPECT_NE(r.console.find("WARNING: Integer overflow: "), std::string::npos) << e << "\n" << r.console;
        EXPECT_NE(r.console.find("leaves the integer range -2147483648 to 2147483647"), std::string::npos) << e;
    }
    // The warning has to show the exact product, 42949672960, and not the wrapped one, so the
    // check needs more than 32 bits.
    EXPECT_NE(lang_eval("10*65536*65536+5").console.find("655360*65536 = 42949672960"), std::string::npos);
    // (-2)**31 reaches the lowest integer exactly. Powers by squaring use the squares up to 65536
    // here; the next square would leave the range but is not needed, so it must not count as an
    // overflow.
    const IntCase fine[] = {
        {"2147483646+1", INT32_MAX}, {"(-2147483647)-1", INT32_MIN}, {"(2**30-1)+2**30", INT32_MAX},
        {"(-2)**31", INT32_MIN},     {"(-1)**2147483647", -1},       {"1**2147483647", 1},
        {"46340*46340", 2147395600}, {"ABS(-2147483647)", INT32_MAX},
    };
    for (const IntCase& c : fine) {
        const EvalOut r = lang_eval(c.expr);
        EXPECT_EQ(r.error, 0) << c.expr << "\n" << r.console;
        EXPECT_EQ(r.i, c.value) << c.expr;
        // The query describes the latest evaluation: it was true after the refused rows and has to
        // be false again after a good one.
        EXPECT_FALSE(IO_INQ_EVALOVERFLOW()) << c.expr;
    }
    IO_SET_EVALOVERFLOW(false);
    EXPECT_EQ(lang_eval("10*429496730").i, 4);  // the default wraps as the hardware does
}

struct RealCase {
    const char* expr;
    float value;
};

TEST_F(Expression, RealArithmeticIsSinglePrecision) {
    // A real operand turns the whole operation real, so 7/2.0 is 3.5. A "D" exponent is read but
    // still gives single precision, and 16777216.0+1 stays put because a float has only 24 bits of
    // precision. 1.5E+3 becomes 1.5 + 3 = 4.5.
    const RealCase cases[] = {
        {"2.0**-1", 0.5F},  {"7/2.0", 3.5F},     {"1.5E-3", 1.5e-3F}, {"1.5e-3*2", 3.0e-3F},
        {"2**0.5", std::sqrt(2.0F)},             {"-2.5", -2.5F},     {"1.0D2", 100.0F},
        {"0.1+0.2", 0.1F + 0.2F},                {"16777216.0+1", 16777216.0F},
        {"2.0**3", 8.0F},   {"10.0**-2", 0.01F},
        {"1.5E+3", 4.5F},  // the plus sign splits: 1.5E is read on its own
    };
    for (const RealCase& c : cases) {
        EvalOut r = lang_eval(c.expr);
        EXPECT_EQ(r.error, 0) << c.expr << "\n" << r.console;
        EXPECT_EQ(r.type, 'r') << c.expr;
        EXPECT_FLOAT_EQ(r.r, c.value) << c.expr;
    }
    // IEEE values are results, not faults.
    EXPECT_TRUE(std::isinf(lang_eval("1.0/0").r));
    EXPECT_TRUE(std::isnan(lang_eval("0.0/0.0").r));
    EXPECT_TRUE(std::isinf(lang_eval("1.0E30*1.0E30").r));
    // Unlike integer 1/0, which fails with error 2, the real division ends without an error.
    EXPECT_EQ(lang_eval("1.0/0").error, 0);
}

struct LogicalCase {
    const char* expr;
    bool value;
};

TEST_F(Expression, ComparisonsAndLogicalOperators) {
    // In "1<2.eq.2<3" the dot after 2 belongs to the operator, not to the number, and "<" is done
    // before "=", so two logical values are compared. Texts are compared as if padded with blanks,
    // which makes 'AB' equal to 'AB  '. A NaN is not equal to itself.
    const LogicalCase cases[] = {
        {"1.LT.2.AND.3.GT.2", true}, {".TRUE.==.FALSE.", false}, {".true..neqv..false.", true},
        {".NOT..TRUE.", false},       {"1<2", true},              {"2<=2", true},
        {"3>=4", false},              {"1/=1", false},            {"1!=2", true},
        {"1=1", true},                {"2.5>2", true},            {"2>2.5", false},
        {"'AB'=='AB  '", true},       {"'AB'<'AC'", true},        {"'a'>'B'", true},
        {".TRUE..EQV..TRUE.", true},  {".TRUE..OR..FALSE.", true}, {"1<2.eq.2<3", true},
        {"0.0/0.0==0.0/0.0", false},  {"!.TRUE.", false},
    };
    for (const LogicalCase& c : cases) {
        EvalOut r = lang_eval(c.expr);
        EXPECT_EQ(r.error, 0) << c.expr << "\n" << r.console;
        EXPECT_EQ(r.type, 'l') << c.expr;
        EXPECT_EQ(r.l, c.value) << c.expr;
    }
}

TEST_F(Expression, TextsConcatenateAndTakeSubstrings) {
    EvalOut r = lang_eval("'AB'//'CD'");
    EXPECT_EQ(r.type, 's');
    EXPECT_EQ(r.s, "ABCD");
    // Bounds count from 1 and include both ends, so 2:4 takes three characters.
    EXPECT_EQ(lang_eval("'ABCDE'(2:4)").s, "BCD");
    EXPECT_EQ(lang_eval("'It''s'").s, "It''s");  // doubled apostrophes stay in constants
    EXPECT_EQ(lang_eval("'a+b,c'").s, "a+b,c");
    // A bound may be an expression: 3+1 is worked out first, which gives 2:4 on "ABCDE".
    EXPECT_EQ(lang_eval("('AB'//'CDE')(2:3+1)").s, "BCD");
    // A concatenation longer than 256 characters is cut at 256.
    std::string a(200, 'x');
    EvalOut cut = lang_eval("'" + a + "'//'" + a + "'");
    EXPECT_EQ(cut.error, 0);
    EXPECT_EQ(cut.s, std::string(256, 'x'));
}

TEST_F(Expression, VariablesAndTheirTypes) {
    define("RATE", 'r', 0, 2.5F, "");
    define("N", 'i', 7, 0.0F, "");
    define("T", 's', 0, 0.0F, "HELLO");
    // An untyped variable takes its meaning from the other operand: U is the number 12 beside 1 or
    // 12, and the text "12" beside '12'.
    define("U", 'u', 0, 0.0F, "12");
    define("B", 'u', 0, 0.0F, "true");
    // Shares its name with a function, to show that the name is looked up as a variable when no
    // "(" follows.
    define("SIN", 'i', 3, 0.0F, "");
    EXPECT_FLOAT_EQ(lang_eval("RATE-1").r, 1.5F);
    EXPECT_EQ(lang_eval("N*2").i, 14);
    EXPECT_EQ(lang_eval("T(2:3)").s, "EL");
    EXPECT_EQ(lang_eval("U+1").i, 13);        // an untyped text read as a number
    EXPECT_TRUE(lang_eval("U==12").l);
    EXPECT_TRUE(lang_eval("U=='12'").l);
    EXPECT_TRUE(lang_eval("B.AND..TRUE.").l);
    EXPECT_EQ(lang_eval("SIN+1").i, 4);      // a name without "(" is a variable
    EvalOut u = lang_eval("U");
    // With no other operand to decide the matter, the result stays untyped and keeps its text.
    EXPECT_EQ(u.type, 'u');
    EXPECT_EQ(u.s, "12");
}

struct FailCase {
    const char* expr;
    // In these rows 4 means that a token could not be read as a value, and 2 that reading worked
    // but the statement or an operation failed.
    int32_t error;
    const char* warning;
};

TEST_F(Expression, FailuresAreReportedAndGiveNoResult) {
    define("LOGIC", 'l', 0, 0.0F, "");
    // A leading "+" is refused although a leading "-" is accepted. Substring bounds must lie
    // inside the text and may not cross: for 'ABC', 0:2, 2:4 and 3:2 all fail, so an empty
    // substring cannot be asked for.
    const FailCase cases[] = {
        {".TRUE.<.FALSE.", 2, "WARNING: Relational comparison not allowed on LOGICAL variables"},
        {"1=='A'", 2, "WARNING: Incompatible operand types for relational comparison"},
        {"LOGIC==1", 2, "WARNING: Incompatible operand types for relational comparison"},
        {"ABC", 4, "WARNING: Problem converting token to an integer value:\n         ABC\n"},
        {"NAME_E", 4, "WARNING: Problem converting token to a real value:"},
        {"'abc", 4, "WARNING: Problem converting token to a string value:"},
        {"+5", 2, "WARNING: Could not fully process statement"},
        {"5(6)", 2, "WARNING: Syntax error: Missing operator"},
        {"", 2, "WARNING: Could not fully process statement"},
        {"(", 2, "WARNING: Could not fully process statement"},
        {"1/0", 2, "WARNING: Integer division by zero"},
        {"0**-1", 2, "WARNING: Zero raised to a negative integer power"},
        {"'ABC'(0:2)", 2, "         Character sub-string problem"},
        {"'ABC'(2:4)", 2, "         Character sub-string problem"},
        {"'ABC'(3:2)", 2, "         Character sub-string problem"},
        {"'ABC'(1:'x')", 2, "         Operand not an INTEGER"},
        {"1(1:2)", 2, "         Operand not a character string"},
        {"1//'A'", 2, "         Operand not a CHARACTER string\n         Operand type is INTEGER\n"
                      "         Operand value =              1\n"
                      "         Problem with character string concatenation (//)"},
        {".TRUE.+1", 2, "         Operand not convertible to INTEGER nor REAL\n         Operand type is LOGICAL\n"
                        "         Operand value = .TRUE."},
        {".NOT.1", 2, "         Operand not a LOGICAL"},
    };
    for (const FailCase& c : cases) {
        EvalOut r = lang_eval(c.expr);
        EXPECT_EQ(r.error, c.error) << c.expr << "\n" << r.console;
        EXPECT_NE(r.console.find(c.warning), std::string::npos) << c.expr << "\n" << r.console;
        // Callers may not rely on a value after an error; the type has to show that none was set.
        EXPECT_EQ(r.type, '?') << c.expr;  // no result set
    }
}

TEST_F(Expression, CapacitiesFailCleanly) {
    std::string sum = "1";
    for (int i = 0; i < 100; ++i) sum += "+1";  // 101 operands
    EvalOut many = lang_eval(sum);
    EXPECT_EQ(many.error, 2);
    EXPECT_NE(many.console.find("WARNING: More than 100 operands"), std::string::npos);
    // Taking off the last "+1" leaves 100 operands, so the same text tests both sides of the
    // limit.
    sum.resize(sum.size() - 2);  // exactly 100 operands
    EXPECT_EQ(lang_eval(sum).i, 100);

    std::string texts = "'a'";
    for (int i = 0; i < 20; ++i) texts += "//'a'";  // 21 character operands
    EvalOut chars = lang_eval(texts);
    EXPECT_EQ(chars.error, 2);
    EXPECT_NE(chars.console.find("WARNING: More than 20 character operands"), std::string::npos);
    // Removes one "//'a'", five characters, which leaves the 20 character operands that are still
    // allowed.
    texts.resize(texts.size() - 5);
    EXPECT_EQ(lang_eval(texts).s, std::string(20, 'a'));
}

TEST_F(Expression, NormalisationRewritesTheCallersText) {
    Text<40> text("1.LT.2.AND.'.OR.'=='x'");
    // Passed by reference and rewritten together with the text: it goes in as 22 and comes back as
    // 14.
    int32_t length = SLEN(text);
    int32_t error = 0;
    int32_t ivalue = 0;
    // Starts true because the expected result is false: 1<2 holds, but '.OR.' is not equal to 'x'.
    bool lvalue = true;
    float rvalue = 0.0F;
    int32_t slength = 0;
    Text<IO_EVAL_STRING_LENGTH> svalue;
    char type = ' ';
    int32_t status = ST_GOOD_STATUS;
    // Catches what the direct call may print. It must be ended by the matching GetCapturedStdout
    // before another capture can start.
    testing::internal::CaptureStdout();
    IO_EVALUATE(false, length, text, error, type, ivalue, lvalue, rvalue, slength, svalue, status);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(text.str(), "1<2&'.OR.'='x'");  // quoted operators stay as written
    EXPECT_EQ(length, 14);
    EXPECT_EQ(error, 0);
    EXPECT_FALSE(lvalue);
}

TEST_F(Expression, ExponentSignOrOperator) {
    // A minus belongs to an exponent only if a number stands before the "E" and a digit follows
    // it. "RATE-1" and "X1E-5" have the "E" inside a name, and "2E-A" has no digit. Positions
    // count from 1.
    const char* text = "1.5E-3+RATE-1+X1E-5+2E-A";
    const int32_t len = static_cast<int32_t>(std::string(text).size());
    // positions of the minus signs: 5 (exponent), 12 (operator), 18, 23
    EXPECT_TRUE(IO_EVALEXP(len, text, 5));
    EXPECT_FALSE(IO_EVALEXP(len, text, 12));
    EXPECT_FALSE(IO_EVALEXP(len, text, 18));  // X1E is a name
    EXPECT_FALSE(IO_EVALEXP(len, text, 23));  // no digit after it
}

}  // namespace
