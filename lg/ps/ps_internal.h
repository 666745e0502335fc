// Helpers shared by the PostScript driver's source files: writing one line
// to the output file, device coordinates and number texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Writes one line (trailing blanks dropped) to the output file.
void ps_line(std::string_view text, int32_t& status);
// Device x and y (tenths of a point) of a world coordinate.
int32_t ps_dev_x(float x);
int32_t ps_dev_y(float y);
// Decimal digits of an integer, with a minus sign when negative.
std::string ps_itoc(int32_t value);
