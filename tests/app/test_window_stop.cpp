// Stopping a cut in the window and going on with it later, with the real
// kel_cut under a private X server and real input (xdotool, and the
// window manager's close sent as a window manager sends it). The cut is held
// inside its volume (kel_cut_faults, KEL_FAULT_HOLD_AT) while the test asks
// it to stop, so the question comes at a known piece; what the window says
// is read from PostScript copies, what is left on the disk with cmp and
// sha256sum.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/kel.h"
#include "gs/gs.h"
#include "io/io.h"
#include "lg/lg.h"
#include "support/kel_run.h"
#include "support/picture.h"
#include "support/xvfb.h"

// Last: its macros (None, Bool) would break the test framework's headers.
#include <X11/Xlib.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kel_test::program;
using kel_test::slurp;

// The volume: 12 slices of 64 x 64 values (16 KiB), cut 2 slices a piece.
constexpr int kNx = 64, kNy = 64, kNz = 12, kSlices = 2, kSliceBytes = kNx * kNy * 4;
constexpr int kPieces = kNz / kSlices;

// The texts a PostScript file shows, in drawing order, escapes undone, each
// without the blanks that pad it.
std::vector<std::string> ps_strings(const std::string& ps) {
    std::vector<std::string> out;
    for (size_t i = 0; i < ps.size(); ++i) {
        if (ps[i] != '(' || (i > 0 && ps[i - 1] == '\\')) continue;
        std::string s;
        size_t j = i + 1;
        for (; j < ps.size() && ps[j] != ')'; ++j) {
            if (ps[j] == '\\' && j + 1 < ps.size()) {
                if (ps[++j] == '\n') continue;
                if (ps[j] >= '0' && ps[j] <= '7') {
                    int v = 0;
                    for (int k = 0; k < 3 && j < ps.size() && ps[j] >= '0' && ps[j] <= '7'; ++k, ++j)
                        v = v * 8 + (ps[j] - '0');
                    s += static_cast<char>(v);
                    --j;
                    continue;
                }
            }
            s += ps[j];
        }
        s.erase(s.find_last_not_of(' ') + 1);
        out.push_back(s);
        i = j;
    }
    return out;
}

// A box's lines as the texts they wrap: a line broken after a blank (which
// the padding took) or a '/' goes on with the next.
std::string unwrapped(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& l : lines) all += l.ends_with('/') ? l : l + " ";
    return all;
}

bool has(const std::vector<std::string>& texts, const std::string& t) {
    return std::find(texts.begin(), texts.end(), t) != texts.end();
}

class WindowStop : public kel_test::TempDirTest {
protected:
    pid_t pid = -1;
    std::string window;
    int rows = 0;
    float page = 0.0F;  // the window's longer side in pixels: one page unit
    fs::path volume, console_file;

    void SetUp() override {
        kel_test::TempDirTest::SetUp();
        volume = kel_test::make_sample(dir, kNx, kNy, kNz, "v.vol", home);
        console_file = home / "console.txt";
        // The page's layout, as the program has it, for the positions below.
        int32_t status = ST_GOOD_STATUS;
        ST_DEF_SYSTEM(status);
        LG_OPEN(0, status);
        GS_DEF_GRAPHICS(status);
    }
    void TearDown() override {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (HasFailure()) std::fprintf(stderr, "console of the last run:\n%s\n", console().c_str());
        kel_test::TempDirTest::TearDown();
    }
    int shell(const std::string& cmd) { return std::system(cmd.c_str()); }
    std::string console() { return slurp(console_file); }

