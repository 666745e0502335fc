// The widgets as a user meets them, in a real window on a private X server:
// prompts typed into and clicked, integer answers rejected and asked again,
// a long message box paged, scrolled (bar and wheel) and saved, a warning that waits for
// "O.K.", and repainting after the window was covered. A robot thread clicks
// and types through XTest while the widget waits on the main thread.
#include <gtest/gtest.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "gs/fileselection.h"
#include "gs/gs.h"
#include "io/lang.h"
#include "lg/lg.h"
#include "support/gs_robot.h"
#include "support/selection_layout.h"
#include "support/xvfb.h"

namespace {

// GUI region of the portrait page and the three prompt buttons in it.
constexpr float GUI_W = 0.7071F;
constexpr float GUI_H = 0.15F;
constexpr float MENU_X = 0.85F * GUI_W;
constexpr float BUTTON_X = MENU_X + 0.5F * (GUI_W - MENU_X);
constexpr float CANCEL_Y = 0.125F;
constexpr float HELP_Y = 0.075F;
constexpr float OK_Y = 0.025F;
// A yellow spot on the "CANCEL" button's face, and one in the input field.
constexpr float CANCEL_FACE_X = MENU_X + 0.01F;
constexpr float CANCEL_FACE_Y = 0.11F;
constexpr float FIELD_X = 0.55F;
constexpr float FIELD_Y = 0.03F;
// A spot of the message box frame below the text panel, left of the buttons.
constexpr float FRAME_X = 0.1F;
constexpr float FRAME_Y = 0.03F;

bool fs_exists(const char* name) {
    struct stat st;
    return stat(name, &st) == 0;
}

const char* screenshot_folder() { return std::getenv("KEL_GS_SCREENSHOTS"); }

// A user at a question, step by step: waiting until something is shown (the
// question, a message box, the 30-line error text with its scroll bar, the
// one-line help without one), typing keys, clicking a button.
enum class Act {
    kSeeQuestion,
    kSeeQuestionAgain,
    kSeeMessage,
    kSeeError,
    kSeeHelp,
    kScreenshot,
    kType,
    kClickOk,
    kClickHelp,
    kClickCancel,
    kClickBoxOk,
    kEscape
};
struct Step {
    Act act;
    std::string keys = "";  // what kType types
};

class Widgets : public ::testing::Test {
protected:
    void SetUp() override {
        ST_DEF_SYSTEM(st);
        GS_OPEN_GRAPHICS(st);
        ASSERT_EQ(st, ST_GOOD_STATUS) << "the window did not open";
        GS_BACKGROUND(st);
        GS_UPDATE(st);
        ASSERT_TRUE(robot.connected());
        ASSERT_TRUE(robot.find_window());
        robot.park();
    }
    void TearDown() override {
        int32_t s = ST_GOOD_STATUS;
        GS_CLOSE_GRAPHICS(s);
    }

