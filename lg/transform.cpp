// World and page coordinates: the data window and viewport, their conversion
// per axis, the unity transformation used by widgets, the page extents of a
// workstation, and the clip window with its switch on the devices.
#include "io/console.h"
#include "lg/lg.h"
#include "lg/lg_internal.h"
#include "lg/ps/ps.h"
#include "lg/x11/x11.h"

namespace {

// Sends the data window and viewport to every open workstation in table order.
void lg_send_transform(std::string_view id, int32_t& status) {
    const LgDbTransform& t = LG_DB_TRANSFORM;
    lg_dispatch(
        LgTo::OPEN, id, LG_ST_DRIVER,
        [&](int32_t& drv) {
            lg_x11->transform(t.x_min_wc, t.y_min_wc, t.x_max_wc, t.y_max_wc, t.x_min_vp, t.y_min_vp, t.x_max_vp,
                              t.y_max_vp, drv);
        },
        [&] {
            LG_PS_TRANSFORM(t.x_min_wc, t.y_min_wc, t.x_max_wc, t.y_max_wc, t.x_min_vp, t.y_min_vp, t.x_max_vp,
                            t.y_max_vp, status);
        },
        status);
}

}  // namespace

void LG_DATAWINDOW(float x_min, float y_min, float x_max, float y_max, int32_t& status) {
    static constexpr std::string_view ID = "Function LG_DATAWINDOW V0.2 ";
    if (st_bad_entry(status, ID)) return;
    if (!lg_check_rectangle(x_min, y_min, x_max, y_max, ID, status)) return;
    if (!lg_is_open()) {
        IO_WRITE("ERROR: Duvov Uzedivoz system is not open (LG_OPEN_WK)", status);
        return;
    }
    LgDbTransform& t = LG_DB_TRANSFORM;
    t.x_min_wc = x_min;
    t.y_min_wc = y_min;
    t.x_max_wc = x_max;
    t.y_max_wc = y_max;
    lg_send_transform(ID, status);
}

void LG_VIEWPORT(float x_min, float y_min, float x_max, float y_max, int32_t& status) {
    static constexpr std::string_view ID = "Function LG_VIEWPORT V0.2 ";
    if (st_bad_entry(status, ID)) return;
    if (!lg_check_rectangle(x_min, y_min, x_max, y_max, ID, status)) return;
    if (!lg_is_open()) {
        IO_WRITE("ERROR: Duvov Uzedivoz system is not open (LG_OPEN_WK)", status);
        return;
    }
    LgDbTransform& t = LG_DB_TRANSFORM;
    t.x_min_vp = x_min;
    t.y_min_vp = y_min;
    t.x_max_vp = x_max;
    t.y_max_vp = y_max;
    lg_send_transform(ID, status);
}

void LG_INQ_DATAWINDOW(float& x_min, float& y_min, float& x_max, float& y_max, int32_t& status) {
    static constexpr std::string_view ID = "Function LG_INQ_DATAWINDOW V0.1 ";
    if (st_bad_entry(status, ID)) return;
    const LgDbTransform& t = LG_DB_TRANSFORM;
    x_min = t.x_min_wc;
    y_min = t.y_min_wc;
    x_max = t.x_max_wc;
    y_max = t.y_max_wc;
}

void LG_INQ_VIEWPORT(float& x_min, float& y_min, float& x_max, float& y_max, int32_t& status) {
    static constexpr std::string_view ID = "Function LG_INQ_VIEWPORT V0.1 ";
    if (st_bad_entry(status, ID)) return;
    const LgDbTransform& t = LG_DB_TRANSFORM;
    x_min = t.x_min_vp;
    y_min = t.y_min_vp;
    x_max = t.x_max_vp;
    y_max = t.y_max_vp;
}

float LG_WC2PC(bool x_axis, float value, int32_t& status) {
    static constexpr std::string_view ID = "Function LG_WC2PC V0.1 ";
    if (st_bad_entry(status, ID)) return value;
    if (!lg_is_open()) {
        IO_WRITE("ERROR: Duvov Uzedivoz system is not open (LG_WC2PC)", status);
        return value;
    }
    const LgDbTransform& t = LG_DB_TRANSFORM;
    if (x_axis) return t.x_min_vp + (value - t.x_min_wc) * (t.x_max_vp - t.x_min_vp) / (t.x_max_wc - t.x_min_wc);
    return t.y_min_vp + (value - t.y_min_wc) * (t.y_max_vp - t.y_min_vp) / (t.y_max_wc - t.y_min_wc);
}

