// Terminal line input and statement translation: comments, quotes,
// assignments and substitution, continuation lines typed at the terminal
// (standard input fed from a file), the escape line and the end of input.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "lang_support.h"

namespace {

class Translate : public testing::Test {
protected:
    void SetUp() override {
        lang_reset();
        lang_feed_stdin("");
    }
    struct Out {
        std::string line;
        int32_t nchars = -1;
        int32_t result = -1;
        int32_t status = 0;
        std::string console;
    };
    static Out translate(const std::string& answer) {
        Out o;
        Text<132> line(answer);
        o.nchars = SLEN(line);
        o.status = ST_GOOD_STATUS;
        testing::internal::CaptureStdout();
        IO_TRANSLATE(o.nchars, line, o.result, o.status);
        o.console = testing::internal::GetCapturedStdout();
        o.line = line.str();
        return o;
    }
};

TEST_F(Translate, CommentsQuotesAndPlainAnswers) {
    struct Case {
        const char* in;
        const char* out;
        int32_t result;
    } cases[] = {
        {"5 ! five", "5", 1},          {"'It''s'", "It's", 0},        {"'a ! b'", "a ! b", 0},
        {"  'x'", "  'x'", 1},          {"A >= B", "A >= B", 1},       {"A == B", "A == B", 1},
        {"A <= B ! c", "A <= B", 1},   {"=5", "=5", 2},               {"X=", "X=", 2},
        {"! all comment", "", 1},      {"'a=b'", "a=b", 0},           {"''", "", 0},
    };
    for (const Case& c : cases) {
        Out o = translate(c.in);
        EXPECT_EQ(o.line, c.out) << c.in;
        EXPECT_EQ(o.result, c.result) << c.in;
        EXPECT_EQ(o.nchars, static_cast<int32_t>(std::string(c.out).size())) << c.in;
        EXPECT_EQ(o.status, ST_GOOD_STATUS) << c.in;
    }
}

TEST_F(Translate, AssignmentDefinesAndNamesSubstitute) {
    Out def = translate("X = 2*3");
    EXPECT_EQ(def.status, ST_NO_ANSWER);
    EXPECT_EQ(def.result, 0);
    EXPECT_EQ(def.line, "X = 2*3");  // the statement itself stays
    Out use = translate("X");
    EXPECT_EQ(use.line, "6");
    EXPECT_EQ(use.nchars, 1);
    EXPECT_EQ(use.result, 0);
    Out change = translate("X = 2.5");
    EXPECT_EQ(change.status, ST_GOOD_STATUS);
    EXPECT_EQ(change.result, 3);
    EXPECT_EQ(change.line, "X = 2.5");
    EXPECT_EQ(change.console, "WARNING: Attempt to change data type or variable\n");
    EXPECT_EQ(translate("X = X + 1").status, ST_NO_ANSWER);
    EXPECT_EQ(translate("X").line, "7");

    EXPECT_EQ(translate("T = 'a b' // 'c'").status, ST_NO_ANSWER);  // blanks inside quotes stay
    EXPECT_EQ(translate("T").line, "a bc");
    EXPECT_EQ(translate("L = 1 .LT. 2").status, ST_NO_ANSWER);
    EXPECT_EQ(translate("L").line, ".TRUE.");
    EXPECT_EQ(translate("R = 2.5").status, ST_NO_ANSWER);
    EXPECT_EQ(translate("R").line, IO_RTOC(2.5F));
    EXPECT_EQ(translate("My Var = 4").status, ST_NO_ANSWER);  // inner blanks are part of the name
    EXPECT_EQ(translate("My Var").line, "4");
    EXPECT_EQ(translate("Y = 1 ! Y = 2").status, ST_NO_ANSWER);
    EXPECT_EQ(translate("Y").line, "1");
    EXPECT_EQ(translate("E = ''").status, ST_NO_ANSWER);
    Out empty = translate("E");
    EXPECT_EQ(empty.line, "");
    EXPECT_EQ(empty.nchars, 0);
    EXPECT_EQ(empty.result, 0);
}

TEST_F(Translate, FailedAssignmentIsTheAnswerAsTyped) {
    Out bad = translate("Y = ABC");
    EXPECT_EQ(bad.result, 4);
    EXPECT_EQ(bad.status, ST_GOOD_STATUS);
    EXPECT_EQ(bad.line, "Y = ABC");
    EXPECT_NE(bad.console.find("WARNING: Problem converting token to an integer value:"), std::string::npos);
    Out noname = translate("  = 3");
    EXPECT_EQ(noname.result, 2);
    // Names of more than 32 characters would share a variable with any other
    // name of the same first 32: refused with a warning, the line left as typed.
    const std::string lab_a = "slices_for_the_big_volume_in_lab_A", lab_b = "slices_for_the_big_volume_in_lab_B";
    Out a = translate(lab_a + " = 650");
    EXPECT_EQ(a.result, 4);
    EXPECT_EQ(a.status, ST_GOOD_STATUS);
    EXPECT_EQ(a.line, lab_a + " = 650");
    EXPECT_NE(a.console.find("WARNING: A variable name may have at most 32 characters; not defined:"),
              std::string::npos);
    EXPECT_EQ(translate(lab_b + " = 300").result, 4);
    EXPECT_EQ(IO_VVARIABLES.NUMBER, 0);
    EXPECT_NE(translate(lab_a).line, "300");
}

TEST_F(Translate, ContinuationLinesComeFromTheTerminal) {
    lang_feed_stdin("\n2 ! two\n");
    Out o = translate("1 + &");
    EXPECT_EQ(o.line, "1 +  2");
    EXPECT_EQ(o.nchars, 6);
    EXPECT_EQ(o.console, "Continuation:Continuation:");  // asked again after the empty line

    lang_feed_stdin("Z = 2*&\n3\n");
    Out a = translate("Q = 5 &");  // the continued statement is one assignment
    EXPECT_EQ(a.status, ST_GOOD_STATUS);
    EXPECT_NE(a.result, 0);  // "5 Z=2*3" does not evaluate

    lang_feed_stdin("*4\n");
    EXPECT_EQ(translate("K = 3&").status, ST_NO_ANSWER);
    EXPECT_EQ(translate("K").line, "12");  // "3 *4" without the blank is 3*4
}

TEST_F(Translate, AStatementTakesAtMostTwentyLines) {
    std::string more;
    for (int i = 2; i <= 25; ++i) more += std::to_string(i) + "&\n";
    lang_feed_stdin(more);
    Out o = translate("1&");
    std::string expect = "1";
    for (int i = 2; i <= 20; ++i) expect += " " + std::to_string(i);
    EXPECT_EQ(o.line, expect);
    EXPECT_EQ(o.status, ST_GOOD_STATUS);
    // The 21st line is still waiting at the terminal.
    Text<132> prompt[1] = {Text<132>("next:")};
    Text<132> line;
    int32_t nchars = 0;
    int32_t status = ST_GOOD_STATUS;
    testing::internal::CaptureStdout();
    IO_INPUT_LINE(false, 1, 1, TextArray(prompt), nchars, line, status);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(line.str(), "21&");
}

// A reader of continuation lines set in place of the terminal, as a window
// program sets one: the lines it hands out, and what it was asked with.
struct SetReader {
    static inline std::vector<std::string> lines;
    static inline size_t next = 0;
    static inline std::vector<std::pair<std::string, std::string>> asked;  // prompt, statement so far
    // Past its lines the reader answers nothing, as CANCEL in the window.
    static void read(std::string_view prompt, std::string_view statement, int32_t& nchars, TextRef line,
                     int32_t& status) {
        asked.emplace_back(prompt, statement);
        if (next >= lines.size()) {
            status = ST_NO_ANSWER;
            return;
        }
        line = lines[next++];
        nchars = SLEN(line.view());
    }
    explicit SetReader(std::vector<std::string> l) {
        lines = std::move(l);
        next = 0;
        asked.clear();
        int32_t status = ST_GOOD_STATUS;
        IO_SET_CONTINUATION(read, status);
    }
    ~SetReader() {
        int32_t status = ST_GOOD_STATUS;
        IO_SET_CONTINUATION(nullptr, status);
    }
};

TEST_F(Translate, ContinuationLinesFromTheReaderTheProgramSets) {
    lang_feed_stdin("9\n");  // a line at the terminal that must stay unread
    {
        SetReader reader({"", "2 ! two"});
        Out o = translate("1 + &");
        EXPECT_EQ(o.line, "1 +  2");
        EXPECT_EQ(o.status, ST_GOOD_STATUS);
        EXPECT_EQ(o.console, "");  // nothing asked at the terminal
        // Asked with the prompt and the statement so far, again after the empty line.
        const std::vector<std::pair<std::string, std::string>> asked = {{"Continuation: ", "1 + "},
                                                                        {"Continuation: ", "1 + "}};
        EXPECT_EQ(SetReader::asked, asked);
    }
    {
        std::vector<std::string> more;
        for (int i = 2; i <= 25; ++i) more.push_back(std::to_string(i) + "&");
        SetReader reader(more);
        Out o = translate("1&");
        std::string expect = "1";
        for (int i = 2; i <= 20; ++i) expect += " " + std::to_string(i);
        EXPECT_EQ(o.line, expect);
        EXPECT_EQ(o.status, ST_GOOD_STATUS);
        ASSERT_EQ(SetReader::asked.size(), 19U);  // lines 2 to 20, no 21st
        EXPECT_EQ(SetReader::asked.back().second, expect.substr(0, expect.rfind(' ')));
    }
    {
        SetReader reader({"2 &"});  // then no answer: the whole statement goes
        Out o = translate("1 + &");
        EXPECT_EQ(o.status, ST_NO_ANSWER);
        EXPECT_EQ(o.line, "");
        EXPECT_EQ(o.nchars, 0);
        EXPECT_EQ(SetReader::asked.size(), 2U);
    }
    // Cleared, the terminal is read again: its line was left for it.
    Out o = translate("1 + &");
    EXPECT_EQ(o.line, "1 +  9");
    EXPECT_EQ(o.console, "Continuation:");
}

TEST_F(Translate, EscapeStopsTheStatementAndEndOfInputCancelsIt) {
    lang_feed_stdin("\\\\   \n");
    Out esc = translate("1 + &");
    EXPECT_EQ(esc.status, ST_USER_ESCAPE);
    EXPECT_EQ(esc.line, "1 +");
    // The end of input answers nothing, also after lines already joined.
    lang_feed_stdin("2 &\n");
    Out eof = translate("1 + &");
    EXPECT_EQ(eof.status, ST_NO_ANSWER);
    EXPECT_EQ(eof.line, "");
    EXPECT_EQ(eof.nchars, 0);
}

TEST_F(Translate, EndOfInputAtATerminalCancelsOnlyThatRead) {
    // The continuation lines come from a real terminal: a pseudo-terminal
    // whose other side types for the user.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) GTEST_SKIP() << "no pseudo-terminal";
    ASSERT_NE(std::freopen(ptsname(master), "r", stdin), nullptr);
    auto typed = [&](const char* keys) {
        ASSERT_EQ(write(master, keys, std::strlen(keys)), static_cast<ssize_t>(std::strlen(keys)));
    };
    typed("\x04");  // Ctrl-D
    EXPECT_EQ(translate("1 + &").status, ST_NO_ANSWER);
    typed("\x04");  // again: read afresh, not reported at once from the first
    EXPECT_EQ(translate("2 + &").status, ST_NO_ANSWER);
    typed("3\n");
    Out o = translate("4 + &");
    EXPECT_EQ(o.status, ST_GOOD_STATUS);
    EXPECT_EQ(o.line, "4 +  3");
    ASSERT_NE(std::freopen("/dev/null", "r", stdin), nullptr);
    close(master);
}

class LineInput : public testing::Test {
protected:
    void SetUp() override { lang_reset(); }
    static int32_t read(const char* prompts[], int32_t n, std::string& console) {
        Text<40> p[3];
        for (int32_t i = 0; i < n; ++i) p[i] = prompts[i];
        int32_t status = ST_GOOD_STATUS;
        testing::internal::CaptureStdout();
        IO_READ(3, n, TextArray(p), status);
        console = testing::internal::GetCapturedStdout();
        return status;
    }
};

TEST_F(LineInput, PromptsLinesAndTheEscapeLine) {
    lang_feed_stdin("  hello  \n\n \\\\\n\\\\  \n" + std::string(150, 'x') + "\nnext\n");
    const char* three[] = {"Line one", "Line two", "Answer: "};
    std::string console;
    ASSERT_EQ(read(three, 3, console), ST_GOOD_STATUS);
    EXPECT_EQ(console, "Line one\nLine two\nAnswer:");
    EXPECT_EQ(QUON_IO_DBINTERACTIVE.str(), "  hello");
    EXPECT_EQ(QUON_IO_DBDB.LINE_LENGTH, 7);
    EXPECT_EQ(QUON_IO_DBDB.LINE_POSITION, 1);
    EXPECT_FALSE(QUON_IO_DBDB.NEED_LINE);

    // The pending line is handed out, then used up.
    Text<132> line;
    int32_t nchars = 0;
    int32_t status = ST_GOOD_STATUS;
    Text<40> p[1] = {Text<40>("? ")};
    QUON_IO_DBDB.LINE_POSITION = 3;
    IO_INPUT_LINE(false, 1, 1, TextArray(p), nchars, line, status);
    EXPECT_EQ(line.str(), "hello");
    EXPECT_EQ(nchars, 5);
    EXPECT_TRUE(QUON_IO_DBDB.NEED_LINE);

    // An empty line: blank with one character.
    testing::internal::CaptureStdout();
    IO_INPUT_LINE(false, 1, 1, TextArray(p), nchars, line, status);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, ST_GOOD_STATUS);
    EXPECT_EQ(line.str(), "");
    EXPECT_EQ(nchars, 1);

