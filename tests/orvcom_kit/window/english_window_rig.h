// ORVCOM's real windows in English, ports from a temporary map directory
// (no discovered device), message boxes answered and recorded. For tests
// that drive the program against a radio in another process.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "Progressdisp.h"
#include "box_answerer.h"
#include "orvcom_forms.h"
#include "port_directory.h"
#include "radiosim_process.h"
#include "temp_dir.h"

using namespace orvcom;

namespace testsupport {

class EnglishWindowRig : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(RadiosimPath()));
    QApplication::setApplicationName(QStringLiteral("ORVCOM"));  // as main() does
    CreateOrvcomForms();
    opener = std::make_unique<serialcomm::DirectoryPortOpener>(
        serialcomm::PortDirectory(map.path(), sysfs.path(), "/nonexistent-dev"));
    ComPortOpener = opener.get();
    Form2->Radio_English->setChecked(true);
    Form2->BitBtn1->click();
  }
  void TearDown() override { DestroyOrvcomForms(); }

  // Runs the event loop until cond holds or timeoutMs have passed.
  bool Spin(const std::function<bool()>& cond, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!cond()) {
      if (t.elapsed() > timeoutMs) return false;
      QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
  }
  bool WaitForBoxes(std::size_t n, int timeoutMs) {
    return Spin([&] { return answerer.boxes.size() >= n; }, timeoutMs);
  }
  // The progress dialog's caption while it shows, else "".
  std::string Phase() {
    return Form_Progress->isVisible() ? Form_Progress->windowTitle().toStdString() : "";
  }

  TempDir map;
  TempDir sysfs;
  std::unique_ptr<serialcomm::DirectoryPortOpener> opener;
  BoxAnswerer answerer;
};

}  // namespace testsupport
