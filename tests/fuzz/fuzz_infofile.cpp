// Fuzzes the volume info-file reader: the input is written as the info file
// of a volume and read back, checked and reported as the program does before
// any cut (the guards must stop every value that would divide by zero or
// overflow), and its first line is also given straight to the keyword parser.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "app/kel.h"
#include "io/io.h"

namespace {

char fuzz_dir[] = "/tmp/fuzz_infofile_XXXXXX";

void remove_fuzz_dir() {
    const std::string info = std::string(fuzz_dir) + "/scan.vol.info";
    std::remove(info.c_str());
    rmdir(fuzz_dir);
}

std::string volume_name() {
    static std::string name;
    if (name.empty()) {
        if (mkdtemp(fuzz_dir) == nullptr) std::abort();
        std::atexit(remove_fuzz_dir);
        name = std::string(fuzz_dir) + "/scan.vol";
        // The reader reports on the console; keep the fuzzer's output readable.
        if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
    }
    return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string volume = volume_name();
    std::FILE* f = std::fopen((volume + ".info").c_str(), "wb");
    if (f == nullptr) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    int32_t status = ST_GOOD_STATUS;
    ST_DEF_SYSTEM(status);
    KelVolume record;
    int32_t num_fit = -1;
    KEL_READ_VOLUME(volume, record, num_fit, status);
    if (status == ST_GOOD_STATUS) {
        // Accepted dimensions must give a slice size that fits and a CD
        // count; a slice larger than a CD still proposes one slice a piece.
        const int32_t bytes = kel_slice_bytes(record);
        if (record.num_z < 1 || bytes < 4 || num_fit != std::max(1, KEL_CD_BYTES / bytes)) std::abort();
    }
    int32_t num_x = record.num_x, num_y = record.num_y, num_z = record.num_z;

    ST_DEF_SYSTEM(status);
    const std::string text(reinterpret_cast<const char*>(data), size);
    const Text<300> line(text.substr(0, text.find('\n')));
    int32_t retstat = 0;
    KEL_PARSE_LINE(line, retstat, num_x, num_y, num_z, status);
    if (retstat != 0 && retstat != 1) std::abort();
    return 0;
}
