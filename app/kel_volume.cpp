// The volume's record: what a value type takes and how it is named, the
// size of a slice and of the whole data, and the record of a KEL volume.
#include <cstdint>
#include <iterator>
#include <string>

#include "app/kel.h"

namespace {

// Looks up the facts of a value type in one table and multiplies dimensions up to slice and volume
// sizes. The kel_value_ functions all go through kel_facts, and kel_volume_bytes builds on
// kel_slice_bytes, whose -1 for unusable dimensions it passes on.
struct KelTypeFacts {
    int32_t bytes;
    bool real, is_signed;
    const char* words;
};

// Indexed by KelValueType.
constexpr KelTypeFacts KEL_TYPE_FACTS[] = {
    {4, false, false, "4-byte values"},
    {1, false, true, "8-bit integers"},
    {1, false, false, "8-bit unsigned integers"},
    {2, false, true, "16-bit integers"},
    {2, false, false, "16-bit unsigned integers"},
    {4, false, true, "32-bit integers"},
    {4, false, false, "32-bit unsigned integers"},
    {8, false, true, "64-bit integers"},
    {8, false, false, "64-bit unsigned integers"},
    {4, true, true, "32-bit reals"},
    {8, true, true, "64-bit reals"},
};
// Ties the number of rows to the enumeration; their order is not checked and has to be kept by
// hand.
static_assert(std::size(KEL_TYPE_FACTS) == static_cast<size_t>(KelValueType::FLOAT64) + 1);

// A value outside the table gets row 0, the plain 4-byte values, instead of reading past the end.
const KelTypeFacts& kel_facts(KelValueType type) {
    const auto i = static_cast<size_t>(type);
    return KEL_TYPE_FACTS[i < std::size(KEL_TYPE_FACTS) ? i : 0];
}

}  // namespace

int32_t kel_value_bytes(KelValueType type) { return kel_facts(type).bytes; }
bool kel_value_real(KelValueType type) { return kel_facts(type).real; }
bool kel_value_signed(KelValueType type) { return kel_facts(type).is_signed; }
std::string kel_value_words(KelValueType type) { return kel_facts(type).words; }

// The header name is appended, not exchanged: "scan.vol" gives "scan.vol.info". Fields not set
// here keep KelVolume's defaults.
KelVolume kel_kel_volume(const std::string& file_name, int32_t num_x, int32_t num_y, int32_t num_z) {
    KelVolume volume;
    volume.name = file_name;
    volume.file = file_name;
    volume.header = file_name + ".info";
    volume.num_x = num_x;
    volume.num_y = num_y;
    volume.num_z = num_z;
    return volume;
}

// Widened before multiplying, so 50000 * 50000 one-byte values give 2500000000, which is over
// INT32_MAX and returns -1 instead of wrapping.
int32_t kel_slice_bytes(const KelVolume& volume) {
    if (volume.num_x < 1 || volume.num_y < 1 || volume.value_bytes < 1) return -1;
    const int64_t bytes = static_cast<int64_t>(volume.num_x) * volume.num_y * volume.value_bytes;
    return bytes > INT32_MAX ? -1 : static_cast<int32_t>(bytes);
}

// No slices is a valid size of 0; only a negative num_z or an unusable slice gives -1.
int64_t kel_volume_bytes(const KelVolume& volume) {
    const int32_t slice = kel_slice_bytes(volume);
    return slice < 0 || volume.num_z < 0 ? -1 : static_cast<int64_t>(slice) * volume.num_z;
}
