// Graphical menus: a framed block with title lines and a grid of labelled
// buttons, recorded in GS_DRAWN_MENU so that a click can be turned into the
// number of the button under it.
#include <algorithm>

#include "gs/gs.h"
#include "lg/lg.h"

// Draws a menu in page coordinates and later maps a click to a button number. Style and layout are
// shared globals that the setters and default routines fill and GS_MENU reads. Drawing leaves the
// frame and button rectangles in GS_DRAWN_MENU, and GS_CAL_MENUCHOICE tests clicks against that
// record alone. A menu must therefore be drawn before a choice is asked for, and a later layout
// change does not disturb the buttons already recorded.
GsMenuStyle GS_MENUSTYLE;
GsMenuLayout GS_MENULAYOUT;
GsDrawnMenu GS_DRAWN_MENU;

namespace {

// Width factor of menu texts from the reference text width of the window font.
float menu_width_factor() {
    // The first matching limit wins, so the factor falls as the font gets wider: 0.08 gives 1.4
    // and 0.12 gives 1.1.
    const float w = GS_DOC_CONTROL.TEXT_WIDTH;
    if (w <= 0.063F) return 1.5F;
    if (w <= 0.083F) return 1.4F;
    if (w <= 0.1F) return 1.25F;
    return 1.1F;
}

// All four edges count as inside.
bool in_box(float x, float y, float xmin, float ymin, float xmax, float ymax) {
    return x >= xmin && x <= xmax && y >= ymin && y <= ymax;
}

}  // namespace

