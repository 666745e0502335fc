// The whole interactive program under a private X server: the real kel_cut
// is started with HOME in a temporary folder and driven by real pointer and
// key events (xdotool, through XTest); the files it writes are checked byte
// for byte. Click positions come from the widget's own layout, computed here
// without a window for the same directory, and turned into window pixels.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/kel.h"
#include "app/kel_graphics.h"
#include "gs/gs.h"
#include "io/io.h"
#include "lg/lg.h"
#include "support/kel_run.h"
#include "support/picture_compare.h"
#include "support/ps_check.h"
#include "support/quiet.h"
#include "support/scratch_fs.h"
#include "support/selection_layout.h"
#include "support/xvfb.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kel_test::program;
using kel_test::slurp;

int shell(const std::string& cmd) { return std::system(cmd.c_str()); }

// Middle of button k of a value prompt, of the three stacked in the
// right-hand 15% of the GUI region: 1 "CANCEL" at the top, 2 "HELP".
Point prompt_button(int k, bool landscape) {
    float x1, y1, x2, y2;
    int32_t status = ST_GOOD_STATUS;
    GS_DEF_GRAPHICS(status);
    if (landscape) GS_MSET_LANDSCAPE(status);
    GS_INQ_GUIREGION(x1, y1, x2, y2, status);
    return {x1 + 0.925F * (x2 - x1), y2 - static_cast<float>(2 * k - 1) * (y2 - y1) / 6.0F};
}
Point prompt_cancel(bool landscape = false) { return prompt_button(1, landscape); }
Point prompt_help(bool landscape = false) { return prompt_button(2, landscape); }

