#pragma once

#include <vector>

#include "ui/window.h"

// The delete confirmation dialog.
class KILLFILE : public ui::Window {
    Q_OBJECT
public:
    KILLFILE();

    ui::Label *COMMENT1;         // the question
    ui::ListBox *List1;          // the files to delete, by full path; each row's value is the name
    ui::CommandButton *Command2; // "すべて削除": deletes every file of List1
    ui::CommandButton *Command1; // "キャンセル": deletes nothing

    // Opens the dialog on the selected files of files, which lists dir, and returns once it is
    // gone. The lists in reread are read again then, whatever happened.
    static void ask(const QString &dir, const ui::FileList &files,
                    std::vector<ui::FileList *> reread);

    void Command2_Click();

protected:
    void createControls() override;
    void connectEvents() override;
    void Form_Unload() override;
    // No control menu: only its two buttons close it.
    void closeRequested() override {}

private:
    // The directory of the files listed, as their list read it; null when nothing was asked.
    QString m_dir;
    fs::Identity m_listed;
    std::vector<ui::FileList *> m_reread;
};
