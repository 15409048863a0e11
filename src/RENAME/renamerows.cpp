#include "RENAME/renamerows.h"

#include "common/names.h"

namespace {
constexpr int NameField = 12;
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

QString NUMBERPART(int i, const QString &width) {
    int n = i + 1;
    QString digits = QString::number(n);
    if (width == QLatin1String("01") && n < 10)
        return QLatin1Char('0') + digits;
    if (width == QLatin1String("001") && n < 100)
        return (n < 10 ? QStringLiteral("00") : QStringLiteral("0")) + digits;
    return digits;
}

QString NEWEXT(const QString &oldName, const NameRule &rule) {
    QString ext = GETEXT(rule.keepExtension ? oldName : rule.fixedText);
    if (rule.keepExtension ? ext.isEmpty() : !rule.fixedText.contains(QLatin1Char('.')))
        return {};
    return QLatin1Char('.') + ext;
}

QString newName(const QString &oldName, int i, const NameRule &rule) {
    return FIXEDPART(rule.fixedText) + NUMBERPART(i, rule.width) + NEWEXT(oldName, rule);
}

QString makeRow(const QString &shownOldName, const QString &newName) {
    return fit(shownOldName, NameField) + Separator + newName;
}

QString nameFieldOfRow(const QString &row) {
    return fit(row, NameField);
}

QString newNameOfRow(const QString &row) {
    QString whole = fit(row, NameField + 5 + NameField);
    return whole.mid(charsToUnits(whole, NameField + 5));
}

QStringList makeRows(const QStringList &shownOldNames, const QStringList &oldNames, int first,
                     const NameRule &rule) {
    QStringList rows;
    rows.reserve(oldNames.size());
    for (qsizetype k = 0; k < oldNames.size(); ++k)
        rows.append(makeRow(shownOldNames[k], newName(oldNames[k], first + int(k), rule)));
    return rows;
}

RowCheck checkRows(const std::vector<PlannedRow> &rows, bool leavesDirectory, bool needCopy) {
    for (const PlannedRow &row : rows) {
        // A separator in the name would put the file somewhere else.
        if (row.newPath.contains(u'*') || row.newPath.contains(u'?') ||
            row.newName.contains(u'/') || row.newName.contains(u'\\'))
            return RowCheck::InvalidName;
        if (NAMETOOLONG(row.newName) == 1)
            return RowCheck::InvalidName;
        if ((leavesDirectory || needCopy) && FILEEXIST(row.newPath) == 1)
            return RowCheck::SameName;
    }
    return RowCheck::Ok;
}
