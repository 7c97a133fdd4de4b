// radioctl against radiosim on ptys in a private port map directory, in which
// COM1 to COM8 are all taken before radioctl runs (no real port is ever used).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "job.h"
#include "port_directory.h"
#include "pty_pair.h"
#include "radiosim_process.h"
#include "run_program.h"
#include "runner.h"
#include "temp_dir.h"

namespace radioctltest {

class RadioctlFixture : public ::testing::Test {
 protected:
  // A simulated radio as COM<n>.
  testsupport::RadiosimProcess& Sim(int com, const std::string& radio,
                                    std::vector<std::string> extra = {}) {
    sims_.push_back(
        std::make_unique<testsupport::RadiosimProcess>(map_.path(), radio, com, std::move(extra)));
    EXPECT_TRUE(sims_.back()->Ready()) << "COM" << com;
    return *sims_.back();
  }
  // A device that never answers as COM<n>.
  void Silent(int com) {
    silent_.push_back(std::make_unique<testsupport::PtyPair>());
    serialcomm::SerialError err;
    EXPECT_TRUE(
        serialcomm::PortDirectory(map_.path()).Register(com, silent_.back()->slavePath(), &err))
        << err.text;
  }
  // Every other number of COM1..COM8 taken by a silent device.
  void TakeTheRest() {
    const serialcomm::PortDirectory dir(map_.path());
    for (int n = 1; n <= 8; ++n) {
      serialcomm::PortEntry e;
      if (!dir.Find(n, e) || !e.explicitLink) Silent(n);
    }
  }
  // radioctl on the map directory as it is, with its backups in state_.
  Ran Run(const std::vector<std::string>& args) {
    return RunProgram(
        BinaryPath("radioctl/radioctl"), args,
        {{"SERIALCOMM_DIR", map_.path()}, {"LANG", "C.UTF-8"}, {"XDG_STATE_HOME", state_.path()}});
  }
  Ran Ctl(const std::vector<std::string>& args) {
    TakeTheRest();
    return Run(args);
  }

  // A uhf job on COM<com>, its trace's time 0 now.
  static radioctl::JobRequest UhfJob(radioctl::Command command, int com) {
    radioctl::JobRequest job;
    job.radio = radioctl::Radio::Uhf;
    job.command = command;
    job.portName = "COM" + std::to_string(com);
    job.portNumber = com;
    job.start = std::chrono::steady_clock::now();
    return job;
  }
  // The job run in this process (map_ is $SERIALCOMM_DIR): the exit code and
  // what was printed.
  static Ran RunHere(const radioctl::JobRequest& job, const radioctl::RunOptions& options) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    Ran ran;
    ran.exit = radioctl::RunJobs({job}, options);
    ran.out = ::testing::internal::GetCapturedStdout();
    ran.err = ::testing::internal::GetCapturedStderr();
    return ran;
  }

  std::string Path(const std::string& name) const { return files_ / name; }

  testsupport::TempMapDir map_;
  testsupport::TempDir files_;
  testsupport::TempDir state_;  // backups land in state_/radioctl/backups
  std::vector<std::unique_ptr<testsupport::RadiosimProcess>> sims_;
  std::vector<std::unique_ptr<testsupport::PtyPair>> silent_;
};

}  // namespace radioctltest
