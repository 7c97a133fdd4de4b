/*
 * Hashes bytes to hex, opens a file for appending and puts single lines into it, handing each
 * failure back to the caller as a text in why.
 */
#include "record.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "file_access.h"

namespace radioctl {

std::string Sha256Hex(const std::string& data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(data.data(), data.size(), digest, &size, EVP_sha256(), nullptr) != 1) return "";
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < size; ++i) {
    // High nibble first: the byte 0x2F gives "2f".
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 0x0F];
  }
  return out;
}

int OpenRecordFile(const std::string& path, std::string& why) {
  // O_NONBLOCK keeps the open from hanging on a FIFO that has no reader; it fails instead.
  const int fd = ::open(path.c_str(),
                        O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
  if (fd < 0) {
    why = path + (errno == ELOOP ? " is a symbolic link; not writing through it"
                                 : ": " + std::string(std::strerror(errno)));
    return -1;
  }
  struct stat st {};
  return KeepIfRegular(fd, path, st, why) ? fd : -1;
}

bool AppendRecord(int fd, const std::string& line, std::string& why) {
  const std::string all = line + "\n";
  ssize_t w;
  // Only an interrupted write that took nothing is repeated. A short write is not continued, as
  // another writer's line may already stand behind the part.
  do {
    w = ::write(fd, all.data(), all.size());
  } while (w < 0 && errno == EINTR);
  if (w != static_cast<ssize_t>(all.size())) {
    why = w < 0 ? std::strerror(errno) : "the disk took only part of the line";
    return false;
  }
  if (::fsync(fd) != 0) {
    why = std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace radioctl
