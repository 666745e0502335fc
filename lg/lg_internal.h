// Helpers shared by the kernel's source files (not part of the contract):
// the kernel-open test and the routing loop over the workstation table.
#pragma once

#include <cstdint>

#include "lg/lg.h"
#include "lg/x11/x11.h"

// True when the kernel is open.
inline bool lg_is_open() { return LG_DB_SYSTEM.system_open == 1; }

// Entry index (0-based) qualifies for work sent to the active workstations.
inline bool lg_entry_active(int32_t k) { return LG_DB_SYSTEM.wk_state[k] == LG_WK_ACTIVE; }
// Entry index (0-based) qualifies for work sent to every open workstation.
inline bool lg_entry_open(int32_t k) { return LG_DB_SYSTEM.wk_state[k] != LG_WK_FREE; }

// Red, green and blue of colour index i; indices outside 0 to 255 (the line
// colour accepts -1 and 256) take the nearest table entry.
inline const float* lg_rgb(int32_t i) {
    if (i < 0) i = 0;
    if (i >= LG_NUM_COLOURS) i = LG_NUM_COLOURS - 1;
    return LG_DB_COLOURS.table[i];
}

// The window driver's table, found once by lg_x11_driver. It is set whenever
// a window workstation is open (one is entered only after its window opened),
// so calls on behalf of a window workstation go through it unchecked.
extern const LG_X11_DRIVER* lg_x11;
// The window driver's table, found at the first call (LG_X11_FIND_DRIVER);
// nullptr when the program's driver cannot be had.
const LG_X11_DRIVER* lg_x11_driver();

// Gives a window just opened the attributes in force: the kernel sends an
// attribute only when it changes, so the window must start from the same ones.
void lg_x11_send_attributes();
