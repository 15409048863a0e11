/*
 * Builds the rows of the rename list and the new names in them from a NameRule, and checks the
 * planned names before a run. A new name is the fixed part, the row's number and an extension, so
 * "photo.*" with width "01" turns a first file a.txt into photo01.txt when extensions are kept. A
 * row is plain text in columns, and the code that reads one finds the new name by its position
 * alone.
 */
#include "RENAME/renamerows.h"

#include "common/fs.h"
#include "common/names.h"

namespace {
constexpr int NameField = 12;
// Five characters long. That 5 is written out in newNameOfRow and shownRow, so a change of length
// has to be made there too.
const QString Separator = QStringLiteral("    >");

// Counting in characters, a surrogate pair being one.
qsizetype charsToUnits(const QString &s, int chars) {
    qsizetype i = 0;
    for (int n = 0; n < chars && i < s.size(); ++n)
        i += (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) ? 2 : 1;
    return i;
}

int charCount(const QString &s) {
    int n = 0;
    for (qsizetype i = 0; i < s.size(); ++n)
        i += (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) ? 2 : 1;
    return n;
}

// Cut or padded with spaces to exactly n characters.
QString fit(const QString &s, int n) {
    qsizetype units = charsToUnits(s, n);
    QString field = s.left(units);
    return field + QString(n - charCount(field), QLatin1Char(' '));
}
} // namespace

QString FIXEDPART(const QString &text) {
    qsizetype dot = text.indexOf(QLatin1Char('.'));
    return dot < 0 ? text : text.left(dot);
}

// i counts from 0: row 0 with width "001" gives "001", row 99 gives "100". A number wider than the
// width is never cut, so row 100 with "01" gives "101".
QString NUMBERPART(int i, const QString &width) {
    int n = i + 1;
    QString digits = QString::number(n);
    if (width == QLatin1String("01") && n < 10)
        return QLatin1Char('0') + digits;
    if (width == QLatin1String("001") && n < 100)
        return (n < 10 ? QStringLiteral("00") : QStringLiteral("0")) + digits;
    return digits;
}

// A kept extension that is empty brings no dot with it, but typed text containing a dot always
// yields at least the dot.
QString NEWEXT(const QString &oldName, const NameRule &rule) {
    QString ext = GETEXT(rule.keepExtension ? oldName : rule.fixedText);
    if (rule.keepExtension ? ext.isEmpty() : !rule.fixedText.contains(QLatin1Char('.')))
        return {};
    return QLatin1Char('.') + ext;
}

QString newName(const QString &oldName, int i, const NameRule &rule) {
    return RowBuilder(rule).newName(oldName, i);
}

// A typed extension is the same for every row and is made once here; NEWEXT ignores the empty old
// name in that case.
RowBuilder::RowBuilder(const NameRule &rule)
    : m_rule(rule), m_fixed(FIXEDPART(rule.fixedText)),
      m_textExtension(rule.keepExtension ? QString() : NEWEXT(QString(), rule)) {}

QString RowBuilder::newName(const QString &oldName, int i) const {
    return m_fixed + NUMBERPART(i, m_rule.width) +
           (m_rule.keepExtension ? NEWEXT(oldName, m_rule) : m_textExtension);
}

// One allocation for the row where possible: a keystroke rebuilds every row.
QString RowBuilder::rebuilt(const QString &oldRow, const QString &oldName, int i) const {
    QStringView field = QStringView(oldRow).left(charsToUnits(oldRow, NameField));
    QString number = NUMBERPART(i, m_rule.width);
    QString extension = m_rule.keepExtension ? GETEXT(oldName) : QString();
    QString row;
    // The 4 allows for a dot and three letters; a longer extension only costs another allocation.
    row.reserve(field.size() + Separator.size() + m_fixed.size() + number.size() + 4);
    row += field;
    row += Separator;
    row += m_fixed;
    row += number;
    // Has to give what NEWEXT gives, or a rebuilt row would differ from newName().
    if (m_rule.keepExtension) {
        if (!extension.isEmpty())
            row += u'.';
        row += extension;
    } else {
        row += m_textExtension;
    }
    return row;
}

QString makeRow(const QString &shownOldName, const QString &newName) {
    return fit(shownOldName, NameField) + Separator + newName;
}

QString newNameOfRow(const QString &row) {
    QString whole = fit(row, NameField + 5 + NameField);
    return whole.mid(charsToUnits(whole, NameField + 5));
}

QString shownRow(const QString &row) {
    const qsizetype at = charsToUnits(row, NameField + 5);
    return row.left(at) + fs::displayName(row.mid(at));
}

RowCheck checkRows(const std::vector<PlannedRow> &rows, bool leavesDirectory, bool needCopy,
                   bool windowsNames) {
    for (const PlannedRow &row : rows) {
        // A separator in the name would put the file somewhere else.
        if (row.newPath.contains(u'*') || row.newPath.contains(u'?') ||
            row.newName.contains(u'/') || row.newName.contains(u'\\'))
            return RowCheck::InvalidName;
        // The file would get another name than the one shown, or none.
        if (ENDSINDOTORBLANK(row.newName) == 1 ||
            (windowsNames && WINDOWSREFUSES(row.newName) == 1))
            return RowCheck::InvalidName;
        if (NAMETOOLONG(row.newName) == 1)
            return RowCheck::InvalidName;
        // A plain rename within the directory skips this test, so a name already taken there does
        // not give SameName.
        if ((leavesDirectory || needCopy) && FILEEXIST(row.newPath) == 1)
            return RowCheck::SameName;
    }
    return RowCheck::Ok;
}
