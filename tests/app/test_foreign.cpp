// What kel_cut finds beside the pieces that it did not make: a file at the
// lock's name, a name of the set taken by another user, a volume that is no
// regular file, a manifest written on another system, an info file far too
// large, and the temporary files a killed run left. None of them is ever
// written, truncated or removed unless it is provably the program's own;
// what cannot be used is named.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>

#include "support/kel_run.h"
#include "support/shell.h"

using kel_test::program;
using kel_test::RunResult;
using kel_test::slurp;
namespace fs = std::filesystem;

namespace {

class ForeignTest : public kel_test::TempDirTest {
protected:
    fs::path make_volume(int nx, int ny, int nz, const std::string& name = "data.vol") {
        return kel_test::make_sample(dir, nx, ny, nz, name, home);
    }
    // kel_cut with `args` in dir; a run that hangs is ended by SIGALRM
    // after `seconds` (the alarm outlives the exec), exit status 142.
    RunResult kel(const std::vector<std::string>& args, unsigned seconds = 60) {
        const fs::path out_file = home / ".out", err_file = home / ".err";
        const pid_t pid = fork();
        if (pid == 0) {
            if (!freopen(out_file.c_str(), "w", stdout) || !freopen(err_file.c_str(), "w", stderr)) _exit(127);
            alarm(seconds);
            std::vector<std::string> all = {program("kel_cut")};
            all.insert(all.end(), args.begin(), args.end());
            kel_test::exec_in(all, dir, home);
        }
        int wstatus = 0;
        waitpid(pid, &wstatus, 0);
        RunResult r;
        r.exit_status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
        r.out = slurp(out_file);
        r.err = slurp(err_file);
        return r;
    }
    std::vector<std::string> names() {
        std::vector<std::string> all;
        for (const auto& e : fs::directory_iterator(dir)) all.push_back(e.path().filename().string());
        std::sort(all.begin(), all.end());
        return all;
    }
};

// A file at the lock's name that kel_cut did not make (another name of the
// user's notes, or a file of their own) is never written or removed, by a
// cut, a verification or a join: each refuses, naming it. A lock that a
// killed run of the program left (its text, one link, nobody holding it) is
// taken over.
TEST_F(ForeignTest, LockNeverWritesOntoAFileAlreadyThere) {
    const fs::path volume = make_volume(8, 4, 6);
    ASSERT_EQ(kel({"--batch", "data.vol", "--slices", "2"}).exit_status, 0);
    const std::string notes = "my notes, not a lock\n";
    write_text(dir / "notes.txt", notes);
    const fs::path lock = dir / ".data.kel_lock";
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* why;
    };
    const std::vector<Case> cases = {
        {"hard link", [&] { ASSERT_EQ(link((dir / "notes.txt").c_str(), lock.c_str()), 0); },
         "a file with 2 names (hard links)"},
        {"plain file", [&] { write_text(lock, notes); }, "a file kel_cut did not write"},
        {"folder", [&] { fs::create_directory(lock); }, "a folder"},
    };
    for (const Case& c : cases) {
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"--batch", "data.vol", "--slices", "3", "--replace"},
              std::vector<std::string>{"--verify", "data.vol"}, std::vector<std::string>{"--join", "data_0002.vol"}}) {
            SCOPED_TRACE(std::string(c.what) + " " + args[0]);
            c.make();
            const auto before = names();
            const RunResult r = kel(args);
            EXPECT_EQ(r.exit_status, 1) << r.out;
            EXPECT_NE(r.out.find("ERROR: The lock file .data.kel_lock is " + std::string(c.why) +
                                 "; kel_cut neither writes nor removes it\n"),
                      std::string::npos)
                << r.out;
            EXPECT_EQ(names(), before);
            EXPECT_EQ(slurp(dir / "notes.txt"), notes);
            if (fs::is_regular_file(lock) && fs::hard_link_count(lock) == 1) {
                EXPECT_EQ(slurp(lock), notes);
            }
            EXPECT_TRUE(fs::exists(dir / "data_0003.vol.info")) << "the set of three is as it was";
            fs::remove(lock);
        }
    }
    // A lock a killed run left is taken over, and goes with the cut.
    write_text(lock, "kel_cut process 99999999\n");
    const RunResult r = kel({"--batch", "data.vol", "--slices", "3", "--replace"});
    EXPECT_EQ(r.exit_status, 0) << r.out;
    EXPECT_FALSE(fs::exists(lock));
    EXPECT_TRUE(fs::exists(dir / "data_0002.vol.info"));
    EXPECT_FALSE(fs::exists(dir / "data_0003.vol.info")) << "cut again into two pieces";
}

