// The 34 intrinsic functions of expressions: one, two and many arguments.
// Each reduces f(o), f(o,o) or f(o,o,o...) to one operand holding the
// result and drops the function from the list of functions met.
#include <cmath>
#include <cstdint>
#include <string>

#include "console.h"
#include "lang.h"
#include "status.h"

namespace {

// Finishes one function call in the expression evaluator by working directly on the shared tables
// of IO_DB_EVAL: the pattern text, the operand arrays and the list of function names. The k-th "f"
// of the pattern belongs to the k-th listed name, so a reducer first finds its name by counting.
// It then checks or converts its arguments in place and leaves the result in operand n. After that
// it drops surplus operands, the name and finally the call's pattern characters; the name must go
// while its "f" still stands in the pattern. An error returns before this clean-up, leaving
// pattern and list unreduced.
IoDbEval& E = IO_DB_EVAL;

// Only decides whether a name counts as a function. A name added here also needs a branch in a
// reducer below, or its call ends as an unknown function.
constexpr std::string_view io_functions[] = {
    "ABS",   "ACOS", "AINT", "ANINT", "ASIN", "ATAN", "ATAN2", "CHAR",  "COS",  "COSH",     "DIM",  "EXP",
    "ICHAR", "INDEX", "INT", "LEN",   "LEN_TRIM", "LGE", "LGT", "LLE",   "LLT", "LOG",      "LOG10", "MAX",
    "MIN",   "MOD",  "NINT", "REAL",  "SIGN", "SIN",  "SINH",  "SQRT",  "TAN",  "TANH",
};

void io_fun_say(std::string_view text) {
    if (IO_INQ_EVALQUIET()) return;
    // A local status, because the evaluator reports through error and a console failure has no way
    // back to the caller.
    int32_t st = ST_GOOD_STATUS;
    IO_WRITE(text, st);
}

bool io_fun_is_char(char t) { return t == 's' || t == 'u'; }

// Name of the function at pattern position p: the k-th "f" is the k-th name.
std::string io_fun_name(int32_t p) {
    // In the pattern "f(o,f(o))" position 5 holds the second "f", so k = 2 and FUNCTIONS[1] is the
    // name.
    int32_t k = 0;
    for (int32_t i = 1; i <= p; ++i)
        if (E.PATTERN(i) == 'f') ++k;
    // An empty name matches no branch in the reducers, so a pattern and list out of step end in an
    // error, not a read outside the list.
    return k >= 1 && k <= E.NUM_FUNCTIONS ? E.FUNCTIONS[k - 1].str() : std::string();
}


// Releases any string slot first, so a character operand turned into a number does not keep one of
// the limited slots.
void io_fun_set_int(int32_t n, int32_t v) {
    io_eval_free_slot(n);
    E.TYPES[n - 1] = 'i';
    E.INTEGERS[n - 1] = v;
}

void io_fun_set_real(int32_t n, float v) {
    io_eval_free_slot(n);
    E.TYPES[n - 1] = 'r';
    E.REALS[n - 1] = v;
}

void io_fun_set_logical(int32_t n, bool v) {
    io_eval_free_slot(n);
    E.TYPES[n - 1] = 'l';
    E.LOGICALS[n - 1] = v;
}

// Byte-order comparison of two texts, the shorter padded with blanks.
int io_fun_compare(std::string_view a, std::string_view b) {
    size_t n = std::max(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // Compared as unsigned, so codes above 127 sort after the ASCII letters. "AB" equals "AB
        // " because the missing places count as blanks.
        auto ca = static_cast<unsigned char>(i < a.size() ? a[i] : ' ');
        auto cb = static_cast<unsigned char>(i < b.size() ? b[i] : ' ');
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return 0;
}

void io_fun_unknown(int32_t& error) {
    io_fun_say("ERROR: Unknown function");
    error = 2;
}

using RealFn = float (*)(float);

// A null result is no error: it tells IO_EVAL_1FUN to try the functions that need other operand
// types.
RealFn io_fun_real_fn(std::string_view name) {
    struct Row {
        std::string_view name;
        RealFn fn;
    };
    static const Row rows[] = {
        {"ACOS", [](float x) { return std::acos(x); }},   {"ASIN", [](float x) { return std::asin(x); }},
        {"ATAN", [](float x) { return std::atan(x); }},   {"COS", [](float x) { return std::cos(x); }},
        {"COSH", [](float x) { return std::cosh(x); }},   {"EXP", [](float x) { return std::exp(x); }},
        {"LOG", [](float x) { return std::log(x); }},     {"LOG10", [](float x) { return std::log10(x); }},
        {"SIN", [](float x) { return std::sin(x); }},     {"SINH", [](float x) { return std::sinh(x); }},
        {"SQRT", [](float x) { return std::sqrt(x); }},   {"TAN", [](float x) { return std::tan(x); }},
        {"TANH", [](float x) { return std::tanh(x); }},   {"AINT", [](float x) { return std::trunc(x); }},
        {"ANINT", [](float x) { return std::round(x); }},
    };
    for (const Row& r : rows)
        if (r.name == name) return r.fn;
    return nullptr;
}

}  // namespace

bool io_eval_is_function(std::string_view name) {
    for (std::string_view f : io_functions)
        if (f == name) return true;
    return false;
}

void IO_EVAL_RFUN(int32_t position) {
    int32_t k = 0;
    for (int32_t i = 1; i <= position; ++i)
        if (E.PATTERN(i) == 'f') ++k;
    if (k < 1 || k > E.NUM_FUNCTIONS) return;
    // Closes the gap so the numbering still matches the remaining "f"s: with three names and k =
    // 2, the third moves to second place and the count becomes 2.
    for (int32_t j = k; j < E.NUM_FUNCTIONS; ++j) E.FUNCTIONS[j - 1] = E.FUNCTIONS[j];
    --E.NUM_FUNCTIONS;
}

void IO_EVAL_1FUN(int32_t position, int32_t n, int32_t& error) {
    const std::string name = io_fun_name(position);
    if (RealFn fn = io_fun_real_fn(name)) {
        IO_EVAL_REAL(n, error);
        if (error != 0) return;
        E.REALS[n - 1] = fn(E.REALS[n - 1]);
    } else if (name == "ABS" || name == "NINT" || name == "INT" || name == "REAL") {
        // Leaves the operand integer or real, and the branches below choose by that type.
        IO_EVAL_INTREAL(n, error);
        if (error != 0) return;
        bool is_int = E.TYPES[n - 1] == 'i';
        int32_t i = E.INTEGERS[n - 1];
        float r = E.REALS[n - 1];
        if (name == "ABS") {
            if (is_int) {
                int32_t a = 0;
                // Negated in 64 bits, since the lowest integer has no positive 32-bit counterpart:
                // -2147483648 gives 2147483648, which io_eval_int_step wraps back or refuses with
                // error 2.
                if (!io_eval_int_step(i < 0 ? -static_cast<int64_t>(i) : i, "ABS(" + std::to_string(i) + ")", a,
                                      error))
                    return;
                io_fun_set_int(n, a);
            } else {
                io_fun_set_real(n, std::fabs(r));
            }
        } else if (name == "NINT") {
            // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3, while INT below cuts
            // -2.7 to -2.
            io_fun_set_int(n, is_int ? i : io_eval_real_to_int(std::round(r)));
        } else if (name == "INT") {
            io_fun_set_int(n, is_int ? i : io_eval_real_to_int(std::trunc(r)));
        } else {
            io_fun_set_real(n, is_int ? static_cast<float>(i) : r);
        }
    } else if (name == "CHAR") {
        IO_EVAL_INTEGER(n, error);
        if (error != 0) return;
        // The code's lowest 8 bits: any integer names one character.
        const char c = static_cast<char>(static_cast<uint32_t>(E.INTEGERS[n - 1]) & 0xFFU);
        io_eval_set_string(n, std::string_view(&c, 1), error);
        if (error != 0) return;
        E.TYPES[n - 1] = 's';
    } else if (name == "ICHAR" || name == "LEN" || name == "LEN_TRIM") {
        if (!io_fun_is_char(E.TYPES[n - 1])) {
            IO_EVAL_ERROR(n, "Operand not convertible to CHARACTER string", error);
            io_fun_say("         Problem with " + name + " function operand");
            return;
        }
        std::string_view text = io_eval_text(n);
        // The value is complete before io_fun_set_int releases the slot holding the text. ICHAR of
        // an empty text gives 32, the code of a blank.
        int32_t v = 0;
        if (name == "ICHAR")
            v = text.empty() ? ' ' : static_cast<unsigned char>(text[0]);
        else if (name == "LEN")
            v = static_cast<int32_t>(text.size());
        else
            v = SLEN(text);
        io_fun_set_int(n, v);
    } else {
        io_fun_unknown(error);
        return;
    }
    // The name goes before the pattern shrinks, because IO_EVAL_RFUN counts the "f" that
    // IO_EVAL_COMPACT overwrites. The 4 covers "f(o)".
    IO_EVAL_RFUN(position);
    IO_EVAL_COMPACT(position, 4);
}

void IO_EVAL_2FUN(int32_t position, int32_t n, int32_t& error) {
    const std::string name = io_fun_name(position);
    const int32_t n2 = n + 1;
    if (name == "ATAN2") {
        IO_EVAL_REAL(n, error);
        if (error == 0) IO_EVAL_REAL(n2, error);
        if (error != 0) return;
        E.REALS[n - 1] = std::atan2(E.REALS[n - 1], E.REALS[n2 - 1]);
    } else if (name == "DIM" || name == "MAX" || name == "MIN" || name == "MOD" || name == "SIGN") {
        IO_EVAL_INTREAL(n, error);
        if (error == 0) IO_EVAL_INTREAL(n2, error);
        if (error != 0) return;
        // Mixed types are refused here, so MAX(1,2.0) fails with error 2, whereas IO_EVAL_MFUN
        // converts the arguments of MAX(1,2.0,3) to real.
        if (E.TYPES[n - 1] != E.TYPES[n2 - 1]) {
            io_fun_say("WARNING: Differing data type for " + name + " function");
            error = 2;
            return;
        }
        if (E.TYPES[n - 1] == 'i') {
            int32_t a = E.INTEGERS[n - 1];
            int32_t b = E.INTEGERS[n2 - 1];
            int32_t r = 0;
            if (name == "DIM") {
                // When a is not above b, r stays 0: DIM(7,3) is 4 and DIM(3,7) is 0. The 64-bit
                // difference keeps the exact value for the range check.
                if (a > b && !io_eval_int_step(static_cast<int64_t>(a) - b,
                                               "DIM(" + std::to_string(a) + "," + std::to_string(b) + ")", r, error))
                    return;
            } else if (name == "MAX") {
                r = std::max(a, b);
            } else if (name == "MIN") {
                r = std::min(a, b);
            } else if (name == "MOD") {
                if (b == 0) {
                    io_fun_say("WARNING: Integer division by zero in MOD function");
                    error = 2;
                    return;
                }
                // The remainder by -1 is always 0, and computing it for -2147483648 would overflow
                // in C++. Otherwise the sign follows a: MOD(-7,3) is -1.
                r = b == -1 ? 0 : a % b;
            } else {
                // The size of a takes the sign of b, zero counting as positive: SIGN(-5,3) is 5
                // and SIGN(5,-3) is -5.
                const int64_t m = a < 0 ? -static_cast<int64_t>(a) : a;
                if (!io_eval_int_step(b >= 0 ? m : -m, "SIGN(" + std::to_string(a) + "," + std::to_string(b) + ")",
                                      r, error))
                    return;
            }
            E.INTEGERS[n - 1] = r;
        } else {
            float a = E.REALS[n - 1];
            float b = E.REALS[n2 - 1];
            // The real MOD also keeps the sign of a: for -7.5 and 2 the quotient -3.75 is cut to
            // -3, leaving -1.5.
            float r = 0.0F;
            if (name == "DIM")
                r = a > b ? a - b : 0.0F;
            else if (name == "MAX")
                r = b > a ? b : a;
            else if (name == "MIN")
                r = b < a ? b : a;
            else if (name == "MOD")
                r = a - std::trunc(a / b) * b;
            else
                r = b >= 0.0F ? std::fabs(a) : -std::fabs(a);
            E.REALS[n - 1] = r;
        }
    } else if (name == "INDEX" || name == "LGE" || name == "LGT" || name == "LLE" || name == "LLT") {
        for (int32_t m : {n, n2}) {
            if (!io_fun_is_char(E.TYPES[m - 1])) {
                IO_EVAL_ERROR(m, "Operand not a CHARACTER string", error);
                return;
            }
        }
        std::string_view a = io_eval_text(n);
        std::string_view b = io_eval_text(n2);
        if (name == "INDEX") {
            size_t at = a.find(b);
            // Positions count from 1, with 0 for not found: INDEX('BANANA','NA') is 3. An empty
            // second text is found at 1.
            io_fun_set_int(n, at == std::string_view::npos ? 0 : static_cast<int32_t>(at) + 1);
        } else {
            int c = io_fun_compare(a, b);
            bool r = name == "LGE" ? c >= 0 : name == "LGT" ? c > 0 : name == "LLE" ? c <= 0 : c < 0;
            io_fun_set_logical(n, r);
        }
    } else {
        io_fun_unknown(error);
        return;
    }
    // Operand n already holds the result, so only the second argument goes; the 6 below covers
    // "f(o,o)".
    IO_EVAL_OPSHRINK(n2, 1);
    IO_EVAL_RFUN(position);
    IO_EVAL_COMPACT(position, 6);
}

void IO_EVAL_MFUN(int32_t position, int32_t n, int32_t num_args, int32_t& error) {
    const std::string name = io_fun_name(position);
    if (name != "MAX" && name != "MIN") {
        io_fun_say("WARNING: Unknown multi-operand function: ");
        io_fun_say(name);
        error = 2;
        return;
    }
    // One real argument makes the whole call real: MAX(1,2.5,2) compares 1.0, 2.5 and 2.0 and
    // gives 2.5. All conversions finish before the first comparison.
    bool any_real = false;
    for (int32_t m = n; m < n + num_args; ++m) any_real = any_real || E.TYPES[m - 1] == 'r';
    for (int32_t m = n; m < n + num_args; ++m) {
        if (any_real)
            IO_EVAL_REAL(m, error);
        else
            IO_EVAL_INTEGER(m, error);
        if (error != 0) {
            io_fun_say("         Problem with multi-operand function operand: " + name);
            return;
        }
    }
    const bool is_max = name == "MAX";
    // Operand n serves as the running best and so ends as the result; on a tie the earlier value
    // stays.
    for (int32_t m = n + 1; m < n + num_args; ++m) {
        if (any_real) {
            float v = E.REALS[m - 1];
            if (is_max ? v > E.REALS[n - 1] : v < E.REALS[n - 1]) E.REALS[n - 1] = v;
        } else {
            int32_t v = E.INTEGERS[m - 1];
            if (is_max ? v > E.INTEGERS[n - 1] : v < E.INTEGERS[n - 1]) E.INTEGERS[n - 1] = v;
        }
    }
    IO_EVAL_OPSHRINK(n + 1, num_args - 1);
    IO_EVAL_RFUN(position);
    // Each argument takes an "o" plus a comma or the closing bracket, and "f(" adds two: three
    // arguments make "f(o,o,o)", 8 characters.
    IO_EVAL_COMPACT(position, 2 * num_args + 2);
}
