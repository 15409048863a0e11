// The file operations window as it is created: one row per control, in stored order,
// container by container. Geometry is Left, Top, Width, Height in twips.

#include "COPYMODE/COPYMODE.h"

#include <QMenuBar>

using namespace ui;
using namespace ui::colour;

// Only the window's fixed properties are set here. The control pointers hold no value until
// createControls has run, so nothing may use them before that.
COPYMODE::COPYMODE()
    : Window({.caption = QStringLiteral("ﾌｧｲﾙ操作(ｺﾋﾟｰ/移動)"),
              .border = Border::Sizable,
              .controlBox = true,
              .minButton = true,
              .maxButton = true,
              .icon = "copymode.xpm",
              .stored = {525, 1065, 6555, 4890},
              .heldWidth = 6675,
              .heldHeight = 5670,
              .back = LightBlue}) {
    setObjectName(QStringLiteral("COPYMODE"));
}

// A container is placed before the controls inside it, because its pointer is their parent:
// Picture1 before the pictures, each frame before its lists. The .tab numbers follow another order
// than the rows, from 0 to 12: the frames, the source lists, the destination, the buttons, then
// the two bars.
void COPYMODE::createControls() {
    QWidget *form = client();
    // clang-format off
    Picture1     = place<ToolbarStrip> (form,     "Picture1",     {0, 0, 7395, 375},        {.back = LightGrey, .accessibleName = "ツールバー", .tab = 11});
    // Both pictures of a pair share one rectangle, so that the pressed look appears exactly where
    // the released one was; the pressed one starts hidden.
    RCMAIN2      = place<Picture>      (Picture1, "RCMAIN2",      {240, 0, 345, 345},       {.picture = "rcmain2.xpm", .hidden = true});
    RCMAIN1      = place<Picture>      (Picture1, "RCMAIN1",      {240, 0, 345, 345},       {.picture = "rcmain1.xpm"});
    RCHELP2      = place<Picture>      (Picture1, "RCHELP2",      {6000, 0, 345, 345},      {.picture = "rhelp2.xpm", .hidden = true});
    RCHELP1      = place<Picture>      (Picture1, "RCHELP1",      {6000, 0, 345, 345},      {.picture = "rhelp1.xpm"});
    RCKILL2      = place<Picture>      (Picture1, "RCKILL2",      {2940, 0, 345, 345},      {.picture = "rkill2.xpm", .hidden = true});
    RCKILL1      = place<Picture>      (Picture1, "RCKILL1",      {2940, 0, 345, 345},      {.picture = "rkill1.xpm"});
    RCIDO2       = place<Picture>      (Picture1, "RCIDO2",       {1920, 0, 345, 345},      {.picture = "rcido2.xpm", .hidden = true});
    RCIDO1       = place<Picture>      (Picture1, "RCIDO1",       {1920, 0, 345, 345},      {.picture = "rcido1.xpm"});
    RCCOPY2      = place<Picture>      (Picture1, "RCCOPY2",      {1440, 0, 345, 345},      {.picture = "rccopy2.xpm", .hidden = true});
    RCCOPY1      = place<Picture>      (Picture1, "RCCOPY1",      {1440, 0, 345, 345},      {.picture = "rccopy1.xpm"});
    // The three command buttons reach from 3120 to 3435 and so overlap Frame2, which begins at
    // 3360; being hidden, they do not cover it.
    KILLBT       = place<CommandButton>(form,     "KILLBT",       {3120, 2400, 315, 495},   {.caption = "削除", .hidden = true, .tab = 10});
    IDOBT        = place<CommandButton>(form,     "IDOBT",        {3120, 3420, 315, 555},   {.caption = "移動", .hidden = true, .tab = 9});
    COPYBT       = place<CommandButton>(form,     "COPYBT",       {3120, 2880, 315, 555},   {.caption = "ｺﾋﾟｰ", .hidden = true, .keyboard = true, .tab = 8});
    // Positions inside a frame count from the frame's own corner: NDir ends at 1680 + 2130 = 3810,
    // within the height of 3975.
    Frame2       = place<Frame>        (form,     "Frame2",       {3360, 480, 3075, 3975},  {.caption = "ｺﾋﾟｰ/移動 先", .back = Grey, .tab = 1});
    NDir         = place<DirList>      (Frame2,   "NDir",         {120, 1680, 2835, 2130},  {.accessibleName = "先のディレクトリ", .tab = 6});
    NDrive       = place<DriveList>    (Frame2,   "NDrive",       {120, 1200, 2835, 390},   {.tab = 5});
    // The caption is only a starting text; open and NDir_Change replace it with the path of NDir.
    NDIRLABEL    = place<Label>        (Frame2,   "NDIRLABEL",    {120, 900, 1140, 270},    {.caption = "NDIRLABEL", .fore = Blue, .transparent = true, .grows = true, .tab = 7});
    Frame1       = place<Frame>        (form,     "Frame1",       {120, 480, 3075, 3975},   {.caption = "ｺﾋﾟｰ/移動 元", .back = Grey, .tab = 0});
    // Ends at 2160 + 1650 = 3810, level with NDir in the other frame.
    OFile        = place<FileList>     (Frame1,   "OFile",        {180, 2160, 2835, 1650},  {.extended = true, .accessibleName = "元のファイル", .tab = 4});
    ODir         = place<DirList>      (Frame1,   "ODir",         {120, 840, 2835, 1230},   {.accessibleName = "元のディレクトリ", .tab = 3});
    ODrive       = place<DriveList>    (Frame1,   "ODrive",       {120, 360, 2835, 390},    {.tab = 2});
    // As wide as the toolbar, 7395 against the window's stored 6555, so both bars run past its
    // right edge.
    UNDERBARCOPY = place<Label>        (form,     "UNDERBARCOPY", {0, 4560, 7395, 375},     {.font = Font::Mincho12, .back = LightGrey, .border = true, .tab = 12});

    FILEITEM = addMenu("MENUFILE", "FILE(&F)", "FILEITEM");
    // The indexes must equal the FileItem values, since FILEITEM_Click chooses the command by
    // them.
    FILEITEM->add(0, "ｺﾋﾟｰ開始(&C)");
    FILEITEM->add(1, "移動開始(&T)");
    FILEITEM->add(2, "削除(&K)");
    // The separator uses up index 3, which is why the next item is 4; FILEITEM_Click has no case
    // for 3.
    FILEITEM->add(3, "-");
    FILEITEM->add(4, "ﾒｲﾝ画面(&M)...");
    // An action put straight on the menu bar has no menu to drop down, so choosing the title
    // itself triggers the help.
    menucHELP = menuBar()->addAction("ヘルプ(&H)");
    menucHELP->setObjectName("menucHELP");
    // clang-format on
}
