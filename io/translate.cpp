// Statement translation of typed answers: joins continuation lines ("&",
// read at the terminal or by the reader a window program sets), drops
// comments ("!"), carries out "name = expression" assignments and replaces a
// quoted text or a variable's name by its value.
#include <algorithm>
#include <string>

#include "console.h"
#include "convert.h"
#include "lang.h"
#include "status.h"
#include "textutil.h"

IoDbContinuation IO_DB_CONTINUATION = {nullptr};

void IO_SET_CONTINUATION(IoContinuationRead read, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine IO_SET_CONTINUATION V1.0 ";
    if (st_bad_entry(status, ID)) return;
    IO_DB_CONTINUATION.READ = read;
}

void IO_STATEMENT(std::string_view line, int32_t& statement_length, TextRef statement, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine IO_STATEMENT V0.3 ";
    if (st_bad_entry(status, ID)) return;
    static constexpr std::string_view CONTINUATION = "Continuation: ";
    Text<IO_LINE_LENGTH> prompt[1] = {Text<IO_LINE_LENGTH>(CONTINUATION)};
    std::string joined;
    std::string current(line);
    int32_t lines = 1;
    bool first = true;
    while (true) {
        // Cut the comment: the first "!" outside a quoted text.
        int32_t used = SLEN(current);
        bool skip = false;
        bool inside = false;
        for (int32_t i = 1; i <= used; ++i) {
            char c = current[static_cast<size_t>(i - 1)];
            if (c == '\'') {
                IO_EVAL_STRING(used, current, i, skip, inside);
            } else if (c == '!' && !inside) {
                used = i - 1;
                break;
            }
        }
        used = SLEN(std::string_view(current).substr(0, static_cast<size_t>(used)));
        bool more = used > 0 && current[static_cast<size_t>(used - 1)] == '&';
        if (used == 0 && first) break;  // an empty statement
        if (used > 0) {
            if (!first) joined += ' ';
            joined.append(current, 0, static_cast<size_t>(more ? used - 1 : used));
            first = false;
        } else {
            --lines;  // an empty continuation line is dropped
        }
        if (used > 0 && !more) break;
        // A statement that would need a 21st line ends with the lines read.
        if (lines >= IO_STATEMENT_LINES) break;
        ++lines;
        Text<IO_LINE_LENGTH> next;
        int32_t nchars = 0;
        if (IO_DB_CONTINUATION.READ != nullptr)
            IO_DB_CONTINUATION.READ(CONTINUATION, joined, nchars, next, status);
        else
            IO_INPUT_LINE(false, 1, 1, TextArray(prompt), nchars, next, status);
        // End of input at a continuation line cancels the whole statement:
        // nothing of it is answered, and the question can be asked again.
        if (status == ST_NO_ANSWER) joined.clear();
        if (status != ST_GOOD_STATUS) break;
        current = next.view();
    }
    statement = joined;
    statement_length = std::min(static_cast<int32_t>(joined.size()), statement.size());
}

void IO_TR_PARSE(int32_t& nchars, TextRef statement, int32_t& result, int32_t& status) {
    if (status != ST_GOOD_STATUS) return;
    const int32_t n = std::clamp(nchars, 0, statement.size());
    const int32_t start = IO_START(statement.sub(1, n));
    result = 1;
    if (start < 1) return;
    // The assignment sign: a "=" outside quoted texts that is not part of
    // <=, >= or ==.
    int32_t q = 0;
    bool skip = false;
    bool inside = false;
    for (int32_t i = start; i <= n; ++i) {
        char c = statement(i);
        if (c == '\'') {
            IO_EVAL_STRING(n, statement.view(), i, skip, inside);
            continue;
        }
        if (inside || c != '=') continue;
        if (i == 1 || i == n) {
            result = 2;
            return;
        }
        char before = statement(i - 1);
        if (before == '<' || before == '>' || before == '=' || statement(i + 1) == '=') continue;
        q = i;
        break;
    }
    if (q != 0) {
        // The expression keeps no blank or tab outside quoted texts.
        Text<IO_STATEMENT_LENGTH> expression;
        int32_t length = 0;
        skip = false;
        inside = false;
        for (int32_t i = q + 1; i <= n; ++i) {
            char c = statement(i);
            if (c == '\'') IO_EVAL_STRING(n, statement.view(), i, skip, inside);
            if (!inside && (c == ' ' || c == '\t')) continue;
            expression(++length) = c;
        }
        int32_t error = 0;
        char type = ' ';
        int32_t ivalue = 0;
        bool lvalue = false;
        float rvalue = 0.0F;
        int32_t slength = 0;
        Text<IO_EVAL_STRING_LENGTH> svalue;
        IO_EVALUATE(false, length, expression, error, type, ivalue, lvalue, rvalue, slength, svalue, status);
        if (error != 0) {
            result = error;
            return;
        }
        int32_t last = q - 1;
        while (last >= start && (statement(last) == ' ' || statement(last) == '\t')) --last;
        if (last < start) {
            result = 2;
            return;
        }
        IO_SET_VARIABLE(statement.sub(start, last), type, ivalue, lvalue, rvalue, slength, svalue, result, status);
        if (result == 0 && status == ST_GOOD_STATUS) status = ST_NO_ANSWER;
        return;
    }
    if (statement(start) == '\'' && statement(n) == '\'') {
        // Only a quote in the first column makes a quoted answer.
        if (start == 1) {
            nchars = n;
            IO_QUOTEDSTRING(nchars, statement, status);
            result = 0;
        }
        return;
    }
    int32_t error = 0;
    char type = ' ';
    int32_t ivalue = 0;
    bool lvalue = false;
    float rvalue = 0.0F;
    int32_t slength = 0;
    Text<IO_STATEMENT_LENGTH> svalue;
    IO_INQ_VARIABLE(statement.sub(start, n), error, type, ivalue, lvalue, rvalue, slength, svalue, status);
    if (error != 0) return;
    std::string text;
    switch (type) {
        case 'i': text = IO_ITOC(ivalue); break;
        case 'l': text = IO_LTOC(lvalue); break;
        case 'r': text = IO_RTOC(rvalue); break;
        case 's':
        case 'u': {
            statement = svalue.view().substr(0, static_cast<size_t>(std::min(slength, svalue.size())));
            nchars = std::min({slength, svalue.size(), statement.size()});
            result = 0;
            return;
        }
        default: return;  // a variable without a value leaves the answer as typed
    }
    Text<20> field(text);
    statement = field.used();
    nchars = std::min(SLEN(field), statement.size());
    result = 0;
}

void IO_TRANSLATE(int32_t& nchars, TextRef line, int32_t& result, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine IO_TRANSLATE V0.2 ";
    if (st_bad_entry(status, ID)) return;
    result = 1;
    Text<IO_STATEMENT_LENGTH> statement;
    int32_t length = 0;
    IO_STATEMENT(line, length, statement, status);
    if (length > 0) IO_TR_PARSE(length, statement, result, status);
    line = statement.view().substr(0, static_cast<size_t>(length));
    nchars = std::min(length, line.size());
}
