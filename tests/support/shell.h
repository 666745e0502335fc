// For tests that run other people's tools: a shell command run with its
// output (standard output and error together) and its exit status.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace kel_test {

struct ShellResult {
    int exit_status = -1;
    std::string out;
};

inline ShellResult shell(const std::string& command) {
    ShellResult r;
    std::FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (p == nullptr) return r;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    const int w = pclose(p);
    r.exit_status = WIFEXITED(w) ? WEXITSTATUS(w) : 128 + WTERMSIG(w);
    return r;
}

inline bool have_program(const std::string& name) {
    return shell("command -v " + name + " >/dev/null").exit_status == 0;
}

inline std::string env_or(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return v != nullptr ? v : fallback;
}

}  // namespace kel_test
