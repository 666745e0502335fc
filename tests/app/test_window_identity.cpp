// The window names its program for the desktop: WM_CLASS kel_cut/Kel_cut,
// matching the menu entry's StartupWMClass, and the program's installed icon
// as _NET_WM_ICON, read back with xprop and held against the icon file as
// ImageMagick decodes it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/kel_run.h"
#include "support/shell.h"
#include "support/xvfb.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class WindowIdentity : public kel_test::TempDirTest {
protected:
    pid_t pid = -1;
    void TearDown() override {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        kel_test::TempDirTest::TearDown();
    }
};

// The numbers after the first "=" of an xprop line.
std::vector<unsigned long> numbers_of(const std::string& line) {
    std::vector<unsigned long> values;
    const size_t at = line.find('=');
    if (at == std::string::npos) return values;
    std::string list = line.substr(at + 1);
    for (char& c : list)
        if (c == ',') c = ' ';
    std::istringstream in(list);
    unsigned long v = 0;
    while (in >> v) values.push_back(v);
    return values;
}

TEST_F(WindowIdentity, ClassAndIconNameTheProgram) {
    pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0 || !freopen((dir / "out.txt").c_str(), "w", stdout)) _exit(127);
        setenv("HOME", home.c_str(), 1);
        const std::string prog = kel_test::program("kel_cut");
        execl(prog.c_str(), prog.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    const std::string window = xvfb_wait_window();
    ASSERT_FALSE(window.empty()) << "no window:\n" << kel_test::slurp(dir / "out.txt");

    const kel_test::ShellResult klass = kel_test::shell("xprop -id " + window + " WM_CLASS");
    EXPECT_EQ(klass.out, "WM_CLASS(STRING) = \"kel_cut\", \"Kel_cut\"\n");
    const std::string entry =
        kel_test::slurp(fs::path(kel_test::env_or("KEL_SOURCE_DIR", ".")) / "packaging" / "kel_cut.desktop");
    EXPECT_NE(entry.find("\nStartupWMClass=Kel_cut\n"), std::string::npos) << entry;

    // The process and the computer, with which a desktop ends a window that
    // no longer answers.
    EXPECT_EQ(kel_test::shell("xprop -id " + window + " _NET_WM_PID").out,
              "_NET_WM_PID(CARDINAL) = " + std::to_string(pid) + "\n");
    char host[256] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    EXPECT_EQ(kel_test::shell("xprop -id " + window + " WM_CLIENT_MACHINE").out,
              "WM_CLIENT_MACHINE(STRING) = \"" + std::string(host) + "\"\n");

    const std::vector<unsigned long> icon =
        numbers_of(kel_test::shell("xprop -id " + window + " -f _NET_WM_ICON 32c _NET_WM_ICON").out);
    ASSERT_GE(icon.size(), 2U) << "no _NET_WM_ICON on the window";
    ASSERT_EQ(icon[0], 48U);
    ASSERT_EQ(icon[1], 48U);
    ASSERT_EQ(icon.size(), 2U + 48U * 48U);
    const kel_test::ShellResult rgba = kel_test::shell(
        "convert " + kel_test::env_or("KEL_SOURCE_DIR", ".") + "/packaging/kel_cut_48.png -depth 8 rgba:-");
    ASSERT_EQ(rgba.out.size(), 48U * 48U * 4U);
    size_t differing = 0, opaque = 0;
    for (size_t i = 0; i < 48U * 48U; ++i) {
        const auto byte = [&](size_t k) { return static_cast<unsigned long>(static_cast<unsigned char>(rgba.out[4 * i + k])); };
        const unsigned long argb = byte(3) << 24 | byte(0) << 16 | byte(1) << 8 | byte(2);
        if (icon[2 + i] != argb) ++differing;
        if (byte(3) == 255) ++opaque;
    }
    EXPECT_EQ(differing, 0U);
    EXPECT_GT(opaque, 100U);  // a picture, not an empty square
}

}  // namespace
