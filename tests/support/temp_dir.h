// Temporary directories for tests, removed with everything in them.
#pragma once

#include <optional>
#include <string>

namespace testsupport {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A private port map directory, published as $SERIALCOMM_DIR for the
// object's lifetime (the previous value comes back afterwards).
class TempMapDir {
 public:
  TempMapDir();
  ~TempMapDir();
  const std::string& path() const { return dir_.path(); }

 private:
  TempDir dir_;
  std::optional<std::string> previous_;
};

}  // namespace testsupport
