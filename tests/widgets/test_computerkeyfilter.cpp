// SPDX-License-Identifier: GPL-3.0-or-later
// The computer keys in a window with fields: a line, number or text field
// with the focus takes the keys typed into it, a read-only one and every
// other widget leave them to the piano, and the keys play again once the
// focus has left the field.

#include "midiin/computerkeys.h"
#include "widgets/computerkeyfilter.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTextEdit>

#include <memory>
#include <vector>

namespace
{

// What a field shows, whatever kind it is.
QString Shown(const QWidget *w)
{
    if (auto *e = qobject_cast<const QLineEdit *>(w))
        return e->text();
    if (auto *s = qobject_cast<const QAbstractSpinBox *>(w))
        return s->text();
    if (auto *t = qobject_cast<const QTextEdit *>(w))
        return t->toPlainText();
    if (auto *p = qobject_cast<const QPlainTextEdit *>(w))
        return p->toPlainText();
    if (auto *c = qobject_cast<const QComboBox *>(w))
        return c->currentText();
    if (auto *b = qobject_cast<const QAbstractButton *>(w))
        return b->isChecked() ? QStringLiteral("checked") : QString();
    return {};
}

// A window holding one of each kind of field and two plain controls, played
// through the filter.
struct FieldWindow {
    ComputerKeyboard keys;
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    ComputerKeyFilter *filter = new ComputerKeyFilter(window.get(), keys);
    std::vector<int> pressed, released;

    FieldWindow()
    {
        window->setFocusPolicy(Qt::StrongFocus);
        int y = 0;
        auto place = [&](QWidget *w, const char *name) {
            w->setObjectName(QLatin1String(name));
            w->setGeometry(0, y, 200, 24);
            y += 26;
        };
        place(new QLineEdit(window.get()), "line");
        auto *readOnly = new QLineEdit(QStringLiteral("联系"), window.get());
        readOnly->setReadOnly(true);
        place(readOnly, "readOnlyLine");
        auto *number = new QSpinBox(window.get());
        number->setRange(0, 200);
        place(number, "number");
        auto *lockedNumber = new QSpinBox(window.get());
        lockedNumber->setReadOnly(true);
        place(lockedNumber, "readOnlyNumber");
        auto *decimal = new QDoubleSpinBox(window.get());
        decimal->setDecimals(0);
        decimal->setRange(0, 200);
        place(decimal, "decimal");
        place(new QTextEdit(window.get()), "text");
        place(new QPlainTextEdit(window.get()), "plainText");
        auto *combo = new QComboBox(window.get());
        combo->setEditable(true);
        place(combo, "editableCombo");
        place(new QPushButton(QStringLiteral("开始"), window.get()), "button");
        place(new QCheckBox(QStringLiteral("循环"), window.get()), "check");
        window->resize(200, y);
        QObject::connect(filter, &ComputerKeyFilter::pressed, [this](int n) { pressed.push_back(n); });
        QObject::connect(filter, &ComputerKeyFilter::released, [this](int n) { released.push_back(n); });
    }
    // The window (and the filter with it) goes before the records it may
    // still add to as it hides.
    ~FieldWindow() { window.reset(); }

    QWidget *widget(const QString &name) const { return window->findChild<QWidget *>(name); }
    // The window shown and active, `name` (or the window itself) with the
    // focus; by Tab, a field's whole text is selected, as for a learner.
    bool focus(const QString &name, Qt::FocusReason reason = Qt::TabFocusReason)
    {
        if (!window->isVisible()) {
            window->show();
            window->activateWindow();
            if (!QTest::qWaitForWindowActive(window.get()))
                return false;
        }
        QWidget *w = name.isEmpty() ? window.get() : widget(name);
        w->setFocus(reason);
        return QApplication::focusWidget() == w;
    }
};

} // namespace

