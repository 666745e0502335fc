// Directory listing, type and pattern selection, ordering, existence and
// directory changes, on real directories in a temporary folder, with the
// "WINDOWS-NT" branches reached through the system-name switch.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "io/io.h"

namespace fs = std::filesystem;

namespace {

// The tables are large: static storage, as in the file selection.
IoFileTable files;
// Directory listings go here and file listings into `files`, so neither overwrites the other. Both
// tables keep their contents from test to test, so a test has to fill a table before it reads it.
IoDirectoryTable dirs;

// Value handed to io_set_system_name_for_tests to reach the "WINDOWS-NT" branches. Table rows with
// 0 use "/" as separator, and TearDown puts 0 back.
constexpr int32_t WINDOWS_NT = 11;

// Gives each test its own empty folder and a good status. The helpers pass the same `status` to
// the routines, so one check at the end of a test covers the calls before it.
struct DirTest : ::testing::Test {
    int32_t status = ST_GOOD_STATUS;
    fs::path root;
    fs::path start_cwd;

    void SetUp() override {
        // Saved before a test can change directory: TearDown returns here, and the listing tests
        // compare against it to show that a listing leaves the process where it was.
        start_cwd = fs::current_path();
        std::string tmpl = (fs::temp_directory_path() / "kel_dir_XXXXXX").string();
        // mkdtemp creates the folder and writes its real name over the six X's inside `tmpl`, so
        // `root` can only be taken from `tmpl` after this call. A failure ends SetUp with `root`
        // still empty.
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        root = tmpl;
    }
    void TearDown() override {
        // The system name is a global switch. Without this reset, a test that ended on a
        // "WINDOWS-NT" row would leave the next one splitting paths at "\".
        io_set_system_name_for_tests(0);
        // Leave the folder before deleting it. Otherwise the process would stand in a removed
        // directory and current_path in the next SetUp would fail.
        fs::current_path(start_cwd);
        fs::remove_all(root);
    }
    void touch(const fs::path& p) {
        // Missing parent folders are made on the way, so a test can name a file several levels
        // down without building the tree first.
        fs::create_directories(p.parent_path());
        // The stream is a temporary that closes at the end of the statement, so the file is on
        // disk with its one byte before the next line runs.
        std::ofstream(p) << "x";
    }
    // Lists `dir` into a table and returns its names in list order.
    template <typename Table>
    std::vector<std::string> list(bool want_files, std::string_view dir, int32_t max, Table& t, int32_t& ret) {
        // The routine fills the caller's table and `ret`; the helper checks neither, so tests for
        // failures can use it too.
        IO_DIRECTORY(want_files, dir, max, ret, t.NUMBER, t.POSITIONS, t.NAMES, status);
        std::vector<std::string> out;
        // Entry numbers start at 1 and NUMBER is the last of them. With NUMBER 0 the loop does not
        // run, so an empty result also shows that the routine set the count to zero.
        for (int32_t k = 1; k <= t.NUMBER; ++k) out.push_back(text_used(io_entry_name(t.NUMBER, t.POSITIONS, t.NAMES, k)));
        return out;
    }
    // Names of the selected entries in display order.
    template <typename Table>
    std::vector<std::string> ordered(const Table& t) {
        std::vector<std::string> out;
        // ORDER is a C array, hence j - 1, but its values are entry numbers from 1. If ORDER[0] is
        // 3, the first name shown is the third one of the listing.
        for (int32_t j = 1; j <= t.NUM_SELECTED; ++j)
            out.push_back(text_used(io_entry_name(t.NUMBER, t.POSITIONS, t.NAMES, t.ORDER[j - 1])));
        return out;
    }
    // Lists the files of `dir` with at most one type and a pattern.
    std::vector<std::string> listfiles(std::string_view dir, std::string_view type, std::string_view pattern,
                                       int32_t& ret) {
        // Room for ten types, matching the maximum of 10 passed below. Only the first is filled,
        // and an empty `type` passes a count of 0, which switches selection by type off.
        Text<20> types[10];
        types[0] = type;
        IO_LISTFILES(dir, IO_MAX_FILES, 10, type.empty() ? 0 : 1, types, pattern, ret, files.NUMBER, files.SELECTED,
                     files.NUM_SELECTED, files.ORDER, files.POSITIONS, files.NAMES, status);
        return ordered(files);
    }
};

// The file system may return entries in any order, so listings that have not gone through the
// ordering step are compared as sorted copies.
std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// ---------------------------------------------------------------- listing

TEST_F(DirTest, ListsFilesOrDirectoriesPackedAndLeavesTheWorkingDirectory) {
    touch(root / "b.dat");
    touch(root / "A.dat");
    touch(root / "a.txt");
    fs::create_directory(root / "sub");
    // A link that leads to a directory is expected among the directories, while the link below,
    // which leads nowhere, is expected among the files. Together they fix how links are sorted
    // into the two lists.
    fs::create_directory_symlink(root / "sub", root / "link_to_sub");
    fs::create_symlink(root / "missing", root / "dangling");

    int32_t ret = -1;
    auto names = list(true, root.string(), IO_MAX_FILES, files, ret);
    EXPECT_EQ(ret, IO_DIR_LISTED);
    EXPECT_EQ(sorted(names), (std::vector<std::string>{"A.dat", "a.txt", "b.dat", "dangling"}));
    // Names packed end to end from position 1; the last one carries a blank.
    int32_t next = 1;
    // Walks the names in the order they were listed, whatever that is. The four names have 5, 5, 5
    // and 8 characters, 23 together, so `next` ends at 24.
    for (int32_t k = 1; k <= files.NUMBER; ++k) {
        EXPECT_EQ(files.POSITIONS[k - 1], next);
        next += static_cast<int32_t>(names[static_cast<size_t>(k - 1)].size());
    }
    // POSITIONS has one entry more than there are names. Here it is 25, one past the blank at 24,
    // so the last name ends two before it, while the others end one before the next position.
    EXPECT_EQ(files.POSITIONS[files.NUMBER], next + 1);
    EXPECT_EQ(files.NAMES(next), ' ');

    // The three blanks after the folder name must be ignored, since names arrive in blank-padded
    // texts.
    names = list(false, root.string() + "   ", IO_MAX_DIRECTORIES, dirs, ret);
    EXPECT_EQ(ret, IO_DIR_LISTED);
    EXPECT_EQ(sorted(names), (std::vector<std::string>{"link_to_sub", "sub"}));
    EXPECT_EQ(fs::current_path(), start_cwd);

    // A relative name is taken from the working directory; an empty directory lists nothing.
    fs::current_path(root);
    // The listing has to find "sub" from the current directory and still leave the process in
    // `root`, which is checked two lines down.
    EXPECT_EQ(list(false, "sub", IO_MAX_DIRECTORIES, dirs, ret), std::vector<std::string>{});
    EXPECT_EQ(ret, IO_DIR_LISTED);
    EXPECT_EQ(fs::current_path(), root);
}

TEST_F(DirTest, ListingFailuresLeaveTheWorkingDirectoryAndReportTheirCode) {
    // Five names of nine characters, "file1.vol" to "file5.vol": enough to exceed a maximum of 3,
    // and long enough to fill a buffer of 20 at the third.
    for (int i = 1; i <= 5; ++i) touch(root / ("file" + std::to_string(i) + ".vol"));
    int32_t ret = -1;

    // More entries than the maximum: the maximum is kept.
    auto names = list(true, root.string(), 3, files, ret);
    EXPECT_EQ(ret, IO_DIR_TOO_MANY);
    // Only the count is checked, because which three of the five files come first is up to the
    // file system.
    EXPECT_EQ(names.size(), 3u);
    EXPECT_EQ(fs::current_path(), start_cwd);

    // A buffer of 20 characters holds two names of 9; the third is dropped.
    Text<20> small;
    // One more than the maximum of 10 passed below, because the closing position after the last
    // name needs a place too.
    int32_t pos[11];
    int32_t n = -1;
    IO_DIRECTORY(true, root.string(), 10, ret, n, pos, small, status);
    EXPECT_EQ(ret, IO_DIR_BUFFER_FULL);
    EXPECT_EQ(n, 2);
    // Two names of 9 fill 1 to 18, the blank is at 19 and the closing position is 20, within the
    // limit of 21. A third name would have run to 27.
    EXPECT_LE(pos[n], small.size() + 1);
    EXPECT_EQ(fs::current_path(), start_cwd);

    // A directory that does not exist, a file, a name too long to hand over.
    for (std::string bad : {(root / "nothing").string(), (root / "file1.vol").string(),
                            root.string() + "/" + std::string(600, 'x')}) {
        // `dirs` may still hold an earlier listing. The empty result expected below therefore also
        // requires the failed call to have set NUMBER to 0.
        names = list(false, bad, IO_MAX_DIRECTORIES, dirs, ret);
        EXPECT_EQ(ret, IO_DIR_CANNOT_ENTER) << bad;
        EXPECT_TRUE(names.empty());
        EXPECT_EQ(fs::current_path(), start_cwd);
    }
    // A blank directory lists nothing here (no drive letters), files or not.
    EXPECT_TRUE(list(true, "", IO_MAX_FILES, files, ret).empty());
    EXPECT_TRUE(list(false, "  ", IO_MAX_DIRECTORIES, dirs, ret).empty());
    // `ret` was overwritten by the second call, so this checks the directory listing; for the file
    // listing only the empty result is checked.
    EXPECT_EQ(ret, IO_DIR_LISTED);
    EXPECT_EQ(status, ST_GOOD_STATUS);
}

TEST_F(DirTest, HoldsTenThousandNamesOfSixtyFourCharacters) {
    // The room the file selection promises: a folder of 10,000 long names.
    std::vector<std::string> made;
    // The loop makes exactly as many files as the table takes, so the listing must still succeed
    // at the limit itself.
    for (int i = 0; i < IO_MAX_FILES; ++i) {
        char name[80];
        // %05d pads the number with zeros, so the names are equally long and sort as text in the
        // order of their numbers.
        std::snprintf(name, sizeof name, "reconstruction_of_specimen_%05d_with_a_long_descriptive_end.tif", i);
        ASSERT_EQ(std::string(name).size(), 64u);
        std::ofstream(root / name);
    }
    int32_t ret = -1;
    // "0999" followed by anything leaves one free digit, so the pattern picks numbers 09990 to
    // 09999, the last ten files. Finding them needs the table to hold names right up to its end.
    auto got = listfiles(root.string(), "tif", "*specimen_0999*", ret);
    EXPECT_EQ(ret, IO_DIR_LISTED);
    EXPECT_EQ(files.NUMBER, IO_MAX_FILES);
    ASSERT_EQ(got.size(), 10u);
    EXPECT_EQ(got.front(), "reconstruction_of_specimen_09990_with_a_long_descriptive_end.tif");
    EXPECT_TRUE(std::is_sorted(got.begin(), got.end()));
    // One more file is one too many.
    std::ofstream(root / "extra");
    list(true, root.string(), IO_MAX_FILES, files, ret);
    EXPECT_EQ(ret, IO_DIR_TOO_MANY);
}

// ---------------------------------------------------------------- selection

TEST_F(DirTest, ListFilesSelectsByTypeAndPatternInOrder) {
    // Names chosen around the extension rule: "dat" has no dot, ".dat" has nothing before its dot,
    // and "b.data" only begins with the wanted type.
    for (const char* f : {"b.dat", "A.dat", "a.txt", "dat", "b.data", ".dat"}) touch(root / f);
    // A directory with a matching extension. It must not show up in the results, nor in the count
    // of 6 checked below.
    fs::create_directory(root / "sub.dat");
    int32_t ret = -1;
    const std::string d = root.string();

    // The type leaves out ".dat" and "dat", though the pattern "*.dat" further down does take
    // ".dat". The two filters follow different rules.
    EXPECT_EQ(listfiles(d, "dat", "", ret), (std::vector<std::string>{"A.dat", "b.dat"}));
    EXPECT_EQ(ret, IO_DIR_LISTED);
    EXPECT_EQ(files.NUMBER, 6);
    EXPECT_TRUE(listfiles(d, "DAT", "", ret).empty());
    // With no type and no pattern the whole list is selected. "." sorts before letters, capitals
    // before small letters, and "b.dat" before "b.data" because the shorter name is padded with
    // blanks.
    EXPECT_EQ(listfiles(d, "", "", ret), (std::vector<std::string>{".dat", "A.dat", "a.txt", "b.dat", "b.data", "dat"}));
    EXPECT_EQ(listfiles(d, "", "*.dat", ret), (std::vector<std::string>{".dat", "A.dat", "b.dat"}));
    // Type and pattern must both hold: "b.data" fits "b*" but is dropped by the type.
    EXPECT_EQ(listfiles(d, "dat", "b*", ret), (std::vector<std::string>{"b.dat"}));
    // The last "*" may stand for nothing, so "dat" fits with "d" before the "a" and "t" right
    // after it. "b.data" fails because the text has to end in "t".
    EXPECT_EQ(listfiles(d, "", "*a*t", ret), (std::vector<std::string>{".dat", "A.dat", "a.txt", "b.dat", "dat"}));

    // Two types add up; a failed listing stops before selecting.
    Text<20> types[10] = {"txt", "data"};
    IO_LISTFILES(d, IO_MAX_FILES, 10, 2, types, "", ret, files.NUMBER, files.SELECTED, files.NUM_SELECTED,
                 files.ORDER, files.POSITIONS, files.NAMES, status);
    EXPECT_EQ(ordered(files), (std::vector<std::string>{"a.txt", "b.data"}));
    // A value no selection can produce. Finding it unchanged after the failed listing shows that
    // the selection step was not reached.
    files.NUM_SELECTED = -7;
    listfiles(d + "/nothing", "", "", ret);
    EXPECT_EQ(ret, IO_DIR_CANNOT_ENTER);
    EXPECT_EQ(files.NUM_SELECTED, -7);
    EXPECT_EQ(status, ST_GOOD_STATUS);

    // Eleven types against a maximum of ten is an argument error, reported through `status` and
    // not `ret`. It comes last because `status` keeps the error.
    IO_LISTFILES(d, IO_MAX_FILES, 10, 11, types, "", ret, files.NUMBER, files.SELECTED, files.NUM_SELECTED,
                 files.ORDER, files.POSITIONS, files.NAMES, status);
    EXPECT_EQ(status, IO_BASE + ST_INT_RANGE1);
}

TEST(FileType, ExtensionAfterTheLastDotMatchesExactly) {
    // The extension is what follows the last dot, compared with case and leading blanks but
    // without trailing blanks. So "x..dat" has "dat", "b. dat" has " dat" and does not match, and
    // a name whose only dot comes first has none.
    struct Case {
        const char* name;
        const char* type;
        bool match;
    } cases[] = {
        {"b.dat", "dat", true},     {"b.dat", "DAT", false},     {"dat", "dat", false},
        {".dat", "dat", false},     {"b.", "dat", false},        {"a.b.dat", "dat", true},
        {"a.dat.b", "dat", false},  {"b.dat  ", "dat    ", true}, {"b.data", "dat", false},
        {"b.dat", "da", false},     {"x..dat", "dat", true},     {"b. dat", "dat", false},
    };
    for (const auto& c : cases) {
        int32_t status = ST_GOOD_STATUS;
        // Starts as the opposite of the expected answer, so a routine that returns without setting
        // it fails the row.
        bool match = !c.match;
        IO_FILETYPE(c.name, c.type, match, status);
        EXPECT_EQ(match, c.match) << c.name << " / " << c.type;
        EXPECT_EQ(status, ST_GOOD_STATUS);
    }
}

TEST(StringMatch, StarMatchesAnyRunAndEverythingElseItself) {
    // The whole text must be used up. "ab*b" fails on "ab" because the only "b" is already taken.
    // In "mississippi", "*iss*ppi" works with "m" for the first star and "issi" for the second.
    // "?" is an ordinary character; leading blanks count, trailing ones do not.
    struct Case {
        const char* text;
        const char* pattern;
        bool match;
    } cases[] = {
        {"b.dat", "*.dat", true},  {".dat", "*.dat", true},    {"b.data", "*.dat", false},
        {"b", "b*", true},         {"b.dat", "b*", true},      {"ab.dat", "b*", false},
        {"a.dat", "*a*t", true},   {"a.txt", "*a*t", true},    {"a.tx", "*a*t", false},
        {"abb", "ab*b", true},     {"ab", "ab*b", false},      {"x", "x", true},
        {"xy", "x", false},        {"X", "x", false},          {"anything", "*", true},
        {"a.b.c", "a**c", true},   {"aXbYbZc", "a*b*c", true}, {"aXbYbZ", "a*b*c", false},
        {"mississippi", "*iss*ppi", true}, {"ab", "a?", false}, {"a?", "a?", true},
        {"scan_001.tif   ", "scan*.tif  ", true}, {" lead", "lead", false},
    };
    for (const auto& c : cases) {
        int32_t status = ST_GOOD_STATUS;
        bool match = !c.match;
        IO_STRINGMATCH(c.text, c.pattern, match, status);
        EXPECT_EQ(match, c.match) << "'" << c.text << "' ~ '" << c.pattern << "'";
        EXPECT_EQ(status, ST_GOOD_STATUS);
    }
}

TEST(ListArguments, BadArgumentsSetTheStatusAndRecordTheRoutine) {
    // Positions 1, 2 and 3 point at the one-character names "a", "b" and "c" in `buf`, so rows
    // with valid counts have real entries to work on.
    int32_t pos[4] = {1, 2, 3, 4};
    bool sel[3] = {true, true, true};
    // Used by the row with a blank type in a list, whose entries start unselected. That row
    // expects the error under IO_FILETYPE, the routine for a single name, and not under
    // IO_FILESTYPE.
    bool unsel[3] = {false, false, false};
    int32_t order[3];
    int32_t count = 0;
    bool match = false;
    const std::string_view buf = "abc ";
    struct Case {
        const char* what;
        // The routines have different parameter lists, so each row wraps its call in a function
        // that takes only the status. The lambdas refer to the arrays above, which must outlive
        // the loop.
        std::function<void(int32_t&)> call;
        int32_t code;
        const char* id;
    } cases[] = {
        {"blank name", [&](int32_t& s) { IO_FILETYPE("   ", "dat", match, s); }, 33, "Subroutine IO_FILETYPE V0.2 "},
        {"blank type", [&](int32_t& s) { IO_FILETYPE("a.dat", "", match, s); }, 33, "Subroutine IO_FILETYPE V0.2 "},
        {"blank text", [&](int32_t& s) { IO_STRINGMATCH("", "*", match, s); }, 33, "Subroutine IO_STRINGMATCH V0.1 "},
        {"blank pattern", [&](int32_t& s) { IO_STRINGMATCH("a", "  ", match, s); }, 33,
         "Subroutine IO_STRINGMATCH V0.1 "},
        {"type max 1", [&](int32_t& s) { IO_FILESTYPE(1, 1, pos, buf, "a", sel, count, s); }, 33,
         "Subroutine IO_FILESTYPE V0.1 "},
        {"match max 1", [&](int32_t& s) { IO_FILESMATCH(1, 1, pos, buf, "a", sel, count, s); }, 33,
         "Subroutine IO_FILESMATCH V0.1 "},
        {"order max 1", [&](int32_t& s) { IO_FILESORDER(1, 1, pos, buf, count, sel, order, s); }, 33,
         "Subroutine IO_FILESORDER V0.1 "},
        {"order N > max", [&](int32_t& s) { IO_FILESORDER(3, 4, pos, buf, count, sel, order, s); }, 17,
         "Subroutine IO_FILESORDER V0.1 "},
        {"match N < 0", [&](int32_t& s) { IO_FILESMATCH(3, -1, pos, buf, "a", sel, count, s); }, 17,
         "Subroutine IO_FILESMATCH V0.1 "},
        {"blank type in list", [&](int32_t& s) { IO_FILESTYPE(3, 3, pos, buf, " ", unsel, count, s); }, 33,
         "Subroutine IO_FILETYPE V0.2 "},
        {"exist blank", [&](int32_t& s) {
             // Outputs the call needs but nobody reads. The name is a blank, a tab and a blank, so
             // a tab has to count as blank for this row to fail as expected.
             bool e;
             int32_t k, r;
             IO_FILEEXIST(" \t ", e, k, r, s);
         }, 33, "Subroutine IO_FILEEXIST V0.2 "},
    };
    for (const auto& c : cases) {
        int32_t status = ST_GOOD_STATUS;
        ST_DEF_SYSTEM(status);
        c.call(status);
        EXPECT_EQ(status, IO_BASE + c.code) << c.what;
        // The ids in the table end in a blank, which substr cuts off before the comparison:
        // "Subroutine IO_FILETYPE V0.2 " is compared without its last character.
        EXPECT_EQ(ST_DBPOSITION.str(), std::string(c.id).substr(0, std::string(c.id).size() - 1)) << c.what;
    }
    // A routine entered with a bad status does nothing.
    int32_t status = IO_BASE + 1;
    // "a" against "a" would match, so a `match` that is still false shows that the routine
    // returned before comparing.
    match = false;
    IO_STRINGMATCH("a", "a", match, status);
    EXPECT_FALSE(match);
    EXPECT_EQ(status, IO_BASE + 1);
}

// ---------------------------------------------------------------- order

// The selection sort that the order must reproduce: the first 132
// characters, blank-padded, unsigned bytes, the first of equal minimums.
std::vector<int32_t> selection_sort(const std::vector<std::string>& names, std::vector<int32_t> order) {
    std::vector<std::string> keys;
    for (const auto& name : names) {
        // Cutting and padding give keys of equal length. "a" becomes "a" and 131 blanks and so
        // sorts before "a.dat", because a blank is lower than ".".
        keys.push_back(name.substr(0, 132));
        keys.back().resize(132, ' ');
    }
    auto key = [&](int32_t k) -> const std::string& { return keys[static_cast<size_t>(k - 1)]; };
    // Written as i + 1 < size because size() is unsigned: with an empty list, size() - 1 would
    // wrap to a huge number and the loop would read past the end.
    for (size_t i = 0; i + 1 < order.size(); ++i) {
        size_t m = i;
        for (size_t j = i + 1; j < order.size(); ++j)
            if (key(order[j]) < key(order[m])) m = j;  // std::string compares as unsigned char
        // The swap can carry an entry past another with the same key, so the result is only
        // independent of the method when keys differ. The random test below feeds it distinct
        // names.
        std::swap(order[i], order[m]);
    }
    return order;
}

// Packs names into the static file table as a listing would.
void pack(const std::vector<std::string>& names) {
    // Clears what an earlier test left. The blank after the last name comes from here, since the
    // loop only copies the names themselves.
    files.NAMES.blank();
    int32_t next = 1;
    files.NUMBER = static_cast<int32_t>(names.size());
    for (size_t k = 0; k < names.size(); ++k) {
        files.POSITIONS[k] = next;
        // Positions count from 1, hence the - 1 for the offset into the characters. "b" and
        // "a.dat" go to 1 and 2, `next` ends at 7 and the closing position is 8.
        std::copy(names[k].begin(), names[k].end(), files.NAMES.c + next - 1);
        next += static_cast<int32_t>(names[k].size());
    }
    files.POSITIONS[names.size()] = next + 1;
}

TEST(FilesOrder, SortsSelectedNamesByteByByteLikeTheSelectionSort) {
    // A fixed seed gives the same names on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    // Mixed case, punctuation below and above the letters, an inner blank, and one byte above 127
    // that sorts first if characters are compared as signed.
    const std::string alphabet = "aAbB._0129~ -z\xe9";
    std::vector<std::string> names;
    while (names.size() < 2000) {
        std::string s(1 + rng() % 12, ' ');
        for (char& ch : s) ch = alphabet[rng() % alphabet.size()];
        if (s.back() == ' ') continue;  // names end where their blanks begin
        // Duplicates are dropped so that no two keys are equal and there is just one correct order
        // to compare with.
        if (std::find(names.begin(), names.end(), s) == names.end()) names.push_back(s);
    }
    pack(names);
    std::vector<int32_t> expected;
    for (int32_t k = 1; k <= files.NUMBER; ++k) {
        // Selects about three entries in four, so the routine has to skip the unselected ones and
        // still return their neighbours' true entry numbers.
        files.SELECTED[k - 1] = rng() % 4 != 0;
        if (files.SELECTED[k - 1]) expected.push_back(k);
    }
    expected = selection_sort(names, expected);
    int32_t status = ST_GOOD_STATUS;
    IO_FILESORDER(IO_MAX_FILES, files.NUMBER, files.POSITIONS, files.NAMES, files.NUM_SELECTED, files.SELECTED,
                  files.ORDER, status);
    // NUM_SELECTED is set by the ordering routine, which counts the marks in SELECTED. A wrong
    // count stops the test here, before ORDER is compared over that length.
    ASSERT_EQ(files.NUM_SELECTED, static_cast<int32_t>(expected.size()));
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), files.ORDER));
    EXPECT_EQ(status, ST_GOOD_STATUS);
}

