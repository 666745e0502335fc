// PostScript page-body lines of primitives and attributes.
#include <cmath>
#include <sstream>

#include "support/lg_test_util.h"

using lgtest::capture_stdout;
using lgtest::KernelTest;
using lgtest::PS_UNIT;

namespace {

// Each test starts with an open portrait driver that maps the unit square onto the page, makes its
// driver calls and then reads the file back once through body(). Expected coordinates are
// therefore device units: the offsets 180 and 230 plus the world value times the scale, cut to
// whole numbers. For example, y 0.1 gives 230 + trunc(787.1) = 1017.
class PsOutputTest : public KernelTest {
protected:
    std::filesystem::path p;
    void SetUp() override {
        KernelTest::SetUp();
        p = open_ps_file();
        LG_PS_OPEN(PS_UNIT, false, false, true, status);
        // The world's full x range goes to the short side of the page and its y range to the long
        // one, so equal world steps differ on paper: 0.1 is 556 units across but 787 upwards.
        LG_PS_TRANSFORM(0, 0, 1, 1, 0, 0, LG_SHORT_SIDE, 1, status);
        ASSERT_EQ(status, ST_GOOD_STATUS);
    }
    std::vector<std::string> body() {
        auto lines = finish_ps_file(p);
        auto it = std::find(lines.begin(), lines.end(), "% End of prologue");
        // Two lines are skipped, the marker and the empty line after it, so index 0 is the first
        // line the test itself caused.
        return std::vector<std::string>(it + 2, lines.end());
    }
    // All numbers of a body, in order, up to their keywords.
    static std::vector<long> numbers(const std::vector<std::string>& lines) {
        std::vector<long> out;
        for (const auto& l : lines) {
            std::istringstream in(l);
            std::string w;
            // Reading word by word makes the result independent of where the driver broke its
            // lines. A fraction would be cut to its whole part by stol, so this suits coordinate
            // lines, not colour lines.
            while (in >> w)
                if (std::isdigit(static_cast<unsigned char>(w[0])) || w[0] == '-') out.push_back(std::stol(w));
        }
        return out;
    }
};

TEST_F(PsOutputTest, TwoPointLinesUseShortForms) {
    // The first two lines are given from the larger coordinate to the smaller. The short forms
    // hold a length and then the end with the smaller coordinate: 1293 - 736 = 557 for hl, 7313 -
    // 1017 = 6296 for vl. The diagonal has no short form and lists its points last first.
    const float hx[2] = {0.2f, 0.1f}, hy[2] = {0.5f, 0.5f};
    const float vx[2] = {0.3f, 0.3f}, vy[2] = {0.9f, 0.1f};
    const float dx[2] = {0.1f, 0.2f}, dy[2] = {0.1f, 0.2f};
    LG_PS_PL(2, hx, hy, status);
    LG_PS_PL(2, vx, vy, status);
    LG_PS_PL(2, dx, dy, status);
    EXPECT_EQ(status, ST_GOOD_STATUS);
    // x: 0.1 -> 736, 0.2 -> 1293, 0.3 -> 1849; y: 0.1 -> 1017, 0.5 -> 4165, 0.9 -> 7313.
    const std::vector<std::string> expected = {"557 736 4165 hl", "6296 1849 1017 vl", "1293 1804 736 1017 2 pl"};
    EXPECT_EQ(body(), expected);
}

TEST_F(PsOutputTest, ClosedAndOpenPolylines) {
    // First and last point are equal, which is what selects cl. The repeated point is then
    // dropped, so five points give a count of 4.
    const float x[5] = {0.1f, 0.2f, 0.2f, 0.1f, 0.1f};
    const float y[5] = {0.1f, 0.1f, 0.2f, 0.2f, 0.1f};
    LG_PS_PL(5, x, y, status);
    // The same square with 201 points (the first four repeated) is never closed.
    std::vector<float> bx(201), by(201);
    // Going round the corners by i % 4 brings point 201 back to the first corner, so this line
    // also ends where it began. It must still be written with pl, because a path split over
    // several commands cannot be closed by one of them.
    for (int i = 0; i < 201; ++i) {
        bx[static_cast<size_t>(i)] = x[i % 4];
        by[static_cast<size_t>(i)] = y[i % 4];
    }
    bx[200] = x[0];
    by[200] = y[0];
    LG_PS_PL(201, bx.data(), by.data(), status);
    auto lines = body();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "736 1804 1293 1804 1293 1017 736 1017 4 cl");
    int pl_commands = 0;
    // The length test comes first because substr with a start beyond the end of a short line would
    // throw.
    for (const auto& l : lines) pl_commands += l.size() > 3 && l.substr(l.size() - 3) == " pl";
    EXPECT_EQ(pl_commands, 2);  // 200 points, then points 200 and 201
    EXPECT_EQ(lines.back().substr(lines.back().size() - 4), "2 pl");
}

