/*
 * Replaces a file, opens a trace file for overwriting, reads a configuration file under a size
 * limit, and makes control characters visible in text. The file functions accept only regular
 * files and leave the reason for a failure in `why`. ReplaceFile builds a new file and swaps it in
 * by name, while OpenTraceFile empties an existing file in place and so first checks that it
 * opened the one it looked at.
 */
#include "file_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace radioctl {

namespace {

std::string Why(const std::string& path, int err) {
  return path + ": " + std::strerror(err);
}

// A write may take only a part: if 100 of 300 bytes go out, the next round sends the other 200.
// Empty text succeeds without a write.
bool WriteAll(int fd, const std::string& text) {
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t w = ::write(fd, p, left);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    left -= static_cast<std::size_t>(w);
  }
  return true;
}

}  // namespace

bool ReplaceFile(const std::string& path, const std::string& text, std::string& why) {
  struct stat st {};
  bool existed = false;
  if (::lstat(path.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) {
      why = path + " is a symbolic link; not writing through it";
      return false;
    }
    if (!S_ISREG(st.st_mode)) {
      why = path + " is not a regular file";
      return false;
    }
    existed = true;
  } else if (errno != ENOENT) {
    why = Why(path, errno);
    return false;
  }
  const std::size_t slash = path.find_last_of('/');
  // The temporary file goes into the target's own directory because rename cannot cross file
  // systems: "/etc/r.yaml" splits into "/etc/" and "r.yaml".
  const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  // A fresh name that nobody can have prepared: O_EXCL fails on anything
  // already there, a link included.
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = dir + "." + base + "." + std::to_string(::getpid()) + "." + std::to_string(attempt) +
           ".tmp";
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    why = Why(path, errno);
    return false;
  }
  bool ok = WriteAll(fd, text);
  // Saved at once, since the close and unlink below may overwrite errno.
  int err = errno;
  // Creation passed the mode through the umask, so the old file's permissions are put back; the
  // mask drops the type bits, turning 0100640 into 0640.
  if (ok && existed && ::fchmod(fd, st.st_mode & 07777) != 0) {
    ok = false;
    err = errno;
  }
  // The data is flushed before the rename, so that a crash does not leave the name on a file whose
  // content was never written.
  if (ok && ::fsync(fd) != 0) {
    ok = false;
    err = errno;
  }
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  // rename replaces a link that appeared meanwhile, never its target.
  if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    why = Why(path, err);
  }
  return ok;
}

int OpenTraceFile(const std::string& path, std::string& why) {
  // Looked at before it is opened: opening a device node has effects of its
  // own (a tty raises DTR), so one is refused without being touched.
  struct stat lst {};
  bool existed = false;
  if (::lstat(path.c_str(), &lst) == 0) {
    if (S_ISLNK(lst.st_mode)) {
      why = path + " is a symbolic link; not writing through it";
      return -1;
    }
    if (!S_ISREG(lst.st_mode)) {
      why = path + " is not a regular file";
      return -1;
    }
    existed = true;
  } else if (errno != ENOENT) {
    why = Why(path, errno);
    return -1;
  }
  // Non-blocking so that a FIFO planted after the look cannot hold the
  // program; a new name is created only if nothing took it meanwhile.
  const int fd = ::open(
      path.c_str(),
      O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (existed ? 0 : O_CREAT | O_EXCL),
      0666);
  if (fd < 0) {
    const int err = errno;
    if (err == ELOOP) {
      why = path + " is a symbolic link; not writing through it";
    } else if (err == ENXIO) {
      why = path + " is not a regular file";  // a FIFO without a reader, a socket
    } else if (err == EEXIST || err == ENOENT) {
      why = path + " was replaced while it was being opened";
    } else {
      why = Why(path, err);
    }
    return -1;
  }
  struct stat st {};
  if (!KeepIfRegular(fd, path, st, why)) return -1;
  // The same device and inode mean that the opened file is the one examined. For a new name,
  // O_EXCL has already settled this.
  if (existed && (st.st_dev != lst.st_dev || st.st_ino != lst.st_ino)) {
    ::close(fd);
    why = path + " was replaced while it was being opened";
    return -1;
  }
  // Emptied only now, because O_TRUNC at open would have wiped the file before these checks.
  // Clearing the flags makes later writes blocking again.
  if (::ftruncate(fd, 0) != 0 || ::fcntl(fd, F_SETFL, 0) != 0) {
    why = Why(path, errno);
    ::close(fd);
    return -1;
  }
  return fd;
}

// On failure the descriptor is closed here, so callers must not close it again.
bool KeepIfRegular(int fd, const std::string& path, struct stat& st, std::string& why) {
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) return true;
  ::close(fd);
  why = path + " is not a regular file";
  return false;
}

bool ReadConfigFile(const std::string& path, std::string& text, std::string& why) {
  // Links are followed here, unlike in the writing functions. O_NONBLOCK lets the open of a FIFO
  // return, so that the type check can refuse it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    why = Why(path, errno);
    return false;
  }
  struct stat st {};
  if (!KeepIfRegular(fd, path, st, why)) return false;
  const std::string tooLarge = path +
                               " is larger than 1 MiB; a configuration file is a few "
                               "hundred bytes";
  if (static_cast<unsigned long long>(st.st_size) > kMaxConfigBytes) {
    ::close(fd);
    why = tooLarge;
    return false;
  }
  // The file may grow while it is read: one byte more than the limit tells.
  text.assign(kMaxConfigBytes + 1, '\0');
  std::size_t got = 0;
  while (got < text.size()) {
    const ssize_t r = ::read(fd, text.data() + got, text.size() - got);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      why = Why(path, errno);
      ::close(fd);
      return false;
    }
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  ::close(fd);
  // A file of exactly the limit ends with a read of 0 and passes; one byte more fills the buffer
  // and is refused.
  if (got > kMaxConfigBytes) {
    why = tooLarge;
    return false;
  }
  text.resize(got);
  return true;
}

std::string EscapeControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    char buf[8];
    if (c < 0x20 || c == 0x7F) {
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else if (c == 0xC2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      // U+0080..U+009F: CSI and its kin, in UTF-8.
      std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned char>(text[i + 1]));
      out += buf;
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace radioctl
