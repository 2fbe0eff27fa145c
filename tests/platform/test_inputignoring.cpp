// SPDX-License-Identifier: GPL-3.0-or-later
// The real input filter of the reveal: input arriving while it ignores, or
// still queued when it stops, is dropped; painting, timers and other queued
// work carry on; the release comes from the event loop, after the queue.

#include "platform/inputignoring.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace
{

void postClick(QWidget *w)
{
    const QPointF at(5, 5);
    QCoreApplication::postEvent(w, new QMouseEvent(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton,
                                                   Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(w, new QMouseEvent(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton,
                                                   Qt::NoButton, Qt::NoModifier));
}

void postSpace(QWidget *w)
{
    QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " "));
    QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " "));
}

struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace

class InputIgnoringTest : public QObject
{
    Q_OBJECT
    QPushButton *button = nullptr;

  private slots:
    void init()
    {
        button = new QPushButton(QStringLiteral("button"));
        button->resize(100, 30);
        button->show();
        QVERIFY(QTest::qWaitForWindowExposed(button));
        button->setFocus();
    }
    void cleanup() { delete button; }

    // The fixture itself: the same events, not ignored, do click the button.
    void postedInputClicksOtherwise()
    {
        QSignalSpy clicks(button, &QPushButton::clicked);
        postClick(button);
        postSpace(button);
        QCoreApplication::processEvents();
        QCOMPARE(clicks.size(), 2);
    }

    void inputWhileIgnoringIsDropped()
    {
        QSignalSpy clicks(button, &QPushButton::clicked);
        PaintCounter painter;
        button->installEventFilter(&painter);
        ApplicationInputFilter filter;
        filter.start();

        QTest::mouseClick(button, Qt::LeftButton); // delivered at once
        QTest::keyClick(button, Qt::Key_Space);
        postClick(button); // queued
        postSpace(button);
        bool timerRan = false;
        QTimer::singleShot(0, button, [&] { timerRan = true; });
        button->update();
        QTRY_VERIFY(timerRan);
        QTRY_VERIFY(painter.paints > 0); // the window keeps painting
        QCOMPARE(clicks.size(), 0);

        bool released = false;
        filter.stop([&] { released = true; });
        QTRY_VERIFY(released);
        QCOMPARE(clicks.size(), 0);

        // Afterwards input counts again.
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(clicks.size(), 1);
    }

    // What is queued when the filter stops is dropped, other queued work is
    // done, and the release comes after both, never from inside stop().
    void queuedInputIsDiscardedBeforeTheRelease()
    {
        QSignalSpy clicks(button, &QPushButton::clicked);
        ApplicationInputFilter filter;
        filter.start();
        postClick(button);
        postSpace(button);
        bool ran = false;
        QMetaObject::invokeMethod(
            button, [&] { ran = true; }, Qt::QueuedConnection);
        bool released = false;
        bool ranBeforeRelease = false;
        filter.stop([&] {
            released = true;
            ranBeforeRelease = ran;
        });
        QVERIFY(!released);
        QTRY_VERIFY(released);
        QVERIFY(ranBeforeRelease);
        QCOMPARE(clicks.size(), 0);

        postClick(button);
        QCoreApplication::processEvents();
        QCOMPARE(clicks.size(), 1);
    }

    // Started again before the release came: it keeps ignoring, and the
    // earlier stop's release never comes.
    void startedAgainBeforeTheRelease()
    {
        QSignalSpy clicks(button, &QPushButton::clicked);
        ApplicationInputFilter filter;
        filter.start();
        bool released = false;
        filter.stop([&] { released = true; });
        filter.start();
        bool drained = false;
        QTimer::singleShot(0, button, [&] { drained = true; });
        QTRY_VERIFY(drained);
        QCoreApplication::processEvents();
        QVERIFY(!released);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(clicks.size(), 0);
    }

    // With a scope, input to that window is dropped and input to another
    // window counts.
    void aScopedFilterIgnoresOnlyItsWindow()
    {
        QWidget other;
        auto *elsewhere = new QPushButton(QStringLiteral("elsewhere"), &other);
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        QSignalSpy here(button, &QPushButton::clicked);
        QSignalSpy there(elsewhere, &QPushButton::clicked);
        ApplicationInputFilter filter;
        filter.setScope(button->window());
        filter.start();
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::mouseClick(elsewhere, Qt::LeftButton);
        postSpace(button);
        postSpace(elsewhere);
        QCoreApplication::processEvents();
        QCOMPARE(here.size(), 0);
        QCOMPARE(there.size(), 2);
    }

    // Destroyed while ignoring: input counts again.
    void destroyedWhileIgnoring()
    {
        QSignalSpy clicks(button, &QPushButton::clicked);
        {
            ApplicationInputFilter filter;
            filter.start();
        }
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(clicks.size(), 1);
    }
};

QTEST_MAIN(InputIgnoringTest)
#include "test_inputignoring.moc"
