// Media a volume is cut for: each known medium becomes an integer variable
// of the answer language holding the number of whole slices that fit it, so
// the slice prompt and --slices take "DVD" or "2*CD" as well as a number.
#include <algorithm>
#include <string>

#include "app/kel.h"
#include "io/io.h"
#include "io/lang.h"

const KelMedium KEL_MEDIA[KEL_NUM_MEDIA] = {
    {"CD", 681574400LL, "650 Mbyte CD"},
    {"CD700", 737280000LL, "700 Mbyte CD"},
    {"DVD", 4700372992LL, "4.7 Gbyte DVD"},
    {"DVD_DL", 8543666176LL, "8.5 Gbyte double-layer DVD"},
    {"BD", 25025314816LL, "25 Gbyte Blu-ray disc"},
    {"BD_DL", 50050629632LL, "50 Gbyte double-layer Blu-ray disc"},
    {"FAT32", 4294967295LL, "largest file on FAT32 (4 Gbyte - 1)"},
};

int32_t kel_media_slices(int64_t medium_bytes, int32_t slice_bytes, int32_t num_z) {
    if (slice_bytes < 1 || num_z < 1) return 1;
    return static_cast<int32_t>(std::clamp<int64_t>(medium_bytes / slice_bytes, 1, num_z));
}

void KEL_SET_MEDIA(int32_t slice_bytes, int32_t num_z, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine KEL_SET_MEDIA V1.0 ";
    if (st_bad_entry(status, ID)) return;
    for (const KelMedium& m : KEL_MEDIA) {
        // A name the user already gave another type keeps it: the store
        // warns, and the medium is simply not offered under that name.
        int32_t error = 0;
        IO_SET_VARIABLE(m.name, 'i', kel_media_slices(m.bytes, slice_bytes, num_z), false, 0.0F, 0, "", error,
                        status);
    }
}

std::vector<std::string> kel_media_help(int32_t slice_bytes, int32_t num_z) {
    std::vector<std::string> lines = {"Enter maximum number of slices to store per sub-volume",
                                      "or a medium, or an expression such as 2*CD:"};
    for (const KelMedium& m : KEL_MEDIA) {
        std::string name(m.name);
        name.resize(8, ' ');
        lines.push_back("  " + name + kel_ifield(kel_media_slices(m.bytes, slice_bytes, num_z), 10) + " slices  " +
                        std::string(m.what));
    }
    return lines;
}

void KEL_SLICES_ANSWER(std::string_view answer, int32_t& value, bool& valid, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine KEL_SLICES_ANSWER V1.0 ";
    if (st_bad_entry(status, ID)) return;
    valid = false;
    std::string compact;
    for (char c : answer.substr(0, static_cast<size_t>(SLEN(answer))))
        if (c != ' ' && c != '\t') compact += c;
    if (compact.empty() || compact.size() > static_cast<size_t>(IO_EVAL_MAX_LENGTH)) return;
    Text<IO_EVAL_MAX_LENGTH> expression(compact);
    int32_t length = static_cast<int32_t>(compact.size());
    int32_t error = 0, ivalue = 0, slength = 0;
    char type = ' ';
    bool lvalue = false;
    float rvalue = 0.0F;
    Text<256> svalue;
    IO_EVALUATE(false, length, expression, error, type, ivalue, lvalue, rvalue, slength, svalue, status);
    if (status != ST_GOOD_STATUS || error != 0 || type != 'i') return;
    value = ivalue;
    valid = true;
}
