// Window driver for builds without a window system: no window can be opened
// (LG_X11_OPEN reports driver status 1), so the kernel never routes work to
// it; the other operations do nothing.
#include "lg/x11/x11.h"

void LG_X11_OPEN(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t& status) { status = 1; }
void LG_X11_CLOSE() {}
void LG_X11_UPDATE() {}
void LG_X11_CLEAR(int32_t& status) { status = 0; }
void LG_X11_SET_UPDATE(int32_t& status) { status = 0; }
void LG_X11_EVENT(int32_t, bool, const char*, int32_t, bool, int32_t, float, float, float, float, int32_t& event,
                  int32_t&, int32_t& status, float&, float&, TextRef) {
    event = -1;
    status = 1;
}
void LG_X11_COORDINATE(int32_t, int32_t& event, float&, float&, int32_t& status) {
    event = -1;
    status = 1;
}
void LG_X11_TRANSFORM(float, float, float, float, float, float, float, float, int32_t& status) { status = 0; }
void LG_X11_CLIP(bool, float, float, float, float, int32_t& status) { status = 0; }
void LG_X11_PL(int32_t, const float*, const float*, int32_t& status) { status = 0; }
void LG_X11_FA(int32_t, const float*, const float*, int32_t& status) { status = 0; }
void LG_X11_TEXT(float, float, std::string_view, int32_t&) {}
void LG_X11_TEXTC(float, float, int32_t& status, const char*) { status = 0; }
void LG_X11_TEXTWIDTH(int32_t, float& width, std::string_view) { width = 0.0f; }
void LG_X11_LINECOLOUR(int32_t, int32_t& status) { status = 0; }
void LG_X11_LINEWIDTH(float, int32_t& status) { status = 0; }
void LG_X11_LINESTYLE(int32_t, int32_t& status) { status = 0; }
void LG_X11_FILLCOLOUR(int32_t, int32_t& status) { status = 0; }
void LG_X11_TEXTCOLOUR(int32_t, int32_t& status) { status = 0; }
void LG_X11_TEXTFONT(int32_t, int32_t& status) { status = 0; }
void LG_X11_TEXTHEIGHT(float, int32_t& status) { status = 0; }
void LG_X11_TEXTANGLE(float, int32_t& status) { status = 0; }
void LG_X11_TEXTALIGNMENT(int32_t, int32_t, int32_t& status) { status = 0; }
void LG_X11_COLOURRANGE(int32_t& min_index, int32_t& max_index, int32_t& min_image, int32_t& max_image) {
    min_index = 1;
    max_index = 255;
    min_image = 9;
    max_image = 255;
}
void LG_X11_COLOURMAP(int32_t, int32_t, int32_t, const float[][3], int32_t, int32_t, int32_t& status) { status = 0; }