    const char* one[] = {"? "};
    ASSERT_EQ(read(one, 1, console), ST_GOOD_STATUS);  // " \\" is not the escape line
    EXPECT_EQ(QUON_IO_DBINTERACTIVE.str(), " \\\\");
    QUON_IO_DBINTERACTIVE = "kept";
    EXPECT_EQ(read(one, 1, console), ST_USER_ESCAPE);  // "\\" followed by blanks is
    EXPECT_EQ(QUON_IO_DBINTERACTIVE.str(), "kept");
    ASSERT_EQ(read(one, 1, console), ST_GOOD_STATUS);  // a long line keeps 132 characters
    EXPECT_EQ(QUON_IO_DBINTERACTIVE.str(), std::string(132, 'x'));
    ASSERT_EQ(read(one, 1, console), ST_GOOD_STATUS);
    EXPECT_EQ(QUON_IO_DBINTERACTIVE.str(), "next");
    EXPECT_EQ(read(one, 1, console), ST_NO_ANSWER);  // end of input
    EXPECT_EQ(QUON_IO_DBINTERACTIVE.str(), "next");
}

TEST_F(LineInput, TranslatedLineAndBadStatus) {
    lang_feed_stdin("V = 3\n'q''s'\n");
    Text<40> p[1] = {Text<40>("? ")};
    Text<132> line;
    int32_t nchars = 0;
    int32_t status = ST_GOOD_STATUS;
    testing::internal::CaptureStdout();
    IO_INPUT_LINE(true, 1, 1, TextArray(p), nchars, line, status);
    EXPECT_EQ(status, ST_NO_ANSWER);
    status = ST_GOOD_STATUS;
    IO_INPUT_LINE(true, 1, 1, TextArray(p), nchars, line, status);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(line.str(), "q's");
    EXPECT_EQ(nchars, 3);
    status = IO_BASE + 1;
    IO_INPUT_LINE(true, 1, 1, TextArray(p), nchars, line, status);
    EXPECT_EQ(ST_DBPOSITION.str(), "Subroutine IO_INPUT_LINE V0.4");
}

}  // namespace
