// Volumes described by a NRRD or MetaImage header, chosen in the window: the
// real kel_cut under a private X server, its file list clicked with xdotool.
// The header's line in the list chooses the volume; the console states the
// value type and byte order the header declares, and the preview above the
// slice question shows the middle slice read that way: its low half dark,
// its high half bright, read from the window's pixels. The title's texts
// are read from a PostScript copy; the cut then writes pieces with headers
// of the volume's own kind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/kel.h"
#include "gs/gs.h"
#include "io/io.h"
#include "lg/lg.h"
#include "support/kel_run.h"
#include "support/picture.h"
#include "support/quiet.h"
#include "support/selection_layout.h"
#include "support/xvfb.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kel_test::program;
using kel_test::slurp;
using Clock = std::chrono::steady_clock;

// 5 slices of 64 x 48 values of 2 bytes; the preview shows slice 3.
constexpr int kNx = 64, kNy = 48, kNz = 5, kMiddle = 3, kSliceBytes = kNx * kNy * 2;

// Polls `done` every 25 ms until it holds or 20 s have passed.
bool wait_until(const std::function<bool()>& done) {
    for (const auto until = Clock::now() + 20s; Clock::now() < until;) {
        if (done()) return true;
        std::this_thread::sleep_for(25ms);
    }
    return done();
}

// The texts a PostScript file shows (its "(...)" strings, escapes undone,
// long strings joined where they go on on the next line).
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
        out.push_back(s);
        i = j;
    }
    return out;
}

// A volume kind the window is given: the header chosen, how its data are
// written, what the console and the title say of its values.
struct Kind {
    const char* name;
    const char* header;      // the file chosen in the list
    const char* piece_ext;   // the pieces' headers
    bool big, is_signed;     // byte order and sign of the 16-bit values
    int dark, bright;        // base values of the low and the high half
    const char* values;      // the console's words for them
    const char* title;       // the preview title's
};

// The value at (x, y) of slice z (from 1): in the middle slice the left half
// is low and the right half high; every other slice the other way round, so
// that a preview of another slice shows the halves swapped.
int value_at(const Kind& k, int x, int y, int z) {
    const bool left = x < kNx / 2;
    const bool low = z == kMiddle ? left : !left;
    return (low ? k.dark : k.bright) + (x + y) % 40;
}

// The volume's data, each value's 2 bytes in the kind's byte order.
std::string volume_bytes(const Kind& k) {
    std::string data;
    data.reserve(static_cast<size_t>(kSliceBytes) * kNz);
    for (int z = 1; z <= kNz; ++z)
        for (int y = 0; y < kNy; ++y)
            for (int x = 0; x < kNx; ++x) {
                const auto u = static_cast<uint16_t>(value_at(k, x, y, z));
                const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
                data += k.big ? hi : lo;
                data += k.big ? lo : hi;
            }
    return data;
}

// Writes the kind's header and its data file scan.raw into `folder`.
void write_volume(const fs::path& folder, const Kind& k) {
    fs::create_directories(folder);
    std::ofstream(folder / "scan.raw", std::ios::binary) << volume_bytes(k);
    std::ofstream header(folder / k.header, std::ios::binary);
    if (std::string(k.piece_ext) == ".nhdr")
        header << "NRRD0004\ntype: " << (k.is_signed ? "int16" : "uint16") << "\ndimension: 3\nsizes: " << kNx << " "
               << kNy << " " << kNz << "\nendian: " << (k.big ? "big" : "little")
               << "\nencoding: raw\nspacings: 0.5 0.5 2\ndata file: scan.raw\n";
    else
        header << "ObjectType = Image\nNDims = 3\nBinaryData = True\nElementByteOrderMSB = "
               << (k.big ? "True" : "False") << "\nCompressedData = False\nDimSize = " << kNx << " " << kNy << " "
               << kNz << "\nElementSpacing = 0.5 0.5 2\nElementType = " << (k.is_signed ? "MET_SHORT" : "MET_USHORT")
               << "\nElementDataFile = scan.raw\n";
}

const Kind kKinds[] = {
    {"NRRD uint16 little-endian, detached", "scan.nhdr", ".nhdr", false, false, 1000, 60000,
     "Values: 16-bit unsigned integers, little-endian", "Slice 3 of 5: 16-bit unsigned integers,"},
    {"MetaImage MET_SHORT big-endian", "scan.mhd", ".mhd", true, true, -20000, 20000,
     "Values: 16-bit integers, big-endian", "Slice 3 of 5: 16-bit integers,"},
};

