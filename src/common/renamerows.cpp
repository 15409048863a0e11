#include "common/renamerows.h"

#include "common/fs.h"
#include "common/names.h"
#include "common/text.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <optional>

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
      m_textExtension(rule.keepExtension ? QString() : NEWEXT(QString(), rule)),
      m_digits(rule.width == QLatin1String("001")  ? 3
               : rule.width == QLatin1String("01") ? 2
                                                   : 1) {}

// FIXEDPART, NUMBERPART and NEWEXT in one string, as a run makes thousands of them: the number
// and an old name's extension are written straight into it.
QString RowBuilder::newName(const QString &oldName, int i) const {
    char digits[12];
    const auto made = std::to_chars(std::begin(digits), std::end(digits), i + 1);
    const qsizetype count = made.ptr - digits;
    const qsizetype zeros = std::max<qsizetype>(0, m_digits - count);
    QString escapedExtension;
    QStringView extension = m_textExtension;
    if (m_rule.keepExtension) {
        const qsizetype dot = oldName.indexOf(QLatin1Char('.'));
        if (dot >= 0 && text::hasEscapedBytes(oldName)) {
            escapedExtension = NEWEXT(oldName, m_rule);
            extension = escapedExtension;
        } else if (dot >= 0) {
            // GETEXT of a name without escaped bytes: its first 3 characters after the first
            // dot, without the blanks after them; with its dot.
            const QStringView after = QStringView(oldName).mid(dot + 1);
            qsizetype units = text::unitsOfFirst(after, 3);
            while (units > 0 && after[units - 1] == QLatin1Char(' '))
                --units;
            extension = units > 0 ? QStringView(oldName).mid(dot, 1 + units) : QStringView();
        }
    }
    QString name;
    name.reserve(m_fixed.size() + zeros + count + extension.size());
    name += m_fixed;
    for (qsizetype k = 0; k < zeros; ++k)
        name += QLatin1Char('0');
    name += QLatin1StringView(digits, count);
    name += extension;
    return name;
}

QString makeRow(const QString &shownOldName, const QString &newName) {
    return text::fitted(shownOldName, NameField) + Separator + newName;
}

QString newNameOfRow(const QString &row) {
    const QString whole = text::fitted(row, NameField + 5 + NameField);
    return whole.mid(text::unitsOfFirst(whole, NameField + 5));
}

QString newNameForRun(const QString &newName) {
    QString name = newName;
    name.truncate(text::unitsOfFirst(name, NameField));
    text::chopTrailingBlanks(name);
    return name;
}

QString shownRow(const QString &row) {
    const qsizetype at = text::unitsOfFirst(row, NameField + 5);
    return row.left(at) + fs::displayName(row.mid(at));
}

RowCheck checkRows(const QString &destination, const std::vector<run::Row> &rows,
                   bool leavesDirectory, bool needCopy, bool windowsNames) {
    const bool wildDestination = destination.contains(u'*') || destination.contains(u'?');
    // The targets are looked for in the destination opened once, and not at all where it holds
    // nothing; by their paths where it cannot be opened.
    const bool looks = leavesDirectory || needCopy;
    std::optional<fs::Directory> there;
    bool empty = false;
    if (looks) {
        try {
            there.emplace(destination);
            empty = there->holdsNothing();
        } catch (const fs::Error &) {
        }
    }
    for (const run::Row &row : rows) {
        const QString &name = row.to;
        // A separator in the name would put the file somewhere else.
        if (wildDestination || name.contains(u'*') || name.contains(u'?') || name.contains(u'/') ||
            name.contains(u'\\'))
            return RowCheck::InvalidName;
        // The file would get another name than the one shown, or none.
        if (ENDSINDOTORBLANK(name) == 1 || (windowsNames && WINDOWSREFUSES(name) == 1))
            return RowCheck::InvalidName;
        if (NAMETOOLONG(name) == 1)
            return RowCheck::InvalidName;
        if (looks && !empty &&
            (there ? fs::isNotDir(*there, name) : FILEEXIST(fs::joinPath(destination, name)) == 1))
            return RowCheck::SameName;
    }
    return RowCheck::Ok;
}
