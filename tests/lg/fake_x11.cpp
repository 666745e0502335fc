// Recording window driver used in place of the real one by the routing tests:
// its routines are reached only through its table, which LG_X11_FIND_DRIVER
// hands to the kernel.
#include "fake_x11.h"

#include <cstdio>
#include <cstring>

#include "io/console.h"
#include "io/status.h"
#include "lg/x11/x11.h"

std::vector<std::string> fake_x11_log;
std::set<std::string> fake_x11_fail;
int32_t fake_x11_mark_unit = 0;
FakeX11Input fake_x11_input;
FakeX11EventArgs fake_x11_event_args;
int32_t fake_x11_tables_given = 0;

void fake_x11_reset() {
    fake_x11_log.clear();
    fake_x11_fail.clear();
    fake_x11_mark_unit = 0;
    fake_x11_input = FakeX11Input{};
    fake_x11_event_args = FakeX11EventArgs{};
}

namespace {

// Logs an operation with its arguments and returns its scripted status.
int32_t record(const std::string& op, const std::string& args = "") {
    std::string entry = args.empty() ? op : op + " " + args;
    fake_x11_log.push_back(entry);
    if (fake_x11_mark_unit != 0) {
        int32_t st = ST_GOOD_STATUS;
        IO_WRITE_FILE(fake_x11_mark_unit, "% x11 " + entry, st);
    }
    return fake_x11_fail.count(op) != 0 ? 1 : 0;
}

std::string num(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%g", v);
    return b;
}


void fake_open(int32_t format, int32_t c1, int32_t c2, int32_t width, int32_t height, int32_t& status) {
    status = record("OPEN", std::to_string(format) + " " + std::to_string(c1) + " " + std::to_string(c2) + " " +
                                std::to_string(width) + " " + std::to_string(height));
}
void fake_close() { record("CLOSE"); }
void fake_on_lost(LG_X11_LOST_REPORT) {}
void fake_update() { record("UPDATE"); }
void fake_clear(int32_t& status) { status = record("CLEAR"); }
void fake_set_update(int32_t& status) { status = record("SET_UPDATE"); }
void fake_event(int32_t mode, bool, const char* prompt, int32_t prompt_length, bool edit_initial, int32_t used_length,
                float, float, float, float, int32_t& event, int32_t&, int32_t& status, float& x, float& y,
                TextRef string) {
    status = record("EVENT", std::to_string(mode));
    fake_x11_event_args.prompt = prompt;
    fake_x11_event_args.prompt_length = prompt_length;
    fake_x11_event_args.used_length = used_length;
    fake_x11_event_args.edit_initial = edit_initial;
    std::string line = edit_initial ? std::string(string.view().substr(0, static_cast<size_t>(used_length))) : "";
    line += fake_x11_input.typed;
    string = line;
    event = fake_x11_input.event;
    if (event == 0) {
        x = fake_x11_input.x;
        y = fake_x11_input.y;
    }
}
void fake_coordinate(int32_t mode, int32_t& event, float& x, float& y, int32_t& status) {
    status = record("COORDINATE", std::to_string(mode));
    event = fake_x11_input.event;
    if (event == 0) {
        x = fake_x11_input.x;
        y = fake_x11_input.y;
    }
}
void fake_transform(float a, float b, float c, float d, float e, float f, float g, float h, int32_t& status) {
    status = record("TRANSFORM", num(a) + " " + num(b) + " " + num(c) + " " + num(d) + " " + num(e) + " " + num(f) +
                                     " " + num(g) + " " + num(h));
}
void fake_clip(bool on, float a, float b, float c, float d, int32_t& status) {
    status = record("CLIP", std::string(on ? "on " : "off ") + num(a) + " " + num(b) + " " + num(c) + " " + num(d));
}
void fake_pl(int32_t n, const float*, const float*, int32_t& status) { status = record("PL", std::to_string(n)); }
void fake_fa(int32_t n, const float*, const float*, int32_t& status) { status = record("FA", std::to_string(n)); }
void fake_cellarray(float, float, float, float, int32_t nx, int32_t ny, const int32_t*, int32_t& status) {
    status = record("CELLARRAY", std::to_string(nx) + " " + std::to_string(ny));
}
void fake_text(float, float, std::string_view text, int32_t&) { record("TEXT", text_used(text)); }
void fake_textc(float, float, int32_t& status, const char* text) { status = record("TEXTC", text); }
void fake_textwidth(int32_t n, float& width, std::string_view) {
    record("TEXTWIDTH", std::to_string(n));
    width = 0.01f * static_cast<float>(n);
}
void fake_linecolour(int32_t i, int32_t& status) { status = record("LINECOLOUR", std::to_string(i)); }
void fake_linewidth(float w, int32_t& status) { status = record("LINEWIDTH", num(w)); }
void fake_linestyle(int32_t s, int32_t& status) { status = record("LINESTYLE", std::to_string(s)); }
void fake_fillcolour(int32_t i, int32_t& status) { status = record("FILLCOLOUR", std::to_string(i)); }
void fake_textcolour(int32_t i, int32_t& status) { status = record("TEXTCOLOUR", std::to_string(i)); }
void fake_textfont(int32_t f, int32_t& status) { status = record("TEXTFONT", std::to_string(f)); }
void fake_textheight(float h, int32_t& status) { status = record("TEXTHEIGHT", num(h)); }
void fake_textangle(float a, int32_t& status) { status = record("TEXTANGLE", num(a)); }
void fake_textalignment(int32_t h, int32_t v, int32_t& status) {
    status = record("TEXTALIGNMENT", std::to_string(h) + " " + std::to_string(v));
}
void fake_colourrange(int32_t& min_index, int32_t& max_index, int32_t& min_image, int32_t& max_image) {
    record("COLOURRANGE");
    min_index = 1;
    max_index = 255;
    min_image = 9;
    max_image = 255;
}
void fake_colourmap(int32_t reserved, int32_t first, int32_t last, const float[][3], int32_t min_image,
                    int32_t max_image, int32_t& status) {
    status = record("COLOURMAP", std::to_string(reserved) + " " + std::to_string(first) + " " + std::to_string(last) +
                                     " " + std::to_string(min_image) + " " + std::to_string(max_image));
}

void fake_set_geometry(int32_t mode, int32_t x, int32_t y, int32_t width, int32_t height, int32_t& status) {
    status = record("GEOMETRY", std::to_string(mode) + " " + std::to_string(x) + " " + std::to_string(y) + " " +
                                    std::to_string(width) + " " + std::to_string(height));
}

void fake_inq_geometry(int32_t& x, int32_t& y, int32_t& width, int32_t& height, int32_t& status) {
    status = record("INQ_GEOMETRY");
    x = y = 0;
    width = 500;
    height = 707;
}

void fake_inq_screen(int32_t& width, int32_t& height, float& dpi, int32_t& status) {
    status = record("INQ_SCREEN");
    width = 1280;
    height = 1024;
    dpi = 96.0f;
}

const LG_X11_DRIVER fake_x11_driver = {
    .size = sizeof(LG_X11_DRIVER),
    .open = &fake_open,
    .close = &fake_close,
    .update = &fake_update,
    .clear = &fake_clear,
    .set_update = &fake_set_update,
    .event = &fake_event,
    .coordinate = &fake_coordinate,
    .transform = &fake_transform,
    .clip = &fake_clip,
    .pl = &fake_pl,
    .fa = &fake_fa,
    .text = &fake_text,
    .textc = &fake_textc,
    .textwidth = &fake_textwidth,
    .linecolour = &fake_linecolour,
    .linewidth = &fake_linewidth,
    .linestyle = &fake_linestyle,
    .fillcolour = &fake_fillcolour,
    .textcolour = &fake_textcolour,
    .textfont = &fake_textfont,
    .textheight = &fake_textheight,
    .textangle = &fake_textangle,
    .textalignment = &fake_textalignment,
    .cellarray = &fake_cellarray,
    .colourrange = &fake_colourrange,
    .colourmap = &fake_colourmap,
    .on_lost = &fake_on_lost,
    .set_geometry = &fake_set_geometry,
    .inq_geometry = &fake_inq_geometry,
    .inq_screen = &fake_inq_screen,
};

}  // namespace

const LG_X11_DRIVER* LG_X11_FIND_DRIVER() {
    ++fake_x11_tables_given;
    return &fake_x11_driver;
}