class WindowVolumes : public kel_test::TempDirTest {
protected:
    pid_t pid = -1;
    std::string window;
    int rows = 0;
    float page = 0.0F;  // the window's longer side in pixels: one page unit
    fs::path console_file;

    void SetUp() override {
        kel_test::TempDirTest::SetUp();
        console_file = dir / "console.txt";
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

    // Starts kel_cut in `cwd` with no volume remembered; waits for its
    // window, drawn and waiting for input.
    void start(const fs::path& cwd) {
        fs::remove(home / ".kel_cut.def");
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
        settle();
        const fs::path geometry_file = dir / "geometry.txt";
        ASSERT_EQ(shell("xdotool getwindowgeometry --shell " + window + " > " + geometry_file.string()), 0);
        const std::string geometry = slurp(geometry_file);
        const size_t h = geometry.find("HEIGHT="), w = geometry.find("WIDTH=");
        ASSERT_NE(h, std::string::npos);
        ASSERT_NE(w, std::string::npos);
        rows = std::atoi(geometry.c_str() + h + 7);
        page = static_cast<float>(std::max(rows, std::atoi(geometry.c_str() + w + 6)));
    }
    // Waits until kel_cut and the X server have handled every event sent.
    void settle() {
        if (pid > 0) {
            EXPECT_TRUE(kel_test::wait_quiet(pid, kel_xvfb_pid)) << "the program stayed busy";
        }
    }
    std::pair<int, int> pixel_of(Point p) const {
        return {static_cast<int>(p.x * page), static_cast<int>(static_cast<float>(rows) - p.y * page)};
    }
    void click(Point p) {
        const auto [c, r] = pixel_of(p);
        ASSERT_EQ(shell("xdotool mousemove --window " + window + " " + std::to_string(c) + " " + std::to_string(r) +
                        " click 1"),
                  0);
    }
    void type(const std::string& text) { ASSERT_EQ(shell("xdotool type --delay 20 '" + text + "'"), 0); }
    void key(const std::string& name) { ASSERT_EQ(shell("xdotool key " + name), 0); }
    bool wait_console(const std::string& text) {
        return wait_until([&] { return console().find(text) != std::string::npos; });
    }
    Picture grab() {
        Picture p;
        grab_window(window, dir / "grab.ppm", p);
        return p;
    }
    // Waits for the slice question: its yellow field over the bottom of the
    // GUI region. The preview is drawn before it.
    bool wait_question() {
        float g[4];
        int32_t status = ST_GOOD_STATUS;
        GS_INQ_GUIREGION(g[0], g[1], g[2], g[3], status);
        const auto [c, r] = pixel_of({g[0] + 0.6F * (g[2] - g[0]), g[1] + 0.05F * (g[3] - g[1])});
        return wait_until([&] {
            const Picture p = grab();
            return p.inside(c, r) && p.rgb(c, r) == 0xFFFF00;
        });
    }
    // The texts of a PostScript copy of the window, made through its top
    // left corner and the file-name question.
    std::vector<std::string> copy_texts(const std::string& name) {
        float xmax = 0.0F, ymax = 0.0F;
        int32_t status = ST_GOOD_STATUS;
        LG_INQ_MAXPC(1, xmax, ymax, status);
        const fs::path file = dir / name;
        click({0.02F, ymax - 0.02F});
        type(file.string());
        key("Return");
        std::string ps;
        EXPECT_TRUE(wait_until([&] {
            ps = slurp(file);
            return ps.find("% End of PostScript file") != std::string::npos;
        })) << "no copy "
            << file;
        return ps_strings(ps);
    }
    int wait_exit() {
        int ws = 0;
        if (!wait_until([&] { return waitpid(pid, &ws, WNOHANG) == pid; })) return -1;
        pid = -1;
        return WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
    }
    void shot(const std::string& name) {
        if (const char* to = std::getenv("KEL_SHOT_DIR")) {
            shell("xdotool mousemove --window " + window + " 0 0");
            settle();
            shell("import -window " + window + " " + std::string(to) + "/" + name + ".png");
        }
    }
};

// The share of the window pixels between the corners (column, row) given
// whose luminance (0 to 255) `is` says, a tenth of the width and height kept
// off each side: clear of the frame and of the edge between the halves.
double share(const Picture& p, const std::pair<int, int>& bottom_left, const std::pair<int, int>& top_right,
             const std::function<bool(double)>& is) {
    const int dc = (top_right.first - bottom_left.first) / 10, dr = (bottom_left.second - top_right.second) / 10;
    int yes = 0, n = 0;
    for (int r = top_right.second + dr; r <= bottom_left.second - dr; ++r)
        for (int c = bottom_left.first + dc; c <= top_right.first - dc; ++c) {
            if (!p.inside(c, r)) continue;
            yes += is(0.299 * p.at(c, r, 0) + 0.587 * p.at(c, r, 1) + 0.114 * p.at(c, r, 2)) ? 1 : 0;
            ++n;
        }
    return n > 0 ? static_cast<double>(yes) / n : 0.0;
}

// The header chosen by its line in the file list: the console states the
// declared type and byte order; the preview's left half (low values) is
// dark and its right half (high values: above 32767 for the unsigned
// volume, positive for the signed one) bright, which a read as the other
// sign, in the other byte order, as 4-byte values or of another slice would
// not show; the title names the type; the cut ends with the pieces and
// headers of the volume's kind, the first piece the first two slices.
TEST_F(WindowVolumes, HeaderChosenInTheListShowsItsPreviewByTheDeclaredType) {
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.name);
        const fs::path data = dir / (std::string(k.piece_ext).substr(1) + "_data");
        write_volume(data, k);
        // The list as the widget lays it out for that folder (the kernel
        // opened without a window, the default page).
        const Layout l = layout_of(data);
        const int32_t line = line_of(data, k.header, false);
        ASSERT_GE(line, 0);
        start(data);
        if (HasFatalFailure()) return;
        click(list_line(l.g.FILE_TEXTBOX, l.g.FILE_PITCH, l.g.MY, line));
        ASSERT_TRUE(wait_console(k.values)) << console();
        ASSERT_TRUE(wait_question()) << "no slice question";
        settle();

