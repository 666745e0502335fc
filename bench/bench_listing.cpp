// Listing benchmark: a folder of 100,000 slice files is listed, filtered and
// sorted as the file selection does it, against `LC_ALL=C ls -1` of the same
// folder in the same run. Prints the median times, their ratio to ls, the
// memory the list takes against the bytes of the names, and the peak memory.
// Fails when the order differs from the byte order of `ls -1` under LC_ALL=C,
// or when listing takes more than half the time of ls.
//
// Usage: bench_listing [number of files, default 100000]
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "io/io.h"

namespace fs = std::filesystem;

namespace {

IoNameList files;

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

template <typename F>
double median_seconds(int runs, F&& f) {
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        const double a = now();
        f();
        t.push_back(now() - a);
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

// Lists, filters and orders the folder as the file selection does.
void list_files(const std::string& dir, std::string_view type, std::string_view pattern) {
    Text<20> types[10];
    types[0] = type;
    int32_t status = ST_GOOD_STATUS;
    int32_t ret = 0, error = 0;
    io_list_files(dir, 10, type.empty() ? 0 : 1, types, pattern, files, ret, error, status);
    if (ret != 0 || status != ST_GOOD_STATUS) {
        std::fprintf(stderr, "listing failed: return code %d (%s), status %d\n", ret, io_error_text(error).c_str(),
                     status);
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    std::string tmpl = (fs::temp_directory_path() / "kel_bench_listing_XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string dir = tmpl;
    // Slice files written out of order, as a reconstruction leaves them, plus
    // the volume and its info file.
    for (int i = count - 2; i >= 1; --i) {
        char name[32];
        std::snprintf(name, sizeof name, "scan_%05d.tif", i);
        std::ofstream(dir + "/" + name);
    }
    std::ofstream(dir + "/data.vol");
    std::ofstream(dir + "/data.vol.info");

    const int runs = 15;
    const std::string ls = "LC_ALL=C ls -1 '" + dir + "' > /dev/null";
    const double t_ls = median_seconds(runs, [&] {
        if (std::system(ls.c_str()) != 0) std::exit(1);
    });
    const double t_filter = median_seconds(runs, [&] { list_files(dir, "tif", "scan_01*"); });
    const int32_t filtered = files.NUM_SELECTED;
    const double t_all = median_seconds(runs, [&] { list_files(dir, "", ""); });

    // The order must be the byte order that `ls -1` prints under LC_ALL=C.
    std::vector<std::string> from_ls;
    if (FILE* p = popen(("LC_ALL=C ls -1 '" + dir + "'").c_str(), "r")) {
        char line[4096];
        while (std::fgets(line, sizeof line, p)) {
            std::string s(line);
            if (!s.empty() && s.back() == '\n') s.pop_back();
            from_ls.push_back(s);
        }
        pclose(p);
    }
    bool same = static_cast<int32_t>(from_ls.size()) == files.NUM_SELECTED;
    for (int32_t j = 1; same && j <= files.NUM_SELECTED; ++j)
        same = files.name(files.ORDER[static_cast<size_t>(j - 1)]) == from_ls[static_cast<size_t>(j - 1)];

    // What the list holds against the bytes of the names alone.
    size_t name_bytes = 0;
    for (int32_t k = 1; k <= files.NUMBER; ++k) name_bytes += files.name(k).size();
    const size_t list_bytes = files.NAMES.capacity() + files.POSITIONS.capacity() * sizeof(int32_t) +
                              files.ORDER.capacity() * sizeof(int32_t) + static_cast<size_t>(files.dim());
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    fs::remove_all(dir);

    std::printf("files in folder                      %d\n", files.NUMBER);
    std::printf("ls -1 (process included)             %8.2f ms\n", t_ls * 1e3);
    std::printf("list + sort, all files               %8.2f ms  ratio to ls %.2f\n", t_all * 1e3, t_all / t_ls);
    std::printf("list + type + pattern + sort (%5d) %8.2f ms  ratio to ls %.2f\n", filtered, t_filter * 1e3,
                t_filter / t_ls);
    std::printf("list memory                          %8.2f MB for %.2f MB of names (%.1f bytes per name)\n",
                static_cast<double>(list_bytes) / 1048576.0, static_cast<double>(name_bytes) / 1048576.0,
                static_cast<double>(list_bytes - name_bytes) / files.NUMBER);
    std::printf("peak memory                          %8.1f MB\n", static_cast<double>(ru.ru_maxrss) / 1024.0);
    std::printf("order equals ls -1 byte order        %s\n", same ? "yes" : "NO");
    const bool fast = t_all / t_ls <= 0.5 && t_filter / t_ls <= 0.5;
    std::printf("at most half the time of ls          %s\n", fast ? "yes" : "NO");
    return same && fast ? 0 : 1;
}
