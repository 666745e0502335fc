// Graphical value prompts in the GUI region: a text (GS_INPS, GS_INPC), an
// integer (GS_INPI) and a notice that does not wait (GS_FPROMPT). Answers are
// translated as statements, so a user can define a variable at any prompt.
#include <algorithm>
#include <string>

#include "gs/gs.h"
#include "io/convert.h"
#include "io/lang.h"
#include "lg/lg.h"

namespace {

// Data window and viewport both (0, 0)-(1, 1): world coordinates are page coordinates.
void page_transform(int32_t& status) {
    LG_DATAWINDOW(0.0F, 0.0F, 1.0F, 1.0F, status);
    LG_VIEWPORT(0.0F, 0.0F, 1.0F, 1.0F, status);
}

void show_help(int32_t num_help, TextArray help, int32_t& status) {
    // With no help lines there is nothing to show (an empty message box would be an error).
    if (num_help >= 1) GS_MESSAGE(num_help, num_help, help, status);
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

void GS_INPS(bool has_default, std::string_view prompt, int32_t num_help, TextArray help, int32_t /*num_error*/,
             TextArray /*error_text*/, int32_t /*code*/, int32_t& nchars, TextRef string, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine GS_INPS V0.2 ";
    if (st_bad_entry(status, ID)) return;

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

    std::string_view line1;
    std::string_view line2;
    int32_t k = 0;
    gs_split_question(prompt, line1, line2, k);
    const float height = std::min({w * 1.7F * 0.85F / static_cast<float>(std::max(k, 1)), h / 4.0F, 0.03F});

    Text<6> items[3] = {Text<6>("CANCEL"), Text<6>("HELP"), Text<6>("O.K.")};
    Text<6> no_title[1];
    bool repainted = false;
    bool accepted = false;
    bool cancelled = false;
    bool edit_initial = has_default;
    while (!accepted && !cancelled && status == ST_GOOD_STATUS) {
        GS_LINESTYLE(1, 1.0F, GS_BLACK, status);
        GS_FILLSTYLE(1, GS_WHITE, status);
        GS_RECTANGLE(x1, y1, x2, y2, true, true, status);
        GS_SET_MENULAYOUT(0, 1, 12, 7, status);
        GS_MENU(1, 0, TextArray(no_title), 3, 3, TextArray(items), x1 + 0.85F * w, y1, x2, y2, status);
        GS_TEXTSTYLE(1, GS_BLACK, height, 1.0F, 0.0F, 3, 1, 1, 0.0F, 1.0F, status);
        LG_TEXT(x1 + 0.02F * w, y2 - 0.0625F * h, line1, status);
        if (!line2.empty()) LG_TEXT(x1 + 0.02F * w, y2 - 0.0625F * h - 0.3125F * h, line2, status);

        GS_FILLSTYLE(1, GS_YELLOW, status);
        GS_TEXTSTYLE(1, GS_BLUE, height, 1.0F, 0.0F, 3, 1, 1, 0.0F, 1.0F, status);
        int32_t event = -1;
        int32_t event_wk = 0;
        float x = 0.0F;
        float y = 0.0F;
        LG_INP_EVENT(GS_WINDOW_WK, 1, true, " ", edit_initial, x1 + 0.02F * w, y1, x1 + 0.85F * w, y1 + 0.3125F * h,
                     event, event_wk, string, x, y, status);
        if (status != ST_GOOD_STATUS) break;
        // What was typed so far is kept when the prompt is drawn again.
        edit_initial = true;
        if (event == 1) {
            repainted = true;
        } else if (event == 2) {
            accepted = true;
        } else if (event == 0) {
            bool inside = false;
            int32_t choice = 0;
            GS_CAL_MENUCHOICE(x, y, inside, choice, status);
            if (choice == CHOICE_CANCEL) {
                cancelled = true;
            } else if (choice == CHOICE_HELP) {
                show_help(num_help, help, status);
                repainted = true;
                page_transform(status);
            } else if (choice == CHOICE_OK) {
                accepted = true;
            }
        }
    }

    int32_t st = ST_GOOD_STATUS;
    LG_DATAWINDOW(dddr[0], dddr[1], dddr[2], dddr[3], st);
    LG_VIEWPORT(dgpp[0], dgpp[1], dgpp[2], dgpp[3], st);
    if (repainted) LG_SET_UPDATE(GS_WINDOW_WK, st);
    GS_DRAWN_MENU = saved_menu;
    GS_MENULAYOUT = saved_layout;
    if (status != ST_GOOD_STATUS) return;

    if (cancelled) {
        status = ST_USER_ESCAPE;
        return;
    }
    nchars = SLEN(string.view());
    int32_t result = 0;
    IO_TRANSLATE(nchars, string, result, status);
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
            bool valid = false;
            IO_TOKTI(answer.view(), valid, number, status);
            if (!valid) {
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
