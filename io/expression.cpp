// The expression evaluator. It works by rewriting: the text is normalised
// (multi-character operators become one-character codes), split into a
// pattern of operands "o", functions "f" and operator codes, and the pattern
// is reduced by always taking the highest-ranked sub-pattern present at its
// leftmost place. That ranking is the precedence (8/2*4 is 1, -2+3 is -5).
//
// Sections: operand slots and reports; conversions; normalisation and
// splitting; operations; reduction; IO_EVALUATE.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "console.h"
#include "convert.h"
#include "lang.h"
#include "status.h"
#include "textutil.h"

// The working state shared by the evaluator's routines, so only one evaluation can be under way at
// a time. Operands are numbered from 1, and operand n has its fields at index n - 1 of TYPES,
// INTEGERS, LOGICALS, REALS and SLOTS. SLOTS holds the 1-based place of the operand's text in
// STRINGS and LENGTHS, or 0 when it has none. The k-th "o" in PATTERN stands for operand k, so
// pattern and operands have to be changed together.
IoDbEval IO_DB_EVAL;

namespace {

// Whether integer steps beyond the 32-bit range are refused, and whether
// the last evaluation was refused for one.
bool io_eval_refuse_overflow = false;
// Cleared when IO_EVALUATE starts and set only by io_eval_int_step.
bool io_eval_overflowed = false;
// Warnings are not written (IO_SET_EVALQUIET).
bool io_eval_quiet = false;

IoDbEval& E = IO_DB_EVAL;

// Writes a console line; the evaluator's reports never change the status.
void io_eval_say(std::string_view text) {
    if (io_eval_quiet) return;
    int32_t st = ST_GOOD_STATUS;
    IO_WRITE(text, st);
}

// Both types keep their value in a string slot. An 's' stays text, while a 'u' may still turn into
// a number or a logical when an operation asks for one.
bool io_eval_is_char(char t) { return t == 's' || t == 'u'; }

// A view of the live pattern, not a copy: take it anew after each rewrite.
std::string_view io_eval_pattern() { return {E.PATTERN.c, static_cast<size_t>(E.PATTERN_LENGTH)}; }

// Position (1-based) of the leftmost occurrence of sub in the pattern, 0 if none.
int32_t io_eval_find(std::string_view sub) {
    size_t at = io_eval_pattern().find(sub);
    return at == std::string_view::npos ? 0 : static_cast<int32_t>(at) + 1;
}

// Wrap-around integer arithmetic: the results of two's complement hardware
// (where overflows are not refused, see io_eval_int_step).
int32_t io_wrap(uint32_t v) { return static_cast<int32_t>(v); }

// Integer power by square-and-multiply (instant for any exponent).
int32_t io_ipow(int32_t base, int32_t exponent) {
    // Unsigned arithmetic, because overflow of signed integers is undefined. For 3**5 the exponent
    // bits are 101: result becomes 3, b runs through 9 to 81, and 3*81 gives 243. A negative
    // exponent would be read as a huge positive one, so the caller handles those itself.
    uint32_t result = 1;
    uint32_t b = static_cast<uint32_t>(base);
    uint32_t e = static_cast<uint32_t>(exponent);
    while (e != 0) {
        if ((e & 1U) != 0) result *= b;
        b *= b;
        e >>= 1;
    }
    return io_wrap(result);
}

// True when base ** exponent (exponent >= 0) is within the 32-bit range.
bool io_ipow_fits(int32_t base, int32_t exponent) {
    // r is within 32 bits before each multiplication, so the 64-bit product cannot overflow. Bases
    // 0, 1 and -1 leave the loop at the first step, and any other base passes the range within 32
    // steps, so a huge exponent costs nothing. (-2)**31 just fits, 2**31 does not.
    int64_t r = 1;
    for (int32_t e = 0; e < exponent; ++e) {
        r *= base;
        if (r < INT32_MIN || r > INT32_MAX) return false;
        if (r == 0 || r == 1) return true;  // stays there
        if (r == -1) return true;           // alternates between -1 and 1
    }
    return true;
}

// Real to an integer power by repeated squaring and multiplying.
float io_rpowi(float base, int32_t exponent) {
    // Negated as unsigned, since the most negative integer has no positive counterpart in 32 bits.
    // The power is built from the magnitude and inverted at the end: 2.0**-3 is 1/8 = 0.125.
    uint32_t e = exponent < 0 ? 0U - static_cast<uint32_t>(exponent) : static_cast<uint32_t>(exponent);
    float result = 1.0F;
    float b = base;
    while (e != 0) {
        if ((e & 1U) != 0) result *= b;
        b *= b;
        e >>= 1;
    }
    return exponent < 0 ? 1.0F / result : result;
}

// op is one of the one-character codes produced by IO_EVAL_SYNTAX. Texts are compared through it
// too, as a three-way result against 0.
template <typename T>
bool io_compare(char op, T a, T b) {
    switch (op) {
        case '}': return a >= b;
        case '{': return a <= b;
        case '>': return a > b;
        case '<': return a < b;
        case '=': return a == b;
        default: return a != b;  // '~'
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Operand slots and reports
// ---------------------------------------------------------------------------

std::string_view io_eval_text(int32_t n) {
    // The view points into the string table. Freeing any slot can move the texts, so finish with
    // the view, or copy it, before calling io_eval_free_slot.
    int32_t k = E.SLOTS[n - 1];
    if (k < 1) return {};
    return E.STRINGS[k - 1].view().substr(0, static_cast<size_t>(E.LENGTHS[k - 1]));
}

// Appends the text to the packed string table and ties it to operand n, whose slot should be 0
// beforehand because an earlier text would not be released. Text beyond IO_EVAL_STRING_LENGTH is
// cut. With the table full, error becomes 2 and the operand keeps its old slot.
void io_eval_set_string(int32_t n, std::string_view value, int32_t& error) {
    if (E.NUM_STRINGS >= IO_EVAL_MAX_STRINGS) {
        io_eval_say("WARNING: More than 20 character operands in the expression");
        error = 2;
        return;
    }
    int32_t k = ++E.NUM_STRINGS;
    int32_t len = std::min<int32_t>(static_cast<int32_t>(value.size()), IO_EVAL_STRING_LENGTH);
    E.STRINGS[k - 1] = value.substr(0, static_cast<size_t>(len));
    E.LENGTHS[k - 1] = len;
    E.SLOTS[n - 1] = k;
}

// Releases the text of operand n and closes the gap, so that the used slots stay 1 to NUM_STRINGS.
// With operands holding slots 1, 2 and 3, freeing the second moves text 3 to slot 2 and lowers the
// third operand's slot to 2. It does nothing for an operand without text, so callers need not
// check the type.
void io_eval_free_slot(int32_t n) {
    int32_t k = E.SLOTS[n - 1];
    if (k < 1) return;
    for (int32_t j = k; j < E.NUM_STRINGS; ++j) {
        E.STRINGS[j - 1] = E.STRINGS[j];
        E.LENGTHS[j - 1] = E.LENGTHS[j];
    }
    --E.NUM_STRINGS;
    E.SLOTS[n - 1] = 0;
    for (int32_t m = 1; m <= E.NUM_OPERANDS; ++m)
        if (E.SLOTS[m - 1] > k) --E.SLOTS[m - 1];
}

// The choice holds for later evaluations too; IO_EVALUATE does not reset it.
void IO_SET_EVALOVERFLOW(bool refuse) { io_eval_refuse_overflow = refuse; }

// Keeps its answer until the next evaluation starts, so it can be asked after IO_EVALUATE has
// returned an error.
bool IO_INQ_EVALOVERFLOW() { return io_eval_overflowed; }

// Silences the texts only; error codes are set just the same.
void IO_SET_EVALQUIET(bool quiet) { io_eval_quiet = quiet; }

bool IO_INQ_EVALQUIET() { return io_eval_quiet; }

// Every integer result that may leave the range passes through here, computed exactly in 64 bits
// by the caller. 2147483647+1 arrives as 2147483648: with refusal on, it is reported, error
// becomes 2 and result stays untouched; with refusal off, it wraps to -2147483648. `step` is only
// the wording for the report.
bool io_eval_int_step(int64_t exact, std::string_view step, int32_t& result, int32_t& error) {
    if (io_eval_refuse_overflow && (exact < INT32_MIN || exact > INT32_MAX)) {
        io_eval_say("WARNING: Integer overflow: " + std::string(step) + " = " + std::to_string(exact));
        io_eval_say("         leaves the integer range -2147483648 to 2147483647");
        io_eval_overflowed = true;
        error = 2;
        return false;
    }
    result = io_wrap(static_cast<uint32_t>(static_cast<uint64_t>(exact)));
    return true;
}

// Truncates towards zero. The lower bound is the next float below -2147483648, so that value
// itself still converts. The test is written as a negated "inside" because comparisons with NaN
// are false, which sends NaN to the fallback as well.
int32_t io_eval_real_to_int(float x) {
    // Beyond the integer range (and NaN) the machine's "integer indefinite".
    if (!(x > -2147483904.0F && x < 2147483648.0F)) return INT32_MIN;
    return static_cast<int32_t>(x);
}

// Reports the message with the type and value of operand n and sets error to 2, leaving the
// operand as it is. Code 2 ends the work at once, unlike the 4 that IO_EVAL_TOKEN gives for a
// token it cannot convert.
void IO_EVAL_ERROR(int32_t n, std::string_view message, int32_t& error) {
    io_eval_say("WARNING:");
    io_eval_say("         " + std::string(message));
    char line[64];
    switch (E.TYPES[n - 1]) {
        case 'i':
            io_eval_say("         Operand type is INTEGER");
            std::snprintf(line, sizeof line, "         Operand value = %14d", E.INTEGERS[n - 1]);
            io_eval_say(line);
            break;
        case 'r':
            io_eval_say("         Operand type is REAL");
            std::snprintf(line, sizeof line, "         Operand value = %14s", IO_RTOC(E.REALS[n - 1]).c_str());
            io_eval_say(line);
            break;
        case 'l':
            io_eval_say("         Operand type is LOGICAL");
            io_eval_say(E.LOGICALS[n - 1] ? "         Operand value = .TRUE." : "         Operand value = .FALSE.");
            break;
        case 's':
        case 'u':
            io_eval_say(E.TYPES[n - 1] == 's' ? "         Operand type is CHARACTER" : "         Operand type is UNKNOWN");
            io_eval_say("         Operand value = ");
            io_eval_say(io_eval_text(n));
            break;
        default: io_eval_say("         Operand type is incorrectly defined"); break;
    }
    error = 2;
}

// ---------------------------------------------------------------------------
// Conversions (in place; a converted text operand gives up its slot)
// ---------------------------------------------------------------------------

namespace {

// The status is a local one, so text that is no number shows up only as a false return and never
// disturbs the caller's status.
bool io_eval_text_int(int32_t n, int32_t& value) {
    int32_t st = ST_GOOD_STATUS;
    bool valid = false;
    IO_TOKTI(io_eval_text(n), valid, value, st);
    return valid && st == ST_GOOD_STATUS;
}

bool io_eval_text_real(int32_t n, float& value) {
    int32_t st = ST_GOOD_STATUS;
    bool valid = false;
    IO_TOKTR(io_eval_text(n), valid, value, st);
    return valid && st == ST_GOOD_STATUS;
}

}  // namespace

// Makes operand n an integer or reports an error. Only 'u' text is converted: a quoted '5' has
// type 's' and is refused, and a real is refused rather than truncated. The number is read before
// the slot is freed, since freeing may move the text.
void IO_EVAL_INTEGER(int32_t n, int32_t& error) {
    char t = E.TYPES[n - 1];
    int32_t v = 0;
    if (t == 'i') return;
    if (t == 'u' && io_eval_text_int(n, v)) {
        io_eval_free_slot(n);
        E.TYPES[n - 1] = 'i';
        E.INTEGERS[n - 1] = v;
        return;
    }
    IO_EVAL_ERROR(n, "Operand not an INTEGER", error);
}

// Integers are widened, with rounding above 2**24: 16777217 becomes 16777216.0. They hold no slot,
// so only the 'u' branch has one to free.
void IO_EVAL_REAL(int32_t n, int32_t& error) {
    char t = E.TYPES[n - 1];
    float v = 0.0F;
    if (t == 'r') return;
    if (t == 'i') {
        E.TYPES[n - 1] = 'r';
        E.REALS[n - 1] = static_cast<float>(E.INTEGERS[n - 1]);
        return;
    }
    if (t == 'u' && io_eval_text_real(n, v)) {
        io_eval_free_slot(n);
        E.TYPES[n - 1] = 'r';
        E.REALS[n - 1] = v;
        return;
    }
    IO_EVAL_ERROR(n, "Operand not convertable to REAL", error);
}

// The integer reading is tried before the real one, so text that reads as a whole number stays an
// integer and takes part in integer arithmetic, truncating division included.
void IO_EVAL_INTREAL(int32_t n, int32_t& error) {
    char t = E.TYPES[n - 1];
    if (t == 'i' || t == 'r') return;
    if (t == 'u') {
        int32_t iv = 0;
        float rv = 0.0F;
        if (io_eval_text_int(n, iv)) {
            io_eval_free_slot(n);
            E.TYPES[n - 1] = 'i';
            E.INTEGERS[n - 1] = iv;
            return;
        }
        if (io_eval_text_real(n, rv)) {
            io_eval_free_slot(n);
            E.TYPES[n - 1] = 'r';
            E.REALS[n - 1] = rv;
            return;
        }
    }
    IO_EVAL_ERROR(n, "Operand not convertible to INTEGER nor REAL", error);
}

// Accepts TRUE and FALSE in any case, with or without the points, from 'u' text only. The
// comparison uses an upper-case copy, so it is still usable after the slot has been freed.
void IO_EVAL_LOGICAL(int32_t n, int32_t& error) {
    char t = E.TYPES[n - 1];
    if (t == 'l') return;
    if (t == 'u') {
        std::string_view text = io_eval_text(n);
        std::string up = text_used(IO_UPPER(text.substr(0, std::min<size_t>(text.size(), 10))));
        if (up == ".TRUE." || up == "TRUE" || up == ".FALSE." || up == "FALSE") {
            io_eval_free_slot(n);
            E.TYPES[n - 1] = 'l';
            E.LOGICALS[n - 1] = up == ".TRUE." || up == "TRUE";
            return;
        }
    }
    IO_EVAL_ERROR(n, "Operand not a LOGICAL", error);
}

// ---------------------------------------------------------------------------
// Normalisation and splitting
// ---------------------------------------------------------------------------

void IO_EVAL_SYNTAX(int32_t& length, TextRef text) {
    // A two-character operator between one-character operands already takes four characters, so
    // shorter text holds nothing to rewrite.
    if (length <= 3) return;
    struct Op {
        std::string_view written;
        char code;
        int32_t need;  // characters that must remain
    };
    // Each code must also be in the operator list of IO_EVAL_TOKENS and have a reduction in
    // IO_EVAL_EVAL, or the expression cannot be processed.
    static constexpr Op ops[] = {
        {"**", '^', 2},     {"==", '=', 2},    {"!=", '~', 2},    {"/=", '~', 2},    {">=", '}', 2},
        {"<=", '{', 2},     {"//", '%', 2},    {".NEQV.", ';', 6}, {".AND.", '&', 5}, {".NOT.", '!', 5},
        {".EQV.", '@', 5},  {".EQ.", '=', 4},  {".NE.", '~', 4},  {".GT.", '>', 4},  {".LT.", '<', 4},
        {".GE.", '}', 4},   {".LE.", '{', 4},  {".OR.", '|', 4},
    };
    std::string s(text.sub(1, length));
    // Operators are matched in the upper-case copy, so .and. works like .AND., while s keeps the
    // case of names and quoted text. Both get the same replacements, which keeps their positions
    // aligned.
    std::string up = IO_UPPER(s);
    bool skip = false;
    bool inside = false;
    int32_t len = length;
    for (int32_t i = 1; i <= len; ++i) {
        if (s[static_cast<size_t>(i - 1)] == '\'') {
            IO_EVAL_STRING(len, s, i, skip, inside);
            continue;
        }
        // Quoted text is passed over, so '==' within quotes keeps both characters.
        if (inside) continue;
        int32_t remain = len - i + 1;
        for (const Op& op : ops) {
            if (remain < op.need) continue;
            if (std::string_view(up).substr(static_cast<size_t>(i - 1), op.written.size()) != op.written) continue;
            // In "3**2" the match at i = 2 leaves "3^2" and len drops from 4 to 3. The loop then
            // goes on at i = 3, which is now the "2".
            s.replace(static_cast<size_t>(i - 1), op.written.size(), 1, op.code);
            up.replace(static_cast<size_t>(i - 1), op.written.size(), 1, op.code);
            len -= static_cast<int32_t>(op.written.size()) - 1;
            break;
        }
    }
    // Written back over the old length, so length may take its new value only afterwards.
    text_assign(text.p, length, s);
    length = len;
}

// Tells whether the "-" at position is the sign of an exponent rather than an operator. In
// "1.5E-3" the scan runs back over 5, the point and 1 to the start, so it is. In "SIZE-3" it meets
// the letter Z, and in "X1E-3" the X, so those are subtractions. The caller has to make sure that
// position holds a "-".
bool IO_EVALEXP(int32_t length, std::string_view text, int32_t position) {
    auto at = [&](int32_t p) { return text[static_cast<size_t>(p - 1)]; };
    auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
    auto is_letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (position <= 1 || position >= length) return false;
    char e = at(position - 1);
    if (e != 'D' && e != 'd' && e != 'E' && e != 'e') return false;
    if (!is_digit(at(position + 1))) return false;
    // Digits and points back to the start or a delimiter: a number's
    // exponent. A letter, "_" or "#" first: the letter ends a name.
    for (int32_t j = position - 2; j >= 1; --j) {
        char c = at(j);
        if (is_digit(c) || c == '.') continue;
        return !(is_letter(c) || c == '_' || c == '#');
    }
    return true;
}

// Appends one operand, trying the token as a variable, a quoted text, a logical constant and a
// number, in that order. The token must not be empty. All fields get a value first, in particular
// slot 0, which io_eval_set_string and io_eval_free_slot rely on.
void IO_EVAL_TOKEN(std::string_view token, int32_t& error) {
    int32_t n = ++E.NUM_OPERANDS;
    E.TYPES[n - 1] = 'i';
    E.INTEGERS[n - 1] = 0;
    E.LOGICALS[n - 1] = false;
    E.REALS[n - 1] = 0.0F;
    E.SLOTS[n - 1] = 0;
    int32_t st = ST_GOOD_STATUS;
    if (IO_VAR_NUMBER(token, st) != 0) {
        Text<IO_EVAL_STRING_LENGTH> value;
        int32_t verr = 0;
        int32_t slength = 0;
        char type = ' ';
        IO_INQ_VARIABLE(token, verr, type, E.INTEGERS[n - 1], E.LOGICALS[n - 1], E.REALS[n - 1], slength, value,
                        st);
        E.TYPES[n - 1] = type;
        // The length is limited to the size of the local buffer, so a longer reported length
        // cannot reach past it.
        if (io_eval_is_char(type))
            io_eval_set_string(n, value.view().substr(0, static_cast<size_t>(std::min(slength, value.size()))),
                               error);
        return;
    }
    const std::string up = IO_UPPER(token);
    if (token.front() == '\'') {
        // The size test keeps a single quote from serving as both the opening and the closing one.
        // Two quotes alone give an empty text, which still takes a slot.
        if (token.size() >= 2 && token.back() == '\'') {
            E.TYPES[n - 1] = 's';
            io_eval_set_string(n, token.substr(1, token.size() - 2), error);
            return;
        }
        io_eval_say("WARNING: Problem converting token to a string value:");
        io_eval_say("         " + std::string(token));
        error = 4;
        return;
    }
    // Constants need their points here. A bare TRUE that names no variable contains an E and goes
    // on to the real conversion below.
    if (up == ".TRUE." || up == ".FALSE.") {
        E.TYPES[n - 1] = 'l';
        E.LOGICALS[n - 1] = up == ".TRUE.";
        return;
    }
    bool valid = false;
    // A point or an exponent letter decides for a real: 2. and 1E3 are reals, 2 is an integer.
    if (token.find_first_of(".dDeE") != std::string_view::npos) {
        IO_TOKTR(token, valid, E.REALS[n - 1], st);
        if (valid && st == ST_GOOD_STATUS) {
            E.TYPES[n - 1] = 'r';
            return;
        }
        io_eval_say("WARNING: Problem converting token to a real value:");
    } else {
        IO_TOKTI(token, valid, E.INTEGERS[n - 1], st);
        // The type has been 'i' since the operand was set up.
        if (valid && st == ST_GOOD_STATUS) return;
        io_eval_say("WARNING: Problem converting token to an integer value:");
    }
    io_eval_say("         " + std::string(token));
    error = 4;
}

// Splits the text into pattern and operands: "2*(3+4)" gives the pattern "o*(o+o)" and the
// operands 2, 3 and 4. Each symbol uses up at least one character, so the pattern is never longer
// than the text. A token that fails to convert does not stop the scan, so further bad tokens are
// reported in the same run; error 2 does stop it.
void IO_EVAL_TOKENS(int32_t length, std::string_view text, int32_t& error) {
    // The minus is missing because it may belong to an exponent, which IO_EVALEXP decides.
    static constexpr std::string_view operators = "+*^!~&(){}|<>=/,:;%@";
    bool skip = false;
    bool inside = false;
    int32_t token_start = 1;
    // Handles the token text(a..b) followed by operator `next` (0: none).
    auto token = [&](int32_t a, int32_t b, char next) -> bool {
        // Nothing stands between neighbouring operators, as in ")*", or before a leading sign;
        // only the operator enters the pattern then.
        if (b < a) return true;
        std::string_view tok = text.substr(static_cast<size_t>(a - 1), static_cast<size_t>(b - a + 1));
        // A function name counts as one only directly before "(". Anywhere else, or once the
        // function table is full, the same word is handled as an operand.
        if (next == '(' && tok.size() <= static_cast<size_t>(IO_NAME_LENGTH) &&
            io_eval_is_function(text_used(IO_UPPER(tok))) && E.NUM_FUNCTIONS < IO_EVAL_MAX_FUNCTIONS) {
            E.PATTERN(++E.PATTERN_LENGTH) = 'f';
            E.FUNCTIONS[E.NUM_FUNCTIONS++] = IO_UPPER(tok);
            return true;
        }
        if (E.NUM_OPERANDS >= IO_EVAL_MAX_OPERANDS) {
            io_eval_say("WARNING: More than 100 operands in the expression");
            error = 2;
            return false;
        }
        E.PATTERN(++E.PATTERN_LENGTH) = 'o';
        IO_EVAL_TOKEN(tok, error);
        return error != 2;
    };
    for (int32_t i = 1; i <= length; ++i) {
        char c = text[static_cast<size_t>(i - 1)];
        if (c == '\'') {
            IO_EVAL_STRING(length, text, i, skip, inside);
            continue;
        }
        if (inside) continue;
        bool is_op = operators.find(c) != std::string_view::npos || (c == '-' && !IO_EVALEXP(length, text, i));
        if (!is_op) continue;
        if (!token(token_start, i - 1, c)) return;
        E.PATTERN(++E.PATTERN_LENGTH) = c;
        token_start = i + 1;
    }
    // The last token has no operator after it to trigger its handling.
    token(token_start, length, 0);
}

// ---------------------------------------------------------------------------
// Operations
// ---------------------------------------------------------------------------

void IO_EVAL_ARITHMETIC(char op, int32_t n1, int32_t n2, int32_t& error) {
    // The result replaces operand n1; n2 stays in place until io_eval_binary removes it. Two
    // integers give an integer, any real among them makes the result real.
    IO_EVAL_INTREAL(n1, error);
    if (error != 0) return;
    IO_EVAL_INTREAL(n2, error);
    if (error != 0) return;
    if (E.TYPES[n1 - 1] == 'i' && E.TYPES[n2 - 1] == 'i') {
        int32_t a = E.INTEGERS[n1 - 1];
        int32_t b = E.INTEGERS[n2 - 1];
        int32_t r = 0;
        const std::string ops = std::to_string(a) + std::string(1, op == '^' ? '^' : op) + std::to_string(b);
        switch (op) {
            case '+':
                if (!io_eval_int_step(static_cast<int64_t>(a) + b, ops, r, error)) return;
                break;
            case '-':
                if (!io_eval_int_step(static_cast<int64_t>(a) - b, ops, r, error)) return;
                break;
            case '*':
                if (!io_eval_int_step(static_cast<int64_t>(a) * b, ops, r, error)) return;
                break;
            case '/':
                if (b == 0) {
                    io_eval_say("WARNING: Integer division by zero");
                    error = 2;
                    return;
                }
                // Division truncates towards zero: 7/2 is 3 and -7/2 is -3. Done in 64 bits,
                // -2147483648/-1 gives 2147483648 and is treated as an overflow like any other,
                // where a 32-bit division would be undefined.
                if (!io_eval_int_step(static_cast<int64_t>(a) / b, ops, r, error)) return;
                break;
            default:  // '^'
                if (b >= 0) {
                    r = io_ipow(a, b);
                    // A power can exceed even 64 bits, so its fit is tested separately. INT32_MAX
                    // + 1 is passed merely as a value outside the range, which makes
                    // io_eval_int_step write the report and set the error.
                    if (io_eval_refuse_overflow && !io_ipow_fits(a, b)) {
                        io_eval_int_step(static_cast<int64_t>(INT32_MAX) + 1, std::to_string(a) + "**" +
                                         std::to_string(b), r, error);
                        return;
                    }
                } else if (a == 0) {
                    io_eval_say("WARNING: Zero raised to a negative integer power");
                    error = 2;
                    return;
                } else {
                    // The inverse of an integer power, truncated: 2**-1 is 0, (-1)**-3 is -1 and
                    // (-1)**-2 is 1. Only the bases 1 and -1 give anything but 0.
                    r = a == 1 ? 1 : (a == -1 ? ((b & 1) != 0 ? -1 : 1) : 0);
                }
                break;
        }
        E.INTEGERS[n1 - 1] = r;
        return;
    }
    bool ai = E.TYPES[n1 - 1] == 'i';
    bool bi = E.TYPES[n2 - 1] == 'i';
    // The integer of a mixed pair is widened for this operation, so 1/2.0 is 0.5. A real division
    // by zero raises no error here.
    float a = ai ? static_cast<float>(E.INTEGERS[n1 - 1]) : E.REALS[n1 - 1];
    float b = bi ? static_cast<float>(E.INTEGERS[n2 - 1]) : E.REALS[n2 - 1];
    float r = 0.0F;
    switch (op) {
        case '+': r = a + b; break;
        case '-': r = a - b; break;
        case '*': r = a * b; break;
        case '/': r = a / b; break;
        // A real base with an integer exponent is multiplied out, using the exponent exactly; all
        // other mixtures go through std::pow.
        default: r = (!ai && bi) ? io_rpowi(a, E.INTEGERS[n2 - 1]) : std::pow(a, b); break;
    }
    E.TYPES[n1 - 1] = 'r';
    E.REALS[n1 - 1] = r;
}

// An operand of type 'u' adapts to a number or logical on the other side, and an integer next to a
// real becomes real. Two texts are compared as texts even if both look like numbers, so two 'u'
// values 10 and 9 order as "10" < "9". The logical result replaces operand n1.
void IO_EVAL_RELATIONAL(char op, int32_t n1, int32_t n2, int32_t& error) {
    char t1 = E.TYPES[n1 - 1];
    char t2 = E.TYPES[n2 - 1];
    bool c1 = io_eval_is_char(t1);
    bool c2 = io_eval_is_char(t2);
    if (t1 == 'i' && t2 == 'u') IO_EVAL_INTEGER(n2, error);
    else if (t1 == 'u' && t2 == 'i') IO_EVAL_INTEGER(n1, error);
    else if (t1 == 'r' && (t2 == 'i' || t2 == 'u')) IO_EVAL_REAL(n2, error);
    else if ((t1 == 'i' || t1 == 'u') && t2 == 'r') IO_EVAL_REAL(n1, error);
    else if (t1 == 'l' && t2 == 'u') IO_EVAL_LOGICAL(n2, error);
    else if (t1 == 'u' && t2 == 'l') IO_EVAL_LOGICAL(n1, error);
    else if (!(t1 == t2 && (t1 == 'i' || t1 == 'r' || t1 == 'l')) && !(c1 && c2)) {
        io_eval_say("WARNING: Incompatible operand types for relational comparison");
        error = 2;
    }
    if (error != 0) return;
    // Read again because the conversion may have changed it; from here on one type stands for both
    // operands, except for texts.
    t1 = E.TYPES[n1 - 1];
    bool r = false;
    if (c1 && c2) {
        std::string_view a = io_eval_text(n1);
        std::string_view b = io_eval_text(n2);
        // Byte order, the shorter text padded with blanks.
        int cmp = 0;
        // 'ab' equals 'ab  ', and 'ab' is less than 'abc' because a blank sorts before "c".
        size_t n = std::max(a.size(), b.size());
        for (size_t i = 0; i < n && cmp == 0; ++i) {
            auto ca = static_cast<unsigned char>(i < a.size() ? a[i] : ' ');
            auto cb = static_cast<unsigned char>(i < b.size() ? b[i] : ' ');
            cmp = ca < cb ? -1 : (ca > cb ? 1 : 0);
        }
        r = io_compare(op, cmp, 0);
    } else if (t1 == 'i') {
        r = io_compare(op, E.INTEGERS[n1 - 1], E.INTEGERS[n2 - 1]);
    } else if (t1 == 'r') {
        r = io_compare(op, E.REALS[n1 - 1], E.REALS[n2 - 1]);
    } else {
        if (op != '=' && op != '~') {
            io_eval_say("WARNING: Relational comparison not allowed on LOGICAL variables");
            error = 2;
            return;
        }
        r = io_compare(op, E.LOGICALS[n1 - 1], E.LOGICALS[n2 - 1]);
    }
    // Freed only after the comparison, which reads the text through views. The text of n2 goes
    // later, when io_eval_binary drops that operand.
    io_eval_free_slot(n1);
    E.TYPES[n1 - 1] = 'l';
    E.LOGICALS[n1 - 1] = r;
}

// Both operands are converted before the operator is applied, so one that is no logical is an
// error even where the other would already settle the result.
void IO_EVAL_LOGOP(char op, int32_t n1, int32_t n2, int32_t& error) {
    IO_EVAL_LOGICAL(n1, error);
    if (error != 0) return;
    IO_EVAL_LOGICAL(n2, error);
    if (error != 0) return;
    bool a = E.LOGICALS[n1 - 1];
    bool b = E.LOGICALS[n2 - 1];
    switch (op) {
        case '&': E.LOGICALS[n1 - 1] = a && b; break;
        case '|': E.LOGICALS[n1 - 1] = a || b; break;
        case '@': E.LOGICALS[n1 - 1] = a == b; break;
        default: E.LOGICALS[n1 - 1] = a != b; break;  // ';'
    }
}

// ---------------------------------------------------------------------------
// Reduction
// ---------------------------------------------------------------------------

int32_t IO_EVAL_NUMOP(int32_t position) {
    // Turns a pattern position into an operand number by counting the "o" up to it. At an "o" this
    // is that operand; at an "f" it is the last operand before the call, so the callers add 1 for
    // the first argument. In "o+f(o,o)" position 3 gives 1, and the arguments are operands 2 and
    // 3.
    int32_t n = 0;
    for (int32_t i = 1; i <= position && i <= E.PATTERN_LENGTH; ++i)
        if (E.PATTERN(i) == 'o') ++n;
    return n;
}

// Removes count operands from first on and moves the later ones down: taking 2 and 3 out of four
// makes operand 4 the new 2. The texts are released first, while the old numbering holds, because
// io_eval_free_slot corrects the slots of all operands. The moved slots then still point to the
// right texts.
void IO_EVAL_OPSHRINK(int32_t first, int32_t count) {
    for (int32_t m = first; m < first + count; ++m) io_eval_free_slot(m);
    for (int32_t m = first; m + count <= E.NUM_OPERANDS; ++m) {
        E.TYPES[m - 1] = E.TYPES[m + count - 1];
        E.INTEGERS[m - 1] = E.INTEGERS[m + count - 1];
        E.LOGICALS[m - 1] = E.LOGICALS[m + count - 1];
        E.REALS[m - 1] = E.REALS[m + count - 1];
        E.SLOTS[m - 1] = E.SLOTS[m + count - 1];
    }
    E.NUM_OPERANDS -= count;
}

// Replaces count pattern symbols from position by a single "o": in "o+o*o", position 3 and count 3
// leave "o+o". If the replaced part held more than one "o", IO_EVAL_OPSHRINK must drop the surplus
// operands, or the numbering no longer matches.
void IO_EVAL_COMPACT(int32_t position, int32_t count) {
    E.PATTERN(position) = 'o';
    for (int32_t i = position + 1; i + count - 1 <= E.PATTERN_LENGTH; ++i) E.PATTERN(i) = E.PATTERN(i + count - 1);
    E.PATTERN_LENGTH -= count - 1;
}

// Finds the leftmost call with three or more arguments that are all fully reduced. In "f(o,o,o,o)"
// the count goes from 3 to 4 and the bracket follows, so it matches; "f(o,o,o+o)" has to wait
// until the sum is reduced. Without a match it returns 0 and leaves num_args alone.
int32_t IO_EVAL_MULTIF(int32_t& num_args) {
    std::string_view p = io_eval_pattern();
    size_t from = 0;
    while (true) {
        size_t at = p.find("f(o,o,o", from);
        if (at == std::string_view::npos) return 0;
        size_t j = at + 6;  // the third "o"
        int32_t count = 3;
        while (j + 2 < p.size() && p[j + 1] == ',' && p[j + 2] == 'o') {
            j += 2;
            ++count;
        }
        if (j + 1 < p.size() && p[j + 1] == ')') {
            num_args = count;
            return static_cast<int32_t>(at) + 1;
        }
        from = at + 1;
    }
}

namespace {

// o(o:o) at p: the characters of the first operand from the second to the
// third bound.
void io_eval_substring(int32_t p, int32_t& error) {
    int32_t n1 = IO_EVAL_NUMOP(p);
    if (!io_eval_is_char(E.TYPES[n1 - 1])) {
        IO_EVAL_ERROR(n1, "Operand not a character string", error);
        return;
    }
    // Bounds are 1-based and inclusive: 'ABCDE'(2:4) gives BCD. An empty range such as (3:2) is
    // refused.
    for (int32_t n : {n1 + 1, n1 + 2}) {
        IO_EVAL_INTEGER(n, error);
        if (error != 0) {
            io_eval_say("         Character sub-string problem");
            return;
        }
    }
    int32_t a = E.INTEGERS[n1];
    int32_t b = E.INTEGERS[n1 + 1];
    // Fetched only now because converting the bounds may free slots and move the texts.
    std::string_view text = io_eval_text(n1);
    if (a < 1 || b < a || b > static_cast<int32_t>(text.size())) {
        char line[96];
        std::snprintf(line, sizeof line, "WARNING: Sub-string (%d:%d) outside the text of length %d", a, b,
                      static_cast<int32_t>(text.size()));
        io_eval_say(line);
        io_eval_say("         Character sub-string problem");
        error = 2;
        return;
    }
    std::string part(text.substr(static_cast<size_t>(a - 1), static_cast<size_t>(b - a + 1)));
    int32_t k = E.SLOTS[n1 - 1];
    E.STRINGS[k - 1] = part;
    E.LENGTHS[k - 1] = b - a + 1;
    E.TYPES[n1 - 1] = 's';
    IO_EVAL_OPSHRINK(n1 + 1, 2);
    IO_EVAL_COMPACT(p, 6);
}

// Both operands must be text already; numbers are not turned into characters. The result is 's',
// so it is never read as a number afterwards, even if it was joined from 'u' texts.
void io_eval_concatenate(int32_t p, int32_t& error) {
    int32_t n1 = IO_EVAL_NUMOP(p);
    for (int32_t n : {n1, n1 + 1}) {
        if (!io_eval_is_char(E.TYPES[n - 1])) {
            IO_EVAL_ERROR(n, "Operand not a CHARACTER string", error);
            io_eval_say("         Problem with character string concatenation (//)");
            return;
        }
    }
    // Longer results are cut at the capacity of a character value.
    std::string joined(io_eval_text(n1));
    joined += io_eval_text(n1 + 1);
    if (joined.size() > static_cast<size_t>(IO_EVAL_STRING_LENGTH)) joined.resize(IO_EVAL_STRING_LENGTH);
    int32_t k = E.SLOTS[n1 - 1];
    E.STRINGS[k - 1] = joined;
    E.LENGTHS[k - 1] = static_cast<int32_t>(joined.size());
    E.TYPES[n1 - 1] = 's';
    IO_EVAL_OPSHRINK(n1 + 1, 1);
    IO_EVAL_COMPACT(p, 3);
}

// Reduces the first of `operators` ("o+o" and the like, in their order of
// precedence) that the pattern holds: its operator applied by `apply` to
// the two operands, the result left in the first. False when none is there.
template <size_t N>
bool io_eval_binary(const std::string_view (&operators)[N], void (*apply)(char, int32_t, int32_t, int32_t&),
                    int32_t& error) {
    // The list order decides first, then the leftmost place. In 10-2+3 the sum comes first, giving
    // 10-5 = 5, and 2**3**2 is (2**3)**2 = 64.
    for (std::string_view sub : operators) {
        const int32_t p = io_eval_find(sub);
        if (p == 0) continue;
        const int32_t n1 = IO_EVAL_NUMOP(p);
        apply(sub[1], n1, n1 + 1, error);
        if (error == 0) {
            IO_EVAL_OPSHRINK(n1 + 1, 1);
            IO_EVAL_COMPACT(p, 3);
        }
        // True on failure as well: the operator was found, and the error ends the caller's loop.
        return true;
    }
    return false;
}

}  // namespace

// Each pass makes one reduction and starts again from the top, since a result can complete a
// higher-ranked sub-pattern, such as a bracket around a finished sum. Every branch has to shorten
// the pattern or set error, otherwise the loop would not end.
void IO_EVAL_EVAL(int32_t& error) {
    static constexpr std::string_view arithmetic[] = {"o^o", "o*o", "o/o", "o+o", "o-o"};
    static constexpr std::string_view relational[] = {"o}o", "o{o", "o>o", "o<o", "o=o", "o~o"};
    static constexpr std::string_view logical[] = {"o&o", "o|o", "o@o", "o;o"};
    while (E.PATTERN_LENGTH >= 2 && error == 0) {
        int32_t p = 0;
        int32_t nargs = 0;
        if ((p = io_eval_find("o(o:o)")) != 0) {
            io_eval_substring(p, error);
            continue;
        }
        if ((p = IO_EVAL_MULTIF(nargs)) != 0) {
            IO_EVAL_MFUN(p, IO_EVAL_NUMOP(p) + 1, nargs, error);
            continue;
        }
        if ((p = io_eval_find("f(o)")) != 0) {
            IO_EVAL_1FUN(p, IO_EVAL_NUMOP(p) + 1, error);
            continue;
        }
        if ((p = io_eval_find("f(o,o)")) != 0) {
            IO_EVAL_2FUN(p, IO_EVAL_NUMOP(p) + 1, error);
            continue;
        }
        // Must come after the sub-string and function patterns, which would otherwise lose their
        // brackets. The single operand stays the same, so only the pattern changes.
        if ((p = io_eval_find("(o)")) != 0) {
            IO_EVAL_COMPACT(p, 3);
            continue;
        }
        if (io_eval_binary(arithmetic, &IO_EVAL_ARITHMETIC, error)) continue;
        // Any "o-o" has been reduced by now, so this minus is a sign. In "2*-3" the pattern "o*-o"
        // holds no product until the sign is absorbed; then it becomes "o*o" and gives -6.
        if ((p = io_eval_find("-o")) != 0) {
            int32_t n = IO_EVAL_NUMOP(p + 1);
            IO_EVAL_INTREAL(n, error);
            if (error == 0) {
                if (E.TYPES[n - 1] == 'i') {
                    const int32_t a = E.INTEGERS[n - 1];
                    if (!io_eval_int_step(-static_cast<int64_t>(a), "-(" + std::to_string(a) + ")",
                                          E.INTEGERS[n - 1], error))
                        return;
                } else
                    E.REALS[n - 1] = -E.REALS[n - 1];
                IO_EVAL_COMPACT(p, 2);
            }
            continue;
        }
        // Joined before comparisons, so 'A'//'B'=='AB' compares the whole text.
        if ((p = io_eval_find("o%o")) != 0) {
            io_eval_concatenate(p, error);
            continue;
        }
        if (io_eval_binary(relational, &IO_EVAL_RELATIONAL, error)) continue;
        // Ranks between comparisons and the other logical operators: .NOT. 1==2 negates the
        // comparison, while .NOT. a .AND. b negates only a.
        if ((p = io_eval_find("!o")) != 0) {
            int32_t n = IO_EVAL_NUMOP(p + 1);
            IO_EVAL_LOGICAL(n, error);
            if (error == 0) {
                E.LOGICALS[n - 1] = !E.LOGICALS[n - 1];
                IO_EVAL_COMPACT(p, 2);
            }
            continue;
        }
        if (io_eval_binary(logical, &IO_EVAL_LOGOP, error)) continue;
        io_eval_say(io_eval_find("oo") != 0 ? "WARNING: Syntax error: Missing operator"
                                            : "WARNING: Could not fully process statement");
        error = 2;
    }
}

// ---------------------------------------------------------------------------
// IO_EVALUATE
// ---------------------------------------------------------------------------

void IO_EVALUATE(bool /*flag*/, int32_t& length, TextRef expression, int32_t& error, char& type, int32_t& ivalue,
                 bool& lvalue, float& rvalue, int32_t& slength, TextRef svalue, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine IO_EVALUATE V0.7 ";
    // On this return not even error is set, so the caller has to look at status.
    if (st_bad_entry(status, ID)) return;
    error = 0;
    io_eval_overflowed = false;
    int32_t len = std::clamp(length, 0, expression.size());
    if (len > IO_EVAL_MAX_LENGTH) {
        io_eval_say("WARNING: Expression longer than 2000 characters");
        error = 2;
        return;
    }
    // Resetting the counts is enough to clear the previous evaluation, since entries beyond them
    // are not in use.
    E.NUM_OPERANDS = 0;
    E.NUM_STRINGS = 0;
    E.NUM_FUNCTIONS = 0;
    E.PATTERN_LENGTH = 0;
    // This works on the caller's own text: "2**3" with length 4 comes back as "2^3" with length 3.
    IO_EVAL_SYNTAX(len, expression);
    length = len;
    IO_EVAL_TOKENS(len, expression.sub(1, len), error);
    if (error != 0) return;
    IO_EVAL_EVAL(error);
    if (error != 0) return;
    // An empty expression or a lone bracket leaves no single operand.
    if (E.PATTERN_LENGTH != 1 || E.PATTERN(1) != 'o' || E.NUM_OPERANDS != 1) {
        io_eval_say("WARNING: Could not fully process statement");
        error = 2;
        return;
    }
    // Only the output matching the type is written, and type itself comes last, so after an error
    // the caller's type is unchanged.
    char t = E.TYPES[0];
    switch (t) {
        case 'i': ivalue = E.INTEGERS[0]; break;
        case 'l': lvalue = E.LOGICALS[0]; break;
        case 'r': rvalue = E.REALS[0]; break;
        case 's':
        case 'u':
            slength = E.LENGTHS[E.SLOTS[0] - 1];
            svalue = io_eval_text(1);
            break;
        default:
            // A variable whose text was lost has no value to give.
            IO_EVAL_ERROR(1, "Operand has no value", error);
            return;
    }
    type = t;
}
