// radiocfg_demo: a scripted radiocfg session without a display. Drives the
// real main window (offscreen) against the radio served on COM1 by
// `radiosim uhf`: open the port, find the radio, read the parameters, read
// the channels, write a channel frequency and read it back. Saves a
// screenshot after each step, prints the traffic log, and exits 0 only if
// every field shows the radio's values.
//   radiocfg_demo --out DIR [--port COM1] [--baud 2400]
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPixmap>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "Unit1.h"
#include "controls.h"
#include "field_mapping.h"
#include "uhf_radio.h"

namespace {

namespace ctl = radiocfg::ctl;

// Runs the Qt event loop by hand on the calling thread until cond holds, so the window's timers
// and signals keep working while the script waits. The condition is tested before the clock, so
// one that already holds returns true at once, whatever the timeout. The clock is read only
// between passes, so a wait can overrun timeoutMs by one pass.
bool SpinUntil(const std::function<bool()>& cond, int timeoutMs) {
  QElapsedTimer t;
  t.start();
  while (!cond()) {
    if (t.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Gives up the CPU briefly, since processEvents returns at once when nothing is pending and
    // the loop would otherwise spin.
    QThread::msleep(5);
  }
  return true;
}

// The condition is never true, so this runs events for the full time and the false result means
// nothing here.
void Spin(int ms) {
  SpinUntil([] { return false; }, ms);
}

// Keeps the step number and the failure count for one run. A failure is printed and counted but
// does not stop the script; main turns the count into the exit code. The form is held by reference
// and must outlive this object.
class Demo {
 public:
  Demo(TForm1& form, QString outDir) : form_(form), out_(std::move(outDir)) {}

  void Shot(const char* name) {
    const QString path = out_ + "/" + QString::fromUtf8(name) + ".png";
    form_.grab().save(path);
    std::printf("  screenshot %s\n", path.toUtf8().constData());
  }

  void Step(const char* what) {
    ++step_;
    std::printf("\n[%d] %s\n", step_, what);
  }

  // Presses a button and waits until it is enabled again (its operation
  // completed), then for the last answer.
  bool RunOperation(const char* button, int timeoutMs) {
    // The handler has to disable the button before click() returns: if it is still enabled then,
    // the wait below ends on its first test and the operation counts as done.
    form_.Control<QPushButton>(button)->click();
    const bool done = SpinUntil([&] { return form_.IsEnabled(button); }, timeoutMs);
    Spin(700);
    std::printf("  status: %s\n", form_.Text(ctl::kStatus).c_str());
    if (!done) Fail(std::string(button) + " did not finish");
    return done;
  }

  // Compares the texts exactly, so "433.1" and "433.100" would differ. A mismatch prints the
  // radio's value in place of "ok" and adds one failure.
  void Expect(const char* what, const std::string& shown, const std::string& radio) {
    const bool ok = shown == radio;
    std::printf("  %-28s %-12s %s\n", what, shown.c_str(),
                ok ? "ok" : ("radio has " + radio).c_str());
    if (!ok) ++failures_;
  }
  void Fail(const std::string& why) {
    std::printf("  FAILED: %s\n", why.c_str());
    ++failures_;
  }
  int failures() const { return failures_; }

 private:
  TForm1& form_;
  QString out_;
  int step_ = 0;
  int failures_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  // Must come before QApplication is constructed, which is when Qt picks its platform plugin. A
  // value already in the environment wins, so the demo can also be run on a visible display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QString out = "out/demo";
  QString port = "COM1";
  int radioBaud = 9600;
  // Takes the arguments in pairs of flag and value. A last flag without a value is ignored, and an
  // unknown flag is skipped together with its value.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--out") out = argv[i + 1];
    if (a == "--port") port = argv[i + 1];
    if (a == "--baud") radioBaud = std::atoi(argv[i + 1]);
  }
  QDir().mkpath(out);

  TForm1 form;
  Demo demo(form, out);
  form.SetMessageHook(
      [&](const TForm1::MessageBoxCall& c) { demo.Fail("message box: " + c.text.toStdString()); });
  form.show();
  Spin(300);

  // The radio's values: radiosim uhf runs with its defaults.
  radiosim::UhfState radio;
  radio.line.baud = radioBaud;

  demo.Step("start");
  demo.Shot("01-start");

  demo.Step(("open " + port.toStdString()).c_str());
  form.SetText(ctl::kPort, port.toStdString());
  form.Control<QPushButton>(ctl::kOpenButton)->click();
  Spin(800);
  std::printf("  status: %s\n", form.Text(ctl::kStatus).c_str());
  // The one early exit: every later step needs the open port.
  if (!form.link().IsOpen()) {
    demo.Fail("cannot open " + port.toStdString() + ": " + form.StatusToolTip().toStdString());
    return 1;
  }
  demo.Shot("02-open");

  demo.Step("find the radio (查找电台)");
  form.Control<QPushButton>(ctl::kFindButton)->click();
  // Waits on the engine's flag rather than on the button, and a timeout is only counted, so the
  // later steps still run.
  if (!SpinUntil([&] { return form.engine().RadioFound; }, 10000)) demo.Fail("radio not found");
  Spin(700);
  std::printf("  status: %s, found on attempt %d\n", form.Text(ctl::kStatus).c_str(),
              form.engine().FindStep);
  demo.Shot("03-found");

  demo.Step("read parameters (读参数)");
  demo.RunOperation(ctl::kReadParams, 6000);
  demo.Shot("04-read-parameters");

  demo.Step("read channels (读信道)");
  demo.RunOperation(ctl::kReadChannels, 6000);
  demo.Shot("05-read-channels");

  demo.Step("write channel 1 as 433.125 / 438.5 MHz (写信道)");
  form.SetText(ctl::TxFrequency(1), "433.125");
  form.SetText(ctl::RxFrequency(1), "438.5");
  demo.RunOperation(ctl::kWriteChannels, 6000);
  demo.Shot("06-write-channels");
  long code = 0;
  radiocfg::FrequencyCode("433.125", false, code);
  // This state is the demo's own copy of the expected values, so the write has to be entered here
  // too or channel 1 would be reported as a mismatch. Channel 1 is index 0.
  radio.txCodes[0] = static_cast<std::uint16_t>(code);
  radiocfg::FrequencyCode("438.5", true, code);
  radio.rxCodes[0] = static_cast<std::uint16_t>(code);

  demo.Step("read the channels back (读信道)");
  // Without this second read, channel 1 could match merely because the demo typed those values
  // into the fields itself.
  demo.RunOperation(ctl::kReadChannels, 6000);
  demo.Shot("07-read-back");

  std::printf("\ntraffic log (Memo1):\n");
  for (const QString& line : form.LogLines()) std::printf("  %s\n", line.toUtf8().constData());

  std::printf("\nfields against the radio:\n");
  demo.Expect("channel (ComboBox3)", form.Text(ctl::kChannel), std::to_string(radio.channel));
  demo.Expect("address (Edit2)", form.Text(ctl::kAddress), std::to_string(radio.address));
  demo.Expect("version (Edit3)", form.Text(ctl::kVersion), std::to_string(radio.version));
  demo.Expect("RSSI (Edit1)", form.Text(ctl::kRssi),
              std::to_string(radio.rssi1) + " " + std::to_string(radio.rssi2));
  // The index is not checked, so the calls below first reduce the radio's raw value to a list
  // position: a power of 5 gives 5 & 3 = 1, a VOX level of 4 gives 4 % 3 = 1.
  const auto item = [](const char* box, int i) {
    return ctl::ComboOf(box).items[static_cast<std::size_t>(i)];
  };
  demo.Expect("air rate (ComboBox9)", form.Text(ctl::kAirRate),
              item(ctl::kAirRate, radio.airCode == 2 ? 1 : 0));
  demo.Expect("power (ComboBox12)", form.Text(ctl::kPower), item(ctl::kPower, radio.power & 3));
  demo.Expect("VOX level (ComboBox10)", form.Text(ctl::kVox), item(ctl::kVox, radio.voxLevel % 3));
  demo.Expect("squelch level (ComboBox11)", form.Text(ctl::kSquelch),
              item(ctl::kSquelch, radio.squelchLevel & 1));
  demo.Expect("hold time (Edit5)", form.Text(ctl::kHoldTime), std::to_string(radio.holdTime));
  // Codes count from 1 and the table from 0, so code 1 selects kBauds[0]. Without a positive code
  // the expected text is "?".
  const int bi = radiosim::CodeFromBaud(radioBaud);
  demo.Expect("radio baud rate (ComboBox4)", form.Text(ctl::kRadioBaud),
              bi > 0 ? radiocfg::kBauds[bi - 1] : "?");
  demo.Expect("PC baud rate (ComboBox2)", form.Text(ctl::kPortBaud),
              bi > 0 ? radiocfg::kBauds[bi - 1] : "?");
  // Each channel has two neighbouring edits, transmit at 2k and receive at 2k + 1: k = 3 is
  // channel 4, with edit indexes 6 and 7.
  for (int k = 0; k < 8; ++k) {
    const std::string ch = "channel " + std::to_string(k + 1);
    demo.Expect((ch + " tx (" + radiocfg::FreqEditName(2 * k) + ")").c_str(),
                form.Text(radiocfg::FreqEditName(2 * k)),
                radiocfg::FrequencyText(radio.txCodes[static_cast<std::size_t>(k)], false));
    demo.Expect((ch + " rx (" + radiocfg::FreqEditName(2 * k + 1) + ")").c_str(),
                form.Text(radiocfg::FreqEditName(2 * k + 1)),
                radiocfg::FrequencyText(radio.rxCodes[static_cast<std::size_t>(k)], true));
  }

  form.Control<QPushButton>(ctl::kOpenButton)->click();  // close the port
  Spin(100);
  if (demo.failures() == 0) {
    std::printf("\ndemo passed: every field shows the radio's values (screenshots in %s)\n",
                out.toUtf8().constData());
    return 0;
  }
  std::printf("\ndemo FAILED: %d problem(s)\n", demo.failures());
  return 1;
}
