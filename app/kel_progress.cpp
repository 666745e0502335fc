// Progress of the cut. In the window: a bar in the GUI region with the piece
// being written, the bytes written, the rate and the time left, drawn again
// with the preview when the window was uncovered. In a headless run whose
// console is a terminal: one status line rewritten in place and erased at the
// end. Anywhere else (a pipe, a file) nothing, so logs keep their lines.
// The per-slice call only adds and compares a clock reading; drawing happens
// at most KEL_PROGRESS_RATE times a second.
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "app/kel.h"
#include "gs/gs.h"
#include "io/io.h"
#include "lg/lg.h"

KelDbProgress KEL_DB_PROGRESS;

namespace {

constexpr int64_t KEL_NS = 1000000000;

int64_t kel_now_ns() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * KEL_NS + t.tv_nsec;
}

// Bytes in Mbyte (1048576) or Gbyte, with one or two decimals.
std::string kel_size(double bytes) {
    char buffer[32];
    if (bytes >= 1024.0 * 1048576.0)
        std::snprintf(buffer, sizeof buffer, "%.2f Gbyte", bytes / (1024.0 * 1048576.0));
    else
        std::snprintf(buffer, sizeof buffer, "%.1f Mbyte", bytes / 1048576.0);
    return buffer;
}

// Minutes and seconds, or hours and minutes.
std::string kel_duration(double seconds) {
    char buffer[32];
    const long s = static_cast<long>(seconds + 0.5);
    if (s >= 3600)
        std::snprintf(buffer, sizeof buffer, "%ld h %02ld min", s / 3600, (s / 60) % 60);
    else
        std::snprintf(buffer, sizeof buffer, "%ld:%02ld min", s / 60, s % 60);
    return buffer;
}

// "Sub-volume k of N" and the figures line of the current state.
void kel_progress_texts(std::string& piece, std::string& figures) {
    const KelDbProgress& p = KEL_DB_PROGRESS;
    piece = std::string(p.doing != nullptr ? p.doing : "Writing sub-volume") + " " + std::to_string(p.piece) + " of " + std::to_string(p.pieces);
    figures = kel_size(static_cast<double>(p.done)) + " of " + kel_size(static_cast<double>(p.total));
    const double elapsed = static_cast<double>(p.last_ns - p.start_ns) / KEL_NS;
    if (elapsed > 0.05 && p.done > 0) {
        const double rate = static_cast<double>(p.done) / elapsed;
        figures += ", " + kel_size(rate) + "/s, " +
                   kel_duration(static_cast<double>(p.total - p.done) / rate) + " left";
    }
}

// The bar in the GUI region: a white box, the piece, a bar filled to the
// share written, the figures.
void kel_progress_window(int32_t& status) {
    const KelDbProgress& p = KEL_DB_PROGRESS;
    std::string piece, figures;
    kel_progress_texts(piece, figures);
    LG_UNITYTRANSFORM(true, status);
    float g[4];
    kel_progress_box(g, status);
    const float w = g[2] - g[0], h = g[3] - g[1];
    const float th = std::min(0.02F, h / 5.0F);
    GS_LINESTYLE(1, 1.0F, GS_BLACK, status);
    GS_FILLSTYLE(1, GS_WHITE, status);
    GS_RECTANGLE(g[0], g[1], g[2], g[3], true, true, status);
    GS_TEXTSTYLE(1, GS_BLACK, th, 1.0F, 0.0F, 3, 1, 1, 0.0F, 1.0F, status);
    LG_TEXT(g[0] + 0.02F * w, g[3] - 0.1F * h, piece, status);
    float bar[4];
    kel_progress_bar(g, bar);
    const float share = p.total > 0 ? static_cast<float>(static_cast<double>(p.done) / p.total) : 0.0F;
    GS_FILLSTYLE(1, GS_CYAN, status);
    if (share > 0.0F) GS_RECTANGLE(bar[0], bar[1], bar[0] + share * (bar[2] - bar[0]), bar[3], false, true, status);
    GS_RECTANGLE(bar[0], bar[1], bar[2], bar[3], true, false, status);
    GS_TEXTSTYLE(1, GS_BLACK, th, 1.0F, 0.0F, 3, 1, 5, 0.0F, 1.0F, status);
    LG_TEXT(g[0] + 0.02F * w, g[1] + 0.1F * h, figures, status);
    LG_UNITYTRANSFORM(false, status);
}