// The texts a PostScript file shows, in drawing order (its "(...)" strings,
// escapes undone).
std::vector<std::string> ps_strings(const std::string& ps) {
    std::vector<std::string> out;
    for (size_t i = 0; i < ps.size(); ++i) {
        if (ps[i] != '(' || (i > 0 && ps[i - 1] == '\\')) continue;
        std::string s;
        size_t j = i + 1;
        for (; j < ps.size() && ps[j] != ')'; ++j) {
            if (ps[j] == '\\' && j + 1 < ps.size()) {
                if (ps[++j] == '\n') continue;  // a long string goes on on the next line
                if (ps[j] >= '0' && ps[j] <= '7') {  // a byte in octal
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
        out.push_back(s);
        i = j;
    }
    return out;
}

// The lines drawn in the file list of a copy: the texts between the
// directory line and the first button label.
std::vector<std::string> drawn_file_lines(const std::string& ps) {
    const std::vector<std::string> all = ps_strings(ps);
    std::vector<std::string> lines;
    bool in_list = false;
    for (const auto& s : all) {
        if (s.rfind("DIRECTORY: ", 0) == 0) {
            in_list = true;
            lines.clear();
        } else if (in_list && s == "UP DIR") {
            break;
        } else if (in_list) {
            lines.push_back(s);
        }
    }
    return lines;
}

// A binary PPM picture of the window, grey level of a pixel.
struct WindowGrab {
    int width = 0, height = 0;
    std::string pixels;
    bool load(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::string magic;
        int maxval = 0;
        in >> magic >> width >> height >> maxval;
        in.get();
        if (magic != "P6" || maxval != 255 || width <= 0 || height <= 0) {
            width = height = 0;
            return false;
        }
        pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
        in.read(pixels.data(), static_cast<std::streamsize>(pixels.size()));
        return static_cast<bool>(in);
    }
    // Mean of red, green and blue; -1 outside the picture.
    int grey(std::pair<int, int> at) const {
        if (at.first < 0 || at.first >= width || at.second < 0 || at.second >= height) return -1;
        const size_t i = (static_cast<size_t>(at.second) * static_cast<size_t>(width) + static_cast<size_t>(at.first)) * 3;
        int sum = 0;
        for (int c = 0; c < 3; ++c) sum += static_cast<unsigned char>(pixels[i + static_cast<size_t>(c)]);
        return sum / 3;
    }
};

// ------------------------------------------------------------ the program
class Interactive : public ::testing::Test {
protected:
    fs::path root, dir, home, out_file;
    pid_t pid = -1;
    std::string window;
    int rows = 707;  // the window's height in pixels
    float page = 707.0F;  // its longer side: one page unit in pixels (the window fits the screen)
    std::string font_config;  // a fontconfig file for kel_cut, when set
    int child_stdin = -1;       // kel_cut's standard input when 0 or more
    bool stdin_closed = false;  // kel_cut starts with standard input closed
    std::vector<std::pair<std::string, std::string>> child_env;  // set for kel_cut

    void SetUp() override {
        char tmpl[] = "/tmp/kel_gui_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        dir = root / "work";
        home = root / "home";
        fs::create_directories(dir);
        fs::create_directories(home);
        out_file = root / "console.txt";
    }
    void TearDown() override {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        // What the program wrote on its standard error tells why a run
        // failed where the console does not.
        if (HasFailure() && fs::exists(root / "errors.txt"))
            std::fprintf(stderr, "standard error of the last run:\n%s\n", slurp(root / "errors.txt").c_str());
        scratch.unmount();
        fs::remove_all(root);
    }

    kel_test::ScratchFs scratch;  // the file system of mount_full_disk
    // Mounts a tmpfs of 64 KiB on `small` and fills it but for one 4 KiB
    // page; "" or the reason it could not be mounted.
    std::string mount_full_disk(const fs::path& small) {
        const std::string why = scratch.mount_tmpfs(small, 64);
        if (why.empty()) {
            const std::string filler = (small / "filler").string();
            shell("dd if=/dev/zero of=" + filler + " bs=4k 2>/dev/null; truncate -s -4K " + filler);
        }
        return why;
    }

    // A volume of nz slices of nx * ny values and its info file.
    void make_volume(const fs::path& folder, int nx, int ny, int nz, const std::string& name) {
        kel_test::make_sample(folder, nx, ny, nz, name, root);
    }
    void touch(const fs::path& p) { std::ofstream(p) << ""; }

    // A copy of kel_cut with its modules and icon, in the build tree's layout,
    // inside the test's folder: another user can reach it wherever the build
    // tree lies (a clone in a home folder of mode 700 cannot be entered).
    std::string program_copy_for_others() {
        const fs::path build = fs::path(program("kel_cut")).parent_path().parent_path();
        const fs::path copy = root / "program";
        if (!fs::exists(copy / "app" / "kel_cut")) {
            fs::create_directories(copy / "app");
            fs::copy_file(build / "app" / "kel_cut", copy / "app" / "kel_cut");
            for (const char* folder : {"lib", "share"})
                if (fs::exists(build / folder)) fs::copy(build / folder, copy / folder, fs::copy_options::recursive);
            // The sanitizers' suppressions must be readable by that user too.
            const char* lsan = std::getenv("LSAN_OPTIONS");
            const std::string options = lsan != nullptr ? lsan : "";
            const size_t at = options.find("suppressions=");
            if (at != std::string::npos) {
                const size_t from = at + 13, to = options.find(':', from);
                const fs::path supp = options.substr(from, to == std::string::npos ? to : to - from);
                fs::copy_file(supp, copy / "lsan.supp");
                lsan_for_others = options.substr(0, from) + (copy / "lsan.supp").string() +
                                  (to == std::string::npos ? "" : options.substr(to));
            }
            shell("chmod -R a+rX " + copy.string());
        }
        return (copy / "app" / "kel_cut").string();
    }
    std::string lsan_for_others;  // LSAN_OPTIONS naming the copied suppressions
    // Starts kel_cut in `cwd` and waits for its window; as_nobody runs it as
    // the unprivileged user nobody, option is one command-line word.
    // The program start() runs: kel_cut, or kel_cut_faults where a test sets
    // faults of the file layer through the environment.
    std::string program_name = "kel_cut";
    void start(const fs::path& cwd, bool as_nobody = false, const char* option = nullptr) {
        if (pid > 0) {  // a run a failed check left behind
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        const std::string prog = as_nobody ? program_copy_for_others() : program(program_name);
        pid = fork();
        if (pid == 0) {
            if (!freopen(out_file.c_str(), "w", stdout) || !freopen((root / "errors.txt").c_str(), "w", stderr))
                _exit(127);
            if (chdir(cwd.c_str()) != 0) _exit(127);
            if (stdin_closed) close(0);
            if (child_stdin >= 0 && dup2(child_stdin, 0) != 0) _exit(127);
            setenv("HOME", home.c_str(), 1);
            if (!font_config.empty()) setenv("FONTCONFIG_FILE", font_config.c_str(), 1);
            for (const auto& [name, value] : child_env) setenv(name.c_str(), value.c_str(), 1);
            if (as_nobody && !lsan_for_others.empty()) setenv("LSAN_OPTIONS", lsan_for_others.c_str(), 1);
            if (as_nobody)
                execlp("setpriv", "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", prog.c_str(),
                       option, static_cast<char*>(nullptr));
            else
                execl(prog.c_str(), prog.c_str(), option, static_cast<char*>(nullptr));
            _exit(127);
        }
        ASSERT_GT(pid, 0);
        const fs::path id_file = root / "window.txt";
        window = xvfb_wait_window();
        ASSERT_FALSE(window.empty()) << "no window; console:\n" << slurp(out_file);
        // The first picture drawn, the program waiting for input.
        settle();
        // Portrait windows are 707 pixels high, landscape ones less.
        shell("xdotool getwindowgeometry --shell " + window + " > " + id_file.string() + " 2>/dev/null");
        const std::string geometry = slurp(id_file);
        const size_t at = geometry.find("HEIGHT=");
        rows = at == std::string::npos ? 0 : std::atoi(geometry.c_str() + at + 7);
        ASSERT_GT(rows, 0) << geometry;
        const size_t wat = geometry.find("WIDTH=");
        page = static_cast<float>(std::max(rows, wat == std::string::npos ? 0 : std::atoi(geometry.c_str() + wat + 6)));
        // Keys go to the window under the pointer.
        ASSERT_EQ(shell("xdotool mousemove --window " + window + " 250 " + std::to_string(rows - 17)), 0);
    }
    // With KEL_SHOT_DIR set, saves a picture of the window there.
    void shot(const std::string& name) {
        const char* to = std::getenv("KEL_SHOT_DIR");
        if (to == nullptr) return;
        settle();
        shell("import -window " + window + " " + std::string(to) + "/" + name + ".png");
    }
    // Window pixel (column, row) of a page position.
    std::pair<int, int> pixel_of(Point p) const {
        return {static_cast<int>(p.x * page), static_cast<int>(static_cast<float>(rows) - p.y * page)};
    }
    std::string pixel_args(Point p) const {
        const int column = static_cast<int>(p.x * page + 0.5F);
        const int row = static_cast<int>(static_cast<float>(rows) - p.y * page + 0.5F);
        return std::to_string(column) + " " + std::to_string(row);
    }
    // A click at a page position; the pointer stays there, so typed keys go
    // to the window.
    void click(Point p) { act("xdotool mousemove --window " + window + " " + pixel_args(p) + " click 1"); }
    // Steps of the wheel at a page position: down (button 5) or up (4).
    void wheel(Point p, bool down, int steps) {
        act("xdotool mousemove --window " + window + " " + pixel_args(p) + " click --repeat " +
            std::to_string(steps) + " --delay 100 " + (down ? "5" : "4"));
    }
    // xdotool's own 20 ms between keys: a key pressed while the program
    // still draws the last is queued, never lost, so only the pace of a
    // typist is kept.
    void type(const std::string& text) { act("xdotool type --delay 20 '" + text + "'"); }
    void key(const std::string& name) { act("xdotool key " + name); }
    // A key after which the test waits for what follows (the program's end,
    // a piece written) rather than for the program to wait again: one that
    // starts a long cut.
    void press(const std::string& name) { ASSERT_EQ(shell("xdotool key " + name), 0); }
    // Runs an xdotool command and waits until the program has handled what
    // it sent (support/quiet.h).
    // A pointer move alone may send nothing (the pointer is there already),
    // so only clicks and keys must have woken the program.
    void act(const std::string& command) {
        const bool wakes = command.find(" click") != std::string::npos || command.find(" key") != std::string::npos ||
                           command.find(" type") != std::string::npos;
        const long long before = pid > 0 && wakes ? kel_test::switches_of(pid) : -1;
        ASSERT_EQ(shell(command), 0) << command;
        settle(before);
    }
    // Waits until the program and the server are quiet: every event sent is
    // handled and drawn. `before` (the switch count before an action) also
    // waits for the program to have been woken by it.
    // A program busy longer than the deadline (a long cut started by the
    // key) is left to the test's next wait; the note says so.
    void settle(long long before = -1) {
        if (pid > 0 && !kel_test::wait_quiet(pid, kel_xvfb_pid, before))
            std::fprintf(stderr, "note: the program was still busy after 20 s\n");
    }
    // Waits for kel_cut to end; returns its exit status (-1 on time-out).
    // A complete cut ends in the box "CUT COMPLETE", a cut that ends early in
    // a box naming the error; either is closed here with Return (again every
    // 1.5 s until the program ends).
    int wait_exit(int seconds = 60) {
        int complete_at = -1;
        for (int i = 0; i < seconds * 20; ++i) {
            int ws = 0;
            if (waitpid(pid, &ws, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
            }
            if (complete_at < 0 && i % 10 == 0) {
                const std::string out = console();
                if (out.find("INFO: Cut complete") != std::string::npos ||
                    out.find("ERROR: Cut ended") != std::string::npos)
                    complete_at = i;
            }
            if (complete_at >= 0 && (i - complete_at) % 30 == 15)
                shell("xdotool mousemove --window " + window + " 5 5 key Return");
            std::this_thread::sleep_for(50ms);
        }
        return -1;
    }
    std::string console() { return slurp(out_file); }
    // Waits until the console holds `text` `times` times; false on time-out.
    bool wait_console(const std::string& text, int times = 1, int seconds = 20) {
        for (int i = 0; i < seconds * 20; ++i) {
            const std::string out = console();
            int found = 0;
            for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++found;
            if (found >= times) return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }
    // Waits for a warning of `lines` lines, shown after the console line
    // `text`, and closes it with its "O.K." button.
    void close_warning(const std::string& text, int32_t lines) {
        ASSERT_TRUE(wait_console(text)) << console();
        settle();
        click(warning_ok(lines));
    }
    // CANCEL at the slice prompt goes back to the file selection in
    // `folder`; CANCEL there ends the program.
    void cancel_prompt_and_selection(const fs::path& folder, bool landscape = false) {
        click(prompt_cancel(landscape));
        int32_t status = ST_GOOD_STATUS;
        ST_DEF_SYSTEM(status);
        LG_OPEN(0, status);
        GS_DEF_GRAPHICS(status);
        if (landscape) GS_MSET_LANDSCAPE(status);
        click(menu_item(layout_of(folder, "", "", false), 1));
    }
    // A picture of the window.
    Picture grab() {
        const fs::path file = root / "grab.ppm";
        Picture p;
        shell("import -window " + window + " -depth 8 ppm:'" + file.string() + "' 2>/dev/null");
        p.load(file);
        return p;
    }
    // Waits until the pixel at page point `at` has the colour `rgb`.
    bool wait_colour(Point at, uint32_t rgb, int seconds = 20) {
        const auto [c, r] = pixel_of(at);
        for (int i = 0; i < seconds * 20; ++i) {
            const Picture p = grab();
            if (p.inside(c, r) && colour_distance(p.rgb(c, r), rgb) < 40) return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }
    // The warning box kel_cut shows about a chosen file: its console lines,
    // from the heading `text` on, and the lines they take in the box
    // (wrapped as the program wraps them); the box is red over the GUI
    // region. Closed by O.K.
    std::vector<std::string> close_file_warning(const std::string& text) {
        EXPECT_TRUE(wait_console(text)) << console();
        settle();
        const std::string out = console();
        std::vector<std::string> lines;
        std::istringstream in(out.substr(out.rfind(text)));
        int32_t box_lines = 0;
        for (std::string line; std::getline(in, line);) {
            if (!lines.empty() && line.rfind("         ", 0) != 0) break;
            lines.push_back(line);
            box_lines += static_cast<int32_t>(kel_box_lines({line}).size());
        }
        float gui[4];
        int32_t status = ST_GOOD_STATUS;
        GS_DEF_GRAPHICS(status);
        GS_INQ_GUIREGION(gui[0], gui[1], gui[2], gui[3], status);
        EXPECT_TRUE(wait_colour({gui[0] + 0.005F, (gui[1] + gui[3]) / 2.0F}, 0xFF0000)) << "no red warning box";
        click(warning_ok(box_lines));
        return lines;
    }
    // A PostScript copy of the widget as it stands, through the top left
    // corner and the file-name question; returns the finished file's text,
    // read from `written` when the name typed is not where it lands.
    std::string ps_copy(const fs::path& file, const fs::path& written = {}) {
        float x1, y1, x2, y2;
        int32_t status = ST_GOOD_STATUS;
        // The layout of the page, whatever tests ran before in this process.
        ST_DEF_SYSTEM(status);
        LG_OPEN(0, status);
        GS_DEF_GRAPHICS(status);
        GS_INQ_MESSAGE(x1, y1, x2, y2, status);
        click({0.02F, y2 - 0.02F});
        type(file.string());
        key("Return");
        const fs::path& at = written.empty() ? file : written;
        for (int i = 0; i < 200; ++i) {
            const std::string ps = slurp(at);
            if (ps.find("% End of PostScript file") != std::string::npos) return ps;
            std::this_thread::sleep_for(50ms);
        }
        return slurp(at);
    }
    std::vector<std::string> files_in(const fs::path& folder) {
        std::vector<std::string> v;
        for (const auto& e : fs::directory_iterator(folder)) v.push_back(e.path().filename().string());
        std::sort(v.begin(), v.end());
        return v;
    }
    static std::string info_text(int nx, int ny, int nz) { return kel_info_text(nx, ny, nz); }
    // Every sub-volume is its run of slices of the volume, byte for byte,
    // with its info file.
    // The pieces are beside the volume, or in `into` when given.
    void expect_pieces(const fs::path& volume, int nx, int ny, int nz, int per_piece, const fs::path& into = {}) {
        const std::string all = slurp(volume);
        ASSERT_EQ(all.size(), static_cast<size_t>(nx) * ny * nz * 4);
        const size_t slice = static_cast<size_t>(nx) * ny * 4;
        const std::string base = ((into.empty() ? volume.parent_path() : into) / volume.stem()).string();
        int number = 1;
        for (int first = 0; first < nz; first += per_piece, ++number) {
            const int n = std::min(per_piece, nz - first);
            char suffix[32];
            std::snprintf(suffix, sizeof suffix, "_%04d.vol", number);
            const fs::path piece = base + suffix;
            EXPECT_TRUE(slurp(piece) == all.substr(first * slice, n * slice)) << piece;
            EXPECT_EQ(kel_test::info_head(piece.string() + ".info"), info_text(nx, ny, n)) << piece;
        }
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, "_%04d.vol", number);
        EXPECT_FALSE(fs::exists(base + suffix)) << "one piece too many";
    }
};

TEST_F(Interactive, TypicalRunThenNextRunStartsInTheVolumesFolder) {
    const fs::path data = dir / "data";
    fs::create_directories(data);
    make_volume(data, 512, 512, 1300, "data.vol");

    // First run: data.vol clicked in the file list, the proposed 650 accepted.
    start(data);
    const Layout l = layout_of(data);
    click(list_line(l.g.FILE_TEXTBOX, l.g.FILE_PITCH, l.g.MY, 0));  // data.vol, before data.vol.info
    press("Return");
    ASSERT_EQ(wait_exit(180), 0) << console();
    const std::string out = console();
    EXPECT_NE(out.find("INFO: Size of slice =   512 *   512 pixels"), std::string::npos) << out;
    EXPECT_NE(out.find("      Number of bytes per slice =  1048576"), std::string::npos);
    EXPECT_NE(out.find("      Number of slices per 650 Mbyte CD =   650"), std::string::npos);
    EXPECT_NE(out.find("      Number of sub-volumes =   2"), std::string::npos);
    EXPECT_NE(out.find("INFO: Cut complete: 2 sub-volumes, 1363148800 bytes, in " + fs::canonical(data).string() +
                       "\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("STATUS"), std::string::npos) << out;
    expect_pieces(data / "data.vol", 512, 512, 1300, 650);
    const std::string defaults = slurp(home / ".kel_cut.def");
    EXPECT_NE(defaults.find("VOLUME_FILE"), std::string::npos) << defaults;
    EXPECT_NE(defaults.find((data / "data.vol").string()), std::string::npos) << defaults;
    for (const auto& name : files_in(data)) fs::remove(data / name);
    make_volume(data, 8, 8, 10, "data.vol");

    // Next run from elsewhere: the field holds data.vol of that folder, so
    // Return alone chooses it; the slice prompt is then cancelled, and the
    // selection after it.
    start(home);
    key("Return");
    cancel_prompt_and_selection(data);
    EXPECT_EQ(wait_exit(), 1);
    const std::string next = console();
    EXPECT_NE(next.find("INFO: Size of slice =     8 *     8 pixels"), std::string::npos) << next;
    EXPECT_EQ(files_in(data), (std::vector<std::string>{"data.vol", "data.vol.info"}));
}

TEST_F(Interactive, TypedBeginningIsCompletedWithTab) {
    make_volume(dir, 8, 8, 10, "scan_alpha.vol");
    make_volume(dir, 8, 8, 4, "other.vol");
    // Shift+Tab completes as Tab does.
    for (const std::string tab : {"Tab", "shift+Tab"}) {
        SCOPED_TRACE(tab);
        start(dir);
        shot("tab_start");
        type("scan");
        key(tab);       // scan -> scan_alpha.vol (shared by the volume and its info file)
        key("Return");  // chooses it
        press("Return");  // 10 slices per piece: one piece
        ASSERT_EQ(wait_exit(), 0) << console();
        expect_pieces(dir / "scan_alpha.vol", 8, 8, 10, 10);
        EXPECT_FALSE(fs::exists(dir / "other_0001.vol"));
        fs::remove(dir / "scan_alpha_0001.vol");
        fs::remove(dir / "scan_alpha_0001.vol.info");
        fs::remove(home / ".kel_cut.def");  // the next run starts with an empty field
    }
}

TEST_F(Interactive, SubDirectoryEnteredByClickAndLeftWithUpDir) {
    // top/inner/deeper: a click on the first sub-directory twice, with
    // "UP DIR" between, ends in inner only when both moves worked.
    const fs::path top = dir / "top", inner = top / "inner", deeper = inner / "deeper";
    fs::create_directories(deeper);
    make_volume(top, 8, 8, 3, "top.vol");
    make_volume(inner, 8, 8, 5, "deep.vol");
    make_volume(deeper, 8, 8, 7, "deepest.vol");
    start(top);
    const Layout at_top = layout_of(top);
    click(list_line(at_top.g.DIR_TEXTBOX, at_top.g.DIR_PITCH, at_top.g.MY, 0));
    const Layout at_inner = layout_of(inner);
    click(centre(at_inner.g.UPDIR_BOX));
    click(list_line(at_top.g.DIR_TEXTBOX, at_top.g.DIR_PITCH, at_top.g.MY, 0));
    click(list_line(at_inner.g.FILE_TEXTBOX, at_inner.g.FILE_PITCH, at_inner.g.MY, 0));
    press("Return");
    ASSERT_EQ(wait_exit(), 0) << console();
    expect_pieces(inner / "deep.vol", 8, 8, 5, 5);
    EXPECT_FALSE(fs::exists(top / "top_0001.vol"));
    EXPECT_FALSE(fs::exists(deeper / "deepest_0001.vol"));
}

TEST_F(Interactive, TypesAndFilterNarrowTheFileList) {
    make_volume(dir, 8, 8, 2, "a.vol");
    make_volume(dir, 8, 8, 3, "b.raw");
    make_volume(dir, 8, 8, 6, "c.vol");
    start(dir);
    const Layout all = layout_of(dir);
    click(menu_item(all, 5));  // TYPES
    type("vol");
    key("Return");
    click(menu_item(all, 6));  // FILTER
    type("c*");
    key("Return");
    // Only c.vol is left: it is the first line.
    const Layout narrowed = layout_of(dir, "vol", "c*");
    click(list_line(narrowed.g.FILE_TEXTBOX, narrowed.g.FILE_PITCH, narrowed.g.MY, 0));
    press("Return");
    ASSERT_EQ(wait_exit(), 0) << console();
    expect_pieces(dir / "c.vol", 8, 8, 6, 6);
    EXPECT_FALSE(fs::exists(dir / "a_0001.vol"));
}

// Escape or CANCEL at TYPES and FILTER close that question only: the
// program goes on in the selection, narrowed as before the question, and in
// the folder mode reached by FOLDER the volume and its question stay.
TEST_F(Interactive, CancelledTypesOrFilterLeavesTheSelectionAsItWas) {
    make_volume(dir, 8, 8, 2, "a.vol");
    make_volume(dir, 8, 8, 3, "b.raw");
    make_volume(dir, 8, 8, 6, "c.vol");
    fs::create_directories(dir / "out");
    start(dir);
    const Layout all = layout_of(dir);
    click(menu_item(all, 5));  // TYPES: raw
    type("raw");
    key("Return");
    click(menu_item(all, 6));  // FILTER, Escape
    type("c*");
    key("Escape");
    click(menu_item(all, 5));  // TYPES, CANCEL
    type("vol");
    click(prompt_cancel());
    click(menu_item(all, 6));  // FILTER, CANCEL
    type("a*");
    click(prompt_cancel());
    click(menu_item(all, 5));  // TYPES, Escape
    key("Escape");
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the program ended\n" << console();
    // Still narrowed to the raw file only: it is the first line.
    const Layout narrowed = layout_of(dir, "raw", "", false);
    click(list_line(narrowed.g.FILE_TEXTBOX, narrowed.g.FILE_PITCH, narrowed.g.MY, 0));
    ASSERT_TRUE(wait_console("INFO: Size of slice")) << console();
    settle();
    // FOLDER: the same questions cancelled in the folder mode, then O.K.
    // takes the folder entered; the slice question comes back for b.raw.
    key("BackSpace BackSpace");
    type("folder");
    key("Return");
    const Layout folders = layout_of(dir, "", "", false, true);
    click(menu_item(folders, 5));
    key("Escape");
    click(menu_item(folders, 6));
    type("x*");
    click(prompt_cancel());
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the program ended\n" << console();
    click(list_line(folders.g.DIR_TEXTBOX, folders.g.DIR_PITCH, folders.g.MY, line_of(dir, "out", true)));
    click(menu_item(layout_of(dir / "out", "", "", false, true), 7));
    ASSERT_TRUE(wait_console("INFO: The sub-volumes go into the folder " + (dir / "out").string())) << console();
    settle();
    press("Return");
    ASSERT_EQ(wait_exit(), 0) << console();
    expect_pieces(dir / "b.raw", 8, 8, 3, 3, dir / "out");
    EXPECT_EQ(console().find("bad internal error status"), std::string::npos) << console();
}

// Names listed in directory order: the tests below want an order that
// differs from the sorted one, as it does for any folder of many names.
std::vector<std::string> directory_order(const fs::path& folder) {
    std::vector<std::string> v;
    for (const auto& e : fs::directory_iterator(folder)) v.push_back(e.path().filename().string());
    return v;
}

// TYPES, FILTER and a second Tab in a folder of slice files: the file list
// draws exactly the names selected, sorted, each on its own line, and a
// click on a line chooses the name drawn there.
TEST_F(Interactive, NarrowedListsDrawTheNamesTheySelect) {
    std::vector<std::string> slices;
    for (int i = 1; i <= 80; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "slice_%03d.tif", i);
        touch(dir / name);
        slices.push_back(name);
    }
    make_volume(dir, 8, 8, 3, "scan.vol");
    make_volume(dir, 8, 8, 5, "a.vol");
    std::vector<std::string> listed = directory_order(dir);
    std::vector<std::string> sorted = listed;
    std::sort(sorted.begin(), sorted.end());
    ASSERT_NE(listed, sorted) << "the folder lists in sorted order; the case needs another";
    start(dir);
    const Layout all = layout_of(dir);

    click(menu_item(all, 5));  // TYPES vol
    type("vol");
    key("Return");
    EXPECT_EQ(drawn_file_lines(ps_copy(root / "types.ps")), (std::vector<std::string>{"a.vol", "scan.vol"}));
    if (std::getenv("KEL_SHOT_DIR") != nullptr) {
        ASSERT_EQ(shell("xdotool mousemove --window " + window + " 0 0"), 0);
        shot("kel_cut_filtered");
    }

    click(menu_item(all, 5));  // TYPES cleared, FILTER scan*
    key("BackSpace BackSpace BackSpace");
    key("Return");
    click(menu_item(all, 6));
    type("scan*");
    key("Return");
    EXPECT_EQ(drawn_file_lines(ps_copy(root / "filter.ps")),
              (std::vector<std::string>{"scan.vol", "scan.vol.info"}));

    click(menu_item(all, 6));  // FILTER cleared; slice_00 completed, then shown
    key("BackSpace BackSpace BackSpace BackSpace BackSpace");
    key("Return");
    type("slice_00");
    key("Tab");
    key("Tab");
    EXPECT_EQ(drawn_file_lines(ps_copy(root / "tab.ps")),
              std::vector<std::string>(slices.begin(), slices.begin() + 9));

    // The seventh line drawn is slice_007.tif: a click there chooses it.
    const Layout l = layout_of(dir, "", "slice_00*");
    click(list_line(l.g.FILE_TEXTBOX, l.g.FILE_PITCH, l.g.MY, 6));
    // Not a volume, its info file is missing: said, and the selection stays.
    const std::vector<std::string> warning = close_file_warning("WARNING: This file cannot be cut:");
    ASSERT_GE(warning.size(), 2U);
    EXPECT_EQ(warning[0], "WARNING: This file cannot be cut: " + (dir / "slice_007.tif").string());
    EXPECT_NE(warning[1].find((dir / "slice_007.tif.info").string()), std::string::npos) << warning[1];
    click(menu_item(all, 1));  // CANCEL
    EXPECT_EQ(wait_exit(), 1);
}

// UTF-8 of a Latin-1 text (what the PostScript fonts print, byte by byte).
std::string utf8_of_latin1(const std::string& latin1) {
    std::string out;
    for (char ch : latin1) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Names written in UTF-8, as today's systems write them: the copy of the
// list prints them as written (a character Latin-1 lacks as "?"), a click on
// one chooses it, and a typed beginning with accents is completed by Tab.
TEST_F(Interactive, NamesWrittenInUTF8AreListedChosenAndCompleted) {
    make_volume(dir, 8, 8, 6, "M\xc3\xbcller_scan.vol");
    touch(dir / "caf\xc3\xa9.txt");
    touch(dir / "\xe6\x97\xa5\xe6\x9c\xac.vol");
    const fs::path volume = dir / "M\xc3\xbcller_scan.vol";
    start(dir);
    const Layout l = layout_of(dir);
    const fs::path copy = root / "names.ps";
    const std::string ps = ps_copy(copy);
    ASSERT_NE(ps.find("% End of PostScript file"), std::string::npos) << console();
    // The interpreter reads the copy back: every string shown is printed.
    const PsRun shown = ps_run(copy, "-sDEVICE=nullpage -c '/show {print (\\n) print} def' -f");
    EXPECT_EQ(shown.exit_code, 0) << shown.output;
    std::vector<std::string> printed;
    std::istringstream lines(utf8_of_latin1(shown.output));
    for (std::string line; std::getline(lines, line);) printed.push_back(line);
    for (const std::string name : {"M\xc3\xbcller_scan.vol", "M\xc3\xbcller_scan.vol.info", "caf\xc3\xa9.txt", "??.vol"})
        EXPECT_NE(std::find(printed.begin(), printed.end(), name), printed.end()) << name << " in\n" << shown.output;
    // The volume's line in the list, as drawn: a click there chooses it.
    const std::vector<std::string> drawn = drawn_file_lines(ps);
    const auto at = std::find(drawn.begin(), drawn.end(), "M\xfcller_scan.vol");
    ASSERT_NE(at, drawn.end());
    click(list_line(l.g.FILE_TEXTBOX, l.g.FILE_PITCH, l.g.MY, static_cast<int32_t>(at - drawn.begin())));
    press("Return");  // all 6 slices in one piece
    ASSERT_EQ(wait_exit(), 0) << console();
    expect_pieces(volume, 8, 8, 6, 6);

    // Next run: the field offers the name remembered; fifteen BackSpaces
    // take its fifteen characters (sixteen bytes) away, then "M\xc3\xbc" and
    // Tab complete the name again, and Return chooses it.
    fs::remove(dir / "M\xc3\xbcller_scan_0001.vol");
    fs::remove(dir / "M\xc3\xbcller_scan_0001.vol.info");
    start(dir);
    std::string backspaces = "BackSpace";
    for (int i = 1; i < 15; ++i) backspaces += " BackSpace";
    key(backspaces);
    type("M\xc3\xbc");
    key("Tab");
    shot("utf8_completed");
    key("Return");
    press("Return");
    ASSERT_EQ(wait_exit(), 0) << console();
    expect_pieces(volume, 8, 8, 6, 6);
}

// A file whose name begins with ".." or "~" is still a name in the folder
// shown: the click returns it with that folder.
TEST_F(Interactive, ClickedNameKeepsItsFolderWhateverItBeginsWith) {
    const fs::path data = dir / "data";
    fs::create_directories(data);
    make_volume(data, 8, 8, 4, "..scan.vol");
    make_volume(dir, 8, 8, 6, "..scan.vol");  // the same name where the run starts
    start(dir);
    click(list_line(layout_of(dir).g.DIR_TEXTBOX, layout_of(dir).g.DIR_PITCH, layout_of(dir).g.MY, 0));
    const Layout l = layout_of(data);
    click(list_line(l.g.FILE_TEXTBOX, l.g.FILE_PITCH, l.g.MY, 0));  // ..scan.vol, before its info file
    press("Return");
    ASSERT_EQ(wait_exit(), 0) << console();
    expect_pieces(data / "..scan.vol", 8, 8, 4, 4);
    EXPECT_FALSE(fs::exists(dir / "..scan_0001.vol"));
}

// A folder closed to the user and one removed after it was listed: each
// gives a warning naming the folder and the reason, on the console and in
// the window, the selection stays where it was, and a file is then chosen.
TEST_F(Interactive, FolderThatCannotBeListedLeavesTheSelectionWhereItWas) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run the program as the unprivileged user nobody";
    fs::create_directories(dir / "closed");
    fs::create_directories(dir / "gone");
    make_volume(dir, 8, 8, 4, "data.vol");
    // The program runs as nobody: it may enter the test's folders and write
    // its pieces and defaults, but "closed" is closed to it.
    ASSERT_EQ(shell("chmod 755 " + root.string() + " && chown -R 65534:65534 " + dir.string() + " " +
                    home.string() + " && chmod 000 " + (dir / "closed").string()),
              0);
    start(dir, true);
    const Layout l = layout_of(dir);  // sub-directories: closed, gone
    ASSERT_EQ(l.g.DIR_PER_PAGE > 1, true);
    click(list_line(l.g.DIR_TEXTBOX, l.g.DIR_PITCH, l.g.MY, 0));
    close_warning("Permission denied", 3);
    fs::remove(dir / "gone");
    click(list_line(l.g.DIR_TEXTBOX, l.g.DIR_PITCH, l.g.MY, 1));
    close_warning("No such file or directory", 3);
    click(list_line(l.g.FILE_TEXTBOX, l.g.FILE_PITCH, l.g.MY, 0));  // data.vol, still shown
    press("Return");
    ASSERT_EQ(wait_exit(), 0) << console();
    expect_pieces(dir / "data.vol", 8, 8, 4, 4);
    const std::string out = console();
    EXPECT_NE(out.find("Folder " + (dir / "closed").string()), std::string::npos) << out;
    EXPECT_NE(out.find("cannot be opened: Permission denied"), std::string::npos) << out;
    EXPECT_NE(out.find("Folder " + (dir / "gone").string()), std::string::npos) << out;
}

// Beyond the room of fixed tables: 12,000 files and 1,100 sub-folders list,
// and the last file is chosen at the end of the list.
TEST_F(Interactive, LargeFolderListsWhole) {
    for (int i = 1; i <= 12000; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "slice_%05d.tif", i);
        touch(dir / name);
    }
    for (int i = 1; i <= 1100; ++i) fs::create_directory(dir / ("run_" + std::to_string(i)));
    make_volume(dir, 8, 8, 4, "z.vol");
    start(dir);
    const Layout l = layout_of(dir);
    ASSERT_TRUE(l.g.FILE_VBAR_SHOWN);
    click(vbar_button(l.g.FILE_VBAR, 1));  // the last page: z.vol, then z.vol.info
    click(list_line(l.g.FILE_TEXTBOX, l.g.FILE_PITCH, l.g.MY, l.g.FILE_PER_PAGE - 2));
    press("Return");
    ASSERT_EQ(wait_exit(), 0) << console();
    expect_pieces(dir / "z.vol", 8, 8, 4, 4);
}

// A long name with bytes above 127 is chosen exactly. Too long for a
// disc's names, it is warned of before the cut for the CD proposed; Return
// closes the warning and the cut goes on.
TEST_F(Interactive, LongAndNonAsciiNamesAreChosenExactly) {
    const std::string name = std::string(120, 'x') + "_sc\xc3\xa4n_\xe9.vol";
    make_volume(dir, 8, 8, 4, name);
    start(dir);
    const Layout l = layout_of(dir);  // the long volume, then its info file
    click(list_line(l.g.FILE_TEXTBOX, l.g.FILE_PITCH, l.g.MY, 0));
    key("Return");
    ASSERT_TRUE(wait_console("characters fits, extension aside.")) << console();
    press("Return");
    ASSERT_EQ(wait_exit(), 0) << console();
    expect_pieces(dir / name, 8, 8, 4, 4);
}

// Chinese and Japanese names, which the text face lacks, are drawn from a
// face that has them: the first characters of the volume's line and of the
// folder's line carry ink, and a click on the volume's line chooses it and
// the cut runs.
TEST_F(Interactive, ChineseAndJapaneseNamesAreDrawnChosenAndCut) {
    if (shell("fc-list ':charset=540d 524d 65e5' | grep -q .") != 0)
        GTEST_SKIP() << "no installed font has Chinese characters (scripts/setup.sh installs one)";
    const std::string volume = "\xe5\x90\x8d\xe5\x89\x8d.vol";                                  // 名前.vol
    const std::string folder = "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x83\x95\xe3\x82\xa9\xe3\x83\xab\xe3\x83\x80";  // 日本語フォルダ
    make_volume(dir, 8, 8, 5, volume);
    fs::create_directories(dir / folder);
    start(dir);
    const Layout l = layout_of(dir);
    const int32_t line = line_of(dir, volume, false);
    const fs::path grab = root / "names.ppm";
    Picture shown;
    // Ink (not the list's yellow) in the first two characters' room of a
    // list's display line 0-based `k`.
    const auto ink = [&](const float box[4], float pitch, float height, int32_t k) {
        const auto [c0, r0] = pixel_of({box[0] + l.g.MX, box[3] - l.g.MY - static_cast<float>(k) * pitch});
        const auto [c1, r1] = pixel_of({box[0] + l.g.MX + 1.8F * height, box[3] - l.g.MY - static_cast<float>(k + 1) * pitch});
        int n = 0;
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c) n += shown.inside(c, r) && shown.rgb(c, r) != 0xFFFF00 ? 1 : 0;
        return n;
    };
    act("xdotool mousemove --window " + window + " 0 0");
    ASSERT_EQ(shell("import -window " + window + " -depth 8 ppm:'" + grab.string() + "' 2>/dev/null"), 0);
    ASSERT_TRUE(shown.load(grab));
    shot("cjk_names");
    EXPECT_GT(ink(l.g.FILE_TEXTBOX, l.g.FILE_PITCH, l.g.FILE_CHAR_HEIGHT, line), 30);
    EXPECT_GT(ink(l.g.DIR_TEXTBOX, l.g.DIR_PITCH, l.g.DIR_CHAR_HEIGHT, 0), 30);
    click(list_line(l.g.FILE_TEXTBOX, l.g.FILE_PITCH, l.g.MY, line));
    press("Return");
    ASSERT_EQ(wait_exit(), 0) << console();
    expect_pieces(dir / volume, 8, 8, 5, 5);
}

// Names ending in a blank, of a folder and of the volume in it, are chosen
// exactly: the volume cut is the one clicked, not the file or folder named
// without the blank; the next run starts in that folder, goes up from it and
// back into it by its typed name.
TEST_F(Interactive, NamesEndingInBlanksAreChosenExactly) {
    const fs::path data = dir / "data ";
    fs::create_directories(data);
    fs::create_directories(dir / "data");
    make_volume(dir / "data", 8, 8, 2, "scan.vol");
    make_volume(data, 8, 8, 4, "scan.vol");
    make_volume(data, 8, 8, 6, "scan.vol ");
    const fs::path inside = data.string() + "/";
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        start(dir);
        if (run == 1) {
            const Layout top = layout_of(dir);
            click(list_line(top.g.DIR_TEXTBOX, top.g.DIR_PITCH, top.g.MY, line_of(dir, "data ", true)));
            // The list shows which name ends in a blank.
            const std::vector<std::string> drawn = drawn_file_lines(ps_copy(root / "blanks.ps"));
            EXPECT_EQ(std::count(drawn.begin(), drawn.end(), "scan.vol"), 1);
            EXPECT_EQ(std::count(drawn.begin(), drawn.end(), "\"scan.vol \""), 1);
        } else {
            click(centre(layout_of(inside).g.UPDIR_BOX));
            type("data /");
            key("Return");
        }
        const Layout l = layout_of(inside);
        click(list_line(l.g.FILE_TEXTBOX, l.g.FILE_PITCH, l.g.MY, line_of(inside, "scan.vol ", false)));
        press("Return");
        ASSERT_EQ(wait_exit(), 0) << console();
        EXPECT_NE(console().find("Number of slices =     6"), std::string::npos) << console();
        expect_pieces(data / "scan.vol ", 8, 8, 6, 6);
        EXPECT_FALSE(fs::exists(dir / "data" / "scan_0001.vol"));
        // The defaults file drops a value's trailing blanks: the volume's
        // folder is remembered instead, with its separator.
        EXPECT_NE(slurp(home / ".kel_cut.def").find(inside.string() + "\n"), std::string::npos)
            << slurp(home / ".kel_cut.def");
        fs::remove(data / "scan_0001.vol");
        fs::remove(data / "scan_0001.vol.info");
    }
}

// A sub-folder whose path does not fit the directory text is refused with a
// warning naming it; nothing is cut, and the folder shown stays.
TEST_F(Interactive, FolderPathTooLongIsRefusedNotCut) {
    fs::path deep = dir;
    while (deep.string().size() < 200) deep /= std::string(40, 'd');
    fs::create_directories(deep / "series_2024_0001_processed_with_a_long_name");
    fs::create_directories(deep / "series_2024_000");
    ASSERT_GT((deep / "series_2024_0001_processed_with_a_long_name").string().size(), 256U);
    make_volume(deep, 8, 8, 4, "d.vol");
    start(deep);
    const Layout l = layout_of(deep);  // series_2024_000, then the long one
    click(list_line(l.g.DIR_TEXTBOX, l.g.DIR_PITCH, l.g.MY, 1));
    const std::string refused = (deep / "series_2024_0001_processed_with_a_long_name").string();
    close_warning("Path too long", path_warning_lines(refused));
    // Typed, the same folder (and a name under it) get the same warning,
    // not the one for a name that does not exist.
    const std::string typed = "series_2024_0001_processed_with_a_long_name";
    int warnings = 1;
    for (const std::string& text : {typed, "../" + deep.filename().string() + "/" + typed + "/"}) {
        type(text);
        key("Return");
        ASSERT_TRUE(wait_console("Path too long", ++warnings)) << text << "\n" << console();
        settle();
        click(warning_ok(path_warning_lines(refused)));
        ASSERT_EQ(shell("xdotool key --repeat " + std::to_string(text.size()) + " BackSpace"), 0);
    }
    EXPECT_NE(console().find("not taken:\n" + refused + "\n"), std::string::npos) << console();
    click(list_line(l.g.FILE_TEXTBOX, l.g.FILE_PITCH, l.g.MY, 0));  // d.vol, in the folder still shown
    press("Return");
    ASSERT_EQ(wait_exit(), 0) << console();
    expect_pieces(deep / "d.vol", 8, 8, 4, 4);
    EXPECT_NE(console().find(refused), std::string::npos) << console();
}

TEST_F(Interactive, LongListScrolledToItsEnd) {
    for (int i = 1; i <= 80; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "slice_%03d.tif", i);
        touch(dir / name);
    }
    make_volume(dir, 8, 8, 4, "z.vol");  // sorts after every slice file
    start(dir);
    const Layout l = layout_of(dir);
    ASSERT_TRUE(l.g.FILE_VBAR_SHOWN);
    click(vbar_button(l.g.FILE_VBAR, 1));  // to the last page: z.vol.info is the last line
    click(list_line(l.g.FILE_TEXTBOX, l.g.FILE_PITCH, l.g.MY, l.g.FILE_PER_PAGE - 2));
    press("Return");
    ASSERT_EQ(wait_exit(), 0) << console();
    expect_pieces(dir / "z.vol", 8, 8, 4, 4);
}

// The wheel moves the list under the pointer three lines a step: over the
// (empty) sub-folder list it moves nothing, five steps down over the files
// and one up over their scroll bar leave the thirteenth file on the first
// line, and a click there chooses it.
TEST_F(Interactive, WheelScrollsTheListUnderThePointer) {
    for (int i = 1; i <= 80; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "scan_%03d.vol", i);
        touch(dir / name);
    }
    make_volume(dir, 8, 8, 4, "scan_013.vol");  // its info file sorts right after it
    start(dir);
    const Layout l = layout_of(dir);
    ASSERT_TRUE(l.g.FILE_VBAR_SHOWN);
    ASSERT_GT(l.g.FILE_PER_PAGE, 3);
    wheel(centre(l.g.DIR_TEXTBOX), true, 2);
    wheel(list_line(l.g.FILE_TEXTBOX, l.g.FILE_PITCH, l.g.MY, 2), true, 5);
    wheel(vbar_button(l.g.FILE_VBAR, 3), false, 1);
    shot("kel_cut_wheel");
    click(list_line(l.g.FILE_TEXTBOX, l.g.FILE_PITCH, l.g.MY, 0));
    press("Return");
    ASSERT_EQ(wait_exit(), 0) << console();
    expect_pieces(dir / "scan_013.vol", 8, 8, 4, 4);
}

// In a folder of 5,000 files the file list shows where its view is: the
// blue mark on the track beside the vertical bar is as long as the page is
// of the list (or as broad as the track) and moves in proportion as Page
// Down, the bar's page button and Ctrl+End/Ctrl+Home move the list, from
// the top of the track to its bottom, and a click on the track moves the
// mark there; the count line under the list says "first-last of 5000". The
// PostScript copy shows the same count and mark.
TEST_F(Interactive, LargeFolderShowsWhereTheListIs) {
    constexpr int32_t n = 5000;
    for (int i = 1; i <= n; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "slice_%05d.tif", i);
        touch(dir / name);
    }
    for (int i = 1; i <= 300; ++i) fs::create_directory(dir / ("run_" + std::to_string(1000 + i)));
    start(dir);
    const Layout l = layout_of(dir);
    ASSERT_TRUE(l.g.FILE_VBAR_SHOWN);
    ASSERT_TRUE(l.g.DIR_VBAR_SHOWN);
    const int32_t per_page = l.g.FILE_PER_PAGE;
    ASSERT_GT(per_page, 5);
    const float* track = l.g.FILE_VMARK;
    // Rows of the track's ends and the mark's column, in window pixels.
    const int column = pixel_of({(track[0] + track[2]) / 2.0F, track[1]}).first;
    const int track_top = pixel_of({track[0], track[3]}).second, track_bottom = pixel_of({track[0], track[1]}).second;
    ASSERT_GT(track_bottom - track_top, 100);
    // First and last blue row of the mark's column in a picture (of the
    // window, or of the copy rendered at the window's size).
    const auto mark_rows = [&](const Picture& p) {
        std::pair<int, int> rows{-1, -1};
        for (int r = track_top; r <= track_bottom; ++r) {
            if (!p.inside(column, r) || colour_distance(p.rgb(column, r), 0x0000FF) > 60) continue;
            if (rows.first < 0) rows.first = r;
            rows.second = r;
        }
        return rows;
    };
    const int track_rows = track_bottom - track_top;
    // Where the mark's top belongs with `first` the first line shown.
    // The mark's length: the page's share of the track, but at least the
    // track's breadth and a thirtieth of its length.
    const double length = std::max({static_cast<double>(track_rows) * per_page / n,
                                    (track[2] - track[0]) * static_cast<double>(page), track_rows / 30.0});
    const auto expected_top = [&](int32_t first) {
        return track_top + (track_rows - length) * (first - 1) / (n - per_page);
    };
    const auto range = [&](int32_t first) {
        return std::to_string(first) + "-" + std::to_string(std::min(n, first + per_page - 1)) + " of " +
               std::to_string(n);
    };
    int copies = 0;
    const auto check = [&](int32_t first, const char* step) {
        SCOPED_TRACE(step);
        act("xdotool mousemove --window " + window + " 0 0");
        const auto [top, bottom] = mark_rows(grab());
        ASSERT_GE(top, 0) << "no mark on the track";
        EXPECT_NEAR(top, expected_top(first), 2.0);
        EXPECT_NEAR(bottom - top, length, 2.0);
        const fs::path copy = root / ("position" + std::to_string(++copies) + ".ps");
        const std::vector<std::string> texts = ps_strings(ps_copy(copy));
        EXPECT_NE(std::find(texts.begin(), texts.end(), range(first)), texts.end()) << range(first);
        Picture printed;
        ASSERT_TRUE(ps_render_as_window(copy, root / "position.ppm", false, printed, static_cast<int>(page)));
        const auto [ps_top, ps_bottom] = mark_rows(printed);
        EXPECT_NEAR(ps_top, top, 2) << "the copy's mark";
        EXPECT_NEAR(ps_bottom, bottom, 2) << "the copy's mark";
    };
    check(1, "start");
    const Point line = list_line(l.g.FILE_TEXTBOX, l.g.FILE_PITCH, l.g.MY, 1);
    ASSERT_EQ(shell("xdotool mousemove --window " + window + " " + pixel_args(line)), 0);
    ASSERT_EQ(shell("xdotool key --repeat 40 --delay 60 Next"), 0);
    int32_t first = 1 + 40 * (per_page - 2);
    check(first, "40 times Page Down");
    click(vbar_button(l.g.FILE_VBAR, 2));  // one page down
    first += per_page - 2;
    check(first, "the page button");
    shot("kel_cut_large_folder");
    ASSERT_EQ(shell("xdotool mousemove --window " + window + " " + pixel_args(line)), 0);
    key("ctrl+End");
    check(n - per_page + 1, "Ctrl+End");
    {
        const auto [top, bottom] = mark_rows(grab());
        EXPECT_NEAR(bottom, track_bottom, 2) << "the mark ends at the track's bottom";
    }
    ASSERT_EQ(shell("xdotool mousemove --window " + window + " " + pixel_args(line)), 0);
    key("ctrl+Home");
    check(1, "Ctrl+Home");
    // The folder list counts its own lines; Shift+Page Down moves it alone.
    const int32_t dir_page = l.g.DIR_PER_PAGE;
    ASSERT_EQ(shell("xdotool mousemove --window " + window + " " + pixel_args(line)), 0);
    key("shift+Next");
    const std::vector<std::string> texts = ps_strings(ps_copy(root / "folders.ps"));
    for (const std::string& shown :
         {"1-" + std::to_string(per_page) + " of 5000",
          std::to_string(dir_page - 1) + "-" + std::to_string(2 * dir_page - 2) + " of 300"})
        EXPECT_NE(std::find(texts.begin(), texts.end(), shown), texts.end()) << shown;
    // A click on the track, three quarters down, puts the mark's middle
    // there: the first line shown is where that puts it (within the lines
    // a pixel of the track stands for), and the mark and count follow it.
    click({(track[0] + track[2]) / 2.0F, track[3] - 0.75F * (track[3] - track[1])});
    {
        const double share = length / track_rows;
        const double expected = 1 + (0.75 - share / 2.0) / (1.0 - share) * (n - per_page);
        int32_t shown_first = 0;
        for (const std::string& t : ps_strings(ps_copy(root / "track.ps")))
            if (t.size() > 8 && t.compare(t.size() - 8, 8, " of 5000") == 0) shown_first = std::atoi(t.c_str());
        EXPECT_NEAR(shown_first, expected, 2.0 * n / track_rows);
        check(shown_first, "a click on the track");
    }
    click(menu_item(l, 1));  // CANCEL
    EXPECT_EQ(wait_exit(), 1);
}

TEST_F(Interactive, CancelWritesNothing) {
    make_volume(dir, 8, 8, 4, "data.vol");
    start(dir);
    const Layout l = layout_of(dir);
    click(menu_item(l, 1));  // CANCEL
    EXPECT_EQ(wait_exit(), 1);
    EXPECT_EQ(files_in(dir), (std::vector<std::string>{"data.vol", "data.vol.info"}));
    EXPECT_TRUE(files_in(home).empty());
}

TEST_F(Interactive, SliceCountGivenAsAnAssignmentThenItsVariable) {
    make_volume(dir, 8, 8, 10, "data.vol");
    start(dir);
    const Layout l = layout_of(dir);
    click(list_line(l.g.FILE_TEXTBOX, l.g.FILE_PITCH, l.g.MY, 0));
    key("BackSpace BackSpace BackSpace BackSpace");  // the offered 10
    type("pieces = 2 * 2");
    key("Return");  // defines the variable, answers nothing: asked again
    key("BackSpace BackSpace BackSpace BackSpace");
    type("pieces");
    press("Return");
    ASSERT_EQ(wait_exit(), 0) << console();
    expect_pieces(dir / "data.vol", 8, 8, 10, 4);
}

// An answer continued with "&" in the window: the continuation is asked in
// the window itself, the question "Continuation:" with the answer so far
// under it and an empty field (read from PostScript copies), and nothing is
// read from the terminal on standard input, where nobody types. Escape
// there cancels the whole answer and the question is asked again; a
// continued answer completed in the window is taken joined, and the plan
// follows the joined answer as the continuation is typed.
TEST_F(Interactive, ContinuationLinesAreAskedInTheWindow) {
    make_volume(dir, 8, 8, 10, "data.vol");
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) GTEST_SKIP() << "no pseudo-terminal";
    child_stdin = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(child_stdin, 0);
    start(dir);
    close(child_stdin);
    child_stdin = -1;
    const Layout l = layout_of(dir);
    click(list_line(l.g.FILE_TEXTBOX, l.g.FILE_PITCH, l.g.MY, 0));
    float gui[4];
    int32_t status = ST_GOOD_STATUS;
    GS_INQ_GUIREGION(gui[0], gui[1], gui[2], gui[3], status);
    const Point field{gui[0] + 0.4F * (gui[2] - gui[0]), gui[1] + 0.15F * (gui[3] - gui[1])};
    ASSERT_TRUE(wait_colour(field, 0xFFFF00)) << "no slice prompt";
    int copies = 0;
    auto shown = [&]() {
        std::vector<std::string> texts = ps_strings(ps_copy(root / ("continued" + std::to_string(++copies) + ".ps")));
        for (std::string& t : texts) t.erase(t.find_last_not_of(' ') + 1);
        return texts;
    };
    auto has = [](const std::vector<std::string>& texts, const std::string& t) {
        return std::find(texts.begin(), texts.end(), t) != texts.end();
    };

    key("BackSpace BackSpace BackSpace BackSpace");  // the offered 10
    type("1+2 &");
    key("Return");
    std::vector<std::string> texts = shown();
    ASSERT_TRUE(has(texts, "Continuation:")) << "not asked in the window; console:\n" << console();
    shot("kel_cut_continuation");
    EXPECT_TRUE(has(texts, "1+2"));     // the answer so far
    EXPECT_FALSE(has(texts, "1+2 &"));  // not left in the field
    EXPECT_FALSE(has(texts, "(Range: 1 to 10)"));
    EXPECT_TRUE(has(texts, "CUT PLAN FOR THE ANSWER TYPED: 4 sub-volumes of at most 3 slices"))
        << testing::PrintToString(texts);
    key("Escape");  // cancels "1+2": the question again, the 10 offered again
    shot("kel_cut_continuation_cancelled");
    texts = shown();
    EXPECT_TRUE(has(texts, "(Range: 1 to 10)"));
    EXPECT_TRUE(has(texts, "10"));
    EXPECT_FALSE(has(texts, "Continuation:"));

    key("BackSpace BackSpace BackSpace BackSpace");
    type("2*&");
    key("Return");
    type("2");  // "2* 2": pieces of 4 slices, which the plan shows before Return
    texts = shown();
    EXPECT_TRUE(has(texts, "CUT PLAN FOR THE ANSWER TYPED: 3 sub-volumes of at most 4 slices"))
        << testing::PrintToString(texts);
    press("Return");
    ASSERT_EQ(wait_exit(), 0) << console();
    close(master);
    expect_pieces(dir / "data.vol", 8, 8, 10, 4);
    EXPECT_EQ(console().find("Continuation:"), std::string::npos) << "asked at the terminal:\n" << console();
}

