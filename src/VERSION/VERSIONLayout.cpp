// The version window as it is created: one row per control, in stored order.
// Geometry is Left, Top, Width, Height in twips; the line by its two end points.

#include "VERSION/VERSION.h"

using namespace ui;
using namespace ui::colour;

VERSION::VERSION()
    : Window({.caption = QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報"),
              .border = Border::FixedSingle,
              .controlBox = true,
              .stored = {2070, 1980, 4620, 3150},
              .back = White}) {
    setObjectName(QStringLiteral("VERSION"));
}

void VERSION::createControls() {
    QWidget *form = client();
    // clang-format off
    Command1 = place<CommandButton>(form, "Command1", {3660, 780, 735, 375},   {.caption = "OK", .keyboard = true, .tab = 4});
    Label6   = place<Label>        (form, "Label6",   {1320, 1260, 1995, 375}, {.caption = "ﾌﾘｰｿﾌﾄｳｪｱ", .transparent = true, .tab = 6});
    Label5   = place<Label>        (form, "Label5",   {2220, 2280, 2295, 315}, {.caption = "(mirufon-team)", .transparent = true, .tab = 5});
    Label4   = place<Label>        (form, "Label4",   {1140, 2640, 2475, 375}, {.caption = "All rights reserved.", .transparent = true, .tab = 3});
    Label3   = place<Label>        (form, "Label3",   {1140, 1860, 2355, 315}, {.caption = "(C) ミルフォン開発チーム", .transparent = true, .tab = 2});
    Line1    = placeLine           (form, "Line1",    360, 1680, 4380, 1680);
    Label2   = place<Label>        (form, "Label2",   {1320, 780, 1815, 375},  {.caption = "Version " MIRUFON_VERSION, .transparent = true, .tab = 1});
    Label1   = place<Label>        (form, "Label1",   {1260, 240, 2955, 375},  {.caption = "ミルフォン", .transparent = true, .tab = 0});
    Image1   = place<Picture>      (form, "Image1",   {360, 240, 480, 480},    {.picture = "app.xpm"});
    // clang-format on
}
