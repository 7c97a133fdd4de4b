// ORVCOM's forms for a test of the real windows, created as the program
// creates them but with the calls that would end the test program replaced,
// and taken down again so that the next test starts from scratch. Only for
// test programs.
#pragma once

#include "Language.h"
#include "Qm_srdo.h"
#include "Qmcmd.h"
#include "Startup.h"

using namespace orvcom;

namespace testsupport {

inline void CreateOrvcomForms() {
  LanguageFlag = 0;
  ResetQmcmdState();
  SetQmcmdView(nullptr);
  CreateForms();
  Form1->ExitProcess = [](int) {};
  Form2->EndProgram = [] {};
}

inline void DestroyOrvcomForms() {
  ResetQmcmdState();
  DestroyForms();
  ComPortOpener = nullptr;
  LanguageFlag = 0;
}

}  // namespace testsupport
