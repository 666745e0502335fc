// Interface colours and colour tables: the fifteen GS colours mapped once to
// kernel indices, and the eleven built-in tables interpolated over the
// kernel's image colour range.
#include <algorithm>
#include <cmath>

#include "gs/gs.h"
#include "lg/lg.h"

// Two flows share the globals below. GS_DEF_COLOURS loads the default definitions and hands over
// to GS_CAL_COLOURS, which has the kernel match each one to an index that gs_colour_index then
// looks up. Separately, GS_SET_LUTCHOICE or GS_DEF_LUTCHOICE stores a table choice and level
// count, and GS_COLOURS turns these into control colours, spreads them over the image range
// through GS_CAL_COLOURTABLE and sends the result to the kernel. Storing a choice therefore
// changes nothing in the kernel until GS_COLOURS runs.
GsDbColours GS_DB_COLOURS;
GsComLut GS_COM_LUT;
// One row per kernel index, so row 20 holds the colour of index 20. It must persist between calls
// because choice 0 sends it again; before a table has been computed it is all zeros, which is
// black.
float GS_LUT_TABLE[GS_LUT_SIZE][3];

namespace {

// Red, green and blue from 0 to 1. The last three rows do not decide their indices: GS_CAL_COLOURS
// overwrites those with fixed values.
constexpr float DEFAULT_DEFINITIONS[GS_NUM_COLOURS][3] = {
    {0.0F, 0.0F, 0.0F},        // 1 black
    {1.0F, 1.0F, 1.0F},        // 2 white
    {1.0F, 0.0F, 0.0F},        // 3 red
    {0.0F, 1.0F, 0.0F},        // 4 green
    {0.0F, 0.0F, 1.0F},        // 5 blue
    {1.0F, 1.0F, 0.0F},        // 6 yellow
    {1.0F, 0.0F, 1.0F},        // 7 magenta
    {0.0F, 1.0F, 1.0F},        // 8 cyan
    {1.0F, 0.749F, 0.0F},      // 9 orange
    {0.5F, 0.5F, 0.5F},        // 10 grey
    {0.639F, 0.349F, 0.0F},    // 11 brown
    {0.8666F, 0.235F, 1.0F},   // 12 violet
    {0.0F, 0.0F, 0.0F},        // 13 kernel index 0
    {1.0F, 1.0F, 1.0F},        // 14 kernel index 1
    {1.0F, 1.0F, 1.0F},        // 15 kernel index -1
};

struct Rgb {
    float r, g, b;
};

// Control colours run from the low end of the image range to the high end and are evenly spaced,
// so repeating or inserting one shifts where its neighbours fall.
constexpr Rgb TABLE1[] = {{1, 0, 1}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}};
constexpr Rgb TABLE2[] = {{0, 0, 0},           {0, 0, 0.6F},         {0, 0, 1},
                          {0.78F, 0.78F, 1},   {0.545F, 0.87F, 0.219F}, {0.757F, 0.925F, 0.384F},
                          {1, 1, 0.475F},      {1, 0.77F, 0.36F},    {1, 0.749F, 0},
                          {0.78F, 0.509F, 0},  {0.8666F, 0.235F, 1}, {0.8666F, 0.61F, 1},
                          {1, 1, 1}};
constexpr Rgb TABLE3[] = {{0, 0, 0}, {1, 1, 1}};
constexpr Rgb TABLE4[] = {{1, 1, 1}, {0, 0, 0}};
constexpr Rgb TABLE5[] = {{0, 0, 0}, {1, 0, 1}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1}, {1, 1, 1}};
constexpr Rgb TABLE6[] = {{0, 0, 0},        {0.35F, 0, 0.35F},     {0, 0, 0.4F},         {0, 0, 0.65F},
                          {0, 0.5F, 0.5F},  {0, 0.5F, 0.1F},       {0.08F, 0.65F, 0.08F}, {0.8F, 0.32F, 0.32F},
                          {0.9F, 0, 0},     {1, 0.57F, 0.14F},     {1, 1, 0},            {1, 1, 1}};
constexpr Rgb TABLE7_ENDS[] = {{1, 0, 1}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1}, {1, 1, 1}};
constexpr Rgb TABLE8[] = {{0, 0, 0}, {0.9F, 0, 0}, {1, 0.57F, 0.14F}, {1, 1, 0}, {1, 1, 1}};
constexpr Rgb TABLE9[] = {{0, 0, 0}, {0.5176F, 0, 0.5176F}, {0, 0, 0.6F}, {0, 0.5F, 0}, {0, 1, 0},
                          {1, 1, 0}, {1, 0, 0},             {1, 0.3333F, 0.3333F}, {1, 1, 1}};
