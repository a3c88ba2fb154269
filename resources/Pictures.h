#pragma once
// The program's pictures: page background, page indicators, command images, tray icons. They
// are drawn by the program itself, so they stay sharp and need no files beside it.
#include <QIcon>
#include <QPixmap>

namespace orvanta::resources {

QPixmap PanelBack();                  // "panelback", 609 x 329
QPixmap PageIndicator(bool current);  // "Bitmap_pagecontrol1" (current) / "Bitmap_pagecontrol0", 16 x 16
QIcon MenuImage(int index);           // ImageList_menu, 0 to 17
QIcon TrayIcon(bool active);          // the program; with a red dot while recording or broadcasting

} // namespace orvanta::resources