TEST(FilesOrder, ByteOrderAndTiesBeyondTheFirst132CharactersKeepListOrder) {
    // The two long names differ only after character 132. "_second" is listed first although
    // "_first" would sort before it, so a longer comparison would swap entries 3 and 8.
    const std::string long_a = std::string(132, 'L') + "_second";
    const std::string long_b = std::string(132, 'L') + "_first";
    std::vector<std::string> names = {"b", "a.dat", long_a, "a", "B", "a\t", "\xe9t\xe9", long_b, "z"};
    pack(names);
    std::fill(files.SELECTED, files.SELECTED + names.size(), true);
    int32_t status = ST_GOOD_STATUS;
    IO_FILESORDER(IO_MAX_FILES, files.NUMBER, files.POSITIONS, files.NAMES, files.NUM_SELECTED, files.SELECTED,
                  files.ORDER, status);
    std::vector<int32_t> got(files.ORDER, files.ORDER + files.NUM_SELECTED);
    // B before a (upper case first), "a" + TAB before "a" + blank padding,
    // "a" before its extension, equal first 132 characters in list order,
    // bytes above 127 last.
    EXPECT_EQ(got, (std::vector<int32_t>{5, 3, 8, 6, 4, 2, 1, 9, 7}));
}

// ---------------------------------------------------------------- existence