// Started with standard input closed, kel_cut opens it on /dev/null before
// anything else: the window's connection never becomes descriptor 0.
TEST_F(Interactive, ClosedStandardInputIsOpenedOnDevNull) {
    make_volume(dir, 8, 8, 10, "data.vol");
    stdin_closed = true;
    start(dir);
    EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(pid) + "/fd/0"), fs::path("/dev/null"));
    const Layout l = layout_of(dir);
    click(list_line(l.g.FILE_TEXTBOX, l.g.FILE_PITCH, l.g.MY, 0));
    key("BackSpace BackSpace BackSpace BackSpace");
    type("5");
    press("Return");
    EXPECT_EQ(wait_exit(), 0) << console();
    expect_pieces(dir / "data.vol", 8, 8, 10, 5);
}

// ----------------------------------------------------- text in its boxes
// The message box kel_cut shows over its window, laid out without a window:
// the text area (where the lines are clipped), "O.K." and a spot of the
// blue frame beside the buttons.
struct MessageLayout {
    float area[4], ok[4];
    Point frame;
};
MessageLayout message_layout(bool landscape) {
    int32_t status = ST_GOOD_STATUS;
    ST_DEF_SYSTEM(status);
    LG_OPEN(0, status);
    GS_DEF_GRAPHICS(status);
    if (landscape) GS_MSET_LANDSCAPE(status);
    float r[4], save[4];
    GS_INQ_MESSAGE(r[0], r[1], r[2], r[3], status);
    Text<80> line[1];
    int32_t per_page = 0;
    MessageLayout m{};
    GS_DRAW_MESSAGE(1, 1, TextArray(line), 1, r[0], r[1], r[2], r[3], m.area, m.ok, save, per_page, status);
    EXPECT_EQ(status, ST_GOOD_STATUS);
    m.frame = {r[0] + 0.1F * (r[2] - r[0]), (m.ok[1] + m.ok[3]) / 2.0F};
    return m;
}

