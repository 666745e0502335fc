// How the bytes of a text are read as characters when they are drawn,
// measured or edited: every valid UTF-8 sequence is one character, and every
// other byte is the Latin-1 character of that byte. Texts themselves are never
// converted: memory and files keep the bytes as given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Length (1 to 4) of the valid UTF-8 sequence starting at byte `at`, or 0
// when none starts there (a byte that is read as Latin-1).
inline int32_t io_utf8_length(std::string_view t, size_t at) {
    if (at >= t.size()) return 0;
    const auto b = [&](size_t i) { return static_cast<unsigned char>(t[i]); };
    const unsigned c = b(at);
    if (c < 0x80) return 1;
    int32_t n = 0;
    uint32_t code = 0, min = 0;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        code = c & 0x1Fu;
        min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        code = c & 0x0Fu;
        min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        code = c & 0x07u;
        min = 0x10000;
    } else {
        return 0;
    }
    if (at + static_cast<size_t>(n) > t.size()) return 0;
    for (int32_t i = 1; i < n; ++i) {
        const unsigned k = b(at + static_cast<size_t>(i));
        if ((k & 0xC0u) != 0x80u) return 0;
        code = (code << 6) | (k & 0x3Fu);
    }
    // Overlong forms, surrogates and code points beyond Unicode are not UTF-8.
    if (code < min || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
    return n;
}

// Bytes (1 to 4) of the character starting at byte `at`; 0 at the end.
inline int32_t io_char_bytes(std::string_view t, size_t at) {
    if (at >= t.size()) return 0;
    const int32_t n = io_utf8_length(t, at);
    return n > 0 ? n : 1;
}

// Unicode code point of the character starting at byte `at` (which must lie
// inside the text); `bytes` receives its length.
inline uint32_t io_char_code(std::string_view t, size_t at, int32_t& bytes) {
    const int32_t n = io_utf8_length(t, at);
    const auto c = static_cast<unsigned char>(t[at]);
    if (n <= 1) {
        bytes = 1;
        return c;
    }
    bytes = n;
    uint32_t code = c & (n == 2 ? 0x1Fu : n == 3 ? 0x0Fu : 0x07u);
    for (int32_t i = 1; i < n; ++i) code = (code << 6) | (static_cast<unsigned char>(t[at + static_cast<size_t>(i)]) & 0x3Fu);
    return code;
}

// Start of the character that ends just before byte `at` (at > 0). Reading
// forwards from the start of the text gives the same boundaries.
inline size_t io_char_start_before(std::string_view t, size_t at) {
    size_t pos = 0, last = 0;
    while (pos < at) {
        last = pos;
        pos += static_cast<size_t>(io_char_bytes(t, pos));
    }
    return last;
}

// True when the whole text is valid UTF-8 (plain ASCII included).
inline bool io_utf8_valid(std::string_view t) {
    size_t pos = 0;
    while (pos < t.size()) {
        const int32_t n = io_utf8_length(t, pos);
        if (n == 0) return false;
        pos += static_cast<size_t>(n);
    }
    return true;
}
