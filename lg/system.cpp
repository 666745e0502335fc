// Kernel system state and the workstation table: opening and closing the
// kernel, opening, closing, activating and deactivating workstations.
// The window driver serves one window and the PostScript driver one file;
// further entries of the same class share that device.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "io/console.h"
#include "io/paths.h"
#include "lg/lg.h"
#include "lg/lg_internal.h"
#include "lg/ps/ps.h"
#include "lg/x11/x11.h"

// Keeps the kernel's state in file-wide records and maps a caller's workstation id to a table
// entry and, through its class, to the one window or the one PostScript file. LG_OPEN must come
// first, since LG_OPEN_WK refuses to work until the kernel is open. LG_OPEN_WK opens the device if
// its class has none, passes the stored transform to it and appends an entry. Activating and
// deactivating change only the entry's state. LG_CLOSE_WK removes the entry and closes the device
// with the last entry of its class.
LgDbSystem LG_DB_SYSTEM = {};
// Counts devices, not table entries: three window entries that share one window still give
// num_window 1. A positive num_window also tells the code below that lg_x11 may be used without a
// null test.
LgDbOpenwk LG_DB_OPENWK = {};
LgDbTransform LG_DB_TRANSFORM = {};
LgDbUnity LG_DB_UNITY = {};
LgDbColours LG_DB_COLOURS = {};
LgDbRastermode LG_DB_RASTERMODE = {1, 1, 1.0f, 2};
LgDbTextatts LG_DB_TEXTATTS = LG_TEXTATTS_START;
// LG_OPEN does not reset this record, so a geometry may be chosen before the kernel is opened and
// survives a re-opening.
LgDbWindowGeometry LG_DB_WINDOWGEOMETRY = {LG_WINDOW_ASKED, 0, 0, 0, 0};
// Null until lg_x11_driver() has been called and has found a driver. Code that cannot rely on an
// open window has to go through that function rather than read the pointer.
const LG_X11_DRIVER* lg_x11 = nullptr;

const LG_X11_DRIVER* lg_x11_driver() {
    // Asked once: a module that cannot be loaded is named once, and later
    // windows fail without trying again.
    static bool asked = false;
    if (!asked) {
        lg_x11 = LG_X11_FIND_DRIVER();
        asked = true;
    }
    return lg_x11;
}

namespace {

// Window sizes in pixels by orientation.
constexpr int32_t LG_WINDOW_SHORT = 500;
// 707 / 500 is 1.414, about the square root of 2, which is the side ratio of ISO A paper.
constexpr int32_t LG_WINDOW_LONG = 707;

// True when the operating system's name begins "WIN".
bool lg_system_is_win() {
    // A local status keeps a failed name query out of the caller's status; a failure simply counts
    // as "not WIN".
    int32_t st = ST_GOOD_STATUS;
    Text<32> os_name;
    Text<32> processor;
    IO_SYSTEM_NAME(os_name, processor, st);
    return st == ST_GOOD_STATUS && os_name.sub(1, 3) == "WIN";
}

// The routine told when the window is lost; nullptr: lg_window_lost_end.
LgWindowLost lg_window_lost = nullptr;

// Ends a program that set no routine of its own: one line, exit status 1.
void lg_window_lost_end(const char* what) {
    std::printf("ERROR: %s; the program ends\n", what);
    std::fflush(stdout);
    std::exit(1);
}

// The default is chosen at the moment of the call, so setting nullptr later brings the ending
// routine back.
LgWindowLost lg_window_lost_routine() { return lg_window_lost != nullptr ? lg_window_lost : &lg_window_lost_end; }

// Moves workstation wk_id from state `from` to `to` for the routine `name`
// (its position text id): one already in `to` is only warned of with
// `already`, one in neither state is an error.
void lg_change_wk_state(int32_t wk_id, int32_t from, int32_t to, std::string_view id, std::string_view name,
                        std::string_view already, int32_t& status) {
    // Only a non-positive id reaches st_fail here. An unknown id, a repeated change and a wrong
    // state produce a console line and leave the table as it was.
    if (wk_id <= 0) {
        st_fail(status, id, LG_BASE, LG_ST_INT_RANGE);
        return;
    }
    const int32_t e = lg_known_wk(wk_id, name, status);
    if (e == 0) return;
    // Positions from lg_known_wk start at 1 because 0 means "not found", while the arrays start at
    // 0: position 1 is wk_state[0].
    int32_t& state = LG_DB_SYSTEM.wk_state[e - 1];
    // LG_ACTIVATE_WK passes open as `from` and active as `to`, and LG_DEACTIVATE_WK passes them
    // the other way round, so one test order serves both.
    if (state == from) {
        state = to;
    } else if (state == to) {
        IO_WRITE(already, status);
    } else {
        std::string line = "ERROR: Workstation is not open (";
        line += name;
        line += ')';
        IO_WRITE(line, status);
    }
}

}  // namespace

