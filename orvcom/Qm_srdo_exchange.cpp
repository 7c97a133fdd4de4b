// Form1 handlers of the read/write exchanges: Speed_RClick (also FileRead),
// Speed_WClick (also FileWrite), Timer_SdCmdTimer, Timer_RecCmdTimer.
#include "Qm_srdo.h"

void TForm1::Speed_RClick() {}
void TForm1::Speed_WClick() {}
void TForm1::Timer_SdCmdTimer() {}
void TForm1::Timer_RecCmdTimer() {}