    // Starts `prog` (kel_cut or kel_cut_faults) with the window option +SUMS
    // in the volume's folder, `env` set for it, and waits for its window.
    void start(const std::string& prog, const std::vector<std::pair<std::string, std::string>>& env = {}) {
        // No volume remembered: the selection's field starts empty.
        fs::remove(home / ".kel_cut.def");
        pid = fork();
        if (pid == 0) {
            if (!freopen(console_file.c_str(), "w", stdout) || !freopen((home / "err.txt").c_str(), "w", stderr))
                _exit(127);
            if (chdir(dir.c_str()) != 0) _exit(127);
            setenv("HOME", home.c_str(), 1);
            for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
            const std::string path = program(prog);
            execl(path.c_str(), path.c_str(), "+SUMS", static_cast<char*>(nullptr));
            _exit(127);
        }
        ASSERT_GT(pid, 0);
        window = xvfb_wait_window();
        ASSERT_FALSE(window.empty()) << "no window";
        const fs::path geometry_file = home / "geometry.txt";
        ASSERT_EQ(shell("xdotool getwindowgeometry --shell " + window + " > " + geometry_file.string()), 0);
        const std::string g = slurp(geometry_file);
        const size_t h = g.find("HEIGHT="), w = g.find("WIDTH=");
        ASSERT_NE(h, std::string::npos);
        ASSERT_NE(w, std::string::npos);
        rows = std::atoi(g.c_str() + h + 7);
        page = static_cast<float>(std::max(rows, std::atoi(g.c_str() + w + 6)));
        // Keys go to the window under the pointer.
        ASSERT_EQ(shell("xdotool mousemove --window " + window + " 20 20"), 0);
    }
    // Input, queued by the X server in the order given whatever the program
    // is doing meanwhile.
    void type(const std::string& text) { ASSERT_EQ(shell("xdotool type --delay 20 '" + text + "'"), 0); }
    void key(const std::string& name) { ASSERT_EQ(shell("xdotool key " + name), 0); }
    std::string pixel_args(float x, float y) const {
        return std::to_string(static_cast<int>(x * page + 0.5F)) + " " +
               std::to_string(static_cast<int>(static_cast<float>(rows) - y * page + 0.5F));
    }
    void click(float x, float y) {
        ASSERT_EQ(shell("xdotool mousemove --window " + window + " " + pixel_args(x, y) + " click 1"), 0);
    }
    // The window manager's close: WM_DELETE_WINDOW in a WM_PROTOCOLS message.
    void wm_close() {
        Display* d = XOpenDisplay(nullptr);
        ASSERT_NE(d, nullptr);
        const Window w = std::stoul(window);
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(d, w, False, NoEventMask, &e);
        XSync(d, False);
        XCloseDisplay(d);
    }

