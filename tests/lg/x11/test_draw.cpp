// Window drawing on a real X server: the window itself, the transformation,
// polylines, polygons, pens and brushes, clipping and text placement, all
// checked on the pixels read back from the window.
#include "x11_fixture.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr uint32_t WHITE = 0xFFFFFF, BLACK = 0x000000;

void load_colour(int32_t index, float r, float g, float b) {
    static float table[256][3];
    table[index][0] = r;
    table[index][1] = g;
    table[index][2] = b;
    int32_t st = -1;
    LG_X11_COLOURMAP(255, index, index, table, 9, 255, st);
    ASSERT_EQ(st, 0);
}

void clear_window() {
    XClearWindow(x11_display, window_handle);
    settle();
}

// Pixel position of a world point, computed here from the data window and
// viewport independently of the driver.
struct Mapping {
    float wx0, wy0, wx1, wy1, vx0, vy0, vx1, vy1;
    int column(float x, int m) const {
        double s = (vx1 - vx0) * m / (wx1 - wx0);
        return static_cast<int>(std::trunc(x * s + (m * vx0 - wx0 * s)));
    }
    int row(float y, int m, int height) const {
        double s = (vy1 - vy0) * m / (wy1 - wy0);
        return static_cast<int>(std::trunc(height - (y * s + (m * vy0 - wy0 * s))));
    }
};

using DrawTest = WindowTest;

TEST_F(DrawTest, WindowHasItsTitleSizePlaceAndCloseProtocol) {
    char* name = nullptr;
    ASSERT_TRUE(XFetchName(x11_display, window_handle, &name));
    EXPECT_STREQ(name, "Duvov Uzedivoz Window");
    XFree(name);
    XWindowAttributes wa;
    XGetWindowAttributes(x11_display, window_handle, &wa);
    EXPECT_EQ(wa.width, 500);
    EXPECT_EQ(wa.height, 707);
    int rx = -1, ry = -1;
    Window child;
    XTranslateCoordinates(x11_display, window_handle, wa.root, 0, 0, &rx, &ry, &child);
    EXPECT_EQ(rx, 0);
    EXPECT_EQ(ry, 0);
    Atom* protocols = nullptr;
    int n = 0;
    ASSERT_TRUE(XGetWMProtocols(x11_display, window_handle, &protocols, &n));
    ASSERT_EQ(n, 1);
    EXPECT_EQ(protocols[0], XInternAtom(x11_display, "WM_DELETE_WINDOW", False));
    XFree(protocols);
    int32_t a, b, c, d;
    LG_X11_COLOURRANGE(a, b, c, d);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 255);
    EXPECT_EQ(c, 9);
    EXPECT_EQ(d, 255);

    LG_X11_CLOSE();
    open_window(2);
    XGetWindowAttributes(x11_display, window_handle, &wa);
    EXPECT_EQ(wa.width, 707);
    EXPECT_EQ(wa.height, 500);
    EXPECT_EQ(x11_max_pixels, 707);
}

TEST(DrawNoDisplay, OpenFailsWhenTheDisplayCannotBeOpened) {
    std::string saved = std::getenv("DISPLAY");
    setenv("DISPLAY", ":4321", 1);
    int32_t st = 0;
    LG_X11_OPEN(1, 0, 0, 500, 707, st);
    setenv("DISPLAY", saved.c_str(), 1);
    EXPECT_NE(st, 0);
    int32_t ev = 7;
    float x = 0, y = 0;
    LG_X11_COORDINATE(0, ev, x, y, st);   // no window: refused, no wait
    EXPECT_NE(st, 0);
}