TEST_F(DirTest, FileExistTellsFilesFromDirectories) {
    touch(root / "scan.vol");
    struct Case {
        std::string name;
        bool exists;
        int32_t kind;
    } cases[] = {
        {(root / "scan.vol").string(), true, IO_KIND_FILE},
        {" \t" + (root / "scan.vol").string() + "  ", true, IO_KIND_FILE},
        {root.string(), true, IO_KIND_DIRECTORY},
        {(root / "nothing").string(), false, 0},
    };
    for (const auto& c : cases) {
        bool exists = !c.exists;
        int32_t kind = -1, ret = -1;
        IO_FILEEXIST(c.name, exists, kind, ret, status);
        EXPECT_EQ(exists, c.exists) << c.name;
        EXPECT_EQ(kind, c.kind) << c.name;
        // A missing name is an answer and not a failure: `exists` is false and `kind` is 0, while
        // `ret` is 0 as for the names that are found.
        EXPECT_EQ(ret, 0);
    }
}

// ---------------------------------------------------------------- changing directory

TEST_F(DirTest, UpDirectoryOnBothSystems) {
    // `ret` 1 means there is nothing to go up to, and the text then stays as it was. A one-letter
    // name such as "a" or "C" is refused that way, while "data" goes up to an empty text. Under
    // "WINDOWS-NT" the "/" does not separate, so "C:/data/raw" is treated as having only its drive
    // part.
    struct Case {
        int32_t os;
        const char* from;
        const char* to;
        int32_t ret;
    } cases[] = {
        {0, "/home/anna/", "/home", 0},  {0, "/home/anna", "/home", 0}, {0, "/home", "/", 0},
        {0, "/home/", "/", 0},           {0, "/", "/", 1},              {0, "", "", 1},
        {0, "a", "a", 1},                {0, "data/raw", "data", 0},    {0, "data", "", 0},
        // A name ending in a blank keeps the separator after it.
        {0, "/a /b", "/a /", 0},         {0, "/a /", "/", 0},           {0, "/x/a /", "/x", 0},
        {WINDOWS_NT, "C:\\data\\raw", "C:\\data", 0}, {WINDOWS_NT, "C:\\data", "C:\\", 0},
        {WINDOWS_NT, "C:\\data\\", "C:\\", 0},        {WINDOWS_NT, "C:\\", "", 0},
        {WINDOWS_NT, "C:", "", 0},                    {WINDOWS_NT, "", "", 1},
        {WINDOWS_NT, "C", "C", 1},                    {WINDOWS_NT, "\\data", "\\", 0},
        {WINDOWS_NT, "C:/data/raw", "", 0},
    };
    for (const auto& c : cases) {
        io_set_system_name_for_tests(c.os);
        // A new text for each row, because the routine shortens the directory in place.
        Text<256> d(c.from);
        int32_t ret = -1;
        IO_UP_DIRECTORY(d, ret, status);
        EXPECT_EQ(d.str(), c.to) << c.from;
        EXPECT_EQ(ret, c.ret) << c.from;
    }
    EXPECT_EQ(status, ST_GOOD_STATUS);
}

