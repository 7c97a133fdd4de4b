// Runs one of the built programs as its own process and collects what it
// printed and its exit code.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "temp_dir.h"

extern char** environ;

namespace radioctltest {

struct Ran {
  int exit = -1;
  std::string out;
  std::string err;
};

inline std::string BinaryPath(const std::string& rel) {
  std::string base = TEST_BINARY_DIR;
  if (const char* env = std::getenv("TEST_BINARY_DIR"); env && *env) base = env;
  return base + "/" + rel;
}

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteAll(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// env: the whole environment when `replaceEnv`, else changes to ours (with
// XDG_STATE_HOME in the run's own temporary folder unless env names one).
inline Ran RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::map<std::string, std::string>& env = {}, bool replaceEnv = false) {
  testsupport::TempDir dir;
  const std::string outPath = dir / "out", errPath = dir / "err";
  std::vector<std::string> all = {program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::map<std::string, std::string> vars;
  if (!replaceEnv) {
    for (char** e = environ; *e; ++e) {
      const std::string kv = *e;
      const auto eq = kv.find('=');
      if (eq != std::string::npos) vars[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
  }
  for (const auto& [k, v] : env) vars[k] = v;
  // A write saves a backup of the radio first: never into the user's home.
  if (!replaceEnv && !env.count("XDG_STATE_HOME")) vars["XDG_STATE_HOME"] = dir / "state";
  std::vector<std::string> kvs;
  for (const auto& [k, v] : vars) kvs.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& kv : kvs) envp.push_back(kv.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  Ran ran;
  if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    ran.exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&fa);
  ran.out = ReadAll(outPath);
  ran.err = ReadAll(errPath);
  return ran;
}

inline int CountLines(const std::string& text, const std::string& containing) {
  std::istringstream in(text);
  int n = 0;
  for (std::string line; std::getline(in, line);)
    if (line.find(containing) != std::string::npos) ++n;
  return n;
}

}  // namespace radioctltest
