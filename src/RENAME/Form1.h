#pragma once

#include "common/renamelist.h"
#include "ui/window.h"

class COPYMODE;

// The main window: browsing lists, the rename list and its settings, menus and toolbar.
class Form1 : public ui::Window {
    Q_OBJECT
public:
    Form1();

    // The controls by where they stand; each picture button is a pair of pictures, its
    // released look (1) and its pressed look (2).
    ui::ToolbarStrip *Picture1;         // the toolbar along the top
    ui::Picture *RFILE1, *RFILE2;       // opens the file operations window
    ui::Picture *RCLR1, *RCLR2;         // empties the rename list
    ui::Picture *RKILL1, *RKILL2;       // deletes the selected files of File1
    ui::Picture *RGO1, *RGO2;           // starts the rename run
    ui::Picture *RMIRUFON1, *RMIRUFON2; // opens the version window
    ui::Picture *RHELP1, *RHELP2;       // opens the manual
    ui::Picture *RDOOR1, *RDOOR2;       // ends the program

    ui::Frame *Frame1;     // "既存のファイル": where the files to rename are chosen
    ui::Label *Label2;     // "DIR:", naming Drive1
    ui::DriveList *Drive1; // the drive of Dir1
    ui::DirList *Dir1;     // the directory of the files; every file of List3 lies in it
    ui::Label *Label1;     // "FILENAME:", naming File1
    ui::FileList *File1;   // the files of Dir1; "＞" adds the selected ones to List3

    ui::Picture *mirufonr;       // the mascot, as it first looks
    ui::Picture *mirufon;        // the mascot turned round, while pressed
    ui::CommandButton *Command3; // the rename run (hidden: RGO1 starts it)
    ui::Label *Label3;           // " 追加", naming Command1
    ui::CommandButton *Command1; // "＞": adds the selected files of File1 to List3
    ui::Label *Label4;           // " 取消", naming Command2
    ui::CommandButton *Command2; // "＜": takes the selected rows off List3

    ui::Frame *Frame3;           // "新しいファイル名の作成": how the new names are made
    ui::Label *Label7;           // "リネーム先：", naming Label8
    ui::Label *Label8;           // the destination shown: RENAMEDIR, or Dir1's path when it is ""
    ui::CommandButton *Command4; // "DIR設定": opens the destination dialog
    ui::Label *Label9;           // "(固定部分)", naming Text2
    ui::TextBox *Text2;          // the fixed part of the new names
    ui::Label *Label6;           // "(数字部分)", naming Combo1
    ui::DropDownList *Combo1;    // the width of the number: "1", "01" or "001"
    ui::CheckBox *Check1;        // "拡張子は変えない。": each file keeps its own extension
    ui::CheckBox *Check2;        // "元のファイルを残す。": the run copies

    ui::Frame *Frame2;     // "リネームするファイル": the rename list
    ui::Label *Label5;     // "リネーム前   >  リネーム後", heading List3
    ui::ListView *List3;   // the rename list: one row per file, old name and new name, in run order
    RenameList *List3Rows; // List3's rows, made when shown from the files' names and the settings

    ui::Label *UNDERBAR; // the hint line along the bottom: the picture button under the mouse

    ui::MenuArray *FILEITEM; // the file menu "FILE(&F)"
    ui::MenuArray *HELPITEM; // the help menu "ﾍﾙﾌﾟ(&H)"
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
