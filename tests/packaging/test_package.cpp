// The Debian package made by cpack from this build tree: the files it holds
// and the dependencies dpkg-shlibdeps found; then, as root, installed with
// apt-get, its programs and manual page used from where they were
// installed (the window and the checksums from the modules installed beside
// the program), and removed again without leaving a file behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <thread>

#include "support/kel_run.h"
#include "support/shell.h"
#include "support/xvfb.h"

using kel_test::shell;
using kel_test::ShellResult;
namespace fs = std::filesystem;

namespace {

// The modules' folder under /usr (lib/x86_64-linux-gnu/kel-cut), from the build.
const std::string kModules = std::string("/usr/") + KEL_MODULE_INSTALL_DIR;

const std::set<std::string> kPackageFiles = {
    "/usr/bin/kel_cut",
    "/usr/bin/kel_cut_sample",
    kModules + "/kel_cut_x11.so",
    kModules + "/kel_cut_sha256.so",
    "/usr/share/man/man1/kel_cut.1.gz",
    "/usr/share/man/man1/kel_cut_sample.1.gz",
    "/usr/share/applications/kel_cut.desktop",
    "/usr/share/icons/hicolor/scalable/apps/kel_cut.svg",
    "/usr/share/icons/hicolor/48x48/apps/kel_cut.png",
    "/usr/share/doc/kel-cut/README.md",
    "/usr/share/doc/kel-cut/copyright",
    "/usr/share/doc/kel-cut/changelog.gz",
};

// Serialises the install-and-remove test between checkouts that run their
// suites on the same machine at the same time: there is one /usr.
constexpr const char* kMachineLock = "/tmp/kel-cut-package-test.lock";

class Package : public kel_test::TempDirTest {
protected:
    // The package is made once for the suite, in a folder of its own, so a
    // package the user made in the build tree is left alone.
    static inline fs::path pkg_dir;
    static inline fs::path deb;
    static inline std::string cpack_output;

    static void SetUpTestSuite() {
        char tmpl[] = "/tmp/kel_pkg_XXXXXX";
        if (mkdtemp(tmpl) == nullptr) return;
        pkg_dir = tmpl;
        const std::string build = kel_test::env_or("KEL_BUILD_DIR", ".");
        const ShellResult r = shell(kel_test::env_or("KEL_CPACK", "cpack") + " -G DEB --config " + build +
                                    "/CPackConfig.cmake -B " + pkg_dir.string());
        cpack_output = r.out;
        for (const auto& e : fs::directory_iterator(pkg_dir)) {
            const std::string n = e.path().filename().string();
            if (n.starts_with("kel-cut_") && n.ends_with(".deb")) deb = e.path();
        }
    }
    static void TearDownTestSuite() {
        if (!pkg_dir.empty()) fs::remove_all(pkg_dir);
    }
    void SetUp() override {
        kel_test::TempDirTest::SetUp();
        if (!kel_test::have_program("dpkg-deb")) GTEST_SKIP() << "not a Debian system (no dpkg-deb)";
        ASSERT_FALSE(deb.empty()) << "cpack made no kel-cut_*.deb:\n" << cpack_output;
    }
};

// Regular files of `dpkg-deb -c`, as absolute paths.
std::set<std::string> package_files(const fs::path& deb) {
    const ShellResult r = shell("dpkg-deb -c " + deb.string());
    EXPECT_EQ(r.exit_status, 0) << r.out;
    std::set<std::string> files;
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t at = line.find(" ./");
        if (line.starts_with("-") && at != std::string::npos) files.insert(line.substr(at + 2));
    }
    return files;
}

// The package's state in dpkg ("installed", "config-files", ...); blank or
// "not-installed" when the machine does not have it.
std::string package_state() {
    const std::string status = shell("dpkg-query -W -f='${Status}' kel-cut").out;
    if (status.starts_with("dpkg-query:")) return "";
    return status.substr(status.rfind(' ') + 1);
}

bool package_absent() {
    const std::string state = package_state();
    return state.empty() || state == "not-installed";
}

