// The variable store: up to 500 named values whose texts share one compacted
// pool of 5000 characters, and the quote handling that statements and
// expressions share.
#include <algorithm>
#include <string>

#include "console.h"
#include "lang.h"
#include "status.h"

namespace {

// Name as stored and compared: trailing blanks do not count. A name longer
// than the 32 stored characters is never defined, so it matches nothing
// rather than the variable that shares its first 32 characters.
std::string_view io_var_key(std::string_view name) { return name.substr(0, static_cast<size_t>(SLEN(name))); }

// Room string k (1-based) may fill in place: up to the next string's start,
// or to the end of the pool for the last string.
int32_t io_var_room(int32_t k) {
    int32_t limit = k < IO_VSTRINGS.NUMBER ? IO_VSTRINGS.START[k] - 1 : IO_STRING_POOL;
    return limit - IO_VSTRINGS.START[k - 1] + 1;
}

// Value arguments of variable number v.
void io_var_values(int32_t v, int32_t& ivalue, bool& lvalue, float& rvalue, int32_t& slength, TextRef svalue) {
    switch (IO_CVARIABLES.TYPES[v - 1]) {
        case 'i': ivalue = IO_VVARIABLES.INTEGERS[v - 1]; break;
        case 'l': lvalue = IO_VVARIABLES.LOGICALS[v - 1]; break;
        case 'r': rvalue = IO_VVARIABLES.REALS[v - 1]; break;
        case 's':
        case 'u': {
            int32_t k = IO_VVARIABLES.STRING_NUMBER[v - 1];
            int32_t a = IO_VSTRINGS.START[k - 1];
            int32_t b = IO_VSTRINGS.END[k - 1];
            slength = b - a + 1;
            svalue = IO_CSTRINGS.sub(a, b);
            break;
        }
        default: break;  // lost or unknown: no value
    }
}

}  // namespace

bool io_var_owns_string(char type) { return type != 'i' && type != 'l' && type != 'r' && type != '*'; }

int32_t IO_VAR_NUMBER(std::string_view name, int32_t& status) {
    static constexpr std::string_view ID = "Function Io_var_number V0.1 ";
    if (st_bad_entry(status, ID)) return 0;
    std::string_view key = io_var_key(name);
    for (int32_t v = 1; v <= IO_VVARIABLES.NUMBER; ++v)
        if (IO_CVARIABLES.NAMES[v - 1].used() == key) return v;
    return 0;
}

void IO_SET_VARSTR(int32_t slength, std::string_view svalue, int32_t& error, int32_t& status) {
    error = 0;
    if (IO_VSTRINGS.NUMBER >= IO_MAX_STRINGS) {
        error = 3;
        return;
    }
    int32_t n = std::clamp<int32_t>(slength, 0, static_cast<int32_t>(svalue.size()));
    if (IO_VSTRINGS.LAST_POSITION + n > IO_STRING_POOL) {
        IO_SET_VARCOMPACT(status);
        if (IO_VSTRINGS.LAST_POSITION + n > IO_STRING_POOL) {
            error = 2;
            return;
        }
    }
    int32_t k = ++IO_VSTRINGS.NUMBER;
    int32_t start = IO_VSTRINGS.LAST_POSITION + 1;
    IO_VSTRINGS.START[k - 1] = start;
    IO_VSTRINGS.END[k - 1] = IO_VSTRINGS.LAST_POSITION + n;
    if (n > 0) text_assign(&IO_CSTRINGS(start), n, svalue.substr(0, static_cast<size_t>(n)));
    IO_VSTRINGS.LAST_POSITION += n;
}

// Every string, the first included, moves down to close the gap before it:
// a first string that starts late (its predecessor was removed) would
// otherwise hold that room for the rest of the run.
void IO_SET_VARCOMPACT(int32_t& /*status*/) {
    int32_t last = 0;
    for (int32_t k = 1; k <= IO_VSTRINGS.NUMBER; ++k) {
        int32_t a = IO_VSTRINGS.START[k - 1];
        int32_t len = IO_VSTRINGS.END[k - 1] - a + 1;
        if (a > last + 1 && len > 0) {
            // memmove semantics: the text moves towards lower positions.
            text_assign(&IO_CSTRINGS(last + 1), len, IO_CSTRINGS.sub(a, a + len - 1));
        }
        IO_VSTRINGS.START[k - 1] = last + 1;
        last += len;
        IO_VSTRINGS.END[k - 1] = last;
    }
    IO_VSTRINGS.LAST_POSITION = last;
}

void IO_VARKILLSTR(int32_t string_number, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine IO_SET_VARKILLSTR V0.1 ";
    if (string_number < 1 || string_number > IO_VSTRINGS.NUMBER) {
        st_fail(status, ID, IO_BASE, IO_ST_BAD_STRING);
        return;
    }
    for (int32_t k = string_number; k < IO_VSTRINGS.NUMBER; ++k) {
        IO_VSTRINGS.START[k - 1] = IO_VSTRINGS.START[k];
        IO_VSTRINGS.END[k - 1] = IO_VSTRINGS.END[k];
    }
    --IO_VSTRINGS.NUMBER;
    // Every variable owning a later string follows it down, whatever its
    // text type code, so no variable is left pointing past the table.
    for (int32_t v = 1; v <= IO_VVARIABLES.NUMBER; ++v)
        if (io_var_owns_string(IO_CVARIABLES.TYPES[v - 1]) && IO_VVARIABLES.STRING_NUMBER[v - 1] > string_number)
            --IO_VVARIABLES.STRING_NUMBER[v - 1];
}

