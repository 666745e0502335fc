// File systems made for one test: a small tmpfs (to fill the disk) and an
// XFS image with reflinks on a loop device (where pieces can share the
// volume's blocks). Both need root; the mount routines say why they could
// not mount, for the test's skip message.
#pragma once

#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace kel_test {

namespace fs = std::filesystem;

class ScratchFs {
public:
    ScratchFs() = default;
    ScratchFs(const ScratchFs&) = delete;
    ScratchFs& operator=(const ScratchFs&) = delete;
    ~ScratchFs() { unmount(); }

    // Mounts a tmpfs of size_kib KiB on `dir` (made if needed). Returns ""
    // or the reason it could not.
    std::string mount_tmpfs(const fs::path& dir, long size_kib) {
        if (geteuid() != 0) return "mounting a tmpfs needs root";
        fs::create_directories(dir);
        if (sh("mount -t tmpfs -o size=" + std::to_string(size_kib) + "k tmpfs '" + dir.string() + "'") != 0)
            return "the kernel refused to mount a tmpfs on " + dir.string();
        mounted_ = dir;
        return "";
    }
    // Changes the size of the mounted tmpfs.
    bool resize_tmpfs(long size_kib) {
        return sh("mount -o remount,size=" + std::to_string(size_kib) + "k '" + mounted_.string() + "'") == 0;
    }

    // Makes a sparse XFS image of size_mib MiB with reflinks at `image` and
    // mounts it on `dir` through a loop device. Returns "" or the reason.
    std::string mount_xfs(const fs::path& image, const fs::path& dir, long size_mib) {
        if (geteuid() != 0) return "mounting an XFS image needs root";
        if (sh("command -v mkfs.xfs") != 0) return "mkfs.xfs not installed (xfsprogs)";
        if (!fs::exists("/dev/loop-control") && !fs::exists("/dev/loop0")) return "no loop devices";
        if (sh("truncate -s " + std::to_string(size_mib) + "M '" + image.string() + "' && mkfs.xfs -q -m reflink=1 '" +
               image.string() + "'") != 0)
            return "mkfs.xfs -m reflink=1 failed";
        fs::create_directories(dir);
        if (sh("mount -o loop '" + image.string() + "' '" + dir.string() + "'") != 0)
            return "the kernel refused to mount an XFS image from a loop device";
        mounted_ = dir;
        image_ = image;
        return "";
    }

    void unmount() {
        if (!mounted_.empty()) {
            // A lazy unmount still releases a loop device held a moment longer.
            if (sh("umount '" + mounted_.string() + "'") != 0) sh("umount -l '" + mounted_.string() + "'");
        }
        mounted_.clear();
        if (!image_.empty()) fs::remove(image_);
        image_.clear();
    }

    // Bytes in use on the mounted file system.
    long long used_bytes() const {
        struct statvfs s {};
        if (statvfs(mounted_.c_str(), &s) != 0) return -1;
        return static_cast<long long>(s.f_blocks - s.f_bfree) * static_cast<long long>(s.f_frsize);
    }

private:
    static int sh(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()); }
    fs::path mounted_, image_;
};

}  // namespace kel_test
