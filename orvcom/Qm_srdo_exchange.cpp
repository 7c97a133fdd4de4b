// Form1 handlers of the read/write exchanges: Speed_RClick (also FileRead),
// Speed_WClick (also FileWrite), Timer_SdCmdTimer, Timer_RecCmdTimer. The
// exchange itself lives in unit Qmcmd.
#include "Qm_srdo.h"
#include "Qmcmd.h"

namespace orvcom {

void TForm1::Speed_RClick() {
  BeginExchange(false);
}
void TForm1::Speed_WClick() {
  BeginExchange(true);
}
void TForm1::Timer_SdCmdTimer() {
  OnSendTick();
}
void TForm1::Timer_RecCmdTimer() {
  OnRecvTick();
}

}  // namespace orvcom
