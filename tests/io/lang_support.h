// Shared helpers of the prompt-answer language tests: a fresh IO library,
// evaluation of one expression with its console output captured, and
// standard input fed from a temporary file.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "io/io.h"

// Gives the IO library its start values again (empty variable store).
inline void lang_reset() {
    st_reset_for_tests();
    int32_t status = ST_GOOD_STATUS;
    ST_DEF_SYSTEM(status);
    ASSERT_EQ(status, ST_GOOD_STATUS);
}

struct EvalOut {
    int32_t error = -1;
    char type = '?';
    int32_t i = 0;
    bool l = false;
    float r = 0.0F;
    std::string s;
    std::string console;  // the warning lines written
};

inline EvalOut lang_eval(const std::string& expr) {
    EvalOut out;
    Text<IO_STATEMENT_LENGTH> text(expr);
    int32_t length = static_cast<int32_t>(expr.size());
    int32_t slength = 0;
    Text<IO_EVAL_STRING_LENGTH> svalue;
    int32_t status = ST_GOOD_STATUS;
    testing::internal::CaptureStdout();
    IO_EVALUATE(false, length, text, out.error, out.type, out.i, out.l, out.r, slength, svalue, status);
    out.console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, ST_GOOD_STATUS);
    if (out.error == 0 && (out.type == 's' || out.type == 'u'))
        out.s = std::string(svalue.view().substr(0, static_cast<size_t>(slength)));
    return out;
}

// Replaces standard input by a temporary file holding `text`.
inline void lang_feed_stdin(const std::string& text) {
    char path[] = "/tmp/kel_lang_stdinXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    FILE* f = fdopen(fd, "w");
    ASSERT_NE(f, nullptr);
    std::fputs(text.c_str(), f);
    std::fclose(f);
    ASSERT_NE(std::freopen(path, "r", stdin), nullptr);
    std::remove(path);
}
