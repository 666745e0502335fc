// Graphical value prompts in the GUI region: a text (GS_INPS, GS_INPC), an
// integer (GS_INPI) and a notice that does not wait (GS_FPROMPT). Answers are
// translated as statements, so a user can define a variable at any prompt.
#include <algorithm>
#include <functional>
#include <string>

#include "gs/gs.h"
#include "gs/fileselection.h"
#include "io/convert.h"
#include "io/lang.h"
#include "lg/lg.h"

GsDbBackdrop GS_DB_BACKDROP = {nullptr, nullptr};

namespace {

// Side of the top-left square of the page that copies a prompt and its
// picture into a PostScript file.
constexpr float COPY_CORNER = 0.05F;
// True while such a copy is made: the question for the file name is a prompt
// itself and must not start another copy.
bool copying = false;

// Data window and viewport both (0, 0)-(1, 1): world coordinates are page coordinates.
void page_transform(int32_t& status) {
    LG_DATAWINDOW(0.0F, 0.0F, 1.0F, 1.0F, status);
    LG_VIEWPORT(0.0F, 0.0F, 1.0F, 1.0F, status);
}

void show_help(int32_t num_help, TextArray help, int32_t& status) {
    // With no help lines there is nothing to show (an empty message box would be an error).
    if (num_help >= 1) GS_MESSAGE(num_help, num_help, help, status);
}

// An answer that is no whole number but an expression with an operator or a
// bracket ("2*CD", "(DVD+1)/2") is evaluated; an integer result is taken.
// Blanks are separators, as in assignments. Plain words are left alone, so
// a mistyped answer gets the conversion warning and no evaluator messages.
// `overflow`: the evaluator refused a step beyond the integer range.
void integer_expression(std::string_view answer, bool& valid, int32_t& number, bool& overflow, int32_t& status) {
    const std::string_view used = answer.substr(0, static_cast<size_t>(SLEN(answer)));
    if (used.find_first_of("+-*/()") == std::string_view::npos) return;
    Text<IO_EVAL_MAX_LENGTH> expression;
    std::string compact;
    for (char c : used)
        if (c != ' ' && c != '\t') compact += c;
    expression = compact;
    int32_t length = static_cast<int32_t>(compact.size());
    int32_t error = 0;
    char type = ' ';
    int32_t ivalue = 0;
    bool lvalue = false;
    float rvalue = 0.0F;
    int32_t slength = 0;
    Text<256> svalue;
    IO_EVALUATE(false, length, expression, error, type, ivalue, lvalue, rvalue, slength, svalue, status);
    overflow = error != 0 && IO_INQ_EVALOVERFLOW();
    if (status != ST_GOOD_STATUS || error != 0 || type != 'i') return;
    valid = true;
    number = ivalue;
}

constexpr int32_t CHOICE_CANCEL = 1;
constexpr int32_t CHOICE_HELP = 2;
constexpr int32_t CHOICE_OK = 3;

}  // namespace

void gs_split_question(std::string_view prompt, std::string_view& line1, std::string_view& line2, int32_t& chars) {
    const int32_t len = SLEN(prompt);
    chars = len;
    line1 = prompt.substr(0, static_cast<size_t>(len));
    line2 = {};
    if (len <= 50) return;
    int32_t b = 0;
    for (int32_t i = 40; i <= len; ++i) {
        if (prompt[static_cast<size_t>(i - 1)] == ' ') {
            b = i;
            break;
        }
    }
    if (b > 0 && b < len - 1) {
        line1 = prompt.substr(0, static_cast<size_t>(b - 1));
        line2 = prompt.substr(static_cast<size_t>(b), static_cast<size_t>(len - b));
        chars = std::max(len - b, b - 1);
    }
}

void GS_SET_BACKDROP(GsBackdropDraw draw, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine GS_SET_BACKDROP V1.0 ";
    if (st_bad_entry(status, ID)) return;
    GS_DB_BACKDROP.DRAW = draw;
}

