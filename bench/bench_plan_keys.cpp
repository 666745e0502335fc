// bench_plan_keys [--keys N]: the time from a key typed at the slice
// question to the plan drawn again, in the window on a 4K screen
// (3840 x 2160 at 192 dots per inch, its own Xvfb). kel_cut is started on a
// volume of 24 slices and brought to the slice question with the answer 1;
// then "2" (the answer 12: two pieces) and BackSpace (the answer 1: 24
// pieces) are typed in turn through XTest. Each key is timed from the moment
// the server has it to the moment the window's pixels are those of the new
// plan, the program idle before each key. The baseline, measured in the
// same run, is the measuring loop's own floor: a round trip to the server
// and one read of the window's pixels (through shared memory). Prints the median and the 95th
// percentile of both and their ratio.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/prctl.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench_common.h"
#include "support/quiet.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

pid_t start_xvfb(std::string& display) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "3840x2160x24", "-dpi", "192", "-nolisten",
               "tcp", "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) return -1;
    display = ":" + number;
    return pid;
}

Window find_window(Display* d) {
    for (int i = 0; i < 400; ++i) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned n = 0;
        Window found = 0;
        if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n) != 0) {
            for (unsigned k = 0; k < n && found == 0; ++k) {
                char* name = nullptr;
                XWindowAttributes a;
                if (XFetchName(d, children[k], &name) != 0 && name != nullptr) {
                    if (std::strcmp(name, "Duvov Uzedivoz Window") == 0 &&
                        XGetWindowAttributes(d, children[k], &a) != 0 && a.map_state == IsViewable)
                        found = children[k];
                    XFree(name);
                }
            }
            if (children != nullptr) XFree(children);
        }
        if (found != 0) return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return 0;
}

// Reads the window's pixels through shared memory (no copy through the
// connection, so that the read is a small part of what is timed) and
// hashes them.
class WindowPixels {
public:
    WindowPixels(Display* d, Window w, int width, int height) : d_(d), w_(w) {
        const int s = DefaultScreen(d);
        im_ = XShmCreateImage(d, DefaultVisual(d, s), static_cast<unsigned>(DefaultDepth(d, s)), ZPixmap, nullptr,
                              &info_, static_cast<unsigned>(width), static_cast<unsigned>(height));
        if (im_ == nullptr) return;
        info_.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(im_->bytes_per_line) * static_cast<size_t>(height),
                             IPC_CREAT | 0600);
        info_.shmaddr = im_->data = static_cast<char*>(shmat(info_.shmid, nullptr, 0));
        info_.readOnly = False;
        ok_ = info_.shmaddr != reinterpret_cast<char*>(-1) && XShmAttach(d, &info_) != 0;
        XSync(d, False);
        shmctl(info_.shmid, IPC_RMID, nullptr);
    }
    ~WindowPixels() {
        if (ok_) XShmDetach(d_, &info_);
        if (info_.shmaddr != nullptr && info_.shmaddr != reinterpret_cast<char*>(-1)) shmdt(info_.shmaddr);
        if (im_ != nullptr) {
            im_->data = nullptr;
            XDestroyImage(im_);
        }
    }
    bool ok() const { return ok_; }
    // The hash of the window's top `rows` rows (all when negative).
    uint64_t hash(int rows = -1) {
        if (!ok_ || XShmGetImage(d_, w_, im_, 0, 0, AllPlanes) == 0) return 0;
        uint64_t h = 1469598103934665603ULL;
        const auto* p = reinterpret_cast<const uint64_t*>(im_->data);
        const int n = rows < 0 ? im_->height : std::min(rows, im_->height);
        const size_t words = static_cast<size_t>(im_->bytes_per_line) * static_cast<size_t>(n) / 8;
        for (size_t i = 0; i < words; ++i) h = (h ^ p[i]) * 1099511628211ULL;
        return h;
    }

private:
    Display* d_;
    Window w_;
    XImage* im_ = nullptr;
    XShmSegmentInfo info_{};
    bool ok_ = false;
};

void key(Display* d, KeySym ks, bool control = false) {
    const KeyCode kc = XKeysymToKeycode(d, ks), ctrl = XKeysymToKeycode(d, XK_Control_L);
    if (control) XTestFakeKeyEvent(d, ctrl, True, CurrentTime);
    XTestFakeKeyEvent(d, kc, True, CurrentTime);
    XTestFakeKeyEvent(d, kc, False, CurrentTime);
    if (control) XTestFakeKeyEvent(d, ctrl, False, CurrentTime);
    XSync(d, False);
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
    return v[i];
}

}  // namespace