    // Runs the widget call on this thread while the robot acts; the robot's
    // script returns an empty text when all went as expected. A widget that
    // never returns ends the test process after a grace period.
    void run(const std::function<std::string()>& script, const std::function<void()>& widget) {
        std::atomic<bool> done{false};
        std::string problem;
        robot.watch(gettid(), &done);
        std::thread user([&] {
            problem = script();
            for (int i = 0; i < 1000 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (!done) {
                std::fprintf(stderr, "widget still waiting after the script: %s\n", problem.c_str());
                std::_Exit(3);
            }
        });
        widget();
        done = true;
        user.join();
        robot.watch(0);
        EXPECT_EQ(problem, "");
    }

    bool prompt_shown() {
        return robot.wait_colour(CANCEL_FACE_X, CANCEL_FACE_Y, RGB_YELLOW) &&
               robot.wait_colour(FIELD_X, FIELD_Y, RGB_YELLOW);
    }
    bool message_shown() { return robot.wait_colour(FRAME_X, FRAME_Y, RGB_BLUE); }
    // The 30-line error text needs a scroll bar; the one-line help does not.
    bool scroll_bar_shown() { return robot.wait_colour(0.67F, 0.2F, RGB_YELLOW, 3000); }
    bool box_without_bar() { return message_shown() && robot.wait_colour(0.67F, 0.2F, RGB_BLUE, 3000); }

    // The step done; "" or what was not shown.
    std::string act(const Step& s) {
        switch (s.act) {
            case Act::kSeeQuestion: return prompt_shown() ? "" : "no prompt";
            case Act::kSeeQuestionAgain: return prompt_shown() ? "" : "question not asked again";
            case Act::kSeeMessage: return message_shown() ? "" : "no message box";
            case Act::kSeeError: return scroll_bar_shown() ? "" : "no error box";
            case Act::kSeeHelp: return box_without_bar() ? "" : "no help box";
            case Act::kScreenshot: robot.screenshot(screenshot_folder(), "gs_prompt.png"); return "";
            case Act::kType: robot.type(s.keys); return "";
            case Act::kClickOk: robot.click(BUTTON_X, OK_Y); return "";
            case Act::kClickHelp: robot.click(BUTTON_X, HELP_Y); return "";
            case Act::kClickCancel: robot.click(BUTTON_X, CANCEL_Y); return "";
            case Act::kClickBoxOk: robot.click(0.656F, 0.032F); return "";  // the message box's "O.K."
            case Act::kEscape: robot.key(XK_Escape); return "";
        }
        return "unknown step";
    }
    // A script for run() that does the steps in turn; it stops at the first
    // that fails and names it.
    std::function<std::string()> play(std::vector<Step> steps) {
        return [this, steps = std::move(steps)]() -> std::string {
            for (size_t i = 0; i < steps.size(); ++i)
                if (const std::string problem = act(steps[i]); !problem.empty())
                    return "step " + std::to_string(i + 1) + ": " + problem;
            return "";
        };
    }

    int32_t st = ST_GOOD_STATUS;
    Robot robot;
    Text<80> help[2] = {Text<80>("Type a short text"), Text<80>("and press Return")};
    Text<80> error[1] = {Text<80>("That was not right")};
};

TEST_F(Widgets, TextPromptTakesTypedTextOkCancelAndHelp) {
    Text<40> answer;
    int32_t nchars = 0;
    run(play({{Act::kSeeQuestion}, {Act::kType, "hello world\n"}}),
        [&] { GS_INPS(false, "Your answer", 2, TextArray(help), 1, TextArray(error), 1, nchars, answer, st); });
    EXPECT_EQ(st, ST_GOOD_STATUS);
    EXPECT_EQ(answer.str(), "hello world");
    EXPECT_EQ(nchars, 11);

    // "O.K." accepts the default as it stands.
    answer = "preset";
    run(play({{Act::kSeeQuestion}, {Act::kClickOk}}),
        [&] { GS_INPC(true, "Your answer", 2, TextArray(help), 1, TextArray(error), 1, answer, st); });
    EXPECT_EQ(st, ST_GOOD_STATUS);
    EXPECT_EQ(answer.str(), "preset");

    // "HELP" shows the help in a message box and comes back to the question.
    run(play({{Act::kSeeQuestion}, {Act::kClickHelp}, {Act::kSeeMessage}, {Act::kClickBoxOk},
              {Act::kSeeQuestionAgain}, {Act::kType, "X\n"}}),
        [&] { GS_INPC(false, "Your answer", 2, TextArray(help), 1, TextArray(error), 1, answer, st); });
    EXPECT_EQ(st, ST_GOOD_STATUS);
    EXPECT_EQ(answer.str(), "X");

    // "CANCEL" gives the user escape.
    run(play({{Act::kSeeQuestion}, {Act::kType, "abc"}, {Act::kClickCancel}}),
        [&] { GS_INPC(false, "Your answer", 2, TextArray(help), 1, TextArray(error), 1, answer, st); });
    EXPECT_EQ(st, ST_USER_ESCAPE);
}

// The question "Number of slices" (1 to 10, the value shown as its default,
// the 30-line error text) or, with wide_range, "Maximum number of slices"
// (1 to 1300, no default, the one-line error text); the value before and
// after the user's steps, and the status they end in.
struct NumberCase {
    const char* name;
    bool wide_range;
    int32_t before;
    std::vector<Step> steps;
    int32_t status, after;
};

const NumberCase kNumberCases[] = {
    {"EmptyAnswerTakesTheDefault", false, 5,
     {{Act::kSeeQuestion}, {Act::kScreenshot}, {Act::kType, "\n"}}, ST_GOOD_STATUS, 5},
    {"OutOfRangeShowsErrorThenHelpThenAsksAgain", false, 5,
     {{Act::kSeeQuestion}, {Act::kType, "\b11\n"}, {Act::kSeeError}, {Act::kClickBoxOk}, {Act::kSeeHelp},
      {Act::kClickBoxOk}, {Act::kSeeQuestionAgain}, {Act::kType, "\b7\n"}},
     ST_GOOD_STATUS, 7},
    {"QuestionMarkShowsOnlyTheHelp", false, 5,
     {{Act::kSeeQuestion}, {Act::kType, "\b?\n"}, {Act::kSeeHelp}, {Act::kClickBoxOk}, {Act::kSeeQuestionAgain},
      {Act::kType, "\b3\n"}},
     ST_GOOD_STATUS, 3},
    {"AssignmentThenVariableAnswers", true, 0,
     {{Act::kSeeQuestion}, {Act::kType, "half = 1300/2\n"}, {Act::kSeeQuestionAgain},
      {Act::kType, "half\n"}},
     ST_GOOD_STATUS, 650},
    // CD is 650 (set by the fixture).
    {"ExpressionAnswerIsEvaluated", true, 0, {{Act::kSeeQuestion}, {Act::kType, "2 * (CD - 600)\n"}},
     ST_GOOD_STATUS, 100},
    {"CancelKeepsTheValue", false, 4, {{Act::kSeeQuestion}, {Act::kClickCancel}}, ST_USER_ESCAPE, 4},
    {"EscapeCancelsAsCancelDoes", false, 4, {{Act::kSeeQuestion}, {Act::kType, "7"}, {Act::kEscape}},
     ST_USER_ESCAPE, 4},
};

class NumberQuestion : public Widgets, public ::testing::WithParamInterface<NumberCase> {
protected:
    void SetUp() override {
        Widgets::SetUp();
        for (int i = 0; i < 30; ++i) long_error[i] = "Enter a whole number, line " + std::to_string(i + 1);
        int32_t store_error = 0;
        IO_SET_VARIABLE("CD", 'i', 650, false, 0.0F, 0, "", store_error, st);
        ASSERT_EQ(store_error, 0);
    }
    Text<60> long_error[30];
};

TEST_P(NumberQuestion, TakesTheAnswerAsTheUserGivesIt) {
    const NumberCase& c = GetParam();
    int32_t value = c.before;
    run(play(c.steps),
        [&] {
            if (c.wide_range)
                GS_INPI(true, 1, 1300, false, "Maximum number of slices", 1, TextArray(help), 1, TextArray(error),
                        value, st);
            else
                GS_INPI(true, 1, 10, true, "Number of slices", 1, TextArray(help), 30, TextArray(long_error), value,
                        st);
        });
    EXPECT_EQ(st, c.status);
    EXPECT_EQ(value, c.after);
}

INSTANTIATE_TEST_SUITE_P(Widgets, NumberQuestion, ::testing::ValuesIn(kNumberCases),
                         [](const ::testing::TestParamInfo<NumberCase>& info) { return info.param.name; });

TEST_F(Widgets, MessageBoxPagesScrollsAndSaves) {
    // Line i holds i letters I: its right end tells which line it is. The
    // narrow letter keeps the text at the height the box estimates, so the
    // 30 lines need more than one page (lines of the wide M are made smaller
    // until they fit across, and then all 30 fit on one page).
    Text<40> lines[30];
    for (int i = 0; i < 30; ++i) lines[i] = std::string(static_cast<size_t>(i + 1), 'I');
    float area[4];
    float ok[4];
    float save[4];
    int32_t p = 0;
    GS_DRAW_MESSAGE(30, 30, TextArray(lines), 1, 0.0F, 0.0F, 0.7071F, 1.0F, area, ok, save, p, st);
    ASSERT_EQ(st, ST_GOOD_STATUS);
    ASSERT_LT(p, 30);
    float bar_x[6];
    float bar_y[6];
    for (int i = 0; i < 6; ++i) {
        bar_x[i] = (GS_DRAWN_SCROLLBAR.XMIN[i] + GS_DRAWN_SCROLLBAR.XMAX[i]) / 2;
        bar_y[i] = (GS_DRAWN_SCROLLBAR.YMIN[i] + GS_DRAWN_SCROLLBAR.YMAX[i]) / 2;
    }
    char folder[] = "/tmp/gs_messageXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string first = std::string(folder) + "/first.txt";
    const std::string second = std::string(folder) + "/second.txt";
    GS_MESSAGE_FILE = first;

    const int32_t last = 30 - p + 1;
    ASSERT_GT(last, 8) << "the wheel steps below need a few pages";
    // Buttons of the bar (1 to 6), then steps of the wheel over the text
    // (7 down, 8 up), each with the first line it leaves in view.
    constexpr int WHEEL_DOWN = 7, WHEEL_UP = 8;
    std::vector<std::pair<int, int>> steps = {
        {2, std::min(1 + p - 2, last)},   {2, std::min(2 * p - 3, last)}, {1, last},
        {3, last},                        {4, last - 1},                  {5, std::max(last - 1 - p + 2, 1)},
        {6, 1},                           {4, 1},                         {WHEEL_DOWN, 4},
        {WHEEL_DOWN, 7},                  {WHEEL_UP, 4},                  {WHEEL_UP, 1},
    };
    run(
        [&]() -> std::string {
            if (!message_shown()) return "no message box";
            const std::vector<int> r = robot.wait_dark_bands(area, 2);
            if (r.size() < 2) return "no text lines seen";
            robot.screenshot(screenshot_folder(), "gs_message.png");
            const double per_char = r[1] - r[0];
            auto first_line = [&]() {
                std::vector<int> now = robot.dark_band_rights(area);
                return now.empty() ? -1 : 1 + static_cast<int>(std::lround((now[0] - r[0]) / per_char));
            };
            for (auto [button, expected] : steps) {
                if (button == WHEEL_DOWN || button == WHEEL_UP)
                    robot.wheel((area[0] + area[2]) / 2, (area[1] + area[3]) / 2, button == WHEEL_DOWN, 1);
                else
                    robot.click(bar_x[button - 1], bar_y[button - 1]);
                int seen = -1;
                for (int t = 0; t < 100 && seen != expected; ++t) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(30));
                    seen = first_line();
                }
                if (seen != expected)
                    return "button " + std::to_string(button) + ": first line " + std::to_string(seen) +
                           ", expected " + std::to_string(expected);
            }
            // "SAVE" with the offered name, then with the name edited from the
            // remembered one, then with a blank name (nothing written).
            const float sx = (save[0] + save[2]) / 2;
            const float sy = (save[1] + save[3]) / 2;
            robot.click(sx, sy);
            if (!prompt_shown()) return "no file-name question";
            robot.type("\n");
            if (!message_shown()) return "message box not back after saving";
            robot.click(sx, sy);
            if (!prompt_shown()) return "no second file-name question";
            robot.type(std::string(9, '\b') + "second.txt\n");
            if (!message_shown()) return "message box not back after the second save";
            robot.click(sx, sy);
            if (!prompt_shown()) return "no third file-name question";
            robot.type(std::string(second.size(), '\b') + "\n");
            if (!message_shown()) return "message box not back after the blank name";
            robot.click((ok[0] + ok[2]) / 2, (ok[1] + ok[3]) / 2);
            return "";
        },
        [&] { GS_MESSAGE(30, 30, TextArray(lines), st); });
    EXPECT_EQ(st, ST_GOOD_STATUS);
    for (const std::string& name : {first, second}) {
        std::ifstream in(name);
        std::vector<std::string> got;
        for (std::string l; std::getline(in, l);) got.push_back(l);
        ASSERT_EQ(got.size(), 30U) << name;
        EXPECT_EQ(got[0].substr(0, 1), "I");
        EXPECT_EQ(got[29].substr(0, 30), std::string(30, 'I'));
        std::remove(name.c_str());
    }
    EXPECT_EQ(GS_MESSAGE_FILE.str(), second);
    std::remove(folder);
}

