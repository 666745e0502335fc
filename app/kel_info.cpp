// Volume info files: the reader (header line, then "KEYWORD = value" lines,
// blank lines and "!" comments) and the writer of the four-line info file
// beside every sub-volume.
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

#include "app/kel.h"
#include "io/io.h"

namespace {

constexpr int32_t KEL_MAX_TOKENS = 10;
constexpr size_t KEL_NAME_LENGTH = 256;

}  // namespace

void kel_read_info(const std::string& file_name, int32_t& retstat, bool& opened, int32_t& num_x, int32_t& num_y,
                   int32_t& num_z, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine KEL_INPUT_INFO V0.2 ";
    if (st_bad_entry(status, ID)) return;
    opened = false;
    const std::string info = file_name + ".info";
    // A name cut to 256 characters would be another file.
    if (info.size() > KEL_NAME_LENGTH) {
        retstat = 1;
        return;
    }
    struct stat st {};
    if (stat(info.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > KEL_INFO_MAX_BYTES) {
        retstat = 3;
        return;
    }
    int32_t open_ret = 0;
    IO_OPEN_ASCIIFILE(false, "READ", KEL_READ_CHANNEL, info, open_ret, status);
    if (status != ST_GOOD_STATUS) return;
    if (open_ret != 0) {
        retstat = 1;
        return;
    }
    opened = true;
    Text<300> line;
    if (IO_READ_LINEC(KEL_READ_CHANNEL, line) != 0 || line.used() != KEL_INFO_HEADER) {
        IO_CLOSE_FILEC(KEL_READ_CHANNEL);
        retstat = 2;
        return;
    }
    retstat = 0;
    while (status == ST_GOOD_STATUS && IO_READ_LINEC(KEL_READ_CHANNEL, line) == 0) {
        const int32_t first = IO_START(line);
        if (first < 1 || line(first) == '!') continue;
        KEL_PARSE_LINE(line, retstat, num_x, num_y, num_z, status);
    }
    IO_CLOSE_FILEC(KEL_READ_CHANNEL);
}

void KEL_INPUT_INFO(const std::string& file_name, int32_t& retstat, int32_t& num_x, int32_t& num_y, int32_t& num_z,
                    int32_t& status) {
    bool opened = false;
    kel_read_info(file_name, retstat, opened, num_x, num_y, num_z, status);
}

void KEL_PARSE_LINE(std::string_view line, int32_t& retstat, int32_t& num_x, int32_t& num_y, int32_t& num_z,
                    int32_t& status) {
    static constexpr std::string_view ID = "Subroutine KEL_PARSE_LINE V0.2 ";
    if (st_bad_entry(status, ID)) return;
    // Tokens beyond those on the line count as blank.
    Text<IO_TOKEN_LENGTH> tokens[KEL_MAX_TOKENS];
    bool all_fitted = false;
    int32_t num_tokens = 0;
    IO_TOKENS(line, KEL_MAX_TOKENS, all_fitted, num_tokens, tokens, status);
    if (status != ST_GOOD_STATUS) return;
    for (int32_t i = num_tokens; i < KEL_MAX_TOKENS; ++i) tokens[i].blank();
    if (tokens[1].used() != "=") return;
    const Text<30> keyword = tokens[0];
    const Text<IO_TOKEN_LENGTH>& value = tokens[2];
    if (IO_UPPER(value.view()).substr(0, static_cast<size_t>(SLEN(value))) == "N.A.") return;
    int32_t* dimension = nullptr;
    if (keyword.view() == Text<30>("NUM_X").view())
        dimension = &num_x;
    else if (keyword.view() == Text<30>("NUM_Y").view())
        dimension = &num_y;
    else if (keyword.view() == Text<30>("NUM_Z").view())
        dimension = &num_z;
    else
        return;
    bool valid = false;
    IO_TOKTI(value, valid, *dimension, status);
    if (status != ST_GOOD_STATUS || valid) return;
    IO_WRITE("ERROR: Problem interpreting value associated keyword: " + std::string(keyword.view()), status);
    IO_WRITE("       Value = " + std::string(value.sub(1, 70)), status);
    retstat = 1;
}

void kel_write_description(const std::string& name, std::string_view what, const std::vector<std::string>& lines,
                           std::string_view id, int32_t& status) {
    // The used part of each line and a line end, a blank line as one blank:
    // the bytes the checksums are taken of. The file is a new one, synced
    // before it counts; a failure leaves nothing behind.
    std::string content;
    for (const std::string& line : lines) {
        const int32_t n = SLEN(line);
        content += n == 0 ? std::string(" ") : line.substr(0, static_cast<size_t>(n));
        content += '\n';
    }
    const int err = name.size() > KEL_NAME_LENGTH ? ENAMETOOLONG : kel_create_text_c(name, content);
    if (err == 0) return;
    IO_WRITE("ERROR: Problem outputting " + std::string(what) + " " + name, status);
    IO_WRITE("       " + io_error_text(err) + (err == EEXIST ? ": " + kel_name_holder(name) : std::string()),
             status);
    st_fail(status, id, KEL_BASE, err == EEXIST || err == ELOOP || err == ENAMETOOLONG || err == EACCES ||
                                          err == ENOENT || err == EROFS
                                      ? ST_OPEN_FAILED
                                      : ST_WRITE_FAILED);
}

void KEL_OUTPUT_INFO(const std::string& file_name, int32_t num_x, int32_t num_y, int32_t num_slices,
                     int32_t& status) {
    static constexpr std::string_view ID = "Subroutine KEL_OUTPUT_INFO V0.2 ";
    if (st_bad_entry(status, ID)) return;
    kel_write_description(file_name + ".info", "info file", kel_info_lines(num_x, num_y, num_slices), ID,
                          status);
}
