// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/infoarea.h"

#include "widgets/fonts.h"

#include <QFileInfo>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

namespace
{

const QColor kShadow(128, 128, 128);
// Under the version text "* Ver 1.0", inside the information area.
constexpr int kHistoryLinkLeft = 178;
constexpr int kHistoryLinkTop = 46;
// "视奏练习" stands over it, under the version text, in the room the logo leaves.
constexpr int kSightLinkTop = 28;
// "今日练习" under it, just below the etched line and clear of the tagline.
constexpr int kDailyLinkTop = 67;

// An etched line along the top edge of its frame.
class TopLineBevel final : public QWidget
{
  public:
    using QWidget::QWidget;

  protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setPen(palette().color(QPalette::Dark));
        p.drawLine(0, 0, width() - 1, 0);
        p.setPen(palette().color(QPalette::Light));
        p.drawLine(0, 1, width() - 1, 1);
    }
};

QLabel *label(QWidget *form, const char *name, const QString &text, const QFont &font)
{
    auto *l = new QLabel(text, form);
    l->setObjectName(QLatin1String(name));
    l->setFont(font);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    l->setAttribute(Qt::WA_TranslucentBackground); // labels show what lies below them
    return l;
}

void setTextColor(QWidget *w, const QColor &c)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, c);
    w->setPalette(p);
}

enum class Font { Corsiva32, Corsiva48, Tahoma11, Tahoma12Bold };
enum Colour { Own, Shadow, Black };

QFont fontOf(Font f)
{
    switch (f) {
    case Font::Corsiva32:
        return CorsivaFont(32);
    case Font::Corsiva48:
        return CorsivaFont(48);
    case Font::Tahoma12Bold:
        return TahomaFont(12, true);
    case Font::Tahoma11:
        break;
    }
    return TahomaFont(11);
}

// A text of the information area. A box without a width places the label
// and lets it take the size of its text.
struct InfoText {
    const char *name;
    QString (*text)();
    Font font;
    QRect box;
    Colour colour;
    bool bevelBelow = false; // the etched line Bevel1 comes just before this label
};

const InfoText kTexts[] = {
    {"Label1", [] { return QStringLiteral("uor     ane"); }, Font::Corsiva32, {24, 24, 161, 39}, Shadow},
    {"Label2", [] { return QStringLiteral("uor     ane"); }, Font::Corsiva32, {23, 22, 154, 39}, Own},
    {"Label3", [] { return InfoArea::creditsLine(); }, Font::Tahoma11, {15, 154, 162, 13}, Black},
    {"Label5", [] { return QStringLiteral("Q    V"); }, Font::Corsiva48, {5, 10, 134, 57}, Shadow},
    {"Label4", [] { return QStringLiteral("Q    V"); }, Font::Corsiva48, {3, 8, 152, 57}, Own},
    {"Label6",
     [] { return QStringLiteral("专业、免费的五线谱学习软件 !   "); },
     Font::Tahoma12Bold,
     {15, 82, 194, 14},
     Own,
     true},
    {"Label7", [] { return InfoArea::contactLine(); }, Font::Tahoma11, {15, 114, 0, 0}, Own},
    {"Label8", [] { return QStringLiteral("* Ver 1.0"); }, Font::Tahoma11, {175, 10, 0, 0}, Shadow},
};

} // namespace

QString InfoArea::contactLine()
{
    return QStringLiteral("联系我们: QuorVane 开发组");
}

QString InfoArea::creditsLine()
{
    return QStringLiteral("QuorVane 开发组 设计制作");
}

