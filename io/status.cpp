// Status values, the error position and the status report.
#include "status.h"

#include <cstdio>
#include <cstdlib>

#include "console.h"

// Holds the error position that the whole program shares and turns a status number into a printed
// report. A failing routine hands its identification text to ST_SAVE, which keeps the first one
// until ST_DEF_SYSTEM blanks it. ST_OUT splits the status into a module base and a code, looks
// both up in the tables below and prints them with the held position through IO_WRITE.
// ST_DEF_SYSTEM has to run before new work starts, or the next failure is reported at the old
// position.
Text<132> ST_DBPOSITION;

namespace {

// Lets later calls of ST_DEF_SYSTEM clear an error without giving the variable store and input
// state their start values again.
bool st_first_call = true;

// ST_OUT compares base with a status cut to a multiple of 10000, so a row with a base in between
// would never match.
struct ModuleRow {
    int32_t base;
    const char* line;
};

// Module families known to the report. The rows other than IO, LG, GS, FIO
// and the two special blocks name families that this program does not ship.
constexpr ModuleRow st_modules[] = {
    {10000, "IO: Input/Output and Status"},
    {20000, "MA: Mathematics"},
    {30000, "VA: Variable arrays"},
    {40000, "IM: Image processing"},
    {50000, "PL: Plotting"},
    {60000, "DA: Data file formats"},
    {70000, "SY: System services"},
    {80000, "AP: Applications"},
    {100000, "IN: Instrument control"},
    {110000, "FI: Fitting"},
    {120000, "GR: Graphics utilities"},
    {130000, "LG: \"Duvov Uzedivoz\""},
    {140000, "GS: \"Graphics System\""},
    {150000, "DB: Data bases"},
    {160000, "NE: Networking"},
    {170000, "TE: Test programs"},
    {180000, "FIO: File Input/Output Module"},
    {9980000, "SPECIAL: using standard status values"},
    {9990000, "SPECIAL: using non-standard status values"},
};

// A code has to stay below 10000, since ST_OUT looks up a remainder of that division.
struct CodeRow {
    int32_t code;
    const char* text;
};

// The texts do not depend on the module: 11001 and 181001 both find row 1001. A code added to
// status.h needs a row here as well, or the report calls it undefined.
constexpr CodeRow st_codes[] = {
    {1, "First array dimension illegally defined"},
    {2, "Second array dimension illegally defined"},
    {3, "Third array dimension illegally defined"},
    {4, "Fourth or greater array dimension illegally defined"},
    {5, "First dimension data region illegally defined"},
    {6, "Second dimension data region illegally defined"},
    {7, "Third dimension data region illegally defined"},
    {8, "Fourth or greater dimension data region illegally defined"},
    {9, "First dimension internal array limit exceeded"},
    {10, "Second dimension internal array limit exceeded"},
    {11, "Third dimension internal array limit exceeded"},
    {12, "Fourth or greater dimension internal array limit exceeded"},
    {13, "First dimension: illegal relationship between two variables "},
    {14, "Second dimension: illegal relationship between two variables "},
    {15, "Third dimension: illegal relationship between two variables "},
    {16, "Fourth of greater dimension: illegal relationship between two variables "},
    {17, "First dimension: integer value out of acceptable range"},
    {18, "Second dimension: integer value out of acceptable range"},
    {19, "Third dimension: integer value out of acceptable range"},
    {20, "Fourth or greater dimension: integer value out of acceptable range"},
    {21, "First dimension: real value out of acceptable range"},
    {22, "Second dimension: real value out of acceptable range"},
    {23, "Third dimension: real value out of acceptable range"},
    {24, "Fourth or greater dimension: real value out of acceptable range"},
    {25, "First dimension: number of elements is not a power of two"},
    {26, "Second dimension: number of elements is not a power of two"},
    {27, "Third dimension: number of elements is not a power of two"},
    {28, "Fourth of greater dimension: number of elements is not a power of two"},
    {29, "First dimension: a value which must be even is not"},
    {30, "Second dimension: a value which must be even is not"},
    {31, "Third dimension: a value which must be even is not"},
    {32, "Fourth of greater dimension: a value which must be even is not"},
    {33, "First dimension: badly defined character variable"},
    {34, "Second dimension: badly defined character variable"},
    {35, "Third dimension: badly defined character variable"},
    {36, "Fourth of greater dimension: badly defined character variable"},
    {37, "First dimension external array limit exceeded"},
    {38, "Second dimension external array limit exceeded"},
    {39, "Third dimension external array limit exceeded"},
    {40, "Fourth or greater dimension external array limit exceeded"},
    {1000, "Failed to open file: (file not found or bad file name ?)"},
    {1001, "Bad input: End of file found"},
    {1002, "Bad memory allocation: Memory allocation failed"},
    {1003, "Divide by zero encountered: result set to -1.7014117e38"},
    {1004, "Logarithm of zero or a negative number: result set to -38.0"},
    {1005, "Bad data in file input "},
    {1006, "Inversion (or similar) failed owing to singular or ill-conditioned matrix"},
    {1007, "Operation not possible owing to bad internal state (internal data-base)"},
    {1008, "Bad input: Error during READ statement"},
    {1009, "Unknown operating system/compiler characteristics (edit and re-compile)"},
    {1010, "Write to output file failed"},
    {1011, "Read from file failed (but not EOF)"},
    {1012, "Array element values not in required order"},
    {1013, "Syntax error from an input macro"},
    {1014, "Bad data has caused problem with algorithm"},
    {1015, "String of insufficient length for assignment"},
    {2001, "Failed to open X-11 window (use \"xhost+\" on X-server ?)"},
    {2002, "Illegal graphics workstation number access attempted"},
    {2003, "A module of the program could not be loaded"},
    {9999, "Other, undefined error (doesn't fit normal categories)"},
};

// Returns nullptr for a code without a row, for example 0 from a status of exactly 10000; ST_OUT
// then also prints the raw number.
const char* st_code_text(int32_t code) {
    for (const auto& row : st_codes)
        if (row.code == code) return row.text;
    return nullptr;
}

}  // namespace

