// The files of a folder the program keeps for itself (a backup): what it writes there never
// passes through a link or replaces a pipe or a device, and what it reads there is a regular file
// of a bounded size, opened so that a pipe or a device cannot hold the program up.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

enum class FolderEntry {
    Missing,  // nothing by that name
    Regular,  // a regular file (not a link to one)
    Other,    // a link, a folder, a pipe, a device or a socket
};

// What stands at `path`, links not followed.
FolderEntry InspectFolderEntry(const std::string& path);

// `bytes` into `path`: a new file under a name nobody can foresee is created beside it
// exclusively, links not followed, written and flushed, then renamed over `path` (a link there is
// replaced, never its target). False with the system's reason when any step fails; the
// temporary file is gone then and `path` is as it was.
bool WriteFolderFile(const std::string& path, const std::string& bytes, std::string& reason);

// Whether the folder takes a file, known only by making one (and removing it again). False with
// the system's reason.
bool ProbeFolder(const std::string& folder, std::string& reason);

enum class FolderRead {
    Ok,
    Missing,     // nothing by that name
    NotRegular,  // a link, a folder, a pipe, a device or a socket
    TooLarge,    // more than `maxBytes`
    Failed,      // `reason` says why
};

// The whole of `path` into `data`, never more than `maxBytes`; opened without following a link
// and without waiting on a pipe.
FolderRead ReadFolderFile(const std::string& path, std::size_t maxBytes, std::string& data,
                          std::string& reason);

// The folder `path` made when its parent exists. False with the system's reason.
bool MakeFolder(const std::string& path, std::string& reason);

// A file named by a UTF-8 path, opened as fopen opens it (`mode` as fopen's): on Windows through
// the wide name, so that a name outside the system's code page (a Cyrillic folder) opens too.
std::FILE* OpenUtf8File(const std::string& path, const char* mode);
