// The graphical steps of the program. Until the widget library joins the
// build there is no window to open: kel_open_graphics fails as a missing
// display would, and the remaining steps are never reached.
#include "app/kel_graphics.h"

#include "io/status.h"

bool kel_graphics_available() { return false; }

void kel_open_graphics(int32_t& status) {
    static constexpr std::string_view ID = "Subroutine KEL_OPEN_GRAPHICS V1.0 ";
    if (st_bad_entry(status, ID)) return;
    st_fail(status, ID, LG_BASE, ST_X11_OPEN);
}

void kel_select_volume(TextRef /*file_name*/, int32_t& retstat, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine KEL_SELECT_VOLUME V1.0 ";
    if (st_bad_entry(status, ID)) return;
    retstat = 1;  // nothing chosen
}

void kel_background(int32_t& status) {
    static constexpr std::string_view ID = "Subroutine KEL_BACKGROUND V1.0 ";
    if (st_bad_entry(status, ID)) return;
}

void kel_ask_slices(int32_t /*num_z*/, int32_t& /*slices*/, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine KEL_ASK_SLICES V1.0 ";
    if (st_bad_entry(status, ID)) return;
    status = ST_USER_ESCAPE;  // no prompt to answer
}

void kel_close_graphics(int32_t& status) {
    static constexpr std::string_view ID = "Subroutine KEL_CLOSE_GRAPHICS V1.0 ";
    if (st_bad_entry(status, ID)) return;
}
