// The window's event wait on a real X server with real input (XTest):
// buttons, typed lines with editing and recall, redraw requests, aspect
// keeping, the prompt box, and closing the window from outside.
#include "x11_fixture.h"
#include "support/quiet.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

namespace {

struct Result {
    int32_t event = -9, status = -9;
    float x = -1, y = -1;
    std::string line;
};

// One wait of the edited-line kind, the line starting from `initial` when given.
Result wait_event(int32_t mode, const char* initial = nullptr) {
    Result r;
    Text<300> line;
    int32_t used = 0;
    if (initial != nullptr) {
        line = initial;
        used = SLEN(line);
    }
    int32_t event_wk = -5;
    LG_X11_EVENT(mode, false, "", 0, initial != nullptr, used, 0, 0, 0, 0, r.event, event_wk, r.status, r.x, r.y,
                 line);
    EXPECT_EQ(event_wk, -5);
    EXPECT_EQ(SLEN(line.view().substr(static_cast<size_t>(SLEN(line)))), 0) << "blanks after the line";
    r.line = line.str();
    return r;
}

class InputTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        num_history = 0;
        history_pointer = 0;
    }
};

TEST_F(InputTest, ButtonsGiveEventZeroAtPagePosition) {
    // Every button, pressed once; the position is in page units of 707 pixels.
    for (unsigned button : {1u, 2u, 3u}) {
        fake_click(100, 200, button);
        Result r = wait_event(0);
        EXPECT_EQ(r.event, 0) << "button " << button;
        EXPECT_FLOAT_EQ(r.x, 100.0f / 707.0f);
        EXPECT_FLOAT_EQ(r.y, (707.0f - 200.0f) / 707.0f);
    }
    int32_t ev = -9, st = -9;
    float x = 0, y = 0;
    fake_click(499, 706, 2);
    LG_X11_COORDINATE(1, ev, x, y, st);
    EXPECT_EQ(ev, 0);
    EXPECT_EQ(st, 0);
    EXPECT_FLOAT_EQ(x, 499.0f / 707.0f);
    EXPECT_FLOAT_EQ(y, 1.0f / 707.0f);
    // Nothing pending: mode 10 returns at once.
    LG_X11_COORDINATE(10, ev, x, y, st);
    EXPECT_EQ(ev, -1);
}

TEST_F(InputTest, WheelStepsGiveEventsFourAndFiveAtThePointer) {
    // Button 4 is a step up, button 5 a step down, in both waits.
    for (unsigned button : {4u, 5u}) {
        fake_click(120, 300, button);
        Result r = wait_event(1);
        EXPECT_EQ(r.event, static_cast<int32_t>(button));
        EXPECT_FLOAT_EQ(r.x, 120.0f / 707.0f);
        EXPECT_FLOAT_EQ(r.y, (707.0f - 300.0f) / 707.0f);
        int32_t ev = -9, st = -9;
        float x = 0, y = 0;
        fake_click(40, 600, button);
        LG_X11_COORDINATE(1, ev, x, y, st);
        EXPECT_EQ(ev, static_cast<int32_t>(button));
        EXPECT_FLOAT_EQ(x, 40.0f / 707.0f);
        EXPECT_FLOAT_EQ(y, 107.0f / 707.0f);
    }
}

TEST_F(InputTest, ShiftTabEndsTheLineAsTab) {
    // Tab with Shift held: the keyboard map gives ISO_Left_Tab, no character.
    const KeyCode shift = XKeysymToKeycode(x11_display, XK_Shift_L);
    fake_type("ab");
    XTestFakeKeyEvent(x11_display, shift, True, CurrentTime);
    fake_key(XK_Tab);
    XTestFakeKeyEvent(x11_display, shift, False, CurrentTime);
    Result r = wait_event(0);
    EXPECT_EQ(r.event, 3);
    EXPECT_EQ(r.line, "ab");
    // The symbol on a key of its own ends the line the same way.
    fake_type("c");
    fake_any_key(XK_ISO_Left_Tab);
    r = wait_event(0, "ab");
    EXPECT_EQ(r.event, 3);
    EXPECT_EQ(r.line, "abc");
}