int main(int argc, char** argv) {
    int keys = 40;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--keys") == 0) keys = std::max(2, std::atoi(argv[i + 1]));

    char tmpl[] = "/tmp/bench_plan_XXXXXX";
    if (mkdtemp(tmpl) == nullptr) bench::die("mkdtemp");
    const fs::path dir = tmpl;
    bench::make_volume(dir / "v.vol", 256, 256, 24, [](size_t i) { return static_cast<uint32_t>(i & 0xffff); });

    std::string display;
    pid_t server = start_xvfb(display);
    if (server < 0) {
        std::fprintf(stderr, "Xvfb could not be started\n");
        return 2;
    }
    setenv("DISPLAY", display.c_str(), 1);
    const fs::path console = dir / "console.txt";
    const pid_t program = fork();
    if (program == 0) {
        if (chdir(dir.c_str()) != 0 || !freopen(console.c_str(), "w", stdout)) _exit(127);
        setenv("HOME", dir.c_str(), 1);
        execl(KEL_CUT_PROGRAM, "kel_cut", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 2;
    Display* d = XOpenDisplay(nullptr);
    const Window w = d != nullptr ? find_window(d) : 0;
    std::optional<WindowPixels> pixels;
    const auto stop = [&] {
        pixels.reset();  // detached while the connection is open
        kill(program, SIGKILL);
        waitpid(program, nullptr, 0);
        if (d != nullptr) XCloseDisplay(d);
        kill(server, SIGTERM);
        waitpid(server, nullptr, 0);
        fs::remove_all(dir);
    };
    if (w == 0) {
        std::fprintf(stderr, "no window\n");
        stop();
        return 2;
    }
    XWindowAttributes a;
    XGetWindowAttributes(d, w, &a);
    // The pointer in the window's top right corner: keys go to the window
    // under it, and its cross-hair stays off the plan.
    int rx = 0, ry = 0;
    Window child = 0;
    XTranslateCoordinates(d, w, DefaultRootWindow(d), a.width - 2, 2, &rx, &ry, &child);
    XTestFakeMotionEvent(d, DefaultScreen(d), rx, ry, CurrentTime);
    XSync(d, False);
    const auto quiet = [&] { return kel_test::wait_quiet(program, server); };
    pixels.emplace(d, w, a.width, a.height);
    if (!pixels->ok()) {
        std::fprintf(stderr, "no shared-memory image\n");
        stop();
        return 2;
    }
    const auto picture_hash = [&pixels](Display*, Window, int, int) { return pixels->hash(); };
    quiet();
    for (const char* c = "v.vol"; *c != '\0'; ++c) key(d, static_cast<KeySym>(*c));
    key(d, XK_Return);
    for (int i = 0; i < 1000; ++i) {
        std::ifstream in(console);
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (text.find("INFO: Size of slice") != std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    quiet();
    key(d, XK_u, true);  // the offered answer cleared
    key(d, XK_1);
    quiet();
    const uint64_t one = picture_hash(d, w, a.width, a.height);
    key(d, XK_2);
    quiet();
    const uint64_t twelve = picture_hash(d, w, a.width, a.height);
    key(d, XK_BackSpace);
    quiet();
    // The plan lies above the question's region, the bottom 0.15 of the
    // page's long side: it must differ too, not the field alone.
    const int above = a.height - static_cast<int>(0.15 * std::max(a.width, a.height)) - 2;
    const uint64_t plan_one = pixels->hash(above);
    key(d, XK_2);
    quiet();
    const uint64_t plan_twelve = pixels->hash(above);
    key(d, XK_BackSpace);
    quiet();
    if (one == twelve || plan_one == plan_twelve || picture_hash(d, w, a.width, a.height) != one) {
        std::fprintf(stderr, "the plan does not follow the answer (1, 12, 1)\n");
        stop();
        return 2;
    }

    std::vector<double> plan_ms, floor_ms;
    for (int i = 0; i < keys; ++i) {
        const bool add = i % 2 == 0;
        const uint64_t want = add ? twelve : one;
        const auto t0 = Clock::now();
        key(d, add ? XK_2 : XK_BackSpace);
        bool drawn = false;
        while (!drawn && Clock::now() - t0 < std::chrono::seconds(10)) drawn = picture_hash(d, w, a.width, a.height) == want;
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        if (!drawn) {
            std::fprintf(stderr, "key %d: the plan was not drawn within 10 s\n", i + 1);
            stop();
            return 2;
        }
        plan_ms.push_back(ms);
        quiet();
        const auto f0 = Clock::now();
        XSync(d, False);
        (void)picture_hash(d, w, a.width, a.height);
        floor_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - f0).count());
    }
    const double pm = percentile(plan_ms, 0.5), p95 = percentile(plan_ms, 0.95);
    const double fm = percentile(floor_ms, 0.5), f95 = percentile(floor_ms, 0.95);
    std::printf("window %d x %d on 3840 x 2160 at 192 dpi, %d keys\n", a.width, a.height, keys);
    std::printf("key to plan drawn:     median %7.1f ms, 95th percentile %7.1f ms\n", pm, p95);
    std::printf("baseline (round trip and one read of the window): median %7.1f ms, 95th percentile %7.1f ms\n", fm,
                f95);
    std::printf("ratio (median): %.1f\n", fm > 0 ? pm / fm : 0.0);
    status = 0;
    stop();
    return status;
}