void GS_SET_FIELD_WATCH(GsFieldWatch watch, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine GS_SET_FIELD_WATCH V1.0 ";
    if (st_bad_entry(status, ID)) return;
    GS_DB_BACKDROP.WATCH = watch;
}

namespace {

// True for a click in the copy corner while a picture is kept above the prompt.
bool in_copy_corner(float x, float y, int32_t& status) {
    if (GS_DB_BACKDROP.DRAW == nullptr || copying) return false;
    float xmax = 0.0F;
    float ymax = 0.0F;
    LG_INQ_MAXPC(GS_WINDOW_WK, xmax, ymax, status);
    return x < COPY_CORNER && y > ymax - COPY_CORNER;
}

// Copies the picture and the prompt (its frame, buttons, question and the
// field with the text typed so far) into a PostScript file named by the user.
// A cancelled name question or a copy that fails ends the copy, not the
// question being asked.
void postscript_copy(const std::function<void()>& draw_prompt, const float field[4], std::string_view typed,
                     float height, int32_t& status) {
    copying = true;
    bool started = false;
    GS_ON_PRINT(true, started, status);
    if (started) {
        GS_DB_BACKDROP.DRAW(status);
        page_transform(status);
        draw_prompt();
        GS_FILLSTYLE(1, GS_YELLOW, status);
        GS_LINESTYLE(1, 1.0F, GS_BLACK, status);
        GS_RECTANGLE(field[0], field[1], field[2], field[3], true, true, status);
        GS_TEXTSTYLE(1, GS_BLUE, height, 1.0F, 0.0F, 3, 1, 5, 0.0F, 1.0F, status);
        LG_TEXT(field[0] + (field[2] - field[0]) / 50.0F, field[1] + (field[3] - field[1]) / 9.0F, typed, status);
        GS_OFF_PRINT(status);
        GS_CLOSE_PS(status);
    }
    gs_ps_copy_end(status);
    page_transform(status);
    copying = false;
}

// The prompt's field under the question's one or two lines (`chars`: the
// longer line's length), with CANCEL, HELP and O.K. beside it. Gives the
// text as typed; CANCEL or Escape give ST_USER_ESCAPE.
void ask_field(bool has_default, std::string_view line1, std::string_view line2, int32_t chars, int32_t num_help,
               TextArray help, TextRef string, int32_t& status) {
    // A menu on the screen stays clickable under the prompt: its hit-test
    // record and the layout are put back afterwards.
    const GsDrawnMenu saved_menu = GS_DRAWN_MENU;
    const GsMenuLayout saved_layout = GS_MENULAYOUT;
    float dddr[4];
    float dgpp[4];
    GS_INQ_DDDR(dddr[0], dddr[1], dddr[2], dddr[3], status);
    GS_INQ_DGPP(dgpp[0], dgpp[1], dgpp[2], dgpp[3], status);
    page_transform(status);

    float x1 = 0.0F;
    float y1 = 0.0F;
    float x2 = 0.0F;
    float y2 = 0.0F;
    GS_INQ_GUIREGION(x1, y1, x2, y2, status);
    const float w = x2 - x1;
    const float h = y2 - y1;

    const float height = std::min({w * 1.7F * 0.85F / static_cast<float>(std::max(chars, 1)), h / 4.0F, 0.03F});
    Text<256> question[2] = {Text<256>(line1), Text<256>(line2)};

    Text<6> items[3] = {Text<6>("CANCEL"), Text<6>("HELP"), Text<6>("O.K.")};
    Text<6> no_title[1];
    bool repainted = false;
    bool accepted = false;
    bool cancelled = false;
    bool edit_initial = has_default;
    // The offered answer is shown selected until the user edits it; a
    // redraw, HELP or a copy keep it so (the driver does not select again
    // a line the user typed).
    bool offer = has_default;
    // The picture kept above the prompt is drawn with it, and again whenever
    // the window lost what it showed (message boxes of GS_INPI included).
    bool draw_backdrop = true;
    // The field's watch is this prompt's own: a prompt asked meanwhile (a
    // copy's file name) is not watched.
    const GsFieldWatch watch = GS_DB_BACKDROP.WATCH;
    GS_DB_BACKDROP.WATCH = nullptr;
    bool edited = false;
    auto draw_prompt = [&]() {
        GS_LINESTYLE(1, 1.0F, GS_BLACK, status);
        GS_FILLSTYLE(1, GS_WHITE, status);
        GS_RECTANGLE(x1, y1, x2, y2, true, true, status);
        GS_SET_MENULAYOUT(0, 1, 12, 7, status);
        GS_MENU(1, 0, TextArray(no_title), 3, 3, TextArray(items), x1 + 0.85F * w, y1, x2, y2, status);
        // The question ends left of the buttons, measured in the window's font.
        gs_fit_height(height, 0.81F * w, line2.empty() ? 1 : 2, TextArray(question),
                      [&](float hh) { GS_TEXTSTYLE(1, GS_BLACK, hh, 1.0F, 0.0F, 3, 1, 1, 0.0F, 1.0F, status); },
                      status);
        LG_TEXT(x1 + 0.02F * w, y2 - 0.0625F * h, line1, status);
        if (!line2.empty()) LG_TEXT(x1 + 0.02F * w, y2 - 0.0625F * h - 0.3125F * h, line2, status);
    };
    while (!accepted && !cancelled && status == ST_GOOD_STATUS) {
        if (draw_backdrop && GS_DB_BACKDROP.DRAW != nullptr) {
            GS_DB_BACKDROP.DRAW(status);
            page_transform(status);
        }
        draw_backdrop = false;
        // After a change of the field only what the watch drew is new.
        if (!edited) draw_prompt();
        edited = false;

        GS_FILLSTYLE(1, GS_YELLOW, status);
        GS_TEXTSTYLE(1, GS_BLUE, height, 1.0F, 0.0F, 3, 1, 1, 0.0F, 1.0F, status);
        int32_t event = -1;
        int32_t event_wk = 0;
        float x = 0.0F;
        float y = 0.0F;
        LG_INP_EVENT(GS_WINDOW_WK, (watch != nullptr ? LG_MODE_EDITS : 1) + (offer ? LG_MODE_OFFERED : 0), true,
                     " ", edit_initial, x1 + 0.02F * w, y1, x1 + 0.85F * w, y1 + 0.3125F * h, event, event_wk,
                     string, x, y, status);
        if (status != ST_GOOD_STATUS) break;
        offer = offer && event != LG_EVENT_EDITED;
        // What was typed so far is kept when the prompt is drawn again.
        edit_initial = true;
        if (event == LG_EVENT_EDITED) {
            watch(string.view(), status);
            page_transform(status);
            edited = true;
        } else if (event == 1) {
            repainted = true;
            draw_backdrop = true;
        } else if (event == 2) {
            accepted = true;
        } else if (event == LG_EVENT_ESCAPE) {
            cancelled = true;  // as CANCEL
        } else if (event == 0) {
            bool inside = false;
            int32_t choice = 0;
            GS_CAL_MENUCHOICE(x, y, inside, choice, status);
            if (choice == CHOICE_CANCEL) {
                cancelled = true;
            } else if (choice == CHOICE_HELP) {
                show_help(num_help, help, status);
                repainted = true;
                draw_backdrop = true;
                page_transform(status);
            } else if (choice == CHOICE_OK) {
                accepted = true;
            } else if (in_copy_corner(x, y, status)) {
                const float field[4] = {x1 + 0.02F * w, y1, x1 + 0.85F * w, y1 + 0.3125F * h};
                postscript_copy(draw_prompt, field, string.view(), height, status);
                repainted = true;
                draw_backdrop = true;
            }
        }
    }

    int32_t st = ST_GOOD_STATUS;
    LG_DATAWINDOW(dddr[0], dddr[1], dddr[2], dddr[3], st);
    LG_VIEWPORT(dgpp[0], dgpp[1], dgpp[2], dgpp[3], st);
    if (repainted) LG_SET_UPDATE(GS_WINDOW_WK, st);
    GS_DRAWN_MENU = saved_menu;
    GS_MENULAYOUT = saved_layout;
    GS_DB_BACKDROP.WATCH = watch;
    if (status != ST_GOOD_STATUS) return;

    if (cancelled) status = ST_USER_ESCAPE;
}

// The help of the question being answered: HELP shows it at the question's
// continuation lines too.
int32_t asked_num_help = 0;
TextArray asked_help(nullptr, 0, 0);

// The watch of the question being continued, and the statement so far:
// while a continuation line is typed the watch is told the whole answer.
struct {
    GsFieldWatch watch;
    std::string statement;
} continued = {nullptr, {}};

// Tells the question's watch the lines so far joined with the one typed,
// with one blank between them as the statement joins them.
void watch_continued(std::string_view field, int32_t& status) {
    continued.watch(continued.statement + " " + std::string(field.substr(0, static_cast<size_t>(SLEN(field)))),
                    status);
}

// A continuation line of an answer, asked in the window where the answer
// was typed: the system's continuation prompt, under it the end of the
// statement so far, and an empty field. CANCEL or Escape cancel the whole
// answer (no answer), as the end of input does at a terminal, so the
// question is asked again.
void continuation_in_window(std::string_view prompt, std::string_view statement, int32_t& nchars, TextRef line,
                            int32_t& status) {
    // At most 60 bytes of the statement are shown: its end, which the line
    // continues, after "…" (cut at the start of a UTF-8 character).
    constexpr size_t SHOWN = 60;
    std::string so_far(statement.substr(0, static_cast<size_t>(SLEN(statement))));
    if (so_far.size() > SHOWN) {
        size_t from = so_far.size() - SHOWN;
        while (from < so_far.size() && (static_cast<unsigned char>(so_far[from]) & 0xC0U) == 0x80U) ++from;
        so_far = "\xe2\x80\xa6" + so_far.substr(from);
    }
    const std::string_view question = prompt.substr(0, static_cast<size_t>(SLEN(prompt)));
    const int32_t chars = std::max(static_cast<int32_t>(question.size()), static_cast<int32_t>(so_far.size()));
    line.blank();
    // A picture that follows the field (the cut plan) follows the whole
    // answer, not the continuation line alone.
    const GsFieldWatch watch = GS_DB_BACKDROP.WATCH;
    if (watch != nullptr) {
        continued = {watch, std::string(statement)};
        GS_DB_BACKDROP.WATCH = watch_continued;
        // The field starts empty: the picture follows the answer so far.
        watch_continued("", status);
    }
    ask_field(false, question, so_far, chars, asked_num_help, asked_help, line, status);
    GS_DB_BACKDROP.WATCH = watch;
    if (status == ST_USER_ESCAPE) status = ST_NO_ANSWER;
    nchars = SLEN(line.view());
}

}  // namespace