TEST_F(InputTest, TypedLinesEndWithReturnOrTab) {
    fake_type("abc\n");
    Result r = wait_event(0);
    EXPECT_EQ(r.event, 2);
    EXPECT_EQ(r.line, "abc");

    fake_type("x y");
    fake_key(XK_Tab);
    r = wait_event(0);
    EXPECT_EQ(r.event, 3);
    EXPECT_EQ(r.line, "x y");

    fake_key(XK_KP_Enter);
    r = wait_event(0, "hello");
    EXPECT_EQ(r.event, 2);
    EXPECT_EQ(r.line, "hello");

    // Typed keys edit the line even when the wait ends without an event.
    fake_type("12");
    r = wait_event(10, "ab");
    EXPECT_EQ(r.event, -1);
    EXPECT_EQ(r.line, "ab12");

    // The coordinate wait ignores typed characters; Return ends it.
    int32_t ev = -9, st = -9;
    float x = 0, y = 0;
    fake_type("q\n");
    LG_X11_COORDINATE(10, ev, x, y, st);
    EXPECT_EQ(ev, 2);
    LG_X11_COORDINATE(10, ev, x, y, st);
    EXPECT_EQ(ev, -1);
}

TEST_F(InputTest, CursorKeysBackspaceAndDeleteEditInPlace) {
    int32_t beeps = x11_beep_count;
    // Cursor at 1: backspace and left arrow beep and change nothing.
    fake_key(XK_BackSpace);
    fake_key(XK_Left);
    fake_type("abc");
    fake_key(XK_Left);
    fake_key(XK_BackSpace);   // removes "b"
    fake_type("x");           // inserted before "c"
    fake_key(XK_Right);
    fake_key(XK_Right);       // beyond the end: beep
    fake_key(XK_Delete);      // removes "c"
    fake_key(XK_Return);
    Result r = wait_event(0);
    EXPECT_EQ(r.event, 2);
    EXPECT_EQ(r.line, "ax");
    EXPECT_EQ(x11_beep_count - beeps, 3);
}

// In the edits mode a change of the line ends the wait once the keys typed
// so far are taken (keys typed together give one report); a wait given the
// line back goes on with its cursor, and only the line that ends the input
// enters the history. Moving the cursor changes nothing and reports nothing.
TEST_F(InputTest, EditsModeReportsChangesAndResumesWhereItStopped) {
    fake_type("ab");
    Result r = wait_event(X11_MODE_EDITS);
    EXPECT_EQ(r.event, X11_EVENT_EDITED);
    EXPECT_EQ(r.line, "ab");
    fake_key(XK_Left);
    fake_type("x");
    r = wait_event(X11_MODE_EDITS, "ab");
    EXPECT_EQ(r.event, X11_EVENT_EDITED);
    EXPECT_EQ(r.line, "axb") << "the cursor was not kept";
    fake_key(XK_Left);
    fake_key(XK_BackSpace);
    r = wait_event(X11_MODE_EDITS, "axb");
    EXPECT_EQ(r.event, X11_EVENT_EDITED);
    EXPECT_EQ(r.line, "xb");
    fake_key(XK_End);
    fake_key(XK_Return);
    r = wait_event(X11_MODE_EDITS, "xb");
    EXPECT_EQ(r.event, 2);
    EXPECT_EQ(r.line, "xb");
    EXPECT_EQ(num_history, 1) << "lines still being typed went into the history";
    // A line the caller changed starts the edit afresh, the cursor at its end.
    fake_type("c");
    r = wait_event(X11_MODE_EDITS);
    ASSERT_EQ(r.event, X11_EVENT_EDITED);
    fake_key(XK_Home);
    fake_type("d");
    r = wait_event(X11_MODE_EDITS, "zz");
    EXPECT_EQ(r.event, X11_EVENT_EDITED);
    EXPECT_EQ(r.line, "dzz");
    fake_type("e");
    r = wait_event(X11_MODE_EDITS, "zz");
    EXPECT_EQ(r.line, "zze");
    // Without the mode, changes do not end the wait.
    fake_type("f\n");
    r = wait_event(1, "g");
    EXPECT_EQ(r.event, 2);
    EXPECT_EQ(r.line, "gf");
}

