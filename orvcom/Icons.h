// Toolbar and dialog pictures, drawn at run time so the program carries no
// bitmap files.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace orvcom {

enum class ToolIcon { Read, Write, OpenPort, ClosePort, About, Exit, Ok, Program };

QIcon MakeToolIcon(ToolIcon kind);
QPixmap MakeToolPixmap(ToolIcon kind, int size);

}  // namespace orvcom
