// The preview shown above the slice prompt: the middle slice of the volume
// in the grey levels of the image colour table, and beside it the cut plan
// (the slices as a bar divided into the proposed pieces, each numbered with
// its slice range) with a line of the dimensions and sizes. Only the rows of
// the slice the picture shows are read, at most one slice in all; what is
// drawn is kept in KEL_DB_PREVIEW, so the prompt can draw it again after the
// window was uncovered.
//
// Sections: reading and statistics / layout / drawing.
#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>

#include "app/kel.h"
#include "app/kel_set_find.h"
#include "gs/gs.h"
#include "io/io.h"
#include "lg/lg.h"

KelDbPreview KEL_DB_PREVIEW;

namespace {

// Values looked at for the number type and the contrast: an even spread over
// the rows read, at most about this many.
constexpr size_t KEL_SAMPLE_LIMIT = 1 << 18;
// Reals are plausible between these magnitudes (or exactly 0); a slice is
// taken as reals when at least this share of its values are.
constexpr float KEL_REAL_MIN = 1.0e-30F, KEL_REAL_MAX = 1.0e30F;
constexpr double KEL_REAL_SHARE = 0.99;

// Slices the volume file holds whole: its info file's count, or fewer
// where the file is shorter (its size unknown: the count).
int32_t kel_whole_slices(const KelDbPreview& p) {
    if (p.volume_bytes < 0 || p.slice_bytes <= 0) return p.volume.num_z;
    return static_cast<int32_t>(std::min<int64_t>(p.volume.num_z, p.volume_bytes / p.slice_bytes));
}

// ---- reading and statistics --------------------------------------------------

// The value at share q (0 to 1) of the sample (reordered).
double kel_quantile(std::vector<double>& sample, double q) {
    const size_t k = static_cast<size_t>(q * static_cast<double>(sample.size() - 1) + 0.5);
    std::nth_element(sample.begin(), sample.begin() + static_cast<std::ptrdiff_t>(k), sample.end());
    return sample[k];
}

// A value's bytes as the file holds them (the first `bytes` of `raw`), in
// the host's order when `swap`, read as a number of `type`.
double kel_value(uint64_t raw, int32_t bytes, KelValueType type, bool swap) {
    unsigned char b[8];
    std::memcpy(b, &raw, sizeof b);
    if (swap) std::reverse(b, b + bytes);
    const auto as = [&b](auto v) {
        std::memcpy(&v, b, sizeof v);
        return static_cast<double>(v);
    };
    switch (type) {
        case KelValueType::INT8: return as(int8_t{});
        case KelValueType::UINT8: return as(uint8_t{});
        case KelValueType::INT16: return as(int16_t{});
        case KelValueType::UINT16: return as(uint16_t{});
        case KelValueType::UINT32: return as(uint32_t{});
        case KelValueType::INT64: return as(int64_t{});
        case KelValueType::UINT64: return as(uint64_t{});
        case KelValueType::FLOAT32: return as(float{});
        case KelValueType::FLOAT64: return as(double{});
        case KelValueType::INT32:
        case KelValueType::UNSTATED: break;
    }
    return as(int32_t{});
}

}  // namespace