// The file selection's help is drawn in the fixed-pitch font that its
// little drawings need: its rule of 40 dashes ends where the 40-letter title
// below it ends (in the proportional font it would end halfway), and no
// line of the page reaches the edge where the text is clipped.
TEST_F(Widgets, FileSelectionHelpLinesUpInTheFixedPitchFont) {
    Text<GS_SEL_HELP_WIDTH> lines[GS_SEL_HELP_LINES];
    int32_t n = 0;
    for (; n < GS_SEL_HELP_LINES && GS_FILESELECT_HELP[n] != nullptr; ++n) lines[n] = GS_FILESELECT_HELP[n];
    ASSERT_EQ(std::string(GS_FILESELECT_HELP[0]), std::string(40, '-'));
    ASSERT_EQ(std::string(GS_FILESELECT_HELP[1]).size(), 40U);
    float area[4], ok[4], save[4];
    int32_t p = 0;
    GS_DRAW_MESSAGE(GS_SEL_HELP_LINES, n, TextArray(lines), 1, 0.0F, 0.0F, 0.7071F, 1.0F, area, ok, save, p, st);
    ASSERT_EQ(st, ST_GOOD_STATUS);
    GS_BACKGROUND(st);
    int x0 = 0, y0 = 0, x2 = 0, y2 = 0;
    robot.page_to_pixel(area[0], area[3], x0, y0);
    robot.page_to_pixel(area[2], area[1], x2, y2);
    run(
        [&]() -> std::string {
            if (!message_shown()) return "no help box";
            const std::vector<int> r = robot.wait_dark_bands(area, 3, 200);
            if (r.size() < 3) return "no text lines seen";
            robot.screenshot(screenshot_folder(), "gs_fileselection_help.png");
            const double cell = static_cast<double>(r[1]) / 40.0;
            if (std::abs(r[0] - r[1]) > cell || std::abs(r[2] - r[1]) > cell)
                return "rule ends at " + std::to_string(r[0]) + ", title at " + std::to_string(r[1]) +
                       " (one character is " + std::to_string(cell) + " pixels)";
            for (int right : r)
                if (right >= x2 - x0 - 3) return "a line reaches the clipped edge";
            robot.click((ok[0] + ok[2]) / 2, (ok[1] + ok[3]) / 2);
            return "";
        },
        [&] { GS_HELPFILESELECT(true, st); });
    EXPECT_EQ(st, ST_GOOD_STATUS);
}

