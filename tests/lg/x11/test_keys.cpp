// Keys beyond typing, on a real X server with real input (XTest): the keys
// that end a wait (Escape, the page keys, Return where no line is edited),
// the shell's editing keys in the line, pasting the clipboard and the
// primary selection from another client, the line's limit refused in red,
// and a long line scrolling so that the cursor stays in the box.
#include "x11_fixture.h"

#include <X11/Xatom.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A key pressed with a modifier held.
void fake_chord(KeySym modifier, KeySym key) {
    const KeyCode m = XKeysymToKeycode(x11_display, modifier);
    XTestFakeKeyEvent(x11_display, m, True, CurrentTime);
    fake_key(key);
    XTestFakeKeyEvent(x11_display, m, False, CurrentTime);
    XSync(x11_display, False);
}

struct Waited {
    int32_t event = -9;
    std::string line;
};

Waited edited_wait(const std::string& initial, bool prompt_on = false) {
    Waited r;
    Text<300> line(initial);
    int32_t wk = 0, st = -9;
    float x = 0, y = 0;
    LG_X11_EVENT(0, prompt_on, "Name", 4, true, static_cast<int32_t>(initial.size()), 0.1f, 0.1f, 0.6f, 0.3f, r.event,
                 wk, st, x, y, line);
    EXPECT_EQ(st, 0);
    r.line = line.str();
    return r;
}

int32_t coordinate_wait() {
    int32_t ev = -9, st = -9;
    float x = 0, y = 0;
    LG_X11_COORDINATE(1, ev, x, y, st);
    return ev;
}

// Owns a selection on a connection of its own, as another program does,
// and hands its text to whoever asks, as UTF-8 or Latin-1 text.
class SelectionOwner {
public:
    SelectionOwner(const char* selection, std::string text) : text_(std::move(text)) {
        d_ = XOpenDisplay(nullptr);
        w_ = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 0, 0, 1, 1, 0, 0, 0);
        sel_ = XInternAtom(d_, selection, False);
        XSetSelectionOwner(d_, sel_, w_, CurrentTime);
        XSync(d_, False);
        thread_ = std::thread([this] { serve(); });
    }
    ~SelectionOwner() {
        stop_ = true;
        thread_.join();
        XDestroyWindow(d_, w_);
        XCloseDisplay(d_);
    }
    bool owns() { return XGetSelectionOwner(d_, sel_) == w_; }

private:
    void serve() {
        const Atom utf8 = XInternAtom(d_, "UTF8_STRING", False);
        while (!stop_) {
            if (XPending(d_) == 0) {
                // The owner's own event loop, not a wait in a test: polled
                // so that it sees stop_, a request waiting 5 ms at most.
                std::this_thread::sleep_for(5ms);
                continue;
            }
            XEvent e;
            XNextEvent(d_, &e);
            if (e.type != SelectionRequest) continue;
            const XSelectionRequestEvent& q = e.xselectionrequest;
            XEvent a{};
            a.xselection.type = SelectionNotify;
            a.xselection.requestor = q.requestor;
            a.xselection.selection = q.selection;
            a.xselection.target = q.target;
            a.xselection.time = q.time;
            a.xselection.property = None;
            if (q.target == utf8 || q.target == XA_STRING) {
                XChangeProperty(d_, q.requestor, q.property, q.target, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(text_.data()), static_cast<int>(text_.size()));
                a.xselection.property = q.property;
            }
            XSendEvent(d_, q.requestor, False, 0, &a);
            XFlush(d_);
        }
    }
    Display* d_;
    Window w_;
    Atom sel_;
    std::string text_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

using KeysTest = WindowTest;

TEST_F(KeysTest, KeysThatEndAWait) {
    struct Case {
        const char* name;
        std::function<void()> keys;
        int32_t edited, coordinate;  // the event of each wait
    };
    const std::vector<Case> cases = {
        {"Escape", [] { fake_key(XK_Escape); }, 6, 6},
        {"Page Up", [] { fake_key(XK_Prior); }, 7, 7},
        {"Page Down", [] { fake_key(XK_Next); }, 8, 8},
        {"Ctrl+Home", [] { fake_chord(XK_Control_L, XK_Home); }, 9, 9},
        {"Ctrl+End", [] { fake_chord(XK_Control_L, XK_End); }, 10, 10},
        {"Shift+Page Down", [] { fake_chord(XK_Shift_L, XK_Next); }, 12, 12},
        {"Shift+Ctrl+Home",
         [] {
             const KeyCode s = XKeysymToKeycode(x11_display, XK_Shift_L);
             XTestFakeKeyEvent(x11_display, s, True, CurrentTime);
             fake_chord(XK_Control_L, XK_Home);
             XTestFakeKeyEvent(x11_display, s, False, CurrentTime);
         },
         13, 13},
        // Where no line is edited, Return and Home end the wait; in a line
        // Home moves the cursor (the line then ends with Return).
        {"Home, then Return", [] { fake_key(XK_Home); fake_key(XK_Return); }, 2, 9},
    };
    for (const Case& c : cases) {
        c.keys();
        EXPECT_EQ(edited_wait("ab").event, c.edited) << c.name;
        c.keys();
        EXPECT_EQ(coordinate_wait(), c.coordinate) << c.name;
        // What the coordinate wait did not take (Return after Home) goes.
        int32_t ev = 0, st = 0;
        float x = 0, y = 0;
        do LG_X11_COORDINATE(10, ev, x, y, st);
        while (ev != -1);
    }
}