int32_t ST_GOOD() { return ST_GOOD_STATUS; }

// The status and position are reset before IO_DEF_SYSTEM runs, because a routine entered with a
// bad status returns at once. A failure during that start comes back in status, with its position
// still recorded.
void ST_DEF_SYSTEM(int32_t& status) {
    status = ST_GOOD_STATUS;
    ST_DBPOSITION.blank();
    if (st_first_call) {
        IO_DEF_SYSTEM(status);
        // Cleared whatever status IO_DEF_SYSTEM leaves, so the next call does not repeat the
        // start.
        st_first_call = false;
    }
}

// The first text wins. The routine that fails records its text before its callers see the bad
// status, so their own calls on the way out change nothing. A blank text leaves the position open
// for the next caller.
void ST_SAVE(std::string_view text) {
    if (SLEN(ST_DBPOSITION) == 0) ST_DBPOSITION = text;
}

int32_t ST_ERRORCODE(int32_t status) {
    // The special values have to be caught before the division, which would turn ST_USER_ESCAPE
    // into 3647.
    if (status == ST_GOOD_STATUS || status == ST_USER_ESCAPE || status == ST_NO_ANSWER) return status;
    // The value is widened to 64 bits first because the absolute value of the lowest int32_t does
    // not fit in 32 bits. For example, 141013 gives 1013.
    return static_cast<int32_t>(std::llabs(static_cast<int64_t>(status)) % 10000);
}

void ST_OUT(int32_t status) {
    int32_t st = ST_GOOD_STATUS;  // the report prints whatever the caller's status
    if (status == ST_GOOD_STATUS) {
        // A position beside a good status means that a routine recorded a failure and the status
        // was set good afterwards without ST_DEF_SYSTEM, which would have blanked the position
        // too.
        if (SLEN(ST_DBPOSITION) == 0) return;
        IO_WRITE(" ", st);
        IO_WRITE("STATUS: The \"status\" value appears to be good, but an error position has", st);
        IO_WRITE("been reported in:", st);
        IO_WRITE(ST_DBPOSITION, st);
        IO_WRITE("This is probably due to incorrect calling arguments", st);
        return;
    }
    // A cancelled input is no error, so neither a module nor a position is printed.
    if (status == ST_USER_ESCAPE) {
        IO_WRITE(" ", st);
        IO_WRITE("STATUS: The \"status\" value is set to the user escape value", st);
        return;
    }
    // Integer division drops the code: 181001 gives base 180000 and code 1001. It cuts towards
    // zero, so -11001 gives base -10000, which matches no module, while its code 1001 is still
    // found.
    const int32_t base = (status / 10000) * 10000;
    const int32_t code = static_cast<int32_t>(std::llabs(static_cast<int64_t>(status)) % 10000);
    // Stays in place when no row has this base; the report goes on, since the code may still be
    // known.
    const char* module = "UNKNOWN:";
    for (const auto& row : st_modules)
        if (row.base == base) module = row.line;
    IO_WRITE(" ", st);
    IO_WRITE("STATUS: The error was identified in module:", st);
    IO_WRITE(module, st);
    IO_WRITE(" ", st);
    IO_WRITE("STATUS: Position where error condition was identified", st);
    IO_WRITE(ST_DBPOSITION, st);
    const char* text = st_code_text(code);
    if (text == nullptr) {
        char line[96];
        // The fixed text takes 56 characters and the number 14, so the line fits its 96 with the
        // closing NUL.
        std::snprintf(line, sizeof line, "WARNING: Unknown value for the status variable; value = %14d", status);
        IO_WRITE(line, st);
    }
    IO_WRITE(" ", st);
    IO_WRITE("STATUS: The error condition has been classified as:", st);
    IO_WRITE(text != nullptr ? text : "Undefined error value", st);
}

// Touches the flag alone; the status and the error position keep their values until ST_DEF_SYSTEM
// is called.
void st_reset_for_tests() { st_first_call = true; }
