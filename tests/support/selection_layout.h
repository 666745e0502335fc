// Where the file-selection widget puts its parts for a folder, computed as
// the widget lays itself out, for window tests that click on its lines, its
// scroll bars, its menu and the warnings it shows.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gs/fileselection.h"
#include "gs/gs.h"
#include "io/io.h"
#include "lg/lg.h"
#include "support/selection_draw.h"

// The widget's boxes and its menu's buttons.
struct Layout {
    GsDbFileselection g{};
    GsDrawnMenu menu{};
};

// The widget as it draws itself for `directory` with the given filter:
// lists read and the whole widget laid out. open_kernel starts the kernel
// and the default page first, in a process without a window of its own;
// a process whose window is open lays out on the page it has.
// folder_mode: as it lays itself out to choose a folder (its menu has
// "O.K." as a seventh button).
inline Layout layout_of(const std::filesystem::path& directory, const std::string& type = "",
                        const std::string& pattern = "", bool open_kernel = true, bool folder_mode = false) {
    int32_t status = ST_GOOD_STATUS;
    if (open_kernel) {
        ST_DEF_SYSTEM(status);
        LG_OPEN(0, status);
        GS_DEF_GRAPHICS(status);
    }
    draw_selection(directory, selection_lists(directory, type, pattern, status), 1, folder_mode, "", status);
    EXPECT_EQ(status, ST_GOOD_STATUS);
    return {GS_DB_FILESELECTION, GS_DRAWN_MENU};
}

// Display line (0 the first) of `name` in the file or folder list of
// `folder` as the widget orders it; -1 when it is not listed.
inline int32_t line_of(const std::filesystem::path& folder, const std::string& name, bool folders) {
    int32_t status = ST_GOOD_STATUS, code = 0, error = 0;
    IoNameList list;
    Text<20> types[10];
    if (folders) {
        io_list_directory(false, folder.string(), list, code, error, status);
        io_order_all(list, status);
    } else {
        io_list_files(folder.string(), 10, 0, TextArray(types), "", list, code, error, status);
    }
    for (int32_t k = 1; k <= list.NUM_SELECTED; ++k)
        if (list.name(list.ORDER[static_cast<size_t>(k - 1)]) == name) return k - 1;
    ADD_FAILURE() << name << " not listed in " << folder;
    return -1;
}

struct Point {
    float x, y;
};
inline Point centre(const float box[4]) { return {(box[0] + box[2]) / 2.0F, (box[1] + box[3]) / 2.0F}; }
// Middle of display line `line` (0 = first shown) of a list's text box.
inline Point list_line(const float box[4], float pitch, float my, int32_t line) {
    return {box[0] + (box[2] - box[0]) / 3.0F, box[3] - my - (static_cast<float>(line) + 0.5F) * pitch};
}
// Middle of button b (1 to 6, from sixths) of a vertical bar.
inline Point vbar_button(const float box[4], int32_t b) {
    return {(box[0] + box[2]) / 2.0F, box[1] + (static_cast<float>(b) - 0.5F) * (box[3] - box[1]) / 6.0F};
}
inline Point menu_item(const Layout& l, int32_t item) {
    const GsDrawnMenu& m = l.menu;
    return {(m.XMIN[item - 1] + m.XMAX[item - 1]) / 2.0F, (m.YMIN[item - 1] + m.YMAX[item - 1]) / 2.0F};
}
// The "O.K." button of a warning of n lines over the GUI region (open_kernel
// as for layout_of).
inline Point warning_ok(int32_t n, bool open_kernel = true) {
    int32_t status = ST_GOOD_STATUS;
    if (open_kernel) {
        ST_DEF_SYSTEM(status);
        LG_OPEN(0, status);
        GS_DEF_GRAPHICS(status);
    }
    float r[4], ok[4];
    GS_INQ_GUIREGION(r[0], r[1], r[2], r[3], status);
    std::vector<Text<80>> lines(static_cast<size_t>(n));
    GS_DRAW_WARNING(false, r[0], r[1], r[2], r[3], n, n, TextArray(lines.data(), n), ok, status);
    EXPECT_EQ(status, ST_GOOD_STATUS);
    return centre(ok);
}
// Lines of a warning that names a path: the heading and the path, 72
// characters a line.
inline int32_t path_warning_lines(const std::string& path) {
    return 1 + static_cast<int32_t>((path.size() + 71) / 72);
}
