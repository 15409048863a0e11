// The delete confirmation dialog as it is created: one row per control, in stored order.
// Geometry is Left, Top, Width, Height in twips.

#include "KILLFILE/KILLFILE.h"

using namespace ui;
using namespace ui::colour;

KILLFILE::KILLFILE()
    : Window({.caption = QStringLiteral("ﾌｧｲﾙ削除の確認"),
              .border = Border::FixedDouble,
              .stored = {1515, 1365, 5535, 3135},
              .back = LightGrey}) {
    setObjectName(QStringLiteral("KILLFILE"));
}

void KILLFILE::createControls() {
    QWidget *form = client();
    // clang-format off
    Command2 = place<CommandButton>(form, "Command2", {3180, 2280, 1815, 675}, {.caption = "すべて削除", .tab = 3});
    Command1 = place<CommandButton>(form, "Command1", {600, 2280, 1815, 675},  {.caption = "キャンセル", .keyboard = true, .tab = 2});
    List1    = place<ListBox>      (form, "List1",    {120, 540, 5295, 1650},  {.tab = 0});
    COMMENT1 = place<Label>        (form, "COMMENT1", {60, 180, 5415, 435},    {.caption = "以下のファイルを削除してよろしいですか？", .transparent = true, .centred = true, .buddy = "List1", .tab = 1});
    // clang-format on
    List1->showPaths();
}