void KEL_PREVIEW_READ(const KelVolume& volume, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine KEL_PREVIEW_READ V1.0 ";
    if (st_bad_entry(status, ID)) return;
    KelDbPreview& p = KEL_DB_PREVIEW;
    p = KelDbPreview{};
    p.volume = volume;
    p.slice_bytes = kel_slice_bytes(volume);
    const int32_t num_x = volume.num_x, num_y = volume.num_y, num_z = volume.num_z;
    const int32_t value_bytes = volume.value_bytes;
    struct stat st {};
    p.volume_bytes = stat(volume.file.c_str(), &st) == 0 && S_ISREG(st.st_mode)
                         ? std::max<int64_t>(st.st_size - volume.offset, 0)
                         : -1;
    if (p.slice_bytes < 0 || num_z < 1 || value_bytes < 1 || value_bytes > 8) return;
    // The middle slice of those the file holds whole: a short file's
    // missing slices cannot be shown.
    p.middle = (kel_whole_slices(p) + 1) / 2;
    if (p.middle < 1) return;

    // Cells: the slice at most KEL_PREVIEW_CELLS across, the nearest value
    // per cell. Only the rows the cells show are read, one at a time into
    // one row buffer; from each the cells' values and an even sample for
    // the statistics are kept, as the bytes the file holds. Fresh memory is
    // touched sparingly: on a virtual machine every new page costs a trap.
    const int32_t longer = std::max(num_x, num_y);
    const double shrink = longer > KEL_PREVIEW_CELLS ? static_cast<double>(KEL_PREVIEW_CELLS) / longer : 1.0;
    const int32_t cx = std::max(1, static_cast<int32_t>(num_x * shrink + 0.5));
    const int32_t cy = std::max(1, static_cast<int32_t>(num_y * shrink + 0.5));
    std::vector<size_t> columns(static_cast<size_t>(cx));
    for (size_t i = 0; i < columns.size(); ++i) columns[i] = static_cast<size_t>((i + 0.5) * num_x / cx);
    const size_t per_row = std::max<size_t>(1, std::min<size_t>(num_x, KEL_SAMPLE_LIMIT / static_cast<size_t>(cy)));
    const size_t stride = std::max<size_t>(1, static_cast<size_t>(num_x) / per_row);
    const size_t vb = static_cast<size_t>(value_bytes);
    const size_t row_bytes = static_cast<size_t>(num_x) * vb;
    std::vector<unsigned char> row(row_bytes);
    std::vector<uint64_t> shown(static_cast<size_t>(cx) * static_cast<size_t>(cy));  // top row first
    std::vector<uint64_t> sample;
    sample.reserve(static_cast<size_t>(cy) * (static_cast<size_t>(num_x) / stride + 1));
    const auto raw_at = [&](size_t i) {
        uint64_t raw = 0;
        std::memcpy(&raw, row.data() + i * vb, vb);
        return raw;
    };
    const KelReadFile file(volume.file);
    if (!file.is_open()) return;
    const int64_t first = volume.offset + static_cast<int64_t>(p.middle - 1) * p.slice_bytes;
    for (int32_t k = 0; k < cy; ++k) {
        // The file's first row is the picture's top row.
        const size_t r = static_cast<size_t>((k + 0.5) * num_y / cy);
        size_t got = 0;
        if (kel_pread_c(file.fd(), row.data(), row_bytes, first + static_cast<int64_t>(r * row_bytes), got) != 0)
            return;
        for (size_t i = 0; i < columns.size(); ++i) shown[static_cast<size_t>(k) * cx + i] = raw_at(columns[i]);
        for (size_t i = 0; i < static_cast<size_t>(num_x); i += stride) sample.push_back(raw_at(i));
    }

    // The type the volume states, read in its byte order; a volume that
    // states none holds 4-byte values, judged reals or integers on the
    // sample (the same bits read both ways) and read as they are.
    const bool swap = volume.order != KelByteOrder::UNSTATED &&
                      (volume.order == KelByteOrder::BIG) != (std::endian::native == std::endian::big);
    p.type = volume.type;
    if (p.type == KelValueType::UNSTATED) {
        size_t plausible = 0;
        for (uint64_t raw : sample) {
            const double v = std::fabs(kel_value(raw, 4, KelValueType::FLOAT32, false));
            if (v == 0.0 || (v >= KEL_REAL_MIN && v <= KEL_REAL_MAX)) ++plausible;
        }
        p.type = static_cast<double>(plausible) >= KEL_REAL_SHARE * static_cast<double>(sample.size())
                     ? KelValueType::FLOAT32
                     : KelValueType::INT32;
    }
    std::vector<double> values;
    values.reserve(sample.size());
    for (uint64_t raw : sample) {
        const double v = kel_value(raw, value_bytes, p.type, swap);
        if (std::isfinite(v)) values.push_back(v);
    }
    if (values.empty()) return;
    p.low = kel_quantile(values, 0.01);
    p.high = kel_quantile(values, 0.99);

    int32_t first_index = 0, last_index = 0;
    LG_INQ_IMAGERANGE(first_index, last_index, status);
    // Low values dark, high values bright, as volume viewers show them: the
    // values run from the darker end of the image colour table to its
    // brighter end, whichever way round the table is loaded.
    // The table holds each index's colour at its own row.
    int32_t dark = first_index, bright = last_index;
    const auto luminance = [](const float* rgb) { return 0.299F * rgb[0] + 0.587F * rgb[1] + 0.114F * rgb[2]; };
    if (first_index >= 0 && first_index < last_index && last_index < GS_LUT_SIZE &&
        luminance(GS_LUT_TABLE[first_index]) > luminance(GS_LUT_TABLE[last_index]))
        std::swap(dark, bright);
    const double span = p.high > p.low ? p.high - p.low : 1.0;
    p.cells_x = cx;
    p.cells_y = cy;
    p.cells.resize(shown.size());
    for (int32_t j = 0; j < cy; ++j) {
        // Cell row j counts from the bottom: it is row cy - 1 - j from the top.
        const size_t from = static_cast<size_t>(cy - 1 - j) * static_cast<size_t>(cx);
        for (int32_t i = 0; i < cx; ++i) {
            double t = (kel_value(shown[from + static_cast<size_t>(i)], value_bytes, p.type, swap) - p.low) / span;
            if (!(t >= 0.0)) t = 0.0;  // below the range, or not a number
            if (t > 1.0) t = 1.0;
            p.cells[static_cast<size_t>(j) * static_cast<size_t>(cx) + static_cast<size_t>(i)] =
                dark + static_cast<int32_t>(std::lround(t * (bright - dark)));
        }
    }
    p.image = true;
}

