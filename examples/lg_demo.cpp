// lg_demo: opens the graphics kernel, draws its test sheet and closes.
//   lg_demo --ps FILE   draws the sheet into a PostScript file
//   lg_demo             draws it in the window and waits for a click
#include <cstdio>
#include <cstring>

#include "io/io.h"
#include "lg/lg.h"
#include "lg_demo_sheet.h"

namespace {

constexpr int32_t PS_UNIT = 17;

int usage() {
    std::fprintf(stderr, "usage: lg_demo [--ps FILE]\n");
    return 2;
}

// Draws into the window until a pointer button is pressed, redrawing on request.
int run_window(int32_t& status) {
    LG_OPEN_WK(1, 0, LG_TYPE_WINDOW_PORTRAIT, status);
    if (status != ST_GOOD_STATUS) return 1;
    LG_ACTIVATE_WK(1, status);
    lg_demo::draw_sheet(status);
    LG_UPDATE(1, false, status);
    int32_t event = LG_EVENT_REDRAW;
    float x = 0, y = 0;
    while (status == ST_GOOD_STATUS) {
        LG_INP_COORDINATE(1, 1, event, x, y, status);
        if (event == LG_EVENT_BUTTON) break;
        if (event == LG_EVENT_REDRAW) lg_demo::draw_sheet(status);
    }
    LG_CLOSE_WK(1, status);
    return status == ST_GOOD_STATUS ? 0 : 1;
}

int run_postscript(const char* file, int32_t& status) {
    int32_t retstat = 1;
    IO_OPEN_ASCIIFILE(false, "WRITE", PS_UNIT, file, retstat, status);
    if (retstat != 0 || status != ST_GOOD_STATUS) {
        std::fprintf(stderr, "lg_demo: cannot write %s\n", file);
        return 1;
    }
    LG_OPEN_WK(2, PS_UNIT, LG_TYPE_PS_PORTRAIT, status);
    LG_ACTIVATE_WK(2, status);
    lg_demo::draw_sheet(status);
    LG_UPDATE(2, false, status);
    LG_CLOSE_WK(2, status);
    if (IO_CLOSE_FILEC(PS_UNIT) != 0) {
        std::fprintf(stderr, "lg_demo: cannot finish %s\n", file);
        return 1;
    }
    return status == ST_GOOD_STATUS ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const char* ps_file = nullptr;
    if (argc == 3 && std::strcmp(argv[1], "--ps") == 0)
        ps_file = argv[2];
    else if (argc != 1)
        return usage();

    int32_t status = ST_GOOD_STATUS;
    ST_DEF_SYSTEM(status);
    LG_OPEN(0, status);
    const int rc = ps_file != nullptr ? run_postscript(ps_file, status) : run_window(status);
    int32_t close_status = ST_GOOD_STATUS;
    LG_CLOSE(close_status);
    ST_OUT(status);
    return rc;
}