class ComputerKeyFilterTest : public QObject
{
    Q_OBJECT
  private slots:
    // Digits and letters that are piano keys are typed; arrows and
    // PageUp/PageDown move in the field (a number steps up and back) and
    // leave the range where it was.
    void aFieldWithTheFocusTakesItsKeys_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("line edit") << "line"
                                   << "z2q7"
                                   << "z2q7";
        QTest::newRow("spin box") << "number"
                                  << "75"
                                  << "75";
        QTest::newRow("double spin box") << "decimal"
                                         << "25"
                                         << "25";
        QTest::newRow("text edit") << "text"
                                   << "x7e"
                                   << "x7e";
        QTest::newRow("plain text edit") << "plainText"
                                         << "m3,"
                                         << "m3,";
        QTest::newRow("editable combo box") << "editableCombo"
                                            << "c5"
                                            << "c5";
    }
    void aFieldWithTheFocusTakesItsKeys()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        FieldWindow f;
        QVERIFY(f.focus(field));
        QTest::keyClicks(f.widget(field), typed);
        QCOMPARE(Shown(f.widget(field)), shown);
        for (Qt::Key key : {Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Left, Qt::Key_Right})
            QTest::keyClick(f.widget(field), key);
        QCOMPARE(Shown(f.widget(field)), shown);
        QCOMPARE(f.keys.rangeOctave(), kStartRangeOctave);
        QCOMPARE(f.pressed, std::vector<int>{});
    }

    // A read-only field takes no typing, so the keys play over it as over a
    // button, a check box or the window itself, and do nothing to it.
    void elsewhereTheKeysPlay_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::newRow("read-only line edit") << "readOnlyLine";
        QTest::newRow("read-only spin box") << "readOnlyNumber";
        QTest::newRow("button") << "button";
        QTest::newRow("check box") << "check";
        QTest::newRow("the window itself") << "";
    }
    void elsewhereTheKeysPlay()
    {
        QFETCH(QString, focus);
        FieldWindow f;
        QVERIFY(f.focus(focus));
        QWidget *target = QApplication::focusWidget();
        const QString before = Shown(target);
        QTest::keyClick(target, Qt::Key_Z);
        QTest::keyClick(target, Qt::Key_7);
        QCOMPARE(f.pressed, (std::vector<int>{60, 82})); // C4, A♯5
        QCOMPARE(f.released, (std::vector<int>{60, 82}));
        QTest::keyClick(target, Qt::Key_PageUp);
        QCOMPARE(f.keys.rangeOctave(), kStartRangeOctave + 1);
        QTest::keyClick(target, Qt::Key_Left);
        QCOMPARE(f.keys.rangeOctave(), kStartRangeOctave);
        QCOMPARE(Shown(target), before);
    }

    // The focus decides at each key: out of the field the keys play at once,
    // and a key held down as the focus moves in still lets go of its note.
    void theKeysPlayAgainOnceTheFocusLeaves()
    {
        FieldWindow f;
        QVERIFY(f.focus(QStringLiteral("line"), Qt::MouseFocusReason));
        QTest::keyClicks(f.widget(QStringLiteral("line")), QStringLiteral("z"));
        QVERIFY(f.focus(QStringLiteral("button")));
        QTest::keyClick(f.widget(QStringLiteral("button")), Qt::Key_Z);
        QCOMPARE(f.pressed, std::vector<int>{60});
        QCOMPARE(Shown(f.widget(QStringLiteral("line"))), QStringLiteral("z"));

        QTest::keyPress(f.widget(QStringLiteral("button")), Qt::Key_X);
        QCOMPARE(f.pressed, (std::vector<int>{60, 62}));
        QVERIFY(f.focus(QStringLiteral("line"), Qt::MouseFocusReason));
        QTest::keyRelease(f.widget(QStringLiteral("line")), Qt::Key_X);
        QCOMPARE(f.released, (std::vector<int>{60, 62}));
        QTest::keyClicks(f.widget(QStringLiteral("line")), QStringLiteral("x"));
        QCOMPARE(Shown(f.widget(QStringLiteral("line"))), QStringLiteral("zx"));
        QCOMPARE(f.pressed, (std::vector<int>{60, 62}));
    }
};

QTEST_MAIN(ComputerKeyFilterTest)
#include "test_computerkeyfilter.moc"
