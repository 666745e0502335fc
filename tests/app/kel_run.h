// Helpers of the program tests: a temporary directory, running a built
// program with HOME pointing into it, and reading files back.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace kel_test {

namespace fs = std::filesystem;

struct RunResult {
    int exit_status = -1;
    std::string out;  // standard output
    std::string err;  // standard error
};

// Path of a program of the build (KEL_BUILD_DIR is set by the test runner).
inline std::string program(const std::string& name) {
    const char* build = std::getenv("KEL_BUILD_DIR");
    return std::string(build != nullptr ? build : ".") + "/app/" + name;
}

inline std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs `args` (args[0] the program) in `cwd` with HOME=home and no DISPLAY.
inline RunResult run(const std::vector<std::string>& args, const fs::path& cwd, const fs::path& home) {
    const fs::path out_file = home / ".run_out", err_file = home / ".run_err";
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(cwd.c_str()) != 0) _exit(127);
        if (!freopen(out_file.c_str(), "w", stdout) || !freopen(err_file.c_str(), "w", stderr)) _exit(127);
        setenv("HOME", home.c_str(), 1);
        unsetenv("DISPLAY");
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    RunResult r;
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    r.exit_status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    r.out = slurp(out_file);
    r.err = slurp(err_file);
    fs::remove(out_file);
    fs::remove(err_file);
    return r;
}

// Fixture with a fresh temporary directory (work) and a home inside it.
class TempDirTest : public ::testing::Test {
protected:
    fs::path dir, home;
    void SetUp() override {
        char tmpl[] = "/tmp/kel_app_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        home = dir / "home";
        fs::create_directories(home);
    }
    void TearDown() override { fs::remove_all(dir); }
    void write_text(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }
};

// The banner every run prints first.
inline const std::string kBanner =
    " \n"
    "              -----------------------\n"
    "              WELCOME to KEL_CUT V1.0\n"
    "              -----------------------\n"
    " \n"
    "    KEL_CUT: Cut volume into sub-volumes\n"
    " \n"
    " \n";

}  // namespace kel_test