// A file whose name ends in a blank: the form that returns the name's
// length gives it whole, the blank counted; the text-only form, whose text
// would lose the blank, refuses it with a warning naming it, and the user
// chooses another file.
TEST_F(Widgets, FileSelectionOfANameEndingInABlank) {
    char folder[] = "/tmp/gs_blankXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string dir = folder, trail = dir + "/trail.vol ";
    std::ofstream(dir + "/a.vol") << "";
    std::ofstream(trail) << "";
    const Layout l = layout_of(dir, "", "", false);
    const Point ok = warning_ok(path_warning_lines("\"" + trail + "\""), false);
    auto click_on = [&](const std::string& name) {
        const Point p = list_line(l.g.FILE_TEXTBOX, l.g.FILE_PITCH, l.g.MY, line_of(dir, name, false));
        robot.click(p.x, p.y);
    };
    Text<80> prompt("Choose a file"), info("A file");
    Text<256> name(dir + "/");
    int32_t retstat = -1, length = -1;
    run(
        [&]() -> std::string {
            robot.settle();  // the widget drawn and waiting
            click_on("trail.vol ");
            return "";
        },
        [&] {
            GS_FILESELECTION(1, 1, TextArray(prompt.c, 80, 1), 1, 1, TextArray(info.c, 80, 1), 1, false, retstat,
                             name, length, st);
        });
    EXPECT_EQ(retstat, 0);
    ASSERT_EQ(length, static_cast<int32_t>(trail.size()));
    EXPECT_EQ(name.view().substr(0, trail.size()), trail);

    name = dir + "/";
    retstat = -1;
    testing::internal::CaptureStdout();
    run(
        [&]() -> std::string {
            robot.settle();  // the widget drawn and waiting
            click_on("trail.vol ");
            if (!robot.wait_colour(0.3F, 0.005F, RGB_RED)) return "no warning";
            robot.settle();  // the widget drawn and waiting
            robot.click(ok.x, ok.y);
            click_on("a.vol");
            return "";
        },
        [&] {
            GS_FILESELECTION(1, 1, TextArray(prompt.c, 80, 1), 1, 1, TextArray(info.c, 80, 1), 1, false, retstat,
                             name, st);
        });
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(retstat, 0);
    EXPECT_EQ(name.str(), dir + "/a.vol");
    EXPECT_NE(console.find("ending in a blank cannot be passed on, not taken:\n\"" + trail + "\"\n"),
              std::string::npos)
        << console;
    std::remove((dir + "/a.vol").c_str());
    std::remove(trail.c_str());
    std::remove(folder);
}