        // The picture's halves, as kel_cut lays the preview out.
        KEL_DB_PREVIEW.volume.num_x = kNx;
        KEL_DB_PREVIEW.volume.num_y = kNy;
        float box[4], picture[4], plan[4];
        int32_t status = ST_GOOD_STATUS;
        kel_preview_layout(box, picture, plan, status);
        ASSERT_EQ(status, ST_GOOD_STATUS);
        const float mid = (picture[0] + picture[2]) / 2.0F;
        const Picture shown = grab();
        // Nearly every pixel: a garbled read leaves a mean near either end
        // but scatters the pixels over the greys.
        const double dark = share(shown, pixel_of({picture[0], picture[1]}), pixel_of({mid, picture[3]}),
                                  [](double y) { return y < 40.0; });
        const double bright = share(shown, pixel_of({mid, picture[1]}), pixel_of({picture[2], picture[3]}),
                                    [](double y) { return y > 215.0; });
        EXPECT_GT(dark, 0.98) << "the low half is not dark";
        EXPECT_GT(bright, 0.98) << "the high half is not bright";
        if (std::string(k.piece_ext) == ".nhdr") shot("kel_cut_nrrd_preview");

        const std::vector<std::string> texts = copy_texts(std::string(k.piece_ext).substr(1) + "_preview.ps");
        EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                                [&](const std::string& t) { return t.rfind(k.title, 0) == 0; }))
            << "no title starting \"" << k.title << "\"";

        type("2");  // replaces the number offered
        key("Return");
        ASSERT_TRUE(wait_console("INFO: Cut complete")) << console();
        key("Return");  // closes CUT COMPLETE
        EXPECT_EQ(wait_exit(), 0);
        for (const char* piece : {"scan_0001", "scan_0002", "scan_0003"}) {
            EXPECT_TRUE(fs::exists(data / (std::string(piece) + ".vol"))) << piece;
            EXPECT_TRUE(fs::exists(data / (std::string(piece) + k.piece_ext))) << piece;
        }
        EXPECT_EQ(slurp(data / "scan_0001.vol"), volume_bytes(k).substr(0, 2 * kSliceBytes));
    }
}

}  // namespace
