// A recording window driver for routing tests on machines without a display,
// handed to the kernel as the program's driver table (LG_X11_FIND_DRIVER):
// every operation appends a line to fake_x11_log (and, when fake_x11_mark_unit
// is set, a "% x11 ..." comment to that text channel so its order against
// PostScript output shows in the file). Failures and input are scripted.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

extern std::vector<std::string> fake_x11_log;
// Operation names (e.g. "PL", "OPEN") whose driver status is made 1.
extern std::set<std::string> fake_x11_fail;
// Channel for order markers; 0 for none.
extern int32_t fake_x11_mark_unit;
// Result of the next LG_X11_EVENT / LG_X11_COORDINATE.
struct FakeX11Input {
    int32_t event = -1;
    float x = 0.0f;
    float y = 0.0f;
    std::string typed;  // appended to the line being edited
};
extern FakeX11Input fake_x11_input;
// Arguments of the last LG_X11_EVENT.
struct FakeX11EventArgs {
    std::string prompt;
    int32_t prompt_length = -1;
    int32_t used_length = -1;
    bool edit_initial = false;
};
extern FakeX11EventArgs fake_x11_event_args;

// Times the kernel asked for the driver's table (never reset: the kernel asks
// once per process).
extern int32_t fake_x11_tables_given;

void fake_x11_reset();