// May be called before any window exists: the routine is then only stored, and LG_OPEN_WK hands it
// to the driver. With a window already open the driver is told at once.
void LG_SET_WINDOW_LOST(LgWindowLost report) {
    lg_window_lost = report;
    if (LG_DB_OPENWK.num_window > 0) lg_x11->on_lost(lg_window_lost_routine());
}

// Returns the position counted from 1, or 0 when no entry has the id. Only the first num_entries
// slots are searched, which is enough because LG_CLOSE_WK keeps the used slots together at the
// front.
int32_t lg_find_wk(int32_t wk_id) {
    for (int32_t k = 0; k < LG_DB_SYSTEM.num_entries; ++k)
        if (LG_DB_SYSTEM.wk_id[k] == wk_id) return k + 1;
    return 0;
}

// Same result as lg_find_wk, but an unknown id is also reported under the calling routine's name.
// Callers still have to test for 0 before they index the table.
int32_t lg_known_wk(int32_t wk_id, std::string_view name, int32_t& status) {
    const int32_t e = lg_find_wk(wk_id);
    if (e == 0) {
        std::string line = "ERROR: Workstation ID is unknown (";
        line += name;
        line += ')';
        IO_WRITE(line, status);
    }
    return e;
}

void LG_OPEN(int32_t open_option, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine LG_OPEN V0.9 ";
    if (st_bad_entry(status, ID)) return;
    if (open_option != 0) {
        st_fail(status, ID, LG_BASE, LG_ST_INT_RANGE);
        return;
    }
    // Re-opening forgets the entries without closing their devices.
    LG_DB_SYSTEM = {};
    // Has to follow the clearing of the whole record, which would otherwise wipe the flag again.
    LG_DB_SYSTEM.system_open = 1;
    LG_DB_OPENWK = {};
    LG_DB_TRANSFORM = {0.0f, 0.0f, 0.7071f, 1.0f, 0.0f, 0.0f, 0.7071f, 1.0f, 0.0f, 0.0f, 0.7071f, 1.0f};
    LG_DB_UNITY.saved = false;
    // In both branches image colours start 8 above the lowest colour, which leaves indices 1 to 8
    // or 41 to 48 below the image range.
    if (lg_system_is_win()) {
        LG_DB_COLOURS.min_colour = 1;
        LG_DB_COLOURS.max_colour = 255;
        LG_DB_COLOURS.min_image = 9;
        LG_DB_COLOURS.max_image = 255;
    } else {
        LG_DB_COLOURS.min_colour = 41;
        LG_DB_COLOURS.max_colour = 250;
        LG_DB_COLOURS.min_image = 49;
        LG_DB_COLOURS.max_image = 250;
    }
    LG_DB_COLOURS.image_count1 = 108;
    LG_DB_COLOURS.image_count2 = 256;
    LG_DEF_COLOURS(status);
    LG_DB_RASTERMODE = {1, 1, 1.0f, 2};
    LG_DB_TEXTATTS = LG_TEXTATTS_START;
}

