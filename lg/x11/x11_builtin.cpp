// The window driver linked into the program (library lg_window_builtin):
// the kernel gets the driver's own table.
#include "lg/x11/x11.h"

const LG_X11_DRIVER* LG_X11_FIND_DRIVER() { return &lg_x11_driver_table; }
