// The graphical run without a window: KEL_CUT prints the banner, the
// graphics warning and its closing line, and ends with exit status 1
// without writing the defaults file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

#include "app/kel.h"
#include "io/io.h"
#include "support/kel_run.h"

TEST(Program, NoWindowEndsWithTheGraphicsWarning) {
    char tmpl[] = "/tmp/kel_prog_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    setenv("HOME", tmpl, 1);
    unsetenv("DISPLAY");
    testing::internal::CaptureStdout();
    const int32_t exit_status = KEL_CUT();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(exit_status, 1);
    // Between the banner and the warning come the lines of the kernel and
    // the window driver saying why the window did not open.
    ASSERT_EQ(out.substr(0, kel_test::kBanner.size()), kel_test::kBanner);
    char name[256] = {};
    ASSERT_EQ(gethostname(name, sizeof name - 1), 0);
    const std::string host = name[0] != '\0' ? name : "localhost";
    const std::string want =
        "WARNING: There was a problem opening the graphics output window. This may be a\n"
        "\t problem of the X-terminal not accepting graphics output from the host\n"
        "\t running KEL_CUT. If this is the case it can be cured by using the xhost\n"
        "         program e.g. if KEL is running on system '" + host + "', then enter:\n"
        "         xhost +" + host + "\n"
        "         on the local machine which is being used as an X-terminal.\n"
        " \n"
        "         If the problem does not seem to be linked to 'xhost' then check that\n"
        "         the \"DISPLAY\" variable is properly defined. You can enter:\n"
        "         printenv DISPLAY\n"
        "         (for users of the \"C\"-shell or \"T\"-shell) to check the current\n"
        "         output destination.\n"
        " \n"
        "         e.g. If the X-terminal is called 'xterminal1' then the \"DISPLAY\" variable\n"
        "         should be set to 'xterminal1:0'. To achieve this enter:\n"
        "         setenv DISPLAY xterminal1:0\n"
        " \n"
        "KEL_CUT exiting owing to lack of graphics\n";
    ASSERT_GE(out.size(), want.size());
    EXPECT_EQ(out.substr(out.size() - want.size()), want);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(tmpl) / ".kel_cut.def"));
    std::filesystem::remove_all(tmpl);
}

// The program reads no fault settings: they live only in the test build
// kel_cut_faults, which tests and benchmarks run where they need faults.
TEST(Program, TheProgramHoldsNoFaultSettings) {
    const std::string program = kel_test::slurp(kel_test::program("kel_cut"));
    const std::string faulty = kel_test::slurp(kel_test::program("kel_cut_faults"));
    ASSERT_FALSE(program.empty());
    for (const char* name : {"KEL_CUT_NO_KERNEL_COPY", "KEL_FAULT_READ_AT", "KEL_FAULT_WRITE_AT", "KEL_FIO_FAIL"}) {
        EXPECT_EQ(program.find(name), std::string::npos) << name;
        if (std::string(name) != "KEL_FIO_FAIL") {
            EXPECT_NE(faulty.find(name), std::string::npos) << name;
        }
    }
}
