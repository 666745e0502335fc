// Feeds arbitrary statements to IO_TRANSLATE. The first line of the input is
// the answer; the remaining lines become standard input, so "&" reads them
// as continuation lines and the end of the data is the end of input. The
// variable store persists across inputs (emptied every 20000 of them so new
// names keep being defined).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <unistd.h>

#include "io/io.h"

namespace {

char stdin_path[] = "/tmp/kel_fuzz_translateXXXXXX";

bool fuzz_setup() {
    int32_t status = ST_GOOD_STATUS;
    ST_DEF_SYSTEM(status);
    // Warnings and prompts go nowhere; the fuzzer reports on stderr.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) return false;
    int fd = mkstemp(stdin_path);
    if (fd >= 0) close(fd);
    return fd >= 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = fuzz_setup();
    static uint32_t runs = 0;
    if (!ready) return 0;
    if (++runs % 20000 == 0) {
        st_reset_for_tests();
        int32_t status = ST_GOOD_STATUS;
        ST_DEF_SYSTEM(status);
    }
    std::string_view all(reinterpret_cast<const char*>(data), size);
    size_t end = all.find('\n');
    std::string_view first = all.substr(0, end);
    std::string_view rest = end == std::string_view::npos ? std::string_view() : all.substr(end + 1);
    std::FILE* f = std::fopen(stdin_path, "wb");
    if (f == nullptr) return 0;
    std::fwrite(rest.data(), 1, rest.size(), f);
    std::fclose(f);
    if (std::freopen(stdin_path, "rb", stdin) == nullptr) return 0;
    // A fresh input state: nothing left over from the previous input.
    QUON_IO_DBDB.NEED_LINE = true;
    QUON_IO_DBDB.LINE_POSITION = 1;
    QUON_IO_DBDB.LINE_LENGTH = 1;

    Text<IO_LINE_LENGTH> line(first);
    int32_t nchars = SLEN(line);
    int32_t result = 0;
    int32_t status = ST_GOOD_STATUS;
    IO_TRANSLATE(nchars, line, result, status);
    if (nchars < 0 || nchars > line.size()) __builtin_trap();
    if (status != ST_GOOD_STATUS && status != ST_NO_ANSWER && status != ST_USER_ESCAPE) __builtin_trap();
    return 0;
}