// All argument checks come before the record is touched, so a rejected call leaves the previously
// drawn menu answering clicks.
void GS_MENU(int32_t max_title, int32_t num_title, TextArray title, int32_t max_items, int32_t num_items,
             TextArray items, float xmin, float ymin, float xmax, float ymax, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine GS_MENU V0.7 ";
    if (st_bad_entry(status, ID)) return;
    if (max_title < 1 || max_items < 1) return st_fail(status, ID, GS_BASE, GS_ERR_DIM);
    if (num_items < 0 || num_items > max_items || num_title < 0 || num_title > max_title)
        return st_fail(status, ID, GS_BASE, GS_ERR_COUNT);
    // The drawn-menu record holds 100 buttons.
    if (num_items > GS_MAX_MENU_ITEMS) return st_fail(status, ID, GS_BASE, GS_ERR_LIMIT);
    if (xmin > xmax) return st_fail(status, ID, GS_BASE, GS_ERR_X);
    if (ymax < ymin) return st_fail(status, ID, GS_BASE, GS_ERR_Y);

    // The box is given in page coordinates, so the unity transform stays on until the last call of
    // this routine.
    LG_UNITYTRANSFORM(true, status);
    // Slots as used below: 0 and 1 are frame line and fill, 2 and 3 button line and fill, 4 and 5
    // title colour and font, 6 and 7 label colour and font.
    const int32_t* s = GS_MENUSTYLE.STYLE;
    const int32_t order = GS_MENULAYOUT.ORDER;
    const int32_t ncol = std::max(GS_MENULAYOUT.COLUMNS, 1);
    // Adding 0.999 before truncating rounds a part-filled row up: 7 items in 3 columns give 3
    // rows, 6 items give 2.
    const int32_t rows = static_cast<int32_t>(static_cast<float>(num_items) / static_cast<float>(ncol) + 0.999F);
    // An empty menu without title still gets one (empty) row: no division by zero.
    const float dy = (ymax - ymin) / static_cast<float>(std::max(num_title + rows, 1));
    const float dx = (xmax - xmin) / static_cast<float>(ncol);

    GsDrawnMenu& m = GS_DRAWN_MENU;
    m.REGION[0] = xmin;
    m.REGION[1] = ymin;
    m.REGION[2] = xmax;
    m.REGION[3] = ymax;
    // Array entries past this count may still hold buttons of an earlier, longer menu, so readers
    // must stop here.
    m.NUM_ITEMS = num_items;
    m.ORDER = order;
    m.NUM_TITLE = num_title;

    const float factor = menu_width_factor();
    GS_LINESTYLE(1, 1.0F, s[0], status);
    GS_FILLSTYLE(1, s[1], status);
    GS_RECTANGLE(xmin, ymin, xmax, ymax, true, true, status);
    // Without title lines the separator falls on the top edge of the frame.
    const float ysep = ymax - static_cast<float>(num_title) * dy;
    GS_LINE(xmin, ysep, xmax, ysep, status);

    if (num_title > 0) {
        // The starting height is the smaller of 80% of a row and an estimate that lets TITLE_WIDTH
        // + 1 characters span the menu. The fitted height is not kept, because the titles are
        // drawn with the text style the callback sets.
        const float h = std::min(0.8F * dy, (xmax - xmin) * factor / static_cast<float>(GS_MENULAYOUT.TITLE_WIDTH + 1));
        // Titles longer than the layout's width are made smaller until they
        // fit across the menu, measured in the window's font.
        gs_fit_height(h, 0.95F * (xmax - xmin), num_title, title,
                      [&](float hh) { GS_TEXTSTYLE(s[5], s[4], hh, 1.0F, 0.0F, 3, 2, 4, 0.0F, 1.0F, status); },
                      status);
        for (int32_t i = 1; i <= num_title; ++i)
            LG_TEXT((xmin + xmax) / 2.0F, ymax - 0.8F * dy - static_cast<float>(i - 1) * dy, title(i).view(),
                    status);
    }

    const float d = std::min(0.1F * dx, 0.1F * dy);
    // Every label fits on its button's face (the button less its bevel),
    // measured in the window's font, whatever the layout's item width.
    const float h = gs_fit_height(
        std::min(0.7F * dy, dx * factor / static_cast<float>(GS_MENULAYOUT.ITEM_WIDTH + 1)), 0.9F * (0.96F * dx - d),
        num_items, items, [&](float hh) { GS_TEXTSTYLE(s[7], s[6], hh, 1.0F, 0.0F, 3, 2, 3, 0.0F, 1.0F, status); },
        status);
    m.ITEM_HEIGHT = h;
    GS_LINESTYLE(1, 1.0F, s[2], status);
    GS_FILLSTYLE(1, s[3], status);
    m.DEPTH = d;
    for (int32_t k = 0; k < num_items; ++k) {
        // Order 0 fills row by row, otherwise column by column. With 5 items in 2 columns (3
        // rows), k = 3 lands in column 1, row 1 for order 0, but in column 1, row 0 for order 1.
        const int32_t col = order == 0 ? k % ncol : k / rows;
        const int32_t row = order == 0 ? k / ncol : k % rows;
        const float cx = xmin + static_cast<float>(col) * dx;
        // This is the lower edge of the cell, hence the + 1; with 2 title lines the first button
        // row starts 3 dy below the top.
        const float cy = ymax - static_cast<float>(row + 1 + num_title) * dy;
        // The margins leave a button 0.96 dx wide, the same figure the label fit above uses, so
        // change both together.
        m.XMIN[k] = cx + 0.02F * dx;
        m.XMAX[k] = cx + 0.98F * dx;
        m.YMIN[k] = cy + 0.05F * dy;
        m.YMAX[k] = cy + 0.95F * dy;
        GS_STRINGBUTTON(m.XMIN[k], m.YMIN[k], m.XMAX[k], m.YMAX[k], d, items(k + 1).view(), status);
    }

    float b[4];
    float p[4];
    // Puts the application's data window and viewport back in force after the menu is drawn.
    GS_INQ_DDDR(b[0], b[1], b[2], b[3], status);
    GS_INQ_DGPP(p[0], p[1], p[2], p[3], status);
    LG_DATAWINDOW(b[0], b[1], b[2], b[3], status);
    LG_VIEWPORT(p[0], p[1], p[2], p[3], status);
    LG_UNITYTRANSFORM(false, status);
}

