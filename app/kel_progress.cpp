// Progress of the cut. In the window: a bar in the GUI region with the piece
// being written, the bytes written, the rate and the time left, drawn again
// with the preview when the window was uncovered. In a headless run whose
// console is a terminal: one status line rewritten in place and erased at the
// end. Anywhere else (a pipe, a file) nothing, so logs keep their lines.
// The per-slice call only adds and compares a clock reading; drawing happens
// at most KEL_PROGRESS_RATE times a second and when a piece begins. During a
// cut in the window a STOP button (or Escape, or the window manager's close)
// asks whether to stop; the window's input is read only when the progress is
// drawn, so the slice loop stays free of allocation and system calls.
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "app/kel.h"
#include "app/kel_graphics.h"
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
    if (p.stoppable) {
        // Drawn as the questions' buttons are: blue on a raised yellow face.
        float b[4];
        kel_progress_stop_button(g, b);
        GS_LINESTYLE(1, 1.0F, GS_BLACK, status);
        GS_FILLSTYLE(1, GS_YELLOW, status);
        const float depth = std::min(b[2] - b[0], b[3] - b[1]) / 10.0F;
        const float label = std::min(0.7F * (b[3] - b[1]), (b[2] - b[0]) / 3.5F);
        GS_TEXTSTYLE(1, GS_BLUE, label, 1.0F, 0.0F, 3, 2, 3, 0.0F, 1.0F, status);
        GS_STRINGBUTTON(b[0], b[1], b[2], b[3], depth, "STOP", status);
    }
    LG_UNITYTRANSFORM(false, status);
}

// "STOP THE CUT?" asked over the progress; the time the question took is
// left out of the rate. After NO the preview and the progress come back.
void kel_progress_ask_stop(int32_t& status) {
    KelDbProgress& p = KEL_DB_PROGRESS;
    const int64_t asked = kel_now_ns();
    int32_t in_progress = 0, complete = 0;
    std::string base;
    kel_cut_now(in_progress, complete, base);
    const bool yes = kel_ask_stop(base, complete, in_progress, status);
    p.start_ns += kel_now_ns() - asked;
    if (status != ST_GOOD_STATUS) return;
    if (yes) {
        p.stop = true;
        p.stop_kept = complete;
        p.stop_removed = in_progress;
    }
    KEL_PREVIEW_DRAW(status);
}

// Draws the current state where progress is shown; in the window, a
// preview lost to an exposure comes back first.
void kel_progress_show(int32_t& status) {
    KelDbProgress& p = KEL_DB_PROGRESS;
    if (p.mode == KEL_PROGRESS_WINDOW) {
        // What came in since the last showing; a click is taken in page
        // coordinates, where the button lies.
        bool exposed = false, stop = false;
        float g[4], b[4];
        kel_progress_box(g, status);
        kel_progress_stop_button(g, b);
        LG_UNITYTRANSFORM(true, status);
        const int32_t mode = p.stoppable ? LG_MODE_NO_WAIT_CLOSE : LG_MODE_NO_WAIT;
        for (int32_t event = 0, guard = 0; event != LG_EVENT_NONE && guard < 100 && status == ST_GOOD_STATUS;
             ++guard) {
            float x = 0.0F, y = 0.0F;
            LG_INP_COORDINATE(GS_WINDOW_WK, mode, event, x, y, status);
            exposed = exposed || event == LG_EVENT_REDRAW;
            if (p.stoppable && !p.stop)
                stop = stop || event == LG_EVENT_ESCAPE || event == LG_EVENT_CLOSE ||
                       (event == LG_EVENT_BUTTON && x >= b[0] && x <= b[2] && y >= b[1] && y <= b[3]);
        }
        int32_t st = ST_GOOD_STATUS;
        LG_UNITYTRANSFORM(false, st);
        if (status != ST_GOOD_STATUS) return;
        if (exposed) KEL_PREVIEW_DRAW(status);
        if (stop) kel_progress_ask_stop(status);
        if (p.stop) return;  // the cut ends: its box follows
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

// The bar leaves the right-hand 15 % of the box to the STOP button, which
// stands where the questions' buttons do.
void kel_progress_bar(const float box[4], float bar[4]) {
    const float w = box[2] - box[0], h = box[3] - box[1];
    bar[0] = box[0] + 0.02F * w;
    bar[1] = box[1] + 0.38F * h;
    bar[2] = box[0] + 0.83F * w;
    bar[3] = box[1] + 0.62F * h;
}

void kel_progress_stop_button(const float box[4], float button[4]) {
    const float w = box[2] - box[0], h = box[3] - box[1];
    button[0] = box[0] + 0.86F * w;
    button[1] = box[1] + 0.3F * h;
    button[2] = box[2] - 0.02F * w;
    button[3] = box[1] + 0.7F * h;
}

void KEL_PROGRESS_START(int32_t pieces, int64_t total_bytes, int32_t& status, const char* doing, bool stoppable) {
    static constexpr std::string_view ID = "Subroutine KEL_PROGRESS_START V1.0 ";
    if (st_bad_entry(status, ID)) return;
    KelDbProgress& p = KEL_DB_PROGRESS;
    p = KelDbProgress{};
    p.pieces = pieces;
    p.piece = 1;
    p.doing = doing;
    p.total = total_bytes;
    p.stoppable = stoppable;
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
    if (p.mode == KEL_PROGRESS_WINDOW)
        KEL_PREVIEW_DRAW(status);
    else
        p.stoppable = false;  // STOP is a button of the window
    kel_progress_show(status);
}

void KEL_PROGRESS(int32_t piece, int64_t bytes, int32_t& status) {
    KelDbProgress& p = KEL_DB_PROGRESS;
    p.done += bytes;
    const bool next_piece = piece != p.piece;
    p.piece = piece;
    if (p.mode == KEL_PROGRESS_OFF || status != ST_GOOD_STATUS) return;
    // A piece finished: the plan marks it at once, and the progress and the
    // window's input follow.
    const bool window_piece = next_piece && p.mode == KEL_PROGRESS_WINDOW;
    if (window_piece) KEL_PREVIEW_DRAW_PLAN(status);
    const int64_t now = kel_now_ns();
    if (now - p.shown_ns < KEL_NS / KEL_PROGRESS_RATE && !window_piece) return;
    p.last_ns = p.shown_ns = now;
    ++p.updates;
    kel_progress_show(status);
}

void KEL_PROGRESS_END(int32_t& status) {
    KelDbProgress& p = KEL_DB_PROGRESS;
    // Everything is written (or the cut ended): STOP is no longer asked about.
    p.stoppable = false;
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