InfoArea::InfoArea(QWidget *form, const QUrl &downloadPage) : QObject(form), form_(form), downloadPage_(downloadPage)
{
    // Drawing order, bottom first.
    auto *Image4 = new QLabel(form);
    Image4->setObjectName(QStringLiteral("Image4"));
    Image4->setGeometry(20, 5, 48, 48);
    QIcon rose;
    rose.addFile(QStringLiteral(":/quorvane/rose.png"));
    rose.addFile(QStringLiteral(":/quorvane/rose@2x.png"));
    Image4->setPixmap(rose.pixmap(QSize(48, 48), form->devicePixelRatioF()));
    Image4->setAttribute(Qt::WA_TranslucentBackground);

    // The logo, its shadows and the text lines, bottom first; the two logo
    // faces take their colours at start-up.
    for (const InfoText &t : kTexts) {
        if (t.bevelBelow) {
            auto *Bevel1 = new TopLineBevel(form);
            Bevel1->setObjectName(QStringLiteral("Bevel1"));
            Bevel1->setGeometry(8, 64, 209, 17);
        }
        QLabel *l = label(form, t.name, t.text(), fontOf(t.font));
        if (t.box.width() > 0) {
            l->setGeometry(t.box);
        } else {
            l->move(t.box.topLeft());
            l->adjustSize();
        }
        if (t.colour)
            setTextColor(l, t.colour == Colour::Shadow ? kShadow : QColor(Qt::black));
        if (qstrcmp(t.name, "Label2") == 0)
            Label2 = l;
        else if (qstrcmp(t.name, "Label4") == 0)
            Label4 = l;
    }

    QFont linkFont = TahomaFont(11);
    linkFont.setUnderline(true);
    Label9 = label(form, "Label9", QStringLiteral("最新下载: ") + downloadPage.toString(), linkFont);
    Label9->setGeometry(15, 130, 218, 13);
    Label9->setCursor(Qt::PointingHandCursor);
    Label9->setToolTip(downloadPage.toDisplayString()); // the whole address, should the label cut it
    Label9->installEventFilter(this);
    // Tab reaches it and Enter or Space opens the page; it shows its focus
    // by the highlight, in the size it has.
    Label9->setFocusPolicy(Qt::StrongFocus);
    Label9->setAccessibleName(QStringLiteral("最新下载"));
    Label9->setAccessibleDescription(downloadPage.toDisplayString());
    Label9->setStyleSheet(QStringLiteral("QLabel:focus { background: palette(highlight); color: "
                                         "palette(highlighted-text); }"));

    // The learning history's link, under the version text: the window's own
    // layout keeps every widget where it was.
    lbHistory = label(form, "lbHistory", QStringLiteral("<a href=\"history\">学习记录</a>"), TahomaFont(11));
    lbHistory->setTextFormat(Qt::RichText);
    lbHistory->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    lbHistory->setFocusPolicy(Qt::StrongFocus);
    lbHistory->setAccessibleName(QStringLiteral("学习记录"));
    lbHistory->installEventFilter(this);
    lbHistory->setCursor(Qt::PointingHandCursor);
    lbHistory->move(kHistoryLinkLeft, kHistoryLinkTop);
    lbHistory->adjustSize();
    lbHistory->hide();
    connect(lbHistory, &QLabel::linkActivated, this, &InfoArea::historyClicked);

    lbSightReading = label(form, "lbSightReading", QStringLiteral("<a href=\"sight\">视奏练习</a>"), TahomaFont(11));
    lbSightReading->setTextFormat(Qt::RichText);
    lbSightReading->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    lbSightReading->setFocusPolicy(Qt::StrongFocus);
    lbSightReading->setAccessibleName(QStringLiteral("视奏练习"));
    lbSightReading->setCursor(Qt::PointingHandCursor);
    lbSightReading->move(kHistoryLinkLeft, kSightLinkTop);
    lbSightReading->adjustSize();
    lbSightReading->installEventFilter(this);
    connect(lbSightReading, &QLabel::linkActivated, this, &InfoArea::sightReadingClicked);

    lbDaily = label(form, "lbDaily", QStringLiteral("<a href=\"daily\">今日练习</a>"), TahomaFont(11));
    lbDaily->setTextFormat(Qt::RichText);
    lbDaily->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    lbDaily->setFocusPolicy(Qt::StrongFocus);
    lbDaily->setAccessibleName(QStringLiteral("今日练习"));
    lbDaily->setCursor(Qt::PointingHandCursor);
    lbDaily->move(kHistoryLinkLeft, kDailyLinkTop);
    lbDaily->adjustSize();
    lbDaily->installEventFilter(this);
    lbDaily->hide();
    connect(lbDaily, &QLabel::linkActivated, this, &InfoArea::dailyClicked);

    // Selectable, copyable contact line over Label7, looking like plain text.
    Edit1 = new QLineEdit(form);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(15, 112, 209, 16);
    Edit1->setReadOnly(true);
    Edit1->setFrame(false);
    Edit1->setFont(TahomaFont(11));
    Edit1->setTextMargins(-2, 0, 0, 0); // text starts where Label7's does
    Edit1->setAccessibleName(QStringLiteral("联系我们"));
    QPalette editPalette = Edit1->palette();
    editPalette.setColor(QPalette::Base, editPalette.color(QPalette::Button));
    Edit1->setPalette(editPalette);
}

void InfoArea::applyStartupLooks()
{
    setTextColor(Label4, QColor(255, 150, 255));
    setTextColor(Label2, QColor(255, 255, 160));
    Edit1->setText(contactLine());
    Edit1->setCursorPosition(0);
}

// The link acts like a button: a left press and a left release over it.
void InfoArea::setHistoryLinkShown(bool shown)
{
    lbHistory->setVisible(shown);
    lbDaily->setVisible(shown);
}

bool InfoArea::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // Enter or Space on a link that has the focus follows it, however the
    // focus came there.
    if ((watched == Label9 || watched == lbHistory || watched == lbSightReading || watched == lbDaily) &&
        type == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (!key->isAutoRepeat() && key->modifiers() == Qt::NoModifier &&
            (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space)) {
            if (watched == Label9)
                emit linkClicked();
            else if (watched == lbHistory)
                emit historyClicked();
            else if (watched == lbDaily)
                emit dailyClicked();
            else
                emit sightReadingClicked();
            return true;
        }
    }
    if (watched == Label9 && (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick ||
                              type == QEvent::MouseButtonRelease)) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (event->type() == QEvent::MouseButtonPress) {
            linkClick_.press(mouse->button());
        } else if (event->type() == QEvent::MouseButtonDblClick) {
            linkClick_.doubleClickPress(mouse->button()); // the page opens once, not twice
        } else if (event->type() == QEvent::MouseButtonRelease) {
            if (linkClick_.release(mouse->button(), Label9->rect().contains(mouse->position().toPoint())))
                emit linkClicked();
        }
    }
    return QObject::eventFilter(watched, event);
}