    // Waits up to 20 s, every 25 ms, until the console holds `text`.
    bool wait_console(const std::string& text) {
        for (auto until = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < until;) {
            if (console().find(text) != std::string::npos) return true;
            if (waitpid(pid, nullptr, WNOHANG) == pid) {
                pid = -1;
                return false;
            }
            std::this_thread::sleep_for(25ms);
        }
        return false;
    }
    // Waits until the window's pixel at page point (x, y) is `rgb`; false
    // when it does not come, or the program ended.
    bool wait_colour(float x, float y, uint32_t rgb) {
        const fs::path file = home / "grab.ppm";
        const int c = static_cast<int>(x * page), r = static_cast<int>(static_cast<float>(rows) - y * page);
        for (auto until = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < until;) {
            if (waitpid(pid, nullptr, WNOHANG) == pid) {
                pid = -1;
                return false;
            }
            // A window gone meanwhile would leave import waiting for a click.
            Picture p;
            if (shell("timeout 10 import -window " + window + " -depth 8 ppm:'" + file.string() + "' 2>/dev/null") ==
                    0 &&
                p.load(file) && p.inside(c, r) && p.rgb(c, r) == rgb)
                return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }
    // The exit status once the program ends, or -1 after 30 s.
    int wait_exit() {
        for (auto until = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < until;) {
            int ws = 0;
            if (waitpid(pid, &ws, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
            }
            std::this_thread::sleep_for(25ms);
        }
        return -1;
    }
    // The texts of a PostScript copy of what the window asks or shows now,
    // through the copy corner and the file-name question.
    std::vector<std::string> copy_texts(const std::string& name) {
        float x1, y1, x2, y2;
        int32_t status = ST_GOOD_STATUS;
        GS_INQ_MESSAGE(x1, y1, x2, y2, status);
        const fs::path file = home / name;
        fs::remove(file);
        click(0.02F, y2 - 0.02F);
        type(file.string());
        key("Return");
        for (auto until = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < until;) {
            const std::string ps = slurp(file);
            if (ps.find("% End of PostScript file") != std::string::npos) return ps_strings(ps);
            std::this_thread::sleep_for(25ms);
        }
        ADD_FAILURE() << "no copy " << file;
        return {};
    }
    // With KEL_SHOT_DIR set, a picture of the window there.
    void shot(const std::string& name) {
        if (const char* to = std::getenv("KEL_SHOT_DIR"))
            shell("import -window " + window + " " + std::string(to) + "/" + name + ".png");
    }
    // A value prompt's field stands yellow over the GUI region's bottom,
    // where the progress box is white: the question is being asked.
    bool wait_question() {
        float g[4];
        int32_t status = ST_GOOD_STATUS;
        GS_INQ_GUIREGION(g[0], g[1], g[2], g[3], status);
        return wait_colour(g[0] + 0.6F * (g[2] - g[0]), g[1] + 0.05F * (g[3] - g[1]), 0xFFFF00);
    }
    // The middle of the STOP button of the progress box.
    std::pair<float, float> stop_button() {
        float g[4], b[4];
        int32_t status = ST_GOOD_STATUS;
        kel_progress_box(g, status);
        kel_progress_stop_button(g, b);
        return {(b[0] + b[2]) / 2.0F, (b[1] + b[3]) / 2.0F};
    }

    // kel_cut_faults cutting v.vol 2 slices a piece, held in the first read
    // of piece 3 until release() (the console then names v_0003.vol).
    fs::path release_file;
    void start_held_cut() {
        release_file = home / "release";
        fs::remove(release_file);
        start("kel_cut_faults", {{"KEL_CUT_NO_KERNEL_COPY", "1"},
                                 {"KEL_FAULT_HOLD_AT", std::to_string(2 * kSlices * kSliceBytes)},
                                 {"KEL_FAULT_HOLD_UNTIL", release_file.string()}});
        type("v.vol");
        key("Return");
        type(std::to_string(kSlices));  // replaces the number offered
        key("Return");
        ASSERT_TRUE(wait_console("INFO: Writing " + (dir / "v_0003.vol").string())) << console();
    }
    void release() { std::ofstream(release_file) << ""; }

    // Piece k of the folder equals slices of the volume, byte for byte (cmp).
    void expect_piece(const fs::path& folder, int k) {
        char name[32];
        std::snprintf(name, sizeof name, "v_%04d.vol", k);
        const fs::path piece = folder / name;
        ASSERT_TRUE(fs::exists(piece)) << piece;
        EXPECT_EQ(fs::file_size(piece), static_cast<uintmax_t>(kSlices * kSliceBytes)) << piece;
        EXPECT_EQ(shell("cmp -s -i 0:" + std::to_string((k - 1) * kSlices * kSliceBytes) + " -n " +
                        std::to_string(kSlices * kSliceBytes) + " '" + piece.string() + "' '" + volume.string() +
                        "'"),
                  0)
            << piece;
    }
    // The manifest beside the pieces passes sha256sum -c.
    void expect_manifest_passes() {
        EXPECT_EQ(shell("cd '" + dir.string() + "' && sha256sum --quiet -c v.sha256 > /dev/null 2>&1"), 0)
            << slurp(dir / "v.sha256");
    }
};

// The question and what it says: STOP THE CUT?, then in the plan above
// what YES keeps and removes.
void expect_stop_question(const std::vector<std::string>& texts) {
    EXPECT_TRUE(has(texts, "STOP THE CUT? (YES OR NO)"));
    EXPECT_TRUE(has(texts, "STOP THE CUT? YES keeps the complete sub-volumes v_0001.vol to v_0002.vol"));
    EXPECT_TRUE(has(texts, "and removes v_0003.vol, which is being written; NO goes on with the cut"));
    EXPECT_TRUE(has(texts, "NO")) << "the answer offered";
}

// The STOP button, Escape and the window manager's close each ask the same
// question during a cut; NO goes on from where the cut was, and the set it
// ends with is whole (its manifest passes sha256sum -c).
TEST_F(WindowStop, StopEscapeAndCloseAskAndNoGoesOn) {
    enum class Ask { BUTTON, ESCAPE, CLOSE };
    for (const Ask ask : {Ask::BUTTON, Ask::ESCAPE, Ask::CLOSE}) {
        SCOPED_TRACE(ask == Ask::BUTTON ? "STOP" : ask == Ask::ESCAPE ? "Escape" : "close");
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().filename().string().starts_with("v_") || e.path().extension() == ".sha256")
                fs::remove(e.path());
        start_held_cut();
        if (HasFatalFailure()) return;
        if (ask == Ask::BUTTON) {
            shot("kel_cut_progress");
            const auto [x, y] = stop_button();
            click(x, y);
        } else if (ask == Ask::ESCAPE) {
            key("Escape");
        } else {
            wm_close();
        }
        release();
        ASSERT_TRUE(wait_question()) << "no question";
        if (ask == Ask::BUTTON) shot("kel_cut_stop");
        expect_stop_question(copy_texts("question.ps"));
        // Nothing was removed while the question was open.
        EXPECT_TRUE(fs::exists(dir / "v_0003.vol"));
        key("Return");  // NO, the answer offered
        ASSERT_TRUE(wait_console("INFO: Cut complete")) << console();
        key("Return");  // closes CUT COMPLETE
        EXPECT_EQ(wait_exit(), 0);
        EXPECT_EQ(console().find("removed"), std::string::npos) << console();
        for (int k = 1; k <= kPieces; ++k) expect_piece(dir, k);
        expect_manifest_passes();
    }
}

// Closing the window again while it asks ends the cut at once through its
// end: the piece being written and the lock go, the complete pieces stay.
TEST_F(WindowStop, CloseWhileAskedEndsTheCutAtOnce) {
    start_held_cut();
    if (HasFatalFailure()) return;
    wm_close();
    release();
    ASSERT_TRUE(wait_question()) << "no question";
    wm_close();
    EXPECT_EQ(wait_exit(), 1);
    EXPECT_NE(console().find("ERROR: Cut ended, the graphics window was closed: incomplete sub-volume " +
                             (dir / "v_0003.vol").string() + " removed, last complete sub-volume " +
                             (dir / "v_0002.vol").string() + "\n"),
              std::string::npos)
        << console();
    expect_piece(dir, 1);
    expect_piece(dir, 2);
    for (const char* gone : {"v_0003.vol", "v_0003.vol.info", ".v.kel_lock"})
        EXPECT_FALSE(fs::exists(dir / gone)) << gone;
}

// STOP then YES keeps the complete pieces and removes the one being
// written, and the lock; the closing box names them and how to go on.
// Choosing the volume again offers its slices and RESUME, which completes
// the set as a straight cut makes it; a set that is whole is then offered
// only REPLACE or NO.
TEST_F(WindowStop, YesKeepsTheCompletePiecesAndResumeCompletesTheSet) {
    start_held_cut();
    if (HasFatalFailure()) return;
    const auto [x, y] = stop_button();
    click(x, y);
    release();
    ASSERT_TRUE(wait_question()) << "no question";
    type("YES");  // replaces the NO offered
    key("Return");
    ASSERT_TRUE(wait_console("INFO: Kept: 2 complete sub-volumes, v_0001.vol to v_0002.vol")) << console();
    const std::string box = unwrapped(copy_texts("stopped.ps"));
    for (const std::string& t :
         {std::string("CUT STOPPED"), std::string("Kept: 2 complete sub-volumes, v_0001.vol to v_0002.vol"),
          std::string("Removed: v_0003.vol, which was being written"), "Folder: " + dir.string(),
          std::string("choose v.vol again in this window and answer RESUME"),
          "kel_cut --batch " + volume.string() + " --resume --slices=2 --checksums"})
        EXPECT_NE(box.find(t), std::string::npos) << t << "\nin: " << box;
    shot("kel_cut_stopped");
    key("Return");
    EXPECT_EQ(wait_exit(), 1);
    EXPECT_NE(console().find("INFO: Cut stopped by the user: incomplete sub-volume " + (dir / "v_0003.vol").string() +
                             " removed, last complete sub-volume " + (dir / "v_0002.vol").string() + "\n"),
              std::string::npos)
        << console();
    EXPECT_EQ(console().find("ERROR"), std::string::npos) << console();
    expect_piece(dir, 1);
    expect_piece(dir, 2);
    for (const char* gone : {"v_0003.vol", "v_0003.vol.info", "v_0004.vol", ".v.kel_lock", "v.sha256"})
        EXPECT_FALSE(fs::exists(dir / gone)) << gone;

    // Again: the slices of the stopped cut are offered, and RESUME.
    start("kel_cut");
    type("v.vol");
    key("Return");
    ASSERT_TRUE(wait_console("INFO: An earlier cut of this volume into sub-volumes of 2 slices was stopped"))
        << console();
    key("Return");  // the 2 offered
    ASSERT_TRUE(wait_question());
    const std::vector<std::string> asked = copy_texts("resume.ps");
    EXPECT_TRUE(has(asked, "RESUME THE STOPPED CUT? (RESUME, REPLACE OR NO)"));
    EXPECT_TRUE(has(asked, "RESUME")) << "the answer offered";
    EXPECT_TRUE(has(asked, "STOPPED CUT: 2 of 6 sub-volumes complete; RESUME cuts the rest, REPLACE removes all 4 "
                           "files"));
    key("Return");  // RESUME
    ASSERT_TRUE(wait_console("INFO: Cut complete")) << console();
    key("Return");
    EXPECT_EQ(wait_exit(), 0);
    EXPECT_NE(console().find("INFO: Sub-volumes " + (dir / "v_0001.vol").string() + " to " +
                             (dir / "v_0002.vol").string() + " are complete and match the volume; the cut goes on with " +
                             (dir / "v_0003.vol").string()),
              std::string::npos)
        << console();
    for (int k = 1; k <= kPieces; ++k) expect_piece(dir, k);
    expect_manifest_passes();
    // The same set as a straight cut: pieces, info files and manifest.
    const fs::path straight = dir / "straight";
    fs::create_directories(straight);
    const kel_test::RunResult r = kel_test::run(
        {program("kel_cut"), "--batch", volume.string(), "--slices", "2", "--checksums", "--output", straight.string()},
        dir, home);
    ASSERT_EQ(r.exit_status, 0) << r.out;
    for (int k = 1; k <= kPieces; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "v_%04d.vol", k);
        for (const std::string& f : {std::string(name), std::string(name) + ".info"})
            EXPECT_EQ(shell("cmp -s '" + (dir / f).string() + "' '" + (straight / f).string() + "'"), 0) << f;
    }
    EXPECT_EQ(shell("cmp -s '" + (dir / "v.sha256").string() + "' '" + (straight / "v.sha256").string() + "'"), 0);

    // A whole set: only REPLACE or NO, the CD's slices offered again.
    start("kel_cut");
    type("v.vol");
    key("Return");
    type("2");
    key("Return");
    ASSERT_TRUE(wait_question());
    const std::vector<std::string> whole = copy_texts("whole.ps");
    EXPECT_TRUE(has(whole, "REPLACE THE EARLIER SUB-VOLUMES? (YES OR NO)"));
    EXPECT_FALSE(has(whole, "RESUME"));
    EXPECT_EQ(console().find("was stopped"), std::string::npos) << console();
}

}  // namespace
