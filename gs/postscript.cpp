// PostScript output state: whether a PostScript copy is open (workstation 2
// on file unit 17) and whether it is in colour, and finishing an open copy.
#include <filesystem>
#include <string>

#include "gs/gs.h"
#include "io/console.h"
#include "lg/lg.h"

GsPsfile GS_PSFILE;
GsPostscript GS_POSTSCRIPT;

void GS_SET_PSFILE(bool open, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine GS_SET_PSFILE V0.1 ";
    if (st_bad_entry(status, ID)) return;
    GS_PSFILE.OPEN = gs_logical(open);
}

void GS_INQ_PSFILE(bool& open, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine GS_INQ_PSFILE V0.1 ";
    if (st_bad_entry(status, ID)) return;
    open = gs_bool(GS_PSFILE.OPEN);
}

void GS_DEF_PSFILE(int32_t& status) {
    static constexpr std::string_view ID = "Subroutine GS_DEF_PSFILE V0.1 ";
    if (st_bad_entry(status, ID)) return;
    GS_PSFILE.OPEN = GS_FALSE;
}

void GS_DEF_POSTSCRIPT(int32_t& status) {
    static constexpr std::string_view ID = "Subroutine GS_DEF_POSTSCRIPT V0.1 ";
    if (st_bad_entry(status, ID)) return;
    GS_POSTSCRIPT.COLOUR = GS_TRUE;
}

void GS_INQ_POSTSCRIPT(bool& colour, int32_t& value1, int32_t& value2, int32_t& status) {
    static constexpr std::string_view ID = "Subroutine GS_INQ_POSTSCRIPT V0.1 ";
    if (st_bad_entry(status, ID)) return;
    colour = gs_bool(GS_POSTSCRIPT.COLOUR);
    value1 = 0;
    value2 = 0;
}

void GS_CLOSE_PS(int32_t& status) {
    static constexpr std::string_view ID = "Subroutine GS_CLOSE_PS V0.2 ";
    if (st_bad_entry(status, ID)) return;
    if (!gs_bool(GS_PSFILE.OPEN)) return;
    LG_CLOSE_WK(GS_PS_WK, status);
    gs_ps_finish_file(status);
    GS_SET_PSFILE(false, status);
    // Where the copy is, by its full name.
    std::error_code ec;
    const std::filesystem::path written = std::filesystem::absolute(gs_ps_file_name(), ec);
    IO_WRITE("INFO: PostScript copy written to " + (ec ? gs_ps_file_name() : written.lexically_normal().string()),
             status);
}
