// State of the data terminal of the main window.
#pragma once

struct TerminalState {};
