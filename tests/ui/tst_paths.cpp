// Paths too long for the control that shows them: shortened in the middle with the file's own
// name and the start of the path kept, the whole path in the tooltip and the accessible name;
// and the control characters of names drawn with glyphs of their own.

#include <QAccessible>
#include <QTextLayout>
#include <QToolTip>
#include <QtTest>

#include "COPYMODE/COPYMODE.h"
#include "DIRSET/DIRSET.h"
#include "DOUMEI/DOUMEI.h"
#include "KILLFILE/KILLFILE.h"
#include "NOWDOING/NOWDOING.h"
#include "RENAME/Form1.h"
#include "VERSION/VERSION.h"
#include "common/shared.h"

namespace {
const QString Ellipsis = QStringLiteral("…");
// The labels that show a path, by window and label.
const QStringList PathLabels = {"DOUMEI Label", "NOWDOING Label1", "NOWDOING Label2",
                                "COPYMODE NDIRLABEL", "Form1 Label8"};
// Deeper than any of the controls is wide, in whatever font.
const QString Deep = QStringLiteral("/tmp/mirufon-work.Xy12Ab/a_rather_long_directory_name/"
                                    "another_quite_long_directory_name");

bool wellFormed(const QString &s) {
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i].isHighSurrogate() && (i + 1 == s.size() || !s[i + 1].isLowSurrogate()))
            return false;
        if (s[i].isLowSurrogate() && (i == 0 || !s[i - 1].isHighSurrogate()))
            return false;
    }
    return true;
}

QString accessibleName(QWidget *w) {
    return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name);
}

// The tooltip that a pause of the pointer at pos of w shows; empty when none.
QString tooltipAt(QWidget *w, QPoint pos) {
    QToolTip::hideText();
    if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }))
        return QStringLiteral("(a tooltip that does not go)");
    QHelpEvent help(QEvent::ToolTip, pos, w->mapToGlobal(pos));
    QApplication::sendEvent(w, &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

QList<ui::Window *> everyWindow() {
    return {&ui::window<Form1>(),    &ui::window<COPYMODE>(), &ui::window<DIRSET>(),
            &ui::window<NOWDOING>(), &ui::window<KILLFILE>(), &ui::window<DOUMEI>(),
            &ui::window<VERSION>()};
}

ui::Label *pathLabel(const QString &name) {
    if (name == "DOUMEI Label")
        return ui::window<DOUMEI>().Label;
    if (name == "NOWDOING Label1")
        return ui::window<NOWDOING>().Label1;
    if (name == "NOWDOING Label2")
        return ui::window<NOWDOING>().Label2;
    if (name == "COPYMODE NDIRLABEL")
        return ui::window<COPYMODE>().NDIRLABEL;
    return ui::window<Form1>().Label8;
}
} // namespace

