// The progress window as it is created: one row per control, in stored order.
// Geometry is Left, Top, Width, Height in twips.

#include "NOWDOING/NOWDOING.h"

using namespace ui;
using namespace ui::colour;

NOWDOING::NOWDOING()
    : Window({.caption = QStringLiteral("リネーム中"),
              .border = Border::FixedDouble,
              .stored = {2130, 1920, 4410, 2580},
              .back = LightGreen}) {
    setObjectName(QStringLiteral("NOWDOING"));
}

void NOWDOING::createControls() {
    QWidget *form = client();
    // clang-format off
    Command1 = place<CommandButton>(form, "Command1", {1320, 1800, 1695, 495}, {.caption = "中止", .back = LightGrey, .tab = 0});
    Label2   = place<Label>        (form, "Label2",   {0, 1200, 4455, 495},    {.transparent = true, .centred = true, .tab = 2});
    Image1   = place<Picture>      (form, "Image1",   {1920, 600, 480, 480},   {.picture = "arrow.xpm"});
    Label1   = place<Label>        (form, "Label1",   {0, 120, 4455, 495},     {.transparent = true, .centred = true, .tab = 1});
    // clang-format on
}