constexpr Rgb TABLE11[] = {{0, 0, 0},         {0.35F, 0, 0.35F}, {0.5176F, 0, 0.5176F}, {0.7F, 0, 0.7F},
                           {1, 0, 0.5F},      {1, 0, 0},         {1, 0.749F, 0},        {1, 0.77F, 0.36F},
                           {1, 1, 0},         {1, 1, 1}};

// Set by the largest table, choice 7, with 7 ramps of 9 colours. A longer table needs a larger
// value, since the fill routines do not check the buffer's size.
constexpr int32_t MAX_CONTROL = 63;

// Fills `control` (3 reals per colour) with the control colours of a table;
// returns their number.
template <size_t N>
int32_t copy_table(const Rgb (&t)[N], float* control, bool reverse = false) {
    for (size_t j = 0; j < N; ++j) {
        const Rgb& c = t[reverse ? N - 1 - j : j];
        control[3 * j] = c.r;
        control[3 * j + 1] = c.g;
        control[3 * j + 2] = c.b;
    }
    return static_cast<int32_t>(N);
}

// A choice without a case gives 0 colours, which GS_CAL_COLOURTABLE refuses with GS_ERR_COUNT.
int32_t control_colours(int32_t choice, float* control) {
    switch (choice) {
        case 1: return copy_table(TABLE1, control);
        case 2: return copy_table(TABLE2, control);
        case 3: return copy_table(TABLE3, control);
        case 4: return copy_table(TABLE4, control);
        case 5: return copy_table(TABLE5, control);
        case 6: return copy_table(TABLE6, control);
        case 7: {
            // Seven ramps of nine colours from black to the ramp's end colour.
            int32_t j = 0;
            for (const Rgb& e : TABLE7_ENDS) {
                for (int32_t s = 0; s <= 8; ++s, ++j) {
                    // Eighths reach exactly 1 at s = 8. In the second ramp (red), s = 4 gives f =
                    // 0.5 and the colour (0.5, 0, 0).
                    float f = 0.125F * static_cast<float>(s);
                    control[3 * j] = f * e.r;
                    control[3 * j + 1] = f * e.g;
                    control[3 * j + 2] = f * e.b;
                }
            }
            return j;
        }
        case 8: return copy_table(TABLE8, control);
        case 9: return copy_table(TABLE9, control);
        case 10: return copy_table(TABLE2, control, true);
        case 11: return copy_table(TABLE11, control);
        default: return 0;
    }
}

}  // namespace

// Colours count from 1. The 0 returned for a number out of range is also a valid index (that of
// colour 13), so callers cannot detect a bad number from the result.
int32_t gs_colour_index(int32_t colour) {
    if (colour < 1 || colour > GS_NUM_COLOURS) return 0;
    return GS_DB_COLOURS.INDEX[colour - 1];
}

void GS_DEF_COLOURS(int32_t& status) {
    static constexpr std::string_view ID = "Subroutine GS_DEF_COLOURS V0.4 ";
    if (st_bad_entry(status, ID)) return;
    for (int32_t i = 0; i < GS_NUM_COLOURS; ++i)
        for (int32_t c = 0; c < 3; ++c) GS_DB_COLOURS.DEFINITION[i][c] = DEFAULT_DEFINITIONS[i][c];
    GS_CAL_COLOURS(status);
}

void GS_CAL_COLOURS(int32_t& status) {
    static constexpr std::string_view ID = "Subroutine GS_CAL_COLOURSV0.3 ";
    if (st_bad_entry(status, ID)) return;
    for (int32_t i = 0; i < GS_NUM_COLOURS; ++i) {
        const float* d = GS_DB_COLOURS.DEFINITION[i];
        LG_BESTCOLOUR(d[0], d[1], d[2], GS_DB_COLOURS.INDEX[i], status);
    }
    // The kernel's special indices are reached whatever the definitions say.
    GS_DB_COLOURS.INDEX[12] = 0;
    GS_DB_COLOURS.INDEX[13] = 1;
    GS_DB_COLOURS.INDEX[14] = -1;
}

// A refused choice leaves the stored pair as it was. `levels` is stored unchecked; values below 2
// are dealt with in GS_CAL_COLOURTABLE.
void GS_SET_LUTCHOICE(int32_t choice, int32_t levels, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine GS_SET_LUTCHOICE V0.3 ";
    if (st_bad_entry(status, ID)) return;
    // This one failure carries no module offset.
    if (choice < 0 || choice > GS_MAX_LUTCHOICE) return st_fail(status, ID, 0, GS_ERR_INT);
    GS_COM_LUT.CHOICE = choice;
    GS_COM_LUT.LEVELS = levels;
}

