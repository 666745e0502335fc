// The displayed data region and the graph page positions: the boxes that the
// kernel's data window and viewport are set back to whenever a widget ends.
#include "gs/gs.h"

GsGpp GS_GPP;
GsDddr GS_DDDR;

namespace {

constexpr float DEFAULT_GPP[4] = {0.1F, 0.392893F, 0.607107F, 0.9F};

void copy_box(float* dst, float xmin, float ymin, float xmax, float ymax) {
    dst[0] = xmin;
    dst[1] = ymin;
    dst[2] = xmax;
    dst[3] = ymax;
}

}  // namespace

void GS_SET_GPP(float xmin, float ymin, float xmax, float ymax, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine GS_SET_GPP V0.2 ";
    if (st_bad_entry(status, ID)) return;
    if (!(xmin < xmax)) return st_fail(status, ID, GS_BASE, GS_ERR_X);
    if (!(ymin < ymax)) return st_fail(status, ID, GS_BASE, GS_ERR_Y);
    copy_box(GS_GPP.GPP, xmin, ymin, xmax, ymax);
    GS_SET_DGPP(xmin, ymin, xmax, ymax, status);
}

void GS_SET_DGPP(float xmin, float ymin, float xmax, float ymax, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine GS_SET_DGPP V0.1 ";
    if (st_bad_entry(status, ID)) return;
    if (!(xmin < xmax)) return st_fail(status, ID, GS_BASE, GS_ERR_X);
    if (!(ymin < ymax)) return st_fail(status, ID, GS_BASE, GS_ERR_Y);
    copy_box(GS_GPP.DGPP, xmin, ymin, xmax, ymax);
}

void GS_INQ_DGPP(float& xmin, float& ymin, float& xmax, float& ymax, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine GS_INQ_DGPP V0.1 ";
    if (st_bad_entry(status, ID)) return;
    xmin = GS_GPP.DGPP[0];
    ymin = GS_GPP.DGPP[1];
    xmax = GS_GPP.DGPP[2];
    ymax = GS_GPP.DGPP[3];
}

void GS_DEF_GPP(int32_t& status) {
    static constexpr std::string_view ID = "Subroutine GS_DEF_GPP V0.1 ";
    if (st_bad_entry(status, ID)) return;
    copy_box(GS_GPP.GPP, DEFAULT_GPP[0], DEFAULT_GPP[1], DEFAULT_GPP[2], DEFAULT_GPP[3]);
    copy_box(GS_GPP.DGPP, DEFAULT_GPP[0], DEFAULT_GPP[1], DEFAULT_GPP[2], DEFAULT_GPP[3]);
}

void GS_SET_DDDR(float xmin, float ymin, float xmax, float ymax, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine GS_SET_DDDR V0.1 ";
    if (st_bad_entry(status, ID)) return;
    if (!(xmin <= xmax)) return st_fail(status, ID, GS_BASE, GS_ERR_X);
    if (!(ymin <= ymax)) return st_fail(status, ID, GS_BASE, GS_ERR_Y);
    copy_box(GS_DDDR.DDDR, xmin, ymin, xmax, ymax);
}

void GS_INQ_DDDR(float& xmin, float& ymin, float& xmax, float& ymax, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine GS_INQ_DDDR V0.1 ";
    if (st_bad_entry(status, ID)) return;
    xmin = GS_DDDR.DDDR[0];
    ymin = GS_DDDR.DDDR[1];
    xmax = GS_DDDR.DDDR[2];
    ymax = GS_DDDR.DDDR[3];
}
