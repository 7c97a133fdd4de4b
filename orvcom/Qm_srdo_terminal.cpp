// Form1 handlers of the data terminal: Timer_RecDataTimer, Timer_TrttDataTimer,
// Button_ManulTrttClick, Check_AutoTrttClick, PanelTrttTestClick,
// Button1Click, Button3Click, Button_ClrRecMemoClick, Button_ClrTrttMemoClick.
#include "Qm_srdo.h"

void TForm1::Timer_RecDataTimer() {}
void TForm1::Timer_TrttDataTimer() {}
void TForm1::Button_ManulTrttClick() {}
void TForm1::Check_AutoTrttClick() {}
void TForm1::PanelTrttTestClick() {}
void TForm1::Button1Click() {}
void TForm1::Button3Click() {}
void TForm1::Button_ClrRecMemoClick() {}
void TForm1::Button_ClrTrttMemoClick() {}
