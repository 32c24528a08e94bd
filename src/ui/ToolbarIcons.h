// The toolbar images and the application icon, drawn by the program itself.
#pragma once

#include <QIcon>

// Image `index` of the toolbar strip (0 to 10, in button order).
QIcon ToolbarIcon(int index);
QIcon ApplicationIcon();
