#include "port_directory.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>

namespace serialcomm {

namespace {

constexpr int kMaxPort = 1024;

void SetError(SerialError* err, int code, const std::string& text) {
  if (!err) return;
  err->code = code;
  err->text = text;
}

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
  for (const auto& name : ListDir(classDir)) {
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

}  // namespace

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

std::vector<PortEntry> PortDirectory::List() const {
  std::vector<PortEntry> ports;
  std::set<int> taken;
  std::set<std::string> linkedDevices;
  const auto sysTtys = ScanSysfs(sysfsRoot_);

  for (const auto& name : ListDir(mapDir_)) {
    int n = ComNumberOf(name);
    if (n == 0) continue;
    const std::string link = mapDir_ + "/" + name;
    struct stat lst, st;
    if (::lstat(link.c_str(), &lst) != 0 || !S_ISLNK(lst.st_mode)) continue;
    if (::stat(link.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) continue;  // dangling
    std::string target = ReadLink(link);
    if (!target.empty() && target[0] != '/') target = mapDir_ + "/" + target;

    std::string description = "Pseudo-terminal";
    std::string real = RealPath(link);
    if (real.compare(0, 9, "/dev/pts/") != 0) description = "Serial port";
    for (const auto& t : sysTtys) {
      if (BaseName(real) == t.name) description = t.description;
    }
    linkedDevices.insert(real);
    taken.insert(n);
    ports.push_back({n, target, WithPath(description, target), true});
  }

  int next = 1;
  for (const auto& t : sysTtys) {
    const std::string path = devRoot_ + "/" + t.name;
    std::string real = RealPath(path);
    if (linkedDevices.count(real.empty() ? path : real)) continue;  // already listed by its link
    while (taken.count(next)) ++next;
    if (next > kMaxPort) break;
    ports.push_back({next, path, WithPath(t.description, path), false});
    taken.insert(next);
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
  for (std::size_t pos = 1; pos != std::string::npos;) {
    pos = mapDir_.find('/', pos + 1);
    std::string part = mapDir_.substr(0, pos);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      SetError(err, errno, part + ": " + std::strerror(errno));
      return false;
    }
  }
  const std::string link = mapDir_ + "/COM" + std::to_string(number);
  struct stat lst;
  if (::lstat(link.c_str(), &lst) == 0) {
    if (S_ISLNK(lst.st_mode) && ReadLink(link) == devicePath) return true;
    SetError(err, EEXIST, link + " is already taken");
    return false;
  }
  if (::symlink(devicePath.c_str(), link.c_str()) != 0) {
    SetError(err, errno, link + ": " + std::strerror(errno));
    return false;
  }
  return true;
}

bool PortDirectory::Unregister(int number) const {
  if (number < 1 || number > kMaxPort) return false;
  const std::string link = mapDir_ + "/COM" + std::to_string(number);
  struct stat lst;
  if (::lstat(link.c_str(), &lst) != 0 || !S_ISLNK(lst.st_mode)) return false;
  return ::unlink(link.c_str()) == 0;
}

std::unique_ptr<SerialLine> DirectoryPortOpener::Open(int comNumber, SerialError* err) {
  PortEntry entry;
  if (comNumber < 1 || comNumber > kMaxPort || !dir_.Find(comNumber, entry)) {
    SetError(err, ENOENT, "No such port: COM" + std::to_string(comNumber));
    return nullptr;
  }
  auto port = std::make_unique<PosixSerialPort>();
  if (!port->Open(entry.devicePath, err)) return nullptr;
  return port;
}

}  // namespace serialcomm
