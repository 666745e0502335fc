// Key/value database and the defaults file: setting and inquiring, the
// store's limits, and loading and saving real files in a temporary home.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "io/io.h"

namespace fs = std::filesystem;

namespace {

// The two lines a save puts first, used to build the exact file contents expected below. Loading
// skips two lines whatever they say.
const std::string kHeader = "DATABASE DEFAULT VALUES FILE\n!!! DO NOT ALTER YOURSELF !!!\n";

// Each test gets its own home folder and an emptied store, because the store lives on between
// tests in one process. The helpers share the status member, so an error left in it affects later
// calls; tests that provoke one set it back to ST_GOOD_STATUS.
struct DatabaseTest : ::testing::Test {
    int32_t status = ST_GOOD_STATUS;
    fs::path dir;
    std::string saved_home;

    void SetUp() override {
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/kel_db_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        // Copied into a string at once, because the setenv call below may invalidate the pointer
        // returned by getenv.
        if (const char* h = getenv("HOME")) saved_home = h;
        // A leading "~" in a file name is then resolved to the temporary folder, which keeps the
        // tests away from the user's own defaults file.
        setenv("HOME", dir.c_str(), 1);
        io_database_reset_for_tests();
    }
    void TearDown() override {
        setenv("HOME", saved_home.c_str(), 1);
        fs::remove_all(dir);
    }