// ---- layout --------------------------------------------------------------------

namespace {

// The plan's text height where there is room, and the height of the plan at
// text height `th` for `pieces` piece lines (three at most are needed: the
// middle ones give way to "...") and `extra` lines above the sizes line
// (the folder, how to choose another, an earlier cut, a volume file of
// another size): heading, bar, slice numbers, piece lines, extra lines and
// the sizes line, each piece line clear of the line under it.
constexpr float KEL_PLAN_TEXT = 0.019F;
float kel_plan_height(float th, int32_t pieces, int32_t extra) {
    const float lines = static_cast<float>(std::min(pieces, 3) + extra);
    return (8.26F + 1.6F * lines) * th;
}

}  // namespace

void kel_preview_layout(float image_box[4], float picture[4], float plan[4], int32_t& status) {
    const KelDbPreview& p = KEL_DB_PREVIEW;
    float xmax = 0.0F, ymax = 0.0F, g[4] = {};
    LG_INQ_MAXPC(GS_WINDOW_WK, xmax, ymax, status);
    GS_INQ_GUIREGION(g[0], g[1], g[2], g[3], status);
    const float m = 0.02F, title = 0.03F, bottom = g[3], top = ymax;
    float side = 0.0F;
    if (xmax > ymax) {
        // Landscape: the slice on the left, the plan beside it on the right.
        side = std::min(top - bottom - 2.0F * m - title, 0.5F * xmax - 2.0F * m);
        const float b[4] = {m, bottom + m, m + side, bottom + m + side};
        std::copy(b, b + 4, image_box);
        const float q[4] = {b[2] + 2.0F * m, bottom + m, xmax - m, top - m};
        std::copy(q, q + 4, plan);
    } else {
        // Portrait: the slice at the top, the plan below it, with room for
        // three piece lines and the two folder lines at full text size.
        side = std::min({xmax - 2.0F * m, (top - bottom) * 0.58F,
                         top - bottom - 3.0F * m - title - kel_plan_height(KEL_PLAN_TEXT, 3, 2)});
        const float b[4] = {(xmax - side) / 2.0F, top - m - title - side, (xmax + side) / 2.0F, top - m - title};
        std::copy(b, b + 4, image_box);
        const float q[4] = {m, bottom + m, xmax - m, b[1] - m};
        std::copy(q, q + 4, plan);
    }
    // The picture keeps the slice's aspect, centred in the square.
    float w = side, h = side;
    if (p.volume.num_x > p.volume.num_y && p.volume.num_x > 0) h = side * static_cast<float>(p.volume.num_y) / static_cast<float>(p.volume.num_x);
    if (p.volume.num_y > p.volume.num_x && p.volume.num_y > 0) w = side * static_cast<float>(p.volume.num_x) / static_cast<float>(p.volume.num_y);
    const float cx = (image_box[0] + image_box[2]) / 2.0F, cy = (image_box[1] + image_box[3]) / 2.0F;
    picture[0] = cx - w / 2.0F;
    picture[1] = cy - h / 2.0F;
    picture[2] = cx + w / 2.0F;
    picture[3] = cy + h / 2.0F;
}

