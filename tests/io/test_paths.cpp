// Paths, names and the user environment: platform names, directory and name
// parts on both separators, the current directory, "~" translation.
#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "io/io.h"

namespace {

struct PathsTest : ::testing::Test {
    int32_t status = ST_GOOD_STATUS;
    std::string saved_home;
    bool had_home = false;

    void SetUp() override {
        if (const char* h = getenv("HOME")) {
            had_home = true;
            saved_home = h;
        }
        setenv("HOME", "/tmp/kel home", 1);
    }
    void TearDown() override {
        io_set_system_name_for_tests(0);
        if (had_home)
            setenv("HOME", saved_home.c_str(), 1);
        else
            unsetenv("HOME");
    }
    // Runs IO_TRANS_PATH into a text of `len` characters; returns the used part.
    std::string trans(std::string_view name, int32_t& ret, int32_t len = 256) {
        std::string buf(static_cast<size_t>(len), '#');
        IO_TRANS_PATH(name, ret, TextRef(buf.data(), len), status);
        return text_used(buf);
    }
};

std::string running_user_home() {
    struct passwd* pw = getpwuid(geteuid());
    return pw != nullptr ? pw->pw_dir : "";
}

TEST_F(PathsTest, SystemNameReportsLinuxOnPcAndTheTestOverride) {
    int32_t os = 0, cpu = 0;
    IO_SYSTEM_NAMEC(os, cpu);
    EXPECT_EQ(os, 7);
    EXPECT_EQ(cpu, 6);
    Text<20> os_name("x"), cpu_name("y");
    IO_SYSTEM_NAME(os_name, cpu_name, status);
    EXPECT_EQ(os_name.view(), Text<20>("LINUX").view());
    EXPECT_EQ(cpu_name.str(), "PC");
    EXPECT_EQ(io_dir_separator(), '/');

    io_set_system_name_for_tests(11);
    IO_SYSTEM_NAME(os_name, cpu_name, status);
    EXPECT_EQ(os_name.str(), "WINDOWS-NT");
    EXPECT_EQ(io_dir_separator(), '\\');

    // A code outside the table leaves the name as it was.
    io_set_system_name_for_tests(12);
    IO_SYSTEM_NAME(os_name, cpu_name, status);
    EXPECT_EQ(os_name.str(), "WINDOWS-NT");
    EXPECT_EQ(status, ST_GOOD_STATUS);
}

TEST_F(PathsTest, DirectoryAndNameParts) {
    struct Case {
        int32_t os;
        const char* file;
        const char* dir;
        const char* name;
    };
    const Case cases[] = {
        {7, "/data/scan.vol", "/data/", "scan.vol"},
        {7, "scan.vol", "", "scan.vol"},
        {7, "/data/", "/data/", ""},
        {7, "", "", ""},
        {7, "/", "/", ""},
        {7, "a/b/c.vol   ", "a/b/", "c.vol"},
        {7, "C:\\data\\scan.vol", "", "C:\\data\\scan.vol"},
        {11, "C:\\data\\scan.vol", "C:\\data\\", "scan.vol"},
        {11, "/data/scan.vol", "", "/data/scan.vol"},
        {11, "C:\\", "C:\\", ""},
    };
    for (const Case& c : cases) {
        io_set_system_name_for_tests(c.os);
        Text<40> file(c.file);
        Text<30> dir("old"), name("old");
        IO_DIRPATH(file, dir, status);
        IO_NODIRPATH(file, name, status);
        EXPECT_EQ(dir.str(), c.dir) << c.file << " os " << c.os;
        EXPECT_EQ(name.str(), c.name) << c.file << " os " << c.os;
    }
    EXPECT_EQ(status, ST_GOOD_STATUS);
}

TEST_F(PathsTest, CurrentDirectory) {
    char expect[4096];
    ASSERT_NE(getcwd(expect, sizeof expect), nullptr);
    Text<1024> dir("junk");
    int32_t ret = -5;
    IO_GETCWD(ret, dir, status);
    EXPECT_EQ(ret, 0);
    EXPECT_EQ(dir.str(), expect);

    // A text too short for the directory is a failure, never a cut name.
    Text<2> tiny;
    IO_GETCWD(ret, tiny, status);
    EXPECT_EQ(ret, 1);

    // The separators are turned round on the system that uses "\".
    io_set_system_name_for_tests(11);
    IO_GETCWD(ret, dir, status);
    std::string windows(expect);
    for (char& ch : windows)
        if (ch == '/') ch = '\\';
    EXPECT_EQ(ret, 0);
    EXPECT_EQ(dir.str(), windows);
    EXPECT_EQ(status, ST_GOOD_STATUS);
    io_set_system_name_for_tests(0);

    // A folder whose name ends in a blank keeps a separator after it.
    char made[] = "/tmp/cwd_blankXXXXXX";
    ASSERT_NE(mkdtemp(made), nullptr);
    const std::string blank = std::string(made) + "/run 7 ";
    ASSERT_EQ(mkdir(blank.c_str(), 0700), 0);
    ASSERT_EQ(chdir(blank.c_str()), 0);
    IO_GETCWD(ret, dir, status);
    EXPECT_EQ(chdir(expect), 0);
    EXPECT_EQ(ret, 0);
    EXPECT_EQ(dir.str(), blank + "/");
    rmdir(blank.c_str());
    rmdir(made);
}

TEST_F(PathsTest, TranslatesTildeNames) {
    const std::string root_home = [] {
        struct passwd* pw = getpwnam("root");
        return std::string(pw != nullptr ? pw->pw_dir : "?");
    }();
    struct Case {
        const char* name;
        std::string expect;
    };
    const Case cases[] = {
        {"~", "/tmp/kel home"},
        {"~/.kel_cut.def", "/tmp/kel home/.kel_cut.def"},
        {"   x.def", "x.def"},
        {" \t ~/a", "/tmp/kel home/a"},
        {"~root/x", root_home + "/x"},
        {"~root", root_home},
        {"/abs/~/x", "/abs/~/x"},
        {"rel/file", "rel/file"},
        {"", ""},
    };
    for (const Case& c : cases) {
        int32_t ret = -9;
        EXPECT_EQ(trans(c.name, ret), c.expect) << c.name;
        EXPECT_EQ(ret, 0) << c.name;
    }
    EXPECT_EQ(status, ST_GOOD_STATUS);
}

TEST_F(PathsTest, TildeWithoutHomeUsesThePasswordDatabase) {
    unsetenv("HOME");
    int32_t ret = -9;
    EXPECT_EQ(trans("~/f", ret), running_user_home() + "/f");
    EXPECT_EQ(ret, 0);
    setenv("HOME", "", 1);
    EXPECT_EQ(trans("~", ret), running_user_home());
    EXPECT_EQ(ret, 0);
}

TEST_F(PathsTest, TranslationFailures) {
    int32_t ret = 0;
    // The name itself does not fit: code 2, text untouched.
    EXPECT_EQ(trans("  abcdef", ret, 5), "#####");
    EXPECT_EQ(ret, 2);
    // The name fits but home + rest does not: the name stays untranslated.
    EXPECT_EQ(trans("~/abc", ret, 10), "~/abc");
    EXPECT_EQ(ret, 2);
    // Exactly fitting is fine.
    EXPECT_EQ(trans("~/abc", ret, 17), "/tmp/kel home/abc");
    EXPECT_EQ(ret, 0);

    // An unknown user: a warning line, a non-zero code, the name left as given.
    testing::internal::CaptureStdout();
    std::string out = trans("~no_such_user_kel_cut/x", ret);
    std::string console = testing::internal::GetCapturedStdout();
    EXPECT_NE(ret, 0);
    EXPECT_EQ(out, "~no_such_user_kel_cut/x");
    EXPECT_EQ(console, "WARNING: Problem obtaining home directory information\n");
    EXPECT_EQ(status, ST_GOOD_STATUS);
}

TEST_F(PathsTest, UserPathCodes) {
    struct Case {
        const char* part;
        int32_t ret;
    };
    const Case cases[] = {{"~a/b", 3}, {"", 4}, {"~", 0}, {"x", 4}, {"~root", 0}, {"~no_such_user_kel_cut", 1}};
    for (const Case& c : cases) {
        Text<64> home("old");
        int32_t ret = -9;
        IO_USERPATH(c.part, ret, home, status);
        EXPECT_EQ(ret, c.ret) << c.part;
    }
    EXPECT_EQ(status, ST_GOOD_STATUS);
}

TEST_F(PathsTest, LoginNameComesFromThePasswordDatabase) {
    struct passwd* pw = getpwuid(geteuid());
    ASSERT_NE(pw, nullptr);
    Text<32> name("junk junk junk");
    int32_t ret = 5;
    IO_LOGINNAME(name, ret, status);
    EXPECT_EQ(ret, 0);
    EXPECT_EQ(name.view(), Text<32>(pw->pw_name).view());
    // A text too short for the name reports it unknown.
    Text<1> tiny;
    IO_LOGINNAME(tiny, ret, status);
    EXPECT_EQ(ret, -1);
    Text<20> home;
    IO_HOMEDIR(name, ret, home, status);
    EXPECT_EQ(ret, 0);
    EXPECT_EQ(home.str(), pw->pw_dir);
}

TEST_F(PathsTest, BadEntryStatusDoesNothing) {
    status = IO_BASE + ST_SYNTAX;
    Text<20> dir("keep");
    int32_t ret = 77;
    IO_DIRPATH("/a/b", dir, status);
    IO_TRANS_PATH("~/x", ret, dir, status);
    EXPECT_EQ(dir.str(), "keep");
    EXPECT_EQ(ret, 77);
    EXPECT_EQ(status, IO_BASE + ST_SYNTAX);
}

// Whole transfers over a real file, through calls that move at most three
// bytes at a time and are interrupted (EINTR) every other time, as a slow
// device or a signal-heavy process has them; after `fail_after` bytes the
// call fails with EIO, or (for a write) takes nothing and says nothing.
int call_count = 0;
size_t moved = 0, fail_after = SIZE_MAX;
bool fail_silently = false;

ssize_t step(size_t n, const std::function<ssize_t(size_t)>& real) {
    if (++call_count % 2 == 0) {
        errno = EINTR;
        return -1;
    }
    if (moved >= fail_after) {
        if (fail_silently) return 0;
        errno = EIO;
        return -1;
    }
    const ssize_t k = real(std::min<size_t>(n, 3));
    if (k > 0) moved += static_cast<size_t>(k);
    return k;
}
ssize_t slow_read(int fd, void* buf, size_t n) { return step(n, [&](size_t m) { return read(fd, buf, m); }); }
ssize_t slow_pread(int fd, void* buf, size_t n, off_t at) {
    return step(n, [&](size_t m) { return pread(fd, buf, m, at); });
}
ssize_t slow_write(int fd, const void* buf, size_t n) { return step(n, [&](size_t m) { return write(fd, buf, m); }); }

TEST(WholeTransfers, GoOnAfterShortAndInterruptedCallsAndStopAtTheEndOrAFailure) {
    char name[] = "/tmp/kel_full_XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    unlink(name);
    const std::string text = "a line of thirty-one characters";
    call_count = 0, moved = 0, fail_after = SIZE_MAX, fail_silently = false;
    ASSERT_EQ(io_write_full_c(fd, text.data(), text.size(), &slow_write), 0);
    EXPECT_GT(call_count, 20);  // it did take many calls

    // From an offset, and past the end: what is there, and no error.
    std::string held(64, '\0');
    size_t got = 0;
    call_count = 0, moved = 0;
    EXPECT_EQ(io_pread_full_c(fd, held.data(), 8, 2, got, &slow_pread), 0);
    EXPECT_EQ(held.substr(0, got), "line of ");
    EXPECT_EQ(io_pread_full_c(fd, held.data(), held.size(), 0, got, &slow_pread), 0);
    EXPECT_EQ(held.substr(0, got), text);
    ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
    EXPECT_EQ(io_read_full_c(fd, held.data(), held.size(), got, &slow_read), 0);
    EXPECT_EQ(held.substr(0, got), text);

    // A failure: its error number, with what was read before it.
    call_count = 0, moved = 0, fail_after = 7;
    EXPECT_EQ(io_pread_full_c(fd, held.data(), held.size(), 0, got, &slow_pread), EIO);
    EXPECT_EQ(got, 9u);  // three calls of three bytes reached the limit
    call_count = 0, moved = 0, fail_silently = true;
    EXPECT_EQ(io_write_full_c(fd, text.data(), text.size(), &slow_write), EIO);  // a write that takes nothing
    close(fd);
    EXPECT_EQ(io_read_full_c(fd, held.data(), 1, got), EBADF);  // the system's own call
}

}  // namespace
