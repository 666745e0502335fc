// Terminal line input: one shared current input line, read with a prompt by
// IO_READ and handed out by IO_INPUT_LINE (the continuation lines of a
// statement typed at the terminal).
#include <algorithm>
#include <cstdio>
#include <string>

#include "console.h"
#include "lang.h"
#include "status.h"

int32_t IO_READC(const char* prompt, int32_t& nchars, TextRef line) {
    std::fputs(prompt, stdout);
    std::fflush(stdout);
    nchars = 0;
    line.blank();
    int c;
    bool any = false;
    while ((c = std::fgetc(stdin)) != EOF) {
        any = true;
        if (c == '\n') break;
        // Only the first characters that fit are kept; the rest of a long
        // line is read and dropped so it does not become the next line.
        if (nchars < line.size()) line(++nchars) = static_cast<char>(c);
    }
    if (!any) {
        // End of input cancels this read only: at a terminal the user may
        // type again, so the stream must not keep reporting the end.
        std::clearerr(stdin);
        return -1;
    }
    if (nchars > 0 && line(nchars) == '\r') line(nchars--) = ' ';
    return 0;
}

void IO_READ(int32_t max_prompt, int32_t num_prompt, TextArray prompt, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine IO_READ V0.8 ";
    if (st_bad_entry(status, ID)) return;
    int32_t np = std::min(num_prompt, std::min(max_prompt, prompt.count));
    for (int32_t i = 1; i < np; ++i) IO_WRITE(prompt(i), status);
    std::string last = np >= 1 ? text_used(prompt(np)) : std::string();
    Text<IO_LINE_LENGTH> typed;
    int32_t nchars = 0;
    int32_t rc = IO_READC(last.c_str(), nchars, typed);
    // End of input (Ctrl-D at a terminal) gives no line: no answer, which
    // cancels the statement being typed. Only the escape line escapes.
    if (rc != 0) {
        std::fputc('\n', stdout);
        status = ST_NO_ANSWER;
        return;
    }
    if (typed.used() == "\\\\") {
        status = ST_USER_ESCAPE;
        return;
    }
    QUON_IO_DBINTERACTIVE = typed.used();
    QUON_IO_DBDB.LINE_POSITION = 1;
    QUON_IO_DBDB.NEED_LINE = false;
    QUON_IO_DBDB.LINE_LENGTH = std::max(1, SLEN(typed));
}

void IO_INPUT_LINE(bool translate, int32_t max_prompt, int32_t num_prompt, TextArray prompt, int32_t& nchars,
                   TextRef line, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine IO_INPUT_LINE V0.4 ";
    if (st_bad_entry(status, ID)) return;
    if (QUON_IO_DBDB.NEED_LINE) {
        IO_READ(max_prompt, num_prompt, prompt, status);
        if (status != ST_GOOD_STATUS) return;
    }
    int32_t a = std::clamp(QUON_IO_DBDB.LINE_POSITION, 1, IO_LINE_LENGTH);
    int32_t b = std::clamp(QUON_IO_DBDB.LINE_LENGTH, a - 1, IO_LINE_LENGTH);
    nchars = QUON_IO_DBDB.LINE_LENGTH - QUON_IO_DBDB.LINE_POSITION + 1;
    line = QUON_IO_DBINTERACTIVE.sub(a, b);
    QUON_IO_DBDB.NEED_LINE = true;
    QUON_IO_DBDB.LINE_POSITION = 1;
    QUON_IO_DBDB.LINE_LENGTH = 1;
    if (translate) {
        int32_t result = 0;
        IO_TRANSLATE(nchars, line, result, status);
    }
}