class TestPaths : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        ui::initLook();
        KILLSOURCE = 3; // KILLFILE lists no caller's files: the tests fill it
    }

    void elidedInTheMiddle_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::newRow("fits") << "/tmp/a/DSC0001.JPG" << 400 << "/tmp/a/DSC0001.JPG"
                              << "/tmp/a/DSC0001.JPG";
        QTest::newRow("a photo in a deep directory")
            << Deep + "/DSC0001.JPG" << 330 << "/tmp/mirufon"
            << "_name/DSC0001.JPG";
        QTest::newRow("narrower") << Deep + "/DSC0001.JPG" << 150 << "/tmp"
                                  << "/DSC0001.JPG";
        QTest::newRow("Japanese directories")
            << "/home/太郎/写真/2026年の夏休みの旅行/山と湖と高原の写真/IMG_0001.JPG" << 200
            << "/home/"
            << "/IMG_0001.JPG";
        QTest::newRow("a directory, its last part kept") << Deep + "/destination" << 180 << "/tmp/"
                                                         << "/destination";
        QTest::newRow("a name too wide on its own")
            << "/tmp/" + QString("a_file_name_").repeated(12) + "end.txt" << 200 << "…/a_file"
            << "end.txt";
        QTest::newRow("a name without a directory")
            << QString("a_file_name_").repeated(12) + "end.txt" << 150 << "a_file"
            << "end.txt";
        QTest::newRow("control pictures")
            << fs::displayPath(Deep + "/tab\there/new\nline.txt") << 200 << "/tmp/"
            << "/new␊line.txt";
        QTest::newRow("characters outside the BMP")
            << "/tmp/" + QString("😀").repeated(60) + "/photo.jpg" << 120 << "/tmp/"
            << "/photo.jpg";
        QTest::newRow("hardly any room") << Deep + "/DSC0001.JPG" << 20 << ""
                                         << "";
    }
    void elidedInTheMiddle() {
        QFETCH(QString, path);
        QFETCH(int, width);
        QFETCH(QString, start);
        QFETCH(QString, end);
        const QFontMetrics metrics(QApplication::font());
        const QString shown = ui::elidePath(path, metrics, width);
        QVERIFY2(metrics.horizontalAdvance(shown) <= width, qPrintable(shown));
        QVERIFY2(shown.startsWith(start), qPrintable(shown));
        QVERIFY2(shown.endsWith(end), qPrintable(shown));
        QVERIFY(wellFormed(shown));
        if (metrics.horizontalAdvance(path) <= width)
            QCOMPARE(shown, path);
        else
            QVERIFY2(shown.contains(Ellipsis) && shown.size() < path.size(), qPrintable(shown));
    }

    // The labels no longer wrap: a fixed caption must fit on its one line. The labels that show
    // a path (the test's own directory, as deep as the checkout lies) are shortened by design.
    void noCaptionOfALayoutIsShortened() {
        for (ui::Window *w : everyWindow())
            for (ui::Label *label : w->findChildren<ui::Label *>()) {
                const QString name = w->objectName() + " " + label->objectName();
                QVERIFY2(!label->wordWrap(), qPrintable(name));
                if (PathLabels.contains(name))
                    continue;
                QVERIFY2(label->shown() == label->text(), qPrintable(name));
            }
    }

    void labelShowsTheEndsOfALongPath_data() {
        QTest::addColumn<QString>("label");
        for (const QString &name : PathLabels)
            QTest::newRow(qPrintable(name)) << name;
    }
    void labelShowsTheEndsOfALongPath() {
        QFETCH(QString, label);
        ui::Label *l = pathLabel(label);
        const QRect stored = l->geometry();
        const QString path = Deep + "/DSC0001.JPG";
        l->setCaption(path);
        QCOMPARE(l->caption(), path);
        QCOMPARE(l->text(), path);
        QCOMPARE(accessibleName(l), path);
        QVERIFY2(l->shown().startsWith("/tmp/") && l->shown().endsWith("/DSC0001.JPG") &&
                     l->shown().contains(Ellipsis),
                 qPrintable(l->shown()));
        QCOMPARE(tooltipAt(l, l->rect().center()), path);

        // The text drawn lies within what the container shows, the label where it was laid.
        const QRect seen = l->geometry().intersected(l->parentWidget()->rect());
        const int drawn = l->fontMetrics().horizontalAdvance(l->shown());
        if (l->alignment() & Qt::AlignHCenter) {
            const int twiceCentre = 2 * l->x() + l->width();
            QVERIFY(twiceCentre - drawn >= 2 * seen.left());
            QVERIFY(twiceCentre + drawn <= 2 * (seen.right() + 1));
        } else {
            QVERIFY(l->x() + l->frameWidth() + drawn <= seen.right() + 1);
        }
        QCOMPARE(l->pos(), stored.topLeft());
        QCOMPARE(l->height(), stored.height());
        // A label that grew stops as far from its container's right edge as it starts from the
        // left one.
        QVERIFY(l->width() == stored.width() ||
                l->x() + l->width() <= l->parentWidget()->width() - l->x());

        // A path that fits is shown whole, without a tooltip.
        l->setCaption("/tmp/a.jpg");
        QCOMPARE(l->shown(), QString("/tmp/a.jpg"));
        QCOMPARE(accessibleName(l), QString("/tmp/a.jpg"));
        QCOMPARE(tooltipAt(l, QPoint(2, 2)), QString());
    }

    // Rows that differ only in the file's name read differently, each whole in its tooltip and
    // accessible name.
    void killfileRowsKeepTheirNames() {
        KILLFILE &k = ui::window<KILLFILE>();
        const QStringList names{"DSC0001.JPG", "DSC0002.JPG", "DSC0003.JPG"};
        for (const QString &name : names)
            k.List1->addItem(Deep + "/" + name, name);
        k.showModeless();
        QVERIFY(QTest::qWaitForWindowExposed(&k));
        const QImage drawn = k.List1->viewport()->grab().toImage();
        QList<QImage> rows;
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(k.List1);
        for (int i = 0; i < names.size(); ++i) {
            const QRect row = k.List1->visualRect(k.List1->model()->index(i, 0));
            rows << drawn.copy(row);
            QCOMPARE(tooltipAt(k.List1->viewport(), row.center()), Deep + "/" + names[i]);
            QCOMPARE(list->child(i)->text(QAccessible::Name), Deep + "/" + names[i]);
        }
        QVERIFY(rows[0] != rows[1]);
        QVERIFY(rows[1] != rows[2]);
        QVERIFY(rows[0] != rows[2]);
        // A path that fits has no tooltip.
        k.List1->addItem("/tmp/a.jpg", "a.jpg");
        const QRect last = k.List1->visualRect(k.List1->model()->index(3, 0));
        QCOMPARE(tooltipAt(k.List1->viewport(), last.center()), QString());
        ui::unload(k);
    }

    // Every control character of a name is shown as its picture, in a font that has it.
    void controlPicturesHaveGlyphs() {
        QString name = "a";
        for (char16_t c = 0; c < 0x20; ++c)
            name += QChar(c);
        name += QChar(0x7f);
        const QString shown = fs::displayName(name);
        QCOMPARE(shown.size(), name.size());
        QTextLayout layout(shown, QApplication::font());
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        int glyphs = 0;
        for (const QGlyphRun &run : layout.glyphRuns())
            for (quint32 glyph : run.glyphIndexes()) {
                QVERIFY2(glyph != 0, qPrintable(run.rawFont().familyName()));
                ++glyphs;
            }
        QCOMPARE(glyphs, int(shown.size()));
    }
};

QTEST_MAIN(TestPaths)
#include "tst_paths.moc"