// Runs of rows holding ink (the grey of text drawn in black, smoothed
// edges included) inside a pixel rectangle of a window picture, top to
// bottom, with each run's rightmost inked column.
struct InkRow {
    int top, bottom, right;
};
std::vector<InkRow> ink_rows(const Picture& p, int c0, int r0, int c1, int r1) {
    std::vector<InkRow> rows;
    bool open = false;
    for (int r = r0; r <= r1; ++r) {
        int right = -1;
        for (int c = c0; c <= c1; ++c)
            if (p.inside(c, r) && p.at(c, r, 0) < 160 && p.at(c, r, 1) < 160 && p.at(c, r, 2) < 160) right = c;
        if (right >= 0 && !open) rows.push_back({r, r, right});
        if (right >= 0) {
            rows.back().bottom = r;
            rows.back().right = std::max(rows.back().right, right);
        }
        open = right >= 0;
    }
    return rows;
}

// Before the question the plan names the folder the pieces go to (here
// one given by --output) and a volume file shorter than its info file says.
TEST_F(Interactive, PlanNamesTheFolderAndAShortVolume) {
    make_volume(dir, 8, 8, 10, "v.vol");
    fs::resize_file(dir / "v.vol", 8 * 8 * 4 * 3 + 100);  // 3 whole slices and part of one
    fs::create_directories(dir / "out");
    const std::string option = "--output=" + (dir / "out").string();
    start(dir, false, option.c_str());
    type("v.vol");
    key("Return");
    float xmax = 0.0F, ymax = 0.0F;
    int32_t status = ST_GOOD_STATUS;
    ST_DEF_SYSTEM(status);
    LG_OPEN(0, status);
    GS_DEF_GRAPHICS(status);
    LG_INQ_MAXPC(1, xmax, ymax, status);
    click({0.02F, ymax - 0.02F});
    type("plan.ps");
    key("Return");
    cancel_prompt_and_selection(dir);
    EXPECT_EQ(wait_exit(), 1) << console();
    std::string ps = slurp(dir / "plan.ps");
    for (size_t at = ps.find("\\\n"); at != std::string::npos; at = ps.find("\\\n", at)) ps.erase(at, 2);
    for (const std::string& text :
         {"(into " + fs::canonical(dir / "out").string() + ")",
          std::string("(SHORT VOLUME FILE: 868 of 2560 bytes, 3 whole slices; the cut makes piece 1 and stops there)")})
        EXPECT_NE(ps.find(text), std::string::npos) << text << "\n" << ps.substr(0, 200);
    EXPECT_EQ(files_in(dir / "out"), std::vector<std::string>{});
}

// The plan is the cut: of a volume file holding 10 of its 21 slices, cut
// 4 slices a piece, it shows the three pieces the cut makes (the last of
// two slices) and where it stops, and the picture is of a slice the file
// holds. During the cut finished pieces turn green in the bar.
TEST_F(Interactive, PlanShowsThePiecesTheCutMakesAndMarksThemWritten) {
    make_volume(dir, 8, 8, 21, "s.vol");
    fs::resize_file(dir / "s.vol", 8 * 8 * 4 * 10 + 7);
    start(dir);
    type("s.vol");
    key("Return");
    ASSERT_TRUE(wait_console("INFO: Size of slice")) << console();
    settle();
    type("4");
    std::string ps = ps_copy(root / "short.ps");
    for (size_t at = ps.find("\\\n"); at != std::string::npos; at = ps.find("\\\n", at)) ps.erase(at, 2);
    for (const std::string text : {"(s_0001.vol: slices 1 to 4 \\(4\\))", "(s_0002.vol: slices 5 to 8 \\(4\\))",
                                   "(s_0003.vol: slices 9 to 10 \\(2\\))", "(Slice 5 of 21",
                                   "10 whole slices; the cut makes pieces 1 to 3 and stops there)"})
        EXPECT_NE(ps.find(text), std::string::npos) << text;
    EXPECT_EQ(ps.find("(s_0004.vol"), std::string::npos);
    cancel_prompt_and_selection(dir);
    EXPECT_EQ(wait_exit(), 1) << console();

    // During a cut (slowed by the read/write path through a large sparse
    // volume) the pieces written are green in the bar; the window is then
    // closed, which ends the cut.
    fs::remove(dir / "s.vol");
    fs::remove(dir / "s.vol.info");
    const fs::path volume = dir / "big.vol";
    std::ofstream(volume.string() + ".info") << info_text(512, 512, 2048);
    std::ofstream(volume).close();
    fs::resize_file(volume, 2048ull << 20);
    setenv("KEL_CUT_NO_KERNEL_COPY", "1", 1);
    program_name = "kel_cut_faults";
    start(dir);
    unsetenv("KEL_CUT_NO_KERNEL_COPY");
    type("big.vol");
    key("Return");
    ASSERT_TRUE(wait_console("INFO: Size of slice")) << console();
    settle();
    float gui[4];
    int32_t status = ST_GOOD_STATUS;
    GS_INQ_GUIREGION(gui[0], gui[1], gui[2], gui[3], status);
    const auto green_above = [&] {
        const Picture p = grab();
        const int above = pixel_of({0.0F, gui[3]}).second - 1;
        int n = 0;
        for (int r = 0; r < std::min(above, p.height); ++r)
            for (int c = 0; c < p.width; ++c) n += p.rgb(c, r) == 0x00FF00;
        return n;
    };
    EXPECT_EQ(green_above(), 0);
    type("64");
    press("Return");
    for (int i = 0; i < 1200 && !fs::exists(dir / "big_0003.vol"); ++i) std::this_thread::sleep_for(25ms);
    ASSERT_TRUE(fs::exists(dir / "big_0003.vol")) << console();
    int green = 0;
    for (int i = 0; i < 50 && green <= 20; ++i) green = green_above();
    shot("kel_cut_pieces_written");
    EXPECT_GT(green, 20) << "no piece marked written";
    ASSERT_EQ(shell("xdotool windowclose " + window), 0);
    EXPECT_EQ(wait_exit(), 1) << console();
}

