// The manual pages render without groff or mandoc warnings and describe every option
// kel_cut --help lists; the desktop entry passes desktop-file-validate.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

#include "support/shell.h"

using kel_test::env_or;
using kel_test::shell;

namespace {

const std::string kSource = env_or("KEL_SOURCE_DIR", ".");
const std::string kBuild = env_or("KEL_BUILD_DIR", ".");

// The page as a terminal shows it, in plain ASCII; groff's warnings and
// anything mandoc's checker says fail.
std::string render(const std::string& page) {
    const kel_test::ShellResult warnings =
        shell("LC_ALL=C MANWIDTH=80 man --warnings -l -P cat " + kSource + "/packaging/" + page + " >/dev/null");
    EXPECT_EQ(warnings.exit_status, 0);
    EXPECT_EQ(warnings.out, "") << page;
    EXPECT_TRUE(kel_test::have_program("mandoc")) << "mandoc is not installed (scripts/setup.sh installs it)";
    const kel_test::ShellResult lint = shell("mandoc -Tlint " + kSource + "/packaging/" + page);
    EXPECT_EQ(lint.exit_status, 0) << lint.out;
    EXPECT_EQ(lint.out, "") << page;
    return shell("LC_ALL=C MANWIDTH=80 man -l -P cat " + kSource + "/packaging/" + page).out;
}

}  // namespace

TEST(Manual, PagesRenderAndNameEveryOptionOfTheHelp) {
    if (!kel_test::have_program("man")) GTEST_SKIP() << "man (man-db) is not installed";
    const std::string page = render("kel_cut.1");
    for (const char* section : {"SYNOPSIS", "DESCRIPTION", "OPTIONS", "INFO FILE FORMAT", "FILES", "EXIT STATUS",
                                "EXAMPLES"})
        EXPECT_NE(page.find(std::string("\n") + section + "\n"), std::string::npos) << section;

    const kel_test::ShellResult help = shell(kBuild + "/app/kel_cut --help");
    ASSERT_EQ(help.exit_status, 0) << help.out;
    // Options are the words of the help that start with "--", "+" or "-" and
    // a capital: --batch, --slices, +LAND, -COLOURSn ...
    const std::regex option(R"((^|[\s,|\[])(--[a-z][a-z-]*|[-+][A-Z][A-Za-z]*))");
    std::set<std::string> options;
    for (auto it = std::sregex_iterator(help.out.begin(), help.out.end(), option); it != std::sregex_iterator(); ++it)
        options.insert((*it)[2]);
    EXPECT_GE(options.size(), 6u);
    for (const std::string& o : options) EXPECT_NE(page.find(o), std::string::npos) << o << " is not in kel_cut(1)";

    const std::string sample = render("kel_cut_sample.1");
    EXPECT_NE(sample.find("kel_cut_sample DIR NX NY NZ [NAME]"), std::string::npos) << sample;
}

TEST(Manual, DesktopEntryIsValid) {
    if (!kel_test::have_program("desktop-file-validate")) GTEST_SKIP() << "desktop-file-utils is not installed";
    const kel_test::ShellResult r = shell("desktop-file-validate " + kSource + "/packaging/kel_cut.desktop");
    EXPECT_EQ(r.exit_status, 0) << r.out;
    EXPECT_EQ(r.out, "");
    // The window says how the run ended: no terminal is opened for it.
    std::ifstream in(kSource + "/packaging/kel_cut.desktop");
    const std::string entry((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(entry.find("\nTerminal=false\n"), std::string::npos) << entry;
}
