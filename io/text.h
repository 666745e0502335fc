// Fixed-length, blank-padded texts: the one text type of the system.
// A Text<N> owns N characters; a TextRef is a writable view of any text of a
// declared length (the out-texts of routines); a TextArray views an array of
// equal-length texts. Assignment pads with blanks or cuts on the right;
// positions are 1-based.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

// Used length: position of the last character that is not blank, NUL, TAB,
// CR or LF; 0 for an all-blank text.
inline int32_t SLEN(std::string_view t) {
    int32_t n = static_cast<int32_t>(t.size());
    while (n > 0) {
        char c = t[static_cast<size_t>(n - 1)];
        if (c != ' ' && c != '\0' && c != '\t' && c != '\r' && c != '\n') break;
        --n;
    }
    return n;
}

// Copies s into the n characters at p, padding with blanks or cutting.
// Source and destination may overlap.
inline void text_assign(char* p, int32_t n, std::string_view s) {
    size_t k = std::min(s.size(), static_cast<size_t>(n));
    if (k > 0) std::memmove(p, s.data(), k);
    if (static_cast<size_t>(n) > k) std::memset(p + k, ' ', static_cast<size_t>(n) - k);
}

template <int32_t N>
struct Text {
    static_assert(N > 0, "a text has at least one character");
    char c[N];

    Text() { std::memset(c, ' ', N); }
    Text(std::string_view s) { text_assign(c, N, s); }  // NOLINT: implicit on purpose
    Text(const char* s) { text_assign(c, N, s); }       // NOLINT
    template <int32_t M>
    Text(const Text<M>& o) { text_assign(c, N, o.view()); }  // NOLINT
    Text& operator=(std::string_view s) {
        text_assign(c, N, s);
        return *this;
    }
    Text& operator=(const char* s) { return *this = std::string_view(s); }

    static constexpr int32_t size() { return N; }
    operator std::string_view() const { return {c, static_cast<size_t>(N)}; }  // NOLINT
    std::string_view view() const { return {c, static_cast<size_t>(N)}; }
    // The used part (first SLEN characters).
    std::string_view used() const { return view().substr(0, static_cast<size_t>(SLEN(view()))); }
    std::string str() const { return std::string(used()); }
    // Character at 1-based position pos.
    char& operator()(int32_t pos) { return c[pos - 1]; }
    char operator()(int32_t pos) const { return c[pos - 1]; }
    // Positions a to b, 1-based and inclusive; empty when b < a.
    std::string_view sub(int32_t a, int32_t b) const {
        if (b < a) return {};
        return {c + a - 1, static_cast<size_t>(b - a + 1)};
    }
    void blank() { std::memset(c, ' ', N); }
};

// Writable view of a text of a declared length.
struct TextRef {
    char* p;
    int32_t n;

    TextRef(char* data, int32_t len) : p(data), n(len) {}
    template <int32_t N>
    TextRef(Text<N>& t) : p(t.c), n(N) {}  // NOLINT: implicit on purpose
    TextRef(const TextRef&) = default;
    // Assigning a text fills the viewed characters; a view is never rebound.
    TextRef& operator=(const TextRef& o) {
        text_assign(p, n, o.view());
        return *this;
    }
    TextRef& operator=(std::string_view s) {
        text_assign(p, n, s);
        return *this;
    }
    TextRef& operator=(const char* s) { return *this = std::string_view(s); }

    int32_t size() const { return n; }
    operator std::string_view() const { return {p, static_cast<size_t>(n)}; }  // NOLINT
    std::string_view view() const { return {p, static_cast<size_t>(n)}; }
    std::string_view used() const { return view().substr(0, static_cast<size_t>(SLEN(view()))); }
    std::string str() const { return std::string(used()); }
    char& operator()(int32_t pos) const { return p[pos - 1]; }
    std::string_view sub(int32_t a, int32_t b) const {
        if (b < a) return {};
        return {p + a - 1, static_cast<size_t>(b - a + 1)};
    }
    void blank() const { std::memset(p, ' ', static_cast<size_t>(n)); }
};

// View of an array of `count` texts of `len` characters each, 1-based.
struct TextArray {
    char* p;
    int32_t len;
    int32_t count;

    TextArray(char* data, int32_t elem_len, int32_t n) : p(data), len(elem_len), count(n) {}
    template <int32_t N, size_t M>
    TextArray(Text<N> (&a)[M]) : p(a[0].c), len(N), count(static_cast<int32_t>(M)) {}  // NOLINT
    template <int32_t N>
    TextArray(Text<N>* a, int32_t n) : p(a[0].c), len(N), count(n) {}

    TextRef operator()(int32_t i) const { return TextRef(p + static_cast<size_t>(i - 1) * len, len); }
};

// A std::string of the used part of any text.
inline std::string text_used(std::string_view t) { return std::string(t.substr(0, static_cast<size_t>(SLEN(t)))); }