// Run by a user who may not write into the folder given by --output: the
// folder is named with the system's reason before anything is asked, and
// the selection stays.
TEST_F(Interactive, OutputFolderThatCannotTakeThePiecesIsNamedBeforeTheQuestion) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run the program as the unprivileged user nobody";
    make_volume(dir, 8, 8, 4, "data.vol");
    const fs::path shared = root / "shared";
    fs::create_directories(shared);
    ASSERT_EQ(shell("chmod 755 " + root.string() + " " + shared.string() + " && chown -R 65534:65534 " +
                    dir.string() + " " + home.string()),
              0);
    const std::string option = "--output=" + shared.string();
    start(dir, true, option.c_str());
    const Layout l = layout_of(dir);
    click(list_line(l.g.FILE_TEXTBOX, l.g.FILE_PITCH, l.g.MY, 0));  // data.vol
    // Heading, the folder's line (two box lines when long), the reason.
    const std::string folder_line = "         The sub-volumes cannot be written into the folder " + shared.string() + "/";
    close_warning("Permission denied", 2 + static_cast<int32_t>(kel_box_lines({folder_line}).size()));
    click(menu_item(l, 1));  // CANCEL
    EXPECT_EQ(wait_exit(), 1) << console();
    const std::string out = console();
    EXPECT_NE(out.find("WARNING: This file cannot be cut: " + (dir / "data.vol").string() + "\n" + folder_line +
                       "\n         Permission denied\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("Number of sub-volumes"), std::string::npos) << out;
    EXPECT_TRUE(files_in(shared).empty());
    EXPECT_EQ(files_in(dir), (std::vector<std::string>{"data.vol", "data.vol.info"}));
}

// FOLDER at the slice prompt chooses the pieces' folder in the file
// selection: first a folder the user may not write into (named with the
// reason; the pieces' folder stays), then another, entered by a click in
// the folder list and taken with O.K. The plan names it, the pieces go
// there and nothing is written beside the volume.
TEST_F(Interactive, FolderAnswerChoosesWhereThePiecesGo) {
    // Root may write anywhere: the program then runs as nobody.
    const bool as_nobody = geteuid() == 0;
    make_volume(dir, 8, 8, 10, "v.vol");
    fs::create_directories(dir / "locked");
    fs::create_directories(dir / "out");
    if (as_nobody)
        ASSERT_EQ(shell("chmod 755 " + root.string() + " && chown -R 65534:65534 " + dir.string() + " " +
                        home.string() + " && chown 0:0 " + (dir / "locked").string()),
                  0);
    else
        fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    start(dir, as_nobody);
    type("v.vol");
    key("Return");
    ASSERT_TRUE(wait_console("INFO: Size of slice")) << console();
    settle();
    const auto ask_folder = [&] {
        key("BackSpace BackSpace");  // the offered 10
        type("folder");
        key("Return");
    };
    // The folder typed and entered, then Return on the empty field.
    ask_folder();
    type("locked");
    key("Return");
    key("Return");
    const std::string refused = "WARNING: This folder cannot take the sub-volumes; they still go into " + dir.string();
    const std::string reason_line =
        "         The sub-volumes cannot be written into the folder " + (dir / "locked").string() + "/";
    close_warning(refused, static_cast<int32_t>(kel_box_lines({refused, reason_line}).size() + 1));
    EXPECT_NE(console().find(refused + "\n" + reason_line + "\n         Permission denied\n"), std::string::npos)
        << console();
    // The selection starts in the pieces' folder; "out" clicked, then O.K.
    ask_folder();
    int32_t status = ST_GOOD_STATUS;
    ST_DEF_SYSTEM(status);
    LG_OPEN(0, status);
    GS_DEF_GRAPHICS(status);
    shot("kel_cut_output_folder");
    const Layout here = layout_of(dir, "", "", false, true);
    click(list_line(here.g.DIR_TEXTBOX, here.g.DIR_PITCH, here.g.MY, line_of(dir, "out", true)));
    click(menu_item(layout_of(dir / "out", "", "", false, true), 7));
    ASSERT_TRUE(wait_console("INFO: The sub-volumes go into the folder " + (dir / "out").string())) << console();
    settle();
    // The plan names the new folder before the question is answered.
    shot("kel_cut_plan_folder");
    std::string ps = ps_copy(home / "plan.ps");
    for (size_t at = ps.find("\\\n"); at != std::string::npos; at = ps.find("\\\n", at)) ps.erase(at, 2);
    for (const std::string& text : {"(into " + (dir / "out").string() + ")",
                                    std::string("(answer FOLDER to choose another folder)")})
        EXPECT_NE(ps.find(text), std::string::npos) << text;
    key("BackSpace BackSpace");
    type("4");
    press("Return");
    ASSERT_EQ(wait_exit(), 0) << console();
    expect_pieces(dir / "v.vol", 8, 8, 10, 4, dir / "out");
    EXPECT_EQ(files_in(dir), (std::vector<std::string>{"locked", "out", "v.vol", "v.vol.info"}));
    EXPECT_TRUE(files_in(dir / "locked").empty());
    EXPECT_NE(console().find("INFO: Cut complete: 3 sub-volumes, 2560 bytes, in " + (dir / "out").string()),
              std::string::npos)
        << console();
}

// An answer whose arithmetic leaves the integer range is refused with a
// warning naming the step, not taken as its wrapped-round value (4 slices).
TEST_F(Interactive, SliceCountBeyondTheIntegerRangeIsRefused) {
    make_volume(dir, 8, 8, 10, "v.vol");
    start(dir);
    const MessageLayout m = message_layout(false);
    type("v.vol");
    key("Return");
    key("BackSpace BackSpace");  // the offered 10
    type("CD*429496730");
    key("Return");
    ASSERT_TRUE(wait_console("WARNING: Integer overflow: 10*429496730 = 4294967300")) << console();
    // One box, naming the reason above the help, closed by O.K.
    ASSERT_TRUE(wait_console("WARNING: The arithmetic leaves the integer range -2147483648 to 2147483647"))
        << console();
    settle();
    click(centre(m.ok));
    key("ctrl+u");  // the refused answer, kept in the field for correction
    press("Return");  // an empty field: the offered 10
    ASSERT_EQ(wait_exit(), 0) << console();
    expect_pieces(dir / "v.vol", 8, 8, 10, 10);
}

// kel_cut's own texts at the slice prompt, in the portrait window and in
// the landscape one, with the fonts installed and on a machine with only
// the wider DejaVu faces: the preview's texts, then the integer prompt's
// warning on an answer that is no number, then the help with the media.
// Every line is drawn whole: the preview's keep off the window's edges; a
// box shows as many lines of ink as its text has, each ending left of the
// edge where the text area clips it.
TEST_F(Interactive, MessageBoxLinesAreDrawnWhole) {
    make_volume(dir, 8, 8, 10, "v.vol");
    const std::vector<std::string> help = kel_media_help(8 * 8 * 4, 10);
    const fs::path dejavu = "/usr/share/fonts/truetype/dejavu";
    const fs::path dejavu_only = root / "dejavu.conf";
    std::ofstream(dejavu_only) << "<?xml version=\"1.0\"?>\n<fontconfig>\n  <dir>" << dejavu.string()
                               << "</dir>\n  <cachedir>" << (root / "fontcache").string()
                               << "</cachedir>\n</fontconfig>\n";
    for (const bool only_dejavu : {false, true}) for (const bool landscape : {false, true}) {
        SCOPED_TRACE(std::string(landscape ? "landscape" : "portrait") + (only_dejavu ? ", DejaVu only" : ""));
        if (only_dejavu && !fs::exists(dejavu / "DejaVuSerif.ttf")) {
            std::printf("DejaVu case skipped: no %s\n", (dejavu / "DejaVuSerif.ttf").c_str());
            continue;
        }
        font_config = only_dejavu ? dejavu_only.string() : "";
        start(dir, false, landscape ? "+LAND" : nullptr);
        const MessageLayout m = message_layout(landscape);
        type("v.vol");
        key("Return");
        // The preview's texts above the prompt stay inside the window: no
        // ink beside its left and right edges (a text too wide for its
        // place runs over them).
        {
            float gui[4];
            int32_t status = ST_GOOD_STATUS;
            GS_INQ_GUIREGION(gui[0], gui[1], gui[2], gui[3], status);
            const int above = pixel_of({0.0F, gui[3]}).second - 1;
            // The preview is drawn before the prompt: wait for the prompt's
            // yellow field.
            const auto [fc, fr] = pixel_of({gui[0] + 0.4F * (gui[2] - gui[0]), gui[1] + 0.15F * (gui[3] - gui[1])});
            const fs::path grab = root / "preview.ppm";
            Picture shown;
            bool prompt = false;
            for (int i = 0; i < 100 && !prompt; ++i) {
                std::this_thread::sleep_for(50ms);
                shell("import -window " + window + " -depth 8 ppm:'" + grab.string() + "' 2>/dev/null");
                prompt = shown.load(grab) && shown.inside(fc, fr) && shown.rgb(fc, fr) == 0xFFFF00;
            }
            ASSERT_TRUE(prompt) << "no slice prompt";
            settle();
            shell("import -window " + window + " -depth 8 ppm:'" + grab.string() + "' 2>/dev/null");
            ASSERT_TRUE(shown.load(grab));
            EXPECT_TRUE(ink_rows(shown, 1, 0, 3, above).empty()) << "text runs over the left edge";
            EXPECT_TRUE(ink_rows(shown, shown.width - 4, 0, shown.width - 2, above).empty())
                << "text runs over the right edge";
        }
        type("x");  // "10x": no whole number
        key("Return");
        const auto [c0, r0] = pixel_of({m.area[0], m.area[3]});
        const auto [c1, r1] = pixel_of({m.area[2], m.area[1]});
        const fs::path grab = root / "grab.ppm";
        // Waits for the box with `lines` lines of ink, or more where a line
        // too wide for 2.5 mm capitals is broken rather than shrunk; checks
        // them, then O.K.
        auto check_box = [&](size_t lines, const std::string& shot_name) {
            Picture shown;
            std::vector<InkRow> ink;
            for (int i = 0; i < 100; ++i) {
                shell("import -window " + window + " -depth 8 ppm:'" + grab.string() + "' 2>/dev/null");
                if (shown.load(grab)) {
                    const auto [fc, fr] = pixel_of(m.frame);
                    ink = ink_rows(shown, c0 + 1, r0 + 1, c1 - 1, r1 - 1);
                    if (shown.rgb(fc, fr) == 0x0000FF && ink.size() >= lines && (lines > 0 || ink.empty())) break;
                }
                std::this_thread::sleep_for(50ms);
            }
            std::string seen;
            for (const InkRow& row : ink)
                seen += " rows " + std::to_string(row.top) + "-" + std::to_string(row.bottom) + " to column " +
                        std::to_string(row.right) + ";";
            if (lines == 0) {
                ASSERT_TRUE(ink.empty()) << "lines of ink in the box:" << seen;
            }
            ASSERT_GE(ink.size(), lines) << "lines of ink in the box:" << seen;
            ASSERT_LE(ink.size(), lines + lines / 4) << "more broken lines than a few:" << seen;
            if (lines == 0) {
                click(centre(m.ok));
                return;
            }
            int widest = 0;
            for (const InkRow& row : ink) {
                EXPECT_LT(row.right, c1 - 2) << "a line reaches the clipped edge at row " << row.top;
                widest = std::max(widest, row.right - c0);
            }
            // The text is made as small as it must be, not smaller.
            EXPECT_GT(widest, (c1 - c0) / 2);
            if (!shot_name.empty()) shot(shot_name);
            click(centre(m.ok));
        };
        // One box: why the answer is refused, a blank line and the help.
        check_box(1 + help.size(), "");
        settle();
        click(prompt_help(landscape));
        check_box(help.size(), landscape || only_dejavu ? "" : "kel_cut_slice_help");
        settle();
        cancel_prompt_and_selection(dir, landscape);
        EXPECT_EQ(wait_exit(), 1) << console();
    }
}

// Ink box of a strip of a picture: the pixels far from the strip's most
// common colour (its background).
struct InkBox {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
};
InkBox strip_ink(const Picture& p, int c0, int r0, int c1, int r1) {
    const uint32_t background = p.commonest(c0, r0, c1, r1);
    InkBox b;
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c)
            if (p.inside(c, r) && colour_distance(p.rgb(c, r), background) > 100) {
                b.left = std::min(b.left, c);
                b.right = std::max(b.right, c);
                b.top = std::min(b.top, r);
                b.bottom = std::max(b.bottom, r);
            }
    return b;
}

// The window and its PostScript copy, rendered onto the window's pixels,
// agree almost everywhere, and every name in the lists starts and stands on
// the same pixels in both.
// A folder whose path is 141 characters long keeps a legible DIRECTORY
// line: its ink is at least 65 % as high as a short folder's, and the copy
// of the widget shows the path's end (the folder's own name) after an
// ellipsis where its start gave way.
TEST_F(Interactive, LongFolderKeepsItsDirectoryLineLegible) {
    const std::string prefix = dir.string() + "/";
    ASSERT_LT(prefix.size(), 100u);
    const std::string last = "scans_2026_12";
    const fs::path deep = prefix + "run_" + std::string(141 - prefix.size() - 5 - last.size(), 'x') + "/" + last;
    ASSERT_EQ(deep.string().size(), 141u);
    fs::create_directories(deep);
    const fs::path grab = root / "directory.ppm";
    // Ink rows of the DIRECTORY line, from the top of the first to the
    // bottom of the last.
    const auto ink_height = [&](const fs::path& folder) {
        start(folder);
        const Layout l = layout_of(folder);
        const float* b = l.g.DIRECTORY_BOX;
        const auto [c0, r0] = pixel_of({b[0], b[3]});
        const auto [c1, r1] = pixel_of({b[2], b[1]});
        Picture shown;
        EXPECT_EQ(shell("import -window " + window + " -depth 8 ppm:'" + grab.string() + "' 2>/dev/null"), 0);
        EXPECT_TRUE(shown.load(grab));
        const std::vector<InkRow> rows = ink_rows(shown, c0 + 2, r0 + 2, c1 - 2, r1 - 2);
        return rows.empty() ? 0 : rows.back().bottom - rows.front().top + 1;
    };
    const int usual = ink_height(dir);
    const int long_one = ink_height(deep);
    shot("long_directory");
    EXPECT_GT(usual, 8);
    EXPECT_GE(long_one, 0.65 * usual) << "short folder " << usual << " pixels, long one " << long_one;
    const std::vector<std::string> texts = ps_strings(ps_copy(root / "deep.ps"));
    const auto line = std::find_if(texts.begin(), texts.end(),
                                   [](const std::string& t) { return t.rfind("DIRECTORY: ", 0) == 0; });
    ASSERT_NE(line, texts.end());
    EXPECT_EQ(line->rfind("DIRECTORY: ...", 0), 0u) << *line;
    ASSERT_GT(line->size(), last.size() + 15) << *line;
    EXPECT_EQ(line->substr(line->size() - last.size() - 1), "/" + last) << *line;
}

// A double click on a folder enters that folder, not also the folder that
// the new list shows under the pointer: the name typed next is found there.
TEST_F(Interactive, DoubleClickEntersOneFolder) {
    const fs::path alpha = dir / "alpha";
    fs::create_directories(alpha / "inner");
    make_volume(alpha, 8, 8, 3, "v.vol");
    start(dir);
    const Layout l = layout_of(dir);
    ASSERT_EQ(shell("xdotool mousemove --window " + window + " " +
                    pixel_args(list_line(l.g.DIR_TEXTBOX, l.g.DIR_PITCH, l.g.MY, 0)) + " click --repeat 2 --delay 80 1"),
              0);
    settle();
    type("v.vol");
    key("Return");
    press("Return");
    ASSERT_EQ(wait_exit(15), 0) << console();
    expect_pieces(alpha / "v.vol", 8, 8, 3, 3);
}

TEST_F(Interactive, PostScriptCopyMatchesTheWindow) {
    make_volume(dir, 8, 8, 4, "data.vol");
    make_volume(dir, 8, 8, 4, "M\xc3\xbcller_scan.vol");
    touch(dir / "caf\xc3\xa9.txt");
    fs::create_directories(dir / "series");
    fs::create_directories(dir / "r\xc3\xa9sum\xc3\xa9s");
    start(dir);
    const Layout l = layout_of(dir);
    // The cross-hair follows the pointer: park it on the frame for the picture.
    act("xdotool mousemove --window " + window + " 0 0");
    const fs::path grabbed = root / "window.ppm";
    ASSERT_EQ(shell("import -window " + window + " -depth 8 ppm:'" + grabbed.string() + "'"), 0);
    Picture shown;
    ASSERT_TRUE(shown.load(grabbed));
    ASSERT_EQ(shown.height, static_cast<int>(page));
    ASSERT_EQ(shown.width, static_cast<int>(page / 1.414214F + 0.5F));
    const fs::path copy = root / "copy.ps";
    ASSERT_NE(ps_copy(copy).find("% End of PostScript file"), std::string::npos) << console();
    Picture printed;
    ASSERT_TRUE(ps_render_as_window(copy, root / "copy.ppm", false, printed, static_cast<int>(page)));
    Picture diff;
    bool ok = pictures_agree(shown, printed, diff);

    // The lines of both lists: 5 files (volumes and their info files, the
    // text file) and 2 folders.
    const auto px = [this](float v) { return static_cast<int>(v * page); };
    const auto py = [this](float v) { return static_cast<int>(page - v * page); };
    const struct {
        const float* box;
        float pitch;
        int lines;
    } lists[2] = {{l.g.FILE_TEXTBOX, l.g.FILE_PITCH, 5}, {l.g.DIR_TEXTBOX, l.g.DIR_PITCH, 2}};
    for (const auto& list : lists) {
        for (int k = 0; k < list.lines; ++k) {
            const float top = list.box[3] - l.g.MY - static_cast<float>(k) * list.pitch;
            const int c0 = px(list.box[0]) + 2, c1 = px(list.box[2]) - 2;
            const int r0 = py(top) + 1, r1 = py(top - list.pitch) - 1;
            const InkBox a = strip_ink(shown, c0, r0, c1, r1), b = strip_ink(printed, c0, r0, c1, r1);
            ASSERT_GE(a.right, 0) << "line " << k << " in the window";
            ASSERT_GE(b.right, 0) << "line " << k << " in the copy";
            const bool near = std::abs(a.left - b.left) <= 2 && std::abs(a.top - b.top) <= 2 &&
                              std::abs(a.bottom - b.bottom) <= 2;
            EXPECT_TRUE(near) << "line " << k << ": window " << a.left << ", " << a.top << "-" << a.bottom
                              << "; copy " << b.left << ", " << b.top << "-" << b.bottom;
            ok = ok && near;
        }
    }
    if (!ok || keep_all_pictures()) keep_pictures(picture_keep_dir(), "file_selection", shown, printed, diff);
    click(menu_item(l, 1));  // CANCEL
    EXPECT_EQ(wait_exit(), 1);
}