TEST_F(PsOutputTest, LongPolylineIsSplitIntoContinuousPieces) {
    // 450 points with distinct device x: 180 + i.
    std::vector<float> x(450), y(450);
    const float scale = LG_PS_REGION.x_scale;
    for (int i = 0; i < 450; ++i) {
        // The half unit keeps float rounding from pushing a value below its whole number, so
        // truncation in the driver gives back exactly i.
        x[static_cast<size_t>(i)] = (static_cast<float>(i) + 0.5f) / scale;
        y[static_cast<size_t>(i)] = 0.5f;
    }
    LG_PS_PL(450, x.data(), y.data(), status);
    auto lines = body();
    for (const auto& l : lines) EXPECT_LE(l.size(), 80u) << l;
    // Split the numbers into commands at each count.
    std::vector<std::vector<long>> commands;
    std::vector<long> current;
    for (const auto& l : lines) {
        std::istringstream in(l);
        std::string w;
        while (in >> w) {
            // A command may spread over several lines, so only the keyword ends it. What was
            // collected before it is the coordinates followed by the count.
            if (w == "pl") {
                commands.push_back(current);
                current.clear();
            } else {
                current.push_back(std::stol(w));
            }
        }
    }
    ASSERT_EQ(commands.size(), 3u);
    // Neighbouring pieces share a point so that the line has no gap: 1 to 200, 200 to 399, 399 to
    // 450. The counts add up to 452, two more than the points given, one for each joint.
    const long counts[3] = {200, 200, 52};
    const long first_point[3] = {1, 200, 399};
    for (size_t c = 0; c < 3; ++c) {
        const auto& cmd = commands[c];
        ASSERT_EQ(cmd.back(), counts[c]);
        ASSERT_EQ(static_cast<long>(cmd.size()), 2 * counts[c] + 1);
        // Points are written last first: the first point of the piece sits
        // just before the count.
        EXPECT_EQ(cmd[cmd.size() - 3], 180 + first_point[c] - 1) << c;
        // The piece's last point comes first. For the first piece that is point 200 with i = 199,
        // so 180 + 1 + 200 - 2 = 379.
        EXPECT_EQ(cmd[0], 180 + first_point[c] + counts[c] - 2) << c;
    }
}

TEST_F(PsOutputTest, FillAreaKeepsVertexOrder) {
    std::vector<float> x(40), y(40);
    for (int i = 0; i < 40; ++i) {
        x[static_cast<size_t>(i)] = 0.01f * static_cast<float>(i);
        y[static_cast<size_t>(i)] = 0.5f;
    }
    LG_PS_FA(40, x.data(), y.data(), status);
    // Two vertices make no area and are refused. The file must show no trace of them, which the
    // checks on the last line and on the number count below confirm.
    const float tx[2] = {0, 1}, ty[2] = {0, 1};
    LG_PS_FA(2, tx, ty, status);
    EXPECT_EQ(status, LG_BASE + 17);
    EXPECT_EQ(ST_DBPOSITION.str(), "Function LG_PS_FA V0.1");
    status = ST_GOOD_STATUS;
    auto lines = body();
    EXPECT_GT(lines.size(), 1u);
    for (const auto& l : lines) EXPECT_LE(l.size(), 80u);
    EXPECT_EQ(lines.back().substr(lines.back().size() - 5), "40 fa");
    auto n = numbers(lines);
    // 40 vertices give 80 coordinates, and the count before fa is the 81st number.
    ASSERT_EQ(n.size(), 81u);
    // Unlike polylines, vertices are written first to last, so vertex i stands at 2i and 2i + 1.
    // Vertex 10, at x = 0.1, gives 736.
    for (size_t i = 0; i < 40; ++i) {
        EXPECT_EQ(n[2 * i], static_cast<long>(std::trunc(x[i] * LG_PS_REGION.x_scale) + LG_PS_REGION.x_offset));
        EXPECT_EQ(n[2 * i + 1], 4165);
    }
}