TEST_F(DrawTest, PolylinesLandOnThePredictedPixels) {
    const Mapping maps[] = {
        {0, 0, 10, 10, 0.1f, 0.1f, 0.6f, 0.9f},
        {-5, 2, 5, 4, 0.0f, 0.2f, 0.7071068f, 0.5f},
    };
    for (const Mapping& m : maps) {
        clear_window();
        int32_t st = -1;
        LG_X11_TRANSFORM(m.wx0, m.wy0, m.wx1, m.wy1, m.vx0, m.vy0, m.vx1, m.vy1, st);
        EXPECT_EQ(st, 0);
        float xa = m.wx0 + 0.2f * (m.wx1 - m.wx0), xb = m.wx0 + 0.8f * (m.wx1 - m.wx0);
        float ya = m.wy0 + 0.3f * (m.wy1 - m.wy0);
        float xs[2] = {xa, xb}, ys[2] = {ya, ya};
        LG_X11_PL(2, xs, ys, st);
        EXPECT_EQ(st, 0);
        settle();
        int row = m.row(ya, 707, 707);
        int mid = (m.column(xa, 707) + m.column(xb, 707)) / 2;
        EXPECT_EQ(window_rgb(mid, row), BLACK) << "row " << row;
        EXPECT_EQ(window_rgb(mid, row - 1), WHITE);
        EXPECT_EQ(window_rgb(mid, row + 1), WHITE);
        EXPECT_EQ(window_rgb(m.column(xa, 707) - 1, row), WHITE);
    }
    // The page corner (1, 1) of a portrait window is column 499, row 0.
    clear_window();
    int32_t st = -1;
    LG_X11_TRANSFORM(0, 0, 1, 1, 0, 0, 0.7071068f, 1.0f, st);
    float xs[2] = {1.0f, 1.0f}, ys[2] = {1.0f, 0.5f};
    LG_X11_PL(2, xs, ys, st);
    settle();
    EXPECT_EQ(window_rgb(499, 0), BLACK);
    EXPECT_EQ(window_rgb(499, 300), BLACK);
    EXPECT_EQ(window_rgb(498, 300), WHITE);
}

TEST_F(DrawTest, LongPolylineStaysContinuousAcrossItsPieces) {
    // Points 1-200 at A, 201-399 at B, 400-450 at C: only the segments
    // 200-201 and 399-400 join A to B and B to C.
    std::vector<float> x(450), y(450);
    for (int i = 0; i < 450; ++i) {
        int k = i + 1;
        x[i] = k <= 200 ? 0.1f : 0.6f;
        y[i] = k <= 399 ? 0.5f : 0.9f;
    }
    int32_t st = -1;
    LG_X11_PL(450, x.data(), y.data(), st);
    EXPECT_EQ(st, 0);
    settle();
    EXPECT_EQ(window_rgb(250, 353), BLACK);   // A to B, row trunc(707 - 353.5)
    EXPECT_EQ(window_rgb(424, 707 - 500), BLACK);   // B to C
    LG_X11_PL(1, x.data(), y.data(), st);
    EXPECT_EQ(st, 2);
}

TEST_F(DrawTest, PolygonsFillWithPureColoursUpToTwoHundredVertices) {
    int32_t st = -1;
    // A square with 200 vertices (50 along each side).
    std::vector<float> x, y;
    for (int side = 0; side < 4; ++side) {
        for (int i = 0; i < 50; ++i) {
            float t = 0.1f + 0.4f * static_cast<float>(i) / 50.0f;
            float u = 0.5f - (t - 0.1f);
            float px[4] = {t, 0.5f, u, 0.1f}, py[4] = {0.1f, t, 0.5f, u};
            x.push_back(px[side]);
            y.push_back(py[side]);
        }
    }
    ASSERT_EQ(x.size(), 200u);
    // Colour-table entries 3 and 20 changed: fill 3 stays pure red, 20 follows the table.
    load_colour(3, 0.0f, 0.5f, 0.5f);
    load_colour(20, 1.0f, 0.5f, 0.0f);
    const struct {
        int32_t index;
        uint32_t rgb;
    } fills[] = {{1, 0x000000}, {2, 0xFFFFFF}, {3, 0xFF0000}, {4, 0x00FF00}, {5, 0x0000FF},
                 {6, 0xFFFF00}, {7, 0xFF00FF}, {8, 0x00FFFF}, {20, 0xFF7F00}};
    for (const auto& f : fills) {
        LG_X11_FILLCOLOUR(f.index, st);
        LG_X11_FA(200, x.data(), y.data(), st);
        EXPECT_EQ(st, 0);
        settle();
        EXPECT_EQ(window_rgb(212, 707 - 212), f.rgb) << "fill colour " << f.index;
    }
    // No outline: the pixel just outside the left edge stays white.
    EXPECT_EQ(window_rgb(69, 707 - 212), WHITE);

    clear_window();
    x.push_back(0.1f);
    y.push_back(0.1f);
    LG_X11_FA(201, x.data(), y.data(), st);
    EXPECT_EQ(st, 1);
    LG_X11_FA(1, x.data(), y.data(), st);
    EXPECT_EQ(st, 2);
    settle();
    EXPECT_EQ(window_rgb(212, 707 - 212), WHITE);
}

