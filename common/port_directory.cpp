#include "port_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

#include "line_errors.h"
#include "net_serial_port.h"
#include "posix_serial_port.h"

namespace serialcomm {

namespace {

constexpr int kMaxPort = 1024;

std::string Trim(std::string s) {
  auto notSpace = [](unsigned char c) { return !std::isspace(c); };
  s.erase(s.begin(), std::find_if(s.begin(), s.end(), notSpace));
  s.erase(std::find_if(s.rbegin(), s.rend(), notSpace).base(), s.end());
  return s;
}

std::string ReadLineOf(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  if (in) std::getline(in, line);
  return Trim(line);
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

std::string ReadLink(const std::string& path) {
  char buf[PATH_MAX];
  ssize_t n = ::readlink(path.c_str(), buf, sizeof buf - 1);
  if (n < 0) return {};
  return std::string(buf, static_cast<std::size_t>(n));
}

std::string BaseName(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string RealPath(const std::string& path) {
  char buf[PATH_MAX];
  return ::realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

std::vector<std::string> ListDir(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      if (e->d_name[0] != '.') names.emplace_back(e->d_name);
    }
    ::closedir(d);
  }
  return names;
}

// "COM<n>" with n in 1..1024 written without leading zeros; 0 otherwise.
int ComNumberOf(const std::string& name) {
  if (name.size() < 4 || name.size() > 7 || name.compare(0, 3, "COM") != 0) return 0;
  if (name[3] == '0') return 0;
  int n = 0;
  for (std::size_t i = 3; i < name.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return 0;
    n = n * 10 + (name[i] - '0');
  }
  return n <= kMaxPort ? n : 0;
}

// ttyS2 before ttyS10: runs of digits compare by value.
bool NaturalLess(const std::string& a, const std::string& b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    bool da = std::isdigit(static_cast<unsigned char>(a[i]));
    bool db = std::isdigit(static_cast<unsigned char>(b[j]));
    if (da && db) {
      std::size_t ei = i, ej = j;
      while (ei < a.size() && std::isdigit(static_cast<unsigned char>(a[ei]))) ++ei;
      while (ej < b.size() && std::isdigit(static_cast<unsigned char>(b[ej]))) ++ej;
      std::string na = a.substr(i, ei - i), nb = b.substr(j, ej - j);
      na.erase(0, std::min(na.find_first_not_of('0'), na.size()));
      nb.erase(0, std::min(nb.find_first_not_of('0'), nb.size()));
      if (na.size() != nb.size()) return na.size() < nb.size();
      if (na != nb) return na < nb;
      i = ei;
      j = ej;
    } else {
      if (a[i] != b[j]) return a[i] < b[j];
      ++i;
      ++j;
    }
  }
  return a.size() - i < b.size() - j;
}

// A sysfs tty class entry with a device behind it, and what is known of it.
struct SysTty {
  std::string name;
  std::string driver;
  std::string description;
};

// USB manufacturer and product from the nearest ancestor that has them,
// else the driver's name.
std::string DescribeDevice(const std::string& sysfsRoot, const std::string& deviceDir,
                           const std::string& driver) {
  std::string stop = RealPath(sysfsRoot);
  std::string dir = RealPath(deviceDir);
  while (!dir.empty() && dir != stop && dir != "/" && dir.size() > stop.size()) {
    std::string product = ReadLineOf(dir + "/product");
    std::string maker = ReadLineOf(dir + "/manufacturer");
    if (!product.empty() || !maker.empty()) {
      if (maker.empty()) return product;
      if (product.empty() || product.compare(0, maker.size(), maker) == 0) {
        return product.empty() ? maker : product;
      }
      return maker + " " + product;
    }
    dir = dir.substr(0, dir.find_last_of('/'));
  }
  return driver;
}

// The driver of the port's hardware. Newer kernels put serial-core "port"
// and "ctrl" devices between the tty and the hardware; those are skipped.
std::string DriverOf(const std::string& deviceLink) {
  std::string dir = RealPath(deviceLink);
  for (int level = 0; level < 4 && !dir.empty(); ++level) {
    std::string link = ReadLink(dir + "/driver");
    if (link.find("/serial-base/") == std::string::npos) return BaseName(link);
    dir = dir.substr(0, dir.find_last_of('/'));
  }
  return {};
}

std::vector<SysTty> ScanSysfs(const std::string& sysfsRoot) {
  std::vector<SysTty> found;
  const std::string classDir = sysfsRoot + "/class/tty";
  // The system console carries the kernel's messages and often a login:
  // radio frames must never go there unless someone links it on purpose.
  std::set<std::string> consoles;
  {
    std::istringstream active(ReadLineOf(classDir + "/console/active"));
    for (std::string name; active >> name;) consoles.insert(name);
  }
  for (const auto& name : ListDir(classDir)) {
    if (consoles.count(name)) continue;
    const std::string entry = classDir + "/" + name;
    const std::string device = entry + "/device";
    if (!Exists(device)) continue;  // virtual terminals, ptys
    std::string driver = DriverOf(device);
    // Legacy 8250 slots are registered whether or not a UART answers;
    // serial core marks those without one as type 0 (unknown).
    if (driver == "serial8250" && ReadLineOf(entry + "/type") == "0") continue;
    found.push_back({name, driver, DescribeDevice(sysfsRoot, device, driver)});
  }
  std::sort(found.begin(), found.end(),
            [](const SysTty& a, const SysTty& b) { return NaturalLess(a.name, b.name); });
  return found;
}

std::string WithPath(const std::string& description, const std::string& path) {
  return description.empty() ? path : description + " (" + path + ")";
}

constexpr const char* kRecordPrefix = "discovered-";

// The key a discovered port's number is remembered by: its /dev/serial/by-id
// name, which follows the adapter from socket to socket, else the tty's
// place in sysfs.
std::string IdentityOf(const std::string& sysfsRoot, const std::string& devRoot,
                       const std::string& name) {
  namespace fs = std::filesystem;
  const fs::path byId = fs::path(devRoot) / "serial/by-id";
  const fs::path node = fs::path(devRoot) / name;
  std::vector<std::string> links = ListDir(byId.string());
  std::sort(links.begin(), links.end());
  for (const auto& link : links) {
    fs::path target = ReadLink((byId / link).string());
    if (target.empty()) continue;
    if (target.is_relative()) target = byId / target;
    if (target.lexically_normal() == node.lexically_normal()) return "by-id/" + link;
  }
  std::string root = RealPath(sysfsRoot);
  std::string tty = RealPath(sysfsRoot + "/class/tty/" + name);
  if (!root.empty() && tty.compare(0, root.size(), root) == 0) tty.erase(0, root.size());
  return "sysfs" + (tty.empty() ? "/class/tty/" + name : tty);
}

// Numbers given to discovered ports: number -> identity.
class NumberBook {
 public:
  virtual ~NumberBook() = default;
  virtual std::map<int, std::string> Load() = 0;
  // Records number -> identity; false if the number is taken already.
  virtual bool Claim(int number, const std::string& identity) = 0;
};

// The names in a directory open as fd (fd stays open and unmoved).
std::vector<std::string> ListDirAt(int fd) {
  std::vector<std::string> names;
  int dup = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dup < 0) return names;
  if (DIR* d = ::fdopendir(dup)) {
    while (dirent* e = ::readdir(d)) {
      if (e->d_name[0] != '.') names.emplace_back(e->d_name);
    }
    ::closedir(d);
  } else {
    ::close(dup);
  }
  return names;
}

std::string ReadLinkAt(int dirFd, const std::string& name) {
  char buf[PATH_MAX];
  ssize_t n = ::readlinkat(dirFd, name.c_str(), buf, sizeof buf - 1);
  if (n < 0) return {};
  return std::string(buf, static_cast<std::size_t>(n));
}

// A name in the directory open as dirFd, for calls that only take paths;
// it stays on that directory whatever happens to the directory's path.
std::string PathAt(int dirFd, const std::string& name) {
  return "/proc/self/fd/" + std::to_string(dirFd) + "/" + name;
}

// An open directory, closed with the object.
class DirFd {
 public:
  DirFd() = default;
  explicit DirFd(int fd) : fd_(fd) {}
  DirFd(const DirFd&) = delete;
  DirFd& operator=(const DirFd&) = delete;
  DirFd& operator=(DirFd&& o) noexcept {
    std::swap(fd_, o.fd_);
    return *this;
  }
  ~DirFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_ = -1;
};

// Opens the map directory and checks what was opened: a directory owned by
// this user that no one else can write to; a symbolic link to it only when
// the link is this user's too. Everything after the check goes through the
// descriptor, so nothing can be swapped in between. Returns -1 with the
// problem, or with "" when the directory does not exist.
int OpenMapDir(const std::string& mapDir, std::string& problem) {
  problem.clear();
  const uid_t me = geteuid();
  struct stat lst, st;
  if (::lstat(mapDir.c_str(), &lst) != 0) {
    if (errno != ENOENT) problem = mapDir + ": " + std::strerror(errno);
    return -1;
  }
  int fd = -1;
  if (S_ISLNK(lst.st_mode)) {
    if (lst.st_uid != me) {
      problem = mapDir + " is a symbolic link owned by user " + std::to_string(lst.st_uid) +
                ", not by you";
      return -1;
    }
    fd = ::open(mapDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } else if (!S_ISDIR(lst.st_mode)) {
    problem = mapDir + " is not a directory";
    return -1;
  } else {
    fd = ::open(mapDir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  }
  if (fd < 0) {
    problem = errno == ENOTDIR ? mapDir + " is not a directory"
              : errno == ELOOP ? mapDir + " was replaced while it was being opened"
                               : mapDir + ": " + std::strerror(errno);
    return -1;
  }
  if (::fstat(fd, &st) != 0) {
    problem = mapDir + ": " + std::strerror(errno);
  } else if (!S_ISDIR(st.st_mode)) {
    problem = mapDir + " is not a directory";
  } else if (!S_ISLNK(lst.st_mode) && (st.st_dev != lst.st_dev || st.st_ino != lst.st_ino)) {
    problem = mapDir + " was replaced while it was being opened";
  } else if (st.st_uid != me) {
    problem = mapDir + " belongs to user " + std::to_string(st.st_uid) + ", not to you";
  } else if (st.st_mode & (S_IWGRP | S_IWOTH)) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    problem = mapDir + " can be written by other users (mode " + mode + ")";
  }
  if (!problem.empty()) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// In the map directory, one symlink "discovered-COM<n>" per number whose
// text is the identity. The directory is locked while a listing reads and
// claims, so two programs never give one device two numbers.
class DirectoryBook final : public NumberBook {
 public:
  // dirFd: the checked map directory; the book opens it again through the
  // descriptor, so that its lock is its own.
  explicit DirectoryBook(int dirFd) {
    fd_ = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ >= 0 && flock(fd_, LOCK_EX) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~DirectoryBook() override {
    if (fd_ >= 0) ::close(fd_);  // drops the lock
  }
  bool ok() const { return fd_ >= 0; }

  std::map<int, std::string> Load() override {
    std::map<int, std::string> records;
    const std::size_t prefix = std::strlen(kRecordPrefix);
    for (const auto& name : ListDirAt(fd_)) {
      if (name.compare(0, prefix, kRecordPrefix) != 0) continue;
      int n = ComNumberOf(name.substr(prefix));
      const std::string text = n ? ReadLinkAt(fd_, name) : std::string();
      if (!text.empty()) records[n] = text;
    }
    return records;
  }

  bool Claim(int number, const std::string& identity) override {
    const std::string name = kRecordPrefix + std::string("COM") + std::to_string(number);
    return ::symlinkat(identity.c_str(), fd_, name.c_str()) == 0;
  }

 private:
  int fd_ = -1;
};

// Without a usable map directory the numbers last as long as the process.
class MemoryBook final : public NumberBook {
 public:
  MemoryBook() : lock_(Mutex()) {}
  std::map<int, std::string> Load() override { return Records(); }
  bool Claim(int number, const std::string& identity) override {
    return Records().emplace(number, identity).second;
  }

 private:
  static std::mutex& Mutex() {
    static std::mutex m;
    return m;
  }
  static std::map<int, std::string>& Records() {
    static std::map<int, std::string> records;
    return records;
  }
  std::lock_guard<std::mutex> lock_;
};

// Creates the directory and missing parents with mode 0700.
bool MakeDirs(const std::string& dir, SerialError* err) {
  for (std::size_t pos = 1; pos != std::string::npos;) {
    pos = dir.find('/', pos + 1);
    std::string part = dir.substr(0, pos);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      const int e = errno;
      SetError(err, e, part + ": " + std::strerror(e));
      return false;
    }
  }
  return true;
}

}  // namespace

bool IsUrlTarget(const std::string& target) {
  auto sep = target.find("://");
  if (sep == std::string::npos || sep == 0) return false;
  return std::all_of(
      target.begin(), target.begin() + static_cast<std::ptrdiff_t>(sep),
      [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; });
}

bool PortEntry::IsUrl() const {
  return IsUrlTarget(devicePath);
}

PortDirectory::PortDirectory(std::string mapDir, std::string sysfsRoot, std::string devRoot)
    : mapDir_(mapDir.empty() ? DefaultMapDir() : std::move(mapDir)),
      sysfsRoot_(std::move(sysfsRoot)),
      devRoot_(std::move(devRoot)) {}

std::string PortDirectory::DefaultMapDir() {
  const char* dir = getenv("SERIALCOMM_DIR");
  if (dir && *dir) return dir;
  const char* runtime = getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime) return std::string(runtime) + "/serialcomm";
  return "/tmp/serialcomm-" + std::to_string(getuid());
}

std::string PortDirectory::MapDirProblem() const {
  std::string problem;
  DirFd fd(OpenMapDir(mapDir_, problem));
  return problem;
}

std::vector<PortEntry> PortDirectory::List() const {
  std::vector<PortEntry> ports;
  std::set<int> taken;
  std::set<std::string> linkedDevices;
  const auto sysTtys = ScanSysfs(sysfsRoot_);
  std::string problem;
  DirFd dirFd(OpenMapDir(mapDir_, problem));
  const bool usable = problem.empty();

  for (const auto& name : dirFd.get() >= 0 ? ListDirAt(dirFd.get()) : std::vector<std::string>{}) {
    int n = ComNumberOf(name);
    if (n == 0) continue;
    struct stat lst, st;
    if (::fstatat(dirFd.get(), name.c_str(), &lst, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISLNK(lst.st_mode))
      continue;
    std::string target = ReadLinkAt(dirFd.get(), name);
    const std::string link = PathAt(dirFd.get(), name);
    PortEntry entry;
    entry.number = n;
    entry.devicePath = target;
    entry.explicitLink = true;
    taken.insert(n);
    if (IsUrlTarget(target)) {
      entry.description = WithPath(
          LooksLikeNetAddress(target) ? NetPortDescription(target) : "Network port", target);
      ports.push_back(entry);
      continue;
    }
    std::string real = RealPath(link);
    // A relative link is taken where it leads now, not by the map
    // directory's path again.
    if (!target.empty() && target[0] != '/') target = real.empty() ? mapDir_ + "/" + target : real;
    entry.devicePath = target;
    if (::fstatat(dirFd.get(), name.c_str(), &st, 0) != 0) {
      entry.present = false;
      entry.absentReason = target + " is not present (" + std::strerror(errno) + ")";
      entry.description = WithPath("Device not present", target);
      ports.push_back(entry);
      continue;
    }
    if (!S_ISCHR(st.st_mode)) {
      entry.present = false;
      entry.absentReason = target + " is not a serial device";
      entry.description = WithPath("Not a serial device", target);
      ports.push_back(entry);
      continue;
    }
    std::string description = "Pseudo-terminal";
    if (real.compare(0, 9, "/dev/pts/") != 0) description = "Serial port";
    for (const auto& t : sysTtys) {
      if (BaseName(real) == t.name) description = t.description;
    }
    linkedDevices.insert(real);
    entry.description = WithPath(description, target);
    ports.push_back(entry);
  }

  struct Found {
    const SysTty* tty;
    std::string path;
    std::string identity;
  };
  std::vector<Found> found;
  for (const auto& t : sysTtys) {
    const std::string path = devRoot_ + "/" + t.name;
    std::string real = RealPath(path);
    if (linkedDevices.count(real.empty() ? path : real)) continue;  // already listed by its link
    found.push_back({&t, path, IdentityOf(sysfsRoot_, devRoot_, t.name)});
  }

  if (!found.empty()) {
    std::unique_ptr<NumberBook> book;
    if (usable && dirFd.get() < 0 && MakeDirs(mapDir_, nullptr))
      dirFd = DirFd(OpenMapDir(mapDir_, problem));
    if (dirFd.get() >= 0) {
      auto dirBook = std::make_unique<DirectoryBook>(dirFd.get());
      if (dirBook->ok()) book = std::move(dirBook);
    }
    if (!book) book = std::make_unique<MemoryBook>();

    std::map<int, std::string> records = book->Load();
    std::map<std::string, int> numberOf;  // lowest number not held by a link
    std::set<int> given = taken;
    for (const auto& [n, identity] : records) {
      given.insert(n);
      if (!taken.count(n)) numberOf.emplace(identity, n);
    }
    int next = 1;
    for (const auto& f : found) {
      auto it = numberOf.find(f.identity);
      int n = 0;
      if (it != numberOf.end()) {
        n = it->second;
      } else {
        while (next <= kMaxPort && !n) {
          if (!given.count(next) && book->Claim(next, f.identity)) n = next;
          given.insert(next++);
        }
        if (!n) continue;  // all 1024 numbers given in this session
      }
      PortEntry entry;
      entry.number = n;
      entry.devicePath = f.path;
      entry.description = WithPath(f.tty->description, f.path);
      entry.identity = f.identity;
      ports.push_back(entry);
    }
  }
  std::sort(ports.begin(), ports.end(),
            [](const PortEntry& a, const PortEntry& b) { return a.number < b.number; });
  return ports;
}

bool PortDirectory::Find(int number, PortEntry& out) const {
  for (const auto& p : List()) {
    if (p.number == number) {
      out = p;
      return true;
    }
  }
  return false;
}

bool PortDirectory::Register(int number, const std::string& devicePath, SerialError* err) const {
  if (number < 1 || number > kMaxPort) {
    SetError(err, EINVAL, "COM" + std::to_string(number) + ": port numbers run from 1 to 1024");
    return false;
  }
  // Parents too: $XDG_RUNTIME_DIR may not hold the directory yet.
  if (!MakeDirs(mapDir_, err)) return false;
  // Someone else's directory could send the user's programs to their device.
  std::string problem;
  DirFd dirFd(OpenMapDir(mapDir_, problem));
  if (dirFd.get() < 0) {
    SetError(err, EPERM,
             "not registering in the port map directory: " +
                 (problem.empty() ? mapDir_ + ": " + std::strerror(ENOENT) : problem));
    return false;
  }
  const std::string name = "COM" + std::to_string(number);
  const std::string link = mapDir_ + "/" + name;
  struct stat lst;
  if (::fstatat(dirFd.get(), name.c_str(), &lst, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(lst.st_mode) && ReadLinkAt(dirFd.get(), name) == devicePath) return true;
    SetError(err, EEXIST, link + " is already taken");
    return false;
  }
  // A number given to a discovered device stays with it for the session; a
  // program registering there would move the device to another name.
  const std::string record = kRecordPrefix + name;
  if (::fstatat(dirFd.get(), record.c_str(), &lst, AT_SYMLINK_NOFOLLOW) == 0) {
    SetError(
        err, EEXIST,
        name + " is given to the device " + ReadLinkAt(dirFd.get(), record) + " in this session");
    return false;
  }
  if (::symlinkat(devicePath.c_str(), dirFd.get(), name.c_str()) != 0) {
    const int e = errno;
    SetError(err, e, link + ": " + std::strerror(e));
    return false;
  }
  return true;
}

bool PortDirectory::Unregister(int number) const {
  if (number < 1 || number > kMaxPort) return false;
  // Only a directory that may be used holds our links.
  std::string problem;
  DirFd dirFd(OpenMapDir(mapDir_, problem));
  if (dirFd.get() < 0) return false;
  const std::string name = "COM" + std::to_string(number);
  struct stat lst;
  if (::fstatat(dirFd.get(), name.c_str(), &lst, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(lst.st_mode))
    return false;
  return ::unlinkat(dirFd.get(), name.c_str(), 0) == 0;
}

std::unique_ptr<SerialLine> DirectoryPortOpener::Open(int comNumber, SerialError* err) {
  PortEntry entry;
  const std::string name = "COM" + std::to_string(comNumber);
  if (comNumber < 1 || comNumber > kMaxPort || !dir_.Find(comNumber, entry)) {
    // The links of a directory that is not used are not ports: say why.
    const std::string problem = dir_.MapDirProblem();
    SetError(err, ENOENT,
             "No such port: " + name +
                 (problem.empty() ? "" : " (port map directory not used: " + problem + ")"));
    return nullptr;
  }
  if (LooksLikeNetAddress(entry.devicePath)) {
    auto net = std::make_unique<NetSerialPort>();
    net->SetTlsFilesDir(dir_.mapDir() + "/tls");
    if (!net->Open(entry.devicePath, err)) return nullptr;
    return net;
  }
  if (entry.IsUrl()) {
    SetError(err, EPROTONOSUPPORT,
             entry.devicePath +
                 ": not a network port this program speaks (rfc2217:// or tcp://, or "
                 "rfc2217+tls:// or tcp+tls://)");
    return nullptr;
  }
  if (!entry.present) {
    SetError(err, ENOENT, entry.absentReason);
    return nullptr;
  }
  auto port = std::make_unique<PosixSerialPort>();
  if (!port->Open(entry.devicePath, err)) return nullptr;
  return port;
}

}  // namespace serialcomm
