/*
 * Lets the user type or browse to a destination and returns it to the caller of ask. Browsing
 * fills the text box through showPath; OK emits accepted before the dialog unloads, and ask is
 * left with no value if that signal never came.
 */
#include "DIRSET/DIRSET.h"

#include "common/fs.h"

void DIRSET::connectEvents() {
    connect(Command1, &QPushButton::clicked, this, &DIRSET::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, [this] { ui::unload(*this); });
    connect(Command3, &QPushButton::clicked, this, [this] { Text1->setText(SameAsOriginals); });
    connect(Dir1, &ui::DirList::changed, this, &DIRSET::Dir1_Change);
    connect(Drive1, &ui::DriveList::changed, this, &DIRSET::Drive1_Change);
}

std::optional<QString> DIRSET::ask(const QString &shown) {
    DIRSET &dialog = ui::window<DIRSET>();
    dialog.showPath(shown);
    std::optional<QString> destination;
    QObject listening; // the connection ends with this call
    connect(&dialog, &DIRSET::accepted, &listening,
            [&destination](const QString &chosen) { destination = chosen; });
    dialog.showModal();
    return destination;
}

void DIRSET::showPath(const QString &path) {
    Text1->setText(fs::displayPath(path));
    m_path = path;
    // Read back from the box, so that OK compares with what it really holds.
    m_shown = Text1->text();
}

void DIRSET::Command1_Click() {
    const QString text = Text1->text();
    // Unchanged text gives the real path in m_path, edited text is taken as typed.
    emit accepted(text == SameAsOriginals ? QString() : text == m_shown ? m_path : text);
    ui::unload(*this);
}

void DIRSET::Dir1_Change() {
    showPath(Dir1->path());
    ui::followDir(Dir1, Drive1, File1);
}

void DIRSET::Drive1_Change() {
    ui::followDrive(Drive1, Dir1);
}
