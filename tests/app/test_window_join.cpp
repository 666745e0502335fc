// The way back in the window: the real kel_cut under a private X server,
// driven by xdotool. A piece (or its info file, or the set's manifest)
// chosen in the file selection shows its set and offers JOIN and VERIFY;
// the join's volume is compared with the original by cmp, and the boxes'
// texts are read from PostScript copies of what the window draws. Every
// step waits for what it expects (a console line, a colour, a file) with a
// deadline.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "gs/gs.h"
#include "io/io.h"
#include "lg/lg.h"
#include "support/kel_run.h"
#include "support/picture.h"
#include "support/selection_layout.h"
#include "support/xvfb.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kel_test::program;
using kel_test::slurp;
using Clock = std::chrono::steady_clock;

// Polls `done` every 25 ms until it holds or `seconds` have passed.
template <typename F>
bool wait_until(F done, int seconds = 20) {
    for (const auto until = Clock::now() + std::chrono::seconds(seconds); Clock::now() < until;) {
        if (done()) return true;
        std::this_thread::sleep_for(25ms);
    }
    return done();
}

// The texts a PostScript file shows, in drawing order (its "(...)" strings,
// escapes undone), each without its trailing blanks.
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

// The texts of a box as one text: a line broken after a blank or a '/'
// goes on in the next.
std::string joined(const std::vector<std::string>& texts) {
    std::string all;
    for (const std::string& t : texts) all += t.ends_with('/') ? t : t + " ";
    return all;
}

class WindowJoin : public kel_test::TempDirTest {
protected:
    pid_t pid = -1;
    std::string window;
    int rows = 0;
    float page = 0.0F;  // the window's longer side in pixels: one page unit
    fs::path console_file;

    void SetUp() override {
        kel_test::TempDirTest::SetUp();
        console_file = dir / "console.txt";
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
        if (HasFailure()) std::fprintf(stderr, "console:\n%s\n", console().c_str());
        kel_test::TempDirTest::TearDown();
    }
    int shell(const std::string& cmd) { return std::system(cmd.c_str()); }
    std::string console() { return slurp(console_file); }

    // A volume of 8 * 8 * 10 values in `folder` (its original kept there)
    // cut headless into pieces of 3 slices in `into`, with the manifest.
    fs::path cut_set(const fs::path& folder, const fs::path& into) {
        const fs::path volume = kel_test::make_sample(folder, 8, 8, 10, "v.vol", home);
        fs::create_directories(into);
        std::vector<std::string> args = {program("kel_cut"), "--batch", volume.string(), "--slices", "3",
                                         "--checksums"};
        if (into != folder) args.insert(args.end(), {"--output", into.string()});
        // In a home of its own: the window starts with an empty field.
        const fs::path cut_home = dir / "cut_home";
        fs::create_directories(cut_home);
        const kel_test::RunResult r = kel_test::run(args, folder, cut_home);
        EXPECT_EQ(r.exit_status, 0) << r.out;
        EXPECT_TRUE(fs::exists(into / "v_0004.vol"));
        return volume;
    }

