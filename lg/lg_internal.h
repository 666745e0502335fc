// Helpers shared by the kernel's source files (not part of the contract):
// the kernel-open test and the one routing of an operation to the devices of
// the workstation table.
#pragma once

#include <cstdint>
#include <string_view>

#include "lg/lg.h"
#include "lg/x11/x11.h"

// True when the kernel is open.
inline bool lg_is_open() { return LG_DB_SYSTEM.system_open == 1; }

// Entry index (0-based) qualifies for work sent to the active workstations.
inline bool lg_entry_active(int32_t k) { return LG_DB_SYSTEM.wk_state[k] == LG_WK_ACTIVE; }
// Entry index (0-based) qualifies for work sent to every open workstation.
inline bool lg_entry_open(int32_t k) { return LG_DB_SYSTEM.wk_state[k] != LG_WK_FREE; }

// The entry (1-based) of workstation wk_id, looked up for the routine `name`;
// 0 when no workstation has that number, after writing "ERROR: Workstation
// ID is unknown (name)".
int32_t lg_known_wk(int32_t wk_id, std::string_view name, int32_t& status);

// The workstations an operation goes to: the active ones (primitives,
// attributes, clipping) or every open one (the transformation, which a
// workstation must hold before it is activated).
enum class LgTo { ACTIVE, OPEN };

// Carries out one operation on workstation entry k (0-based) by its class:
// a window through window(drv), the window driver's table being set whenever
// a window entry exists; a nonzero drv fails status with id and code (an
// operation whose failure is only a warning writes it itself and leaves drv
// 0). A PostScript file through ps(), which sets status itself.
template <class Window, class Ps>
inline void lg_on_entry(int32_t k, std::string_view id, int32_t code, Window&& window, Ps&& ps,
                        int32_t& status) {
    if (LG_DB_SYSTEM.wk_class[k] == LG_CLASS_WINDOW) {
        int32_t drv = 0;
        window(drv);
        if (drv != 0) st_fail(status, id, LG_BASE, code);
    } else {
        ps();
    }
}

// Carries out one operation on each workstation that `to` names, in table
// order, as lg_on_entry does. A failure on one workstation does not stop the
// loop (a PostScript file after it returns at once on the failed status).
template <class Window, class Ps>
inline void lg_dispatch(LgTo to, std::string_view id, int32_t code, Window&& window, Ps&& ps, int32_t& status) {
    for (int32_t k = 0; k < LG_DB_SYSTEM.num_entries; ++k) {
        if (to == LgTo::ACTIVE ? !lg_entry_active(k) : !lg_entry_open(k)) continue;
        lg_on_entry(k, id, code, window, ps, status);
    }
}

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
