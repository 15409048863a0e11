#pragma once

#include <optional>

#include "ui/window.h"

// The rename destination dialog.
class DIRSET : public ui::Window {
    Q_OBJECT
public:
    DIRSET();

    ui::Label *Label1;           // the prompt
    ui::Label *Label3;           // "DIR:", naming Text1
    ui::TextBox *Text1;          // the destination being chosen, typed or browsed
    ui::CommandButton *Command3; // "元FILEと同一DIR": back to the files' own directory
    ui::CommandButton *Command1; // "OK": the destination is what Text1 holds
    ui::CommandButton *Command2; // "CANCEL": nothing changes
    ui::Frame *Frame1;           // "参照：": browsing for the destination
    ui::DriveList *Drive1;       // the drive of Dir1
    ui::DirList *Dir1;           // the directory browsed; opening one puts its path in Text1
    ui::FileList *File1;         // the files of Dir1, shown only (disabled)

    // Stands in the text box for the files' own directory.
    static inline const QString SameAsOriginals = QStringLiteral("元FILEと同一のディレクトリ");

    // Opens the dialog on shown, the destination as the main window shows it, and returns once
    // it is gone: with the destination accepted by "OK" ("" for the files' own directory), or
    // with nothing.
    static std::optional<QString> ask(const QString &shown);

    void Command1_Click();
    void Dir1_Change();
    void Drive1_Change();

signals:
    // "OK": the destination, as the text box holds it.
    void accepted(const QString &destination);

protected:
    void createControls() override;
    void connectEvents() override;

private:
    // A path shown in Text1 as the lists show names (decoded, control characters as their
    // pictures, which the box could not hold); it stays the destination, by its real name, for
    // as long as the box shows it unchanged.
    void showPath(const QString &path);
    QString m_path;
    QString m_shown;
};
