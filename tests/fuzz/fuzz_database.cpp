// Fuzzes the defaults-file loader: arbitrary bytes are written as a defaults
// file, loaded, saved and loaded again; the entries must come back the same
// (values without trailing blanks, TABs and NULs, which a text line loses).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "io/io.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

// A private folder for the files, in memory when the system has one; kept in
// a plain array so the clean-up at exit can still read it.
char work_dir_name[64];

void remove_work_dir() {
    std::remove((std::string(work_dir_name) + "/in.def").c_str());
    std::remove((std::string(work_dir_name) + "/out.def").c_str());
    rmdir(work_dir_name);
}

std::string work_dir() {
    if (work_dir_name[0] == '\0') {
        std::strcpy(work_dir_name,
                    access("/dev/shm", W_OK) == 0 ? "/dev/shm/kel_fuzz_db_XXXXXX" : "/tmp/kel_fuzz_db_XXXXXX");
        if (mkdtemp(work_dir_name) == nullptr) std::abort();
        std::atexit(remove_work_dir);
    }
    return work_dir_name;
}

std::vector<std::pair<std::string, std::string>> entries() {
    std::vector<std::pair<std::string, std::string>> out;
    int32_t status = ST_GOOD_STATUS;
    for (int32_t k = 1;; ++k) {
        Text<300> key;
        Text<300> value;
        int32_t n = 0, ret = 0;
        IO_ACCESS_DATABASE(-k, key, n, value, ret, status);
        if (ret == 2) break;
        if (key(1) == '#') continue;  // memory-only keys are not saved
        out.emplace_back(key.str(), text_used(value.view().substr(0, static_cast<size_t>(n))));
    }
    check(status == ST_GOOD_STATUS);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string in_name = work_dir() + "/in.def";
    const std::string out_name = work_dir() + "/out.def";
    std::FILE* f = std::fopen(in_name.c_str(), "wb");
    if (f == nullptr) std::abort();
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);

    io_database_reset_for_tests();
    int32_t status = ST_GOOD_STATUS;
    int32_t ret = 9;
    IO_LOAD_DATABASE(in_name, ret, status);
    check(status == ST_GOOD_STATUS && (ret == 0 || ret == 1));
    const auto first = entries();

    IO_SAVE_DATABASE(out_name, ret, status);
    check(status == ST_GOOD_STATUS && ret == 0);
    io_database_reset_for_tests();
    IO_LOAD_DATABASE(out_name, ret, status);
    check(status == ST_GOOD_STATUS && ret == 0);
    check(entries() == first);
    return 0;
}