void GS_INQ_LUTCHOICE(int32_t& choice, int32_t& levels, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine GS_INQ_LUTCHOICE V0.2 ";
    if (st_bad_entry(status, ID)) return;
    choice = GS_COM_LUT.CHOICE;
    levels = GS_COM_LUT.LEVELS;
}

// Selects table 2 with one level per image index: a range of 16 to 255 gives 240 levels. The
// choice is left alone if the range cannot be obtained.
void GS_DEF_LUTCHOICE(int32_t& status) {
    static constexpr std::string_view ID = "Subroutine GS_DEF_LUTCHOICE V0.1 ";
    if (st_bad_entry(status, ID)) return;
    int32_t first = 0;
    int32_t last = -1;
    LG_INQ_IMAGERANGE(first, last, status);
    if (status != ST_GOOD_STATUS) return;
    GS_COM_LUT.CHOICE = 2;
    GS_COM_LUT.LEVELS = last - first + 1;
}

void GS_COLOURS(int32_t& status) {
    static constexpr std::string_view ID = "Subroutine GS_COLOURS V0.3 ";
    if (st_bad_entry(status, ID)) return;
    int32_t choice = 0;
    int32_t levels = 0;
    int32_t first = 0;
    int32_t last = -1;
    GS_INQ_LUTCHOICE(choice, levels, status);
    LG_INQ_IMAGERANGE(first, last, status);
    if (status != ST_GOOD_STATUS) return;
    if (choice >= 1 && choice <= GS_MAX_LUTCHOICE) {
        // Only the first n colours are filled in, and only those are read.
        float control[3 * MAX_CONTROL];
        int32_t n = control_colours(choice, control);
        GS_CAL_COLOURTABLE(MAX_CONTROL, n, control, first, last, levels, GS_LUT_SIZE, &GS_LUT_TABLE[0][0],
                           status);
    }
    // Choice 0 sends the colours computed by the previous call again.
    LG_COLOURS(GS_LUT_SIZE, first, last, GS_LUT_TABLE, status);
}

// Each index is first rounded to one of `levels` steps, then placed between two control colours,
// so at most `levels` different colours result. With black and white, 3 levels and 8 indices, k is
// 0 for the first index, 1 for the next four and 2 for the last three, giving black, mid grey
// (0.5) and white.
void GS_CAL_COLOURTABLE(int32_t control_dim, int32_t n, const float* control, int32_t first, int32_t last,
                        int32_t levels, int32_t output_dim, float* output, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine GS_CAL_COLOURTABLE V0.1 ";
    if (st_bad_entry(status, ID)) return;
    if (control_dim < 1) return st_fail(status, ID, GS_BASE, GS_ERR_DIM);
    if (n < 1 || n > control_dim) return st_fail(status, ID, GS_BASE, GS_ERR_COUNT);
    if (first > last) return st_fail(status, ID, GS_BASE, GS_ERR_X);
    // The output table is indexed from 0; entries outside it are never written.
    if (first < 0 || last >= output_dim) return st_fail(status, ID, GS_BASE, GS_ERR_INT);

    const int32_t count = last - first + 1;
    const float fcount = static_cast<float>(count);
    // Zero for one level, so the loop must handle levels < 2 before dividing by this.
    const float steps = static_cast<float>(levels - 1);
    const float span = static_cast<float>(n - 1);
    for (int32_t i = 1; i <= count; ++i) {
        float* out = output + 3 * (first + i - 1);
        if (levels < 2) {
            // One level (or none) has no spread: every index gets the last control colour.
            for (int32_t c = 0; c < 3; ++c) out[c] = control[3 * (n - 1) + c];
            continue;
        }
        const float k = std::round(steps * static_cast<float>(i) / fcount);
        // Position among the control colours, counted from 1: k = 0 gives 1 and k = levels - 1
        // gives n.
        const float p = 1.0F + span * k / steps;
        const int32_t j = std::clamp(static_cast<int32_t>(p), 1, n);
        // At p = n there is no next colour; repeating the last one avoids reading past `control`,
        // and its weight wj2 is 0 there.
        const int32_t j2 = std::min(j + 1, n);
        const float wj = static_cast<float>(j + 1) - p;
        const float wj2 = p - static_cast<float>(j);
        for (int32_t c = 0; c < 3; ++c)
            out[c] = wj * control[3 * (j - 1) + c] + wj2 * control[3 * (j2 - 1) + c];
    }
}