TEST_F(DrawTest, PensFollowColourWidthAndStyle) {
    int32_t st = -1;
    load_colour(2, 1.0f, 1.0f, 1.0f);
    load_colour(10, 0.0f, 0.0f, 1.0f);
    float xs[2] = {0.05f, 0.65f};
    const struct {
        int32_t colour, style;
        float width;
        bool stock;
        uint32_t rgb;
        int half_width;   // rows either side of the centre that are inked
    } pens[] = {
        {1, 0, 1.0f, true, BLACK, 0},
        {2, 0, 1.0f, false, WHITE, 0},
        {10, 0, 1.0f, false, 0x0000FF, 0},
        {10, 0, 5.0f, false, 0x0000FF, 2},
    };
    int k = 0;
    for (const auto& p : pens) {
        clear_window();
        LG_X11_LINESTYLE(p.style, st);
        LG_X11_LINECOLOUR(p.colour, st);
        LG_X11_LINEWIDTH(p.width, st);
        EXPECT_EQ(x11_stock_pen, p.stock) << "pen " << k;
        float row_y = 0.3f;
        float ys[2] = {row_y, row_y};
        if (p.colour == 2) {
            // A white line shows on a black band.
            LG_X11_FILLCOLOUR(1, st);
            float bx[4] = {0, 0.7f, 0.7f, 0}, by[4] = {0.25f, 0.25f, 0.35f, 0.35f};
            LG_X11_FA(4, bx, by, st);
        }
        LG_X11_PL(2, xs, ys, st);
        settle();
        int row = 494;   // trunc(707 - 0.3 x 707)
        EXPECT_EQ(window_rgb(200, row), p.rgb) << "pen " << k;
        if (p.half_width > 0) {
            EXPECT_EQ(window_rgb(200, row - p.half_width), p.rgb);
            EXPECT_EQ(window_rgb(200, row + p.half_width), p.rgb);
            EXPECT_EQ(window_rgb(200, row + p.half_width + 2), WHITE);
        }
        ++k;
    }
    // A width that scales past one pixel leaves the stock pen even in black.
    LG_X11_LINEWIDTH(3000.0f, st);
    LG_X11_LINECOLOUR(1, st);
    EXPECT_FALSE(x11_stock_pen);
    EXPECT_EQ(x11_line_width_pixels, 1414);

    // Dashed, dotted and dash-dotted lines leave gaps; solid ones do not.
    for (int32_t style : {1, 2, 3, 4}) {
        clear_window();
        LG_X11_LINEWIDTH(1.0f, st);
        LG_X11_LINESTYLE(style, st);
        float ys[2] = {0.3f, 0.3f};
        LG_X11_PL(2, xs, ys, st);
        settle();
        int inked = 0;
        for (int c = 50; c < 400; ++c) inked += window_rgb(c, 494) == BLACK ? 1 : 0;
        if (style == 1) EXPECT_EQ(inked, 350);
        else {
            EXPECT_GT(inked, 50) << "style " << style;
            EXPECT_LT(inked, 300) << "style " << style;
        }
    }
    LG_X11_LINESTYLE(0, st);
}

TEST_F(DrawTest, ClippingKeepsDrawingInsideTheRectangle) {
    int32_t st = -1;
    LG_X11_CLIP(true, 0.2f, 0.2f, 0.5f, 0.6f, st);
    EXPECT_EQ(st, 0);
    LG_X11_FILLCOLOUR(5, st);
    float x[4] = {0, 1, 1, 0}, y[4] = {0, 0, 1, 1};
    LG_X11_FA(4, x, y, st);
    float lx[2] = {0, 1}, ly[2] = {0.4f, 0.4f};
    LG_X11_LINECOLOUR(1, st);
    LG_X11_PL(2, lx, ly, st);
    settle();
    // Columns 141 to 353 (trunc of 141.4 and 353.5), rows 707 - 424 to 707 - 141;
    // the right and bottom edges are outside.
    int c1 = 141, c2 = 353, r1 = 707 - 424, r2 = 707 - 141;
    EXPECT_EQ(window_rgb(c1, r1), 0x0000FF);
    EXPECT_EQ(window_rgb(c2 - 1, r2 - 1), 0x0000FF);
    EXPECT_EQ(window_rgb(c1 - 1, r1), WHITE);
    EXPECT_EQ(window_rgb(c1, r1 - 1), WHITE);
    EXPECT_EQ(window_rgb(c2, r2 - 1), WHITE);
    EXPECT_EQ(window_rgb(c2 - 1, r2), WHITE);
    EXPECT_EQ(window_rgb(200, 424), BLACK);   // the line inside, row trunc(707 - 282.8)
    EXPECT_EQ(window_rgb(100, 424), WHITE);   // and not outside
    LG_X11_CLIP(false, 0, 0, 1, 1, st);
    LG_X11_PL(2, lx, ly, st);
    settle();
    EXPECT_EQ(window_rgb(100, 424), BLACK);
}

