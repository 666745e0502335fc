// The cell array: a rectangle of colour indices drawn into a world rectangle
// on every active workstation. It is the one primitive that carries a
// picture rather than a shape; each device scales it to its own resolution.
#include "lg/lg.h"
#include "lg/lg_internal.h"
#include "lg/ps/ps.h"
#include "lg/x11/x11.h"

void LG_CELLARRAY(float x1, float y1, float x2, float y2, int32_t nx, int32_t ny, const int32_t* colours,
                  int32_t& status) {
    static constexpr std::string_view ID = "Subroutine LG_CELLARRAY V1.0 ";
    if (st_bad_entry(status, ID)) return;
    if (nx < 1 || ny < 1 || colours == nullptr) {
        st_fail(status, ID, LG_BASE, LG_ST_INT_RANGE);
        return;
    }
    // A rectangle without area covers nothing on any device.
    if (!(x1 != x2) || !(y1 != y2)) return;
    lg_dispatch(
        LgTo::ACTIVE, "Function LG_X11_CELLARRAY V1.0 ", LG_ST_DRIVER,
        [&](int32_t& drv) { lg_x11->cellarray(x1, y1, x2, y2, nx, ny, colours, drv); },
        [&] { LG_PS_CELLARRAY(x1, y1, x2, y2, nx, ny, colours, LG_DB_COLOURS.table, status); }, status);
}