// What dpkg still keeps of the package: its files list, scripts, sums.
std::string dpkg_records() {
    std::string kept;
    for (const auto& e : fs::directory_iterator("/var/lib/dpkg/info"))
        if (e.path().filename().string().starts_with("kel-cut.")) kept += e.path().string() + "\n";
    return kept;
}

}  // namespace

TEST_F(Package, HoldsTheProgramsPagesAndMenuEntryWithTheirDependencies) {
    EXPECT_EQ(package_files(deb), kPackageFiles);
    const ShellResult fields = shell("dpkg-deb -f " + deb.string() + " Package Version Depends");
    ASSERT_EQ(fields.exit_status, 0) << fields.out;
    EXPECT_NE(fields.out.find("Package: kel-cut\n"), std::string::npos) << fields.out;
    EXPECT_NE(fields.out.find("Version: 1.0\n"), std::string::npos) << fields.out;
    // No maintainer scripts: nothing to run at install or removal, and
    // nothing that would make dpkg keep the package until it is purged.
    const ShellResult control = shell("dpkg-deb -I " + deb.string());
    for (const char* script : {"preinst", "postinst", "prerm", "postrm", "triggers"})
        EXPECT_EQ(control.out.find(script), std::string::npos) << control.out;
    // Named by hand (the window asks fontconfig for these families) and found
    // in the programs by dpkg-shlibdeps.
    for (const char* dep :
         {"fonts-dejavu-core", "fonts-urw-base35", "libc6 (", "libx11-6", "libxft2", "libssl3", "libstdc++6"})
        EXPECT_NE(fields.out.find(dep), std::string::npos) << dep << " missing from " << fields.out;
    // Stripped: no debugging sections and no compiler notes in the programs
    // and modules; hardened: position-independent, immediate binding with
    // read-only relocations, checked buffer routines.
    for (const std::string& f : {std::string("/usr/bin/kel_cut"), kModules + "/kel_cut_x11.so"}) {
        const fs::path copy = dir / fs::path(f).filename();
        const ShellResult sections = shell("dpkg-deb --fsys-tarfile " + deb.string() + " | tar -xOf - ." + f +
                                           " > " + copy.string() + " && readelf -W -S -d -l --dyn-syms " +
                                           copy.string());
        ASSERT_EQ(sections.exit_status, 0) << sections.out;
        for (const char* unneeded : {".debug_info", " .comment ", " .note "})
            EXPECT_EQ(sections.out.find(unneeded), std::string::npos) << f << " holds " << unneeded;
        EXPECT_NE(sections.out.find("GNU_RELRO"), std::string::npos) << f;
        EXPECT_NE(sections.out.find("BIND_NOW"), std::string::npos) << f;
        EXPECT_NE(sections.out.find("_chk@"), std::string::npos) << f << " calls no checked routine";
    }
    const ShellResult type = shell("readelf -h " + (dir / "kel_cut").string());
    EXPECT_NE(type.out.find("DYN (Position-Independent Executable file)"), std::string::npos) << type.out;
}

// Held against Debian's own checker: no error and no warning, also among the
// pedantic tags.
TEST_F(Package, PassesLintian) {
    ASSERT_TRUE(kel_test::have_program("lintian")) << "lintian is not installed (scripts/setup.sh installs it)";
    const ShellResult r = shell("lintian --allow-root --pedantic --info --no-cfg " + deb.string());
    std::istringstream lines(r.out);
    std::string line, tags;
    while (std::getline(lines, line))
        if (line.starts_with("E: ") || line.starts_with("W: ")) tags += line + "\n";
    EXPECT_EQ(tags, "") << r.out;
    EXPECT_LT(r.exit_status, 2) << r.out;  // 2: lintian itself failed
}

