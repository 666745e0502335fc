// The prompt-answer language: terminal line input, statement translation of
// answers (comments, continuation, quotes, assignments, substitution), the
// command line, the variable store and the expression evaluator.
#pragma once

#include <cstdint>
#include <string_view>

#include "records.h"
#include "text.h"

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

constexpr int32_t IO_LINE_LENGTH = 132;        // one terminal line
constexpr int32_t IO_STATEMENT_LENGTH = 2000;  // one joined statement
constexpr int32_t IO_STATEMENT_LINES = 20;     // lines of one statement
constexpr int32_t IO_NAME_LENGTH = 32;         // stored variable names

// Evaluator capacities.
constexpr int32_t IO_EVAL_MAX_OPERANDS = 100;
constexpr int32_t IO_EVAL_MAX_STRINGS = 20;
constexpr int32_t IO_EVAL_STRING_LENGTH = 256;
constexpr int32_t IO_EVAL_MAX_LENGTH = 2000;
constexpr int32_t IO_EVAL_MAX_FUNCTIONS = 1000;

// Status codes of this group (added to IO_BASE).
constexpr int32_t IO_ST_BAD_MAXIMUM = 1;       // an array size argument below 1
constexpr int32_t IO_ST_BAD_STRING = 5;        // a string number out of range

// ---------------------------------------------------------------------------
// Line input
// ---------------------------------------------------------------------------

// Shows prompt lines 1..num_prompt-1 as lines and the last one before the
// typed line, then makes the typed line (cut to 132) the current input line.
// The escape line "\\" sets ST_USER_ESCAPE, the end of input (Ctrl-D at a
// terminal) ST_NO_ANSWER; both leave the current line unchanged.
void IO_READ(int32_t max_prompt, int32_t num_prompt, TextArray prompt, int32_t& status);
// Returns the unread rest of the current input line (reading one first when
// none is pending) and marks it used; translate passes it through
// IO_TRANSLATE. Passes on ST_USER_ESCAPE and ST_NO_ANSWER from IO_READ.
void IO_INPUT_LINE(bool translate, int32_t max_prompt, int32_t num_prompt, TextArray prompt, int32_t& nchars,
                   TextRef line, int32_t& status);
// Platform layer: writes `prompt` without a line end and reads one line of
// standard input into `line` (cut to its length, the rest of the line is
// skipped). nchars: characters stored. Returns 0, or -1 at end of input.
int32_t IO_READC(const char* prompt, int32_t& nchars, TextRef line);

// ---------------------------------------------------------------------------
// Statement translation
// ---------------------------------------------------------------------------

// Translates an answer in place: joins continuation lines, drops comments,
// carries out an assignment (status ST_NO_ANSWER on success) or replaces a
// quoted text or a variable name by its value. nchars: length of the result
// in line. result: 0 assignment or substitution done, 1 no variable, 2 no
// valid assignment, otherwise the store's or the evaluator's error.
// Passes on a failing status of a continuation read (ST_USER_ESCAPE).
void IO_TRANSLATE(int32_t& nchars, TextRef line, int32_t& result, int32_t& status);
// Joins `line` and its continuation lines ("&" at the end, read with the
// prompt "Continuation: " at the terminal, or by the reader set with
// IO_SET_CONTINUATION) into one statement without comments, at most 20
// lines. Passes on a failing continuation read; at the end of input
// (ST_NO_ANSWER) the statement is empty: the answer is cancelled.
void IO_STATEMENT(std::string_view line, int32_t& statement_length, TextRef statement, int32_t& status);

// Reads one continuation line in place of the terminal: `prompt` is the
// question ("Continuation: "), `statement` the lines joined so far (their
// "&" and comments taken off). Gives the line in `line` and its length in
// nchars; ST_NO_ANSWER cancels the whole statement, as the end of input
// does at a terminal.
using IoContinuationRead = void (*)(std::string_view prompt, std::string_view statement, int32_t& nchars,
                                    TextRef line, int32_t& status);
struct IoDbContinuation {
    IoContinuationRead READ;  // null: continuation lines come from the terminal
};
extern IoDbContinuation IO_DB_CONTINUATION;
// Sets (or with null clears) the reader of continuation lines. A window
// program sets it while its prompts translate an answer, so that the
// continuation is asked where the answer was typed.
void IO_SET_CONTINUATION(IoContinuationRead read, int32_t& status);
// Carries out an assignment or a substitution on the statement (nchars its
// length, updated). Sets ST_NO_ANSWER after a successful assignment.
void IO_TR_PARSE(int32_t& nchars, TextRef statement, int32_t& result, int32_t& status);