float LG_PC2WC(bool x_axis, float value, int32_t& status) {
    static constexpr std::string_view ID = "Function LG_PC2WC V0.1 ";
    if (st_bad_entry(status, ID)) return value;
    if (!lg_is_open()) {
        IO_WRITE("ERROR: Duvov Uzedivoz system is not open (LG_PC2WC)", status);
        return value;
    }
    const LgDbTransform& t = LG_DB_TRANSFORM;
    if (x_axis) return t.x_min_wc + (value - t.x_min_vp) * (t.x_max_wc - t.x_min_wc) / (t.x_max_vp - t.x_min_vp);
    return t.y_min_wc + (value - t.y_min_vp) * (t.y_max_wc - t.y_min_wc) / (t.y_max_vp - t.y_min_vp);
}

void LG_UNITYTRANSFORM(bool set, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine LG_UNITYTRANSFORM V0.1 ";
    if (st_bad_entry(status, ID)) return;
    if (!lg_is_open()) {
        IO_WRITE("ERROR: Duvov Uzedivoz system is not open (LG_OPEN_WK)", status);
        return;
    }
    LgDbUnity& u = LG_DB_UNITY;
    if (set) {
        // One pair only: a second call saves the unity transformation itself.
        LG_INQ_DATAWINDOW(u.window[0], u.window[1], u.window[2], u.window[3], status);
        LG_INQ_VIEWPORT(u.viewport[0], u.viewport[1], u.viewport[2], u.viewport[3], status);
        u.saved = true;
        LG_DATAWINDOW(0.0f, 0.0f, 1.0f, 1.0f, status);
        LG_VIEWPORT(0.0f, 0.0f, 1.0f, 1.0f, status);
    } else if (u.saved) {
        LG_DATAWINDOW(u.window[0], u.window[1], u.window[2], u.window[3], status);
        LG_VIEWPORT(u.viewport[0], u.viewport[1], u.viewport[2], u.viewport[3], status);
        u.saved = false;
    } else {
        st_fail(status, ID, LG_BASE, LG_ST_BAD_STATE);
    }
}

void LG_INQ_MAXPC(int32_t wk_id, float& x_max, float& y_max, int32_t& status) {
    static constexpr std::string_view ID = "Function LG_INQ_MAXPC V0.2 ";
    if (st_bad_entry(status, ID)) return;
    if (!lg_is_open()) {
        IO_WRITE("ERROR: Duvov Uzedivoz system is not open (LG_OPEN_WK)", status);
        return;
    }
    const int32_t e = lg_find_wk(wk_id);
    if (e > 0) {
        x_max = LG_DB_SYSTEM.wk_max_x[e - 1];
        y_max = LG_DB_SYSTEM.wk_max_y[e - 1];
    } else {
        x_max = 0.7071f;
        y_max = 1.0f;
    }
}

void LG_CLIPWINDOW(float x_min, float y_min, float x_max, float y_max, int32_t& status) {
    static constexpr std::string_view ID = "Function LG_CLIPWINDOW V0.1 ";
    if (st_bad_entry(status, ID)) return;
    if (!lg_check_rectangle(x_min, y_min, x_max, y_max, ID, status)) return;
    if (!lg_is_open()) {
        IO_WRITE("ERROR: Duvov Uzedivoz system is not open (LG_CLIPWINDOW)", status);
        return;
    }
    LgDbTransform& t = LG_DB_TRANSFORM;
    t.x_min_clip = x_min;
    t.y_min_clip = y_min;
    t.x_max_clip = x_max;
    t.y_max_clip = y_max;
}

void LG_CLIP(bool clip_on, int32_t& status) {
    static constexpr std::string_view ID = "Function LG_CLIP V0.1 ";
    if (st_bad_entry(status, ID)) return;
    const LgDbTransform& t = LG_DB_TRANSFORM;
    lg_dispatch(
        LgTo::ACTIVE, ID, LG_ST_DRIVER,
        [&](int32_t& drv) { lg_x11->clip(clip_on, t.x_min_clip, t.y_min_clip, t.x_max_clip, t.y_max_clip, drv); },
        [&] { LG_PS_CLIP(clip_on, t.x_min_clip, t.y_min_clip, t.x_max_clip, t.y_max_clip, status); }, status);
}