// Every way a PostScript copy can fail ends in a warning naming the file
// and the reason, or in nothing for a cancelled question, and the selection
// goes on: a file is chosen at the end. So does the slice question: a copy
// cancelled or failed there leaves it asked, and Return cuts.
TEST_F(Interactive, PostScriptCopyFailuresReturnToThePicture) {
    make_volume(dir, 8, 8, 4, "data.vol");
    fs::create_directories(dir / "series");
    const std::string volume = slurp(dir / "data.vol");
    start(dir);
    const Layout l = layout_of(dir);
    float x1, y1, x2, y2;
    int32_t status = ST_GOOD_STATUS;
    GS_INQ_MESSAGE(x1, y1, x2, y2, status);
    const Point corner{0.02F, y2 - 0.02F};
    auto copy_to = [&](const std::string& name) {
        click(corner);
        type(name);
        key("Return");
    };

    copy_to((dir / "series").string());  // a folder
    close_warning("it is a folder", 3);
    copy_to((dir / "no_such_folder" / "copy.ps").string());  // cannot be opened
    close_warning("No such file or directory", 3);
    copy_to("/dev/full");  // exists: replaced only when confirmed; then the disk is full
    key("BackSpace BackSpace");
    type("YES");
    key("Return");
    close_warning("No space left on device", 3);
    copy_to("data.vol");  // exists: NO keeps it
    key("Return");
    ASSERT_TRUE(wait_console("The existing file is kept"));
    click(corner);  // the question cancelled
    click(prompt_cancel());
    ASSERT_TRUE(wait_console("INFO: No PostScript copy written"));
    copy_to("x = 2");  // an assignment answers nothing
    ASSERT_TRUE(wait_console("INFO: No PostScript copy written", 2));

    click(list_line(l.g.FILE_TEXTBOX, l.g.FILE_PITCH, l.g.MY, 0));  // data.vol
    float gui[4], xmax = 0.0F, ymax = 0.0F;
    GS_INQ_GUIREGION(gui[0], gui[1], gui[2], gui[3], status);
    ASSERT_TRUE(wait_colour({gui[0] + 0.4F * (gui[2] - gui[0]), gui[1] + 0.15F * (gui[3] - gui[1])}, 0xFFFF00))
        << "no slice prompt";
    LG_INQ_MAXPC(1, xmax, ymax, status);
    click({0.02F, ymax - 0.02F});
    key("Escape");  // the copy's question cancelled, not the slice question
    ASSERT_TRUE(wait_console("INFO: No PostScript copy written", 3)) << console();
    click({0.02F, ymax - 0.02F});
    type("/dev/full");
    key("Return");
    key("BackSpace BackSpace");
    type("YES");
    key("Return");
    close_warning("No space left on device", 3);
    press("Return");
    ASSERT_EQ(wait_exit(), 0) << console();
    const std::string out = console();
    EXPECT_EQ(out.find("INFO: Size of slice"), out.rfind("INFO: Size of slice")) << "the volume was chosen again";
    EXPECT_EQ(slurp(dir / "data.vol"), volume);
    EXPECT_FALSE(fs::exists(dir / "no_such_folder"));
    EXPECT_NE(console().find("/dev/full"), std::string::npos);
    expect_pieces(dir / "data.vol", 8, 8, 4, 4);
}

// A copy that fills a small file system: the warning names the file and
// the reason, and the partial file is removed.
TEST_F(Interactive, PostScriptCopyOnAFullDiskLeavesNoPartialFile) {
    const fs::path small = root / "small";
    if (const std::string why = mount_full_disk(small); !why.empty()) GTEST_SKIP() << why;
    // One page of room left: the prologue alone is more.
    make_volume(dir, 8, 8, 4, "data.vol");
    start(dir);
    const Layout l = layout_of(dir);
    ps_copy(small / "copy.ps");
    close_warning("No space left on device", 3);
    const bool left = fs::exists(small / "copy.ps");
    click(list_line(l.g.FILE_TEXTBOX, l.g.FILE_PITCH, l.g.MY, 0));  // data.vol
    key("Return");
    const int code = wait_exit();
    EXPECT_FALSE(left) << "the partial copy was left behind";
    EXPECT_EQ(code, 0) << console();
    EXPECT_NE(console().find((small / "copy.ps").string()), std::string::npos) << console();
}

TEST_F(Interactive, PostScriptCopyFromTheTopLeftCorner) {
    make_volume(dir, 8, 8, 4, "data.vol");
    make_volume(dir, 8, 8, 4, "phantom.vol");
    fs::create_directories(dir / "series");
    fs::create_directories(dir / "calibration");
    start(dir);
    const Layout l = layout_of(dir);
    // The cross-hair follows the pointer: park it on the frame for the picture.
    ASSERT_EQ(shell("xdotool mousemove --window " + window + " 0 0"), 0);
    shot("kel_cut_window");
    float x1, y1, x2, y2;
    int32_t status = ST_GOOD_STATUS;
    GS_INQ_MESSAGE(x1, y1, x2, y2, status);
    click({0.02F, y2 - 0.02F});
    type("copy.ps");
    key("Return");
    click(menu_item(l, 1));  // CANCEL
    EXPECT_EQ(wait_exit(), 1);
    EXPECT_NE(console().find("INFO: Writing graphics file: Please wait"), std::string::npos) << console();
    const std::string ps = slurp(dir / "copy.ps");
    ASSERT_FALSE(ps.empty());
    EXPECT_NE(ps.find("(DIRECTORY: " + dir.string() + ")"), std::string::npos);
    EXPECT_NE(ps.find("(data.vol)"), std::string::npos);
    EXPECT_NE(ps.find("(series)"), std::string::npos);
    EXPECT_NE(ps.find("(File Name \\(Optional\\))"), std::string::npos);
    EXPECT_NE(ps.find("showpage"), std::string::npos);
    const std::string png = (dir / "copy.png").string();
    EXPECT_TRUE(ps_runs_cleanly(dir / "copy.ps", "-sDEVICE=png16m -r30 -sOutputFile=" + png));
    EXPECT_GT(fs::file_size(png), 1000U);
    if (const char* to = std::getenv("KEL_SHOT_DIR")) fs::copy_file(dir / "copy.ps", fs::path(to) / "copy.ps",
                                                                    fs::copy_options::overwrite_existing);
}

TEST_F(Interactive, SliceLargerThanACdIsOfferedAlone) {
    // Slices of 16384 x 16384 values (1 GiB): none fits a CD, so the prompt
    // offers 1. The volume file is left empty, so accepting the offer ends
    // the cut at its first slice instead of writing 2 GiB, leaving no piece.
    std::ofstream(dir / "huge.vol").close();
    std::ofstream(dir / "huge.vol.info") << info_text(16384, 16384, 2);
    start(dir);
    type("huge.vol");
    key("Return");
    shot("kel_cut_k0_prompt");
    press("Return");
    EXPECT_EQ(wait_exit(), 1);
    const std::string out = console();
    EXPECT_NE(out.find("      Number of slices per 650 Mbyte CD =     0\n"
                       "INFO: One slice is larger than a 650 Mbyte CD: 1 slice per sub-volume is proposed\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("      Number of sub-volumes =   2\n"), std::string::npos) << out;
    EXPECT_NE(out.find("ERROR: Cut ended, the volume file ends within slice 1: incomplete sub-volume " +
                       (dir / "huge_0001.vol").string() + " removed, no sub-volume complete\n"),
              std::string::npos)
        << out;
    EXPECT_FALSE(fs::exists(dir / "huge_0001.vol"));
    EXPECT_FALSE(fs::exists(dir / "huge_0001.vol.info"));
}

// Media named at the real slice prompt, on a volume whose slices make them
// differ (2 slices fit a CD, 3 a 700 Mbyte CD, all 5 a DVD): each answer
// gives its pieces, byte for byte the volume's slices.
TEST_F(Interactive, SliceCountNamedByMedium) {
    const kel_test::BigScratch big(root);
    const fs::path volume = kel_test::make_media_volume(big.path, 5);
    const size_t slice = static_cast<size_t>(kel_test::kMediaNx) * kel_test::kMediaNy * 4;
    const struct {
        std::string answer;
        std::vector<int> counts;
    } cases[] = {{"DVD", {5}}, {"CD700", {3, 2}}, {"2*CD", {4, 1}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        start(big.path);
        const Layout l = layout_of(big.path);
        click(list_line(l.g.FILE_TEXTBOX, l.g.FILE_PITCH, l.g.MY, 0));  // big.vol
        key("BackSpace");  // the offered 2
        type(c.answer);
        press("Return");
        ASSERT_EQ(wait_exit(), 0) << console();
        std::ifstream in(volume, std::ios::binary);
        std::vector<char> want(slice), got(slice);
        for (size_t k = 1; k <= c.counts.size(); ++k) {
            char suffix[32];
            std::snprintf(suffix, sizeof suffix, "_%04zu.vol", k);
            const fs::path piece = big.path / ("big" + std::string(suffix));
            ASSERT_EQ(fs::file_size(piece), c.counts[k - 1] * slice) << piece;
            std::ifstream p(piece, std::ios::binary);
            for (int s = 0; s < c.counts[k - 1]; ++s) {
                in.read(want.data(), static_cast<std::streamsize>(slice));
                p.read(got.data(), static_cast<std::streamsize>(slice));
                ASSERT_TRUE(in && p && want == got) << piece << " slice " << s + 1;
            }
            fs::remove(piece);
            fs::remove(piece.string() + ".info");
        }
        char next[32];
        std::snprintf(next, sizeof next, "_%04zu.vol", c.counts.size() + 1);
        EXPECT_FALSE(fs::exists(big.path / ("big" + std::string(next)))) << "one piece too many";
    }
}

// The preview above the slice prompt: the middle slice's disc of high values
// is bright on the dark ground of low values, as volume viewers show them, at
// the computed pixels where the other slices' disc is not shown, and a
// PostScript copy of the window, made by a click in its top left corner,
// holds the plan's texts.
TEST_F(Interactive, PreviewShowsTheMiddleSliceAndThePlan) {
    const kel_test::BigScratch big(root);
    kel_test::make_media_volume(big.path, 5);
    start(big.path);
    const Layout l = layout_of(big.path);
    click(list_line(l.g.FILE_TEXTBOX, l.g.FILE_PITCH, l.g.MY, 0));  // big.vol

    // Page points of volume pixels, as kel_cut lays the preview out.
    KEL_DB_PREVIEW.volume.num_x = kel_test::kMediaNx;
    KEL_DB_PREVIEW.volume.num_y = kel_test::kMediaNy;
    float box[4], picture[4], plan[4];
    int32_t status = ST_GOOD_STATUS;
    kel_preview_layout(box, picture, plan, status);
    auto at = [&](float column, float row) {
        return Point{picture[0] + (picture[2] - picture[0]) * column / kel_test::kMediaNx,
                     picture[3] - (picture[3] - picture[1]) * row / kel_test::kMediaNy};
    };
    const float c = kel_test::kMediaNx / 2.0F, r = kel_test::kMediaDisc;
    const struct {
        Point p;
        bool bright;
        const char* what;
    } probes[] = {
        {at(c, c), true, "centre of the middle slice's disc"},
        {at(c + 0.8F * r, c), true, "inside its right edge"},
        {at(c, c - 1.2F * r), false, "above it"},
        {at(c / 2.0F, c / 2.0F), false, "where the other slices have their disc"},
        {at(0.05F * c, 1.9F * c), false, "bottom left corner"},
    };
    // Waits for the picture, then reads the window once.
    const fs::path grab = root / "grab.ppm";
    WindowGrab shown;
    for (int i = 0; i < 100; ++i) {
        shell("import -window " + window + " -depth 8 " + grab.string() + " 2>/dev/null");
        if (shown.load(grab) && shown.grey(pixel_of(probes[2].p)) < 40) break;
        std::this_thread::sleep_for(50ms);
    }
    for (const auto& probe : probes) {
        const int g = shown.grey(pixel_of(probe.p));
        if (probe.bright)
            EXPECT_GT(g, 215) << probe.what;
        else
            EXPECT_LT(g, 40) << probe.what;
    }
    ASSERT_EQ(shell("xdotool mousemove --window " + window + " 0 0"), 0);
    shot("kel_cut_preview");

    float xmax = 0.0F, ymax = 0.0F;
    LG_INQ_MAXPC(1, xmax, ymax, status);
    click({0.02F, ymax - 0.02F});
    type("preview.ps");
    key("Return");
    cancel_prompt_and_selection(big.path);
    EXPECT_EQ(wait_exit(), 1);
    // Long strings are continued on the next line (a backslash before the
    // line break), which is no part of the string.
    std::string ps = slurp(big.path / "preview.ps");
    for (size_t at = ps.find("\\\n"); at != std::string::npos; at = ps.find("\\\n", at)) ps.erase(at, 2);
    for (const std::string text :
         {"(CUT PLAN: 3 sub-volumes of at most 2 slices)", "(big_0001.vol: slices 1 to 2 \\(2\\))",
          "(big_0003.vol: slices 5 to 5 \\(1\\))", "(slice 5)",
          "(7680 x 7680 x 5 values, 235929600 bytes per slice, 1179648000 bytes in all)",
          "(Slice 3 of 5: 32-bit reals, black at 0, white at 1 \\(1st and 99th percentile\\))",
          "(NUMBER OF SLICES PER SUB-VOLUME \\(MAXIMUM\\))", " image"})
        EXPECT_NE(ps.find(text), std::string::npos) << text;
    const std::string png = (root / "preview.png").string(), log = (root / "gs.log").string();
    EXPECT_EQ(shell("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -r40 -sOutputFile=" + png + " " +
                    (big.path / "preview.ps").string() + " > " + log + " 2>&1"),
              0);
    EXPECT_EQ(slurp(log).find("Error"), std::string::npos) << slurp(log);
    // No two lines of the plan cover each other: texts that share columns
    // are on one baseline or at least a text's height apart.
    const std::vector<PsSpan> spans = ps_spans(big.path / "preview.ps");
    const auto in_plan = [](const PsSpan& s) {
        for (const char* start : {"CUT PLAN", "big_000", "into ", "answer FOLDER", "7680 x 7680"})
            if (s.text.rfind(start, 0) == 0) return true;
        return false;
    };
    int plan_lines = 0;
    for (const PsSpan& a : spans) {
        if (!in_plan(a)) continue;
        ++plan_lines;
        for (const PsSpan& b : spans) {
            if (&a == &b || a.right <= b.left || b.right <= a.left) continue;
            const double apart = std::fabs(a.baseline - b.baseline), size = std::max(a.size, b.size);
            EXPECT_TRUE(apart < 0.05 * size || apart >= 0.95 * size)
                << "\"" << a.text << "\" and \"" << b.text << "\" are " << apart << " pt apart at " << size << " pt";
        }
    }
    EXPECT_EQ(plan_lines, 7) << "heading, three pieces, two folder lines and the sizes";
}

}  // namespace

// Cut again into fewer pieces in the window: the earlier set is named in
// the question "REPLACE THE EARLIER SUB-VOLUMES? (YES OR NO)"; NO writes
// nothing, YES removes the whole earlier set and cuts.
TEST_F(Interactive, EarlierSubVolumesAreReplacedOnlyWhenTheUserSaysYes) {
    make_volume(dir, 8, 8, 10, "data.vol");
    ASSERT_EQ(shell("cd '" + dir.string() + "' && HOME='" + home.string() + "' " + program("kel_cut") +
                    " --batch data.vol --slices 2 > /dev/null"),
                  0);
    const std::vector<std::string> earlier = files_in(dir);
    ASSERT_EQ(earlier.size(), 12U);
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "YES" : "NO");
        start(dir);
        const Layout l = layout_of(dir);
        click(list_line(l.g.FILE_TEXTBOX, l.g.FILE_PITCH, l.g.MY, 0));
        key("BackSpace BackSpace BackSpace BackSpace");  // the offered 10
        type("5");
        key("Return");
        ASSERT_TRUE(wait_console("      Number of sub-volumes =   2")) << console();
        settle();
        // Above the question the plan is the one answered (two pieces: the
        // second piece's yellow in the bar) and the earlier set is named in
        // red.
        {
            float gui[4];
            int32_t status = ST_GOOD_STATUS;
            GS_INQ_GUIREGION(gui[0], gui[1], gui[2], gui[3], status);
            const int above = pixel_of({0.0F, gui[3]}).second - 1;
            const fs::path grab = root / "replace.ppm";
            Picture shown;
            int red = 0, yellow = 0;
            for (int i = 0; i < 50 && (red == 0 || yellow == 0); ++i) {
                std::this_thread::sleep_for(50ms);
                shell("import -window " + window + " -depth 8 ppm:'" + grab.string() + "' 2>/dev/null");
                if (!shown.load(grab)) continue;
                red = yellow = 0;
                for (int r = 0; r < std::min(above, shown.height); ++r)
                    for (int c = 0; c < shown.width; ++c) {
                        // Text is smoothed: red ink is any strongly red pixel.
                        red += shown.at(c, r, 0) > 180 && shown.at(c, r, 1) < 110 && shown.at(c, r, 2) < 110;
                        yellow += shown.rgb(c, r) == 0xFFFF00;
                    }
            }
            EXPECT_GT(red, 40) << "the earlier set is not named above the question";
            EXPECT_GT(yellow, 40) << "the plan above the question is not the answered one";
        }
        key("BackSpace BackSpace");  // the offered NO
        type(yes ? "YES" : "NO");
        key("Return");
        if (!yes) {
            // NO goes back to the slice question, the answer 5 offered: Return
            // asks again, Escape is NO too; then FOLDER chooses another
            // folder, where the cut needs no question.
            const std::string kept = "INFO: The earlier sub-volumes are kept (10 files); nothing was cut\n";
            ASSERT_TRUE(wait_console(kept)) << console();
            settle();
            EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the program ended\n" << console();
            shot("kel_cut_replace_declined");
            key("Return");
            ASSERT_TRUE(wait_console("      Number of sub-volumes =   2", 2)) << console();
            settle();
            key("Escape");
            ASSERT_TRUE(wait_console(kept, 2)) << console();
            settle();
            EXPECT_EQ(files_in(dir), earlier);
            fs::create_directories(dir / "out");
            key("BackSpace");
            type("folder");
            key("Return");
            const Layout here = layout_of(dir, "", "", false, true);
            click(list_line(here.g.DIR_TEXTBOX, here.g.DIR_PITCH, here.g.MY, line_of(dir, "out", true)));
            click(menu_item(layout_of(dir / "out", "", "", false, true), 7));
            ASSERT_TRUE(wait_console("INFO: The sub-volumes go into the folder " + (dir / "out").string()))
                << console();
            settle();
            press("Return");
            EXPECT_EQ(wait_exit(), 0) << console();
            expect_pieces(dir / "data.vol", 8, 8, 10, 5, dir / "out");
            std::vector<std::string> with_out = earlier;
            with_out.push_back("out");
            std::sort(with_out.begin(), with_out.end());
            EXPECT_EQ(files_in(dir), with_out);
            fs::remove_all(dir / "out");
            continue;
        }
        const int code = wait_exit();
        {
            EXPECT_EQ(code, 0) << console();
            EXPECT_NE(console().find("INFO: The earlier sub-volumes were replaced: 10 files removed\n"),
                      std::string::npos)
                << console();
            expect_pieces(dir / "data.vol", 8, 8, 10, 5);
            EXPECT_EQ(files_in(dir), (std::vector<std::string>{"data.vol", "data.vol.info", "data_0001.vol",
                                                                "data_0001.vol.info", "data_0002.vol",
                                                                "data_0002.vol.info"}));
        }
    }
}

