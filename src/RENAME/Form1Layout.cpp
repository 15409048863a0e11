// The main window as it is created: one row per control, in stored order, container by
// container. Geometry is Left, Top, Width, Height in twips.

#include "RENAME/Form1.h"

using namespace ui;
using namespace ui::colour;

// The constructor hands the base class only the window's own properties and creates no control.
// The control pointers declared in Form1.h have no initial value, so nothing may use them until
// createControls() has run.
Form1::Form1()
    : Window({.caption = QStringLiteral("ﾐﾙﾌｫﾝ Ver" MIRUFON_VERSION),
              .border = Border::Sizable,
              .controlBox = true,
              .minButton = true,
              .icon = "app.xpm",
              .stored = {315, 1080, 8055, 5355},
              .heldWidth = 8175,
              .heldHeight = 6135,
              .back = LightBlue}) {
    setObjectName(QStringLiteral("Form1"));
}

// A container has to be placed before the rows that name it as parent, since its pointer is unset
// until then: Picture1 before the toolbar pictures, each frame before its contents. A buddy is
// given by name instead, so a label may come before the control it names, as Label7 does before
// Label8. The tab numbers run from 0 to 25 across the whole window without gap or repeat, and do
// not follow the order of the rows.
void Form1::createControls() {
    QWidget *form = client();
    constexpr Font Mincho = Font::Mincho975Bold;
    // clang-format off
    Picture1  = place<ToolbarStrip> (form,     "Picture1",  {-60, 0, 8355, 375},     {.back = LightGrey, .accessibleName = "ツールバー", .tab = 23});
    // Both pictures of a button share one rectangle and the pressed one starts hidden, so one of
    // them shows at a time. Move or resize the two together, or the button jumps when pressed. At
    // 96 dpi a pixel is 15 twips, which makes 345 twips 23 pixels.
    RGO2      = place<Picture>      (Picture1, "RGO2",      {3900, 0, 345, 345},     {.picture = "rgo2.xpm", .hidden = true});
    RGO1      = place<Picture>      (Picture1, "RGO1",      {3900, 0, 345, 345},     {.picture = "rgo1.xpm"});
    RMIRUFON2 = place<Picture>      (Picture1, "RMIRUFON2", {6360, 0, 345, 345},     {.picture = "rmirufon2.xpm", .hidden = true});
    RMIRUFON1 = place<Picture>      (Picture1, "RMIRUFON1", {6360, 0, 345, 345},     {.picture = "rmirufon1.xpm"});
    RDOOR1    = place<Picture>      (Picture1, "RDOOR1",    {7560, 0, 345, 345},     {.picture = "rdoor1.xpm"});
    RDOOR2    = place<Picture>      (Picture1, "RDOOR2",    {7560, 0, 345, 345},     {.picture = "rdoor2.xpm", .hidden = true});
    RCLR1     = place<Picture>      (Picture1, "RCLR1",     {1380, 0, 345, 345},     {.picture = "rclr1.xpm"});
    RCLR2     = place<Picture>      (Picture1, "RCLR2",     {1380, 0, 345, 345},     {.picture = "rclr2.xpm", .hidden = true});
    RFILE2    = place<Picture>      (Picture1, "RFILE2",    {360, 0, 345, 345},      {.picture = "rfile2.xpm", .hidden = true});
    RFILE1    = place<Picture>      (Picture1, "RFILE1",    {360, 0, 345, 345},      {.picture = "rfile1.xpm"});
    RKILL1    = place<Picture>      (Picture1, "RKILL1",    {2040, 0, 345, 345},     {.picture = "rkill1.xpm"});
    RKILL2    = place<Picture>      (Picture1, "RKILL2",    {2040, 0, 345, 345},     {.picture = "rkill2.xpm", .hidden = true});
    RHELP2    = place<Picture>      (Picture1, "RHELP2",    {6900, 0, 345, 345},     {.picture = "rhelp2.xpm", .hidden = true});
    RHELP1    = place<Picture>      (Picture1, "RHELP1",    {6900, 0, 345, 345},     {.picture = "rhelp1.xpm"});
    Frame3    = place<Frame>        (form,     "Frame3",    {4320, 480, 3615, 2235}, {.caption = "新しいファイル名の作成", .font = Mincho, .back = LightGreen, .tab = 14});
    // Positions in a frame count from the frame's own corner, not the window's: this button ends
    // at 2400 + 975 = 3375, inside the 3615 of Frame3.
    Command4  = place<CommandButton>(Frame3,   "Command4",  {2400, 420, 975, 315},   {.caption = "DIR設定", .font = Mincho, .tab = 22});
    // Created unticked. Command3_Click reads it only when NEEDCOPY is not 0: ticked, the run
    // copies; unticked, it moves.
    Check2    = place<CheckBox>     (Frame3,   "Check2",    {120, 1920, 3015, 255},  {.caption = "元のファイルを残す。", .font = Mincho, .back = LightGreen, .tab = 20});
    Check1    = place<CheckBox>     (Frame3,   "Check1",    {120, 1680, 3015, 315},  {.caption = "拡張子は変えない。", .font = Mincho, .back = LightGreen, .checked = true, .tab = 19});
    // NUMBERPART compares the width as text, so the entries must be spelled exactly "01" and "001"
    // to get leading zeros; any other text gives the bare number.
    Combo1    = place<DropDownList> (Frame3,   "Combo1",    {2280, 1260, 1215, 390}, {.fore = Black, .tab = 16});
    // Left unedited, this text gives the fixed part "*" and new names such as "*1.txt", which
    // checkRows refuses because of the asterisk.
    Text2     = place<TextBox>      (Frame3,   "Text2",     {120, 1260, 2055, 405},  {.caption = "*.*", .fore = Black, .tab = 15});
    Label7    = place<Label>        (Frame3,   "Label7",    {120, 480, 1335, 255},   {.caption = "リネーム先：", .font = Mincho, .transparent = true, .buddy = "Label8", .tab = 25});
    Label8    = place<Label>        (Frame3,   "Label8",    {120, 720, 1650, 270},   {.fore = Blue, .back = MediumBlue, .transparent = true, .grows = true, .tab = 21});
    Label6    = place<Label>        (Frame3,   "Label6",    {2280, 1080, 1215, 255}, {.caption = "(数字部分)", .font = Mincho, .transparent = true, .buddy = "Combo1", .tab = 18});
    Label9    = place<Label>        (Frame3,   "Label9",    {120, 1080, 1695, 255},  {.caption = "(固定部分)", .font = Mincho, .transparent = true, .buddy = "Text2", .tab = 17});
    // The buttons and the mascot stand in the column that the frames leave free: Frame1 ends at
    // 120 + 3615 = 3735, and Frame2 and Frame3 begin at 4320.
    Command3  = place<CommandButton>(form,     "Command3",  {3780, 1860, 435, 435},  {.caption = "ﾘﾈｰﾑ", .font = Font::System135Bold, .back = Green, .hidden = true, .tab = 13});
    Command2  = place<CommandButton>(form,     "Command2",  {3780, 4380, 495, 435},  {.caption = "＜", .font = Font::System135Bold, .tab = 10});
    Command1  = place<CommandButton>(form,     "Command1",  {3780, 3420, 495, 435},  {.caption = "＞", .font = Font::System135Bold, .tab = 5});
    // Ends level with Frame1, 2820 + 2175 and 480 + 4515 both being 4995, just above UNDERBAR at
    // 5040. A change of height in one frame needs the same in the other.
    Frame2    = place<Frame>        (form,     "Frame2",    {4320, 2820, 3615, 2175}, {.caption = "リネームするファイル", .font = Mincho, .back = LightGreen, .tab = 1});
    List3     = place<ListView>     (Frame2,   "List3",     {120, 420, 3375, 1650},  {.extended = true, .tab = 4});
    Label5    = place<Label>        (Frame2,   "Label5",    {120, 240, 3135, 195},   {.caption = "リネーム前   >  リネーム後", .font = Mincho, .back = Green, .transparent = true, .centred = true, .buddy = "List3", .tab = 12});
    Frame1    = place<Frame>        (form,     "Frame1",    {120, 480, 3615, 4515},  {.caption = "既存のファイル", .font = Mincho, .fore = Black, .back = LightGreen, .tab = 0});
    File1     = place<FileList>     (Frame1,   "File1",     {120, 2400, 3375, 1920}, {.back = White, .extended = true, .tab = 9});
    // No label has Dir1 as its buddy, unlike Drive1 and File1, so this row gives the accessible
    // name itself.
    Dir1      = place<DirList>      (Frame1,   "Dir1",      {120, 900, 3375, 1230},  {.accessibleName = "ディレクトリ", .tab = 8});
    Drive1    = place<DriveList>    (Frame1,   "Drive1",    {120, 420, 3375, 390},   {.tab = 7});
    Label2    = place<Label>        (Frame1,   "Label2",    {120, 240, 1635, 195},   {.caption = "DIR:", .font = Font::Gothic975Bold, .transparent = true, .buddy = "Drive1", .tab = 3});
    Label1    = place<Label>        (Frame1,   "Label1",    {120, 2220, 1275, 255},  {.caption = "FILENAME:", .font = Font::Gothic975Bold, .transparent = true, .buddy = "File1", .tab = 2});
    // Unlike the toolbar pairs, the two mascot pictures differ in size and top edge, so swapping
    // them also shifts the outline a little. Only this one shows at first.
    mirufonr  = place<Picture>      (form,     "mirufonr",  {3780, 900, 450, 585},   {.picture = "mirufonr.xpm", .accessibleName = "マスコット"});
    UNDERBAR  = place<Label>        (form,     "UNDERBAR",  {0, 5040, 8355, 375},    {.font = Font::Mincho12Bold, .back = LightGrey, .border = true, .tab = 24});
    mirufon   = place<Picture>      (form,     "mirufon",   {3780, 960, 480, 480},   {.picture = "mirufon.xpm", .hidden = true, .accessibleName = "マスコット"});
    Label4    = place<Label>        (form,     "Label4",    {3720, 4200, 555, 255},  {.caption = " 取消", .font = Mincho, .transparent = true, .buddy = "Command2", .tab = 11});
    // The label's box reaches 75 twips into Command1 (3240 + 255 = 3495, against a top of 3420),
    // so it needs its transparent background.
    Label3    = place<Label>        (form,     "Label3",    {3720, 3240, 675, 255},  {.caption = " 追加", .font = Mincho, .transparent = true, .buddy = "Command1", .tab = 6});

    // The indexes must agree with the FileItem enum in Form1.h, because FILEITEM_Click is told
    // only the index. The separators use up 2 and 5; an entry put in between means renumbering
    // both places.
    FILEITEM = addMenu("MENUFILE", "FILE(&F)", "FILEITEM");
    // The letter after "&" is the item's access key and has to stay unique within the menu: C, D,
    // K, F and X are taken.
    FILEITEM->add(0, "ﾘｽﾄｸﾘｱ(&C)");
    FILEITEM->add(1, "ﾘﾈｰﾑ先DIR設定(&D)...");
    FILEITEM->add(2, "-");
    FILEITEM->add(3, "ﾌｧｲﾙ削除(&K)...");
    FILEITEM->add(4, "ﾌｧｲﾙ操作(&F)...");
    FILEITEM->add(5, "-");
    FILEITEM->add(6, "終了(&X)");
    HELPITEM = addMenu("HELP", "ﾍﾙﾌﾟ(&H)", "HELPITEM");
    // This menu starts at 1, not 0, to match ManualItem = 1 and VersionItem = 3 in the HelpItem
    // enum.
    HELPITEM->add(1, "ﾏﾆｭｱﾙ(&M)...");
    HELPITEM->add(2, "-");
    HELPITEM->add(3, "ﾊﾞｰｼﾞｮﾝ情報(&V)...");
    // clang-format on
}