// Texts from here on in font 1 and colour 1, upright, 24 pixels to the em.
void set_text_24(int32_t& st) {
    LG_X11_TEXTFONT(1, st);
    LG_X11_TEXTCOLOUR(1, st);
    LG_X11_TEXTANGLE(0.0f, st);
    LG_X11_TEXTHEIGHT(24.0f / 707.0f, st);
}

// Ink of a text ("HHHH" unless given) drawn at (column 250, row 350) with
// the given alignment.
Ink aligned_ink(int32_t h, int32_t v, const char* text = "HHHH") {
    clear_window();
    int32_t st = 0;
    LG_X11_TEXTALIGNMENT(h, v, st);
    LG_X11_TEXTC(250.5f / 707.0f, (707.0f - 350.0f + 0.5f) / 707.0f, st, text);
    EXPECT_EQ(st, 0);
    settle();
    return window_ink(0, 0, 500, 707);
}

TEST_F(DrawTest, TextLandsOnItsAlignedReferencePoint) {
    int32_t st = -1;
    set_text_24(st);
    x11_choose_font();
    ASSERT_NE(x11_current_font.metric, nullptr);
    int ascent = x11_current_font.metric->ascent, descent = x11_current_font.metric->descent;
    // 24 pixels to the em: the cell is a little taller.
    EXPECT_GE(ascent + descent, 24);
    EXPECT_LE(ascent + descent, 32);
    float w = 0;
    LG_X11_TEXTWIDTH(4, w, "HHHH");
    int width = static_cast<int>(std::lround(w * 707.0f));
    ASSERT_GT(width, 20);

    // Horizontally the left end, the middle or the right end of the advance
    // meets the reference; vertically the base line (the ink bottom of "H").
    const struct {
        int32_t h, v;
        int left;  // column where the advance starts
    } across[] = {{0, 0, 250}, {1, 4, 250}, {2, 0, 250 - width / 2}, {3, 0, 250 - width}};
    for (const auto& c : across) {
        Ink ink = aligned_ink(c.h, c.v);
        ASSERT_FALSE(ink.empty());
        EXPECT_NEAR(ink.bottom, 349, 1) << "alignment " << c.h << "," << c.v;
        EXPECT_NEAR(ink.left, c.left, 3) << "alignment " << c.h << "," << c.v;
        EXPECT_NEAR(ink.right, c.left + width, 4) << "alignment " << c.h << "," << c.v;
    }
    // The other vertical codes put a part of a glyph on the reference row:
    // 1 the top of "l", 2 the top of a capital, 3 the middle of "Xg" (top of
    // the capital to the bottom of the descender), 5 the bottom of "g", 6 the
    // middle of a capital.
    enum Edge { TOP, BOTTOM, MIDDLE };
    const struct {
        int32_t v;
        const char* text;
        Edge edge;
    } down[] = {{1, "l", TOP}, {2, "HHHH", TOP}, {3, "Xg", MIDDLE}, {5, "g", BOTTOM}, {6, "HHHH", MIDDLE}};
    for (const auto& c : down) {
        Ink ink = aligned_ink(1, c.v, c.text);
        ASSERT_FALSE(ink.empty());
        const double at = c.edge == TOP ? ink.top : c.edge == BOTTOM ? ink.bottom + 1 : (ink.top + ink.bottom + 1) / 2.0;
        EXPECT_NEAR(at, 350, 1.5) << "vertical alignment " << c.v << " of " << c.text;
    }

    // Turned by 90 degrees the text runs upwards from the reference point.
    LG_X11_TEXTANGLE(3.14159265f / 2, st);
    Ink up = aligned_ink(1, 4);
    ASSERT_FALSE(up.empty());
    EXPECT_NEAR(up.bottom, 350, 3);
    EXPECT_NEAR(up.top, 350 - width, 4);
    EXPECT_NEAR(up.right, 250 - 1, 2);
    EXPECT_LT(up.right - up.left, 24);
    LG_X11_TEXTANGLE(0.0f, st);

    // A blank text draws nothing.
    clear_window();
    LG_X11_TEXT(0.3f, 0.5f, "      ", st);
    settle();
    EXPECT_TRUE(window_ink(0, 0, 500, 707).empty());
}

