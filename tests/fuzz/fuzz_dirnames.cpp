// Fuzzes the name handling of the directory routines: typed directory
// changes, going up, wildcard and type matching, and the name order.
// Input: first byte picks the system (odd: "WINDOWS-NT"), then the current
// directory, a newline, and the typed text; every line also becomes a name of
// a packed list that is ordered and checked.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "io/io.h"

namespace {

IoFileTable table;

int compare_padded(std::string a, std::string b) {
    a = a.substr(0, IO_ORDER_LENGTH);
    b = b.substr(0, IO_ORDER_LENGTH);
    a.resize(IO_ORDER_LENGTH, ' ');
    b.resize(IO_ORDER_LENGTH, ' ');
    return a.compare(b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    io_set_system_name_for_tests((data[0] & 1) ? 11 : 0);
    const std::string_view in(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t nl = in.find('\n');
    const std::string_view d = in.substr(0, nl);
    const std::string_view c = nl == std::string_view::npos ? std::string_view{} : in.substr(nl + 1);

    int32_t status = ST_GOOD_STATUS;
    Text<256> dir(d);
    Text<256> change(c);
    int32_t ret = 0;
    bool is_file = false;
    IO_CHANGEDIR(dir, change, ret, is_file, status);
    if (ret < 0 || ret > 2) std::abort();
    status = ST_GOOD_STATUS;
    Text<256> up(d);
    IO_UP_DIRECTORY(up, ret, status);
    if (ret == 1 && up.view() != Text<256>(d).view()) std::abort();  // a refusal changes nothing

    bool match = false;
    status = ST_GOOD_STATUS;
    IO_STRINGMATCH(c, d, match, status);
    const std::string_view pattern = d.substr(0, static_cast<size_t>(SLEN(d)));
    const std::string_view text = c.substr(0, static_cast<size_t>(SLEN(c)));
    // Without "*" a pattern matches only the identical text.
    if (!pattern.empty() && !text.empty() && pattern.find('*') == std::string_view::npos &&
        match != (pattern == text))
        std::abort();
    status = ST_GOOD_STATUS;
    IO_FILETYPE(d, c, match, status);

    // Every line is a name; the order must be sorted and stable.
    std::vector<std::string> names;
    size_t start = 0;
    while (start <= in.size() && names.size() < static_cast<size_t>(IO_MAX_FILES)) {
        size_t end = in.find('\n', start);
        if (end == std::string_view::npos) end = in.size();
        if (end > start) names.emplace_back(in.substr(start, end - start));
        start = end + 1;
    }
    int32_t next = 1;
    int32_t n = 0;
    for (const auto& s : names) {
        if (next + static_cast<int32_t>(s.size()) > IO_FILE_NAMES) break;
        table.POSITIONS[n] = next;
        std::memcpy(table.NAMES.c + next - 1, s.data(), s.size());
        next += static_cast<int32_t>(s.size());
        table.SELECTED[n] = (s[0] & 1) == 0;
        ++n;
    }
    if (next <= IO_FILE_NAMES) table.NAMES.c[next - 1] = ' ';  // the last name's trailing blank
    table.POSITIONS[n] = next + 1;
    status = ST_GOOD_STATUS;
    IO_FILESORDER(IO_MAX_FILES, n, table.POSITIONS, table.NAMES, table.NUM_SELECTED, table.SELECTED, table.ORDER,
                  status);
    for (int32_t j = 2; j <= table.NUM_SELECTED; ++j) {
        const int32_t a = table.ORDER[j - 2];
        const int32_t b = table.ORDER[j - 1];
        const int cmp = compare_padded(names[static_cast<size_t>(a - 1)], names[static_cast<size_t>(b - 1)]);
        if (cmp > 0 || (cmp == 0 && a > b)) std::abort();
    }
    return 0;
}