// The holder named in a refusal comes from a file anyone could write: its
// control characters are shown escaped, never sent to the terminal.
TEST_F(ForeignTest, AForeignLockTextIsShownEscaped) {
    make_volume(8, 4, 4);
    const int fd = open((dir / ".data.kel_lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    const std::string text = "kel_cut process 7\033]0;owned\007\033[2J";
    ASSERT_EQ(write(fd, text.data(), text.size()), ssize_t(text.size()));
    const RunResult r = kel({"--batch", "data.vol"});
    close(fd);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_NE(r.out.find("(kel_cut process 7\\e]0;owned\\x07\\e[2J)"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find('\033'), std::string::npos);
    EXPECT_EQ(r.out.find('\007'), std::string::npos);
}

// Only a regular file is a volume: a FIFO, a device and a folder are refused
// at once in every mode, naming what they are; nothing waits on a FIFO.
TEST_F(ForeignTest, AVolumeThatIsNoRegularFileIsRefusedAtOnce) {
    make_volume(8, 4, 4, "model.vol");
    const std::string info = slurp(dir / "model.vol.info");
    ASSERT_EQ(mkfifo((dir / "pipe.vol").c_str(), 0644), 0);
    fs::create_symlink("/dev/zero", dir / "zero.vol");
    fs::create_directory(dir / "folder.vol");
    for (const char* name : {"pipe.vol", "zero.vol", "folder.vol"}) write_text(dir / (std::string(name) + ".info"), info);
    const std::vector<std::pair<std::string, std::string>> volumes = {
        {"pipe.vol", "a FIFO"}, {"zero.vol", "a character device"}, {"folder.vol", "a folder"}};
    for (const auto& [name, kind] : volumes) {
        for (const std::vector<std::string>& args : {std::vector<std::string>{"--batch", name},
                                                     std::vector<std::string>{"--batch", name, "--resume"},
                                                     std::vector<std::string>{"--verify", name}}) {
            SCOPED_TRACE(name + " " + args.back());
            const auto before = names();
            const auto started = std::chrono::steady_clock::now();
            const RunResult r = kel(args, 10);
            EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
            EXPECT_EQ(r.exit_status, 1) << r.out;
            EXPECT_NE(r.out.find("ERROR: The volume file " + name + " is " + kind + "; only a regular file can be "),
                      std::string::npos)
                << r.out;
            EXPECT_EQ(names(), before) << "no lock file, no piece";
        }
    }
    // A piece named for a join.
    ASSERT_EQ(mkfifo((dir / "pipe_0001.vol").c_str(), 0644), 0);
    const RunResult r = kel({"--join", "pipe_0001.vol"}, 10);
    EXPECT_EQ(r.exit_status, 1) << r.out;
    EXPECT_NE(r.out.find("ERROR: The sub-volume pipe_0001.vol is a FIFO; only regular files can be joined"),
              std::string::npos)
        << r.out;
}

// A manifest with CR LF line ends (as one copied through another system),
// which sha256sum -c accepts, checks the set as the original does.
TEST_F(ForeignTest, AManifestWithCrLfLineEndsJoins) {
    make_volume(8, 4, 7);
    ASSERT_EQ(kel({"--batch", "data.vol", "--slices", "3", "--checksums"}).exit_status, 0);
    std::string crlf;
    for (const char c : slurp(dir / "data.sha256")) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    fs::remove(dir / "data.sha256");
    write_text(dir / "data.sha256", crlf);
    EXPECT_EQ(kel_test::shell("cd '" + dir.string() + "' && sha256sum -c --quiet data.sha256").exit_status, 0);
    fs::create_directory(dir / "out");
    const RunResult r = kel({"--join", "data_0001.vol", "--output", "out"});
    EXPECT_EQ(r.exit_status, 0) << r.out;
    EXPECT_EQ(slurp(dir / "out/data.vol"), slurp(dir / "data.vol"));
    // A digest that does not match is still found.
    crlf[3] = crlf[3] == 'a' ? 'b' : 'a';
    fs::remove(dir / "data.sha256");
    write_text(dir / "data.sha256", crlf);
    fs::remove_all(dir / "out");
    fs::create_directory(dir / "out");
    EXPECT_EQ(kel({"--join", "data_0001.vol", "--output", "out"}).exit_status, 1);
}

// An info file is a few lines: a sparse gibibyte of one is refused at once,
// naming it and the limit, by the cut and the join.
TEST_F(ForeignTest, AHugeInfoFileIsRefusedWithoutReadingIt) {
    make_volume(8, 4, 4);
    ASSERT_EQ(kel({"--batch", "data.vol", "--slices", "2"}).exit_status, 0);
    fs::resize_file(dir / "data.vol.info", uintmax_t{1} << 30);
    fs::resize_file(dir / "data_0002.vol.info", uintmax_t{1} << 30);
    struct Case {
        std::vector<std::string> args;
        std::string line;
    };
    for (const Case& c : {Case{{"--batch", "data.vol", "--replace"},
                               "ERROR: The volume info file data.vol.info is larger than 1 MiB; an info file holds a "
                               "few lines\n"},
                          Case{{"--join", "data_0001.vol", "--output", "joined.vol"},
                               "ERROR: The info file data_0002.vol.info of sub-volume data_0002.vol is larger than 1 "
                               "MiB; an info file holds a few lines\n"}}) {
        SCOPED_TRACE(c.args[0]);
        const auto started = std::chrono::steady_clock::now();
        const RunResult r = kel(c.args, 20);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
        EXPECT_EQ(r.exit_status, 1) << r.out;
        EXPECT_NE(r.out.find(c.line), std::string::npos) << r.out;
    }
    EXPECT_FALSE(fs::exists(dir / "joined.vol"));
}

// A run killed while it writes the manifest (SIGKILL at the sync of its
// temporary file) leaves that file and its lock; the next cut of the set
// removes the leftover, says so, and takes the lock over. A temporary file
// that a live run holds, or another user's, is left alone.
TEST_F(ForeignTest, LeftoversOfAKilledRunGoWithTheNextRun) {
    if (!kel_test::have_program("strace")) GTEST_SKIP() << "skipped: strace is not installed";
    make_volume(8, 4, 6);
    const kel_test::ShellResult killed =
        kel_test::shell("cd '" + dir.string() + "' && HOME='" + home.string() +
                        "' strace -f -o /dev/null -e trace=fsync -e inject=fsync:signal=SIGKILL:when=1 '" +
                        program("kel_cut") + "' --batch data.vol --slices 2 --checksums");
    ASSERT_NE(killed.exit_status, 0) << killed.out;
    std::vector<std::string> leftovers;
    for (const std::string& n : names())
        if (n.starts_with(".kel_cut.save.")) leftovers.push_back(n);
    ASSERT_EQ(leftovers.size(), 1u) << killed.out;
    ASSERT_TRUE(fs::exists(dir / ".data.kel_lock"));

    // One a live run is writing (held), and, as root, one of another user.
    const fs::path held = dir / ".kel_cut.save.Held01";
    write_text(held, "being written");
    const int fd = open(held.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    const fs::path theirs = dir / ".kel_cut.save.Their1";
    const bool root = geteuid() == 0;
    if (root) {
        write_text(theirs, "another user's");
        ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
    }
    const RunResult r = kel({"--batch", "data.vol", "--slices", "2", "--checksums", "--replace"});
    close(fd);
    EXPECT_EQ(r.exit_status, 0) << r.out;
    EXPECT_NE(r.out.find("INFO: Removed 1 temporary file an interrupted run left in"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(dir / leftovers[0]));
    EXPECT_TRUE(fs::exists(held));
    if (root) {
        EXPECT_TRUE(fs::exists(theirs));
    }
    EXPECT_FALSE(fs::exists(dir / ".data.kel_lock"));
    EXPECT_EQ(kel_test::shell("cd '" + dir.string() + "' && sha256sum -c --quiet data.sha256").exit_status, 0);
}

// In a shared folder (mode 1777), a name of the set that another user takes
// while root cuts never becomes that user's file with root's content: the
// manifest is not written over it, the run fails naming its owner, and the
// other user's file stays as they made it.
TEST_F(ForeignTest, AManifestNameTakenByAnotherUserIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "skipped: needs root to act as the user nobody";
    if (!kel_test::have_program("setpriv")) GTEST_SKIP() << "skipped: setpriv is not installed";
    fs::permissions(dir, fs::perms::all | fs::perms::sticky_bit);
    fs::permissions(home, fs::perms::all);
    const fs::path volume = make_volume(8, 4, 6);
    kel_test::HeldRun cut({"--batch", "data.vol", "--slices", "2", "--checksums"}, dir, home, 4 * 128);
    ASSERT_TRUE(cut.wait_for(dir / "data_0002.vol")) << cut.output();
    const kel_test::ShellResult made = kel_test::shell(
        "cd '" + dir.string() + "' && setpriv --reuid=65534 --regid=65534 --clear-groups sh -c "
        "'umask 0; echo mine > data.sha256'");
    ASSERT_EQ(made.exit_status, 0) << made.out;
    cut.release();
    EXPECT_EQ(cut.wait(), 1) << cut.output();
    EXPECT_NE(cut.output().find("ERROR: Problem outputting checksum file data.sha256 (the name was taken during "
                                "the cut by a file of user nobody; it is left as it is)\n"),
              std::string::npos)
        << cut.output();
    struct stat st {};
    ASSERT_EQ(lstat((dir / "data.sha256").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(slurp(dir / "data.sha256"), "mine\n");
    for (const std::string& n : names()) EXPECT_FALSE(n.starts_with(".kel_cut.save.")) << n;

    // A name of the set another user made before the cut is refused too.
    fs::remove(dir / "data.sha256");
    const kel_test::ShellResult again = kel_test::shell(
        "cd '" + dir.string() + "' && setpriv --reuid=65534 --regid=65534 --clear-groups sh -c "
        "'echo mine > data_0009.vol.info'");
    ASSERT_EQ(again.exit_status, 0) << again.out;
    const RunResult r = kel({"--batch", "data.vol", "--slices", "2", "--checksums", "--replace"});
    EXPECT_EQ(r.exit_status, 1) << r.out;
    EXPECT_NE(r.out.find("data_0009.vol.info is a file of user nobody in a shared folder"), std::string::npos)
        << r.out;
    EXPECT_EQ(slurp(dir / "data_0009.vol.info"), "mine\n");
}

}  // namespace