    // Starts kel_cut in `cwd`; waits for its window and puts the pointer in
    // it, where the keys go.
    void start(const fs::path& cwd) {
        pid = fork();
        if (pid == 0) {
            if (!freopen(console_file.c_str(), "w", stdout) || !freopen((dir / "errors.txt").c_str(), "w", stderr))
                _exit(127);
            if (chdir(cwd.c_str()) != 0) _exit(127);
            setenv("HOME", home.c_str(), 1);
            const std::string prog = program("kel_cut");
            execl(prog.c_str(), prog.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        ASSERT_GT(pid, 0);
        window = xvfb_wait_window();
        ASSERT_FALSE(window.empty()) << "no window";
        const fs::path geometry_file = dir / "geometry.txt";
        ASSERT_EQ(shell("xdotool getwindowgeometry --shell " + window + " > " + geometry_file.string()), 0);
        const std::string geometry = slurp(geometry_file);
        const size_t h = geometry.find("HEIGHT="), w = geometry.find("WIDTH=");
        ASSERT_NE(h, std::string::npos);
        ASSERT_NE(w, std::string::npos);
        rows = std::atoi(geometry.c_str() + h + 7);
        page = static_cast<float>(std::max(rows, std::atoi(geometry.c_str() + w + 6)));
        ASSERT_EQ(shell("xdotool mousemove --window " + window + " 5 5"), 0);
    }
    std::string pixel_args(Point p) const {
        return std::to_string(static_cast<int>(p.x * page + 0.5F)) + " " +
               std::to_string(static_cast<int>(static_cast<float>(rows) - p.y * page + 0.5F));
    }
    void click(Point p) {
        ASSERT_EQ(shell("xdotool mousemove --window " + window + " " + pixel_args(p) + " click 1"), 0);
    }
    void type(const std::string& text) { ASSERT_EQ(shell("xdotool type --delay 10 '" + text + "'"), 0); }
    void key(const std::string& name) { ASSERT_EQ(shell("xdotool key " + name), 0); }

    // Waits until the console holds `text` `times` times.
    bool wait_console(const std::string& text, int times = 1) {
        return wait_until([&] {
            const std::string out = console();
            int found = 0;
            for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++found;
            return found >= times;
        });
    }
    // Waits until the pixel at page point `at` has the colour `rgb`.
    bool wait_colour(Point at, uint32_t rgb) {
        const int c = static_cast<int>(at.x * page), r = static_cast<int>(static_cast<float>(rows) - at.y * page);
        return wait_until([&] {
            Picture p;
            if (!grab_window(window, dir / "grab.ppm", p) || !p.inside(c, r)) return false;
            const uint32_t got = p.rgb(c, r);
            const auto near = [&](int shift) {
                return std::abs(static_cast<int>((got >> shift) & 0xFF) - static_cast<int>((rgb >> shift) & 0xFF)) < 40;
            };
            return near(16) && near(8) && near(0);
        });
    }
    // Waits for the question: its yellow field in the GUI region.
    void wait_question() {
        float gui[4];
        int32_t status = ST_GOOD_STATUS;
        GS_INQ_GUIREGION(gui[0], gui[1], gui[2], gui[3], status);
        ASSERT_TRUE(wait_colour({gui[0] + 0.3F * (gui[2] - gui[0]), gui[1] + 0.1F * (gui[3] - gui[1])}, 0xFFFF00))
            << "no question";
    }
    // With KEL_SHOT_DIR set, a picture of the window there (the README's).
    void shot(const std::string& name) {
        if (const char* to = std::getenv("KEL_SHOT_DIR"))
            shell("xdotool mousemove --window " + window + " 0 0; import -window " + window + " " + std::string(to) +
                  "/" + name + ".png");
    }
    // Waits for the message box: its blue frame beside O.K.
    void wait_box() {
        float r[4], area[4], ok[4], save[4];
        int32_t status = ST_GOOD_STATUS, per_page = 0;
        GS_INQ_MESSAGE(r[0], r[1], r[2], r[3], status);
        Text<80> line[1];
        GS_DRAW_MESSAGE(1, 1, TextArray(line), 1, r[0], r[1], r[2], r[3], area, ok, save, per_page, status);
        ASSERT_TRUE(wait_colour({r[0] + 0.1F * (r[2] - r[0]), (ok[1] + ok[3]) / 2.0F}, 0x0000FF)) << "no box";
    }
    // The texts of a PostScript copy of what the window shows (a box, or a
    // question with the picture above it), through the top left corner.
    std::vector<std::string> copy_texts(const std::string& name) {
        float x1, y1, x2, y2;
        int32_t status = ST_GOOD_STATUS;
        GS_INQ_MESSAGE(x1, y1, x2, y2, status);
        click({0.02F, y2 - 0.02F});
        const fs::path file = dir / name;
        type(file.string());
        key("Return");
        std::string ps;
        EXPECT_TRUE(wait_until([&] {
            ps = slurp(file);
            return ps.find("% End of PostScript file") != std::string::npos;
        })) << "no copy " << file;
        return ps_strings(ps);
    }
    // Waits for kel_cut to end: its exit status, -1 on time-out.
    int wait_exit() {
        int ws = 0;
        if (!wait_until([&] { return waitpid(pid, &ws, WNOHANG) == pid; })) return -1;
        pid = -1;
        return WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
    }
    // CANCEL of the file selection showing `folder`.
    void cancel_selection(const fs::path& folder) {
        int32_t status = ST_GOOD_STATUS;
        GS_DEF_GRAPHICS(status);
        click(menu_item(layout_of(folder, "", "", false), 1));
    }
    std::vector<std::string> files_in(const fs::path& folder) {
        std::vector<std::string> v;
        for (const auto& e : fs::directory_iterator(folder)) v.push_back(e.path().filename().string());
        std::sort(v.begin(), v.end());
        return v;
    }
};

// Any piece chosen shows its set; JOIN (offered) asks for the folder in the
// selection's folder mode, the volume written there equals the original
// (cmp), the box says JOIN COMPLETE, and the selection comes back; VERIFY
// of a set without its volume beside it asks for the volume.
TEST_F(WindowJoin, PieceChosenIsJoinedIntoTheFolderChosen) {
    const fs::path original = cut_set(dir / "data", dir / "set");
    const fs::path out = dir / "out";
    fs::create_directories(out);
    start(dir);
    type((dir / "set" / "v_0002.vol").string());
    key("Return");
    ASSERT_TRUE(wait_console("INFO: Found: 4 of 4 sub-volumes: v_0001.vol to v_0004.vol"));
    if (std::getenv("KEL_SHOT_DIR") != nullptr) {
        wait_question();
        shot("kel_cut_join_set");
        ASSERT_EQ(shell("xdotool mousemove --window " + window + " 5 5"), 0);
    }
    key("Return");  // JOIN, offered
    // The folder mode starts in the set's folder: the folder typed is
    // entered, and Return with the field empty takes it.
    type(out.string());
    key("Return");
    key("Return");
    ASSERT_TRUE(wait_console("INFO: Join complete: 4 sub-volumes, 2560 bytes, into " + (out / "v.vol").string()));
    wait_box();
    const std::string box = joined(copy_texts("complete.ps"));
    EXPECT_NE(box.find("JOIN COMPLETE"), std::string::npos) << box;
    EXPECT_NE(box.find("4 sub-volumes, 2560 bytes, into " + (out / "v.vol").string()), std::string::npos) << box;
    EXPECT_NE(box.find("Sub-volumes: v_0001.vol to v_0004.vol in " + (dir / "set").string() + "/"), std::string::npos)
        << box;
    EXPECT_EQ(shell("cmp -s " + original.string() + " " + (out / "v.vol").string()), 0);
    EXPECT_EQ(slurp(out / "v.vol.info").substr(0, 28), "! KEL_SLAVE VOLUME INFO FILE");
    // O.K.: back in the selection, where the piece chosen again is
    // verified against the original, chosen in the selection as no volume
    // is beside the set; then CANCEL of the selection ends the program.
    key("Return");
    key("ctrl+u");  // the field holds the name chosen last
    type((dir / "set" / "v_0003.vol").string());
    key("Return");
    ASSERT_TRUE(wait_console("INFO: No volume v.vol beside the set: VERIFY asks for it", 2));
    wait_question();
    type("verify");
    key("Return");
    type(original.string());
    key("Return");
    ASSERT_TRUE(wait_console("INFO: Verified: 4 sub-volumes, 2560 bytes, equal to the volume " + original.string() +
                             " and to their checksums"));
    wait_box();
    EXPECT_NE(joined(copy_texts("verified.ps")).find("VERIFIED"), std::string::npos);
    key("Return");
    cancel_selection(dir / "set");
    EXPECT_EQ(wait_exit(), 1);
    EXPECT_EQ(files_in(out), (std::vector<std::string>{"v.vol", "v.vol.info"}));
}

// A set with a piece missing, chosen by a piece's info file: the set shown
// names the missing piece, JOIN is refused in the box with the reason and
// writes nothing; the selection comes back, the set can be chosen again,
// and Escape at its question returns to the selection.
TEST_F(WindowJoin, SetWithAMissingPieceIsRefusedWithItsReason) {
    cut_set(dir / "data", dir / "set");
    fs::remove(dir / "set" / "v_0003.vol");
    const std::vector<std::string> before = files_in(dir / "set");
    start(dir);
    type((dir / "set" / "v_0001.vol.info").string());
    key("Return");
    ASSERT_TRUE(wait_console("INFO: Missing: v_0003.vol"));
    // The set as drawn above the question.
    wait_question();
    const std::string shown = joined(copy_texts("set.ps"));
    EXPECT_NE(shown.find("Found: 3 of 4 sub-volumes: v_0001.vol, v_0002.vol, v_0004.vol"), std::string::npos)
        << shown;
    EXPECT_NE(shown.find("Missing: v_0003.vol"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Recorded size: 10 slices, 2560 bytes"), std::string::npos) << shown;
    EXPECT_NE(shown.find("JOIN THE SUB-VOLUMES, OR VERIFY THEM?"), std::string::npos) << shown;
    key("Return");  // JOIN
    const std::string reason = "Sub-volume " + (dir / "set" / "v_0003.vol").string() +
                               " (slices 7 to 9) is missing: the set has 4 pieces";
    ASSERT_TRUE(wait_console("ERROR: " + reason));
    wait_box();
    const std::string box = joined(copy_texts("refused.ps"));
    EXPECT_NE(box.find("NOTHING WAS JOINED"), std::string::npos) << box;
    EXPECT_NE(box.find(reason), std::string::npos) << box;
    key("Return");
    // Still in the selection: the set is shown again, and Escape at its
    // question goes back to the selection, whose CANCEL ends the run.
    key("ctrl+u");  // the field holds the name chosen last
    type((dir / "set" / "v_0002.vol").string());
    key("Return");
    ASSERT_TRUE(wait_console("INFO: Missing: v_0003.vol", 2));
    key("Escape");
    cancel_selection(dir / "set");
    EXPECT_EQ(wait_exit(), 1);
    EXPECT_EQ(files_in(dir / "set"), before);
    EXPECT_FALSE(fs::exists(dir / "v.vol"));
}

// The manifest chosen, VERIFY typed over the offered JOIN: the set is
// compared with the volume beside it and the box says VERIFIED; a changed
// slice is named in the box instead.
TEST_F(WindowJoin, VerifyOfASetBesideItsVolumeSaysVerified) {
    const fs::path volume = cut_set(dir / "data", dir / "data");
    start(dir);
    type((dir / "data" / "v.sha256").string());
    key("Return");
    ASSERT_TRUE(wait_console("INFO: Volume beside the set: v.vol (VERIFY compares it)"));
    wait_question();
    type("VERIFY");  // typed with Shift over the offered JOIN
    key("Return");
    ASSERT_TRUE(wait_console("INFO: Verified: 4 sub-volumes, 2560 bytes"));
    wait_box();
    std::string box = joined(copy_texts("verified.ps"));
    EXPECT_NE(box.find("VERIFIED"), std::string::npos) << box;
    EXPECT_NE(box.find("4 sub-volumes, 2560 bytes, equal to the volume " + volume.string() +
                       " and to their checksums"),
              std::string::npos)
        << box;
    key("Return");
    // One value of slice 5 changed in the volume: not verified, and why.
    {
        std::fstream f(volume, std::ios::in | std::ios::out | std::ios::binary);
        f.seekg(4 * 256 + 12);
        const char was = static_cast<char>(f.get());
        f.seekp(4 * 256 + 12);
        f.put(static_cast<char>(was ^ 0x55));
    }
    key("ctrl+u");  // the field holds the name chosen last
    type((dir / "data" / "v_0001.vol").string());
    key("Return");
    ASSERT_TRUE(wait_console("INFO: Volume beside the set", 2));
    wait_question();
    type("v");
    key("Return");
    ASSERT_TRUE(wait_console("ERROR: Sub-volume " + (dir / "data" / "v_0002.vol").string() +
                             " differs from the volume in its slice 2 (slice 5 of the volume)"));
    wait_box();
    box = joined(copy_texts("differs.ps"));
    EXPECT_NE(box.find("NOT VERIFIED"), std::string::npos) << box;
    EXPECT_NE(box.find("differs from the volume in its slice 2 (slice 5 of the volume)"), std::string::npos) << box;
    key("Return");
    cancel_selection(dir / "data");
    EXPECT_EQ(wait_exit(), 1);
}

}  // namespace
