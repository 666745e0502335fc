// The file-selection widget drawn for a folder as the window tests and the
// scroll benchmark draw it; free of the test framework, so benchmarks use it.
#pragma once

#include <filesystem>
#include <string>

#include "gs/fileselection.h"
#include "gs/gs.h"
#include "io/io.h"
#include "lg/lg.h"

// The files of a folder and its folders, as the widget lists them.
struct SelectionLists {
    IoNameList files, dirs;
};

// Reads the files of `directory` (of `type` and matching `pattern` when
// given) and its folders, in the widget's order.
inline SelectionLists selection_lists(const std::filesystem::path& directory, const std::string& type,
                                      const std::string& pattern, int32_t& status) {
    SelectionLists l;
    int32_t code = 0, error = 0;
    Text<20> types[GS_SEL_MAX_TYPES];
    types[0] = type;
    io_list_files(directory.string(), GS_SEL_MAX_TYPES, type.empty() ? 0 : 1, TextArray(types), pattern, l.files,
                  code, error, status);
    io_list_directory(false, directory.string(), l.dirs, code, error, status);
    io_order_all(l.dirs, status);
    return l;
}

// Draws the widget for `directory` over the message region: names 20 to 25
// characters wide shown from their first character, the file list from
// line `first`, the menu of six buttons (seven with folder_mode, which adds
// the "O.K." of a folder choice) in a 12 x 6 layout.
inline void draw_selection(const std::filesystem::path& directory, const SelectionLists& l, int32_t first,
                           bool folder_mode, const std::string& prompt, int32_t& status) {
    Text<80> prompts[1] = {Text<80>(prompt)};
    Text<6> items[GS_SEL_MENU_ITEMS + 1] = {"CANCEL", "?", "HELP", "INFO", "TYPES", "FILTER", "O.K."};
    const int32_t num_items = folder_mode ? GS_SEL_MENU_ITEMS + 1 : GS_SEL_MENU_ITEMS;
    Text<30> explain[GS_SEL_EXPLAIN_LINES];
    GsDbFileselection& g = GS_DB_FILESELECTION;
    g.MIN_CHARS = 20;
    g.MAX_CHARS = 25;
    g.FILE_FIRST_CHAR = g.DIR_FIRST_CHAR = 1;
    float r[4];
    GS_INQ_MESSAGE(r[0], r[1], r[2], r[3], status);
    GS_SET_MENULAYOUT(1, 1, 12, 6, status);
    GS_DRAW_SELECTION(r[0], r[1], r[2], r[3], 1, 1, TextArray(prompts), directory.string(), l.files.dim(),
                      l.files.NUM_SELECTED, l.files.POSITIONS.data(), l.files.NAMES, l.files.ORDER.data(), first,
                      l.dirs.dim(), l.dirs.NUM_SELECTED, l.dirs.POSITIONS.data(), l.dirs.NAMES, l.dirs.ORDER.data(),
                      1, num_items, num_items, TextArray(items[0].c, 6, num_items), GS_SEL_EXPLAIN_LINES,
                      GS_SEL_EXPLAIN_LINES, TextArray(explain), status);
}
