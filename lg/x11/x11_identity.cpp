// The window's identity for the desktop: its class (WM_CLASS) and its icon
// (_NET_WM_ICON), which a desktop uses to tie the window to the program's
// menu entry and to show it in task bars and window lists, and the process
// and computer it belongs to (_NET_WM_PID, WM_CLIENT_MACHINE), with which a
// desktop ends a window that no longer answers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <errno.h>
#include <limits.h>
#include <png.h>
#include <unistd.h>

#include <cctype>
#include <string>
#include <vector>

#include "lg/x11/x11_local.h"

#ifndef X11_ICON_RELDIR
#define X11_ICON_RELDIR "../share/icons/hicolor/48x48/apps"
#endif

namespace {

// The folder of the running program, or "" where it cannot be told.
std::string x11_program_folder() {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0) return "";
    const std::string exe(path, static_cast<size_t>(n));
    return exe.substr(0, exe.rfind('/') + 1);
}

// The icon NAME.png of the program's icon folder (X11_ICON_RELDIR from the
// program's folder, where it is installed) as _NET_WM_ICON's cardinals:
// width, height, then one 0xAARRGGBB value a pixel, rows from the top.
// Empty when there is no such icon or it cannot be read: the window then
// simply has none.
std::vector<unsigned long> x11_read_icon(const std::string& name) {
    const std::string folder = x11_program_folder();
    if (folder.empty()) return {};
    const std::string file = folder + X11_ICON_RELDIR + "/" + name + ".png";
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, file.c_str()) == 0) return {};
    // Window managers scale icons themselves; a picture larger than this is
    // not an icon.
    if (image.width == 0 || image.height == 0 || image.width > 512 || image.height > 512) {
        png_image_free(&image);
        return {};
    }
    image.format = PNG_FORMAT_RGBA;
    std::vector<unsigned char> rgba(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr) == 0) return {};
    std::vector<unsigned long> icon;
    icon.reserve(2 + rgba.size() / 4);
    icon.push_back(image.width);
    icon.push_back(image.height);
    for (size_t i = 0; i + 3 < rgba.size(); i += 4)
        icon.push_back(static_cast<unsigned long>(rgba[i + 3]) << 24 | static_cast<unsigned long>(rgba[i]) << 16 |
                       static_cast<unsigned long>(rgba[i + 1]) << 8 | rgba[i + 2]);
    return icon;
}

}  // namespace

void x11_set_identity(Display* display, Window window) {
    // The class names the program as it was started (kel_cut), and the same
    // with a capital first letter (Kel_cut), as X programs name themselves.
    std::string name = program_invocation_short_name;
    if (name.empty()) name = "lg";
    std::string klass = name;
    klass[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(klass[0])));
    XClassHint class_hint;
    class_hint.res_name = name.data();
    class_hint.res_class = klass.data();
    XSetClassHint(display, window, &class_hint);

    const unsigned long pid = static_cast<unsigned long>(getpid());
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) == 0 && host[0] != '\0') {
        char* hosts[1] = {host};
        XTextProperty text{};
        if (XStringListToTextProperty(hosts, 1, &text) != 0) {
            XSetWMClientMachine(display, window, &text);
            XFree(text.value);
        }
    }

    const std::vector<unsigned long> icon = x11_read_icon(name);
    if (!icon.empty())
        XChangeProperty(display, window, XInternAtom(display, "_NET_WM_ICON", False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(icon.data()),
                        static_cast<int>(icon.size()));
}
