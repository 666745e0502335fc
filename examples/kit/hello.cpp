// hello: a window and its PostScript copy hello.ps, drawn at once (both
// workstations active); ends on a click in the window.
#include "io/io.h"
#include "lg/lg.h"

int main() {
    int32_t status = ST_GOOD_STATUS, opened = 0, event = LG_EVENT_NONE;
    ST_DEF_SYSTEM(status);
    LG_OPEN(0, status);
    LG_OPEN_WK(1, 0, LG_TYPE_WINDOW_PORTRAIT, status);               // the window
    IO_OPEN_ASCIIFILE(false, "WRITE", 17, "hello.ps", opened, status);
    LG_OPEN_WK(2, 17, LG_TYPE_PS_PORTRAIT, status);                  // the copy
    LG_ACTIVATE_WK(1, status), LG_ACTIVATE_WK(2, status);
    const float x[] = {0.1f, 0.6f, 0.35f, 0.1f}, y[] = {0.3f, 0.3f, 0.7f, 0.3f};
    LG_POLYLINE(4, x, y, status);
    LG_TEXT(0.1f, 0.8f, "Hello from the kernel", status);
    LG_UPDATE(2, false, status), LG_CLOSE_WK(2, status), IO_CLOSE_FILEC(17);  // page ends
    for (float px, py; status == ST_GOOD_STATUS && event != LG_EVENT_BUTTON;)
        LG_INP_COORDINATE(1, 1, event, px, py, status);
    LG_CLOSE(status);
    return status == ST_GOOD_STATUS ? 0 : 1;
}
