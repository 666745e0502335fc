// Text, token and separator utilities over blank-padded texts.
#pragma once

#include <cstdint>
#include <string_view>

#include "text.h"

// Maximum characters of one token.
constexpr int32_t IO_TOKEN_LENGTH = 132;

// The separator set: IO_SEPARATORS characters at the start of IO_CSEPARATORS.
extern int32_t IO_SEPARATORS;
extern Text<256> IO_CSEPARATORS;

// Upper-cases a–z of the used part into `result` (blanked first).
void IO_UPPER(std::string_view text, TextRef result);
// Upper-case copy of the used part, as long as the argument.
std::string IO_UPPER(std::string_view text);
// Position of the first character that is neither blank nor TAB; -1 if none.
int32_t IO_START(std::string_view text);
// Position of the last occurrence of c in the whole text; -1 if none.
int32_t IO_LASTOCCURENCE(char c, std::string_view text);
// The name up to its last "." (blank when the only "." is first or none).
void IO_NOEXTENSION(std::string_view name, TextRef result, int32_t& status);
// Sets the default separators: blank, comma, TAB.
void IO_DEF_SEPARATORS(int32_t& status);
// Splits the used part of `text` into at most max_tokens tokens (each cut to
// 132 characters). Status 10001 when max_tokens < 1.
void IO_TOKENS(std::string_view text, int32_t max_tokens, bool& all_fitted, int32_t& num_tokens,
               TextArray tokens, int32_t& status);
// True when c is one of the current separators.
bool io_is_separator(char c);
