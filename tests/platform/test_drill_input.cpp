// The real wait of the reveal: input arriving during it, or queued when it
// ends, is dropped; painting and timers carry on.

#include "platform/inputwaiter.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace
{

// The events wait in the queue until an event loop runs. They must come from new, because
// postEvent() takes ownership and deletes them after delivery.
void postClick(QWidget *w)
{
    const QPointF at(5, 5);
    QCoreApplication::postEvent(w, new QMouseEvent(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton,
                                                   Qt::LeftButton, Qt::NoModifier));
    // The buttons argument is the state after the event, so the release reports none held.
    QCoreApplication::postEvent(w, new QMouseEvent(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton,
                                                   Qt::NoButton, Qt::NoModifier));
}

// A button clicks when Space is released, and only the focused widget would get real keys. Posting
// straight to the button skips the choice of receiver.
void postSpace(QWidget *w)
{
    QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " "));
    QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " "));
}

// Counts paint events while letting everything through: returning false passes each event on to
// the button.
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

class DrillInputTest : public QObject
{
    Q_OBJECT
    QPushButton *button = nullptr;

  private slots:
    // Runs before each test, so every test gets a fresh button. It must be exposed first, as an
    // unexposed window would not be painted.
    void init()
    {
        button = new QPushButton(QStringLiteral("button"));
        button->resize(100, 30);
        button->show();
        QVERIFY(QTest::qWaitForWindowExposed(button));
        button->setFocus();
    }
    void cleanup() { delete button; }

    // The fixture itself: the same events, not swallowed, do click the button.
    void postedInputClicksWithoutAWait()
    {
        // If this fails, the zero clicks expected in the other tests would prove nothing.
        QSignalSpy clicks(button, &QPushButton::clicked);
        postClick(button);
        postSpace(button);
        QCoreApplication::processEvents();
        QCOMPARE(clicks.size(), 2);
    }

    void inputDuringTheWaitIsSwallowed()
    {
        QSignalSpy clicks(button, &QPushButton::clicked);
        PaintCounter painter;
        button->installEventFilter(&painter);
        bool timerRan = false;
        // The timer fires 20 ms into the wait of 150 ms, so its body runs inside wait(). It tries
        // input delivered directly as well as input left in the queue, and update() asks for a
        // repaint meanwhile.
        QTimer::singleShot(20, button, [&] {
            timerRan = true;
            QTest::mouseClick(button, Qt::LeftButton); // delivered at once, mid-wait
            postClick(button);
            postSpace(button);
            button->update();
        });
        InputSwallowingWaiter waiter;
        QElapsedTimer elapsed;
        elapsed.start();
        waiter.wait(150);
        // The ten milliseconds of slack allow for a timer that ends slightly early.
        QVERIFY(elapsed.elapsed() >= 140);
        QVERIFY(timerRan);
        QVERIFY(painter.paints > 0); // the window keeps painting
        // Delivers whatever is still queued: input from the wait must have been dropped, not
        // merely held back until now.
        QCoreApplication::processEvents();
        QCOMPARE(clicks.size(), 0);

        // Afterwards input counts again.
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(clicks.size(), 1);
    }

    void queuedInputIsDiscarded()
    {
        QSignalSpy clicks(button, &QPushButton::clicked);
        postClick(button);
        postSpace(button);
        // Other queued work is still done.
        bool ran = false;
        QMetaObject::invokeMethod(
            button, [&] { ran = true; }, Qt::QueuedConnection);
        // The queued call must have run by the time this returns, so pending events are processed
        // here and only the input among them is lost.
        DiscardPendingInput();
        QVERIFY(ran);
        QCoreApplication::processEvents();
        QCOMPARE(clicks.size(), 0);
        // Input posted afterwards must click again, so the discarding does not outlast the call.
        postClick(button);
        QCoreApplication::processEvents();
        QCOMPARE(clicks.size(), 1);
    }
};

QTEST_MAIN(DrillInputTest)
#include "test_drill_input.moc"
