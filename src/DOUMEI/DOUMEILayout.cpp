// The same-name question as it is created: one row per control, in stored order.
// Geometry is Left, Top, Width, Height in twips.

#include "DOUMEI/DOUMEI.h"

using namespace ui;
using namespace ui::colour;

DOUMEI::DOUMEI()
    : Window({.caption = QStringLiteral("DOUMEI"),
              .border = Border::FixedDouble,
              .stored = {1545, 1290, 5310, 2640},
              .back = LightGrey}) {
    setObjectName(QStringLiteral("DOUMEI"));
}

void DOUMEI::createControls() {
    QWidget *form = client();
    // clang-format off
    Command3 = place<CommandButton>(form, "Command3", {3960, 1920, 1215, 435}, {.caption = "中止", .keyboard = true, .tab = 2});
    Command2 = place<CommandButton>(form, "Command2", {1440, 1920, 2415, 435}, {.caption = "すべて上書き", .tab = 1});
    Command1 = place<CommandButton>(form, "Command1", {120, 1920, 1215, 435},  {.caption = "上書き", .tab = 0});
    Label    = place<ui::Label>    (form, "Label",    {60, 1260, 5175, 300},   {.border = true, .tab = 5});
    Image1   = place<Picture>      (form, "Image1",   {240, 300, 480, 480},    {.picture = "warning.xpm", .accessibleName = "注意"});
    Label2   = place<ui::Label>    (form, "Label2",   {60, 600, 5175, 435},    {.caption = "上書きしますか？", .transparent = true, .centred = true, .tab = 4});
    Label1   = place<ui::Label>    (form, "Label1",   {120, 120, 5055, 435},   {.caption = "同名のファイルがありました｡", .transparent = true, .centred = true, .tab = 3});
    // clang-format on
}
