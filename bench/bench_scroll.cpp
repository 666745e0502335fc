// bench_scroll [FILES] [--steps N]: times one scroll step of the file
// selection's file list in the window, in a folder of FILES files (default
// 5000): the visible lines alone (the baseline) against the lines with the
// list's position (the mark on its track and the count line), each step
// drawn until the X server has done it. Prints the medians, their ratio and,
// for scale, a redraw of the whole widget; exit status 1 when the position
// makes a step more than 1.5 times as slow.
// Needs an X display (DISPLAY), for example under xvfb-run.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gs/gs.h"
#include "io/io.h"
#include "lg/lg.h"
#include "support/selection_draw.h"

namespace fs = std::filesystem;

namespace {

constexpr double kLimit = 1.5;

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    int files = 5000, steps = 200;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--steps" && i + 1 < argc) {
            steps = std::max(3, std::atoi(argv[++i]));
        } else if (a.rfind("--", 0) != 0 && std::atoi(a.c_str()) > 0) {
            files = std::atoi(a.c_str());
        } else {
            std::fprintf(stderr, "Usage: bench_scroll [FILES] [--steps N]\n");
            return 2;
        }
    }
    if (std::getenv("DISPLAY") == nullptr) {
        std::fprintf(stderr, "bench_scroll: needs an X display (DISPLAY), e.g. xvfb-run bench_scroll\n");
        return 2;
    }
    char tmpl[] = "/tmp/bench_scroll_XXXXXX";
    if (mkdtemp(tmpl) == nullptr) return 2;
    const fs::path dir = tmpl;
    for (int i = 1; i <= files; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "slice_%05d.tif", i);
        std::ofstream(dir / name) << "";
    }

    int32_t status = ST_GOOD_STATUS;
    ST_DEF_SYSTEM(status);
    GS_OPEN_GRAPHICS(status);
    if (status != ST_GOOD_STATUS) {
        std::fprintf(stderr, "bench_scroll: the window did not open\n");
        fs::remove_all(dir);
        return 2;
    }
    const SelectionLists lists = selection_lists(dir, "", "", status);
    const IoNameList& list = lists.files;
    const GsDbFileselection& g = GS_DB_FILESELECTION;
    LG_DATAWINDOW(0.0F, 0.0F, 1.0F, 1.0F, status);
    LG_VIEWPORT(0.0F, 0.0F, 1.0F, 1.0F, status);
    const auto whole = [&](int32_t first) {
        draw_selection(dir, lists, first, false, "SELECT FILE", status);
        GS_UPDATE(status);
    };
    whole(1);
    if (!g.FILE_VBAR_SHOWN) {
        std::fprintf(stderr, "bench_scroll: %d files fit the list; nothing to scroll\n", files);
        GS_CLOSE_GRAPHICS(status);
        fs::remove_all(dir);
        return 2;
    }
    // One page step as the selection's event loop draws it.
    const auto step = [&](int32_t first, bool position) {
        GS_LINESTYLE(1, 1.0F, GS_BLACK, status);
        GS_DRAW_LIST(g.FILE_TEXTBOX, g.FILE_CHAR_HEIGHT, g.FILE_PITCH, g.MX, g.MY, g.FILE_FIRST_CHAR, list.dim(),
                     list.NUM_SELECTED, list.POSITIONS.data(), list.NAMES, list.ORDER.data(), first, g.FILE_PER_PAGE,
                     status);
        if (position)
            GS_DRAW_LISTPOSITION(g.FILE_VMARK, g.FILE_COUNT, list.NUM_SELECTED, first, g.FILE_PER_PAGE, status);
        GS_UPDATE(status);  // a round trip: the server has drawn it
    };
    const int32_t page = std::max(1, g.FILE_PER_PAGE - 2);
    const int32_t last_first = std::max(1, list.NUM_SELECTED - g.FILE_PER_PAGE + 1);
    std::vector<double> lines_s, position_s, whole_s;
    int32_t first = 1;
    for (int i = 0; i < steps; ++i) {
        first = first + page > last_first ? 1 : first + page;
        // Alternating, so that both see the same load of the machine.
        auto t0 = std::chrono::steady_clock::now();
        step(first, false);
        lines_s.push_back(seconds_since(t0));
        t0 = std::chrono::steady_clock::now();
        step(first, true);
        position_s.push_back(seconds_since(t0));
        if (i % 10 == 0) {
            t0 = std::chrono::steady_clock::now();
            whole(first);
            whole_s.push_back(seconds_since(t0));
        }
    }
    GS_CLOSE_GRAPHICS(status);
    fs::remove_all(dir);
    const double a = median(lines_s), b = median(position_s), w = median(whole_s);
    std::printf("%d files, %d lines a page, %d steps: lines alone %.3f ms, lines and position %.3f ms, "
                "ratio %.2f (limit %.1f); whole widget %.3f ms\n",
                list.NUM_SELECTED, g.FILE_PER_PAGE, steps, 1e3 * a, 1e3 * b, b / a, kLimit, 1e3 * w);
    return status == ST_GOOD_STATUS && b / a <= kLimit ? 0 : 1;
}
