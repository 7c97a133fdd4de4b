// The files radioctl writes and reads for the user, often in folders that
// other users share: nothing is written through a link someone planted, and
// nothing unbounded is read.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace radioctl {

// Far above any real configuration file (a few hundred bytes).
inline constexpr std::size_t kMaxConfigBytes = 1024 * 1024;

// Replaces the file at path with text: a new file beside it, renamed over
// it, so that a reader never sees half a file. A path that is a symbolic
// link or not a regular file is refused. An existing file keeps its mode.
bool ReplaceFile(const std::string& path, const std::string& text, std::string& why);

// Opens path for writing from its start, never through a symbolic link and
// only when it is a regular file (or new). The descriptor, or -1 with why.
int OpenTraceFile(const std::string& path, std::string& why);

// For a file opened without blocking, whatever it turned out to be: true
// when fd is open on a regular file (its status in st); otherwise fd is
// closed and why says so.
bool KeepIfRegular(int fd, const std::string& path, struct stat& st, std::string& why);

// A configuration file: a regular file of at most kMaxConfigBytes.
bool ReadConfigFile(const std::string& path, std::string& text, std::string& why);

// Text fit to quote in a message on a terminal: control characters (C0,
// DEL and C1) written as \xNN or \u00NN, so that a file cannot steer the
// user's terminal.
std::string EscapeControls(std::string_view text);

}  // namespace radioctl
