// The info file's text, written out in one place: the program's pieces, the
// sample maker, the benchmarks and the tests all take it from here. Depends
// on nothing but the C++ library, POSIX and io's whole-transfer write, so
// that small tools link it alone.
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/kel.h"
#include "io/paths.h"

std::string kel_ifield(int64_t value, int32_t width) {
    // A number wider than its field is written whole: a row of stars would
    // be a wrong figure on the console and an unreadable value in a file.
    std::string s = std::to_string(value);
    if (static_cast<int32_t>(s.size()) >= width) return s;
    return std::string(static_cast<size_t>(width) - s.size(), ' ') + s;
}

std::vector<std::string> kel_info_lines(int32_t num_x, int32_t num_y, int32_t num_slices) {
    return {std::string(KEL_INFO_HEADER), "NUM_X = " + kel_ifield(num_x, 8), "NUM_Y = " + kel_ifield(num_y, 8),
            "NUM_Z = " + kel_ifield(num_slices, 8)};
}

std::string kel_info_text(int32_t num_x, int32_t num_y, int32_t num_slices) {
    std::string text;
    for (const std::string& line : kel_info_lines(num_x, num_y, num_slices)) text += line + '\n';
    return text;
}

int kel_write_info_c(const std::string& path, int32_t num_x, int32_t num_y, int32_t num_slices) {
    const std::string text = kel_info_text(num_x, num_y, num_slices);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    int err = io_write_full_c(fd, text.data(), text.size());
    if (close(fd) != 0 && err == 0) err = errno;
    return err;
}
