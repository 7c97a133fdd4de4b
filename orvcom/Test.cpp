/*
 * Lets the user read and write device registers and run a transmit test over the shared serial
 * port. The single-frame buttons go through SingleOperation, while Button2Click runs its own loop
 * over all register addresses. Both borrow the port with a PortLoan, send a frame, sleep for a
 * time worked out from baud rate and parity, and then read whatever has arrived. The wait blocks
 * the calling thread and there is no retry. The controls may be created later than the window, but
 * must exist before a button handler runs.
 */
#include "Test.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <thread>

#include "Language.h"
#include "Qmcmd.h"
#include "radio_frame.h"

namespace orvcom {

FormPointer<TFormTest> FormTest;

namespace {

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(QString::fromLatin1(name));
  // Buttons in a QDialog are auto-default otherwise, and pressing Enter in an edit field could
  // then click one and send a frame.
  b->setAutoDefault(false);
  return b;
}

QLineEdit* MakeEdit(QWidget* parent, const char* name, const QString& text, int width) {
  auto* e = new QLineEdit(text, parent);
  e->setObjectName(QString::fromLatin1(name));
  // A width of 0 leaves the field free to stretch with the layout.
  if (width > 0) e->setFixedWidth(width);
  return e;
}

QGroupBox* MakeGroup(QWidget* parent, const char* name, const QString& caption) {
  auto* g = new QGroupBox(caption, parent);
  g->setObjectName(QString::fromLatin1(name));
  return g;
}

using radioframe::Framed;

std::vector<std::uint8_t> ReadFrame(std::uint8_t addr) {
  return Framed({0x03, 0x99, addr});
}

bool ValidBaud(int baudIndex) {
  return baudIndex >= 0 && baudIndex <= 5;
}

// Clears stale output, writes the frame, then discards input that came in up to that moment, so
// that what is read later arrived after the request.
void Send(serialcomm::SerialLine* port, const std::vector<std::uint8_t>& frame) {
  port->Purge(serialcomm::Purge::Transmit);
  port->Write(frame.data(), frame.size(), nullptr);
  port->Purge(serialcomm::Purge::Receive);
}

}  // namespace

TFormTest::TFormTest(QWidget* parent) : TFormTest(parent, LaterControls{}) {
  MakeControls();
}

// Leaves all control pointers null until MakeControls runs.
TFormTest::TFormTest(QWidget* parent, LaterControls) : QDialog(parent) {
  setObjectName("FormTest");
  setWindowTitle(QStringLiteral("测试"));
  // Sleeps on the calling thread, so the dialog does not react during a wait.
  Sleep = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
}

void TFormTest::MakeControls() {
  // Both the other constructor and setVisible call this, so a second call must not build a second
  // set of controls.
  if (controlsMade_) return;
  controlsMade_ = true;

  auto* top = new QVBoxLayout(this);

  GroupBox3 = MakeGroup(this, "GroupBox3", QStringLiteral("发射测试"));
  Button1 = MakeButton(GroupBox3, "Button1", QStringLiteral("开始测试"));
  Button6 = MakeButton(GroupBox3, "Button6", QStringLiteral("发射频率"));
  Button5 = MakeButton(GroupBox3, "Button5", QStringLiteral("结束测试"));
  auto* txRow = new QHBoxLayout(GroupBox3);
  txRow->addWidget(Button1);
  txRow->addWidget(Button6);
  txRow->addWidget(Button5);
  top->addWidget(GroupBox3);

  GroupBox1 = MakeGroup(this, "GroupBox1", QStringLiteral("寄存器操作"));
  Button3 = MakeButton(GroupBox1, "Button3", QStringLiteral("ReadOne"));
  Edit2 = MakeEdit(GroupBox1, "Edit2", QStringLiteral("00"), 48);
  Button4 = MakeButton(GroupBox1, "Button4", QStringLiteral("WriteOne"));
  Edit3 = MakeEdit(GroupBox1, "Edit3", QStringLiteral("00"), 48);
  Edit4 = MakeEdit(GroupBox1, "Edit4", QStringLiteral("00"), 48);
  auto* regGrid = new QGridLayout(GroupBox1);
  regGrid->addWidget(Button3, 0, 0);
  regGrid->addWidget(Edit2, 0, 1);
  regGrid->addWidget(Button4, 1, 0);
  regGrid->addWidget(Edit3, 1, 1);
  regGrid->addWidget(Edit4, 1, 2);
  regGrid->setColumnStretch(3, 1);
  top->addWidget(GroupBox1);

  EditDis = MakeEdit(this, "EditDis", QString(), 0);
  top->addWidget(EditDis);

  GroupBox2 = MakeGroup(this, "GroupBox2", QStringLiteral("读所有寄存器"));
  Button2 = MakeButton(GroupBox2, "Button2", QStringLiteral("ReadAll"));
  Memo1 = new QPlainTextEdit(QStringLiteral("Memo1"), GroupBox2);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  // 99 characters of dump on lines of whole bytes.
  Memo1->setWordWrapMode(QTextOption::WordWrap);
  auto* dumpCol = new QVBoxLayout(GroupBox2);
  auto* dumpRow = new QHBoxLayout;
  dumpRow->addWidget(Button2);
  dumpRow->addStretch(1);
  dumpCol->addLayout(dumpRow);
  dumpCol->addWidget(Memo1);
  top->addWidget(GroupBox2);

  connect(Button1, &QPushButton::clicked, this, &TFormTest::Button1Click);
  connect(Button6, &QPushButton::clicked, this, &TFormTest::Button6Click);
  connect(Button5, &QPushButton::clicked, this, &TFormTest::Button5Click);
  connect(Button3, &QPushButton::clicked, this, &TFormTest::Button3Click);
  connect(Button4, &QPushButton::clicked, this, &TFormTest::Button4Click);
  connect(Button2, &QPushButton::clicked, this, &TFormTest::Button2Click);

  resize(360, 330);
}