// ---- drawing -------------------------------------------------------------------

namespace {

std::string kel_number(double v, bool reals) {
    char buffer[40];
    if (reals)
        std::snprintf(buffer, sizeof buffer, "%.4g", v);
    else
        std::snprintf(buffer, sizeof buffer, "%.0f", v);
    return buffer;
}

// A text at a point; given a room, it is made smaller until it fits that
// width, measured in the window's font. A text that begins with a file name
// (`name_first`) shrinks to 70 % of its height at most; beyond that the start
// of the name gives way to an ellipsis, so the sub-volume's number and its
// slices stay legible.
void kel_text(float x, float y, float height, int32_t horizontal, int32_t vertical, const std::string& text,
              int32_t& status, float room = 0.0F, bool name_first = false) {
    const auto style = [&](float h) {
        GS_TEXTSTYLE(1, GS_BLACK, h, 1.0F, 0.0F, 3, horizontal, vertical, 0.0F, 1.0F, status);
    };
    if (room > 0.0F && name_first) {
        LG_TEXT(x, y, gs_fit_path(text, 0, height, 0.7F * height, room, style, status), status);
        return;
    }
    if (room > 0.0F) {
        Text<256> line[1] = {Text<256>(text)};
        gs_fit_height(height, room, 1, TextArray(line), style, status);
    } else {
        style(height);
    }
    LG_TEXT(x, y, text, status);
}

// The plan: heading, the bar of pieces over slices 1 to NUM_Z, one line per
// piece (the middle ones left out when they do not fit) and the sizes.
void kel_draw_plan(const float q[4], int32_t& status) {
    const KelDbPreview& p = KEL_DB_PREVIEW;
    const int32_t s = std::max(1, p.slices);
    // The pieces the cut makes: of a short file those of the slices it
    // holds whole, the last one ending with the file; the slices it lacks
    // are drawn as missing. During the cut the pieces before the one being
    // written are finished.
    const int32_t whole = kel_whole_slices(p);
    const int32_t end = std::min(p.volume.num_z, whole);
    const int32_t pieces = static_cast<int32_t>((static_cast<int64_t>(end) + s - 1) / s);
    const int32_t finished = KEL_DB_PROGRESS.mode == KEL_PROGRESS_WINDOW ? KEL_DB_PROGRESS.piece - 1 : 0;
    const float w = q[2] - q[0];
    // Lines above the sizes line besides the pieces: the text is made
    // smaller where the box cannot hold them all with three piece lines.
    const int64_t want = static_cast<int64_t>(p.slice_bytes) * p.volume.num_z;
    const bool other_size = p.volume_bytes >= 0 && p.volume_bytes != want;
    const int32_t extra = (p.earlier > 0 ? 1 : 0) + (other_size ? 1 : 0) +
                          (p.folder.empty() ? 0 : (p.folder_choice ? 2 : 1)) +
                          static_cast<int32_t>(p.stop_lines.size());
    const float h = q[3] - q[1];
    const float th = std::min({KEL_PLAN_TEXT, h / 14.0F, KEL_PLAN_TEXT * h / kel_plan_height(KEL_PLAN_TEXT, pieces, extra)});
    const float pitch = 1.6F * th;
    float y = q[3];
    // The heading says what the plan is for: the number offered, the answer
    // being typed, or (in red) that the text typed gives no count, so the
    // plan stays as it was.
    const std::string count = std::to_string(pieces) + (pieces == 1 ? " sub-volume" : " sub-volumes") +
                              " of at most " + std::to_string(s) + (s == 1 ? " slice" : " slices");
    if (p.shows == KEL_PLAN_NO_COUNT) {
        Text<256> line[1] = {Text<256>("NOT A SLICE COUNT; the plan stays: " + count)};
        const auto red = [&](float h) { GS_TEXTSTYLE(1, GS_RED, h, 1.0F, 0.0F, 3, 1, 1, 0.0F, 1.0F, status); };
        gs_fit_height(th * 1.15F, w, 1, TextArray(line), red, status);
        LG_TEXT(q[0], y, line[0].str(), status);
    } else {
        kel_text(q[0], y, th * 1.15F, 1, 1,
                 (p.shows == KEL_PLAN_TYPED ? "CUT PLAN FOR THE ANSWER TYPED: " : "CUT PLAN: ") + count, status, w);
    }
    // The bar: piece k covers its share of the slices.
    const float bar_top = y - 1.6F * pitch, bar_bottom = bar_top - 2.0F * th;
    GS_LINESTYLE(1, 1.0F, GS_BLACK, status);
    if (end < p.volume.num_z) {
        // Slices the file lacks: grey.
        const float x1 = q[0] + w * static_cast<float>(end) / static_cast<float>(p.volume.num_z);
        GS_FILLSTYLE(1, GS_GREY, status);
        GS_RECTANGLE(x1, bar_bottom, q[2], bar_top, true, true, status);
    }
    for (int32_t k = 1; k <= pieces; ++k) {
        const int32_t a = (k - 1) * s + 1, b = std::min(end, k * s);
        const float x1 = q[0] + w * static_cast<float>(a - 1) / static_cast<float>(p.volume.num_z);
        const float x2 = q[0] + w * static_cast<float>(b) / static_cast<float>(p.volume.num_z);
        GS_FILLSTYLE(1, k <= finished ? GS_GREEN : k % 2 == 1 ? GS_CYAN : GS_YELLOW, status);
        GS_RECTANGLE(x1, bar_bottom, x2, bar_top, true, true, status);
        const std::string number = std::to_string(k);
        if (x2 - x1 > 0.75F * th * static_cast<float>(number.size() + 1))
            kel_text((x1 + x2) / 2.0F, (bar_top + bar_bottom) / 2.0F, th, 2, 3, number, status);
    }
    y = bar_bottom - 0.3F * th;
    kel_text(q[0], y, th * 0.85F, 1, 1, "slice 1", status);
    kel_text(q[2], y, th * 0.85F, 3, 1, "slice " + std::to_string(p.volume.num_z), status);
    y -= 1.5F * pitch;

    // An earlier set that the replace question is about: named above the
    // sizes line, in red, so the question's count is on the screen.
    float bottom = q[1];
    if (p.earlier > 0) {
        const std::string files = std::to_string(p.earlier) + (p.earlier == 1 ? " file" : " files");
        Text<256> line[1] = {Text<256>(
            p.earlier_complete > 0
                // A stopped cut the question offers to resume.
                ? "STOPPED CUT: " + std::to_string(p.earlier_complete) + " of " + std::to_string(pieces) +
                      " sub-volumes complete; RESUME cuts the rest, REPLACE removes all " + files
                : "EARLIER CUT: " + files + " of these sub-volumes (" + p.earlier_first +
                      (p.earlier > 1 ? ", ...)" : ")") +
                      // At the slice question (after NO): the cut here would ask again.
                      (p.folder_choice ? "; a cut here asks to replace them" : "; YES removes all " + files))};
        const auto red = [&](float h) { GS_TEXTSTYLE(1, GS_RED, h, 1.0F, 0.0F, 3, 1, 5, 0.0F, 1.0F, status); };
        gs_fit_height(th, w, 1, TextArray(line), red, status);
        LG_TEXT(q[0], q[1] + pitch, line[0].str(), status);
        bottom += pitch;
    }

    // While STOP is asked: what YES keeps and removes, in red, above the
    // lines that follow.
    for (auto line = p.stop_lines.rbegin(); line != p.stop_lines.rend(); ++line) {
        Text<256> text[1] = {Text<256>(*line)};
        const auto red = [&](float h) { GS_TEXTSTYLE(1, GS_RED, h, 1.0F, 0.0F, 3, 1, 5, 0.0F, 1.0F, status); };
        gs_fit_height(th, w, 1, TextArray(text), red, status);
        LG_TEXT(q[0], bottom + pitch, text[0].str(), status);
        bottom += pitch;
    }

    // A volume file of another size than its info file says: the cut will
    // stop at its end or leave its tail, said before the question.
    if (other_size) {
        const std::string text =
            p.volume_bytes < want
                ? "SHORT VOLUME FILE: " + std::to_string(p.volume_bytes) + " of " + std::to_string(want) +
                      " bytes, " + std::to_string(whole) + " whole slices; " +
                      (pieces == 0   ? std::string("nothing can be cut")
                       : pieces == 1 ? std::string("the cut makes piece 1 and stops there")
                                     : "the cut makes pieces 1 to " + std::to_string(pieces) + " and stops there")
                : "LONG VOLUME FILE: " + std::to_string(p.volume_bytes) + " bytes, " +
                      std::to_string(p.volume_bytes - want) + " more than its slices; they are not copied";
        Text<256> line[1] = {Text<256>(text)};
        const auto red = [&](float h) { GS_TEXTSTYLE(1, GS_RED, h, 1.0F, 0.0F, 3, 1, 5, 0.0F, 1.0F, status); };
        gs_fit_height(th, w, 1, TextArray(line), red, status);
        LG_TEXT(q[0], bottom + pitch, line[0].str(), status);
        bottom += pitch;
    }
    // The folder the pieces go to.
    // While the question is asked, a line under it says how to choose
    // another; a long folder loses its start to an ellipsis, so that its
    // own name stays legible.
    if (!p.folder.empty()) {
        if (p.folder_choice) {
            kel_text(q[0], bottom + pitch, th, 1, 5, "answer FOLDER to choose another folder", status, w);
            bottom += pitch;
        }
        const auto style = [&](float h) { GS_TEXTSTYLE(1, GS_BLACK, h, 1.0F, 0.0F, 3, 1, 5, 0.0F, 1.0F, status); };
        LG_TEXT(q[0], bottom + pitch, gs_fit_path("into " + p.folder, 5, th, 0.7F * th, w, style, status), status);
        bottom += pitch;
    }

    // One line per piece, while there is room above the sizes line.
    const int32_t room = std::max(3, static_cast<int32_t>((y - bottom - 0.5F * pitch) / pitch));
    for (int32_t k = 1; k <= pieces; ++k) {
        if (pieces > room && k == room - 1) {
            kel_text(q[0], y, th, 1, 1, "   ...", status);
            y -= pitch;
            k = pieces - 1;  // the last one follows
            continue;
        }
        const int32_t a = (k - 1) * s + 1, b = std::min(end, k * s);
        Text<256> name;
        IO_NODIRPATH(kel_subvolume_name(p.base, k), name, status);
        kel_text(q[0], y, th, 1, 1,
                 name.str() + ": slices " + std::to_string(a) + " to " + std::to_string(b) + " (" +
                     std::to_string(b - a + 1) + ")" + (k <= finished ? " - written" : ""),
                 status, w, true);
        y -= pitch;
    }
    const int64_t total = static_cast<int64_t>(p.slice_bytes) * p.volume.num_z;
    kel_text(q[0], q[1], th, 1, 5,
             std::to_string(p.volume.num_x) + " x " + std::to_string(p.volume.num_y) + " x " + std::to_string(p.volume.num_z) +
                 " values, " + std::to_string(p.slice_bytes) + " bytes per slice, " + std::to_string(total) +
                 " bytes in all",
             status, w);
}

}  // namespace

