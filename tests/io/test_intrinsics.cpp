// Intrinsic functions of expressions: each behaviour class, the argument
// type rules and their warnings, and defined results outside a function's
// domain.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "lang_support.h"

namespace {

// Evaluates expression texts through lang_eval and checks what comes back: a type letter, the
// value field that belongs to it, an error number and the captured console text. Most expressions
// stand in tables that one loop runs through, one table for results and one for failures. A result
// row must give error 0, a failure row error 2 and a given piece of console text. SetUp calls
// lang_reset before each test, and one test then defines a variable of its own through
// IO_SET_VARIABLE.
class Intrinsics : public testing::Test {
protected:
    void SetUp() override { lang_reset(); }
};

// The type letter selects the field of EvalOut that is compared: 'i', 'r' or 'l'. A double holds
// every 32-bit integer exactly, so one value column serves all three types.
struct Case {
    const char* expr;
    char type;
    double value;  // integer, real, or logical 0/1
};

TEST_F(Intrinsics, NumericResults) {
    // Halves round away from zero in NINT and ANINT (2.5 gives 3, -0.5 gives -1), while INT and
    // AINT cut towards zero. MOD takes the sign of its first operand: -7 is -2*3 - 1, so the
    // result is -1. A zero second operand of SIGN counts as positive. With three operands MAX
    // accepts a mix of integer and real and answers in real, although the same mix with two
    // operands is refused in the failure table. LGE('B','B ') holds because a trailing blank makes
    // no difference.
    const Case cases[] = {
        {"ABS(-3)", 'i', 3},          {"ABS(-2.5)", 'r', 2.5},       {"NINT(2.5)", 'i', 3},
        {"NINT(-2.5)", 'i', -3},      {"NINT(7)", 'i', 7},           {"INT(-2.7)", 'i', -2},
        {"ANINT(-0.5)", 'r', -1.0},   {"AINT(-2.7)", 'r', -2.0},     {"REAL(3)", 'r', 3.0},
        {"MOD(7,3)", 'i', 1},         {"MOD(-7,3)", 'i', -1},        {"MOD(7.5,2.0)", 'r', 1.5},
        {"SIGN(3,-1)", 'i', -3},      {"SIGN(-3,0)", 'i', 3},        {"SIGN(2.0,-0.5)", 'r', -2.0},
        {"MAX(1,5,3)", 'i', 5},       {"MAX(1,5.5,3)", 'r', 5.5},    {"MAX(2,3)", 'i', 3},
        {"MIN(4,-2,9,0)", 'i', -2},   {"MIN(2.5,1.5)", 'r', 1.5},    {"DIM(5,3)", 'i', 2},
        {"DIM(3,5)", 'i', 0},         {"DIM(5.5,0.5)", 'r', 5.0},    {"INDEX('HELLO','LL')", 'i', 3},
        {"INDEX('HELLO','Z')", 'i', 0}, {"LEN('AB ')", 'i', 3},      {"LEN_TRIM('AB ')", 'i', 2},
        {"ICHAR('A')", 'i', 65},      {"SQRT(16)", 'r', 4.0},        {"sin(0.0)", 'r', 0.0},
        {"COS(0)", 'r', 1.0},         {"EXP(0)", 'r', 1.0},          {"LOG10(1000.0)", 'r', 3.0},
        {"LOG(1)", 'r', 0.0},         {"ATAN2(1.0,-1.0)", 'r', 2.356194490192345},
        {"TANH(0)+SINH(0)+COSH(0)", 'r', 1.0}, {"ASIN(1)*2", 'r', M_PI},
        {"ACOS(1)+ATAN(0)+TAN(0)", 'r', 0.0},
        {"ABS((-2147483647)-1)", 'i', -2147483648.0},  // wraps like the hardware
        {"NINT(3.0E9)", 'i', -2147483648.0},          // beyond the range: a defined value
        {"MOD((-2147483647)-1,-1)", 'i', 0},
        {"ABS(MAX(1,2)-MIN(5,3,4))", 'i', 1},  // nested calls reduce innermost first
        {"LLT('A','B')", 'l', 1},     {"LGE('B','B ')", 'l', 1},    {"LGT('a','B')", 'l', 1},
        {"LLE('AB','A')", 'l', 0},
    };
    for (const Case& c : cases) {
        EvalOut r = lang_eval(c.expr);
        // A failed evaluation ends the test here, because the type and value of such a result
        // would mean nothing.
        ASSERT_EQ(r.error, 0) << c.expr << "\n" << r.console;
        EXPECT_EQ(r.type, c.type) << c.expr;
        // Integers and logicals must match exactly. Reals may differ by 1e-6, scaled up by the
        // size of values above 1: 5.5 allows 5.5e-6, while an expected 0.0 still allows 1e-6.
        if (c.type == 'i')
            EXPECT_EQ(r.i, static_cast<int32_t>(c.value)) << c.expr;
        else if (c.type == 'r')
            EXPECT_NEAR(r.r, c.value, 1e-6 * std::max(1.0, std::fabs(c.value))) << c.expr;
        else
            EXPECT_EQ(r.l, c.value != 0) << c.expr;
    }
}

TEST_F(Intrinsics, TextResultsAndDomainEdges) {
    EvalOut a = lang_eval("CHAR(65)");
    EXPECT_EQ(a.type, 's');
    EXPECT_EQ(a.s, "A");
    EXPECT_EQ(lang_eval("CHAR(65+256)").s, "A");  // the lowest 8 bits
    EXPECT_EQ(lang_eval("CHAR(72)//CHAR(105)").s, "Hi");
    // NaN compares unequal even to itself, so these results can only be tested with isnan.
    EXPECT_TRUE(std::isnan(lang_eval("SQRT(-1.0)").r));
    EXPECT_TRUE(std::isnan(lang_eval("ACOS(2)").r));
    // isinf accepts either sign, so the sign of the infinity is not checked.
    EXPECT_TRUE(std::isinf(lang_eval("LOG(0)").r));
    EXPECT_TRUE(std::isnan(lang_eval("MOD(1.0,0.0)").r));
    // Leaving the domain of a real function is not an evaluation error, unlike the integer
    // MOD(7,0), which fails with error 2.
    EXPECT_EQ(lang_eval("SQRT(-1.0)").error, 0);
}

TEST_F(Intrinsics, NamesAreFunctionsOnlyBeforeABracket) {
    int32_t error = 0;
    int32_t status = ST_GOOD_STATUS;
    IO_SET_VARIABLE("MAX", 'i', 9, false, 0.0F, 0, "", error, status);
    // The first MAX has no bracket after it and reads the variable, the second is the call: 9 + 2
    // = 11.
    EXPECT_EQ(lang_eval("MAX+MAX(1,2)").i, 11);
    EXPECT_EQ(lang_eval("Max(1,2)").i, 2);
}

struct FailCase {
    const char* expr;
    // Only a part of the console text, since other lines may be printed around it.
    const char* warning;
};

TEST_F(Intrinsics, WrongArgumentsFailWithTheirWarning) {
    // A wrong number of operands is reported in two ways: LEN with two or ATAN2 with one is an
    // unknown function, while INDEX with three is an unknown multi-operand function.
    const FailCase cases[] = {
        {"MOD(7,2.0)", "WARNING: Differing data type for MOD function\n"},
        {"MAX(2,3.0)", "WARNING: Differing data type for MAX function\n"},
        {"MIN(2,3.0)", "WARNING: Differing data type for MIN function\n"},
        {"DIM(2.0,3)", "WARNING: Differing data type for DIM function\n"},
        {"SIGN(2.0,3)", "WARNING: Differing data type for SIGN function\n"},
        {"MOD(7,0)", "WARNING: Integer division by zero in MOD function\n"},
        {"LEN('A','B')", "ERROR: Unknown function\n"},
        {"ATAN2(1.0)", "ERROR: Unknown function\n"},
        {"INDEX(1,2,3)", "WARNING: Unknown multi-operand function:\nINDEX\n"},
        {"MAX(1,2,'x')", "         Operand not an INTEGER\n         Operand type is CHARACTER\n"
                         "         Operand value =\nx\n"
                         "         Problem with multi-operand function operand: MAX\n"},
        {"ICHAR(5)", "         Operand not convertible to CHARACTER string\n         Operand type is INTEGER\n"
                     "         Operand value =              5\n         Problem with ICHAR function operand\n"},
        {"LEN(1.5)", "         Problem with LEN function operand\n"},
        {"LEN_TRIM(.TRUE.)", "         Problem with LEN_TRIM function operand\n"},
        {"INDEX('A',1)", "         Operand not a CHARACTER string\n"},
        {"LLT(1,'A')", "         Operand not a CHARACTER string\n"},
        {"SQRT('x')", "         Operand not convertable to REAL\n"},
        {"CHAR(65.0)", "         Operand not an INTEGER\n"},
        {"ABS('x')", "         Operand not convertible to INTEGER nor REAL\n"},
        {"SIN()", "WARNING: Could not fully process statement\n"},
    };
    for (const FailCase& c : cases) {
        EvalOut r = lang_eval(c.expr);
        EXPECT_EQ(r.error, 2) << c.expr << "\n" << r.console;
        EXPECT_NE(r.console.find(c.warning), std::string::npos) << c.expr << "\n" << r.console;
    }
}

}  // namespace
