// The command layer's view over the program's own windows.
#pragma once

#include "Qmcmd.h"

namespace orvcom {

// The view over the real windows (Form1, Serial_Form, Form_Progress), found by
// objectName among the top-level widgets.
QmcmdView& FormQmcmdView();

}  // namespace orvcom