void GS_INPS(bool has_default, std::string_view prompt, int32_t num_help, TextArray help, int32_t /*num_error*/,
             TextArray /*error_text*/, int32_t /*code*/, int32_t& nchars, TextRef string, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine GS_INPS V0.2 ";
    if (st_bad_entry(status, ID)) return;
    std::string_view line1;
    std::string_view line2;
    int32_t k = 0;
    gs_split_question(prompt, line1, line2, k);
    ask_field(has_default, line1, line2, k, num_help, help, string, status);
    if (status != ST_GOOD_STATUS) return;
    nchars = SLEN(string.view());
    // An answer ending in "&" is continued in this window, not at a terminal
    // the user may not have. A prompt inside a prompt (the copy's file name)
    // puts back the reader and help of the one it interrupted.
    const IoContinuationRead before = IO_DB_CONTINUATION.READ;
    const int32_t before_num_help = asked_num_help;
    const TextArray before_help = asked_help;
    asked_num_help = num_help;
    asked_help = help;
    int32_t st = ST_GOOD_STATUS;
    IO_SET_CONTINUATION(continuation_in_window, st);
    int32_t result = 0;
    IO_TRANSLATE(nchars, string, result, status);
    IO_SET_CONTINUATION(before, st);
    asked_num_help = before_num_help;
    asked_help = before_help;
}

