/*
 * Ties a temporary directory, and the environment variable that points to it, to an object's
 * lifetime.
 */
#include "temp_dir.h"

#include <stdlib.h>

#include <filesystem>
#include <system_error>

namespace testsupport {

TempDir::TempDir() {
  std::string templ = (std::filesystem::temp_directory_path() / "serialtest-XXXXXX").string();
  // mkdtemp fills in the X's in place; on failure path_ stays empty and nothing is removed later.
  if (mkdtemp(templ.data())) path_ = templ;
}

TempDir::~TempDir() {
  // Takes the error, so that a failed removal does not throw from the destructor.
  std::error_code ec;
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

TempMapDir::TempMapDir() {
  if (const char* old = getenv("SERIALCOMM_DIR")) previous_ = old;
  setenv("SERIALCOMM_DIR", dir_.path().c_str(), 1);
}

TempMapDir::~TempMapDir() {
  if (previous_) {
    setenv("SERIALCOMM_DIR", previous_->c_str(), 1);
  } else {
    unsetenv("SERIALCOMM_DIR");
  }
}

}  // namespace testsupport
