#pragma once

#include <QString>
#include <functional>

namespace ui {

enum class MsgStyle { OkOnly, OkExclamation };

// A modal message box; without a title it shows the application's title.
void MsgBox(const QString &text, MsgStyle style = MsgStyle::OkOnly, const QString &title = {});

inline const QString ApplicationTitle = QStringLiteral("TAMUNE");

// How wide a window must be for the window manager to show title whole in its title bar: the
// title in the program's font made bold, and the bar's icon and buttons beside it.
int titleBarWidth(const QString &title);

// The warning of a run that ended early: OK with the exclamation icon, titled "警告" unless told.
inline void Warn(const QString &text, const QString &title = QStringLiteral("警告")) {
    MsgBox(text, MsgStyle::OkExclamation, title);
}

// Runs a command whose memory grows with what the user chose. When memory runs out, what the
// command had built inside is given back and it ends with the system's text and its own line,
// as Warn; false then.
bool withinMemory(const std::function<void()> &command, const QString &abandoned);

// While a hook is set, message boxes go to it instead of the screen, with the title resolved,
// and count as answered when it returns. Tests set one.
using MsgBoxHook = std::function<void(const QString &text, MsgStyle style, const QString &title)>;
void setMsgBoxHook(MsgBoxHook hook);

} // namespace ui
