// Status values, the error position and the status report.
// Every routine takes `int32_t& status` last: entered with a bad status it
// records its identification text and returns; on a failure of its own it
// records the text and sets the status to its module base plus a code.
#pragma once

#include <cstdint>
#include <string_view>

#include "text.h"

// Special status values (not errors).
constexpr int32_t ST_GOOD_STATUS = -2147483647;    // 80000001
constexpr int32_t ST_USER_ESCAPE = 2147483647;     // 7FFFFFFF: user cancelled an input
constexpr int32_t ST_NO_ANSWER = -2147483646;      // 80000002: input gave no answer

// Module bases.
constexpr int32_t IO_BASE = 10000;
constexpr int32_t LG_BASE = 130000;
constexpr int32_t GS_BASE = 140000;
constexpr int32_t FIO_BASE = 180000;
constexpr int32_t ST_SPECIAL_STD_BASE = 9980000;
constexpr int32_t ST_SPECIAL_NONSTD_BASE = 9990000;

// Error codes (added to a module base).
constexpr int32_t ST_ARRAY_DIM1 = 1;         // first array dimension illegally defined
constexpr int32_t ST_ARRAY_DIM2 = 2;
constexpr int32_t ST_REGION_DIM1 = 5;        // first dimension data region illegally defined
constexpr int32_t ST_LIMIT_DIM1 = 9;         // first dimension internal array limit exceeded
constexpr int32_t ST_LIMIT_DIM2 = 10;
constexpr int32_t ST_RELATION_DIM1 = 13;     // illegal relationship between two variables
constexpr int32_t ST_INT_RANGE1 = 17;        // integer value out of acceptable range
constexpr int32_t ST_INT_RANGE2 = 18;
constexpr int32_t ST_REAL_RANGE1 = 21;       // real value out of acceptable range
constexpr int32_t ST_BAD_CHAR1 = 33;         // badly defined character variable
constexpr int32_t ST_OPEN_FAILED = 1000;
constexpr int32_t ST_END_OF_FILE = 1001;
constexpr int32_t ST_NO_MEMORY = 1002;
constexpr int32_t ST_DIVIDE_BY_ZERO = 1003;
constexpr int32_t ST_BAD_FILE_DATA = 1005;
constexpr int32_t ST_BAD_INTERNAL = 1007;
constexpr int32_t ST_READ_STATEMENT = 1008;
constexpr int32_t ST_WRITE_FAILED = 1010;
constexpr int32_t ST_READ_FAILED = 1011;
constexpr int32_t ST_SYNTAX = 1013;
constexpr int32_t ST_BAD_DATA = 1014;
constexpr int32_t ST_SHORT_STRING = 1015;
constexpr int32_t ST_X11_OPEN = 2001;
constexpr int32_t ST_BAD_WORKSTATION = 2002;
constexpr int32_t ST_MODULE_MISSING = 2003;  // a module of the program (window, digest) not loaded
constexpr int32_t ST_OTHER = 9999;

// The error position: text of the innermost routine that saw a failure.
extern Text<132> ST_DBPOSITION;

// The good status.
int32_t ST_GOOD();
// Sets the status good and blanks the error position; the first call of the
// run also gives the IO library its start values (IO_DEF_SYSTEM).
void ST_DEF_SYSTEM(int32_t& status);
// Records the error position unless one is already recorded.
void ST_SAVE(std::string_view text);
// The status itself for the three special values, otherwise |status| mod 10000.
int32_t ST_ERRORCODE(int32_t status);
// Prints the status report on the console (nothing when all went well).
void ST_OUT(int32_t status);

// Convention helpers. st_bad_entry: true (after recording `id`) when the
// routine was entered with a bad status and must return at once.
inline bool st_bad_entry(int32_t status, std::string_view id) {
    if (status == ST_GOOD_STATUS) return false;
    ST_SAVE(id);
    return true;
}
// Records `id` and sets the status to `base + code`.
inline void st_fail(int32_t& status, std::string_view id, int32_t base, int32_t code) {
    ST_SAVE(id);
    status = base + code;
}
// Resets the first-call flag so the next ST_DEF_SYSTEM re-initialises the IO
// library (test fixtures only).
void st_reset_for_tests();