// One step of following a typed name. `ret` 1 stands for a place that cannot be reached and 2 for
// a run of ".." followed by something other than the separator. In both cases the two texts must
// come back as they went in.
struct Change {
    int32_t os;
    std::string dir;
    std::string change;
    int32_t ret;
    std::string new_dir;
    // Holds the file name when the typed text leads to a file and is empty when it leads to a
    // directory, so a caller can tell that nothing is left to follow.
    std::string new_change;
    bool is_file;
};

TEST_F(DirTest, ChangeDirFollowsTypedNames) {
    const std::string r = root.string();
    // "scan.vol" exists both here and in "data" below, so the file name alone cannot prove a row
    // right; the resulting directory has to be right too.
    touch(root / "anna" / "scan.vol");
    touch(root / "anna" / "data" / "scan.vol");
    fs::create_directory(root / "bob");
    fs::create_directory(root / "anna" / "raw");
    const std::string anna = r + "/anna";
    // The "~" rows resolve through HOME, so it must point into the test tree before the loop
    // starts.
    setenv("HOME", anna.c_str(), 1);
    // Drive-qualified names are plain file names here; "C:\x.vol" in the
    // working directory stands in for a file on drive C.
    fs::current_path(root);
    touch(root / "C:\\x.vol");
    // A folder whose name ends in a blank is kept with the separator after it.
    touch(root / "run 7 " / "sub" / "scan.vol");
    const std::string run7 = r + "/run 7 /";

    // "../../bob" from anna/raw goes up twice to the root folder and then into bob. "../../.."
    // from /home/anna needs three levels where there are two and is refused whole, not followed
    // part of the way. A plain ".." run works on the text, so /home/anna and the drives need not
    // be created here.
    const Change cases[] = {
        // ".." runs, with and without something after them.
        {0, "/home/anna", "..", 0, "/home", "", false},
        {0, "/home/anna", "../..", 0, "/", "", false},
        {0, "/home/anna", "../../", 0, "/", "", false},
        {0, "/home/anna", "../../..", 1, "/home/anna", "../../..", false},
        {0, "/home/anna", "..x", 2, "/home/anna", "..x", false},
        {0, "/home/anna", "../..x", 2, "/home/anna", "../..x", false},
        {0, "/home/anna", "...", 2, "/home/anna", "...", false},
        {0, anna + "/raw", "../../bob", 0, r + "/bob", "", false},
        {0, anna + "/raw", "../data/scan.vol", 0, anna + "/data", "scan.vol", true},
        {0, anna + "/raw", "../nothing", 1, anna + "/raw", "../nothing", false},
        // "." stays; blank does nothing.
        {0, anna, ".", 0, anna, "", false},
        {0, anna, "./", 0, anna, "", false},
        {0, anna, "   ", 0, anna, "", false},
        // Relative names.
        {0, anna, "scan.vol", 0, anna, "scan.vol", true},
        {0, anna, "  scan.vol", 0, anna, "scan.vol", true},
        {0, anna, "data/scan.vol", 0, anna + "/data", "scan.vol", true},
        {0, anna, "data", 0, anna + "/data", "", false},
        {0, anna + "/", "data/", 0, anna + "/data", "", false},
        {0, anna, "nothing", 1, anna, "nothing", false},
        {0, "/", r.substr(1), 0, r, "", false},
        // Absolute and "~" names.
        {0, "/", anna + "/data/scan.vol", 0, anna + "/data", "scan.vol", true},
        {0, "/", anna + "/raw/", 0, anna + "/raw", "", false},
        {0, "/", r + "/nothing/x", 1, "/", r + "/nothing/x", false},
        {0, "/", "~", 0, anna, "", false},
        {0, "/", "~/scan.vol", 0, anna, "scan.vol", true},
        {0, "/", "/scan.vol-not-here", 1, "/", "/scan.vol-not-here", false},
        // Names ending in a blank.
        {0, r, "run 7 /", 0, run7, "", false},
        {0, r, "run 7 /sub/scan.vol", 0, run7 + "sub", "scan.vol", true},
        {0, run7 + "sub", "..", 0, run7, "", false},
        {0, run7 + "sub", "../sub/scan.vol", 0, run7 + "sub", "scan.vol", true},
        {0, run7, "..", 0, r, "", false},
        {0, run7, "../bob", 0, r + "/bob", "", false},
        {0, run7, "sub", 0, run7 + "sub", "", false},
        // "WINDOWS-NT": drives, "\" runs, drive roots kept.
        {WINDOWS_NT, "C:\\data", "d", 0, "d:\\", "", false},
        {WINDOWS_NT, "C:\\data", "E:", 0, "E:\\", "", false},
        {WINDOWS_NT, "C:\\data", "F:\\", 0, "F:\\", "", false},
        {WINDOWS_NT, "C:\\data", "..", 0, "C:\\", "", false},
        {WINDOWS_NT, "C:\\data\\raw", "..\\..", 0, "C:\\", "", false},
        {WINDOWS_NT, "C:\\data\\raw", "..\\..\\..", 1, "C:\\data\\raw", "..\\..\\..", false},
        {WINDOWS_NT, "C:\\data\\raw", "../..", 2, "C:\\data\\raw", "../..", false},
        {WINDOWS_NT, "C:\\data", ".\\", 0, "C:\\data", "", false},
        {WINDOWS_NT, "Z:\\other", "C:\\x.vol", 0, "C:\\", "x.vol", true},
        {WINDOWS_NT, "Z:\\other", "C:\\y.vol", 1, "Z:\\other", "C:\\y.vol", false},
    };
    for (const auto& c : cases) {
        // Set for each row because the table mixes both systems, and the separator and drive rules
        // depend on it.
        io_set_system_name_for_tests(c.os);
        Text<256> dir(c.dir);
        Text<256> change(c.change);
        int32_t ret = -1;
        // Starts as the opposite of the expected value. It is only compared when `ret` is 0, so a
        // failed step may leave it either way.
        bool is_file = !c.is_file;
        IO_CHANGEDIR(dir, change, ret, is_file, status);
        const std::string what = c.dir + " + '" + c.change + "'";
        EXPECT_EQ(ret, c.ret) << what;
        EXPECT_EQ(dir.str(), c.new_dir) << what;
        EXPECT_EQ(change.str(), c.new_change) << what;
        if (c.ret == 0) {
            EXPECT_EQ(is_file, c.is_file) << what;
        }
        EXPECT_EQ(status, ST_GOOD_STATUS) << what;
    }
}

