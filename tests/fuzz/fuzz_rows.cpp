// The new-name rule and the rename rows: each part of a new name as the rule says, the rows'
// fixed fields, the read-back of a new name from its row (for a new name of up to 12 characters
// exactly that name, padded), the list's rows made when asked for equal to rows made anew, and
// the checks before a run agreeing with the name routines.
//
// Input: one byte for width and Check1, two for the row position, then NUL-separated: Text2,
// the file's real name, the name as shown, another new name.

#include "common/fs.h"
#include "common/names.h"
#include "common/renamelist.h"
#include "common/renamerows.h"
#include "common/text.h"
#include "fuzz.h"

namespace {

const QString Separator = QStringLiteral("    >");

bool allDigits(const QString &s) {
    return !s.isEmpty() && std::all_of(s.begin(), s.end(), [](QChar c) {
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    });
}

void checkParts(const NameRule &rule, const QString &oldName, int i) {
    const QString fixed = FIXEDPART(rule.fixedText);
    FUZZ_CHECK(!fixed.contains(QLatin1Char('.')));
    FUZZ_CHECK(rule.fixedText.startsWith(fixed));
    FUZZ_CHECK((fixed == rule.fixedText) == !rule.fixedText.contains(QLatin1Char('.')));

    const QString number = NUMBERPART(i, rule.width);
    FUZZ_CHECK(allDigits(number));
    bool ok = false;
    FUZZ_CHECK(number.toLongLong(&ok) == i + 1LL && ok);
    FUZZ_CHECK(number.size() == std::max(rule.width.size(), QString::number(i + 1).size()));

    const QString ext = NEWEXT(oldName, rule);
    const QString from = rule.keepExtension ? oldName : rule.fixedText;
    const bool has =
        rule.keepExtension ? !GETEXT(oldName).isEmpty() : rule.fixedText.contains(QLatin1Char('.'));
    FUZZ_CHECK(ext == (has ? QLatin1Char('.') + GETEXT(from) : QString()));

    const QString made = newName(oldName, i, rule);
    FUZZ_CHECK(made == fixed + number + ext);
    FUZZ_CHECK(RowBuilder(rule).newName(oldName, i) == made);
}

void checkRow(const QString &shown, const QString &name) {
    const QString row = makeRow(shown, name);
    const QString field = fuzz::fitted(shown, 12);
    FUZZ_CHECK(row == field + Separator + name);
    // What a run reads back: the new name's first 12 characters, padded to 12.
    const QString back = newNameOfRow(row);
    FUZZ_CHECK(back == fuzz::fitted(name, 12));
    QString taken = back;
    text::chopTrailingBlanks(taken);
    FUZZ_CHECK(newNameForRun(name) == taken);
    if (fuzz::characters(name).size() <= 12)
        FUZZ_CHECK(back.left(name.size()) == name && back.mid(name.size()).trimmed().isEmpty());
}

// The list's rows, added under another rule and told of this one, as "＞" would make them at
// their positions, and shown as the list shows rows.
void checkOnDemand(const NameRule &rule, const QString &oldName, int rows) {
    RenameList list;
    list.setRule({QStringLiteral("X.Y"), QStringLiteral("1"), !rule.keepExtension});
    list.append(std::vector<QString>(size_t(rows), oldName));
    list.setRule(rule);
    for (int k = 0; k < rows; ++k) {
        const QString row = makeRow(fs::displayName(oldName), newName(oldName, k, rule));
        FUZZ_CHECK(list.text(k) == row);
        FUZZ_CHECK(list.data(list.index(k), Qt::DisplayRole).toString() == shownRow(row));
    }
}

void checkChecks(const QString &padded) {
    const QString dir = QStringLiteral("/nonexistent-mirufon-fuzz");
    QString name = padded;
    text::chopTrailingBlanks(name);
    const bool invalid = name.contains(u'*') || name.contains(u'?') || name.contains(u'/') ||
                         name.contains(u'\\') || NAMETOOLONG(name) == 1 ||
                         ENDSINDOTORBLANK(name) == 1;
    FUZZ_CHECK(checkRows(dir, {{QString(), name}}, true, false, false) ==
               (invalid ? RowCheck::InvalidName : RowCheck::Ok));
    FUZZ_CHECK(checkRows(dir, {{QString(), name}}, true, false, true) ==
               (invalid || WINDOWSREFUSES(name) == 1 ? RowCheck::InvalidName : RowCheck::Ok));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 3)
        return 0;
    static const QString widths[] = {QStringLiteral("1"), QStringLiteral("01"),
                                     QStringLiteral("001")};
    NameRule rule;
    rule.width = widths[data[0] % 3];
    rule.keepExtension = data[0] & 4;
    const int i = data[1] | data[2] << 8 | (data[0] & 8 ? 0x7ffe0000 : 0);
    const QList<QByteArray> parts = fuzz::parts(fuzz::bytes(data + 3, size - 3), 4);
    rule.fixedText = fs::decodeName(parts[0]);
    const QString oldName = fs::decodeName(parts[1]);
    const QString shown = fs::displayName(fs::decodeName(parts[2]));
    const QString other = fs::decodeName(parts[3]);

    checkParts(rule, oldName, i);
    const QString made = newName(oldName, i, rule);
    checkRow(shown, made);
    checkRow(shown, other);
    checkRow(fs::decodeName(parts[2]), other);
    checkOnDemand(rule, oldName, 1 + data[1] % 12);
    checkChecks(newNameOfRow(makeRow(shown, made)));
    return 0;
}