// A name in UTF-8 and the same name in Latin-1 are the same characters: they
// measure and draw alike, and unlike the UTF-8 bytes read one by one.
TEST_F(DrawTest, UTF8AndLatin1TextsDrawAndMeasureAsTheirCharacters) {
    int32_t st = -1;
    set_text_24(st);
    const std::string utf8 = "M\xc3\xbcller caf\xc3\xa9", latin1 = "M\xfcller caf\xe9";
    const std::string mojibake = "M\xc3\x83\xc2\xbcller caf\xc3\x83\xc2\xa9";  // the UTF-8 bytes as Latin-1
    float w_utf8 = 0, w_latin1 = 0, w_bytes = 0;
    LG_X11_TEXTWIDTH(static_cast<int32_t>(utf8.size()), w_utf8, utf8);
    LG_X11_TEXTWIDTH(static_cast<int32_t>(latin1.size()), w_latin1, latin1);
    LG_X11_TEXTWIDTH(static_cast<int32_t>(mojibake.size()), w_bytes, mojibake);
    EXPECT_GT(w_utf8, 0.05f);
    EXPECT_EQ(w_utf8, w_latin1);
    EXPECT_LT(w_utf8, w_bytes);

    // Drawn at rows 100 and 300: the two pictures are the same pixels.
    clear_window();
    LG_X11_TEXTALIGNMENT(1, 4, st);
    LG_X11_TEXT(50.0f / 707.0f, (707.0f - 100.0f) / 707.0f, utf8, st);
    LG_X11_TEXT(50.0f / 707.0f, (707.0f - 300.0f) / 707.0f, latin1, st);
    settle();
    const Ink a = window_ink(0, 60, 500, 60), b = window_ink(0, 260, 500, 60);
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.right, b.right);
    EXPECT_EQ(a.top + 200, b.top);
    int differing = 0;
    for (int r = a.top; r <= a.bottom; ++r)
        for (int c = a.left; c <= a.right; ++c) differing += window_rgb(c, r) != window_rgb(c, r + 200) ? 1 : 0;
    EXPECT_EQ(differing, 0);
}

// Characters the text face lacks (Chinese, Japanese) are drawn from a face
// that has them, and measured as drawn: a right-aligned name ends at its
// reference point, and each name's ink starts at its left end. Cyrillic and
// Greek draw as well, from the text face or a fallback.
TEST_F(DrawTest, CharactersTheFaceLacksDrawFromAFallbackFaceAndMeasureAsDrawn) {
    int32_t st = -1;
    set_text_24(st);
    struct Case {
        std::string text;
        int lead;  // characters at the start that only a fallback face may have
    };
    const Case cases[] = {
        {"\xe5\x90\x8d\xe5\x89\x8d.vol", 2},                                                      // 名前.vol
        {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x83\x95\xe3\x82\xa9\xe3\x83\xab\xe3\x83\x80", 7},  // 日本語フォルダ
        {"\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82", 6},                             // Привет
        {"\xce\xa9\xce\xbc\xce\xad\xce\xb3\xce\xb1", 5},                                       // Ωμέγα
    };
    const bool chinese = std::system("fc-list ':charset=540d 65e5' | grep -q .") == 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        if (static_cast<unsigned char>(c.text[0]) >= 0xE0 && !chinese) {
            std::printf("skipped: no installed font has Chinese characters (scripts/setup.sh installs one)\n");
            continue;
        }
        float w = 0;
        LG_X11_TEXTWIDTH(static_cast<int32_t>(c.text.size()), w, c.text);
        const int width = static_cast<int>(std::lround(w * 707.0f));
        EXPECT_GT(width, c.lead * 10);  // at least 10 pixels a character at 24 pixels to the em
        clear_window();
        // Left-aligned at column 40, then right-aligned at column 460.
        LG_X11_TEXTALIGNMENT(1, 4, st);
        LG_X11_TEXT(40.0f / 707.0f, (707.0f - 100.0f) / 707.0f, c.text, st);
        LG_X11_TEXTALIGNMENT(3, 4, st);
        LG_X11_TEXT(460.0f / 707.0f, (707.0f - 300.0f) / 707.0f, c.text, st);
        settle();
        const Ink left = window_ink(0, 60, 500, 60), right = window_ink(0, 260, 500, 60);
        ASSERT_FALSE(left.empty());
        ASSERT_FALSE(right.empty());
        // The characters at the start have ink: the first one's cell is not blank.
        const Ink lead = window_ink(40, 60, 20, 60);
        EXPECT_FALSE(lead.empty());
        EXPECT_LE(left.left, 44);
        EXPECT_NEAR(left.right, 40 + width, 4);
        EXPECT_NEAR(right.right, 460, 4);
        EXPECT_NEAR(right.left, 460 - width, 4);
    }
}

