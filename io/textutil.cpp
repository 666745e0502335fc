// Text, token and separator utilities.
#include "textutil.h"

#include "status.h"

// Searches, upper-cases and splits blank-padded texts, with positions counted from 1 and -1 for
// not found. IO_TOKENS cuts a text wherever io_is_separator finds a character of the shared
// separator set, which starts with the same default that IO_DEF_SEPARATORS restores.
int32_t IO_SEPARATORS = 3;
Text<256> IO_CSEPARATORS(std::string_view(" ,\t", 3));

// The result is blanked before the text is read, so the two must not share storage.
void IO_UPPER(std::string_view text, TextRef result) {
    result.blank();
    int32_t n = std::min(SLEN(text), result.size());
    for (int32_t i = 0; i < n; ++i) {
        char c = text[static_cast<size_t>(i)];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        result.p[i] = c;
    }
}

std::string IO_UPPER(std::string_view text) {
    std::string out(text.size(), ' ');
    TextRef r(out.data(), static_cast<int32_t>(out.size()));
    IO_UPPER(text, r);
    return out;
}

// Unlike SLEN, this counts NUL, CR and LF as characters, so a text of used length 0 can still have
// a start.
int32_t IO_START(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] != ' ' && text[i] != '\t') return static_cast<int32_t>(i) + 1;
    return -1;
}

int32_t IO_LASTOCCURENCE(char c, std::string_view text) {
    for (size_t i = text.size(); i > 0; --i)
        if (text[i - 1] == c) return static_cast<int32_t>(i);
    return -1;
}

void IO_NOEXTENSION(std::string_view name, TextRef result, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine IO_NOEXTENSION V0.1 ";
    if (st_bad_entry(status, ID)) return;
    int32_t n = SLEN(name);
    int32_t dot = IO_LASTOCCURENCE('.', name.substr(0, static_cast<size_t>(n)));
    // "a.b.c" has its last dot at 4 and gives "a.b"; ".c" has it at 1, which leaves no name.
    if (dot >= 2)
        result = name.substr(0, static_cast<size_t>(dot - 1));
    else
        result.blank();
}

void IO_DEF_SEPARATORS(int32_t& status) {
    static constexpr std::string_view ID = "Subroutine IO_DEF_SEPARATORS V0.1 ";
    if (st_bad_entry(status, ID)) return;
    IO_SEPARATORS = 3;
    IO_CSEPARATORS = std::string_view(" ,\t", 3);
}

bool io_is_separator(char c) {
    // Stops at the count, or the blank padding behind the set would make a blank a separator in
    // every set.
    for (int32_t i = 1; i <= IO_SEPARATORS; ++i)
        if (IO_CSEPARATORS(i) == c) return true;
    return false;
}

void IO_TOKENS(std::string_view text, int32_t max_tokens, bool& all_fitted, int32_t& num_tokens,
               TextArray tokens, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine IO_TOKENS V0.2 ";
    if (st_bad_entry(status, ID)) return;
    if (max_tokens < 1) {
        st_fail(status, ID, IO_BASE, ST_ARRAY_DIM1);
        return;
    }
    const int32_t n = SLEN(text);
    num_tokens = 0;
    all_fitted = true;
    int32_t pos = 1;
    while (pos <= n) {
        while (pos <= n && io_is_separator(text[static_cast<size_t>(pos - 1)])) ++pos;
        if (pos > n) break;
        // pos and end are 1-based, so text[end] is the character after end. In "ab, c" the first
        // token ends at 2 and the next starts at 5.
        int32_t end = pos;
        while (end < n && !io_is_separator(text[static_cast<size_t>(end)])) ++end;
        // Tested once a further token is found, so trailing separators do not clear all_fitted.
        if (num_tokens == max_tokens) {
            all_fitted = false;
            break;
        }
        ++num_tokens;
        // A cut token leaves all_fitted true, and its remainder is skipped because pos moves on
        // from the uncut end.
        int32_t len = std::min(end - pos + 1, IO_TOKEN_LENGTH);
        tokens(num_tokens) = text.substr(static_cast<size_t>(pos - 1), static_cast<size_t>(len));
        pos = end + 1;
    }
}
