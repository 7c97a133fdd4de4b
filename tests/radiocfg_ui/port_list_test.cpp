// The port list against a fixture sysfs tree and map directory: devices
// added after start, a link whose device has gone, a map directory that
// someone else could have filled.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QComboBox>
#include <QPushButton>

#include "pty_pair.h"
#include "sysfs_fixture.h"
#include "temp_dir.h"
#include "window_helpers.h"

namespace {

QStringList Items(QComboBox* c) {
  QStringList items;
  for (int i = 0; i < c->count(); ++i) items << c->itemText(i);
  return items;
}

class PortList : public ::testing::Test {
 protected:
  void Start() {
    form = std::make_unique<TForm1>(serialcomm::PortDirectory(map.path(), sys.root(), dev.path()));
    boxes.Attach(*form);
    combo = form->Control<QComboBox>("ComboBox1");
  }
  // As a click on the arrow: the list opens (and is read again), then closes.
  void OpenList() {
    combo->showPopup();
    combo->hidePopup();
  }

  testsupport::SysfsFixture sys;
  testsupport::TempDir map, dev;
  std::unique_ptr<TForm1> form;
  windowtest::Recorder boxes;
  QComboBox* combo = nullptr;
};

TEST_F(PortList, OpeningTheListShowsDevicesAddedSinceAndKeepsTheText) {
  sys.AddUsbPort("ttyUSB0", "ftdi_sio", "FTDI", "FT232R USB UART");
  Start();
  EXPECT_EQ(Items(combo), QStringList{"COM1"});
  EXPECT_EQ(combo->currentText(), "COM1");

  sys.AddUsbPort("ttyACM0", "cdc_acm", "", "");
  EXPECT_EQ(Items(combo), QStringList{"COM1"}) << "read when the list opens, not before";
  OpenList();
  EXPECT_EQ(Items(combo), (QStringList{"COM1", "COM2"}));
  EXPECT_EQ(combo->currentText(), "COM1");
  EXPECT_TRUE(combo->itemData(1, Qt::ToolTipRole).toString().contains("ttyACM0"));

  // A typed name stays too, and an unplugged adapter leaves the list.
  combo->setEditText("COM12");
  sys.Remove("ttyUSB0");
  OpenList();
  EXPECT_EQ(Items(combo), QStringList{"COM2"});
  EXPECT_EQ(combo->currentText(), "COM12");

  combo->showPopup();
  form->show();
  EXPECT_TRUE(form->grab().save(windowtest::ScreenshotDir() + "/radiocfg_port_list.png"));
  combo->hidePopup();
}

TEST_F(PortList, ALinkWhoseDeviceHasGoneIsListedAndOpeningItGivesTheReason) {
  // Not a freed pty: its number could be taken again by the next pty anyone opens.
  const std::string gone = dev.path() + "/ttyUSB9";
  ASSERT_EQ(symlink(gone.c_str(), (map / "COM3").c_str()), 0);
  sys.AddUsbPort("ttyUSB0", "ftdi_sio", "", "");
  Start();
  EXPECT_EQ(Items(combo), (QStringList{"COM1", "COM3"})) << "no device takes its number";
  EXPECT_TRUE(combo->itemData(1, Qt::ToolTipRole).toString().contains("not present"));

  combo->setCurrentIndex(1);
  form->Control<QPushButton>("Button1")->click();
  EXPECT_FALSE(form->link().IsOpen());
  EXPECT_EQ(form->Text("StatusBar1"), "不能打开该串口!");
  EXPECT_TRUE(form->StatusToolTip().contains(QString::fromStdString(gone + " is not present")))
      << form->StatusToolTip().toStdString();
}

TEST_F(PortList, AMapDirectoryOthersCanWriteIsNotUsedAndTheTooltipSaysWhy) {
  testsupport::PtyPair pty;
  ASSERT_EQ(symlink(pty.slavePath().c_str(), (map / "COM1").c_str()), 0);
  ASSERT_EQ(chmod(map.path().c_str(), 0777), 0);
  Start();
  EXPECT_EQ(Items(combo), QStringList{});
  EXPECT_TRUE(form->StatusToolTip().contains("Port map directory not used"));
  EXPECT_TRUE(form->StatusToolTip().contains("can be written by other users (mode 0777)"))
      << form->StatusToolTip().toStdString();
}

}  // namespace
