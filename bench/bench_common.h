// What the cut benchmarks share: the volumes' sizes, ending on a failed
// system call, making a test volume with its info file, removing the pieces
// between runs, running a program or a shell command, mounting an XFS image
// with reflinks, reading the command line and taking medians.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/kel.h"

namespace bench {

namespace fs = std::filesystem;

// The volumes are made of 1 MiB slices (512 * 512 four-byte values) and cut
// into pieces of 650 slices, about a CD each.
constexpr int kSliceSide = 512;
constexpr size_t kSliceBytes = size_t{kSliceSide} * kSliceSide * 4;
constexpr int kPieceSlices = 650;

[[noreturn]] inline void die(const std::string &what) {
  std::perror(what.c_str());
  std::exit(2);
}

// Writes `name` of nz slices of nx * ny 4-byte values, value i of slice k
// being k << 16 | fill(i), and its info file.
template <typename Fill>
void make_volume(const fs::path &name, int nx, int ny, int nz, Fill fill) {
  const size_t bytes = size_t(nx) * size_t(ny) * 4;
  std::vector<uint32_t> slice(bytes / 4);
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0)
    die(name.string());
  for (int k = 1; k <= nz; ++k) {
    for (size_t i = 0; i < slice.size(); ++i)
      slice[i] = uint32_t(k) << 16 | fill(i);
    if (::write(fd, slice.data(), bytes) != ssize_t(bytes))
      die("write " + name.string());
  }
  ::close(fd);
  if (const int err = kel_write_info_c(name.string() + ".info", nx, ny, nz)) {
    errno = err;
    die(name.string() + ".info");
  }
}

// Removes from dir the files whose names begin with one of `prefixes`.
inline void remove_pieces(const fs::path &dir,
                          const std::vector<std::string> &prefixes) {
  for (const auto &e : fs::directory_iterator(dir)) {
    const std::string n = e.path().filename().string();
    for (const std::string &p : prefixes)
      if (n.rfind(p, 0) == 0) {
        fs::remove(e.path());
        break;
      }
  }
}

struct ChildRun {
  int status = 128;       // exit status, 128 when it did not exit
  double cpu_seconds = 0; // user and system time
  long max_rss_kib = 0;   // peak resident set
};

// Runs `argv` (searched in PATH) in dir with HOME=dir and its output
// discarded; `env` entries "NAME=value" are set, a bare "NAME" is unset.
inline ChildRun run_child(const fs::path &dir,
                          const std::vector<std::string> &argv,
                          const std::vector<std::string> &env = {}) {
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid < 0)
    die("fork");
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0)
      _exit(127);
    setenv("HOME", dir.c_str(), 1);
    for (const std::string &e : env) {
      const size_t eq = e.find('=');
      if (eq == std::string::npos)
        unsetenv(e.c_str());
      else
        setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
    if (!freopen("/dev/null", "w", stdout))
      _exit(127);
    std::vector<char *> args;
    for (const std::string &a : argv)
      args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  int wstatus = 0;
  rusage ru{};
  if (wait4(pid, &wstatus, 0, &ru) != pid)
    die("wait4");
  ChildRun r;
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128;
  r.cpu_seconds = ru.ru_utime.tv_sec + ru.ru_stime.tv_sec +
                  (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
  r.max_rss_kib = ru.ru_maxrss;
  return r;
}

// Runs `cmd` through the shell with its output discarded; its exit status.
inline int sh(const std::string &cmd) {
  return std::system((cmd + " >/dev/null 2>&1").c_str());
}

// Makes an XFS file system with reflinks in the file `image` of `image_mib`
// MiB and mounts it on `mnt` through a loop device. Returns "" when mounted,
// else why not (the image is then removed); unmount with sh("umount ...").
inline std::string mount_xfs_reflink(const fs::path &image, const fs::path &mnt,
                                     int image_mib) {
  std::string why;
  if (geteuid() != 0)
    why = "needs root";
  else if (sh("command -v mkfs.xfs") != 0)
    why = "mkfs.xfs not installed";
  else if (sh("truncate -s " + std::to_string(image_mib) + "M '" +
              image.string() + "' && mkfs.xfs -q -m reflink=1 '" +
              image.string() + "'") != 0)
    why = "mkfs.xfs -m reflink=1 failed";
  else if (fs::create_directories(mnt),
           sh("mount -o loop '" + image.string() + "' '" + mnt.string() +
              "'") != 0)
    why = "mount of the loop device refused";
  if (!why.empty())
    fs::remove(image);
  return why;
}

// Reads the command line "[DIR] [--NAME N]...": the folder into dir, each
// number into the option of its name. False on anything else.
inline bool read_options(int argc, char** argv, fs::path& dir,
                         const std::vector<std::pair<std::string, int*>>& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--", 0) != 0) {
            dir = a;
            continue;
        }
        bool known = false;
        for (const auto& [name, value] : options)
            if (a == name && i + 1 < argc) {
                *value = std::atoi(argv[++i]);
                known = true;
                break;
            }
        if (!known) return false;
    }
    return true;
}

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace bench