TEST_F(DrawTest, FontsFollowHeightAndAngle) {
    int32_t st = -1;
    LG_X11_TEXTFONT(1, st);
    // The height is trunc(707 x height) pixels to the em, whatever it is;
    // angles near 90 degrees are 90, any other angle gets a font of its own.
    const struct {
        float height;
        double degrees;
        int pixels, escapement;
        bool own;
    } cases[] = {
        {0.02f, 0.0, 14, 0, false},  {0.02f, 90.0, 14, 900, false}, {0.0155f, 0.0, 10, 0, false},
        {0.04f, 0.0, 28, 0, false},  {0.0255f, 0.0, 18, 0, false}, {0.02f, 45.0, 14, 450, true},
        {0.02f, 90.4, 14, 900, false},
    };
    for (const auto& c : cases) {
        LG_X11_TEXTHEIGHT(c.height, st);
        LG_X11_TEXTANGLE(static_cast<float>(c.degrees * 3.1415926 / 180.0), st);
        x11_choose_font();
        EXPECT_EQ(x11_font_pixels, c.pixels) << c.height << " " << c.degrees;
        EXPECT_EQ(x11_font_escapement, c.escapement) << c.height << " " << c.degrees;
        EXPECT_EQ(x11_font_exists, c.own) << c.height << " " << c.degrees;
        ASSERT_NE(x11_current_font.draw, nullptr);
    }
    LG_X11_TEXTANGLE(0.0f, st);
    LG_X11_TEXTHEIGHT(0.02f, st);

    // Font 1 is proportional, font 2 fixed-pitch.
    float narrow = 0, wide = 0;
    LG_X11_TEXTWIDTH(6, narrow, "iiiiii");
    LG_X11_TEXTWIDTH(6, wide, "MMMMMM");
    EXPECT_LT(narrow * 1.5f, wide);
    LG_X11_TEXTFONT(2, st);
    LG_X11_TEXTWIDTH(6, narrow, "iiiiii");
    LG_X11_TEXTWIDTH(6, wide, "MMMMMM");
    EXPECT_GT(narrow, 0.0f);
    EXPECT_FLOAT_EQ(narrow, wide);
    float part = 0;
    LG_X11_TEXTWIDTH(3, part, "MMMMMM");
    EXPECT_NEAR(part * 2, wide, 1.0f / 707.0f);
    LG_X11_TEXTFONT(1, st);
}

TEST(ColourMap, LoadsTruncatedLevelsAndRefusesIndicesAbove255) {
    static float table[257][3] = {};
    table[30][0] = 1.0f;
    table[30][1] = 0.5f;
    table[30][2] = 0.0f;
    table[31][0] = 0.2f;
    table[31][1] = 0.999f;
    table[31][2] = 1.0f;
    table[255][2] = 1.0f;
    int32_t st = -1;
    LG_X11_COLOURMAP(255, 30, 255, table, 20, 200, st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(WIN32_COLOURS[30], 255u + 256u * 127u);
    EXPECT_EQ(WIN32_COLOURS[31], 51u + 256u * 254u + 65536u * 255u);
    EXPECT_EQ(WIN32_COLOURS[255], 65536u * 255u);
    int32_t a, b, c, d;
    LG_X11_COLOURRANGE(a, b, c, d);
    EXPECT_EQ(c, 20);
    EXPECT_EQ(d, 200);

    table[30][2] = 1.0f;
    LG_X11_COLOURMAP(256, 0, 256, table, 1, 2, st);
    EXPECT_EQ(st, 1);
    EXPECT_EQ(WIN32_COLOURS[30], 255u + 256u * 127u);
    LG_X11_COLOURRANGE(a, b, c, d);
    EXPECT_EQ(c, 20);
    EXPECT_EQ(d, 200);
}

}  // namespace