// ---------------------------------------------------------------------------
// Command line
// ---------------------------------------------------------------------------

// Program name and arguments into arguments(1..max_arguments); num_arguments
// counts all of them (program name included) even when not all were stored.
// Status 10001 when max_arguments < 1.
void IO_GETARGS(int32_t max_arguments, int32_t& num_arguments, TextArray arguments, int32_t& status);

// ---------------------------------------------------------------------------
// Variable store
// ---------------------------------------------------------------------------

// Defines or changes the variable `name` (at most 32 characters) of type code
// `type` ("i", "l", "r", otherwise a text of slength characters of svalue).
// error: 0, 1 store full, 2 pool full, 3 fifty texts or a type change (with
// a warning line), 4 a name longer than 32 characters (with a warning).
void IO_SET_VARIABLE(std::string_view name, char type, int32_t ivalue, bool lvalue, float rvalue, int32_t slength,
                     std::string_view svalue, int32_t& error, int32_t& status);
// Type and value of `name`; error 1 when there is no such variable. A text
// value is cut to the length of svalue; slength is its full length.
void IO_INQ_VARIABLE(std::string_view name, int32_t& error, char& type, int32_t& ivalue, bool& lvalue,
                     float& rvalue, int32_t& slength, TextRef svalue, int32_t& status);
// Number of the variable called `name`, 0 if none.
int32_t IO_VAR_NUMBER(std::string_view name, int32_t& status);
// Count of variables, and name, type and value of variable `number`; error 1
// when number is out of range.
void IO_INQ_VARNUM(int32_t number, int32_t& num_variables, int32_t& error, TextRef name, char& type,
                   int32_t& ivalue, bool& lvalue, float& rvalue, int32_t& slength, TextRef svalue,
                   int32_t& status);
// Appends a text to the string pool (compacting it when needed); runs
// whatever the status. error: 0, 2 pool full, 3 fifty texts.
void IO_SET_VARSTR(int32_t slength, std::string_view svalue, int32_t& error, int32_t& status);
// Moves the pool's texts down to close the gaps; runs whatever the status.
void IO_SET_VARCOMPACT(int32_t& status);
// Removes text `string_number` from the string table (its characters become
// a gap); runs whatever the status. Status 10005 when out of range.
void IO_VARKILLSTR(int32_t string_number, int32_t& status);
// Advances the quote state at the apostrophe at `position` of text (used
// length `length`): opening, first or second of a doubled pair, or closing.
void IO_EVAL_STRING(int32_t length, std::string_view text, int32_t position, bool& skip, bool& inside);
// When text(1) and text(nchars) are apostrophes, replaces the text by what
// lies between them, each doubled apostrophe becoming one; nchars updated.
void IO_QUOTEDSTRING(int32_t& nchars, TextRef text, int32_t& status);
// True when variables of this type code own a text in the pool.
bool io_var_owns_string(char type);

// ---------------------------------------------------------------------------
// Expression evaluator
// ---------------------------------------------------------------------------

// Evaluates expression (used length `length`, no blanks outside quotes).
// expression and length are rewritten by the normalisation. error: 0 and the
// value of the result's type set; 2 a failed operation or syntax; 4 a token
// that is neither a variable nor a constant. Warnings go to the console;
// the status is not changed. flag is accepted and not used.
void IO_EVALUATE(bool flag, int32_t& length, TextRef expression, int32_t& error, char& type, int32_t& ivalue,
                 bool& lvalue, float& rvalue, int32_t& slength, TextRef svalue, int32_t& status);
// Integer arithmetic of the evaluator: wrapping round as two's complement
// hardware does (the default), or refusing any step whose exact result
// leaves -2147483648 to 2147483647 (error 2, a warning naming the step).
void IO_SET_EVALOVERFLOW(bool refuse);
// True when the last evaluation was refused because a step left the range.
bool IO_INQ_EVALOVERFLOW();
// Quiet evaluations write no warnings (a trial, such as of an answer still
// being typed); their errors are reported as ever. Off by default.
void IO_SET_EVALQUIET(bool quiet);
bool IO_INQ_EVALQUIET();