// Clears the open flag and nothing else: entries and their devices stay. LG_CLOSE_WK does not test
// the flag, so workstations can still be closed afterwards.
void LG_CLOSE(int32_t& status) {
    static constexpr std::string_view ID = "Subroutine LG_CLOSE V0.1 ";
    if (st_bad_entry(status, ID)) return;
    if (LG_DB_SYSTEM.system_open == 1)
        LG_DB_SYSTEM.system_open = 0;
    else
        IO_WRITE("WARNING: Duvov Uzedivoz system is already closed ! (LG_CLOSE)", status);
}

void LG_OPEN_WK(int32_t wk_id, int32_t unit, int32_t device_type, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine LG_OPEN_WK V0.7 ";
    if (st_bad_entry(status, ID)) return;
    if (wk_id <= 0) {
        st_fail(status, ID, LG_BASE, LG_ST_INT_RANGE);
        return;
    }
    if (!lg_is_open()) {
        IO_WRITE("WARNING: Duvov Uzedivoz system is not open (LG_OPEN_WK)", status);
        return;
    }
    LgDbSystem& s = LG_DB_SYSTEM;
    // A repeated id is looked for before the table size is checked, so with a full table it gets
    // the "already open" warning and not the failure status.
    for (int32_t k = 0; k < s.num_entries; ++k) {
        if (s.wk_state[k] != LG_WK_FREE && s.wk_id[k] == wk_id) {
            IO_WRITE("WARNING: Workstation already open (LG_OPEN_WK)", status);
            return;
        }
    }
    if (s.num_entries >= LG_MAX_WORKSTATIONS) {
        IO_WRITE("WARNING: Maximum number of workstations are already open (LG_OPEN_WK)", status);
        st_fail(status, ID, LG_BASE, LG_ST_BAD_WK);
        return;
    }

    int32_t wk_class = 0;
    switch (device_type) {
        case LG_TYPE_WINDOW_PORTRAIT:
        case LG_TYPE_WINDOW_LANDSCAPE: wk_class = LG_CLASS_WINDOW; break;
        case LG_TYPE_PS_PORTRAIT:
        case LG_TYPE_PS_LANDSCAPE:
        case LG_TYPE_PS_GREY_PORTRAIT:
        case LG_TYPE_PS_GREY_LANDSCAPE: wk_class = LG_CLASS_PS; break;
        default:
            IO_WRITE("WARNING: Unknown graphics device type (LG_OPEN_WK)", status);
            return;
    }

    const bool landscape = device_type == LG_TYPE_WINDOW_LANDSCAPE || device_type == LG_TYPE_PS_LANDSCAPE ||
                           device_type == LG_TYPE_PS_GREY_LANDSCAPE;
    const int32_t orientation = landscape ? X11_FORMAT_LANDSCAPE : X11_FORMAT_PORTRAIT;
    // Stays false when the entry joins a device that is already open. The device count is then
    // left alone, but the entry is still added.
    bool device_opened = false;
    const LgDbTransform& t = LG_DB_TRANSFORM;

    if (wk_class == LG_CLASS_WINDOW) {
        if (LG_DB_OPENWK.num_window > 0) {
            IO_WRITE("WARNING: Maximum number of X-11 workstations are already open (LG_OPEN_WK)", status);
        } else {
            int32_t width = landscape ? LG_WINDOW_LONG : LG_WINDOW_SHORT;
            int32_t height = landscape ? LG_WINDOW_SHORT : LG_WINDOW_LONG;
            // A driver module that could not be loaded has named itself; no
            // X server was tried, so nothing is said about one.
            if (lg_x11_driver() == nullptr) {
                st_fail(status, "Subroutine LG_X11_OPEN V0.7 ", LG_BASE, LG_ST_NO_MODULE);
                return;
            }
            int32_t drv = 0;
            // Registered before the window is opened, so the routine is already in place when the
            // window comes into being.
            lg_x11->on_lost(lg_window_lost_routine());
            const LgDbWindowGeometry& g = LG_DB_WINDOWGEOMETRY;
            lg_x11->set_geometry(g.mode, g.x, g.y, g.width, g.height, drv);
            lg_x11->open(orientation, LG_DB_COLOURS.image_count1, LG_DB_COLOURS.image_count2, width, height, drv);
            // Returning here leaves both the table and num_window unchanged, so the same id can be
            // tried again.
            if (drv != 0) {
                IO_WRITE("WARNING: X-11 workstation not opened successfully (LG_OPEN_WK)", status);
                st_fail(status, "Subroutine LG_X11_OPEN V0.7 ", LG_BASE, LG_ST_X11_OPEN);
                return;
            }
            LgDbColours& c = LG_DB_COLOURS;
            lg_x11->colourrange(c.min_colour, c.max_colour, c.min_image, c.max_image);
            LG_DEF_COLOURS(status);
            lg_x11->colourmap(c.max_colour, c.min_colour, c.max_colour, c.table, c.min_image, c.max_image, drv);
            // A transform set while no window existed reaches the driver here; without this call
            // the window would not know the kernel's current one.
            lg_x11->transform(t.x_min_wc, t.y_min_wc, t.x_max_wc, t.y_max_wc, t.x_min_vp, t.y_min_vp, t.x_max_vp,
                              t.y_max_vp, drv);
            lg_x11_send_attributes();
            device_opened = true;
        }
    } else {
        if (LG_DB_OPENWK.num_ps > 0) {
            IO_WRITE("WARNING: Maximum number of PostScript workstations are already open (LG_OPEN_WK)", status);
        } else {
            const bool colour = device_type == LG_TYPE_PS_PORTRAIT || device_type == LG_TYPE_PS_LANDSCAPE;
            // The file starts with the text in force; the size it takes is
            // the kernel's record of the PostScript size.
            LG_PS_FONT_START = {LG_DB_TEXTATTS.font, LG_DB_TEXTATTS.height};
            LG_PS_OPEN(unit, false, landscape, colour, status);
            LG_DB_TEXTATTS.ps_size = LG_PS_FONT.size;
            LG_PS_TRANSFORM(t.x_min_wc, t.y_min_wc, t.x_max_wc, t.y_max_wc, t.x_min_vp, t.y_min_vp, t.x_max_vp,
                            t.y_max_vp, status);
            device_opened = true;
        }
    }

    // A PostScript file whose output failed is still entered (the status tells).
    const int32_t k = s.num_entries;
    s.wk_id[k] = wk_id;
    s.wk_unit[k] = unit;
    s.wk_type[k] = device_type;
    s.wk_class[k] = wk_class;
    s.wk_state[k] = LG_WK_OPEN;
    // The long side counts as 1.0 and the other as LG_SHORT_SIDE, so landscape has its full range
    // in x and portrait in y.
    s.wk_max_x[k] = landscape ? 1.0f : LG_SHORT_SIDE;
    s.wk_max_y[k] = landscape ? LG_SHORT_SIDE : 1.0f;
    s.num_entries += 1;
    if (device_opened) {
        if (wk_class == LG_CLASS_WINDOW)
            LG_DB_OPENWK.num_window += 1;
        else
            LG_DB_OPENWK.num_ps += 1;
    }
}

