// The file-system operations the run needs. Paths use "/" as the separator.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/UniqueFd.h"

namespace pelerin {

// True for an existing entry that is not a directory.
bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
// Whether anything at all bears the name, a dangling symbolic link included: false only when
// nothing does. When that cannot be told (a folder that may not be searched), throws FileError
// with `what`.
bool EntryExists(const std::string& path, const char* what);
// Whether `path` is a regular file that this process may open to read: 0 when it is, else why
// not as an errno value: ENOENT (for ENOTDIR too), EACCES (for EPERM too), EISDIR for a
// directory, EINVAL for anything else that is no regular file, or what stat() or open() said.
int FileReadError(const std::string& path);
// Such a value in a few words: "no such file", "permission denied", "not a file but a
// directory", "not a regular file", or the system's description.
std::string FileReadErrorWords(int code);
// Whether this process may write the existing file (its real user's rights, as access() says).
bool MayWrite(const std::string& path);
// Whether another process holds a record lock on any byte of the file, as a program that has
// an SQLite database open does on it. Looking opens the file, and closing it lets go of this
// process's own record locks on the file: look only at a file this process has not locked.
// Throws FileError when it cannot be looked at.
bool LockedByAnotherProcess(const std::string& path);
// The size of an existing entry that is not a directory; -1 when there is none.
long long FileSize(const std::string& path);
// The directory part of a path: "." for a bare name, "/" for a name in the root.
std::string DirectoryOf(const std::string& path);
// The names between the slashes of a path: "/srv//maaling/" gives "srv", "maaling".
std::vector<std::string> PathComponents(const std::string& path);

// The absolute path of the current directory, for messages; "." when it cannot be had.
std::string CurrentDirectory();

// Creates one directory whose parent exists; false when that fails.
bool CreateDir(const std::string& path);

// Creates the directory and every missing parent; a trailing "/" is not a level.
// False when a level cannot be created. An empty path throws FileError.
bool ForceDirectories(const std::string& path);

// Ordinary files (not directories, devices or hidden dot-files) whose names match the
// wildcard pattern of the last path component ("*" and "?"); full paths, sorted by name.
std::vector<std::string> FindFiles(const std::string& pattern);

// Moves a file unless the destination exists; false when it was not moved.
bool MoveFileNoReplace(const std::string& from, const std::string& to);

// A second name for an existing file, in the same file system; where the file system has no
// hard links (vfat, some network shares), a copy, saved as every file is. Throws FileError.
void LinkOrCopyFile(const std::string& from, const std::string& to);
// Renames, replacing whatever `to` names, a second name of the same file too. Throws FileError.
void RenameOver(const std::string& from, const std::string& to);
// Removes the file, if there is one. Throws FileError.
void RemoveFile(const std::string& path);
// Removes the directory, if there is one; it must be empty. Throws FileError.
void RemoveDirectory(const std::string& path);
// Adds the bytes at the end of the file, made when missing, and flushes them to disk before
// it returns (and the directory entry of a file it made). Throws FileError.
void AppendDurably(const std::string& path, const std::string& bytes);
// Writes the bytes to the file through a temporary file in the same directory, flushed to
// disk and renamed over the old file, so a crash leaves the old file or the new, never a
// torn one, and a file left read-only is replaced like any other. Throws FileError.
void SaveFileAtomically(const std::string& path, const std::string& bytes);
// The same for a file whose bytes are these pieces, one after another.
void SaveFileAtomically(const std::string& path, const std::vector<std::string_view>& pieces);
// The same with the file's permission bits set to `mode` whatever the umask: for a file that
// another service's user reads.
void SaveFileAtomically(const std::string& path, const std::string& bytes, unsigned mode);

// Flushes a directory's entries to disk, so a file made, renamed or removed in it stays so
// after a power cut. Throws FileError.
void FlushDirectory(const std::string& dir);

// Removes the file, if there is one, and flushes its directory. Throws FileError.
void RemoveFileDurably(const std::string& path);

// The same for a file that must not exist yet: an existing one is never replaced, and that
// throws FileError with EEXIST.
void SaveNewFile(const std::string& path, const std::string& bytes);

// The whole file; a device, a pipe or a directory is refused. Throws FileError.
std::string ReadWholeFile(const std::string& path);

// An existing regular file opened for reading; anything else is refused. Throws FileError.
UniqueFd OpenRegularFile(const std::string& path, const char* what);

}  // namespace pelerin
