#pragma once

#include "common/renamerows.h"
#include "ui/window.h"

class COPYMODE;

// The main window: browsing lists, the rename list and its settings, menus and toolbar.
class Form1 : public ui::Window {
    Q_OBJECT
public:
    Form1();

    ui::ToolbarStrip *Picture1;
    ui::Picture *RGO2, *RGO1, *RMIRUFON2, *RMIRUFON1, *RDOOR1, *RDOOR2, *RCLR1, *RCLR2;
    ui::Picture *RFILE2, *RFILE1, *RKILL1, *RKILL2, *RHELP2, *RHELP1;
    ui::Frame *Frame3;
    ui::CommandButton *Command4;
    ui::CheckBox *Check2, *Check1;
    ui::DropDownList *Combo1;
    ui::TextBox *Text2;
    ui::Label *Label7, *Label8, *Label6, *Label9;
    ui::CommandButton *Command3, *Command2, *Command1;
    ui::Frame *Frame2;
    ui::ListBox *List3;
    ui::Label *Label5;
    ui::Frame *Frame1;
    ui::FileList *File1;
    ui::DirList *Dir1;
    ui::DriveList *Drive1;
    ui::Label *Label2, *Label1;
    ui::Picture *mirufonr;
    ui::Label *UNDERBAR;
    ui::Picture *mirufon;
    ui::Label *Label4, *Label3;

    ui::MenuArray *FILEITEM;
    ui::MenuArray *HELPITEM;
    // The items of FILEITEM and HELPITEM by index; the indexes left out are separators.
    enum FileItem {
        ClearListItem = 0,
        RenameDirItem = 1,
        DeleteItem = 3,
        FileOperationsItem = 4,
        ExitItem = 6
    };
    enum HelpItem { ManualItem = 1, VersionItem = 3 };

    void FILEITEM_Click(int Index);
    void HELPITEM_Click(int Index);
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Text2_Change();
    void Dir1_Change();
    void Drive1_Change();
    void File1_DblClick();
    void List3_DblClick();
    void showManual();

    // The real name of row i's file, and its new name as the row shows it, padded to 12.
    QString OLDNAMEOF(int i) const;
    QString NEWNAMEOF(int i) const;
    // 1 when the run must copy: the destination lies on another drive or originals are kept.
    int NEEDCOPY(const QString &destination) const;

protected:
    NameRule currentRule() const;
    // The file operations window, and what it hands back to this one.
    COPYMODE &fileOperations();
    void backFromFileOperations();
    void rereadFiles();
    void createControls() override;
    void connectEvents() override;
    void Form_Load() override;
    void Form_Unload() override;
};

// Shows the rename destination in the main window's Label8.
void SHOWRENAMEDIR();
