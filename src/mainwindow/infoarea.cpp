#include "mainwindow/infoarea.h"

#include "widgets/fonts.h"

#include <QFileInfo>
#include <QIcon>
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

    auto *Label1 = label(form, "Label1", QStringLiteral("uor     ane"), CorsivaFont(32));
    Label1->setGeometry(24, 24, 161, 39);
    setTextColor(Label1, kShadow);
    Label2 = label(form, "Label2", QStringLiteral("uor     ane"), CorsivaFont(32));
    Label2->setGeometry(23, 22, 154, 39);

    auto *Label3 = label(form, "Label3", creditsLine(), TahomaFont(11));
    Label3->setGeometry(15, 154, 162, 13);
    setTextColor(Label3, Qt::black);

    auto *Label5 = label(form, "Label5", QStringLiteral("Q    V"), CorsivaFont(48));
    Label5->setGeometry(5, 10, 134, 57);
    setTextColor(Label5, kShadow);
    Label4 = label(form, "Label4", QStringLiteral("Q    V"), CorsivaFont(48));
    Label4->setGeometry(3, 8, 152, 57);

    auto *Bevel1 = new TopLineBevel(form);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setGeometry(8, 64, 209, 17);

    auto *Label6 = label(form, "Label6", QStringLiteral("专业、免费的五线谱学习软件 !   "), TahomaFont(12, true));
    Label6->setGeometry(15, 82, 194, 14);

    auto *Label7 = label(form, "Label7", contactLine(), TahomaFont(11));
    Label7->move(15, 114);
    Label7->adjustSize();

    auto *Label8 = label(form, "Label8", QStringLiteral("* Ver 1.0"), TahomaFont(11));
    Label8->move(175, 10);
    Label8->adjustSize();
    setTextColor(Label8, kShadow);

    QFont linkFont = TahomaFont(11);
    linkFont.setUnderline(true);
    Label9 = label(form, "Label9", QStringLiteral("最新下载: ") + downloadPage.toString(), linkFont);
    Label9->setGeometry(15, 130, 218, 13);
    Label9->setCursor(Qt::PointingHandCursor);
    Label9->setToolTip(downloadPage.toDisplayString()); // the whole address, should the label cut it
    Label9->installEventFilter(this);

    // The learning history's link, under the version text: the window's own
    // layout keeps every widget where it was.
    lbHistory = label(form, "lbHistory", QStringLiteral("<a href=\"history\">学习记录</a>"), TahomaFont(11));
    lbHistory->setTextFormat(Qt::RichText);
    lbHistory->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    lbHistory->setCursor(Qt::PointingHandCursor);
    lbHistory->move(kHistoryLinkLeft, kHistoryLinkTop);
    lbHistory->adjustSize();
    lbHistory->hide();
    connect(lbHistory, &QLabel::linkActivated, this, &InfoArea::historyClicked);

    // Selectable, copyable contact line over Label7, looking like plain text.
    Edit1 = new QLineEdit(form);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(15, 112, 209, 16);
    Edit1->setReadOnly(true);
    Edit1->setFrame(false);
    Edit1->setFont(TahomaFont(11));
    Edit1->setTextMargins(-2, 0, 0, 0); // text starts where Label7's does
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
}

bool InfoArea::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Label9) {
        if (event->type() == QEvent::MouseButtonPress) {
            linkPressed_ = static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton;
        } else if (event->type() == QEvent::MouseButtonDblClick) {
            linkPressed_ = false; // a double click opens the page once, not twice
        } else if (event->type() == QEvent::MouseButtonRelease) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            const bool click = linkPressed_ && mouse->button() == Qt::LeftButton &&
                               Label9->rect().contains(mouse->position().toPoint());
            linkPressed_ = false;
            if (click)
                emit linkClicked();
        }
    }
    return QObject::eventFilter(watched, event);
}