    // Passes the full length of the value, trailing blanks included. A return of 1 means the store
    // had no room; tests that expect this give it as the last argument.
    void set(std::string_view key, std::string_view value, int32_t expect_ret = 0) {
        int32_t ret = 0;
        IO_SET_KEYVALUE(key, static_cast<int32_t>(value.size()), value, ret, status);
        EXPECT_EQ(ret, expect_ret) << key;
    }
    // Value of `key`, or "<none>" when inquire reports 2.
    std::string inq(std::string_view key) {
        Text<300> value("<none>");
        // Neither start value is a result of a successful inquiry. The -1 must still be there when
        // the key is not found.
        int32_t n = -1, ret = -9;
        IO_INQ_KEYVALUE(key, n, value, ret, status);
        if (ret == 2) {
            EXPECT_EQ(n, -1);
            return value.str();
        }
        EXPECT_EQ(ret, 0);
        // Cut to the reported length and not to the last visible character, so trailing blanks in
        // a value can be tested.
        return std::string(value.view().substr(0, static_cast<size_t>(n)));
    }
    // Keys in store order.
    std::vector<std::string> keys() {
        std::vector<std::string> out;
        // A negative action -k reads entry k, counted from 1. The first number past the last entry
        // returns 2, which is what ends the loop.
        for (int32_t k = 1;; ++k) {
            Text<64> key;
            Text<300> value;
            int32_t n = 0, ret = 0;
            IO_ACCESS_DATABASE(-k, key, n, value, ret, status);
            if (ret == 2) break;
            out.push_back(key.str());
        }
        return out;
    }
    static std::string read_file(const fs::path& p) {
        // Binary mode keeps line ends as they are, so whole files can be compared byte for byte.
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // The stream is a temporary and is closed at the end of the statement, so the content is in
    // the file before the next call reads it.
    static void write_file(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }
    std::vector<std::string> dir_entries() {
        std::vector<std::string> names;
        for (auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        // The order of a directory listing is not defined. Names starting with a dot are listed
        // too, so a temporary file left behind would show up.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(DatabaseTest, SetAndInquire) {
    // Exactly the given number of characters, inner and trailing blanks too.
    const std::string long_value = "/data/a b.vo  and more";
    int32_t ret = 0;
    // The path takes 12 characters, so a count of 13 adds the first of the two blanks and leaves
    // out the rest.
    IO_SET_KEYVALUE("VOLUME_FILE", 13, long_value, ret, status);
    EXPECT_EQ(inq("VOLUME_FILE"), "/data/a b.vo ");
    EXPECT_EQ(inq("VOLUME_FILE   "), "/data/a b.vo ");
    // Blanks after a key do not matter, but upper and lower case do.
    EXPECT_EQ(inq("volume_file"), "<none>");
    EXPECT_EQ(inq("NEVER_SET"), "<none>");
    set("EMPTY", "");
    EXPECT_EQ(inq("EMPTY"), "");

    // Setting again moves the key to the end.
    set("A", "1");
    set("B", "2");
    set("A", "3");
    // The old entry is removed and the new one appended, so A, first set before B, now stands
    // after it.
    EXPECT_EQ(keys(), (std::vector<std::string>{"VOLUME_FILE", "EMPTY", "B", "A"}));
    EXPECT_EQ(inq("A"), "3");
    EXPECT_EQ(inq("B"), "2");

    // The first blank ends a key: "B x" is the key B.
    set("B x", "4");
    EXPECT_EQ(inq("B"), "4");
    EXPECT_EQ(inq("B y"), "4");
    EXPECT_EQ(keys(), (std::vector<std::string>{"VOLUME_FILE", "EMPTY", "A", "B"}));

    // An action other than 0, 1 or negative does nothing.
    Text<8> key("A"), value("keep");
    int32_t n = 42;
    // A value the database calls do not return, so finding it again shows that ret was not
    // written.
    ret = 77;
    IO_ACCESS_DATABASE(5, key, n, value, ret, status);
    EXPECT_EQ(ret, 77);
    EXPECT_EQ(value.str(), "keep");
    EXPECT_EQ(status, ST_GOOD_STATUS);
}

TEST_F(DatabaseTest, LimitsOfTheStore) {
    // The values are one character long so that the number of entries runs out before the space
    // for characters does.
    for (int i = 1; i <= IO_DB_MAX_ENTRIES; ++i) set("K" + std::to_string(i), "v");
    set("ONE_TOO_MANY", "v", 1);
    EXPECT_EQ(inq("ONE_TOO_MANY"), "<none>");
    set("K7", "replaced");  // an existing key still fits: it is removed first
    EXPECT_EQ(inq("K7"), "replaced");

    // The store holds at most 7998 characters: "K" + blank + value.
    io_database_reset_for_tests();
    set("K", std::string(7996, 'x'));
    io_database_reset_for_tests();
    set("K", std::string(7997, 'x'), 1);
    // One character more makes 1 + 1 + 7997 = 7999, one over the limit. The entry is refused whole
    // and not shortened.
    EXPECT_TRUE(keys().empty());

    // A key that is set again but no longer fits stays removed.
    io_database_reset_for_tests();
    set("A", std::string(4000, 'a'));
    set("B", std::string(3000, 'b'));
    set("A", std::string(5000, 'c'), 1);
    // With their keys and blanks, A takes 4002 characters and B 3002. Removing A leaves 3002, and
    // the new A needs 5002; the sum of 8004 is over 7998.
    EXPECT_EQ(keys(), std::vector<std::string>{"B"});

    // Entries are read back by their first 256 characters.
    io_database_reset_for_tests();
    set("KEY", std::string(300, 'v'));
    // The key and its blank take 4 of the 256 characters, which leaves 252 for the value.
    EXPECT_EQ(inq("KEY"), std::string(252, 'v'));
    EXPECT_EQ(status, ST_GOOD_STATUS);
}

TEST_F(DatabaseTest, CharacterCountOutsideTheValueIsAnError) {
    // The value has three characters, so these are the nearest counts outside the range 0 to 3.
    for (int32_t n : {-1, 4}) {
        int32_t ret = 0;
        // Without this, the error from the first count would still be set and the second call
        // would do nothing.
        status = ST_GOOD_STATUS;
        IO_SET_KEYVALUE("K", n, "abc", ret, status);
        EXPECT_EQ(status, IO_BASE + ST_INT_RANGE1);
        EXPECT_EQ(ST_DBPOSITION.str(), "Subroutine IO_SET_KEYVALUE V0.1");
        ST_DBPOSITION.blank();
    }
    // keys() has to start from a good status, since its loop ends only when the database call
    // returns 2.
    status = ST_GOOD_STATUS;
    EXPECT_TRUE(keys().empty());
}

TEST_F(DatabaseTest, SaveWritesTheFileAndLoadReadsItBack) {
    set("B", "/data/b.vol");
    set("A", "x");
    set("#SESSION", "memory only");
    set("A", "second");
    set("EMPTY", "");
    set("TRAIL", "abc   ");
    int32_t ret = 9;
    IO_SAVE_DATABASE("~/.kel_cut.def", ret, status);
    EXPECT_EQ(ret, 0);
    // A key starting with "#" is left out of the file but stays in the store.
    EXPECT_EQ(inq("#SESSION"), "memory only");

    // Header, then key and value lines in store order; "#" keys left out,
    // blank values as blank lines.
    std::istringstream lines(read_file(dir / ".kel_cut.def"));
    std::vector<std::string> got;
    for (std::string l; std::getline(lines, l);) got.push_back(text_used(l));
    EXPECT_EQ(got, (std::vector<std::string>{"DATABASE DEFAULT VALUES FILE", "!!! DO NOT ALTER YOURSELF !!!", "B",
                                             "/data/b.vol", "A", "second", "EMPTY", "", "TRAIL", "abc"}));
    EXPECT_EQ(dir_entries(), std::vector<std::string>{".kel_cut.def"});

    // Emptied first, so whatever is found after loading must have come from the file.
    io_database_reset_for_tests();
    IO_LOAD_DATABASE("~/.kel_cut.def", ret, status);
    EXPECT_EQ(ret, 0);
    EXPECT_EQ(keys(), (std::vector<std::string>{"B", "A", "EMPTY", "TRAIL"}));
    EXPECT_EQ(inq("B"), "/data/b.vol");
    EXPECT_EQ(inq("EMPTY"), "");
    // Trailing blanks count in memory but do not survive a save and a load.
    EXPECT_EQ(inq("TRAIL"), "abc");
    EXPECT_EQ(inq("#SESSION"), "<none>");
    EXPECT_EQ(status, ST_GOOD_STATUS);
}

// After two skipped lines the file is read as pairs. A last key without a value line is dropped,
// while a last value without a line end still counts. A repeated key moves to the end, just as
// when it is set twice.
TEST_F(DatabaseTest, LoadingOddFiles) {
    struct Case {
        const char* what;
        std::string content;
        int32_t ret;
        std::vector<std::string> keys;
    };
    std::string many = "h1\nh2\n";
    for (int i = 1; i <= 201; ++i) many += "K" + std::to_string(i) + "\nv\n";
    const Case cases[] = {
        {"empty file", "", 0, {}},
        {"header line 1 only", "DATABASE DEFAULT VALUES FILE\n", 0, {}},
        {"header only", "any\nthing\n", 0, {}},
        {"odd line count", "h1\nh2\nA\n1\nB\n", 0, {"A"}},
        {"no final newline", "h1\nh2\nA\n1\nB\n2", 0, {"A", "B"}},
        {"CR LF lines", "h1\r\nh2\r\nA\r\nv  \r\n", 0, {"A"}},
        {"same key twice", "h1\nh2\nA\n1\nB\n2\nA\n3\n", 0, {"B", "A"}},
        {"too many entries", many, 1, {}},
    };
    for (const Case& c : cases) {
        // The store is shared by the rows, so entries from one would otherwise appear in the next.
        io_database_reset_for_tests();
        write_file(dir / "db.def", c.content);
        int32_t ret = 9;
        IO_LOAD_DATABASE((dir / "db.def").string(), ret, status);
        EXPECT_EQ(ret, c.ret) << c.what;
        if (c.ret == 0) {
            EXPECT_EQ(keys(), c.keys) << c.what;
        } else {
            // Loading stops with 1 when the store is full and keeps the entries already taken.
            EXPECT_EQ(keys().size(), static_cast<size_t>(IO_DB_MAX_ENTRIES)) << c.what;
        }
    }
    io_database_reset_for_tests();
    write_file(dir / "db.def", "h1\r\nh2\r\nA\r\nv  \r\n");
    int32_t ret = 9;
    IO_LOAD_DATABASE((dir / "db.def").string(), ret, status);
    // Both the carriage return and the blanks before it are removed from the value.
    EXPECT_EQ(inq("A"), "v");

    IO_LOAD_DATABASE((dir / "missing.def").string(), ret, status);
    // A missing file gives -1 with a good status, so a caller can go on with an empty database.
    EXPECT_EQ(ret, -1);
    EXPECT_EQ(status, ST_GOOD_STATUS);
}

TEST_F(DatabaseTest, SaveThatCannotOpenReportsIt) {
    set("A", "1");
    int32_t ret = 9;
    testing::internal::CaptureStdout();
    IO_SAVE_DATABASE((dir / "no_such_dir" / "x.def").string(), ret, status);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "IO_OPEN_ASCIIFILE retstat =      1\nWARNING: The defaults file was not saved: " +
                  (dir / "no_such_dir" / "x.def").string() + "\n         No such file or directory\n");
    EXPECT_EQ(ret, -1);
    // A file that cannot be opened is a warning, not an error: ret is -1 and the status stays
    // good.
    EXPECT_EQ(status, ST_GOOD_STATUS);

    // A name that is not a regular file is never replaced.
    fs::create_directory(dir / "sub");
    testing::internal::CaptureStdout();
    IO_SAVE_DATABASE((dir / "sub").string(), ret, status);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(ret, -1);
    EXPECT_TRUE(fs::is_directory(dir / "sub"));
    EXPECT_EQ(dir_entries(), std::vector<std::string>{"sub"});
}

TEST_F(DatabaseTest, FailedWriteLeavesTheOldFileIntact) {
    const fs::path file = dir / ".kel_cut.def";
    set("VOLUME_FILE", "/old/data.vol");
    int32_t ret = 9;
    IO_SAVE_DATABASE("~/.kel_cut.def", ret, status);
    ASSERT_EQ(ret, 0);
    const std::string old = read_file(file);

    // Files may grow to 100 bytes only: the new, longer file cannot be written.
    set("VOLUME_FILE", std::string(200, 'n'));
    // Going over the file size limit raises this signal, which by default ends the process. When
    // it is ignored, the write call fails instead and the save can report it.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    struct rlimit small = saved;
    // Lowering just the soft limit lets the process raise it again afterwards without special
    // rights.
    small.rlim_cur = 100;
    setrlimit(RLIMIT_FSIZE, &small);
    testing::internal::CaptureStdout();
    IO_SAVE_DATABASE("~/.kel_cut.def", ret, status);
    std::string console = testing::internal::GetCapturedStdout();
    // The limit holds for the whole process, so it is lifted before the checks below write any
    // output of their own.
    setrlimit(RLIMIT_FSIZE, &saved);

    EXPECT_EQ(ret, 1);
    // A failed write sets an error status and returns 1, unlike a file that cannot be opened,
    // which returns -1 with a good status.
    EXPECT_EQ(status, IO_BASE + ST_WRITE_FAILED);
    // (The console capture is a file too: the size limit cuts it after the name.)
    EXPECT_NE(console.find("ERROR: Problem saving the defaults file:\n       " + file.string() + "\n"),
              std::string::npos)
        << console;
    EXPECT_EQ(read_file(file), old);
    // The unfinished new file must be gone as well.
    EXPECT_EQ(dir_entries(), std::vector<std::string>{".kel_cut.def"});
}

TEST_F(DatabaseTest, SaveKeepsPermissionsAndSymbolicLinks) {
    fs::create_directory(dir / "real");
    const fs::path real = dir / "real" / "defaults.def";
    write_file(real, "old\n");
    // Unlike the usual mode of a new file, so a replacement that did not copy the permissions
    // would be noticed.
    chmod(real.c_str(), 0640);
    fs::create_symlink(real, dir / ".kel_cut.def");
    set("A", "1");
    int32_t ret = 9;
    IO_SAVE_DATABASE("~/.kel_cut.def", ret, status);
    EXPECT_EQ(ret, 0);
    // The save must replace the file the link points to; replacing the name itself would turn the
    // link into a plain file.
    EXPECT_TRUE(fs::is_symlink(dir / ".kel_cut.def"));
    EXPECT_EQ(read_file(real), "DATABASE DEFAULT VALUES FILE\n!!! DO NOT ALTER YOURSELF !!!\nA\n1\n");
    struct stat st;
    ASSERT_EQ(stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(fs::directory_iterator(dir / "real")->path(), real);
    EXPECT_EQ(status, ST_GOOD_STATUS);
}

TEST_F(DatabaseTest, SaveFollowsADanglingLinkAndKeepsReadOnlyFiles) {
    set("A", "1");
    int32_t ret = 9;
    // A link to a file not made yet: the file is created where it points.
    fs::create_symlink("elsewhere/defaults.def", dir / ".kel_cut.def");
    // The link target is relative and so counts from the folder of the link, not from the current
    // directory of the process. The folder exists at the time of saving, the file does not.
    fs::create_directory(dir / "elsewhere");
    IO_SAVE_DATABASE("~/.kel_cut.def", ret, status);
    EXPECT_EQ(ret, 0);
    EXPECT_TRUE(fs::is_symlink(dir / ".kel_cut.def"));
    EXPECT_EQ(read_file(dir / "elsewhere" / "defaults.def"), kHeader + "A\n1\n");

    // A file made read-only is left as it was, with a warning (also for a
    // user whom the system would let write it).
    write_file(dir / "ro.def", "mine\n");
    chmod((dir / "ro.def").c_str(), 0444);
    testing::internal::CaptureStdout();
    IO_SAVE_DATABASE("~/ro.def", ret, status);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "WARNING: The defaults file is read-only and is left as it was:\n         " + (dir / "ro.def").string() +
                  "\n");
    // The superuser may write a file of mode 0444, so getting -1 for that user too depends on the
    // permission bits and not on a trial open.
    EXPECT_EQ(ret, -1);
    EXPECT_EQ(read_file(dir / "ro.def"), "mine\n");
    EXPECT_EQ(status, ST_GOOD_STATUS);
}

TEST_F(DatabaseTest, NamesAtTheLengthLimitAreSaved) {
    // A translated name of exactly 256 characters whose last part is as long
    // as a file name may be: no temporary name may lengthen either.
    const std::string prefix = dir.string() + "/";
    // The temporary folder and its slash take 19 characters, so the last part is 237 characters
    // long and the whole name exactly 256.
    const std::string name = prefix + std::string(256 - prefix.size(), 'n');
    ASSERT_LE(256 - prefix.size(), 255u);
    set("A", "1");
    int32_t ret = 9;
    IO_SAVE_DATABASE(name, ret, status);
    EXPECT_EQ(ret, 0);
    EXPECT_EQ(read_file(name), kHeader + "A\n1\n");
    set("A", "2");
    IO_SAVE_DATABASE(name, ret, status);  // and replaced
    EXPECT_EQ(ret, 0);
    EXPECT_EQ(read_file(name), kHeader + "A\n2\n");
    // Neither the first save nor the replacement may leave a second file.
    EXPECT_EQ(dir_entries().size(), 1u);
    EXPECT_EQ(status, ST_GOOD_STATUS);
}

TEST_F(DatabaseTest, FileHoldingTheSameBytesIsLeftAlone) {
    // Replacing makes a new file (a new inode); a file left alone keeps its
    // inode and its time of change.
    const fs::path file = dir / ".kel_cut.def";
    const std::string saved = kHeader + "A\n1\n";
    struct Case {
        const char* what;
        std::string before;
        bool left_alone;
    };
    // The changed byte keeps the length the same, so comparing sizes would not find it. The other
    // rows differ in length, the last by a single line end.
    const Case cases[] = {
        {"the same bytes", saved, true},
        {"one byte changed", kHeader + "A\n2\n", false},
        {"a line more", saved + "B\n2\n", false},
        {"a line less", kHeader, false},
        {"the last line end missing", kHeader + "A\n1", false},
    };
    set("A", "1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(file, c.before);
        chmod(file.c_str(), 0640);
        struct stat before {};
        // Read after the content and mode are set, so this is the inode the save will find.
        ASSERT_EQ(stat(file.c_str(), &before), 0);
        int32_t ret = 9;
        testing::internal::CaptureStdout();
        IO_SAVE_DATABASE("~/.kel_cut.def", ret, status);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(ret, 0);
        EXPECT_EQ(status, ST_GOOD_STATUS);
        EXPECT_EQ(read_file(file), saved);
        struct stat after {};
        ASSERT_EQ(stat(file.c_str(), &after), 0);
        // Checked in both directions: an equal file must keep its inode and a different one must
        // get a new one. The numbers differ because the old file still exists while the new one is
        // written.
        EXPECT_EQ(after.st_ino == before.st_ino, c.left_alone);
        EXPECT_EQ(after.st_mode & 0777, 0640u);
        EXPECT_EQ(dir_entries(), std::vector<std::string>{".kel_cut.def"});
    }
}

// Keys and values are told apart by line position alone. A value of two lines would shift each
// later pair, so the whole entry is left out and the entries after it are still saved.
TEST_F(DatabaseTest, EntriesHoldingLineBreaksAreNotSaved) {
    set("A", "1");
    set("BAD", "two\nlines");
    set("C", "3");
    int32_t ret = 9;
    testing::internal::CaptureStdout();
    IO_SAVE_DATABASE("~/.kel_cut.def", ret, status);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "WARNING: An entry holding a line break is not saved: BAD\n");
    // Leaving out an entry is a warning and does not make the save fail.
    EXPECT_EQ(ret, 0);
    EXPECT_EQ(read_file(dir / ".kel_cut.def"), kHeader + "A\n1\nC\n3\n");
}

// Runs `save` in a child process as an unprivileged user (root would write
// where the test means it cannot); returns its exit status.
int as_unprivileged(const std::function<int()>& save) {
    // The child gets a copy of the store and may change its user without affecting the test
    // process. Changes to its variables are lost, so the result has to come back as the exit
    // status.
    pid_t pid = fork();
    if (pid == 0) {
        // Groups must be given up before the user, since afterwards the process no longer has the
        // right to change them. Status 99 tells a failed switch from a failed save.
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) _exit(99);
        // _exit leaves at once, without running the test framework's exit code or flushing
        // inherited output a second time.
        _exit(save());
    }
    int ws = 0;
    waitpid(pid, &ws, 0);
    // 100 stands for a child that did not exit normally, for example one ended by a signal.
    return WIFEXITED(ws) ? WEXITSTATUS(ws) : 100;
}

TEST_F(DatabaseTest, FileInAFolderThatCannotBeWrittenIsRewrittenInPlace) {
    // The folder belongs to the user but is not writable; the file is.
    const fs::path folder = dir / "locked";
    fs::create_directory(folder);
    const fs::path file = folder / "defaults.def";
    // Much longer than the new content, so a rewrite in place that did not shorten the file would
    // leave old characters at its end.
    write_file(file, kHeader + "OLD\n" + std::string(300, 'o') + "\n");
    // mkdtemp makes a folder that its owner alone can enter; the unprivileged child must be able
    // to pass through it.
    chmod(dir.c_str(), 0755);
    if (geteuid() == 0) {
        // Uses the same number the child switches to, so that the child owns both the folder and
        // the file. For other users the ownership is already right.
        ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
        ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
    }
    chmod(file.c_str(), 0640);
    // Done after the file is made. From here on the child cannot add or rename anything in the
    // folder, which rules out a temporary file there.
    chmod(folder.c_str(), 0555);
    set("A", "1");
    const int code = as_unprivileged([&] {
        int32_t ret = 9, st = ST_GOOD_STATUS;
        IO_SAVE_DATABASE(file.string(), ret, st);
        return ret == 0 && st == ST_GOOD_STATUS ? 0 : 1;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(read_file(file), kHeader + "A\n1\n");
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"defaults.def"});
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // Without the file, nothing can be saved there: a warning says why.
    chmod(folder.c_str(), 0755);
    fs::remove(file);
    chmod(folder.c_str(), 0555);
    const int missing = as_unprivileged([&] {
        int32_t ret = 9, st = ST_GOOD_STATUS;
        IO_SAVE_DATABASE(file.string(), ret, st);
        return ret == -1 && st == ST_GOOD_STATUS ? 0 : 1;
    });
    EXPECT_EQ(missing, 0);
    EXPECT_FALSE(fs::exists(file));
    // Gives write access back so that TearDown can clear the folder even if something was left in
    // it.
    chmod(folder.c_str(), 0755);
}

TEST_F(DatabaseTest, BadArgumentsAreRefused) {
    set("A", "1");
    Text<300> key, value;
    int32_t n = 0, ret = 9;
    // The most negative action has no entry number: no read outside the store.
    IO_ACCESS_DATABASE(INT32_MIN, key, n, value, ret, status);
    // The entry number is the action with its sign turned, and 2147483648 does not fit in 32 bits.
    // The next value, -INT32_MAX, does have a number and is simply past the last entry.
    EXPECT_EQ(status, IO_BASE + ST_INT_RANGE1);
    EXPECT_EQ(ret, 9);
    status = ST_GOOD_STATUS;
    IO_ACCESS_DATABASE(-INT32_MAX, key, n, value, ret, status);
    EXPECT_EQ(ret, 2);
    EXPECT_EQ(status, ST_GOOD_STATUS);

    // A key of 256 characters could never be found again: refused.
    const std::string long_key(256, 'k');
    IO_SET_KEYVALUE(long_key, 1, "v", ret, status);
    EXPECT_EQ(status, IO_BASE + ST_BAD_CHAR1);
    // Set back after each refusal, otherwise the next call would return early and its own check of
    // the key would not be tested.
    status = ST_GOOD_STATUS;
    key = long_key;
    value = "v";
    n = 1;
    IO_ACCESS_DATABASE(0, key, n, value, ret, status);
    EXPECT_EQ(status, IO_BASE + ST_BAD_CHAR1);
    status = ST_GOOD_STATUS;
    IO_INQ_KEYVALUE(long_key, n, value, ret, status);
    EXPECT_EQ(status, IO_BASE + ST_BAD_CHAR1);
    status = ST_GOOD_STATUS;
    // None of the refused calls may have stored a part of the long key.
    EXPECT_EQ(keys(), std::vector<std::string>{"A"});
    // One character shorter is a key like any other.
    set(std::string(255, 'k'), "");
    // 255 characters and the blank that ends the key fill the 256 that are read back, so the key
    // is found but no room is left for a value.
    EXPECT_EQ(inq(std::string(255, 'k')), "");
    EXPECT_EQ(status, ST_GOOD_STATUS);
}

TEST_F(DatabaseTest, BadEntryStatusDoesNothing) {
    status = IO_BASE + ST_SYNTAX;
    int32_t ret = 0;
    IO_SET_KEYVALUE("A", 1, "1", ret, status);
    IO_SAVE_DATABASE("~/.kel_cut.def", ret, status);
    EXPECT_EQ(status, IO_BASE + ST_SYNTAX);
    // The calls above were skipped because of the error status. It is cleared here so that keys()
    // can really read the store.
    status = ST_GOOD_STATUS;
    EXPECT_TRUE(keys().empty());
    // The save was skipped as well: not even a file with just the header was made.
    EXPECT_TRUE(dir_entries().empty());
}

}  // namespace