TEST_F(Widgets, SaveToAFullDiskWarnsAndTheBoxGoesOn) {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no writable /dev/full";
    // A text far longer than the stream buffer: the disk fills during the lines.
    Text<80> lines[120];
    for (int i = 0; i < 120; ++i) lines[i] = std::string(79, static_cast<char>('a' + i % 26));
    float area[4], ok[4], save[4], warn_ok[4];
    int32_t p = 0;
    Text<256> warning[3];
    GS_DRAW_WARNING(false, 0.0F, 0.0F, GUI_W, GUI_H, 3, 3, TextArray(warning), warn_ok, st);
    GS_DRAW_MESSAGE(120, 120, TextArray(lines), 1, 0.0F, 0.0F, 0.7071F, 1.0F, area, ok, save, p, st);
    ASSERT_EQ(st, ST_GOOD_STATUS);
    char folder[] = "/tmp/gs_fullXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string good = std::string(folder) + "/all.txt";
    GS_MESSAGE_FILE = "/dev/full";
    testing::internal::CaptureStdout();
    run(
        [&]() -> std::string {
            if (!message_shown()) return "no message box";
            const float sx = (save[0] + save[2]) / 2, sy = (save[1] + save[3]) / 2;
            robot.click(sx, sy);
            if (!prompt_shown()) return "no file-name question";
            robot.type("\n");
            if (!robot.wait_colour(0.3F, 0.005F, RGB_RED)) return "no warning after the failed save";
            robot.screenshot(screenshot_folder(), "gs_save_failed.png");
            robot.click((warn_ok[0] + warn_ok[2]) / 2, (warn_ok[1] + warn_ok[3]) / 2);
            if (!message_shown()) return "message box not back after the warning";
            // The same text saved where there is room: all of it.
            robot.click(sx, sy);
            if (!prompt_shown()) return "no second file-name question";
            robot.type(std::string(9, '\b') + good + "\n");
            if (!message_shown()) return "message box not back after saving";
            robot.click((ok[0] + ok[2]) / 2, (ok[1] + ok[3]) / 2);
            return "";
        },
        [&] { GS_MESSAGE(120, 120, TextArray(lines), st); });
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(st, ST_GOOD_STATUS);
    EXPECT_NE(console.find("WARNING: The text was not saved in /dev/full\n         No space left on device\n"),
              std::string::npos)
        << console;
    EXPECT_TRUE(fs_exists("/dev/full"));
    std::ifstream in(good);
    std::string all, l;
    int count = 0;
    for (; std::getline(in, l); ++count) all += l;
    EXPECT_EQ(count, 120);
    EXPECT_EQ(all.size(), 120U * 79U);
    std::remove(good.c_str());
    std::remove(folder);
}

