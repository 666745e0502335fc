// The libraries as other programs get them: the project installed with
// `cmake --install` into a temporary prefix and then moved (the CMake
// package and the pkg-config files must find the tree where it lies); the
// headers that are installed, each compiled alone; the example project
// examples/kit configured against the install and a plain
// `c++ $(pkg-config ...)` build of the same program, both run under Xvfb:
// an expression through the answer language, the kernel's window and its
// PostScript copy read back by ghostscript, and a message box closed by a
// key typed through XTest. Then the package kel-cut-dev made by cpack:
// its files, lintian, and as root installed with apt-get, used by the same
// two builds without any path given, and removed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "support/kel_run.h"
#include "support/picture.h"
#include "support/ps_check.h"
#include "support/shell.h"
#include "support/xvfb.h"

using kel_test::shell;
using kel_test::ShellResult;
namespace fs = std::filesystem;

namespace {

// The contract headers, as installed under include/kel_cut. Nothing else
// may be there: not the kernel's dispatch (lg/lg_internal.h), not the
// drivers' interfaces or private headers (lg/x11/x11.h, lg/x11/x11_local.h,
// lg/ps/ps.h, lg/ps/ps_internal.h), not io/charset.h nor the program's.
const std::set<std::string> kHeaders = {
    "io/io.h",      "io/console.h", "io/convert.h", "io/database.h", "io/dir.h",
    "io/lang.h",    "io/paths.h",   "io/records.h", "io/status.h",   "io/table.h",  "io/text.h",
    "io/textutil.h", "fio/fio.h",   "lg/lg.h",      "gs/gs.h",       "gs/fileselection.h",
};

// Everything of the component "dev" under the prefix (the package
// kel-cut-dev holds the same under /usr).
const std::string kLib = KEL_DEV_LIB_DIR;
std::set<std::string> dev_files() {
    std::set<std::string> files;
    for (const std::string& h : kHeaders) files.insert("include/kel_cut/" + h);
    for (const char* name : {"io", "fio", "lg", "gs"}) {
        files.insert(kLib + "/libkelcut_" + name + ".a");
        files.insert(kLib + "/pkgconfig/kelcut-" + std::string(name) + ".pc");
    }
    for (const std::string& f : {std::string("KelCutConfig.cmake"), std::string("KelCutConfigVersion.cmake"),
                                 std::string("KelCutTargets.cmake"), "KelCutTargets-" + std::string(KEL_BUILD_TYPE) + ".cmake"})
        files.insert(kLib + "/cmake/KelCut/" + f);
    for (const char* f : {"share/man/man3/kelcut.3.gz", "share/doc/kel-cut-dev/copyright",
                          "share/doc/kel-cut-dev/changelog.gz"})
        files.insert(f);
    return files;
}

std::string in_quotes(const fs::path& p) { return "'" + p.string() + "'"; }

// Serialises installing packages between checkouts on one machine (the same
// lock as the kel-cut package's test: there is one /usr).
constexpr const char* kMachineLock = "/tmp/kel-cut-package-test.lock";

// A program started in `cwd` with its output in cwd/out.txt, and ended (or
// killed) with a deadline.
struct Program {
    pid_t pid = -1;
    fs::path cwd;
    Program(const fs::path& exe, const std::vector<std::string>& args, const fs::path& folder) : cwd(folder) {
        pid = fork();
        if (pid == 0) {
            if (chdir(folder.c_str()) != 0 || !freopen("out.txt", "w", stdout) || !freopen("err.txt", "w", stderr))
                _exit(127);
            std::vector<char*> argv;
            const std::string name = exe.string();
            argv.push_back(const_cast<char*>(name.c_str()));
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(name.c_str(), argv.data());
            _exit(127);
        }
    }
    // The exit status once the program ended, waiting up to 10 s (polled
    // every 20 ms); -1 when it had to be killed.
    int wait_end() {
        for (int i = 0; i < 500 && pid > 0; ++i) {
            int st = 0;
            if (waitpid(pid, &st, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }
    std::string out() const { return kel_test::slurp(cwd / "out.txt") + kel_test::slurp(cwd / "err.txt"); }
    ~Program() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

// Pixels of colour c among rows r0..r1 of the picture.
int count(const Picture& p, uint32_t c, int r0, int r1) {
    int n = 0;
    for (int r = r0; r <= r1; ++r)
        for (int col = 0; col < p.width; ++col)
            if (p.rgb(col, r) == c) ++n;
    return n;
}

// The texts ghostscript finds on the first page of a PostScript file, one
// per line.
std::string ps_texts(const fs::path& ps) {
    std::string texts;
    for (const PsSpan& s : ps_spans(ps)) texts += s.text + "\n";
    return texts;
}

// Runs answer_box (built against the libraries) in `folder` and checks what
// the user sees: the expression's value on the console, the red triangle and
// the blue answer drawn in the window under the message box, the same
// answer in the PostScript copy as ghostscript lays it out, and the box
// gone with the program at a Return typed through XTest.
void check_answer_box(const fs::path& exe, const fs::path& folder) {
    SCOPED_TRACE(exe.string());
    fs::create_directories(folder);
    Program run(exe, {"(2+4)*7", "copy.ps"}, folder);
    ASSERT_GT(run.pid, 0);
    const std::string window = xvfb_wait_window();
    ASSERT_FALSE(window.empty()) << "no window:\n" << run.out();
    // The message box's bottom band is blue from the left edge; it is drawn
    // last, after the picture and the copy.
    Picture shot;
    bool box = false;
    for (int i = 0; i < 200 && !box; ++i) {
        if (grab_window(window, folder / "shot.ppm", shot) && shot.height > 20)
            box = shot.rgb(3, shot.height - 4) == 0x0000FF && shot.rgb(3, shot.height / 2) != 0x0000FF;
        if (!box) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(box) << "no message box in the lower part of the window:\n" << run.out();
    // The triangle (page y 0.45 to 0.75) and the text (at 0.85) above the box.
    const int h = shot.height;
    EXPECT_GT(count(shot, 0xFF0000, h * 25 / 100, h * 55 / 100), 2000) << "no red triangle in the window";
    EXPECT_GT(count(shot, 0x0000FF, h * 5 / 100, h * 20 / 100), 50) << "no blue answer in the window";
    EXPECT_EQ(shell("xdotool mousemove --window " + window + " 5 5 key Return").exit_status, 0);
    EXPECT_EQ(run.wait_end(), 0) << "the box did not close at Return:\n" << run.out();
    EXPECT_NE(run.out().find("(2+4)*7 = 42\n"), std::string::npos) << run.out();
    const fs::path copy = folder / "copy.ps";
    EXPECT_TRUE(ps_runs_cleanly(copy));
    EXPECT_NE(ps_texts(copy).find("(2+4)*7 = 42\n"), std::string::npos) << ps_texts(copy);
}

// Runs hello (the README's program) in `folder`: its copy says hello, its
// window shows the line and the text, and a click ends it.
void check_hello(const fs::path& exe, const fs::path& folder) {
    SCOPED_TRACE(exe.string());
    fs::create_directories(folder);
    Program run(exe, {}, folder);
    ASSERT_GT(run.pid, 0);
    const std::string window = xvfb_wait_window();
    ASSERT_FALSE(window.empty()) << "no window:\n" << run.out();
    Picture shot;
    int dark = 0;
    for (int i = 0; i < 200 && dark < 200; ++i) {
        if (grab_window(window, folder / "shot.ppm", shot)) dark = count(shot, 0x000000, 0, shot.height - 1);
        if (dark < 200) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_GE(dark, 200) << "nothing drawn in the window";
    EXPECT_EQ(shell("xdotool mousemove --window " + window + " 100 100 click 1").exit_status, 0);
    EXPECT_EQ(run.wait_end(), 0) << run.out();
    EXPECT_TRUE(ps_runs_cleanly(folder / "hello.ps"));
    EXPECT_NE(ps_texts(folder / "hello.ps").find("Hello from the kernel\n"), std::string::npos)
        << ps_texts(folder / "hello.ps");
}

const std::string kSource = kel_test::env_or("KEL_SOURCE_DIR", ".");
const std::string kBuild = kel_test::env_or("KEL_BUILD_DIR", ".");
const std::string kCmake = kel_test::env_or("KEL_CMAKE", "cmake");

// Configures and builds examples/kit in `build`, with `prefix_path` given
// to CMake when not empty; "" on success, else what CMake said.
std::string build_kit(const fs::path& build, const std::string& prefix_path) {
    const std::string prefix = prefix_path.empty() ? "" : " -DCMAKE_PREFIX_PATH=" + in_quotes(prefix_path);
    const ShellResult conf = shell(kCmake + " -S " + in_quotes(kSource + "/examples/kit") + " -B " + in_quotes(build) +
                                   prefix + " -DCMAKE_BUILD_TYPE=Release -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF 2>&1");
    if (conf.exit_status != 0) return conf.out;
    const ShellResult made = shell(kCmake + " --build " + in_quotes(build) + " -j2 2>&1");
    return made.exit_status == 0 ? "" : made.out;
}

// Builds answer_box with a plain compiler call from what pkg-config says
// (pc_path prepended to its search path when not empty); "" on success.
std::string build_plain(const fs::path& exe, const std::string& pc_path) {
    const std::string pc = (pc_path.empty() ? "" : "PKG_CONFIG_PATH=" + in_quotes(pc_path) + " ") + "pkg-config";
    const ShellResult r = shell("c++ -Wall -Wextra -Werror " + in_quotes(kSource + "/examples/kit/answer_box.cpp") +
                                " $(" + pc + " --cflags --libs kelcut-gs) -o " + in_quotes(exe) + " 2>&1");
    return r.exit_status == 0 ? "" : r.out;
}

class DevKit : public kel_test::TempDirTest {
protected:
    // One install for the suite: made under one name and moved to another,
    // so every use below goes through the relocated tree.
    static inline fs::path top, prefix;
    static inline std::string install_output;

    static void SetUpTestSuite() {
        char tmpl[] = "/tmp/kel_dev_XXXXXX";
        if (mkdtemp(tmpl) == nullptr) return;
        top = tmpl;
        const ShellResult r = shell(kCmake + " --install " + in_quotes(kBuild) + " --prefix " + in_quotes(top / "made") +
                                    " 2>&1");
        install_output = r.out;
        if (r.exit_status != 0) return;
        fs::rename(top / "made", top / "moved");
        prefix = top / "moved";
    }
    static void TearDownTestSuite() {
        if (!top.empty()) fs::remove_all(top);
    }
    void SetUp() override {
        kel_test::TempDirTest::SetUp();
        ASSERT_FALSE(prefix.empty()) << "cmake --install failed:\n" << install_output;
    }
};

TEST_F(DevKit, InstallsTheContractHeadersLibrariesAndBuildFilesOnly) {
    std::set<std::string> headers;
    for (const auto& e : fs::recursive_directory_iterator(prefix / "include"))
        if (!e.is_directory()) headers.insert(fs::relative(e.path(), prefix / "include/kel_cut").string());
    EXPECT_EQ(headers, kHeaders);
    for (const char* internal : {"lg/lg_internal.h", "lg/x11/x11.h", "lg/x11/x11_local.h", "lg/ps/ps.h",
                                 "lg/ps/ps_internal.h", "io/charset.h", "app/kel.h"})
        EXPECT_FALSE(fs::exists(prefix / "include/kel_cut" / internal)) << internal << " installed";
    for (const std::string& f : dev_files()) EXPECT_TRUE(fs::is_regular_file(prefix / f)) << f;
    // The kernel's archive holds both drivers and the routine that finds the
    // window driver linked in; no module is needed.
    const ShellResult symbols = shell("nm -C --defined-only " + in_quotes(prefix / kLib / "libkelcut_lg.a"));
    for (const char* routine : {"LG_OPEN_WK(", "LG_PS_OPEN(", "LG_X11_OPEN(", "LG_X11_FIND_DRIVER()"})
        EXPECT_NE(symbols.out.find(routine), std::string::npos) << routine << " not in libkelcut_lg.a";
    // The pkg-config files find the moved tree.
    const ShellResult where = shell("PKG_CONFIG_PATH=" + in_quotes(prefix / kLib / "pkgconfig") +
                                    " pkg-config --cflags kelcut-gs");
    EXPECT_EQ(where.exit_status, 0) << where.out;
    EXPECT_EQ(where.out.find("-I" + prefix.string() + "/"), 0U) << where.out;
    EXPECT_NE(where.out.find("/include/kel_cut"), std::string::npos) << where.out;
    EXPECT_EQ(where.out.find("/made/"), std::string::npos) << "the install's first place is named: " << where.out;
}

// Each header compiles in a file that includes nothing else, in the oldest
// language the targets ask for, without a warning.
TEST_F(DevKit, EachHeaderCompilesAlone) {
    for (const std::string& h : kHeaders) {
        const fs::path src = dir / "alone.cpp";
        write_text(src, "#include \"" + h + "\"\n");
        const ShellResult r = shell("c++ -std=c++17 -fsyntax-only -Wall -Wextra -Wpedantic -Werror -I " +
                                    in_quotes(prefix / "include/kel_cut") + " " + in_quotes(src) + " 2>&1");
        EXPECT_EQ(r.exit_status, 0) << h << ":\n" << r.out;
    }
}

TEST_F(DevKit, CMakeProjectBuildsAndRuns) {
    const std::string failed = build_kit(dir / "kit", prefix.string());
    ASSERT_EQ(failed, "");
    check_answer_box(dir / "kit/answer_box", dir / "run_box");
    check_hello(dir / "kit/hello", dir / "run_hello");
}

TEST_F(DevKit, PkgConfigBuildRuns) {
    const std::string failed = build_plain(dir / "answer_box", (prefix / kLib / "pkgconfig").string());
    ASSERT_EQ(failed, "");
    check_answer_box(dir / "answer_box", dir / "run_box");
}

// Each library on its own: a program calling one routine of it, linked with
// nothing but that library's target or pkg-config name, which bring the
// rest (io under fio, the kernel and io under the widgets).
struct Alone {
    const char* name;    // target KelCut::name, pkg-config kelcut-name
    const char* header;
    const char* body;    // sets status
};
const Alone kAlone[] = {
    {"io", "io/io.h", "IO_WRITE(\"io alone\", status);"},
    {"fio", "fio/fio.h",
     "int32_t retstat = 0, id = 0; FIO_FILEOPEN(\"alone.bin\", \"WRITE\", retstat, id, status);"
     " if (retstat == 0) FIO_FILECLOSEC(id, retstat); if (retstat != 0) status = 1;"},
    {"lg", "lg/lg.h", "LG_OPEN(0, status); LG_CLOSE(status);"},
    {"gs", "gs/gs.h", "GS_DEF_GRAPHICS(status);"},
};

TEST_F(DevKit, EachLibraryLinksAlone) {
    std::string cmake = "cmake_minimum_required(VERSION 3.16)\nproject(alone LANGUAGES CXX)\n"
                        "find_package(KelCut REQUIRED)\n";
    for (const Alone& a : kAlone) {
        write_text(dir / (std::string(a.name) + ".cpp"),
                   "#include \"" + std::string(a.header) + "\"\n#include \"io/status.h\"\nint main() {\n"
                   "    int32_t status = ST_GOOD_STATUS;\n    ST_DEF_SYSTEM(status);\n    " + a.body +
                   "\n    return status == ST_GOOD_STATUS ? 0 : 1;\n}\n");
        cmake += std::string("add_executable(") + a.name + " " + a.name + ".cpp)\ntarget_link_libraries(" + a.name +
                 " PRIVATE KelCut::" + a.name + ")\n";
        const fs::path plain = dir / (std::string("plain_") + a.name);
        const ShellResult built = shell("c++ " + in_quotes(dir / (std::string(a.name) + ".cpp")) + " $(PKG_CONFIG_PATH=" +
                                        in_quotes(prefix / kLib / "pkgconfig") + " pkg-config --cflags --libs kelcut-" +
                                        a.name + ") -o " + in_quotes(plain) + " 2>&1");
        EXPECT_EQ(built.exit_status, 0) << "kelcut-" << a.name << ":\n" << built.out;
        EXPECT_EQ(shell("cd " + in_quotes(dir) + " && " + in_quotes(plain)).exit_status, 0) << plain;
    }
    write_text(dir / "CMakeLists.txt", cmake);
    const ShellResult conf = shell(kCmake + " -S " + in_quotes(dir) + " -B " + in_quotes(dir / "build") +
                                   " -DCMAKE_PREFIX_PATH=" + in_quotes(prefix) + " 2>&1 && " + kCmake + " --build " +
                                   in_quotes(dir / "build") + " -j2 2>&1");
    ASSERT_EQ(conf.exit_status, 0) << conf.out;
    for (const Alone& a : kAlone)
        EXPECT_EQ(shell("cd " + in_quotes(dir) + " && " + in_quotes(dir / "build" / a.name)).exit_status, 0)
            << "KelCut::" << a.name;
    EXPECT_NE(shell(in_quotes(dir / "build/io")).out.find("io alone"), std::string::npos);
}

// The program of the README and of kelcut(3) is examples/kit/hello.cpp,
// word for word.
TEST_F(DevKit, ReadmeShowsTheHelloExample) {
    std::string hello = kel_test::slurp(kSource + "/examples/kit/hello.cpp");
    hello = hello.substr(hello.find("#include"));
    EXPECT_NE(kel_test::slurp(kSource + "/packaging/dev/kelcut.3").find(hello), std::string::npos)
        << "kelcut(3) does not show examples/kit/hello.cpp as it is";
    std::string indented;
    std::istringstream lines(hello);
    for (std::string line; std::getline(lines, line);) indented += line.empty() ? "\n" : "    " + line + "\n";
    EXPECT_NE(kel_test::slurp(kSource + "/README.md").find(indented), std::string::npos)
        << "README.md does not show examples/kit/hello.cpp as it is";
}

// The reference: every routine of the headers with its comment, none of the
// internal ones.
TEST_F(DevKit, ReferenceDescribesThePublicRoutines) {
    ASSERT_TRUE(kel_test::have_program("doxygen")) << "doxygen is not installed (scripts/setup.sh installs it)";
    const ShellResult r = shell(kCmake + " --build " + in_quotes(kBuild) + " --target reference 2>&1");
    ASSERT_EQ(r.exit_status, 0) << r.out;
    std::string html;
    for (const auto& e : fs::directory_iterator(fs::path(kBuild) / "reference/html"))
        if (e.path().extension() == ".html") html += kel_test::slurp(e.path());
    for (const char* text : {"LG_OPEN_WK", "Opens a device as workstation wk_id", "GS_MESSAGE",
                             "Shows n lines in the message region", "IO_EVALUATE", "FIO_FILEOPEN",
                             "The graphics kernel: workstations"})
        EXPECT_NE(html.find(text), std::string::npos) << text << " not in the reference";
    for (const char* internal : {"lg_dispatch", "LG_X11_DRIVER", "LG_PS_OPEN"})
        EXPECT_EQ(html.find(internal), std::string::npos) << internal << " in the reference";
}

class DevPackage : public kel_test::TempDirTest {
protected:
    static inline fs::path pkg_dir, deb;
    static inline std::string cpack_output;

    static void SetUpTestSuite() {
        char tmpl[] = "/tmp/kel_devpkg_XXXXXX";
        if (mkdtemp(tmpl) == nullptr) return;
        pkg_dir = tmpl;
        const ShellResult r = shell(kel_test::env_or("KEL_CPACK", "cpack") + " -G DEB --config " + kBuild +
                                    "/CPackConfig.cmake -B " + pkg_dir.string());
        cpack_output = r.out;
        for (const auto& e : fs::directory_iterator(pkg_dir)) {
            const std::string n = e.path().filename().string();
            if (n.starts_with("kel-cut-dev_") && n.ends_with(".deb")) deb = e.path();
        }
    }
    static void TearDownTestSuite() {
        if (!pkg_dir.empty()) fs::remove_all(pkg_dir);
    }
    void SetUp() override {
        kel_test::TempDirTest::SetUp();
        if (!kel_test::have_program("dpkg-deb")) GTEST_SKIP() << "not a Debian system (no dpkg-deb)";
        ASSERT_FALSE(deb.empty()) << "cpack made no kel-cut-dev_*.deb:\n" << cpack_output;
    }
};

std::string package_state(const std::string& name) {
    const std::string status = shell("dpkg-query -W -f='${Status}' " + name).out;
    if (status.starts_with("dpkg-query:")) return "";
    return status.substr(status.rfind(' ') + 1);
}

TEST_F(DevPackage, HoldsTheLibrariesWithTheirDependencies) {
    const ShellResult list = shell("dpkg-deb -c " + deb.string());
    std::set<std::string> files;
    std::istringstream lines(list.out);
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find(" ./usr/");
        if (line.starts_with("-") && at != std::string::npos) files.insert(line.substr(at + 7));
    }
    EXPECT_EQ(files, dev_files());
    const ShellResult fields = shell("dpkg-deb -f " + deb.string() + " Package Version Section Depends");
    EXPECT_NE(fields.out.find("Package: kel-cut-dev\n"), std::string::npos) << fields.out;
    EXPECT_NE(fields.out.find("Version: 1.0\n"), std::string::npos) << fields.out;
    EXPECT_NE(fields.out.find("Section: libdevel\n"), std::string::npos) << fields.out;
    for (const char* dep : {"libx11-dev", "libxft-dev", "libfontconfig-dev", "libpng-dev", "fonts-urw-base35"})
        EXPECT_NE(fields.out.find(dep), std::string::npos) << dep << " missing from " << fields.out;
}

TEST_F(DevPackage, PassesLintian) {
    ASSERT_TRUE(kel_test::have_program("lintian")) << "lintian is not installed (scripts/setup.sh installs it)";
    const ShellResult r = shell("lintian --allow-root --pedantic --info --no-cfg " + deb.string());
    std::istringstream lines(r.out);
    std::string tags;
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("E: ") || line.starts_with("W: ")) tags += line + "\n";
    EXPECT_EQ(tags, "") << r.out;
    EXPECT_LT(r.exit_status, 2) << r.out;
}

TEST_F(DevPackage, InstalledProgramsBuildAgainstItWithoutPaths) {
    if (geteuid() != 0) GTEST_SKIP() << "installing a package needs root";
    if (!kel_test::have_program("apt-get")) GTEST_SKIP() << "no apt-get";
    const int lock = open(kMachineLock, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    struct Unlock {
        int fd;
        ~Unlock() { close(fd); }
    } unlock{lock};
    const std::string apt =
        "DEBIAN_FRONTEND=noninteractive apt-get -y -q -o DPkg::Lock::Timeout=300 --no-install-recommends ";
    // Under CI the machine is ours: a kel-cut-dev found there is purged.
    // Elsewhere a user's installed copy, or files in its place, are left alone.
    const bool ci = std::getenv("CI") != nullptr;
    const std::string state = package_state("kel-cut-dev");
    if (!state.empty() && state != "not-installed") {
        if (!ci) GTEST_SKIP() << "kel-cut-dev is on this machine already (" << state << "); left alone";
        const ShellResult purged = shell(apt + "purge kel-cut-dev");
        ASSERT_EQ(purged.exit_status, 0) << purged.out;
    }
    for (const std::string& f : dev_files()) {
        if (!fs::exists("/usr/" + f)) continue;
        if (!ci) GTEST_SKIP() << "/usr/" << f << " exists already outside the package; left alone";
        FAIL() << "/usr/" << f << " exists outside the package";
    }
    struct Remove {
        std::string apt;
        ~Remove() { shell(apt + "remove kel-cut-dev"); }
    } remove{apt};
    const ShellResult install = shell("cd " + pkg_dir.string() + " && " + apt + "install ./" +
                                      deb.filename().string() + " 2>&1");
    ASSERT_EQ(install.exit_status, 0) << install.out;
    ASSERT_EQ(package_state("kel-cut-dev"), "installed");
    const ShellResult page = shell("man -w kelcut");
    EXPECT_NE(page.out.find("/usr/share/man/man3/kelcut.3.gz"), std::string::npos) << page.out;

    EXPECT_EQ(build_kit(dir / "kit", ""), "");
    check_answer_box(dir / "kit/answer_box", dir / "run_box");
    EXPECT_EQ(build_plain(dir / "answer_box", ""), "");
    check_answer_box(dir / "answer_box", dir / "run_plain");

    const ShellResult removed = shell(apt + "remove kel-cut-dev 2>&1");
    ASSERT_EQ(removed.exit_status, 0) << removed.out;
    EXPECT_NE(shell("dpkg-query -W kel-cut-dev").exit_status, 0) << "dpkg still has a record of kel-cut-dev";
    for (const std::string& f : dev_files()) EXPECT_FALSE(fs::exists("/usr/" + f)) << f << " left behind";
    EXPECT_FALSE(fs::exists("/usr/include/kel_cut")) << "its folder left behind";
}

}  // namespace