void TFormTest::setVisible(bool visible) {
  // Runs before the base class shows the dialog, so its layout is complete by then. Hiding a
  // window that was never shown creates nothing.
  if (visible) MakeControls();
  QDialog::setVisible(visible);
}

void TFormTest::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Only the first show places the dialog; later ones leave it where the user moved it. Without
  // Form2 the placement is left to Qt.
  if (placed_) return;
  placed_ = true;
  // Centred over the application's main form, the language dialog.
  if (Form2 != nullptr) move(Form2->frameGeometry().center() - rect().center());
}

int TFormTest::SingleWaitMs(int baudIndex) {
  // Index 1 gives 110 ms and index 5 gives 470 ms.
  return 20 + 90 * (ValidBaud(baudIndex) ? baudIndex : 1);
}

int TFormTest::DumpWaitMs(int baudIndex) {
  // Index 1 gives 150 ms and index 5 gives 350 ms, for each register.
  return 50 * ((ValidBaud(baudIndex) ? baudIndex : 1) + 2);
}

int TFormTest::LineWaitMs(int tableMs, std::size_t lineBytes, int baudIndex, int parityIndex) {
  const long baud = BaudRateOf(ValidBaud(baudIndex) ? baudIndex : 1);
  // A byte takes 10 bits on the line with start and stop bit, or 11 when a parity bit is added.
  const long bits = static_cast<long>(lineBytes) * (parityIndex == 0 ? 10 : 11);
  // The factor 1500 is milliseconds per second times one and a half, and the division rounds up.
  // For 14 bytes without parity, 140 bits need 22 ms at 9600 baud, where the table value wins, but
  // 700 ms at 300 baud, more than any DumpWaitMs value.
  return static_cast<int>(std::max<long>(tableMs, (bits * 1500 + baud - 1) / baud));
}

bool TFormTest::EditByte(QLineEdit* edit, std::uint8_t& out) {
  const QString text = edit->text().trimmed();
  std::uint8_t value = 0;
  // An empty field gives 0. The value is kept in 8 bits, so of a longer entry only the last two
  // digits count: "123" gives 0x23.
  for (QChar c : text) {
    const int d = QStringLiteral("0123456789ABCDEF").indexOf(c.toUpper());
    if (d < 0 || c.unicode() > 0x7F) {
      Qmview().ShowInfo(IsEnglish() ? "Please enter hexadecimal digits (0-9, A-F)"
                                    : "请输入十六进制数字（0-9，A-F）");
      // Selects the rejected text so that typing replaces it; out is left unchanged.
      edit->setFocus();
      edit->selectAll();
      return false;
    }
    value = static_cast<std::uint8_t>(value * 16 + d);
  }
  out = value;
  return true;
}

