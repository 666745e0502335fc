// The window driver's routines as the program sees them when the driver is
// a module (see x11_module.h): each loads kel_cut_x11.so at the first call
// (in practice LG_X11_OPEN, when a window is first opened) and passes the
// call on unchanged. When the module cannot be loaded, one ERROR line says
// why, LG_X11_OPEN gives the driver status LG_X11_NO_MODULE, and every
// other routine fails as on a window that is not open: nothing drawn, no input.
#include <string>

#include "io/io.h"
#include "lg/x11/x11_module.h"

namespace {

const LG_X11_DRIVER* x11_driver = nullptr;
bool x11_driver_tried = false;

// The module's table, loaded at the first call; nullptr when it cannot be.
const LG_X11_DRIVER* x11_module() {
    if (x11_driver_tried) return x11_driver;
    x11_driver_tried = true;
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
    x11_driver = table;
    return x11_driver;
}

}  // namespace

void LG_X11_OPEN(int32_t format, int32_t image_count1, int32_t image_count2, int32_t width, int32_t height,
                 int32_t& status) {
    if (const LG_X11_DRIVER* d = x11_module())
        d->open(format, image_count1, image_count2, width, height, status);
    else
        status = LG_X11_NO_MODULE;
}

void LG_X11_CLOSE() {
    if (const LG_X11_DRIVER* d = x11_module()) d->close();
}

void LG_X11_UPDATE() {
    if (const LG_X11_DRIVER* d = x11_module()) d->update();
}

void LG_X11_CLEAR(int32_t& status) {
    if (const LG_X11_DRIVER* d = x11_module())
        d->clear(status);
    else
        status = 1;
}

void LG_X11_SET_UPDATE(int32_t& status) {
    if (const LG_X11_DRIVER* d = x11_module())
        d->set_update(status);
    else
        status = 1;
}

void LG_X11_EVENT(int32_t mode, bool prompt_on, const char* prompt, int32_t prompt_length, bool edit_initial,
                  int32_t used_length, float x1, float y1, float x2, float y2, int32_t& event, int32_t& event_wk,
                  int32_t& status, float& x, float& y, TextRef string) {
    if (const LG_X11_DRIVER* d = x11_module())
        d->event(mode, prompt_on, prompt, prompt_length, edit_initial, used_length, x1, y1, x2, y2, event, event_wk,
                 status, x, y, string);
    else
        status = 1;
}

void LG_X11_COORDINATE(int32_t mode, int32_t& event, float& x, float& y, int32_t& status) {
    if (const LG_X11_DRIVER* d = x11_module())
        d->coordinate(mode, event, x, y, status);
    else
        status = 1;
}

void LG_X11_TRANSFORM(float x_min, float y_min, float x_max, float y_max, float vx_min, float vy_min, float vx_max,
                      float vy_max, int32_t& status) {
    if (const LG_X11_DRIVER* d = x11_module())
        d->transform(x_min, y_min, x_max, y_max, vx_min, vy_min, vx_max, vy_max, status);
    else
        status = 1;
}

void LG_X11_CLIP(bool clip_on, float x_min, float y_min, float x_max, float y_max, int32_t& status) {
    if (const LG_X11_DRIVER* d = x11_module())
        d->clip(clip_on, x_min, y_min, x_max, y_max, status);
    else
        status = 1;
}

void LG_X11_PL(int32_t n, const float* x, const float* y, int32_t& status) {
    if (const LG_X11_DRIVER* d = x11_module())
        d->pl(n, x, y, status);
    else
        status = 1;
}

void LG_X11_FA(int32_t n, const float* x, const float* y, int32_t& status) {
    if (const LG_X11_DRIVER* d = x11_module())
        d->fa(n, x, y, status);
    else
        status = 1;
}

// Takes the kernel's status: without a driver there is no window to draw in
// and nothing to report beyond the ERROR line already given.
void LG_X11_TEXT(float x, float y, std::string_view text, int32_t& status) {
    if (const LG_X11_DRIVER* d = x11_module()) d->text(x, y, text, status);
}

