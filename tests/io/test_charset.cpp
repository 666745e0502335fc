// Reading the bytes of a text as characters: valid UTF-8 sequences are one
// character each, every other byte is its Latin-1 character.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/charset.h"

namespace {

// The characters of a text as (code point, bytes) pairs, read forwards.
std::vector<std::pair<uint32_t, int32_t>> chars_of(std::string_view t) {
    std::vector<std::pair<uint32_t, int32_t>> out;
    for (size_t i = 0; i < t.size();) {
        int32_t bytes = 0;
        const uint32_t code = io_char_code(t, i, bytes);
        EXPECT_EQ(bytes, io_char_bytes(t, i));
        out.emplace_back(code, bytes);
        i += static_cast<size_t>(bytes);
    }
    return out;
}

TEST(Charset, CharactersOfValidAndInvalidTexts) {
    struct Case {
        const char* name;
        std::string text;
        bool valid;
        std::vector<std::pair<uint32_t, int32_t>> chars;
    };
    const std::vector<Case> cases = {
        {"ASCII", "ab", true, {{'a', 1}, {'b', 1}}},
        {"two-byte", "M\xc3\xbc", true, {{'M', 1}, {0xFC, 2}}},
        {"three-byte", "\xe6\x97\xa5", true, {{0x65E5, 3}}},
        {"four-byte", "\xf0\x9f\x98\x80", true, {{0x1F600, 4}}},
        {"Latin-1 byte", "caf\xe9", false, {{'c', 1}, {'a', 1}, {'f', 1}, {0xE9, 1}}},
        {"cut sequence at the end", "a\xc3", false, {{'a', 1}, {0xC3, 1}}},
        {"overlong slash", "\xc0\xaf", false, {{0xC0, 1}, {0xAF, 1}}},
        {"surrogate", "\xed\xa0\x80", false, {{0xED, 1}, {0xA0, 1}, {0x80, 1}}},
        {"beyond Unicode", "\xf4\x90\x80\x80", false, {{0xF4, 1}, {0x90, 1}, {0x80, 1}, {0x80, 1}}},
        {"mixed: valid sequence beside a stray byte", "\xe9\xc3\xa9", false, {{0xE9, 1}, {0xE9, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(io_utf8_valid(c.text), c.valid);
        EXPECT_EQ(chars_of(c.text), c.chars);
    }
}

TEST(Charset, StartOfThePreviousCharacter) {
    const std::string t = "a\xc3\xa9\xe6\x97\xa5\xffz";  // a, é, 日, ÿ (Latin-1), z
    const std::vector<std::pair<size_t, size_t>> steps = {{8, 7}, {7, 6}, {6, 3}, {3, 1}, {1, 0}};
    for (const auto& [at, start] : steps) EXPECT_EQ(io_char_start_before(t, at), start) << at;
}

}  // namespace