// The window closed during a cut (slowed by the read/write path through a
// large volume): the run ends through the cut's end, removing the piece
// being written and naming it and the last complete one, exit status 1.
TEST_F(Interactive, WindowClosedDuringTheCutLeavesOnlyWholePieces) {
    const fs::path volume = dir / "big.vol";
    std::ofstream(volume.string() + ".info") << info_text(512, 512, 2048);
    std::ofstream(volume).close();
    fs::resize_file(volume, 2048ull << 20);
    setenv("KEL_CUT_NO_KERNEL_COPY", "1", 1);
    program_name = "kel_cut_faults";
    start(dir);
    unsetenv("KEL_CUT_NO_KERNEL_COPY");
    const Layout l = layout_of(dir);
    click(list_line(l.g.FILE_TEXTBOX, l.g.FILE_PITCH, l.g.MY, 0));
    key("BackSpace BackSpace BackSpace BackSpace");
    type("64");
    press("Return");
    char third[64];
    std::snprintf(third, sizeof third, "big_%04d.vol", 3);
    for (int i = 0; i < 1200 && !fs::exists(dir / third); ++i) std::this_thread::sleep_for(25ms);
    ASSERT_TRUE(fs::exists(dir / third)) << console();
    ASSERT_EQ(shell("xdotool windowclose " + window), 0);
    EXPECT_EQ(wait_exit(), 1) << console();
    const std::string out = console();
    int complete = 0;
    for (;; ++complete) {
        char name[64];
        std::snprintf(name, sizeof name, "big_%04d.vol", complete + 1);
        if (!fs::exists(dir / name)) break;
        EXPECT_EQ(fs::file_size(dir / name), 64ull << 20) << name;
        EXPECT_EQ(kel_test::info_head(dir / (std::string(name) + ".info")), info_text(512, 512, 64)) << name;
    }
    ASSERT_GE(complete, 2);
    char removed[64], last[64];
    std::snprintf(removed, sizeof removed, "big_%04d.vol", complete + 1);
    std::snprintf(last, sizeof last, "big_%04d.vol", complete);
    EXPECT_NE(out.find("ERROR: Cut ended, the graphics window was destroyed: incomplete sub-volume " +
                       (dir / removed).string() + " removed, last complete sub-volume " + (dir / last).string() +
                       "\n"),
              std::string::npos)
        << out;
    EXPECT_FALSE(fs::exists(dir / (std::string(removed) + ".info")));
    EXPECT_FALSE(fs::exists(dir / ".big.kel_lock"));
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n') > 0 ? out.find("ERROR: ") : 0, out.rfind("ERROR: "))
        << "one ERROR line";
}

// A chosen file that cannot be cut is explained in a warning naming it and
// the reason, and the selection stays: a raw file without an info file,
// one whose info file has no header, then a volume chosen through the line
// of its info file is cut.
TEST_F(Interactive, FileThatCannotBeCutIsExplainedAndTheSelectionStays) {
    make_volume(dir, 8, 8, 4, "good.vol");
    std::ofstream(dir / "noinfo.vol") << std::string(256, 'x');
    std::ofstream(dir / "bad.vol") << std::string(256, 'x');
    std::ofstream(dir / "bad.vol.info") << "NUM_X = 8\nNUM_Y = 8\nNUM_Z = 1\n";
    start(dir);
    const Layout l = layout_of(dir);
    auto line = [&](const std::string& name) {
        return list_line(l.g.FILE_TEXTBOX, l.g.FILE_PITCH, l.g.MY, line_of(dir, name, false));
    };

    click(line("noinfo.vol"));
    std::vector<std::string> w = close_file_warning("WARNING: This file cannot be cut:");
    ASSERT_EQ(w.size(), 2U) << console();
    EXPECT_EQ(w[0], "WARNING: This file cannot be cut: " + (dir / "noinfo.vol").string());
    EXPECT_EQ(w[1], "         Cannot open the volume info file " + (dir / "noinfo.vol.info").string() +
                        " (No such file or directory)");

    // The field holds noinfo.vol: bad.vol is typed instead.
    key("BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace");
    type("bad.vol");
    key("Return");
    ASSERT_TRUE(wait_console("cut: " + (dir / "bad.vol").string())) << console();
    w = close_file_warning("WARNING: This file cannot be cut: " + (dir / "bad.vol").string());
    ASSERT_EQ(w.size(), 2U) << console();
    EXPECT_NE(w[1].find("does not start with the line"), std::string::npos) << w[1];

    click(line("good.vol.info"));  // stands for good.vol
    press("Return");
    ASSERT_EQ(wait_exit(), 0) << console();
    expect_pieces(dir / "good.vol", 8, 8, 4, 4);
    EXPECT_FALSE(fs::exists(dir / "noinfo_0001.vol"));
    EXPECT_FALSE(fs::exists(dir / "bad_0001.vol"));
    EXPECT_EQ(console().find("ERROR"), std::string::npos) << console();
}

// CANCEL at the slice prompt goes back to the file selection in the
// volume's folder, where another volume is then chosen and cut.
TEST_F(Interactive, CancelAtTheSlicePromptGoesBackToTheSelection) {
    const fs::path inner = dir / "inner";
    fs::create_directories(inner);
    make_volume(inner, 8, 8, 4, "first.vol");
    make_volume(inner, 8, 8, 6, "second.vol");
    start(dir);
    click(list_line(layout_of(dir).g.DIR_TEXTBOX, layout_of(dir).g.DIR_PITCH, layout_of(dir).g.MY, 0));
    const Layout l = layout_of(inner);
    click(list_line(l.g.FILE_TEXTBOX, l.g.FILE_PITCH, l.g.MY, line_of(inner, "first.vol", false)));
    ASSERT_TRUE(wait_console("INFO: Size of slice")) << console();
    settle();
    click(prompt_cancel());
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the program ended";
    // Back in inner: its second volume is on its line.
    click(list_line(l.g.FILE_TEXTBOX, l.g.FILE_PITCH, l.g.MY, line_of(inner, "second.vol", false)));
    ASSERT_TRUE(wait_console("INFO: Size of slice", 2)) << console();
    press("Return");
    ASSERT_EQ(wait_exit(), 0) << console();
    expect_pieces(inner / "second.vol", 8, 8, 6, 6);
    EXPECT_FALSE(fs::exists(inner / "first_0001.vol"));
}

// A refused answer gives one box: why, then the help (read from a
// PostScript copy of the box); O.K. asks again. A medium in lower case is
// taken.
TEST_F(Interactive, RefusedAnswerGivesOneBoxWithItsReason) {
    const kel_test::BigScratch big(root);
    const fs::path volume = kel_test::make_media_volume(big.path, 5);
    const int32_t slice_bytes = kel_test::kMediaNx * kel_test::kMediaNy * 4;
    const std::vector<std::string> help = kel_media_help(slice_bytes, 5);
    start(big.path);
    type("big.vol");
    key("Return");
    ASSERT_TRUE(wait_console("INFO: Size of slice")) << console();
    const MessageLayout m = message_layout(false);
    float gui[4];
    int32_t status = ST_GOOD_STATUS;
    GS_INQ_GUIREGION(gui[0], gui[1], gui[2], gui[3], status);
    const Point field{gui[0] + 0.4F * (gui[2] - gui[0]), gui[1] + 0.15F * (gui[3] - gui[1])};
    ASSERT_TRUE(wait_colour(field, 0xFFFF00)) << "no slice prompt";
    struct Case {
        std::string answer, why;
    };
    const Case cases[] = {{"foo", "`foo` is neither a medium nor a variable"},
                          {"500", "The answer must be a whole number from 1 to 5"},
                          {"DVD_X", "`DVD_X` is neither a medium nor a variable"}};
    int copies = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        key("BackSpace BackSpace BackSpace BackSpace BackSpace");
        type(c.answer);
        key("Return");
        ASSERT_TRUE(wait_colour(m.frame, 0x0000FF)) << "no message box";
        std::vector<std::string> texts = ps_strings(ps_copy(root / ("refused" + std::to_string(++copies) + ".ps")));
        for (std::string& t : texts) t.erase(t.find_last_not_of(' ') + 1);
        // The reason first, then every line of the help, in one box.
        const auto at = std::find(texts.begin(), texts.end(), c.why);
        ASSERT_NE(at, texts.end()) << console();
        for (const std::string& h : help) {
            SCOPED_TRACE(h);
            EXPECT_NE(std::find(at, texts.end(), h), texts.end());
        }
        EXPECT_TRUE(wait_console("WARNING: " + c.why));
        if (c.answer == "foo") shot("kel_cut_refused_answer");
        if (copies == 2)
            key("Return");  // as O.K.
        else
            click(centre(m.ok));
        // No second box: the prompt is back.
        EXPECT_TRUE(wait_colour(field, 0xFFFF00)) << "the question is not asked again";
        settle();
        const Picture p = grab();
        const auto [fc, fr] = pixel_of(m.frame);
        EXPECT_NE(p.rgb(fc, fr), 0x0000FFU) << "a second box";
    }
    key("BackSpace BackSpace BackSpace BackSpace BackSpace");
    type("dvd");  // all five slices fit a DVD: one piece
    press("Return");
    ASSERT_EQ(wait_exit(180), 0) << console();
    EXPECT_NE(console().find("      Number of sub-volumes =   1\n"), std::string::npos) << console();
}

// A box's line as part of the text it continues: a long text goes on over
// the next lines, broken after a blank (kept at the line's end) or a '/'.
std::string unwrap_line(std::string t) {
    const size_t end = t.find_last_not_of(' ');
    t.erase(end == std::string::npos ? 0 : end + 1);
    return t.ends_with('/') ? t : t + " ";
}