// Working tables of one evaluation (rebuilt by every IO_EVALUATE call).
// Operand k is [k-1]; character operands refer to a string slot (1-based).
struct IoDbEval {
    int32_t NUM_OPERANDS;
    char TYPES[IO_EVAL_MAX_OPERANDS];
    int32_t INTEGERS[IO_EVAL_MAX_OPERANDS];
    bool LOGICALS[IO_EVAL_MAX_OPERANDS];
    float REALS[IO_EVAL_MAX_OPERANDS];
    int32_t SLOTS[IO_EVAL_MAX_OPERANDS];
    int32_t NUM_STRINGS;
    Text<IO_EVAL_STRING_LENGTH> STRINGS[IO_EVAL_MAX_STRINGS];
    int32_t LENGTHS[IO_EVAL_MAX_STRINGS];
    int32_t NUM_FUNCTIONS;
    Text<IO_NAME_LENGTH> FUNCTIONS[IO_EVAL_MAX_FUNCTIONS];
    int32_t PATTERN_LENGTH;
    Text<IO_EVAL_MAX_LENGTH> PATTERN;
};
extern IoDbEval IO_DB_EVAL;

// Evaluator steps (internal; error as for IO_EVALUATE).
// Replaces multi-character operators by their one-character codes.
void IO_EVAL_SYNTAX(int32_t& length, TextRef text);
// Splits the normalised text into the pattern, operands and function list.
void IO_EVAL_TOKENS(int32_t length, std::string_view text, int32_t& error);
// Converts one token into a new operand.
void IO_EVAL_TOKEN(std::string_view token, int32_t& error);
// True when the minus sign at `position` is the sign of a real's exponent.
bool IO_EVALEXP(int32_t length, std::string_view text, int32_t position);
// Reduces the pattern to one operand.
void IO_EVAL_EVAL(int32_t& error);
// Position of the leftmost f(o,o,o...o) and its argument count; 0 if none.
int32_t IO_EVAL_MULTIF(int32_t& num_args);
// Number of operands at pattern positions 1..position.
int32_t IO_EVAL_NUMOP(int32_t position);
// Removes `count` operands from operand `first` on, freeing their slots.
void IO_EVAL_OPSHRINK(int32_t first, int32_t count);
// Replaces `count` pattern characters from `position` on by one "o".
void IO_EVAL_COMPACT(int32_t position, int32_t count);
// Operations on operands n1 and n2 (op: the operator code); result in n1.
void IO_EVAL_ARITHMETIC(char op, int32_t n1, int32_t n2, int32_t& error);
void IO_EVAL_RELATIONAL(char op, int32_t n1, int32_t n2, int32_t& error);
void IO_EVAL_LOGOP(char op, int32_t n1, int32_t n2, int32_t& error);
// Conversions of operand n in place; a failure writes the operand report.
void IO_EVAL_INTEGER(int32_t n, int32_t& error);
void IO_EVAL_REAL(int32_t n, int32_t& error);
void IO_EVAL_LOGICAL(int32_t n, int32_t& error);
void IO_EVAL_INTREAL(int32_t n, int32_t& error);
// Writes the operand report for operand n under `message`; error = 2.
void IO_EVAL_ERROR(int32_t n, std::string_view message, int32_t& error);
// Gives operand n a new string slot holding `value` (cut to 256); error 2
// with a warning when all 20 slots are in use.
void io_eval_set_string(int32_t n, std::string_view value, int32_t& error);
// Releases the string slot of operand n (when it has one).
void io_eval_free_slot(int32_t n);
// Text of character operand n.
std::string_view io_eval_text(int32_t n);
// The integer result `exact` of a step (`step` describes it for the
// warning): stored in `result`, wrapped round, unless overflows are refused
// and it leaves the 32-bit range (false, error 2, the warning written).
bool io_eval_int_step(int64_t exact, std::string_view step, int32_t& result, int32_t& error);
// Clamped real to integer conversion (out of range and NaN give -2147483648).
int32_t io_eval_real_to_int(float x);

// Intrinsic functions: the function at pattern position `position` with its
// arguments from operand n on; result in operand n.
void IO_EVAL_1FUN(int32_t position, int32_t n, int32_t& error);
void IO_EVAL_2FUN(int32_t position, int32_t n, int32_t& error);
void IO_EVAL_MFUN(int32_t position, int32_t n, int32_t num_args, int32_t& error);
// Removes the function of the pattern position from the function list.
void IO_EVAL_RFUN(int32_t position);
// True when `name` (upper case) is an intrinsic function.
bool io_eval_is_function(std::string_view name);