TEST_F(KeysTest, ShellEditingKeys) {
    struct Case {
        const char* name;
        const char* initial;
        std::function<void()> keys;
        const char* line;
    };
    const std::vector<Case> cases = {
        {"Home and End", "bc", [] { fake_key(XK_Home); fake_type("a"); fake_key(XK_End); fake_type("d"); }, "abcd"},
        {"Ctrl+A and Ctrl+E",
         "bc",
         [] {
             fake_chord(XK_Control_L, XK_a);
             fake_type("a");
             fake_chord(XK_Control_L, XK_e);
             fake_type("d");
         },
         "abcd"},
        {"Ctrl+U deletes before the cursor", "/data/scan.vol",
         [] {
             for (int i = 0; i < 8; ++i) fake_key(XK_Left);
             fake_chord(XK_Control_L, XK_u);
         },
         "scan.vol"},
        {"Ctrl+K deletes from the cursor", "/data/scan.vol",
         [] {
             fake_key(XK_Home);
             for (int i = 0; i < 5; ++i) fake_key(XK_Right);
             fake_chord(XK_Control_L, XK_k);
         },
         "/data"},
        {"Ctrl+W deletes the word before the cursor", "cd my folder  ",
         [] { fake_chord(XK_Control_L, XK_w); }, "cd my"},
        {"other control keys edit nothing", "ab", [] { fake_chord(XK_Control_L, XK_b); }, "ab"},
    };
    for (const Case& c : cases) {
        c.keys();
        fake_key(XK_Return);
        const Waited r = edited_wait(c.initial);
        EXPECT_EQ(r.event, 2) << c.name;
        EXPECT_EQ(r.line, c.line) << c.name;
    }
}

TEST_F(KeysTest, PastesTheClipboardAndThePrimarySelection) {
    const std::string path = "/data/Gr\xc3\xbc\xc3\x9f" "e/\xe6\x97\xa5\xe6\x9c\xac.vol";
    {
        SelectionOwner clipboard("CLIPBOARD", path + "\nsecond line");
        ASSERT_TRUE(clipboard.owns());
        fake_chord(XK_Control_L, XK_v);
        fake_key(XK_Return);
        const Waited r = edited_wait("");
        EXPECT_EQ(r.event, 2);
        EXPECT_EQ(r.line, path) << "the paste ends at the line break";
    }
    {
        SelectionOwner primary("PRIMARY", "tail.vol");
        ASSERT_TRUE(primary.owns());
        // The middle button pastes at the cursor in a prompt box, and ends
        // no wait there.
        fake_click(200, 300, 2);
        fake_key(XK_Return);
        const Waited r = edited_wait("/data/", true);
        EXPECT_EQ(r.event, 2);
        EXPECT_EQ(r.line, "/data/tail.vol");
    }
}

TEST_F(KeysTest, TheLineHolds256BytesAndRefusesMoreInRed) {
    int32_t st = 0;
    LG_X11_FILLCOLOUR(6, st);
    LG_X11_TEXTHEIGHT(0.025f, st);
    const int32_t beeps = x11_beep_count;
    const std::string full(255, 'a');
    // A paste too long for the line is refused whole, the box outlined in red.
    SelectionOwner clipboard("CLIPBOARD", "xy");
    fake_chord(XK_Control_L, XK_v);
    Text<300> line(full);
    int32_t ev = -9, wk = 0;
    float x = 0, y = 0;
    LG_X11_EVENT(10, true, "Name", 4, true, 255, 0.1f, 0.1f, 0.6f, 0.3f, ev, wk, st, x, y, line);
    settle();
    EXPECT_EQ(line.str(), full);
    EXPECT_EQ(x11_beep_count - beeps, 1);
    // Box from columns 70 to 424 and rows 636 to 495: its edge is red.
    EXPECT_EQ(window_rgb(71, 560), 0xFF0000u);
    EXPECT_EQ(window_rgb(300, 636), 0xFF0000u);
    // A change to the line takes the red away.
    fake_chord(XK_Control_L, XK_v);
    fake_key(XK_BackSpace);
    LG_X11_EVENT(10, true, "Name", 4, true, 255, 0.1f, 0.1f, 0.6f, 0.3f, ev, wk, st, x, y, line);
    settle();
    EXPECT_EQ(window_rgb(70, 560), 0x000000u);
    EXPECT_EQ(window_rgb(75, 560), 0xFFFF00u);
    // One byte more is taken, then the next is refused.
    fake_type("bc\n");
    const Waited r = edited_wait(full, true);
    EXPECT_EQ(r.line, full + "b");
    EXPECT_EQ(x11_beep_count - beeps, 3);
}

TEST_F(KeysTest, ALongLineScrollsToKeepTheCursorInTheBox) {
    int32_t st = 0;
    LG_X11_FILLCOLOUR(6, st);
    LG_X11_TEXTHEIGHT(0.025f, st);
    const std::string text(120, 'W');
    Text<300> line(text + "END");
    int32_t ev = -9, wk = 0;
    float x = 0, y = 0;
    LG_X11_EVENT(10, true, "", 0, true, 123, 0.1f, 0.1f, 0.6f, 0.3f, ev, wk, st, x, y, line);
    settle();
    // Nothing is drawn beyond the box (columns 70 to 424) ...
    const Ink outside = window_ink(426, 500, 70, 130);
    EXPECT_TRUE(outside.empty()) << "ink from column " << outside.left;
    // ... and the cursor's white cell, after the end, stands inside it.
    int white = 0;
    for (int c = 300; c < 424; ++c)
        for (int r = 600; r < 630; ++r) white += window_rgb(c, r) == 0xFFFFFFu ? 1 : 0;
    EXPECT_GT(white, 20);
}

}  // namespace