TEST_F(Package, InstallsRunsAndRemovesCleanly) {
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
    // Under CI the machine is ours: a kel-cut found there is purged, so the
    // test always runs. Elsewhere a user's installed copy is left alone.
    const bool ci = std::getenv("CI") != nullptr;
    if (!package_absent()) {
        if (!ci) GTEST_SKIP() << "kel-cut is on this machine already (" << package_state() << "); left alone";
        const ShellResult purged = shell(apt + "purge kel-cut");
        ASSERT_EQ(purged.exit_status, 0) << purged.out;
        ASSERT_TRUE(package_absent()) << package_state();
    }
    for (const std::string& f : kPackageFiles) {
        if (!fs::exists(f)) continue;
        if (!ci) GTEST_SKIP() << f << " exists already outside the package; left alone";
        FAIL() << f << " exists outside the package: an install not made by the package is in the way";
    }
    // Whatever happens below, the package goes again.
    struct Remove {
        std::string apt;
        ~Remove() { shell(apt + "remove kel-cut"); }
    } remove{apt};
    const ShellResult install = shell("cd " + pkg_dir.string() + " && " + apt + "install ./" +
                                      deb.filename().string());
    ASSERT_EQ(install.exit_status, 0) << install.out;
    ASSERT_EQ(package_state(), "installed");
    for (const std::string& f : kPackageFiles) EXPECT_TRUE(fs::is_regular_file(f)) << f;

    const ShellResult version = shell("/usr/bin/kel_cut --version");
    EXPECT_EQ(version.exit_status, 0);
    EXPECT_EQ(version.out, "kel_cut 1.0\n");
    const ShellResult page = shell("man -w -a kel_cut");
    EXPECT_EQ(page.exit_status, 0) << page.out;
    EXPECT_NE(page.out.find("/usr/share/man/man1/kel_cut.1.gz"), std::string::npos) << page.out;

    // A sample volume cut by the installed programs, found on PATH.
    const fs::path work = dir / "try";
    const kel_test::RunResult made =
        kel_test::run({"/usr/bin/kel_cut_sample", work.string(), "64", "32", "10"}, dir, home);
    ASSERT_EQ(made.exit_status, 0) << made.err;
    const kel_test::RunResult cut =
        kel_test::run({"/usr/bin/kel_cut", "--batch", (work / "data.vol").string(), "--slices", "4"}, dir, home);
    EXPECT_EQ(cut.exit_status, 0) << cut.out;
    const std::string volume = kel_test::slurp(work / "data.vol");
    const size_t slice = 64 * 32 * 4;
    ASSERT_EQ(volume.size(), 10 * slice);
    EXPECT_EQ(kel_test::slurp(work / "data_0001.vol"), volume.substr(0, 4 * slice));
    EXPECT_EQ(kel_test::slurp(work / "data_0002.vol"), volume.substr(4 * slice, 4 * slice));
    EXPECT_EQ(kel_test::slurp(work / "data_0003.vol"), volume.substr(8 * slice));
    EXPECT_NE(kel_test::slurp(work / "data_0003.vol.info").find("NUM_Z =        2"), std::string::npos);

    // Checksums and the window come from the installed modules.
    const kel_test::RunResult sums = kel_test::run(
        {"/usr/bin/kel_cut", "--batch", (work / "data.vol").string(), "--slices", "4", "--checksums", "--replace"},
        dir, home);
    EXPECT_EQ(sums.exit_status, 0) << sums.out;
    EXPECT_EQ(shell("cd " + work.string() + " && sha256sum --quiet -c data.sha256").exit_status, 0);
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0 || !freopen((dir / "window.txt").c_str(), "w", stdout)) _exit(127);
        setenv("HOME", home.c_str(), 1);
        execl("/usr/bin/kel_cut", "kel_cut", static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    const std::string window = xvfb_wait_window();
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    EXPECT_FALSE(window.empty()) << "no window from the installed program:\n" << kel_test::slurp(dir / "window.txt");

    // Remove, not purge: the package keeps nothing that would need a purge,
    // so dpkg forgets it at once.
    const ShellResult removed = shell(apt + "remove kel-cut");
    ASSERT_EQ(removed.exit_status, 0) << removed.out;
    EXPECT_TRUE(package_absent()) << package_state();
    EXPECT_NE(shell("dpkg-query -W kel-cut").exit_status, 0) << "dpkg still has a record of kel-cut";
    EXPECT_EQ(dpkg_records(), "") << "dpkg keeps files of kel-cut";
    for (const std::string& f : kPackageFiles) EXPECT_FALSE(fs::exists(f)) << f << " left behind";
    EXPECT_FALSE(fs::exists("/usr/share/doc/kel-cut")) << "its folder left behind";
}