// Only stores the request: a window that is already open is not moved, and the values take effect
// when LG_OPEN_WK next opens one. The mode is range-checked, while position and size are stored as
// given.
void LG_SET_WINDOWGEOMETRY(int32_t mode, int32_t x, int32_t y, int32_t width, int32_t height, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine LG_SET_WINDOWGEOMETRY V1.0 ";
    if (st_bad_entry(status, ID)) return;
    if (mode < LG_WINDOW_ASKED || mode > LG_WINDOW_GIVEN) {
        st_fail(status, ID, LG_BASE, LG_ST_INT_RANGE);
        return;
    }
    LG_DB_WINDOWGEOMETRY = {mode, x, y, width, height};
}

void LG_INQ_WINDOWGEOMETRY(int32_t& x, int32_t& y, int32_t& width, int32_t& height, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine LG_INQ_WINDOWGEOMETRY V1.0 ";
    if (st_bad_entry(status, ID)) return;
    // Starts as a failure, so that having no window open ends in the same error as a driver that
    // reports one.
    int32_t drv = 1;
    if (LG_DB_OPENWK.num_window > 0) lg_x11->inq_geometry(x, y, width, height, drv);
    if (drv != 0) st_fail(status, ID, LG_BASE, LG_ST_X11_OPEN);
}

