#pragma once

// The rename list's rows and the new-name rule, as plain functions of their inputs.

#include <QString>
#include <QStringList>
#include <vector>

#include "common/run.h"

// What the new names are made of: Text2, the chosen width of Combo1 and Check1.
struct NameRule {
    QString fixedText;                    // Text2
    QString width = QStringLiteral("01"); // "1", "01" or "001"
    bool keepExtension = true;            // Check1
    bool operator==(const NameRule &) const = default;
};

// The text up to, not including, the first "."; the whole text when it has none.
QString FIXEDPART(const QString &text);
// The number i + 1, zero-padded to the width.
QString NUMBERPART(int i, const QString &width);
// "." and the extension, from the old name when it is kept, else from the fixed text; or "".
QString NEWEXT(const QString &oldName, const NameRule &rule);

QString newName(const QString &oldName, int i, const NameRule &rule);

// A row: the old name as shown, cut or padded to 12 characters, "    >", and the new name.
// Every character counts as one, whatever its width.
QString makeRow(const QString &shownOldName, const QString &newName);
// The new name as a run reads it back: the row brought to 29 characters, its last 12.
QString newNameOfRow(const QString &row);
// The name a run gives the file of a row whose new name this is: what newNameOfRow() reads
// back, without the blanks after it. Made from the new name alone; the same string when it
// has nothing to lose.
QString newNameForRun(const QString &newName);
// A row as the list shows it: the new name keeps the bytes of an old extension that is not
// UTF-8, and is shown as the file lists show names.
QString shownRow(const QString &row);

// The new names of one setting, for many rows: what every row shares is made once.
class RowBuilder {
public:
    explicit RowBuilder(const NameRule &rule);
    const NameRule &rule() const { return m_rule; }
    QString newName(const QString &oldName, int i) const;

private:
    NameRule m_rule;
    QString m_fixed;
    QString m_textExtension; // the extension part when it comes from the fixed text
    int m_digits;            // the fewest digits of the number
};

// What the checks before a run found.
enum class RowCheck { Ok, InvalidName, SameName };

// The checks before any file is touched, in their order for each row's new name (its to):
// wildcards in the new path or a path separator in the name, a name ending in a dot or a blank,
// the characters Windows refuses where the destination volume is formatted for it
// (windowsNames), the 8.3 length, then an existing target in destination when the file leaves
// its directory or is copied.
RowCheck checkRows(const QString &destination, const std::vector<run::Row> &rows,
                   bool leavesDirectory, bool needCopy, bool windowsNames);