// A click on a title or in a gap between buttons gives inside true with choice 0; outside the
// frame both say no. On a bad entry status neither output is set.
void GS_CAL_MENUCHOICE(float x, float y, bool& inside, int32_t& choice, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine GS_CAL_MENUCHOICE V0.2 ";
    if (st_bad_entry(status, ID)) return;
    // The record holds page coordinates, so the world coordinates of the click are converted
    // before comparing.
    const float px = LG_WC2PC(true, x, status);
    const float py = LG_WC2PC(false, y, status);
    const GsDrawnMenu& m = GS_DRAWN_MENU;
    inside = in_box(px, py, m.REGION[0], m.REGION[1], m.REGION[2], m.REGION[3]);
    choice = 0;
    if (!inside) return;
    // Clamping keeps the loop within the record's arrays whatever count it holds.
    const int32_t n = std::clamp(m.NUM_ITEMS, 0, GS_MAX_MENU_ITEMS);
    for (int32_t k = 0; k < n; ++k) {
        if (in_box(px, py, m.XMIN[k], m.YMIN[k], m.XMAX[k], m.YMAX[k])) {
            // Choices are numbered from 1, matching the items index used when drawing.
            choice = k + 1;
            return;
        }
    }
}

void GS_SET_MENULAYOUT(int32_t order, int32_t columns, int32_t title_width, int32_t item_width,
                       int32_t& status) {
    static constexpr std::string_view ID = "Subroutine GS_SET_MENULAYOUT V0.2 ";
    if (st_bad_entry(status, ID)) return;
    // One bad value rejects the whole call, so the layout is never partly changed. Widths of at
    // least 1 also keep the height estimates in GS_MENU finite.
    if ((order != 0 && order != 1) || columns < 1 || title_width < 1 || item_width < 1)
        return st_fail(status, ID, GS_BASE, GS_ERR_INT);
    GS_MENULAYOUT = {order, columns, title_width, item_width};
}

void GS_INQ_MENULAYOUT(int32_t& order, int32_t& columns, int32_t& title_width, int32_t& item_width,
                       int32_t& status) {
    static constexpr std::string_view ID = "Subroutine GS_INQ_MENULAYOUT V0.2 ";
    if (st_bad_entry(status, ID)) return;
    order = GS_MENULAYOUT.ORDER;
    columns = GS_MENULAYOUT.COLUMNS;
    title_width = GS_MENULAYOUT.TITLE_WIDTH;
    item_width = GS_MENULAYOUT.ITEM_WIDTH;
}

void GS_DEF_MENULAYOUT(int32_t& status) {
    static constexpr std::string_view ID = "Subroutine GS_DEF_MENULAYOUT V0.2 ";
    if (st_bad_entry(status, ID)) return;
    // One column filled row by row, with heights estimated for 40-character titles and
    // 20-character labels.
    GS_MENULAYOUT = {0, 1, 40, 20};
}

void GS_INQ_MENUSTYLE(int32_t style[8], int32_t& status) {
    static constexpr std::string_view ID = "Subroutine GS_INQ_MENUSTYLE V0.2 ";
    if (st_bad_entry(status, ID)) return;
    // The caller's array must have room for 8 values, since the size in the parameter is not
    // enforced by the language.
    std::copy(GS_MENUSTYLE.STYLE, GS_MENUSTYLE.STYLE + 8, style);
}

void GS_DEF_MENUSTYLE(int32_t& status) {
    static constexpr std::string_view ID = "Subroutine GS_DEF_MENUSTYLE V0.2 ";
    if (st_bad_entry(status, ID)) return;
    // The order must match the slots GS_MENU reads; here titles are white and labels blue, both in
    // font 1.
    GS_MENUSTYLE = {{GS_BLACK, GS_BLUE, GS_BLACK, GS_YELLOW, GS_WHITE, 1, GS_BLUE, 1}};
}
