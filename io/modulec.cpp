// Platform layer for the program's own modules: finds a module in the folder
// installed beside the program (KEL_MODULE_RELDIR from the folder of the
// running executable, as /proc/self/exe names it) and loads it with the
// dynamic loader. The folder is never taken from the environment or the
// working folder: only the program's own installation is searched.
#include <dlfcn.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "paths.h"

#ifndef KEL_MODULE_RELDIR
#define KEL_MODULE_RELDIR "../lib/kel-cut"
#endif

namespace {

// The folder of the running executable, with its "/"; blank when unknown.
std::string io_program_folder() {
    std::vector<char> buf(4096);
    for (;;) {
        const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) return "";
        if (static_cast<size_t>(n) < buf.size()) {
            const std::string exe(buf.data(), static_cast<size_t>(n));
            const size_t slash = exe.rfind('/');
            return slash == std::string::npos ? "" : exe.substr(0, slash + 1);
        }
        buf.resize(buf.size() * 2);
    }
}

}  // namespace

const void* IO_LOAD_MODULEC(const char* file, const char* symbol, std::string& error) {
    const std::string folder = io_program_folder();
    if (folder.empty()) {
        error = "the program's own folder is unknown (/proc/self/exe cannot be read)";
        return nullptr;
    }
    const std::string path = folder + KEL_MODULE_RELDIR + "/" + file;
    // RTLD_NOW: a module whose libraries are incomplete fails here, with the
    // loader's reason, not later in the middle of a drawing.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        error = why != nullptr ? why : path + ": cannot be loaded";
        return nullptr;
    }
    // The module stays loaded for the life of the process: what it made
    // (fonts, connections, handlers) may still be in use at exit.
    dlerror();
    const void* address = dlsym(handle, symbol);
    if (address == nullptr) {
        const char* why = dlerror();
        error = path + ": " + (why != nullptr ? why : std::string(symbol) + " not found");
        return nullptr;
    }
    return address;
}
