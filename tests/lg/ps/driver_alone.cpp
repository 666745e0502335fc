// The PostScript driver linked with the text layer alone, without the
// kernel: it must link (the driver calls nothing of the kernel's) and write
// a whole file that ghostscript runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "io/io.h"
#include "lg/ps/ps.h"
#include "support/ps_check.h"

TEST(PsDriverAlone, WritesAWholeFileWithoutTheKernel) {
    char tmpl[] = "/tmp/ps_alone_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::filesystem::path dir = tmpl, file = dir / "alone.ps";
    int32_t status = ST_GOOD_STATUS, retstat = 1;
    ST_DEF_SYSTEM(status);
    IO_OPEN_ASCIIFILE(false, "WRITE", 17, file.string(), retstat, status);
    ASSERT_EQ(retstat, 0);
    LG_PS_FONT_START = {2, 0.03f};
    LG_PS_OPEN(17, false, false, true, status);
    EXPECT_EQ(LG_PS_FONT.font, 2);
    EXPECT_EQ(LG_PS_FONT.size, 236) << "0.03 of the 7871 units of a page";
    LG_PS_TRANSFORM(0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.7071068f, 1.0f, status);
    const float x[2] = {0.1f, 0.9f}, y[2] = {0.1f, 0.9f};
    LG_PS_PL(2, x, y, status);
    LG_PS_TEXTHEIGHT(0.02f, status);
    LG_PS_TEXT(0.2f, 0.5f, "alone", status);
    static float table[256][3] = {};
    const int32_t cells[4] = {0, 1, 1, 0};
    LG_PS_CELLARRAY(0.1f, 0.1f, 0.3f, 0.3f, 2, 2, cells, table, status);
    LG_PS_UPDATE(status);
    LG_PS_CLOSE(status);
    EXPECT_EQ(status, ST_GOOD_STATUS);
    EXPECT_EQ(IO_CLOSE_FILEC(17), 0);
    std::ifstream in(file, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_TRUE(text.ends_with("\nshowpage\n% End of PostScript file\n")) << text.substr(text.size() - 80);
    EXPECT_TRUE(ps_runs_cleanly(file));
    std::filesystem::remove_all(dir);
}
