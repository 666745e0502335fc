// The window driver as a module (library lg_window_module, linked into
// kel_cut): the driver and the X libraries it needs (Xlib, Xft, fontconfig,
// freetype and theirs) live in kel_cut_x11.so, installed beside the program.
// The kernel asks for the table when a window is first opened or the screen
// first measured, so a run that never opens a window never loads X.
#include <string>

#include "io/io.h"
#include "lg/x11/x11.h"

// Loads the module and takes its table; when that fails, one ERROR line says
// why and the kernel reports the window driver missing.
const LG_X11_DRIVER* LG_X11_FIND_DRIVER() {
    std::string error;
    const auto* table =
        static_cast<const LG_X11_DRIVER*>(IO_LOAD_MODULEC(LG_X11_MODULE_FILE, LG_X11_DRIVER_SYMBOL, error));
    if (table != nullptr && table->size != sizeof(LG_X11_DRIVER)) {
        error = std::string(LG_X11_MODULE_FILE) + " belongs to another version of the program";
        table = nullptr;
    }
    if (table == nullptr) {
        int32_t status = ST_GOOD_STATUS;
        IO_WRITE("ERROR: The window driver could not be loaded: " + error, status);
    }
    return table;
}