void TFormTest::SingleOperation(std::vector<std::uint8_t> frame) {
  // Blanks the last reply first, so an old value is not mistaken for the answer to this request.
  EditDis->setText(QStringLiteral(" "));
  // Held until the function returns, which includes the time a message box is open.
  const PortLoan loan(PortActivity::RegisterTest);
  serialcomm::SerialLine* port = PortHandle.get();
  std::size_t n = 0;
  if (port != nullptr) {
    port->Purge(serialcomm::Purge::Receive);
    Send(port, frame);
    // A reply is at most as long as its request.
    Sleep(LineWaitMs(SingleWaitMs(BaudIndex), 2 * frame.size(), BaudIndex, ParityIndex));
    n = port->Status().waiting;
  }
  if (n > kSingleReplyMax) {
    // More than kSingleReplyMax bytes are discarded without a message, and EditDis stays blank.
    // port cannot be null here, since n is above 0 only when a port was asked.
    port->Purge(serialcomm::Purge::Receive);
    return;
  }
  // Also reached without an open port, because n then keeps its initial 0.
  if (n == 0) {
    Qmview().ShowInfo(IsEnglish() ? "No respond" : "无响应");
    return;
  }
  std::vector<std::uint8_t> reply(n);
  // Trims the buffer to the bytes Read delivered. They are shown as received, without a check by
  // IsValidFrame.
  reply.resize(port->Read(reply.data(), n));
  EditDis->setText(QString::fromStdString(radioframe::BytesToHex(reply.data(), reply.size())));
  // Alternate the colour so that a new reply stands out from the last.
  QPalette pal = EditDis->palette();
  const QColor hotLight(0, 102, 204);
  // The first reply is red unless the text already was, and later ones switch between blue and
  // red.
  pal.setColor(QPalette::Text, pal.color(QPalette::Text) == QColor(Qt::red) ? hotLight : Qt::red);
  EditDis->setPalette(pal);
}

void TFormTest::Button3Click() {
  std::uint8_t addr = 0;
  if (!EditByte(Edit2, addr)) return;
  SingleOperation(ReadFrame(addr));
}

void TFormTest::Button4Click() {
  std::uint8_t addr = 0, value = 0;
  // Both fields are checked before the port is touched, so a bad entry sends nothing. If the
  // address is bad, the value is not looked at and only one message appears.
  if (!EditByte(Edit3, addr) || !EditByte(Edit4, value)) return;
  SingleOperation(Framed({0x04, 0x88, addr, value}));
}

void TFormTest::Button1Click() {
  SingleOperation(Framed({0x04, 0x20, 0x08, 0x00}));
}

void TFormTest::Button6Click() {
  // Differs from the frame of Button1Click only in its last byte.
  SingleOperation(Framed({0x04, 0x20, 0x08, 0x03}));
}

void TFormTest::Button5Click() {
  SingleOperation(Framed({0x04, 0x20, 0x09, 0x00}));
}

// Reads addresses 0 to 32 one after another, at index 1 about 5 seconds in all. Silence or an
// oversized reply ends the loop, while an invalid frame only leaves its address without a value.
void TFormTest::Button2Click() {
  Memo1->setPlainText(QStringLiteral(" "));
  const PortLoan loan(PortActivity::RegisterTest);
  serialcomm::SerialLine* port = PortHandle.get();
  std::vector<std::uint8_t> values(kRegisters, 0);
  // Marks the addresses that really answered, since a 0 in values could also be a genuine register
  // value.
  std::vector<bool> got(kRegisters, false);
  bool complete = false;
  for (int addr = 0; addr < kRegisters && port != nullptr; ++addr) {
    port->Purge(serialcomm::Purge::Receive);
    Send(port, ReadFrame(static_cast<std::uint8_t>(addr)));
    // 14 is the length of request and reply together, as LineWaitMs expects.
    Sleep(LineWaitMs(DumpWaitMs(BaudIndex), 14, BaudIndex, ParityIndex));
    const std::size_t n = port->Status().waiting;
    if (n > kDumpReplyMax) {
      port->Purge(serialcomm::Purge::Receive);
      break;
    }
    if (n == 0) break;
    std::vector<std::uint8_t> reply(n);
    reply.resize(port->Read(reply.data(), n));
    if (radioframe::IsValidFrame(reply.data(), reply.size())) {
      // The value is taken only from a frame that passed the check.
      values[addr] = reply[4];
      got[addr] = true;
      // Only a valid reply from the last address completes the dump. A bad frame at address 5
      // still ends in "Read End", but one at address 32 gives "Read Error" and no dump.
      if (addr == kRegisters - 1) complete = true;
    } else {
      complete = false;
    }
  }
  // Without a port the loop never runs, so that case ends here as well, with Memo1 left blank.
  if (!complete) {
    Qmview().ShowInfo("Read Error");
    return;
  }
  Qmview().ShowInfo("Read End");
  // An address whose reply was bad shows "??" instead of a value it never had.
  QString dump;
  for (int addr = 0; addr < kRegisters; ++addr)
    dump += got[addr] ? QString::fromStdString(radioframe::BytesToHex(&values[addr], 1))
                      : QStringLiteral("?? ");
  Memo1->setPlainText(dump);
}

}  // namespace orvcom
