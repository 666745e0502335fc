// Process-wide records of the interactive input and the variable store,
// given their start values by IO_DEF_SYSTEM.
#pragma once

#include <cstdint>

#include "text.h"

constexpr int32_t IO_MAX_VARIABLES = 500;
constexpr int32_t IO_MAX_STRINGS = 50;
constexpr int32_t IO_STRING_POOL = 5000;

// Interactive-input state.
struct QuonIoDbdb {
    bool NEED_LINE;
    int32_t LINE_POSITION;
    int32_t LINE_LENGTH;
    bool PAGING_ON;
    int32_t PAGE_LINES;
};
extern QuonIoDbdb QUON_IO_DBDB;
// The current input line.
extern Text<132> QUON_IO_DBINTERACTIVE;

// Variable names and type codes ("i", "l", "r", "s", "*").
struct IoCvariables {
    Text<32> NAMES[IO_MAX_VARIABLES];
    char TYPES[IO_MAX_VARIABLES];
};
extern IoCvariables IO_CVARIABLES;

// Number of variables and their values (arrays 0-based here; variable k is [k-1]).
struct IoVvariables {
    int32_t NUMBER;
    int32_t INTEGERS[IO_MAX_VARIABLES];
    bool LOGICALS[IO_MAX_VARIABLES];
    float REALS[IO_MAX_VARIABLES];
    int32_t STRING_NUMBER[IO_MAX_VARIABLES];
};
extern IoVvariables IO_VVARIABLES;

// The string pool.
extern Text<IO_STRING_POOL> IO_CSTRINGS;

// Strings in the pool: count, last position in use, start and end (1-based,
// inclusive) of each string; string k is [k-1].
struct IoVstrings {
    int32_t NUMBER;
    int32_t LAST_POSITION;
    int32_t START[IO_MAX_STRINGS];
    int32_t END[IO_MAX_STRINGS];
};
extern IoVstrings IO_VSTRINGS;
