// Value conversions between tokens and integers, reals and logicals.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "text.h"

// Reads the used part of `token` as a decimal integer (sign, digits, inner
// blanks ignored). Invalid text leaves `value` unchanged and valid false.
void IO_TOKTI(std::string_view token, bool& valid, int32_t& value, int32_t& status);
// Reads a real with the extended syntax (E/D exponents, *10^, *10**, %, PI).
void IO_TOKTR(std::string_view token, bool& valid, float& value, int32_t& status);
// Shortest decimal text of an integer (at most 11 characters).
std::string IO_ITOC(int32_t value);
// Magnitude-dependent text of a real (at most 13 characters).
std::string IO_RTOC(float value);
// ".TRUE." or ".FALSE.".
std::string IO_LTOC(bool value);
// Compact fixed-point (optionally scientific) text of a real in at most
// max_chars characters. Status 10017 / 10013 / 10009 for bad arguments.
void IO_VTOC(float value, int32_t max_chars, int32_t decimals, bool keep_point, bool strip_zeros,
             bool allow_exponent, bool& fits, TextRef text, int32_t& status);