void KEL_PREVIEW_DRAW(int32_t& status) {
    static constexpr std::string_view ID = "Subroutine KEL_PREVIEW_DRAW V1.0 ";
    if (st_bad_entry(status, ID)) return;
    const KelDbPreview& p = KEL_DB_PREVIEW;
    if (p.volume.num_z < 1 || p.slice_bytes < 0) return;
    LG_UNITYTRANSFORM(true, status);
    float box[4], picture[4], plan[4];
    kel_preview_layout(box, picture, plan, status);
    float xmax = 0.0F, ymax = 0.0F, g[4] = {};
    LG_INQ_MAXPC(GS_WINDOW_WK, xmax, ymax, status);
    GS_INQ_GUIREGION(g[0], g[1], g[2], g[3], status);
    // The area above the prompt is painted afresh.
    GS_FILLSTYLE(1, GS_WHITE, status);
    GS_LINESTYLE(1, 1.0F, GS_BLACK, status);
    GS_RECTANGLE(0.0F, g[3], xmax, ymax, false, true, status);

    const float th = 0.018F;
    std::string title = "Slice " + std::to_string(p.middle) + " of " + std::to_string(p.volume.num_z);
    std::string grey;  // the second half of the title, where it may break
    if (p.image) {
        title += ": " + kel_value_words(p.type) + ",";
        const bool reals = kel_value_real(p.type);
        grey = "black at " + kel_number(p.low, reals) + ", white at " + kel_number(p.high, reals) +
               " (1st and 99th percentile)";
        LG_CELLARRAY(picture[0], picture[1], picture[2], picture[3], p.cells_x, p.cells_y, p.cells.data(), status);
        GS_RECTANGLE(picture[0], picture[1], picture[2], picture[3], true, false, status);
    } else {
        GS_RECTANGLE(box[0], box[1], box[2], box[3], true, false, status);
        kel_text((box[0] + box[2]) / 2.0F, (box[1] + box[3]) / 2.0F, th, 2, 3, "The slice could not be read",
                 status);
    }
    // The title is centred over the picture within the window. Where it would
    // have to shrink below nine tenths of its height and there is room
    // above the picture (the landscape window), it takes two lines.
    const float cx = (box[0] + box[2]) / 2.0F;
    const float room = 0.96F * std::min(box[0] + box[2], 2.0F * xmax - box[0] - box[2]);
    const std::string whole = grey.empty() ? title : title + " " + grey;
    float width = 0.0F;
    GS_TEXTSTYLE(1, GS_BLACK, th, 1.0F, 0.0F, 3, 2, 5, 0.0F, 1.0F, status);
    LG_INQ_TEXTWIDTH(static_cast<int32_t>(whole.size()), whole, width, status);
    if (!grey.empty() && 0.9F * width > room && ymax - box[3] > 0.008F + 2.6F * th) {
        kel_text(cx, box[3] + 0.008F + 1.3F * th, th, 2, 5, title, status, room);
        kel_text(cx, box[3] + 0.008F, th, 2, 5, grey, status, room);
    } else {
        kel_text(cx, box[3] + 0.008F, th, 2, 5, whole, status, room);
    }
    kel_draw_plan(plan, status);
    LG_UNITYTRANSFORM(false, status);
    GS_UPDATE(status);
}

void KEL_PREVIEW_DRAW_PLAN(int32_t& status) {
    static constexpr std::string_view ID = "Subroutine KEL_PREVIEW_DRAW_PLAN V1.0 ";
    if (st_bad_entry(status, ID)) return;
    const KelDbPreview& p = KEL_DB_PREVIEW;
    if (p.volume.num_z < 1 || p.slice_bytes < 0) return;
    LG_UNITYTRANSFORM(true, status);
    float box[4], picture[4], plan[4];
    kel_preview_layout(box, picture, plan, status);
    // The plan's box and a little of its margin (smoothed text may reach
    // past the box), which keeps clear of the picture and its title.
    const float edge = 0.005F;
    GS_FILLSTYLE(1, GS_WHITE, status);
    GS_RECTANGLE(plan[0] - edge, plan[1] - edge, plan[2] + edge, plan[3] + edge, false, true, status);
    kel_draw_plan(plan, status);
    LG_UNITYTRANSFORM(false, status);
    GS_UPDATE(status);
}