// Needs no open window, as it asks for the driver itself and may be the call that first loads it.
// Without a driver the three results keep the caller's values and the status fails.
void LG_INQ_SCREEN(int32_t& width, int32_t& height, float& dpi, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine LG_INQ_SCREEN V1.0 ";
    if (st_bad_entry(status, ID)) return;
    int32_t drv = 1;
    if (lg_x11_driver() != nullptr) lg_x11->inq_screen(width, height, dpi, drv);
    if (drv != 0) st_fail(status, ID, LG_BASE, LG_ST_X11_OPEN);
}

void LG_CLOSE_WK(int32_t wk_id, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine LG_CLOSE_WK V0.2 ";
    if (st_bad_entry(status, ID)) return;
    if (wk_id <= 0) {
        st_fail(status, ID, LG_BASE, LG_ST_INT_RANGE);
        return;
    }
    const int32_t e = lg_known_wk(wk_id, "LG_CLOSE_WK", status);
    if (e == 0) return;
    LgDbSystem& s = LG_DB_SYSTEM;
    const int32_t k = e - 1;
    const int32_t wk_class = s.wk_class[k];
    // The device is shared by every entry of its class: it is closed only
    // with the last of them, so no remaining entry draws on a lost window.
    int32_t others = 0;
    // Entries are counted by class and not by id: with two window entries, closing the first finds
    // one other and leaves the window open, and closing the second finds none.
    for (int32_t j = 0; j < s.num_entries; ++j)
        if (j != k && s.wk_state[j] != LG_WK_FREE && s.wk_class[j] == wk_class) ++others;
    if (others == 0) {
        if (wk_class == LG_CLASS_WINDOW) {
            if (LG_DB_OPENWK.num_window > 0) {
                LG_DB_OPENWK.num_window -= 1;
                lg_x11->close();
            }
        } else if (LG_DB_OPENWK.num_ps > 0) {
            LG_DB_OPENWK.num_ps -= 1;
            LG_PS_CLOSE(status);
        }
    }
    // Closes the gap to keep the entries contiguous and in order. Closing the second of four moves
    // the third and fourth down to indices 1 and 2. A further per-entry array would need its own
    // line here, or its values would end up with the wrong workstation.
    for (int32_t j = k; j + 1 < s.num_entries; ++j) {
        s.wk_id[j] = s.wk_id[j + 1];
        s.wk_unit[j] = s.wk_unit[j + 1];
        s.wk_type[j] = s.wk_type[j + 1];
        s.wk_class[j] = s.wk_class[j + 1];
        s.wk_state[j] = s.wk_state[j + 1];
        s.wk_max_x[j] = s.wk_max_x[j + 1];
        s.wk_max_y[j] = s.wk_max_y[j + 1];
    }
    // After the shift the last slot still holds a copy of its old entry, so it is marked free
    // before the count drops.
    s.wk_state[s.num_entries - 1] = LG_WK_FREE;
    s.num_entries -= 1;
}

void LG_ACTIVATE_WK(int32_t wk_id, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine LG_ACTIVATE_WK V0.1 ";
    if (st_bad_entry(status, ID)) return;
    lg_change_wk_state(wk_id, LG_WK_OPEN, LG_WK_ACTIVE, ID, "LG_ACTIVATE_WK",
                       "WARNING: Workstation is already active (LG_ACTIVATE_WK)", status);
}

void LG_DEACTIVATE_WK(int32_t wk_id, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine LG_DEACTIVATE_WK V0.1 ";
    if (st_bad_entry(status, ID)) return;
    lg_change_wk_state(wk_id, LG_WK_ACTIVE, LG_WK_OPEN, ID, "LG_DEACTIVATE_WK",
                       "WARNING: Workstation is not active (LG_DEACTIVATE_WK)", status);
}