TEST_F(PsOutputTest, TextEscapesAndContinues) {
    // Trailing blanks are dropped and parentheses escaped, since a bare one could end or nest a
    // PostScript string.
    LG_PS_TEXT(0.5f, 0.5f, "x(y)z   ", status);
    LG_PS_TEXT(0.5f, 0.5f, "        ", status);  // blank: nothing
    LG_PS_TEXT(0, 0, "a\\b", status);
    std::string long_text(100, '(');
    LG_PS_TEXT(0, 0, long_text, status);
    auto lines = body();
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[0], "(x\\(y\\)z)");
    EXPECT_EQ(lines[1], "2962 4165 tx");
    EXPECT_EQ(lines[2], "(a\\\\b)");
    EXPECT_EQ(lines[3], "180 230 tx");
    // 100 escaped parentheses: lines of at most 78 characters ending in a
    // continuation backslash, each escape pair whole.
    size_t pairs = 0;
    size_t i = 4;
    for (; i < lines.size() && lines[i] != "180 230 tx"; ++i) {
        std::string l = lines[i];
        EXPECT_LE(l.size(), 78u);
        // Only the first line carries the parenthesis that opens the string. With it, 38 pairs and
        // a continuation backslash fill 78 characters exactly.
        if (i == 4) l = l.substr(1);
        // The text holds no closing parenthesis, so an unescaped one at the end of a line can only
        // be the string's own end.
        if (l.back() == ')' && l[l.size() - 2] != '\\') {
            l.pop_back();
        } else if (l.size() % 2 == 1) {
            // Pairs take two characters each, so an odd length means one extra character.
            // PostScript ignores a backslash followed by a line end inside a string, so it adds
            // nothing to the text.
            l.pop_back();  // the continuation backslash
        }
        ASSERT_EQ(l.size() % 2, 0u) << lines[i];
        for (size_t k = 0; k < l.size(); k += 2) EXPECT_EQ(l.substr(k, 2), "\\(");
        pairs += l.size() / 2;
    }
    EXPECT_EQ(pairs, 100u);
    // Shows that the loop stopped at the position line and did not just run out of lines.
    EXPECT_LT(i, lines.size());
}

TEST_F(PsOutputTest, AttributeLines) {
    // Font and height share the tf command, so setting either writes both: the font change repeats
    // the current height 131, and the height 0.02 x 7871 = 157.4 becomes 157 with font 2 kept.
    LG_PS_TEXTFONT(2, status);
    LG_PS_TEXTHEIGHT(0.02f, status);
    // Angles are rounded to whole degrees with halves going away from zero, hence 90 and -1.
    LG_PS_TEXTANGLE(89.5f, status);
    LG_PS_TEXTANGLE(-0.5f, status);
    LG_PS_TEXTALIGNMENT(2, 6, status);
    LG_PS_LINEWIDTH(1.0f, status);
    LG_PS_LINEWIDTH(0.0f, status);
    LG_PS_LINESTYLE(4, status);
    LG_PS_LINECOLOUR(1.0f, 0.5f, 0.0f, status);
    // Colour components keep at most four decimals without trailing zeros, so 0.33333 becomes
    // 0.3333 and 0.999999 becomes 1.
    LG_PS_FILLCOLOUR(0.8666f, 0.235f, 1.0f, status);
    LG_PS_TEXTCOLOUR(0.33333f, 0.0f, 0.999999f, status);
    EXPECT_EQ(status, ST_GOOD_STATUS);
    const std::vector<std::string> expected = {"131 2 tf",      "157 2 tf",      "90 td",    "-1 td",
                                               "2 6 ta",        "5 pw",          "0 pw",     "4 pt",
                                               "1 0.5 0 pc",    "0.8666 0.235 1 fc", "0.3333 0 1 tc"};
    EXPECT_EQ(body(), expected);
}