TEST_F(Widgets, WarningWaitsForOkAndRepaintsWhenUncovered) {
    Text<60> lines[2] = {Text<60>("The disc is nearly full."), Text<60>("Only 3 sub-volumes fit.")};
    float ok[4];
    GS_DRAW_WARNING(false, 0.0F, 0.0F, GUI_W, GUI_H, 2, 2, TextArray(lines), ok, st);
    ASSERT_EQ(st, ST_GOOD_STATUS);
    std::atomic<bool> returned{false};
    run(
        [&]() -> std::string {
            if (!robot.wait_colour(0.3F, 0.005F, RGB_RED)) return "no warning";
            robot.screenshot(screenshot_folder(), "gs_warning.png");
            // A click beside "O.K." does not end the warning.
            robot.click(ok[0] - 0.01F, (ok[1] + ok[3]) / 2);
            if (returned) return "the warning ended on a click outside O.K.";
            // Covered and uncovered, the warning is drawn again.
            robot.cover_and_uncover(0.0F, 0.0F, GUI_W, GUI_H);
            if (!robot.wait_colour(0.3F, 0.005F, RGB_RED, 3000)) return "warning not repainted";
            if (!robot.wait_colour((ok[0] + ok[2]) / 2, ok[1] + 0.004F, RGB_YELLOW, 3000)) return "O.K. not repainted";
            robot.click((ok[0] + ok[2]) / 2, (ok[1] + ok[3]) / 2);
            return "";
        },
        [&] {
            GS_FWARNING(2, 2, TextArray(lines), st);
            returned = true;
        });
    EXPECT_EQ(st, ST_GOOD_STATUS);
}

