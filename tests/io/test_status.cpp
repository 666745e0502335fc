// Status values, the error position and the status report.
#include <gtest/gtest.h>

#include <string>

#include "io/io.h"

namespace {

// Checks how a status value is split into module and code, how the position of an error is
// recorded, and what ST_OUT prints from the two together. The position lives in the global
// ST_DBPOSITION: ST_SAVE fills it only while it is empty, and ST_DEF_SYSTEM empties it and sets
// the status to good. A test that needs a fresh position must therefore call ST_DEF_SYSTEM before
// ST_SAVE, and ST_SAVE before the report is captured.
std::string report(int32_t status) {
    testing::internal::CaptureStdout();
    ST_OUT(status);
    return testing::internal::GetCapturedStdout();
}

class StatusTest : public testing::Test {
protected:
    // Without this call a position left by an earlier test would block the first ST_SAVE of the
    // next one.
    void SetUp() override {
        int32_t st = 0;
        ST_DEF_SYSTEM(st);
    }
};

TEST_F(StatusTest, ErrorCodeKeepsSpecialValuesAndStripsModule) {
    // The code is the last four digits of the magnitude: 11001 gives 1001, and -130017 gives 17.
    // The special values pass through whole. The last row is the smallest int32_t, whose magnitude
    // 2147483648 does not fit the type, so a plain negation before the division would overflow.
    struct Case {
        int32_t status, code;
    } cases[] = {{130017, 17},         {-130017, 17},
                 {11001, 1001},        {ST_GOOD_STATUS, ST_GOOD_STATUS},
                 {ST_USER_ESCAPE, ST_USER_ESCAPE}, {ST_NO_ANSWER, ST_NO_ANSWER},
                 {-2147483647 - 1, 3648}};
    for (const auto& c : cases) EXPECT_EQ(ST_ERRORCODE(c.status), c.code) << c.status;
}

TEST_F(StatusTest, SaveKeepsTheFirstRecordedPosition) {
    ST_SAVE("   ");
    EXPECT_EQ(SLEN(ST_DBPOSITION), 0) << "a blank text records nothing";
    ST_SAVE("Subroutine INNER V0.1 ");
    // The innermost routine records first, so a later caller must not replace its name.
    ST_SAVE("Subroutine OUTER V0.1 ");
    EXPECT_EQ(ST_DBPOSITION.str(), "Subroutine INNER V0.1");
    // Ignored as well, because INNER is still held; the same text is stored only after the
    // clearing below, and then cut to 132 characters.
    ST_SAVE(std::string(200, 'x'));
    int32_t st = 17;
    ST_DEF_SYSTEM(st);
    EXPECT_EQ(st, ST_GOOD_STATUS);
    EXPECT_EQ(SLEN(ST_DBPOSITION), 0);
    ST_SAVE(std::string(200, 'x'));
    EXPECT_EQ(SLEN(ST_DBPOSITION), 132);
}

TEST_F(StatusTest, ConventionRecordsAndReturnsOnBadStatus) {
    int32_t st = IO_BASE + ST_INT_RANGE1;
    testing::internal::CaptureStdout();
    // Called with a bad status, the routine prints nothing, hands the status back unchanged and
    // records its own name.
    IO_WRITE("must not appear", st);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(st, IO_BASE + ST_INT_RANGE1);
    EXPECT_EQ(ST_DBPOSITION.str(), "Subroutine IO_WRITE V0.1");
}

TEST_F(StatusTest, ReportTable) {
    struct Case {
        // 181010 splits into module 18 and code 1010. 17 leaves module 0, which is reported as
        // UNKNOWN.
        int32_t status;
        const char* position;
        std::string expected;
    } cases[] = {
        {ST_GOOD_STATUS, "", ""},
        {ST_GOOD_STATUS, "Subroutine X V1.0 ",
         " \nSTATUS: The \"status\" value appears to be good, but an error position has\nbeen reported in:\n"
         "Subroutine X V1.0\nThis is probably due to incorrect calling arguments\n"},
        {ST_USER_ESCAPE, "", " \nSTATUS: The \"status\" value is set to the user escape value\n"},
        {17, "Subroutine GS_SET_LUTCHOICE V0.1 ",
         " \nSTATUS: The error was identified in module:\nUNKNOWN:\n \n"
         "STATUS: Position where error condition was identified\nSubroutine GS_SET_LUTCHOICE V0.1\n \n"
         "STATUS: The error condition has been classified as:\n"
         "First dimension: integer value out of acceptable range\n"},
        {ST_NO_ANSWER, "",
         " \nSTATUS: The error was identified in module:\nUNKNOWN:\n \n"
         "STATUS: Position where error condition was identified\n \n"
         "WARNING: Unknown value for the status variable; value =    -2147483646\n \n"
         "STATUS: The error condition has been classified as:\nUndefined error value\n"},
        {181010, "Subroutine KEL_CUT_IO V0.2 ",
         " \nSTATUS: The error was identified in module:\nFIO: File Input/Output Module\n \n"
         "STATUS: Position where error condition was identified\nSubroutine KEL_CUT_IO V0.2\n \n"
         "STATUS: The error condition has been classified as:\nWrite to output file failed\n"},
        {132001, "P ",
         " \nSTATUS: The error was identified in module:\nLG: \"Duvov Uzedivoz\"\n \n"
         "STATUS: Position where error condition was identified\nP\n \n"
         "STATUS: The error condition has been classified as:\n"
         "Failed to open X-11 window (use \"xhost+\" on X-server ?)\n"},
    };
    for (const auto& c : cases) {
        int32_t st = 0;
        // Clears the position of the row before, which would otherwise win over this row's.
        ST_DEF_SYSTEM(st);
        ST_SAVE(c.position);
        EXPECT_EQ(report(c.status), c.expected) << c.status;
    }
}

TEST_F(StatusTest, DefSystemInitialisesIoOnlyOnce) {
    // The first call of this process (in SetUp) set the separators; a later
    // change survives further calls.
    IO_SEPARATORS = 1;
    int32_t st = 5;
    ST_DEF_SYSTEM(st);
    EXPECT_EQ(IO_SEPARATORS, 1);
    EXPECT_EQ(st, ST_GOOD_STATUS);
    // Makes the next ST_DEF_SYSTEM act as the first of the process, which also puts the default of
    // 3 separators back for later tests.
    st_reset_for_tests();
    ST_DEF_SYSTEM(st);
    EXPECT_EQ(IO_SEPARATORS, 3);
}

}  // namespace
