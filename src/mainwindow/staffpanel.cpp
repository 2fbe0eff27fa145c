// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/staffpanel.h"

#include "mainwindow/staffartwork.h"
#include "notes/notetable.h"
#include "widgets/fonts.h"
#include "widgets/shape.h"

#include <QList>

namespace
{

template <class W> W *named(W *w, const char *name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}

constexpr int kBarLeft = 93;
constexpr int kHeadLeft = 95;
constexpr int kHeadDesignTop = 3; // until the first placement

Shape *ledgerBar(QWidget *parent, const char *name, int top)
{
    auto *bar = named(new Shape(Shape::Kind::Rectangle, Qt::black, QColor(), parent), name);
    bar->setGeometry(kBarLeft, top, 16, 2);
    bar->hide();
    return bar;
}

} // namespace

StaffPanel::StaffPanel(const NoteTable &notes, QWidget *parent) : BevelPanel(parent), notes_(notes)
{
    // The panel itself is the window's colour: only the rounded card on it is
    // white, so its corners show the window behind them.
    setBevel(Bevel::None);

    Shape2 = named(new ::Shape(::Shape::Kind::RoundRect, Qt::white, Qt::black, this), "Shape2");
    Shape2->setGeometry(0, 0, 172, 141);

    Image1 = named(new StaffPicture(this), "Image1");
    Image1->setGeometry(24, 32, 120, 78);

    lbS = named(new NoteHeadLabel(this), "lbS");
    lbS->setText(QStringLiteral("o"));
    lbS->setFont(BookAntiquaFont(21, true));
    QPalette headPalette = lbS->palette();
    headPalette.setColor(QPalette::WindowText, Qt::black);
    lbS->setPalette(headPalette);
    lbS->setGeometry(kHeadLeft, kHeadDesignTop, 12, 23);
    lbS->hide();

    // Bars above the staff, in the order they lie on each other.
    sp1 = ledgerBar(this, "sp1", 43);
    sp2 = ledgerBar(this, "sp2", 34);
    sp4 = ledgerBar(this, "sp4", 16);
    sp3 = ledgerBar(this, "sp3", 25);
    spd1 = ledgerBar(this, "spd1", 101);
    spd2 = ledgerBar(this, "spd2", 110);
    spd3 = ledgerBar(this, "spd3", 119);

    Image2 = named(new SpeakerNoteIcon(this), "Image2");
    Image2->setGeometry(4, 6, 32, 32);
    connect(Image2, &SpeakerNoteIcon::clicked, this, &StaffPanel::speakerClicked);

    lbRes = named(new MarkLabel(this), "lbRes");
    QFont markFont;
    markFont.setFamily(QStringLiteral("Wingdings 2"));
    markFont.setPixelSize(56);
    lbRes->setFont(markFont);
    QPalette markPalette = lbRes->palette();
    markPalette.setColor(QPalette::WindowText, Qt::red);
    lbRes->setPalette(markPalette);
    lbRes->setText(QStringLiteral("P"));
    lbRes->setGeometry(131, 96, 38, 41);
    lbRes->hide();

    Image3 = named(new CornerOrnament(this), "Image3");
    Image3->setGeometry(0, 126, 15, 15);
}

void StaffPanel::PlaceNoteHead(int index)
{
    lbS->move(lbS->x(), notes_[index].staffTop);
}

void StaffPanel::SetNoteHeadVisible(bool visible)
{
    lbS->setVisible(visible);
}

void StaffPanel::HideLedgerLines()
{
    for (::Shape *bar : {sp1, sp2, sp3, sp4, spd1, spd2, spd3})
        bar->hide();
}

void StaffPanel::SetSpeakerClickable(bool clickable)
{
    Image2->setClickable(clickable);
}

bool StaffPanel::SpeakerClickable() const
{
    return Image2->clickable();
}

void StaffPanel::ShowLedgerLines(int index)
{
    HideLedgerLines();
    // Indexes run from high to low: the further a note lies outside the staff,
    // the more bars it needs. Two neighbouring notes share each bar count (a
    // note on a bar and the one in the space beyond it).
    QList<::Shape *> bars;
    if (index >= 2 && index <= 3)
        bars = {sp1, sp2, sp3, sp4};
    else if (index >= 4 && index <= 5)
        bars = {sp1, sp2, sp3};
    else if (index >= 6 && index <= 7)
        bars = {sp1, sp2};
    else if (index >= 8 && index <= 9)
        bars = {sp1};
    else if (index >= 21 && index <= 22)
        bars = {spd1};
    else if (index >= 23 && index <= 24)
        bars = {spd1, spd2};
    else if (index >= 25 && index <= 26)
        bars = {spd1, spd2, spd3};
    for (::Shape *bar : bars)
        bar->show();
}

QChar StaffPanel::glyphOf(Mark mark)
{
    return mark == Mark::Tick ? QLatin1Char('P') : QLatin1Char('O');
}

void StaffPanel::ShowMark(Mark mark)
{
    lbRes->setText(QString(glyphOf(mark)));
    lbRes->show();
}

void StaffPanel::HideMark()
{
    lbRes->hide();
}

QChar StaffPanel::MarkChar() const
{
    const QString text = lbRes->text();
    return text.isEmpty() ? QChar() : text.at(0);
}