// "!!! WARNING !!!" is drawn as tall in a warning of one line as in one of
// seven (it was 0.8 of a line's room, which shrank with every line), and
// its capitals at least 2.5 mm on this screen.
TEST_F(Widgets, WarningHeadingIsAsTallInEveryBox) {
    std::vector<int> heights;
    for (int32_t n : {1, 3, 7}) {
        SCOPED_TRACE(n);
        std::vector<Text<80>> lines(static_cast<size_t>(n), Text<80>("A line of the warning"));
        float ok[4];
        GS_BACKGROUND(st);
        GS_DRAW_WARNING(false, 0.0F, 0.0F, GUI_W, GUI_H, n, n, TextArray(lines.data(), n), ok, st);
        GS_UPDATE(st);
        ASSERT_EQ(st, ST_GOOD_STATUS);
        ASSERT_TRUE(robot.wait_colour(0.3F, 0.005F, RGB_RED)) << "no warning";
        // The heading's row: the top fifth of the box, inside its frame.
        const float heading[4] = {0.02F, 0.8F * GUI_H, GUI_W - 0.02F, GUI_H - 0.006F};
        int rows = 0;
        for (int t = 0; t < 100 && rows == 0; ++t) {
            rows = robot.colour_rows(heading, RGB_WHITE);
            if (rows == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        heights.push_back(rows);
    }
    ASSERT_GT(heights[0], 0) << "no heading drawn";
    EXPECT_EQ(heights[1], heights[0]);
    EXPECT_EQ(heights[2], heights[0]);
    EXPECT_GE(heights[0] * 25.4 / robot.dpi(), 2.5) << heights[0] << " pixels at " << robot.dpi() << " dpi";
}

// A warning naming a long path breaks its lines at blanks and '/' rather
// than shrinking them: more lines drawn than given, each line's capitals at
// least 2.5 mm on this screen.
TEST_F(Widgets, LongWarningLinesBreakRatherThanShrink) {
    Text<80> lines[2] = {Text<80>("THE FOLDER CANNOT TAKE THE SUB-VOLUMES; THEY STILL GO INTO THE FOLDER GIVEN"),
                         Text<80>("/DATA/SCANS/MOUSE-FEMUR-A12/RECON-FULL-RESOLUTION/SERIES-2024-0001/PIECES")};
    float ok[4];
    GS_BACKGROUND(st);
    GS_DRAW_WARNING(false, 0.0F, 0.0F, GUI_W, GUI_H, 2, 2, TextArray(lines), ok, st);
    GS_UPDATE(st);
    ASSERT_EQ(st, ST_GOOD_STATUS);
    ASSERT_TRUE(robot.wait_colour(0.3F, 0.005F, RGB_RED)) << "no warning";
    // The text's white panel: left of O.K., below the heading's row.
    const float text[4] = {0.03F, 0.012F, ok[0] - 0.02F, 0.78F * GUI_H};
    std::vector<int> bands;
    for (int t = 0; t < 100 && bands.size() < 3; ++t) {
        bands = robot.dark_band_heights(text);
        if (bands.size() < 3) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_GE(bands.size(), 3U) << "the long lines were not broken";
    std::printf("warning lines %zu, heights", bands.size());
    for (int rows : bands) std::printf(" %d", rows);
    std::printf(" pixels\n");
    for (int rows : bands)
        EXPECT_GE(rows * 25.4 / robot.dpi(), 2.5) << rows << " pixels at " << robot.dpi() << " dpi";
    robot.screenshot(screenshot_folder(), "gs_warning_wrapped.png");
}

// A message naming a long path breaks that line at blanks and '/' rather
// than shrinking the whole box's text: more lines drawn than given, each
// line's capitals at least 2.5 mm on this screen; SAVE keeps the lines given.
TEST_F(Widgets, LongMessageLinesBreakRatherThanShrink) {
    Text<120> lines[2] = {
        Text<120>("JOIN COMPLETE"),
        Text<120>("FOLDER: /DATA/SCANS/MOUSE-FEMUR-A12/RECON-FULL-RESOLUTION/SERIES-2024-0001/PIECES/JOINED")};
    float region[4];
    GS_INQ_MESSAGE(region[0], region[1], region[2], region[3], st);
    ASSERT_EQ(st, ST_GOOD_STATUS);
    const float w = region[2] - region[0];
    const float h = region[3] - region[1];
    // The text panel: inside the frame, above the buttons, left of the bar.
    const float text[4] = {region[0] + 0.02F * w, region[1] + 0.1F * h, region[2] - 0.08F * w, region[3] - 0.006F * h};
    std::vector<int> bands;
    run(
        [&]() -> std::string {
            if (!message_shown()) return "no message box";
            for (int t = 0; t < 100 && bands.size() < 3; ++t) {
                bands = robot.dark_band_heights(text);
                if (bands.size() < 3) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            robot.screenshot(screenshot_folder(), "gs_message_wrapped.png");
            robot.type("\n");
            return "";
        },
        [&] { GS_MESSAGE(2, 2, TextArray(lines), st); });
    EXPECT_EQ(st, ST_GOOD_STATUS);
    ASSERT_GE(bands.size(), 3U) << "the long line was not broken";
    for (int rows : bands)
        EXPECT_GE(rows * 25.4 / robot.dpi(), 2.5) << rows << " pixels at " << robot.dpi() << " dpi";
}

TEST_F(Widgets, PromptIsRepaintedWhenUncovered) {
    Text<40> answer;
    run(
        [&]() -> std::string {
            if (!prompt_shown()) return "no prompt";
            robot.cover_and_uncover(0.0F, 0.0F, GUI_W, GUI_H);
            if (!prompt_shown()) return "prompt not repainted";
            robot.type("kept\n");
            return "";
        },
        [&] { GS_INPC(false, "Your answer", 2, TextArray(help), 1, TextArray(error), 1, answer, st); });
    EXPECT_EQ(answer.str(), "kept");
}

}  // namespace

// The keyboard closes what a click on O.K. closes (Escape cancels a prompt
// as CANCEL does: see NumberQuestion).
TEST_F(Widgets, ReturnAndEscapeCloseMessageBoxesAndWarnings) {
    Text<60> lines[2] = {Text<60>("The disc is nearly full."), Text<60>("Only 3 sub-volumes fit.")};
    for (KeySym k : {XK_Return, XK_Escape}) {
        SCOPED_TRACE(k == XK_Return ? "Return" : "Escape");
        run(
            [&]() -> std::string {
                if (!message_shown()) return "no message box";
                robot.key(k);
                return "";
            },
            [&] { GS_MESSAGE(2, 2, TextArray(lines), st); });
        EXPECT_EQ(st, ST_GOOD_STATUS);
        run(
            [&]() -> std::string {
                if (!robot.wait_colour(0.3F, 0.005F, RGB_RED)) return "no warning";
                robot.key(k);
                return "";
            },
            [&] { GS_FWARNING(2, 2, TextArray(lines), st); });
        EXPECT_EQ(st, ST_GOOD_STATUS);
        GS_BACKGROUND(st);
        GS_UPDATE(st);
    }
}

// Page Down moves the file list by a page less two lines, as its bar's
// button does: the line then clicked at the top is that page's first.
TEST_F(Widgets, PageDownMovesTheFileList) {
    char folder[] = "/tmp/gs_pageXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string dir = folder;
    for (int i = 0; i < 60; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "/f%02d", i);
        std::ofstream(dir + name) << "";
    }
    const Layout l = layout_of(dir, "", "", false);
    ASSERT_LT(l.g.FILE_PER_PAGE, 58);
    Text<80> prompt("Choose a file"), info("A file");
    Text<256> name(dir + "/");
    int32_t retstat = -1, length = -1;
    run(
        [&]() -> std::string {
            robot.settle();  // the widget drawn and waiting
            robot.key(XK_Next);
            const Point p = list_line(l.g.FILE_TEXTBOX, l.g.FILE_PITCH, l.g.MY, 0);
            robot.click(p.x, p.y);
            return "";
        },
        [&] {
            GS_FILESELECTION(1, 1, TextArray(prompt.c, 80, 1), 1, 1, TextArray(info.c, 80, 1), 1, false, retstat,
                             name, length, st);
        });
    EXPECT_EQ(retstat, 0);
    char expected[16];
    std::snprintf(expected, sizeof expected, "/f%02d", l.g.FILE_PER_PAGE - 2);
    EXPECT_EQ(name.str(), dir + expected);
    std::filesystem::remove_all(dir);
}
