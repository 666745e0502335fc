// The program's command line for the option handling of the interface.
// The words are read from the process's own argument list as the system
// keeps it (/proc/self/cmdline), so no start-up hook is needed.
#include <algorithm>
#include <cstdio>
#include <string>

#include "lang.h"
#include "status.h"

namespace {

// Reads the NUL-separated argument list of the running process; empty when
// it cannot be read.
std::string io_read_cmdline() {
    std::string all;
    std::FILE* f = std::fopen("/proc/self/cmdline", "rb");
    if (f == nullptr) return all;
    char buf[4096];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) all.append(buf, got);
    std::fclose(f);
    return all;
}

}  // namespace

void IO_GETARGS(int32_t max_arguments, int32_t& num_arguments, TextArray arguments, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine IO_GETARGS V0.6 ";
    if (st_bad_entry(status, ID)) return;
    if (max_arguments < 1) {
        st_fail(status, ID, IO_BASE, IO_ST_BAD_MAXIMUM);
        return;
    }
    const std::string all = io_read_cmdline();
    int32_t count = 0;
    size_t pos = 0;
    while (pos < all.size()) {
        size_t end = all.find('\0', pos);
        if (end == std::string::npos) end = all.size();
        ++count;
        if (count <= max_arguments && count <= arguments.count)
            arguments(count) = std::string_view(all).substr(pos, end - pos);
        pos = end + 1;
    }
    num_arguments = std::max(count, 1);
    if (count == 0) arguments(1) = "";
}