TEST_F(InputTest, LineHoldsAtMost256Bytes) {
    int32_t beeps = x11_beep_count;
    std::string typed;
    for (int i = 0; i < 257; ++i) typed += static_cast<char>('a' + i % 26);
    fake_type(typed + "\n");
    Result r = wait_event(0);
    EXPECT_EQ(r.event, 2);
    EXPECT_EQ(r.line, typed.substr(0, 256));
    EXPECT_EQ(x11_beep_count - beeps, 1);
}

// Texts are edited by whole characters: UTF-8 sequences where the line is
// valid UTF-8, single bytes (Latin-1) elsewhere; typed characters beyond
// ASCII enter as UTF-8; the limit of 256 counts bytes.
TEST_F(InputTest, EditingMovesOverAndDeletesWholeCharacters) {
    struct Case {
        const char* name;
        const char* initial;
        std::function<void()> keys;
        std::string line;
        int32_t beeps;
    };
    const std::string full(255, 'a');
    const std::vector<Case> cases = {
        {"typed accents give UTF-8", nullptr, [] { fake_type("caf\xc3\xa9 m\xc3\xbc\n"); }, "caf\xc3\xa9 m\xc3\xbc", 0},
        {"multi-byte characters move and go whole", "a\xc3\xbc\xe6\x97\xa5" "b",
         [] {
             fake_key(XK_Left);       // before b
             fake_key(XK_Left);       // before the CJK character
             fake_key(XK_BackSpace);  // the two bytes of u-umlaut go
             fake_type("\xc3\xa9");   // e-acute before the CJK character
             fake_key(XK_Right);      // after it
             fake_key(XK_Delete);     // its three bytes go
             fake_key(XK_Return);
         },
         "a\xc3\xa9" "b", 0},
        {"a Latin-1 line is edited byte by byte", "caf\xe9x",
         [] {
             fake_key(XK_Left);
             fake_key(XK_Left);
             fake_key(XK_BackSpace);
             fake_key(XK_Return);
         },
         "ca\xe9x", 0},
        {"the limit counts bytes", full.c_str(),
         [] {
             fake_type("\xc3\xbc");
             fake_type("z\n");
         },
         full + "z", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t beeps = x11_beep_count;
        c.keys();
        Result r = wait_event(0, c.initial);
        EXPECT_EQ(r.event, 2);
        EXPECT_EQ(r.line, c.line);
        EXPECT_EQ(x11_beep_count - beeps, c.beeps);
    }
}

TEST_F(InputTest, ControlKeysWithoutAMeaningAreIgnoredQuietly) {
    testing::internal::CaptureStdout();
    fake_type("a");
    const KeyCode ctrl = XKeysymToKeycode(x11_display, XK_Control_L);
    XTestFakeKeyEvent(x11_display, ctrl, True, CurrentTime);
    fake_key(XK_b);
    fake_key(XK_t);
    XTestFakeKeyEvent(x11_display, ctrl, False, CurrentTime);
    fake_type("b\n");
    Result r = wait_event(0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(r.line, "ab");
    EXPECT_EQ(out, "");
}

TEST_F(InputTest, RecallHistoryGoesBackAndForth) {
    for (const char* line : {"a\n", "b\n", "c\n"}) {
        fake_type(line);
        wait_event(0);
    }
    EXPECT_EQ(num_history, 3);
    int32_t beeps = x11_beep_count;
    // Each wait ends with Tab, which adds its line unless it starts the last entry.
    const struct {
        std::vector<KeySym> keys;
        const char* line;
    } cases[] = {
        {{XK_Up, XK_Up, XK_Down}, "c"},
        {{XK_Up, XK_Up, XK_Down, XK_Down}, ""},      // down from the newest empties the line
        {{XK_Up}, "c"},
        {{XK_Up, XK_Up}, "b"},                       // added: a b c b
        {{XK_Up, XK_Up, XK_Up, XK_Up, XK_Up}, "a"},  // nothing older than "a": beep
    };
    for (const auto& c : cases) {
        for (KeySym k : c.keys) fake_key(k);
        fake_key(XK_Tab);
        Result r = wait_event(0);
        EXPECT_EQ(r.event, 3);
        EXPECT_EQ(r.line, c.line);
    }
    EXPECT_EQ(num_history, 5);
    EXPECT_EQ(x11_beep_count - beeps, 1);

    // A line that starts the last entry is not added again.
    num_history = 0;
    history_pointer = 0;
    fake_type("abc\n");
    wait_event(0);
    fake_type("ab\n");
    wait_event(0);
    EXPECT_EQ(num_history, 1);
    fake_key(XK_Up);
    fake_key(XK_Return);
    EXPECT_EQ(wait_event(0).line, "abc");
}

TEST_F(InputTest, HistoryKeepsTheLatestFortyLines) {
    for (int i = 1; i <= 45; ++i) {
        fake_type("l" + std::to_string(i) + "\n");
        wait_event(0);
    }
    EXPECT_EQ(num_history, 40);
    EXPECT_EQ(history_pointer, 5);
    for (int i = 0; i < 40; ++i) fake_key(XK_Up);
    fake_key(XK_Tab);
    EXPECT_EQ(wait_event(0).line, "l6");
}

TEST_F(InputTest, ExposureGivesEventOneOnlyForModeOneOrMore) {
    // Another client's window covers ours and goes away again.
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    auto cover = [&]() {
        Window w = XCreateSimpleWindow(other, DefaultRootWindow(other), 50, 50, 200, 200, 0, 0, 0);
        XMapRaised(other, w);
        XSync(other, False);
        XDestroyWindow(other, w);
        XSync(other, False);
    };
    cover();
    settle();
    Result r = wait_event(1);
    EXPECT_EQ(r.event, 1);
    // One uncovering is one event: the rest of its exposures are dropped.
    EXPECT_EQ(wait_event(10).event, -1);

    // A cross-hair drawn when part of the window is exposed leaves no trace,
    // neither in the exposed part nor outside it.
    // The cover comes while the wait shows the cross-hair.
    fake_move(150, 150);
    // The cover comes once this thread waits in wait_event, quiet.
    const pid_t waiting = gettid();
    std::thread later([&]() {
        EXPECT_TRUE(kel_test::wait_quiet(getpid(), kel_xvfb_pid, -1, 10000, waiting));
        cover();
    });
    r = wait_event(1);
    later.join();
    EXPECT_EQ(r.event, 1);
    settle();
    EXPECT_EQ(window_rgb(150, 100), 0xFFFFFFu);   // exposed
    EXPECT_EQ(window_rgb(100, 150), 0xFFFFFFu);
    EXPECT_EQ(window_rgb(150, 400), 0xFFFFFFu);   // outside
    EXPECT_EQ(window_rgb(400, 150), 0xFFFFFFu);

    // Mode 0 goes on waiting through the exposure until the click.
    cover();
    settle();
    fake_click(10, 20);
    r = wait_event(0);
    EXPECT_EQ(r.event, 0);
    EXPECT_FLOAT_EQ(r.x, 10.0f / 707.0f);
    XCloseDisplay(other);
}

TEST_F(InputTest, ResizeKeepsTheAspectRatio) {
    const struct {
        int32_t format;
        int w, h;           // size given by the user
        int want_w, want_h; // size the window is brought to
    } cases[] = {
        {1, 600, 600, 424, 600},
        {1, 300, 800, 300, 424},
        {1, 400, 600, 400, 566},   // smaller only
        {2, 800, 500, 707, 500},
        {2, 600, 600, 600, 424},
    };
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    for (const auto& c : cases) {
        LG_X11_CLOSE();
        open_window(c.format);
        XResizeWindow(other, window_handle, static_cast<unsigned>(c.w), static_cast<unsigned>(c.h));
        XSync(other, False);
        Result r = wait_event(1);
        EXPECT_EQ(r.event, 1);
        settle();
        XWindowAttributes wa;
        XGetWindowAttributes(x11_display, window_handle, &wa);
        EXPECT_EQ(wa.width, c.want_w) << c.w << "x" << c.h;
        EXPECT_EQ(wa.height, c.want_h) << c.w << "x" << c.h;
        EXPECT_EQ(x11_x_pixels, c.want_w);
        EXPECT_EQ(x11_y_pixels, c.want_h);
        EXPECT_EQ(x11_max_pixels, std::max(c.want_w, c.want_h));
        // Clicks and drawing follow the new size.
        fake_click(c.want_w - 1, 0);
        r = wait_event(1);
        while (r.event == 1) r = wait_event(1);
        EXPECT_EQ(r.event, 0);
        EXPECT_FLOAT_EQ(r.y, static_cast<float>(c.want_h) / static_cast<float>(std::max(c.want_w, c.want_h)));
        EXPECT_FLOAT_EQ(x11_x_scale, static_cast<float>(std::max(c.want_w, c.want_h)));
    }
    XCloseDisplay(other);
}

TEST_F(InputTest, CrosshairFollowsThePointerAndLeavesNoTrace) {
    int32_t st = 0;
    LG_X11_FILLCOLOUR(4, st);
    float bx[4] = {0.1f, 0.3f, 0.3f, 0.1f}, by[4] = {0.1f, 0.1f, 0.3f, 0.3f};
    LG_X11_FA(4, bx, by, st);
    settle();
    uint32_t before = window_rgb(150, 600);
    fake_move(150, 300);
    int32_t ev = -9;
    float x = 0, y = 0;
    // Mode 10: the move is taken, the cross-hair drawn and removed again.
    LG_X11_COORDINATE(10, ev, x, y, st);
    EXPECT_EQ(ev, -1);
    EXPECT_FALSE(x11_crosshair_drawn);
    settle();
    EXPECT_EQ(window_rgb(150, 600), before);
    EXPECT_EQ(window_rgb(150, 100), 0xFFFFFFu);
    EXPECT_EQ(window_rgb(400, 300), 0xFFFFFFu);
    EXPECT_EQ(window_rgb(150, 300), 0xFFFFFFu);
}

TEST_F(InputTest, PromptBoxShowsThePromptAndTheLine) {
    int32_t st = 0;
    LG_X11_FILLCOLOUR(6, st);   // yellow box
    LG_X11_LINECOLOUR(1, st);
    LG_X11_TEXTCOLOUR(1, st);
    LG_X11_TEXTANGLE(0.0f, st);
    LG_X11_TEXTHEIGHT(0.025f, st);
    Text<40> line("value");
    int32_t ev = -9;
    float x = 0, y = 0;
    // Box from page (0.1, 0.1) to (0.6, 0.3): columns 70 to 424, rows 636 to 495.
    int32_t wk = 0;
    LG_X11_EVENT(10, true, "Enter a number", 14, true, 5, 0.1f, 0.1f, 0.6f, 0.3f, ev, wk, st, x, y, line);
    EXPECT_EQ(ev, -1);
    settle();
    EXPECT_EQ(window_rgb(300, 520), 0xFFFF00u);   // the fill
    EXPECT_EQ(window_rgb(70, 550), 0x000000u);    // the outline
    EXPECT_EQ(window_rgb(69, 550), 0xFFFFFFu);
    // Upper text (prompt) stands on row 636 - 141 x 5 / 9 = 558, the line on 621.
    auto ink_between = [](int top, int bottom) {
        int count = 0;
        for (int r = top; r <= bottom; ++r)
            for (int c = 80; c < 300; ++c) count += window_rgb(c, r) != 0xFFFF00u ? 1 : 0;
        return count;
    };
    EXPECT_GT(ink_between(540, 556), 20);
    EXPECT_GT(ink_between(604, 619), 20);
    EXPECT_EQ(ink_between(570, 590), 0);
}

// A fill colour keeps the colour it was set with: loading the colour map
// changes it only when the fill colour is set again.
TEST_F(InputTest, PromptBoxKeepsItsFillColourAcrossColourMapLoads) {
    static float table[256][3];
    int32_t st = 0;
    table[30][0] = 1.0f;  // index 30: red, then green
    LG_X11_COLOURMAP(255, 30, 30, table, 9, 255, st);
    LG_X11_FILLCOLOUR(30, st);
    Text<40> line("value");
    int32_t ev = -9, wk = 0;
    float x = 0, y = 0;
    auto draw_box = [&] {
        LG_X11_EVENT(10, true, "Enter", 5, true, 5, 0.1f, 0.1f, 0.6f, 0.3f, ev, wk, st, x, y, line);
        settle();
        return window_rgb(300, 520);
    };
    EXPECT_EQ(draw_box(), 0xFF0000u);
    table[30][0] = 0.0f;
    table[30][1] = 1.0f;
    LG_X11_COLOURMAP(255, 30, 30, table, 9, 255, st);
    EXPECT_EQ(draw_box(), 0xFF0000u);
    EXPECT_EQ(draw_box(), 0xFF0000u);
    LG_X11_FILLCOLOUR(2, st);
    LG_X11_FILLCOLOUR(30, st);
    EXPECT_EQ(draw_box(), 0x00FF00u);
}

// The window manager's close during a wait: the driver hands the loss to
// the routine it was given, which ends the run (here with status 3); with
// none, the wait returns with driver status 1 after one ERROR line. The
// driver never ends the process itself.
TEST(WindowClose, ClosingTheWindowIsReportedNotEnded) {
    for (const bool with_report : {true, false}) {
        SCOPED_TRACE(with_report ? "a report routine" : "no report routine");
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            dup2(out[1], 1);
            close(out[0]);
            LG_X11_ON_LOST(with_report ? +[](const char* what) {
                std::printf("reported: %s\n", what);
                std::fflush(stdout);
                _exit(3);
            }
                                       : nullptr);
            int32_t st = 0;
            LG_X11_OPEN(1, 0, 0, 500, 707, st);
            std::printf("window %lu\n", static_cast<unsigned long>(window_handle));
            std::fflush(stdout);
            int32_t ev = 0;
            float x = 0, y = 0;
            LG_X11_COORDINATE(0, ev, x, y, st);
            std::printf("wait ended with status %d\n", st);
            std::fflush(stdout);
            _exit(0);
        }
        close(out[1]);
        FILE* f = fdopen(out[0], "r");
        unsigned long id = 0;
        ASSERT_EQ(std::fscanf(f, "window %lu", &id), 1);
        Display* d = XOpenDisplay(nullptr);
        ASSERT_NE(d, nullptr);
        XEvent e;
        std::memset(&e, 0, sizeof(e));
        e.xclient.type = ClientMessage;
        e.xclient.window = id;
        e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(d, id, False, NoEventMask, &e);
        XSync(d, False);
        std::string rest;
        char buf[256];
        while (std::fgets(buf, sizeof(buf), f) != nullptr) rest += buf;
        std::fclose(f);
        int wstatus = 0;
        waitpid(child, &wstatus, 0);
        XCloseDisplay(d);
        ASSERT_TRUE(WIFEXITED(wstatus));
        if (with_report) {
            EXPECT_EQ(WEXITSTATUS(wstatus), 3);
            EXPECT_NE(rest.find("reported: The graphics window was closed\n"), std::string::npos) << rest;
            EXPECT_EQ(rest.find("wait ended"), std::string::npos) << rest;
        } else {
            EXPECT_EQ(WEXITSTATUS(wstatus), 0);
            EXPECT_NE(rest.find("ERROR: The graphics window was closed\nwait ended with status 1\n"),
                      std::string::npos)
                << rest;
        }
    }
}

}  // namespace