TEST_F(PsOutputTest, InvalidAttributesWriteNothing) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing; status is handed
        // in as the argument.
        void (*call)(int32_t&);
        int32_t status;
        const char* position;
    };
    const Case cases[] = {
        {"red 1.2", [](int32_t& s) { LG_PS_LINECOLOUR(1.2f, 0, 0, s); }, LG_BASE + 21,
         "Function LG_PS_LINECOLOUR V0.2"},
        {"blue -0.1", [](int32_t& s) { LG_PS_FILLCOLOUR(0, 0, -0.1f, s); }, LG_BASE + 21,
         "Function LG_PS_FILLCOLOUR V0.2"},
        {"green 2", [](int32_t& s) { LG_PS_TEXTCOLOUR(0, 2, 0, s); }, LG_BASE + 21,
         "Function LG_PS_TEXTCOLOUR V0.2"},
        {"width -1", [](int32_t& s) { LG_PS_LINEWIDTH(-1, s); }, LG_BASE + 21, "Function LG_PS_LINEWIDTH V0.1"},
        {"style 5", [](int32_t& s) { LG_PS_LINESTYLE(5, s); }, LG_BASE + 21, "Function LG_PS_LINESTYLE V0.1"},
        {"height 0", [](int32_t& s) { LG_PS_TEXTHEIGHT(0, s); }, LG_BASE + 21, "Function LG_PS_TEXTHEIGHT V0.3"},
        {"height 1", [](int32_t& s) { LG_PS_TEXTHEIGHT(1, s); }, LG_BASE + 21, "Function LG_PS_TEXTHEIGHT V0.3"},
        {"height rounds to 0", [](int32_t& s) { LG_PS_TEXTHEIGHT(0.00005f, s); }, LG_BASE + 9999,
         "Function LG_PS_TEXTHEIGHT V0.3"},
        {"horizontal alignment 4", [](int32_t& s) { LG_PS_TEXTALIGNMENT(4, 0, s); }, LG_BASE + 17,
         "Function LG_PS_TEXTALIGNMENT V0.2"},
        {"vertical alignment -1", [](int32_t& s) { LG_PS_TEXTALIGNMENT(0, -1, s); }, LG_BASE + 17,
         "Function LG_PS_TEXTALIGNMENT V0.2"},
        {"one point", [](int32_t& s) {
             const float v[1] = {0};
             LG_PS_PL(1, v, v, s);
         },
         LG_BASE + 17, "Function LG_PS_PL V0.4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // From the second row on, status still holds the error of the row before, so ST_DEF_SYSTEM
        // is run again ahead of each call.
        ST_DEF_SYSTEM(status);
        std::string out = capture_stdout([&] { c.call(status); });
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(ST_DBPOSITION.str(), c.position);
        // A height of 0.00005 is above zero but comes to 0.39 device units, which rounds to
        // nothing. That case has its own status and a warning on standard output.
        if (c.status == LG_BASE + 9999) {
            EXPECT_EQ(out, "WARNING: Attempt to set zero or negative height text characters\n");
        }
    }
    status = ST_GOOD_STATUS;
    EXPECT_TRUE(body().empty());
}

TEST_F(PsOutputTest, GreyFilesWriteLuminance) {
    // The flag is changed after SetUp has opened the driver, so it has to take effect on colour
    // calls made later. Grey is still written as three equal components with the usual keywords:
    // pure red weighs 0.3, and white stays 1.
    LG_PS_FORMAT.colour = false;
    LG_PS_FILLCOLOUR(1.0f, 0.0f, 0.0f, status);
    LG_PS_LINECOLOUR(1.0f, 1.0f, 1.0f, status);
    const std::vector<std::string> expected = {"0.3 0.3 0.3 fc", "1 1 1 pc"};
    EXPECT_EQ(body(), expected);
}

}  // namespace
