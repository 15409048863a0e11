#include "common/renamerows.h"

#include "common/fs.h"
#include "common/names.h"
#include "common/text.h"

namespace {
constexpr int NameField = 12;
const QString Separator = QStringLiteral("    >");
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
    return RowBuilder(rule).newName(oldName, i);
}

RowBuilder::RowBuilder(const NameRule &rule)
    : m_rule(rule), m_fixed(FIXEDPART(rule.fixedText)),
      m_textExtension(rule.keepExtension ? QString() : NEWEXT(QString(), rule)) {}

QString RowBuilder::newName(const QString &oldName, int i) const {
    return m_fixed + NUMBERPART(i, m_rule.width) +
           (m_rule.keepExtension ? NEWEXT(oldName, m_rule) : m_textExtension);
}

QString makeRow(const QString &shownOldName, const QString &newName) {
    return text::fitted(shownOldName, NameField) + Separator + newName;
}

QString newNameOfRow(const QString &row) {
    const QString whole = text::fitted(row, NameField + 5 + NameField);
    return whole.mid(text::unitsOfFirst(whole, NameField + 5));
}

QString shownRow(const QString &row) {
    const qsizetype at = text::unitsOfFirst(row, NameField + 5);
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
        if ((leavesDirectory || needCopy) && FILEEXIST(row.newPath) == 1)
            return RowCheck::SameName;
    }
    return RowCheck::Ok;
}
