// answer_box: the answer language, the graphics kernel and a widget in a
// program of one's own. Evaluates EXPRESSION (default 6*7) as the prompts of
// kel_cut evaluate an answer, draws the result in the window and in a
// PostScript copy at the same time, and shows it in a message box over the
// lower part of the page, which O.K., Return or Escape closes.
//   answer_box [EXPRESSION [COPY]]      (COPY: answer_box.ps by default)
#include <cstdio>
#include <string>

#include "gs/gs.h"
#include "io/io.h"
#include "lg/lg.h"

namespace {

// The value of an expression as text, or "" with the evaluator's warning
// written to the console when it is not one.
std::string evaluate(const std::string& expression, int32_t& status) {
    Text<IO_EVAL_MAX_LENGTH> text(expression);
    int32_t length = SLEN(text), error = 0, ivalue = 0, slength = 0;
    char type = ' ';
    bool lvalue = false;
    float rvalue = 0.0f;
    Text<IO_EVAL_STRING_LENGTH> svalue;
    IO_EVALUATE(false, length, text, error, type, ivalue, lvalue, rvalue, slength, svalue, status);
    if (error != 0) return "";
    switch (type) {
    case 'i': return std::to_string(ivalue);
    case 'l': return lvalue ? ".TRUE." : ".FALSE.";
    case 'r': {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(rvalue));
        return buffer;
    }
    default: return svalue.str();
    }
}

// A red triangle and the answer in blue, in page coordinates of the window's
// upper part; every active workstation draws it.
void draw_answer(const std::string& line, int32_t& status) {
    int32_t red = 0, blue = 0;
    LG_BESTCOLOUR(1.0f, 0.0f, 0.0f, red, status);
    LG_BESTCOLOUR(0.0f, 0.0f, 1.0f, blue, status);
    const float x[] = {0.1f, 0.6f, 0.35f}, y[] = {0.45f, 0.45f, 0.75f};
    LG_FILLCOLOUR(red, status);
    LG_FILLAREA(3, x, y, status);
    LG_TEXTCOLOUR(blue, status);
    LG_TEXTHEIGHT(0.04f, status);
    LG_TEXT(0.1f, 0.85f, line, status);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string expression = argc > 1 ? argv[1] : "6*7";
    const std::string copy = argc > 2 ? argv[2] : "answer_box.ps";
    int32_t status = ST_GOOD_STATUS;
    ST_DEF_SYSTEM(status);
    const std::string value = evaluate(expression, status);
    if (value.empty()) {
        std::fprintf(stderr, "answer_box: %s is not an expression\n", expression.c_str());
        return 2;
    }
    const std::string line = expression + " = " + value;
    IO_WRITE(line, status);

    GS_OPEN_GRAPHICS(status);  // the kernel, and the window as workstation 1
    GS_OPEN_PS(copy, status);  // the copy as workstation 2, made active beside it
    LG_ACTIVATE_WK(GS_PS_WK, status);
    draw_answer(line, status);
    LG_UPDATE(GS_WINDOW_WK, false, status);
    LG_UPDATE(GS_PS_WK, false, status);  // the copy's page ends
    LG_DEACTIVATE_WK(GS_PS_WK, status);
    GS_CLOSE_PS(status);                 // and the file, which it names on the console

    Text<60> lines[2] = {Text<60>("The answer is"), Text<60>(line)};
    GS_SET_MESSAGE(0.0f, 0.0f, LG_SHORT_SIDE, 0.3f, status);
    GS_MESSAGE(2, 2, TextArray(lines), status);
    GS_CLOSE_GRAPHICS(status);
    ST_OUT(status);
    return status == ST_GOOD_STATUS ? 0 : 1;
}