void LG_X11_TEXTC(float x, float y, int32_t& status, const char* text) {
    if (const LG_X11_DRIVER* d = x11_module())
        d->textc(x, y, status, text);
    else
        status = 1;
}

void LG_X11_TEXTWIDTH(int32_t n, float& width, std::string_view text) {
    if (const LG_X11_DRIVER* d = x11_module())
        d->textwidth(n, width, text);
    else
        width = 0.0f;
}

void LG_X11_LINECOLOUR(int32_t index, int32_t& status) {
    if (const LG_X11_DRIVER* d = x11_module())
        d->linecolour(index, status);
    else
        status = 1;
}

void LG_X11_LINEWIDTH(float width, int32_t& status) {
    if (const LG_X11_DRIVER* d = x11_module())
        d->linewidth(width, status);
    else
        status = 1;
}

void LG_X11_LINESTYLE(int32_t style, int32_t& status) {
    if (const LG_X11_DRIVER* d = x11_module())
        d->linestyle(style, status);
    else
        status = 1;
}

void LG_X11_FILLCOLOUR(int32_t index, int32_t& status) {
    if (const LG_X11_DRIVER* d = x11_module())
        d->fillcolour(index, status);
    else
        status = 1;
}

void LG_X11_TEXTCOLOUR(int32_t index, int32_t& status) {
    if (const LG_X11_DRIVER* d = x11_module())
        d->textcolour(index, status);
    else
        status = 1;
}

void LG_X11_TEXTFONT(int32_t font, int32_t& status) {
    if (const LG_X11_DRIVER* d = x11_module())
        d->textfont(font, status);
    else
        status = 1;
}

void LG_X11_TEXTHEIGHT(float height, int32_t& status) {
    if (const LG_X11_DRIVER* d = x11_module())
        d->textheight(height, status);
    else
        status = 1;
}

void LG_X11_TEXTANGLE(float angle, int32_t& status) {
    if (const LG_X11_DRIVER* d = x11_module())
        d->textangle(angle, status);
    else
        status = 1;
}

void LG_X11_TEXTALIGNMENT(int32_t horizontal, int32_t vertical, int32_t& status) {
    if (const LG_X11_DRIVER* d = x11_module())
        d->textalignment(horizontal, vertical, status);
    else
        status = 1;
}

void LG_X11_CELLARRAY(float x1, float y1, float x2, float y2, int32_t nx, int32_t ny, const int32_t* colours,
                      int32_t& status) {
    if (const LG_X11_DRIVER* d = x11_module())
        d->cellarray(x1, y1, x2, y2, nx, ny, colours, status);
    else
        status = 1;
}

void LG_X11_COLOURRANGE(int32_t& min_index, int32_t& max_index, int32_t& min_image, int32_t& max_image) {
    if (const LG_X11_DRIVER* d = x11_module()) d->colourrange(min_index, max_index, min_image, max_image);
}

void LG_X11_COLOURMAP(int32_t reserved, int32_t first, int32_t last, const float table[][3], int32_t min_image,
                      int32_t max_image, int32_t& status) {
    if (const LG_X11_DRIVER* d = x11_module())
        d->colourmap(reserved, first, last, table, min_image, max_image, status);
    else
        status = 1;
}

void LG_X11_ON_LOST(LG_X11_LOST_REPORT report) {
    if (const LG_X11_DRIVER* d = x11_module()) d->on_lost(report);
}

void LG_X11_SET_GEOMETRY(int32_t mode, int32_t x, int32_t y, int32_t width, int32_t height, int32_t& status) {
    if (const LG_X11_DRIVER* d = x11_module())
        d->set_geometry(mode, x, y, width, height, status);
    else
        status = 1;
}

void LG_X11_INQ_GEOMETRY(int32_t& x, int32_t& y, int32_t& width, int32_t& height, int32_t& status) {
    if (const LG_X11_DRIVER* d = x11_module())
        d->inq_geometry(x, y, width, height, status);
    else
        status = 1;
}

void LG_X11_INQ_SCREEN(int32_t& width, int32_t& height, float& dpi, int32_t& status) {
    if (const LG_X11_DRIVER* d = x11_module())
        d->inq_screen(width, height, dpi, status);
    else
        status = 1;
}