TEST_F(DirTest, ChangeDirRefusesResultsThatDoNotFit) {
    // A directory longer than the directory text is refused rather than cut.
    const std::string deep = root.string() + "/" + std::string(40, 'd');
    fs::create_directories(deep);
    // The target has more than 40 characters, since its last folder alone has 40, so it cannot fit
    // 32. `change` has room for it, which leaves the directory text as the only limit.
    Text<32> dir("/");
    Text<256> change(deep);
    int32_t ret = -1;
    bool is_file = true;
    IO_CHANGEDIR(dir, change, ret, is_file, status);
    // The folder exists, yet the code is the same 1 as for a name that cannot be found, and both
    // texts stay untouched.
    EXPECT_EQ(ret, 1);
    EXPECT_EQ(dir.str(), "/");
    EXPECT_EQ(change.str(), deep);
    EXPECT_EQ(status, ST_GOOD_STATUS);
}

}  // namespace

namespace {

// The growing list: every entry of a folder larger than any fixed room,
// names kept byte for byte (a trailing blank, bytes above 127, 200
// characters), the type and pattern applied and the order sorted; failures
// report the system's reason and leave the list empty.
TEST_F(DirTest, GrowingListHoldsEveryNameExactly) {
    // A trailing blank, a two-byte UTF-8 letter, a lone byte that is not valid UTF-8, and a name
    // of 204 characters, longer than the 132 that the table order compares.
    const std::vector<std::string> odd = {"trail.vol ", "sc\xc3\xa4n.vol", "latin\xe9.vol", std::string(200, 'y') + ".vol"};
    for (const auto& n : odd) touch(root / n);
    // More files than IO_MAX_FILES allows in the fixed table, so the list has to grow beyond that
    // limit.
    for (int i = 0; i < 12000; ++i) touch(root / ("s" + std::to_string(i) + ".tif"));
    fs::create_directories(root / "sub");
    IoNameList list;
    int32_t ret = -1, error = -1;
    Text<20> types[1] = {Text<20>("vol")};
    io_list_files(root.string(), 1, 1, TextArray(types), "", list, ret, error, status);
    ASSERT_EQ(status, ST_GOOD_STATUS);
    ASSERT_EQ(ret, IO_DIR_LISTED);
    // 12,000 numbered files and the 4 odd ones; the directory "sub" is not counted.
    EXPECT_EQ(list.NUMBER, 12004);
    std::vector<std::string> shown;
    for (int32_t j = 1; j <= list.NUM_SELECTED; ++j) shown.emplace_back(list.name(list.ORDER[static_cast<size_t>(j - 1)]));
    std::vector<std::string> expected = odd;
    std::sort(expected.begin(), expected.end());
    // "trail.vol " has to be selected although its extension is followed by a blank, and has to
    // come back with that blank still there.
    EXPECT_EQ(shown, expected);

    // A type count of 0 makes the call ignore `types`, so the ".tif" files are selected by the
    // pattern alone.
    io_list_files(root.string(), 1, 0, TextArray(types), "s1199*", list, ret, error, status);
    EXPECT_EQ(list.NUM_SELECTED, 11);  // s1199 and s11990 .. s11999

    io_list_directory(false, (root / "missing").string(), list, ret, error, status);
    EXPECT_EQ(ret, IO_DIR_CANNOT_ENTER);
    EXPECT_EQ(io_error_text(error), "No such file or directory");
    // The list held 12,004 entries before this call, so the failure has to empty it and not just
    // leave it alone.
    EXPECT_EQ(list.NUMBER, 0);
    io_list_directory(false, (root / "s1.tif").string(), list, ret, error, status);
    EXPECT_EQ(ret, IO_DIR_CANNOT_ENTER);
    EXPECT_EQ(io_error_text(error), "Not a directory");
    EXPECT_EQ(fs::current_path(), start_cwd);
    EXPECT_EQ(status, ST_GOOD_STATUS);
}

}  // namespace