void IO_SET_VARIABLE(std::string_view name, char type, int32_t ivalue, bool lvalue, float rvalue, int32_t slength,
                     std::string_view svalue, int32_t& error, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine IO_SET_VARIABLE V0.5 ";
    if (st_bad_entry(status, ID)) return;
    error = 0;
    if (io_var_key(name).size() > static_cast<size_t>(IO_NAME_LENGTH)) {
        IO_WRITE("WARNING: A variable name may have at most 32 characters; not defined:", status);
        IO_WRITE("         " + std::string(io_var_key(name)), status);
        error = 4;
        return;
    }
    int32_t n = std::clamp<int32_t>(slength, 0, static_cast<int32_t>(svalue.size()));
    int32_t v = IO_VAR_NUMBER(name, status);
    if (v == 0) {
        if (IO_VVARIABLES.NUMBER >= IO_MAX_VARIABLES) {
            error = 1;
            return;
        }
        int32_t k = 0;
        if (io_var_owns_string(type)) {
            IO_SET_VARSTR(n, svalue, error, status);
            if (error != 0) return;
            k = IO_VSTRINGS.NUMBER;
        }
        v = ++IO_VVARIABLES.NUMBER;
        IO_CVARIABLES.NAMES[v - 1] = io_var_key(name);
        IO_CVARIABLES.TYPES[v - 1] = type;
        IO_VVARIABLES.STRING_NUMBER[v - 1] = k;
        IO_VVARIABLES.INTEGERS[v - 1] = type == 'i' ? ivalue : 0;
        IO_VVARIABLES.LOGICALS[v - 1] = type == 'l' ? lvalue : false;
        IO_VVARIABLES.REALS[v - 1] = type == 'r' ? rvalue : 0.0F;
        return;
    }
    char old = IO_CVARIABLES.TYPES[v - 1];
    if (old != type) {
        IO_WRITE("WARNING: Attempt to change data type or variable", status);
        error = 3;
        return;
    }
    switch (type) {
        case 'i': IO_VVARIABLES.INTEGERS[v - 1] = ivalue; return;
        case 'l': IO_VVARIABLES.LOGICALS[v - 1] = lvalue; return;
        case 'r': IO_VVARIABLES.REALS[v - 1] = rvalue; return;
        case '*': return;  // a lost text owns no string: it stays lost
        default: break;
    }
    int32_t k = IO_VVARIABLES.STRING_NUMBER[v - 1];
    if (n <= io_var_room(k)) {
        int32_t a = IO_VSTRINGS.START[k - 1];
        if (n > 0) text_assign(&IO_CSTRINGS(a), n, svalue.substr(0, static_cast<size_t>(n)));
        IO_VSTRINGS.END[k - 1] = a + n - 1;
        IO_VSTRINGS.LAST_POSITION = std::max(IO_VSTRINGS.LAST_POSITION, a + n - 1);
        return;
    }
    IO_VARKILLSTR(k, status);
    IO_SET_VARSTR(n, svalue, error, status);
    if (error == 0)
        IO_VVARIABLES.STRING_NUMBER[v - 1] = IO_VSTRINGS.NUMBER;
    else
        IO_CVARIABLES.TYPES[v - 1] = '*';
}

void IO_INQ_VARIABLE(std::string_view name, int32_t& error, char& type, int32_t& ivalue, bool& lvalue,
                     float& rvalue, int32_t& slength, TextRef svalue, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine IO_INQ_VARIABLE V0.3 ";
    if (st_bad_entry(status, ID)) return;
    int32_t v = IO_VAR_NUMBER(name, status);
    if (v == 0) {
        error = 1;
        return;
    }
    error = 0;
    type = IO_CVARIABLES.TYPES[v - 1];
    io_var_values(v, ivalue, lvalue, rvalue, slength, svalue);
}

void IO_INQ_VARNUM(int32_t number, int32_t& num_variables, int32_t& error, TextRef name, char& type,
                   int32_t& ivalue, bool& lvalue, float& rvalue, int32_t& slength, TextRef svalue,
                   int32_t& status) {
    static constexpr std::string_view ID = "Subroutine IO_INQ_VARNUM V0.1 ";
    if (st_bad_entry(status, ID)) return;
    num_variables = IO_VVARIABLES.NUMBER;
    if (number < 1 || number > IO_VVARIABLES.NUMBER) {
        error = 1;
        return;
    }
    error = 0;
    name = IO_CVARIABLES.NAMES[number - 1].view();
    type = IO_CVARIABLES.TYPES[number - 1];
    io_var_values(number, ivalue, lvalue, rvalue, slength, svalue);
}

void IO_EVAL_STRING(int32_t length, std::string_view text, int32_t position, bool& skip, bool& inside) {
    if (!inside) {
        inside = true;
    } else if (skip) {
        skip = false;
    } else if (position >= length || position >= static_cast<int32_t>(text.size()) ||
               text[static_cast<size_t>(position)] != '\'') {
        inside = false;
    } else {
        skip = true;
    }
}

void IO_QUOTEDSTRING(int32_t& nchars, TextRef text, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine IO_QUOTEDSTRING V0.1 ";
    if (st_bad_entry(status, ID)) return;
    if (nchars < 1 || nchars > text.size() || text(1) != '\'' || text(nchars) != '\'') return;
    int32_t out = 0;
    for (int32_t i = 2; i < nchars; ++i) {
        if (text(i) != '\'') {
            text(++out) = text(i);
        } else if (i + 1 < nchars && text(i + 1) == '\'') {
            text(++out) = '\'';
            ++i;
        }
        // a single apostrophe inside is dropped
    }
    for (int32_t i = out + 1; i <= text.size(); ++i) text(i) = ' ';
    nchars = out;
}
