// The destination dialog as it is created: one row per control, in stored order, container by
// container. Geometry is Left, Top, Width, Height in twips.

#include "DIRSET/DIRSET.h"

using namespace ui;
using namespace ui::colour;

DIRSET::DIRSET()
    : Window({.caption = QStringLiteral("DIR設定"),
              .border = Border::FixedDouble,
              .controlBox = true,
              .stored = {1050, 1110, 6375, 4650},
              .back = LightBlue}) {
    setObjectName(QStringLiteral("DIRSET"));
    // The window's own drawing colour; its controls keep theirs.
    QPalette pal = client()->palette();
    pal.setColor(QPalette::WindowText, MediumBlue);
    client()->setPalette(pal);
}

void DIRSET::createControls() {
    QWidget *form = client();
    // clang-format off
    Frame1   = place<Frame>        (form,   "Frame1",   {120, 2280, 6135, 2295}, {.caption = "参照：", .back = PaleYellow, .tab = 6});
    File1    = place<FileList>     (Frame1, "File1",    {120, 360, 2415, 1380},  {.disabled = true, .accessibleName = "ファイル", .tab = 9});
    Dir1     = place<DirList>      (Frame1, "Dir1",     {2640, 360, 3375, 1830}, {.accessibleName = "ディレクトリ", .tab = 8});
    Drive1   = place<DriveList>    (Frame1, "Drive1",   {120, 1800, 2415, 390},  {.tab = 7});
    Command3 = place<CommandButton>(form,   "Command3", {4320, 480, 1935, 390},  {.caption = "元FILEと同一DIR", .tab = 5});
    Text1    = place<TextBox>      (form,   "Text1",    {120, 960, 6135, 405},   {.tab = 4});
    Command2 = place<CommandButton>(form,   "Command2", {3480, 1440, 1335, 615}, {.caption = "CANCEL", .tab = 2});
    Command1 = place<CommandButton>(form,   "Command1", {4920, 1440, 1335, 615}, {.caption = "OK", .tab = 1});
    Label3   = place<Label>        (form,   "Label3",   {120, 600, 2175, 375},   {.caption = "DIR:", .transparent = true, .buddy = "Text1", .tab = 3});
    Label1   = place<Label>        (form,   "Label1",   {120, 120, 6615, 375},   {.caption = "リネーム先のディレクトリを入力してください。", .transparent = true, .tab = 0});
    // clang-format on
}
