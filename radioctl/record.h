// The record of a production line: one JSON line per radio and run, appended
// to a file that several runs may share.
#pragma once

#include <string>

namespace radioctl {

// Lowercase hex of the SHA-256 of data.
std::string Sha256Hex(const std::string& data);

// Opens path for appending (created 0644), never through a symbolic link
// and only when it is a regular file. The descriptor, or -1 with why.
int OpenRecordFile(const std::string& path, std::string& why);

// Appends line and a newline in one write(2), then fsync: with O_APPEND
// lines of several writers never mix, and a killed run leaves whole lines.
bool AppendRecord(int fd, const std::string& line, std::string& why);

}  // namespace radioctl