// Draws the current state where progress is shown; in the window, a
// preview lost to an exposure comes back first.
void kel_progress_show(int32_t& status) {
    KelDbProgress& p = KEL_DB_PROGRESS;
    if (p.mode == KEL_PROGRESS_WINDOW) {
        bool exposed = false;
        for (int32_t event = 0, guard = 0; event != LG_EVENT_NONE && guard < 100; ++guard) {
            float x = 0.0F, y = 0.0F;
            LG_INP_COORDINATE(GS_WINDOW_WK, LG_MODE_NO_WAIT, event, x, y, status);
            if (status != ST_GOOD_STATUS) return;
            exposed = exposed || event == LG_EVENT_REDRAW;
        }
        if (exposed) KEL_PREVIEW_DRAW(status);
        kel_progress_window(status);
    } else if (p.mode == KEL_PROGRESS_TERMINAL) {
        std::string piece, figures;
        kel_progress_texts(piece, figures);
        IO_STATUS_LINE(piece + ": " + figures);
    }
}

}  // namespace

void kel_progress_box(float box[4], int32_t& status) {
    GS_INQ_GUIREGION(box[0], box[1], box[2], box[3], status);
}

void kel_progress_bar(const float box[4], float bar[4]) {
    const float w = box[2] - box[0], h = box[3] - box[1];
    bar[0] = box[0] + 0.02F * w;
    bar[1] = box[1] + 0.38F * h;
    bar[2] = box[2] - 0.02F * w;
    bar[3] = box[1] + 0.62F * h;
}

void KEL_PROGRESS_START(int32_t pieces, int64_t total_bytes, int32_t& status, const char* doing) {
    static constexpr std::string_view ID = "Subroutine KEL_PROGRESS_START V1.0 ";
    if (st_bad_entry(status, ID)) return;
    KelDbProgress& p = KEL_DB_PROGRESS;
    p = KelDbProgress{};
    p.pieces = pieces;
    p.piece = 1;
    p.doing = doing;
    p.total = total_bytes;
    const int32_t e = LG_DB_SYSTEM.system_open == 1 ? lg_find_wk(GS_WINDOW_WK) : 0;
    if (e > 0 && LG_DB_SYSTEM.wk_state[e - 1] == LG_WK_ACTIVE && LG_DB_SYSTEM.wk_class[e - 1] == LG_CLASS_WINDOW)
        p.mode = KEL_PROGRESS_WINDOW;
    else if (LG_DB_SYSTEM.system_open != 1 && isatty(STDOUT_FILENO) == 1)
        p.mode = KEL_PROGRESS_TERMINAL;
    else
        p.mode = KEL_PROGRESS_OFF;
    p.start_ns = p.last_ns = p.shown_ns = kel_now_ns();
    if (p.mode == KEL_PROGRESS_OFF) return;
    // The preview shows the plan of the cut as it is now made.
    if (p.mode == KEL_PROGRESS_WINDOW) KEL_PREVIEW_DRAW(status);
    kel_progress_show(status);
}

void KEL_PROGRESS(int32_t piece, int64_t bytes, int32_t& status) {
    KelDbProgress& p = KEL_DB_PROGRESS;
    p.done += bytes;
    const bool next_piece = piece != p.piece;
    p.piece = piece;
    if (p.mode == KEL_PROGRESS_OFF || status != ST_GOOD_STATUS) return;
    // A piece finished: the plan marks it at once.
    if (next_piece && p.mode == KEL_PROGRESS_WINDOW) KEL_PREVIEW_DRAW_PLAN(status);
    const int64_t now = kel_now_ns();
    if (now - p.shown_ns < KEL_NS / KEL_PROGRESS_RATE) return;
    p.last_ns = p.shown_ns = now;
    ++p.updates;
    kel_progress_show(status);
}

void KEL_PROGRESS_END(int32_t& status) {
    KelDbProgress& p = KEL_DB_PROGRESS;
    if (p.mode == KEL_PROGRESS_TERMINAL) IO_STATUS_LINE("");
    if (p.mode == KEL_PROGRESS_WINDOW && status == ST_GOOD_STATUS) {
        p.last_ns = kel_now_ns();
        kel_progress_show(status);
        // Every piece is written: the plan marks the last one too.
        p.piece = p.pieces + 1;
        KEL_PREVIEW_DRAW_PLAN(status);
        GS_UPDATE(status);
    }
    p.mode = KEL_PROGRESS_OFF;
}
