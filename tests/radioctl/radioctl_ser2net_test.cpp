// radioctl on network ports: a real ser2net on 127.0.0.1 serves the pty of
// `radiosim` over RFC 2217 and a COM link names the server. Reads, writes
// and read-backs of both radios go through it, a port where nothing
// listens fails with its reason, and servers that flood or negotiate without
// end make a job end with the radio's usual failure, not hang it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "hostile_server.h"
#include "port_directory.h"
#include "pty_pair.h"
#include "radioctl_files.h"
#include "radiosim_process.h"
#include "run_program.h"
#include "ser2net_process.h"
#include "temp_dir.h"

namespace {

using radioctltest::BinaryPath;
using radioctltest::Ran;
using radioctltest::ReadAll;
using radioctltest::With;
using radioctltest::WriteAll;

class RadioctlOverSer2net : public ::testing::Test {
 protected:
  // radiosim on COM<simCom>'s pty, ser2net serving it, COM<netCom> naming it.
  void Serve(const std::string& radio, int simCom, int netCom, std::vector<std::string> extra) {
    sim_ = std::make_unique<testsupport::RadiosimProcess>(map_.path(), radio, simCom,
                                                          std::move(extra));
    ASSERT_TRUE(sim_->Ready()) << sim_->Log();
    server_ = std::make_unique<testsupport::Ser2netProcess>(
        serverDir_.path(), std::filesystem::read_symlink(sim_->linkPath()).string());
    ASSERT_TRUE(server_->Ready()) << server_->Log();
    Name(netCom, server_->Rfc2217Url());
  }
  void Name(int com, const std::string& url) {
    ASSERT_EQ(symlink(url.c_str(), (map_.path() + "/COM" + std::to_string(com)).c_str()), 0);
  }
  Ran Ctl(std::vector<std::string> args) {
    // Every other number of COM1..COM8 is taken by a silent device.
    const serialcomm::PortDirectory dir(map_.path());
    for (int n = 1; n <= 8; ++n) {
      serialcomm::PortEntry e;
      if (dir.Find(n, e) && e.explicitLink) continue;
      silent_.push_back(std::make_unique<testsupport::PtyPair>());
      serialcomm::SerialError err;
      EXPECT_TRUE(dir.Register(n, silent_.back()->slavePath(), &err)) << err.text;
    }
    return radioctltest::RunProgram(BinaryPath("radioctl/radioctl"), args,
                                    {{"SERIALCOMM_DIR", map_.path()}, {"LANG", "C.UTF-8"}});
  }
  std::string Path(const std::string& name) const { return files_ / name; }

  testsupport::TempMapDir map_;
  testsupport::TempDir files_;
  testsupport::TempDir serverDir_;
  std::unique_ptr<testsupport::RadiosimProcess> sim_;
  std::unique_ptr<testsupport::Ser2netProcess> server_;
  std::vector<std::unique_ptr<testsupport::PtyPair>> silent_;
};

TEST_F(RadioctlOverSer2net, UhfReadWriteReadBack) {
  Serve("uhf", 2, 1, {});
  Ran r = Ctl({"uhf", "read", "--port", "COM1", "--baud", "9600", "-o", Path("a.yaml")});
  ASSERT_EQ(r.exit, 0) << r.err << sim_->Log();
  EXPECT_EQ(r.out, "COM1: read at 9600 baud, no parity, saved to " + Path("a.yaml") + "\n");
  const std::string a = ReadAll(Path("a.yaml"));
  EXPECT_NE(a.find("  channel: 3 "), std::string::npos) << a;
  const std::string b = With(a, "  channel: 3 ", "  channel: 6 ");
  WriteAll(Path("b.yaml"), b);
  r = Ctl({"uhf", "write", "--port", "COM1", "--baud", "9600", Path("b.yaml")});
  ASSERT_EQ(r.exit, 0) << r.err << r.out;
  EXPECT_EQ(r.out, "COM1: written and verified at 9600 baud, no parity\n");
  r = Ctl({"uhf", "read", "--port", "COM1", "--baud", "9600", "-o", Path("c.yaml")});
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(ReadAll(Path("c.yaml")), b);
}

TEST_F(RadioctlOverSer2net, OrvReadWriteReadBack) {
  Serve("orv", 4, 3, {"--baud", "2400", "--channel", "7"});
  Ran r = Ctl({"orv", "read", "--port", "COM3", "-o", Path("a.yaml")});
  ASSERT_EQ(r.exit, 0) << r.err << sim_->Log();
  EXPECT_EQ(r.out, "COM3: read at 2400 baud, no parity, saved to " + Path("a.yaml") + "\n");
  const std::string a = ReadAll(Path("a.yaml"));
  const std::string b = With(a, "  channel: 7 ", "  channel: 31");
  ASSERT_NE(a, b) << a;
  WriteAll(Path("b.yaml"), b);
  r = Ctl({"orv", "write", "--port", "COM3", Path("b.yaml")});
  ASSERT_EQ(r.exit, 0) << r.err << r.out;
  r = Ctl({"orv", "read", "--port", "COM3", "-o", Path("c.yaml")});
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(ReadAll(Path("c.yaml")), b);
}

TEST_F(RadioctlOverSer2net, NothingListeningFailsWithTheReason) {
  const std::string url = "rfc2217://127.0.0.1:" + std::to_string(testsupport::FreeLocalPort());
  Name(5, url);
  Ran r = Ctl({"uhf", "read", "--port", "COM5", "--baud", "9600"});
  EXPECT_NE(r.exit, 0);
  EXPECT_NE(r.err.find("Connection refused"), std::string::npos) << r.err << r.out;
}

using testsupport::HostileServer;

// The server's flood is cut into bursts and dropped past their bound: no
// reply can be found in it, so the read ends as against a radio that does
// not answer, and the trace tells what was dropped.
TEST_F(RadioctlOverSer2net, AFloodEndsAsNoAnswerAndTheTraceCountsTheDrop) {
  HostileServer server(HostileServer::Mode::Flood);
  ASSERT_NE(server.port(), 0);
  Name(2, server.Url("tcp"));
  Ran r = Ctl({"uhf", "read", "--port", "COM2", "--baud", "9600", "--parity", "none", "--trace",
               Path("flood.trace")});
  EXPECT_EQ(r.exit, 2) << r.err << r.out;
  const std::string trace = ReadAll(Path("flood.trace"));
  EXPECT_NE(trace.find(" COM2: "), std::string::npos);
  EXPECT_NE(trace.find(" received bytes dropped ("), std::string::npos);
}

// The server offers to echo without end and never reads the refusals: the
// port calls it gone, and the job ends with the line lost.
TEST_F(RadioctlOverSer2net, EndlessNegotiationEndsWithTheLineLost) {
  HostileServer server(HostileServer::Mode::EndlessNegotiation);
  ASSERT_NE(server.port(), 0);
  Name(2, server.Url("rfc2217"));
  Ran r = Ctl({"uhf", "read", "--port", "COM2", "--baud", "9600", "--parity", "none", "--trace",
               Path("negotiation.trace")});
  EXPECT_EQ(r.exit, 3) << r.err << r.out;
  EXPECT_NE(ReadAll(Path("negotiation.trace")).find("taken as gone"), std::string::npos);
}

}  // namespace
