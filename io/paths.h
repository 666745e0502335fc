// Paths, names and the user environment.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "text.h"

// Codes of the platform the system is built for.
void IO_SYSTEM_NAMEC(int32_t& os_code, int32_t& processor_code);
// Operating-system and processor names ("LINUX", "PC", ...); a code outside
// the table leaves that name unchanged.
void IO_SYSTEM_NAME(TextRef os_name, TextRef processor_name, int32_t& status);
// Directory separator: a backslash when the system name is "WINDOWS-NT", else "/".
char io_dir_separator();
// Makes IO_SYSTEM_NAMEC report `os_code` (11 "WINDOWS-NT", ...); 0 restores
// the real platform (test fixtures only).
void io_set_system_name_for_tests(int32_t os_code);
// Directory part of a file name, up to and including the last separator.
void IO_DIRPATH(std::string_view file_name, TextRef directory, int32_t& status);
// Name part after the last separator.
void IO_NODIRPATH(std::string_view file_name, TextRef name, int32_t& status);
// Current working directory (with a separator after it when its name ends
// in a blank, which the text would otherwise lose); retstat 1 when it cannot
// be obtained or does not fit the text.
void IO_GETCWD(int32_t& retstat, TextRef directory, int32_t& status);
int32_t IO_GETCWDC(int32_t& retstat, TextRef directory);
// Translates a leading "~" or "~user" and removes leading blanks; retstat 2
// too long, another non-zero code (and a warning line) when no home is found.
void IO_TRANS_PATH(std::string_view file_name, int32_t& retstat, TextRef translated, int32_t& status);
// Home directory of "~" (HOME, else the password database) or "~user";
// retstat 3 "/" inside, 4 too short, 1 unknown user, 2 does not fit.
void IO_USERPATH(std::string_view user_part, int32_t& retstat, TextRef home, int32_t& status);
// Home directory of a user from the password database (blank user: the
// running user, HOME first); retstat 1 unknown user, 2 does not fit.
void IO_HOMEDIR(std::string_view user, int32_t& retstat, TextRef home, int32_t& status);
void IO_HOMEDIRC(const char* user, int32_t& retstat, TextRef home);
// Login name of the running user; retstat -1 and "*** UNKNOWN ***" when unknown.
void IO_LOGINNAME(TextRef name, int32_t& retstat, int32_t& status);
// Platform layer: name of the effective user from the password database.
void IO_LOGINNAMEC(int32_t& failed, int32_t& retstat, TextRef name);

// Platform layer for whole transfers through a descriptor: each goes on
// after a call the system cut short or interrupted (EINTR) until all `n`
// bytes are moved. The call itself is a parameter, so that a layer whose
// system calls go through a table tests replace (fio_syscalls) keeps them
// there.
using IoReadCall = ssize_t (*)(int, void*, size_t);
using IoPreadCall = ssize_t (*)(int, void*, size_t, off_t);
using IoWriteCall = ssize_t (*)(int, const void*, size_t);
// Reads `n` bytes into `buf`; fewer only where the file ends first. Returns
// 0 (the end of the file too: `got` says how many were read) or the system
// error number, with the bytes read before the failure in `got`.
int io_read_full_c(int fd, void* buf, size_t n, size_t& got, IoReadCall call);
int io_read_full_c(int fd, void* buf, size_t n, size_t& got);  // through read(2)
// The same from `offset` of the file, the descriptor's position unmoved.
int io_pread_full_c(int fd, void* buf, size_t n, off_t offset, size_t& got, IoPreadCall call);
int io_pread_full_c(int fd, void* buf, size_t n, off_t offset, size_t& got);  // through pread(2)
// Writes the `n` bytes of `buf`. Returns 0, or the system error number (EIO
// for a write that took nothing and gave no reason).
int io_write_full_c(int fd, const void* buf, size_t n, IoWriteCall call);
int io_write_full_c(int fd, const void* buf, size_t n);  // through write(2)

// Platform layer for replacing a file as a whole.
// The file that writing to `name` reaches: symbolic links are followed, also
// one whose file does not exist yet. Returns 0, or 1 when it names something
// other than a regular file (or the links loop).
int32_t IO_FILETARGETC(const char* name, std::string& target);
// 0 no such file, 1 a file that may be written, 2 a read-only file (no write
// permission bit at all, or none for the running user).
int32_t IO_FILEACCESSC(const char* name);
// Writes `content` into a new file beside `target`, gives it the permissions
// of `target` (or those of a new file), writes it to disk and renames it over
// `target`, and its owner and group, and syncs the folder; SIGINT, SIGTERM
// and SIGHUP are held meanwhile. Returns 0; 1 when the new file cannot be
// created (the folder is not writable, say) or cannot be given the owner of
// `target`; 2 when writing or renaming failed. `error` gets the
// system error number; `target` is untouched on failure.
int32_t IO_REPLACEFILEC(const char* target, std::string_view content, int32_t& error);
// Writes `content` into a new file beside `target` as IO_REPLACEFILEC does,
// with the permissions of a new file, and gives it the name `target` only
// where no file has it: a name someone else took meanwhile is never
// replaced. Returns 0; 1 when the new file cannot be created; 2 when
// writing failed; 3 when `target` exists (error EEXIST, nothing changed).
int32_t IO_PLACEFILEC(const char* target, std::string_view content, int32_t& error);
// Temporary files of the two routines above are named ".kel_cut.save." and
// six characters, and held with flock while they are written. Removes those
// in `folder` that an interrupted run left: regular, one link, of the
// running user, held by nobody. Returns how many were removed.
int32_t IO_REMOVE_LEFTOVERSC(const char* folder);
// Creates such a temporary file beside `target`, held with flock until the
// descriptor returned is closed; its name in `temp`. -1 with errno set.
int IO_TEMPFILEC(const char* target, std::string& temp);
// Gives the file `temp` the name `target` only where no file has it: 0, or
// the system error number (EEXIST when the name is taken).
int IO_NAMENEWC(const char* temp, const char* target);
// True when `name` (without a folder) has the form of such a temporary file.
bool IO_IS_TEMPNAME(std::string_view name);
// True when `name` is a regular file holding exactly `content` (a save that
// would write the same bytes again can then be left out).
bool IO_SAMEFILEC(const char* name, std::string_view content);
// Rewrites the existing file `name` in place: room for `content` is reserved
// first, then it is written from the start and the rest is cut off. Returns 0,
// or 1 with the system error number in `error`.
int32_t IO_REWRITEFILEC(const char* name, std::string_view content, int32_t& error);
// Removes the regular file `name`. Returns 0, or 1 on failure or when `name`
// is not a regular file (a device, a link, a folder is never removed).
int32_t IO_DELETEFILEC(const char* name);

// Platform layer for the program's own modules: shared objects installed in
// a folder beside the program (../lib/kel-cut from its own folder, however
// it was started), loaded only when the part they hold is first used, so a
// run that never needs it never loads its libraries.
// Loads the module `file` (once; later calls find it loaded) and returns the
// address of its symbol `symbol`, or nullptr with the reason in `error`
// (the path tried and the loader's message).
const void* IO_LOAD_MODULEC(const char* file, const char* symbol, std::string& error);