void GS_INPC(bool has_default, std::string_view prompt, int32_t num_help, TextArray help, int32_t num_error,
             TextArray error_text, int32_t code, TextRef string, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine GS_INPC V0.11";
    if (st_bad_entry(status, ID)) return;
    int32_t nchars = 0;
    GS_INPS(has_default, prompt, num_help, help, num_error, error_text, code, nchars, string, status);
}

void GS_INPI(bool range, int32_t minimum, int32_t maximum, bool has_default, std::string_view prompt,
             int32_t num_help, TextArray help, int32_t num_error, TextArray error_text, int32_t& value,
             int32_t& status) {
    static constexpr std::string_view ID = "Subroutine GS_INPI V0.4 ";
    if (st_bad_entry(status, ID)) return;

    Text<100> question(prompt.substr(0, static_cast<size_t>(SLEN(prompt))));
    if (range) {
        question = question.str() + " (Range: " + IO_ITOC(minimum) + " to " + IO_ITOC(maximum) + ")";
    }
    Text<80> convert_warning[1] = {Text<80>("WARNING: Input value: cannot convert to a integer number")};
    bool help_wanted = false;
    bool repainted = false;
    while (status == ST_GOOD_STATUS) {
        if (help_wanted) {
            show_help(num_help, help, status);
            repainted = true;
            help_wanted = false;
        }
        Text<80> answer;
        if (has_default) answer = IO_ITOC(value);
        GS_INPC(has_default, question.view(), num_help, help, num_error, error_text, 2, answer, status);
        // An assignment answers nothing: the variable is kept and the question asked again.
        if (status == ST_NO_ANSWER) {
            status = ST_GOOD_STATUS;
            continue;
        }
        if (status != ST_GOOD_STATUS) return;

        const std::string_view used = answer.used();
        bool help_request = false;
        bool rejected = false;
        int32_t number = value;
        if (used.empty()) {
            rejected = !has_default;
        } else if (used == "?" || used == "HELP") {
            help_request = true;
            rejected = true;
        } else {
            bool valid = false, overflow = false;
            IO_TOKTI(answer.view(), valid, number, status);
            if (!valid) integer_expression(answer.view(), valid, number, overflow, status);
            if (!valid && overflow) {
                // The evaluator refused a step beyond the integer range.
                Text<80> overflow[2] = {Text<80>("WARNING: Input value: the arithmetic leaves the integer range"),
                                        Text<80>("-2147483648 to 2147483647")};
                GS_MESSAGE(2, 2, TextArray(overflow), status);
                rejected = true;
            } else if (!valid) {
                GS_MESSAGE(1, 1, TextArray(convert_warning), status);
                rejected = true;
            } else if (range && (number < minimum || number > maximum)) {
                rejected = true;
            }
        }
        if (!rejected) {
            value = number;
            break;
        }
        help_wanted = true;
        if (!help_request && num_error >= 1) {
            GS_MESSAGE(num_error, num_error, error_text, status);
            repainted = true;
        }
    }
    if (repainted) LG_SET_UPDATE(GS_WINDOW_WK, status);
}

void GS_FPROMPT(int32_t dim, int32_t n, TextArray lines, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine GS_FPROMPT V0.2 ";
    if (st_bad_entry(status, ID)) return;
    if (dim < 1) return st_fail(status, ID, GS_BASE, GS_ERR_DIM);
    if (n < 0 || n > dim) return st_fail(status, ID, GS_BASE, GS_ERR_COUNT);
    float r[4];
    GS_INQ_GUIREGION(r[0], r[1], r[2], r[3], status);
    GS_PROMPT(false, dim, n, lines, r[0], r[1], r[2], r[3], status);
    GS_UPDATE(status);
}