// Texts longer than a box's line break after a blank or a '/' so that names
// and paths read whole; a word longer than half a line is cut at the width.
TEST(BoxLines, LongTextsBreakAfterABlankOrASlash) {
    const std::string dir72 = "/home/user/" + std::string(60, 'd') + "/";  // 72 characters
    const struct {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"short", {"short"}},
        {std::string(72, 'x'), {std::string(72, 'x')}},
        {"3 sub-volumes of at most 100 slices: head scan_0001.vol to head scan_0003.vol",
         {"3 sub-volumes of at most 100 slices: head scan_0001.vol to head", "scan_0003.vol"}},
        {"         Cannot open the volume info file /tmp/user/CT scans/notes.txt.info",
         {"         Cannot open the volume info file /tmp/user/CT scans/", "notes.txt.info"}},
        {"Cannot open the volume info file /tmp/user/CT scans/some longer name.vol.info",
         {"Cannot open the volume info file /tmp/user/CT scans/some longer", "name.vol.info"}},
        {dir72 + "v.vol", {dir72, "v.vol"}},
        {std::string(100, 'y'), {std::string(72, 'y'), std::string(28, 'y')}},
        {"ab " + std::string(100, 'z'), {"ab " + std::string(69, 'z'), std::string(31, 'z')}},
        {"    indented reason that is long enough to go on over the next line of the box",
         {"    indented reason that is long enough to go on over the next line of", "the box"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> got;
        for (const Text<80>& line : kel_box_lines({c.text})) got.push_back(line.str());
        EXPECT_EQ(got, c.lines) << c.text;
    }
}

// The plan above the slice question follows the answer as it is typed:
// `cd/2` in a volume offered as one piece shows the two pieces in the bar
// before Return; a text that gives no count leaves the bar as it was and
// says so in red over it, with no warning written; Return cuts as shown.
TEST_F(Interactive, PlanFollowsTheAnswerBeingTyped) {
    make_volume(dir, 8, 8, 10, "data.vol");
    start(dir);
    const Layout l = layout_of(dir);
    click(list_line(l.g.FILE_TEXTBOX, l.g.FILE_PITCH, l.g.MY, 0));  // data.vol
    ASSERT_TRUE(wait_console("INFO: Size of slice")) << console();
    // The bar's place as kel_cut lays the plan out: its first and last
    // tenth, clear of the pieces' numbers; and the heading's band.
    KEL_DB_PREVIEW.volume.num_x = KEL_DB_PREVIEW.volume.num_y = 8;
    float box[4], picture[4], plan[4];
    int32_t status = ST_GOOD_STATUS;
    kel_preview_layout(box, picture, plan, status);
    const float w = plan[2] - plan[0], th = std::min(0.019F, (plan[3] - plan[1]) / 14.0F);
    const float bar = plan[3] - 1.6F * 1.6F * th - th;
    const Point first{plan[0] + 0.1F * w, bar}, last{plan[0] + 0.9F * w, bar};
    const auto bar_colours = [&](const Picture& p) {
        const auto [c1, r1] = pixel_of(first);
        const auto [c2, r2] = pixel_of(last);
        return std::pair<uint32_t, uint32_t>{p.rgb(c1, r1), p.rgb(c2, r2)};
    };
    const auto red_heading = [&](const Picture& p) {
        const auto [c0, r0] = pixel_of({plan[0], plan[3]});
        const auto [c1, r1] = pixel_of({plan[2], plan[3] - 1.4F * th});
        int red = 0;
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
                red += p.inside(c, r) && p.at(c, r, 0) > 180 && p.at(c, r, 1) < 110 && p.at(c, r, 2) < 110;
        return red;
    };
    const uint32_t cyan = 0x00FFFF, yellow = 0xFFFF00;
    ASSERT_TRUE(wait_colour(last, cyan)) << "not the plan of one piece";

    key("BackSpace BackSpace");  // the offered 10
    type("cd/2");
    EXPECT_TRUE(wait_colour(last, yellow, 5)) << "the bar does not show the second piece of the answer typed";
    Picture p = grab();
    EXPECT_EQ(bar_colours(p), std::make_pair(cyan, yellow));
    EXPECT_EQ(red_heading(p), 0);

    type("/");  // cd/2/ gives no count
    int red = 0;
    for (int i = 0; i < 100 && red == 0; ++i, std::this_thread::sleep_for(50ms)) red = red_heading(p = grab());
    EXPECT_GT(red, 40) << "the heading does not say the text gives no count";
    EXPECT_EQ(bar_colours(p), std::make_pair(cyan, yellow)) << "the plan did not stay";
    shot("kel_cut_plan_no_count");

    key("BackSpace");
    for (int i = 0; i < 100 && red > 0; ++i, std::this_thread::sleep_for(50ms)) red = red_heading(p = grab());
    EXPECT_EQ(red, 0);
    EXPECT_EQ(bar_colours(p), std::make_pair(cyan, yellow));
    shot("kel_cut_plan_typed");
    press("Return");
    ASSERT_EQ(wait_exit(), 0) << console();
    expect_pieces(dir / "data.vol", 8, 8, 10, 5);
    EXPECT_EQ(console().find("WARNING"), std::string::npos) << console();
}

// A complete cut ends in the box "CUT COMPLETE" (read from a PostScript copy
// of it): the pieces, their folder, the total size and the time; the window
// stays until O.K. or Return.
TEST_F(Interactive, CutEndsInABoxSayingWhatWasMade) {
    make_volume(dir, 8, 8, 10, "v.vol");
    start(dir);
    type("v.vol");
    key("Return");
    key("BackSpace BackSpace BackSpace");
    type("3");
    key("Return");
    ASSERT_TRUE(wait_console("INFO: Cut complete")) << console();
    const MessageLayout m = message_layout(false);
    ASSERT_TRUE(wait_colour(m.frame, 0x0000FF)) << "no closing box";
    std::vector<std::string> texts = ps_strings(ps_copy(root / "complete.ps"));
    for (std::string& t : texts) t.erase(t.find_last_not_of(' ') + 1);
    for (const std::string& line : {std::string("CUT COMPLETE"),
                                    std::string("4 sub-volumes of at most 3 slices: v_0001.vol to v_0004.vol"),
                                    "Folder: " + dir.string(), std::string("Total size: 2560 bytes"),
                                    std::string("Time: 0:00 min")})
        EXPECT_NE(std::find(texts.begin(), texts.end(), line), texts.end()) << line;
    shot("kel_cut_complete");
    settle();
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the window closed before O.K.";
    press("Return");
    ASSERT_EQ(wait_exit(), 0) << console();
    expect_pieces(dir / "v.vol", 8, 8, 10, 3);
}

// A volume name too long for a disc's Joliet names is warned of in a box
// before the cut for the CD proposed; O.K. goes on with the cut.
TEST_F(Interactive, NamesTooLongForADiscAreWarnedOfBeforeTheCut) {
    const std::string base = "mouse_femur_A12_microCT_2026-12-01_voxel10um_recon_full_" + std::string(41, 'x');
    make_volume(dir, 8, 8, 4, base + ".vol");
    start(dir);
    type(base + ".vol");
    key("Return");
    key("Return");  // the CD proposed
    const std::vector<std::string> w = close_file_warning("WARNING: The name " + base + "_0001.vol.info has 111");
    ASSERT_EQ(w.size(), 4U) << console();
    EXPECT_NE(w[3].find("at most 89 characters fits"), std::string::npos) << w[3];
    ASSERT_TRUE(wait_console("INFO: Cut complete")) << console();
    press("Return");
    ASSERT_EQ(wait_exit(), 0) << console();
    expect_pieces(dir / (base + ".vol"), 8, 8, 4, 4);
}

// A cut that fails as it writes (its folder a small tmpfs that fills) ends
// in a box naming the piece and the system's reason, read from a
// PostScript copy of the box; the window stays until O.K. or Return.
TEST_F(Interactive, CutThatFailsToWriteEndsInABoxNamingTheReason) {
    const fs::path small = root / "small";
    if (const std::string why = mount_full_disk(small); !why.empty()) GTEST_SKIP() << why;
    // One page of room left: the piece of 25600 bytes does not fit.
    make_volume(dir, 8, 8, 100, "v.vol");
    const std::string option = "--output=" + small.string();
    start(dir, false, option.c_str());
    type("v.vol");
    key("Return");
    key("Return");  // the proposed slices per piece: one piece
    ASSERT_TRUE(wait_console("ERROR: Cut ended")) << console();
    settle();
    if (waitpid(pid, nullptr, WNOHANG) == pid) {
        pid = -1;
        FAIL() << "the window closed without a box\n" << console();
    }
    const MessageLayout m = message_layout(false);
    ASSERT_TRUE(wait_colour(m.frame, 0x0000FF)) << "no box about the error";
    std::vector<std::string> texts = ps_strings(ps_copy(root / "error.ps"));
    std::string shown;
    for (const std::string& t : texts) shown += unwrap_line(t);
    EXPECT_NE(shown.find("THE CUT ENDED WITH AN ERROR"), std::string::npos) << shown;
    EXPECT_NE(shown.find("writing " + (small / "v_0001.vol").string() + " failed (No space left on device)"),
              std::string::npos)
        << shown;
    settle();
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the window closed before O.K.";
    press("Return");
    EXPECT_EQ(wait_exit(), 1) << console();
    EXPECT_FALSE(fs::exists(small / "v_0001.vol"));
}

// Tab chooses a file only when one name begins with the text: a volume's
// name is also the beginning of its info file's, so two Tabs on it list
// both and choose nothing; the info file's name, the one match, is chosen
// (as its volume) at once.
TEST_F(Interactive, SecondTabListsEveryNameThatBeginsWithTheText) {
    make_volume(dir, 8, 8, 4, "scan_a.vol");
    make_volume(dir, 8, 8, 6, "other.vol");
    start(dir);
    type("scan_a.vol");
    key("Tab");
    key("Tab");
    EXPECT_EQ(drawn_file_lines(ps_copy(root / "tab.ps")), (std::vector<std::string>{"scan_a.vol", "scan_a.vol.info"}));
    EXPECT_EQ(console().find("INFO: Size of slice"), std::string::npos) << "a Tab chose the file:\n" << console();
    type(".info");
    key("Tab");
    ASSERT_TRUE(wait_console("INFO: Size of slice")) << console();
    press("Return");  // all 4 slices in one piece
    ASSERT_EQ(wait_exit(), 0) << console();
    expect_pieces(dir / "scan_a.vol", 8, 8, 4, 4);
    EXPECT_FALSE(fs::exists(dir / "other_0001.vol"));
}

// Tab completes a typed path as a shell does, in the folders it names: an
// absolute path across two folders (each completed with its separator),
// then "~" and the second Tab, which shows that folder with the files that
// match.
TEST_F(Interactive, TypedPathIsCompletedAcrossFolders) {
    const fs::path scans = dir / "data" / "scans";
    fs::create_directories(scans);
    fs::create_directories(dir / "other");
    make_volume(scans, 8, 8, 4, "head.vol");
    start(home);
    type((dir / "da").string());
    key("Tab");  // .../data/
    type("sc");
    key("Tab");  // .../data/scans/
    key("Tab");  // .../data/scans/head.vol, shared with its info file
    key("Return");
    ASSERT_TRUE(wait_console("INFO: Size of slice")) << console();
    press("Return");
    ASSERT_EQ(wait_exit(), 0) << console();
    expect_pieces(scans / "head.vol", 8, 8, 4, 4);

    const fs::path vols = home / "vols";
    fs::create_directories(vols);
    make_volume(vols, 8, 8, 6, "x.vol");
    fs::remove(home / ".kel_cut.def");  // an empty field, the selection in home's folder
    start(dir);
    type("~/vo");
    key("Tab");  // ~/vols/
    key("Tab");  // ~/vols/x.vol
    key("Tab");  // the second Tab: vols shown, its two matches listed
    const std::string ps = ps_copy(root / "tab.ps");
    EXPECT_EQ(drawn_file_lines(ps), (std::vector<std::string>{"x.vol", "x.vol.info"}));
    EXPECT_NE(ps.find("(DIRECTORY: " + vols.string()), std::string::npos);
    key("Return");  // the field holds x.vol, in the folder shown
    ASSERT_TRUE(wait_console("INFO: Size of slice")) << console();
    press("Return");
    ASSERT_EQ(wait_exit(), 0) << console();
    expect_pieces(vols / "x.vol", 8, 8, 6, 6);
}

// Accented letters typed as a dead key and a letter, or with the Compose
// key, enter the letter itself; nothing is written on standard output for
// the keys composed. The offered answer is selected: a typed digit replaces
// it.
TEST_F(Interactive, DeadKeysComposeAndTheSelectedOffer) {
    const std::string name = "cr\xc3\xa8me_caf\xc3\xa9.vol";  // crème_café.vol
    make_volume(dir, 8, 8, 6, name);
    start(dir);
    type("cr");
    key("Multi_key grave e");
    type("me_caf");
    key("dead_acute e");
    type(".vol");
    key("Return");
    ASSERT_TRUE(wait_console("INFO: Size of slice")) << console();
    settle();
    key("2");  // replaces the offered 6
    press("Return");
    ASSERT_EQ(wait_exit(), 0) << console();
    expect_pieces(dir / name, 8, 8, 6, 2);
    EXPECT_EQ(console().find("Unknown character"), std::string::npos) << console();
}

// Two names too long for the file list that differ only at their end are
// drawn differently: each loses its middle, keeping its start and its end.
// A typed path that names nothing is named in the warning, and the side
// panel names the file chosen when the selection comes back.
TEST_F(Interactive, LongNamesKeepTheirEndsAndWarningsNameThePath) {
    const std::string name = "mixed_\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e_\xce\x95\xce\xbb\xce\xbb\xce\xb7\xce\xbd"
                             "\xce\xb9\xce\xba\xce\xac_\xd0\xa0\xd1\x83\xd1\x81\xd1\x81\xd0\xba\xd0\xb8\xd0\xb9.vol";
    make_volume(dir, 8, 8, 4, name);
    start(dir);
    // The copy prints the ellipsis as "..." (its fonts hold Latin-1 only).
    const std::vector<std::string> lines = drawn_file_lines(ps_copy(root / "list.ps"));
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_NE(lines[0], lines[1]);
    for (size_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(lines[k]);
        EXPECT_NE(lines[k].find("..."), std::string::npos) << "not shortened";
        EXPECT_TRUE(lines[k].starts_with("mixed_"));
        EXPECT_TRUE(lines[k].ends_with(k == 0 ? "?.vol" : "?.vol.info"));
    }
    type("nosuch/x.vol");
    key("Return");
    close_warning("!!! FILE DOES NOT EXIST, OR WRONG PATH !!!", 2);
    EXPECT_NE(console().find("!!! FILE DOES NOT EXIST, OR WRONG PATH !!!\nnosuch/x.vol\n"), std::string::npos)
        << console();
    const Layout l = layout_of(dir, "", "", false);
    click(list_line(l.g.FILE_TEXTBOX, l.g.FILE_PITCH, l.g.MY, 0));
    ASSERT_TRUE(wait_console("INFO: Size of slice")) << console();
    settle();
    click(prompt_cancel());
    // The panel names the volume chosen: a third text of its name, beside
    // the two list lines.
    const std::vector<std::string> shown = ps_strings(ps_copy(root / "again.ps"));
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "(No file selected)"), 0);
    EXPECT_EQ(std::count_if(shown.begin(), shown.end(), [](const std::string& t) { return t.starts_with("mixed_"); }),
              3);
}

// Runs of rows that hold ink (colours far from the region's commonest one)
// in a pixel rectangle: each text line of the region is one run, and its
// height is the height of the text's ink.
std::vector<std::pair<int, int>> ink_runs(const Picture& p, int c0, int r0, int c1, int r1) {
    const uint32_t background = p.commonest(c0, r0, c1, r1);
    std::vector<std::pair<int, int>> runs;
    bool open = false;
    for (int r = r0; r <= r1; ++r) {
        bool ink = false;
        for (int c = c0; c <= c1 && !ink; ++c) ink = p.inside(c, r) && colour_distance(p.rgb(c, r), background) > 100;
        if (ink && !open) runs.emplace_back(r, r);
        if (ink) runs.back().second = r;
        open = ink;
    }
    return runs;
}

// Every text of a picture's regions against the same text of its copy:
// the same lines, each as high in the copy as in the window (within 10 %,
// and one pixel more for the two rasterizers' rounding of its edges; two
// for a text under 8 pixels, whose thin anti-aliased strokes one of them
// may draw too faint to count as ink).
void expect_texts_as_high(const Picture& shown, const Picture& printed,
                          const std::vector<std::pair<std::string, std::array<int, 4>>>& regions) {
    for (const auto& [name, r] : regions) {
        const auto a = ink_runs(shown, r[0], r[1], r[2], r[3]), b = ink_runs(printed, r[0], r[1], r[2], r[3]);
        EXPECT_FALSE(a.empty()) << name << ": no text in the window";
        ASSERT_EQ(a.size(), b.size()) << name << ": lines in the window and in the copy";
        for (size_t i = 0; i < a.size(); ++i) {
            const int ha = a[i].second - a[i].first + 1, hb = b[i].second - b[i].first + 1;
            EXPECT_LE(std::abs(ha - hb), 0.1 * ha + (std::min(ha, hb) < 8 ? 2.0 : 1.0))
                << name << " line " << i + 1 << ": " << ha << " pixels high in the window, " << hb << " in the copy";
        }
    }
}

// PostScript copies of the file selection and of the slice prompt: every
// text is printed as high as the window shows it (the texts fitted to their
// boxes included), a relative copy name is taken in the folder shown and
// named in full on the console, and a copy changes nothing in the window.
TEST_F(Interactive, PostScriptCopiesPrintEveryTextAsTheWindowShowsIt) {
    const fs::path series = dir / "series";
    fs::create_directories(series);
    make_volume(series, 8, 8, 5, "scan.vol");
    start(dir);
    click(list_line(layout_of(dir).g.DIR_TEXTBOX, layout_of(dir).g.DIR_PITCH, layout_of(dir).g.MY, 0));
    const Layout l = layout_of(series);
    const auto px = [this](float v) { return static_cast<int>(v * page); };
    const auto py = [this](float v) { return static_cast<int>(static_cast<float>(rows) - v * page); };
    // A box's inside, clear of its outline and bevel.
    const auto inside = [&](const float* b, float inset) {
        const float dx = inset * (b[2] - b[0]), dy = inset * (b[3] - b[1]);
        return std::array<int, 4>{px(b[0] + dx), py(b[3] - dy), px(b[2] - dx), py(b[1] + dy)};
    };
    const auto grab_parked = [&] {
        // The cross-hair follows the pointer: park it on the frame.
        act("xdotool mousemove --window " + window + " 0 0");
        return grab();
    };

    const Picture selection = grab_parked();
    ASSERT_NE(ps_copy("selection.ps", series / "selection.ps").find("% End of PostScript file"), std::string::npos) << console();
    EXPECT_TRUE(fs::exists(series / "selection.ps")) << "a relative name is taken in the folder shown";
    EXPECT_FALSE(fs::exists(dir / "selection.ps"));
    EXPECT_NE(console().find("INFO: PostScript copy written to " + (series / "selection.ps").string() + "\n"),
              std::string::npos)
        << console();
    Picture printed;
    ASSERT_TRUE(ps_render_as_window(series / "selection.ps", root / "selection.ppm", false, printed,
                                    static_cast<int>(page)));
    std::vector<std::pair<std::string, std::array<int, 4>>> regions = {
        {"prompt", inside(l.g.PROMPT_REGION, 0.02F)},     {"DIRECTORY line", inside(l.g.DIRECTORY_BOX, 0.1F)},
        {"UP DIR", inside(l.g.UPDIR_BOX, 0.15F)},         {"UPDATE", inside(l.g.UPDATE_BOX, 0.15F)},
        {"explanation", inside(l.g.EXPLAIN_BOX, 0.03F)}, {"file list", inside(l.g.FILE_TEXTBOX, 0.01F)}};
    for (int32_t item = 1; item <= 6; ++item) {
        const GsDrawnMenu& m = l.menu;
        const float b[4] = {m.XMIN[item - 1], m.YMIN[item - 1], m.XMAX[item - 1], m.YMAX[item - 1]};
        regions.push_back({"menu item " + std::to_string(item), inside(b, 0.15F)});
    }
    {
        SCOPED_TRACE("file selection");
        expect_texts_as_high(selection, printed, regions);
    }
    if (HasFailure()) keep_pictures(picture_keep_dir(), "selection_texts", selection, printed, printed);

    // The slice prompt under the volume's preview.
    click(list_line(l.g.FILE_TEXTBOX, l.g.FILE_PITCH, l.g.MY, 0));  // scan.vol
    ASSERT_TRUE(wait_console("INFO: Size of slice")) << console();
    settle();
    const Picture prompt = grab_parked();
    ASSERT_NE(ps_copy("prompt.ps", series / "prompt.ps").find("% End of PostScript file"), std::string::npos) << console();
    EXPECT_TRUE(fs::exists(series / "prompt.ps")) << "a relative name is taken in the volume's folder";
    Picture after = grab_parked();
    int changed = 0;
    for (int r = 0; r < prompt.height; ++r)
        for (int c = 0; c < prompt.width; ++c)
            if (after.inside(c, r) && colour_distance(prompt.rgb(c, r), after.rgb(c, r)) > 40) ++changed;
    EXPECT_EQ(changed, 0) << "pixels of the window changed by the copy";
    if (changed > 0) keep_pictures(picture_keep_dir(), "window_after_copy", prompt, after, after);
    Picture prompt_printed;
    ASSERT_TRUE(ps_render_as_window(series / "prompt.ps", root / "prompt.ppm", false, prompt_printed,
                                    static_cast<int>(page)));
    float x1, y1, x2, y2;
    int32_t status = ST_GOOD_STATUS;
    GS_INQ_GUIREGION(x1, y1, x2, y2, status);
    const float w = x2 - x1, h = y2 - y1;
    const float question[4] = {x1, y1 + 0.3125F * h, x1 + 0.85F * w, y2};
    const float page_top[4] = {0.0F, y2, x2, static_cast<float>(rows) / page};
    std::vector<std::pair<std::string, std::array<int, 4>>> prompt_regions = {
        {"question", inside(question, 0.02F)}, {"preview", inside(page_top, 0.005F)}};
    const char* buttons[3] = {"CANCEL", "HELP", "O.K."};
    for (int k = 0; k < 3; ++k) {
        const float b[4] = {x1 + 0.85F * w, y2 - static_cast<float>(k + 1) * h / 3.0F, x2,
                            y2 - static_cast<float>(k) * h / 3.0F};
        prompt_regions.push_back({buttons[k], inside(b, 0.2F)});
    }
    {
        SCOPED_TRACE("slice prompt");
        expect_texts_as_high(prompt, prompt_printed, prompt_regions);
    }
    if (HasFailure()) keep_pictures(picture_keep_dir(), "prompt_texts", prompt, prompt_printed, prompt_printed);
    press("Return");
    ASSERT_EQ(wait_exit(), 0) << console();
    expect_pieces(series / "scan.vol", 8, 8, 5, 5);
}
