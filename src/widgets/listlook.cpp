// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/listlook.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QListView>
#include <QPainter>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleOptionComboBox>

#include <algorithm>

namespace
{

// Gives a combo box a flat frame, a flat arrow button and a plain drop-down list. ApplyListLook()
// installs two parts: FlatListStyle lays out and draws the closed box, while ListRowDelegate
// measures and paints the rows of the open list. The style's drawing methods take their rectangles
// from subControlRect(), so the field and the arrow agree everywhere. The delegate's row widths
// feed fitListWidth(), which runs again whenever the model reports a change in its items.
constexpr int kVisibleRows = 16;
constexpr int kArrowWidth = 17;

// Flat drop-down box: a one-pixel frame, the chosen item on the field (filled
// with the highlight while the box has the focus), a flat arrow button, and a
// plain list that drops below the box rather than a menu laid over it.
class FlatListStyle final : public QProxyStyle
{
  public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_ComboBox_Popup)
            return 0;
        // The highlighted row follows the pointer in the open list without a button held.
        if (hint == SH_ComboBox_ListMouseTracking)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
    {
        // Must agree with the one-pixel inset in subControlRect() and the frame line in
        // drawComplexControl().
        if (metric == PM_ComboBoxFrameWidth)
            return 1;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl sub,
                         const QWidget *widget) const override
    {
        if (control != CC_ComboBox)
            return QProxyStyle::subControlRect(control, option, sub, widget);
        const QRect inner = option->rect.adjusted(1, 1, -1, -1);
        switch (sub) {
        case SC_ComboBoxArrow:
            // QRect::right() is the last pixel inside, hence the + 1. For a box 100 pixels wide at
            // x 0, inner spans 1 to 98, the arrow 82 to 98 and the edit field 1 to 81, so the two
            // meet without a gap or an overlap.
            return QRect(inner.right() - kArrowWidth + 1, inner.top(), kArrowWidth, inner.height());
        case SC_ComboBoxEditField:
            return QRect(inner.left(), inner.top(), inner.width() - kArrowWidth, inner.height());
        default:
            return option->rect;
        }
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget) const override
    {
        const auto *box = qstyleoption_cast<const QStyleOptionComboBox *>(option);
        // The cast gives null when the option is of another type; the base style then draws the
        // control.
        if (control != CC_ComboBox || !box) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        const QPalette &pal = box->palette;
        painter->save();
        painter->fillRect(box->rect, pal.base());
        painter->setPen(pal.color(QPalette::Mid));
        painter->drawRect(box->rect.adjusted(0, 0, -1, -1));

        const QRect arrow = subControlRect(control, box, SC_ComboBoxArrow, widget);
        // A press elsewhere on the box leaves the arrow button looking flat, since the arrow must
        // also be the active part.
        const bool pressed = (box->state & State_Sunken) && (box->activeSubControls & SC_ComboBoxArrow);
        painter->fillRect(arrow, pressed ? pal.mid() : pal.button());
        painter->drawLine(arrow.topLeft(), arrow.bottomLeft());
        // Copies only the common part of the option, so its rectangle and state can be changed
        // without touching the box's own option.
        QStyleOption arrowOption(*box);
        arrowOption.rect = arrow.adjusted(4, 5, -3, -5);
        // Keeps the base style from drawing the arrow in a pressed look of its own; the darker
        // fill above already shows the press.
        arrowOption.state &= ~State_Sunken;
        proxy()->drawPrimitive(PE_IndicatorArrowDown, &arrowOption, painter, widget);

        // State_On is set while the list is open, and the highlight is then left to the list. The
        // box paints its label after this call, so the text lands on top of the fill.
        if ((box->state & State_HasFocus) && !(box->state & State_On))
            painter->fillRect(subControlRect(control, box, SC_ComboBoxEditField, widget).adjusted(1, 1, -1, -1),
                              pal.highlight());
        painter->restore();
    }

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override
    {
        const auto *box = qstyleoption_cast<const QStyleOptionComboBox *>(option);
        if (element != CE_ComboBoxLabel || !box) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        const QRect field = subControlRect(CC_ComboBox, box, SC_ComboBoxEditField, widget);
        // Has to stay the same test as for the highlight fill in drawComplexControl(); otherwise
        // highlighted text would stand on the plain base, or plain text on the highlight.
        const bool focused = (box->state & State_HasFocus) && !(box->state & State_On);
        painter->save();
        // Keeps a long item from running over the arrow button.
        painter->setClipRect(field);
        painter->setPen(box->palette.color(focused ? QPalette::HighlightedText : QPalette::Text));
        painter->drawText(field.adjusted(ListRowDelegate::kTextIndent, 0, 0, 0),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, box->currentText);
        painter->restore();
    }
};

// The open list is as wide as the box, or wider when its longest item needs it.
void fitListWidth(QComboBox *combo)
{
    QAbstractItemView *view = combo->view();
    // The view sits in the popup's own frame, which takes its width on both sides and is
    // subtracted from the box's width so that the popup's outer edges line up with the box.
    const auto *popup = qobject_cast<const QFrame *>(view->parentWidget());
    const int popupFrame = popup ? 2 * popup->frameWidth() : 0;
    // Room for the vertical scroll bar is counted whether or not it shows, so it never covers the
    // longest item.
    const int content =
        view->sizeHintForColumn(0) + view->verticalScrollBar()->sizeHint().width() + 2 * view->frameWidth();
    // With a box 120 wide and a popup frame of 1, the list gets at least 118; content needing 104
    // leaves it at that, content needing 164 widens it to 164.
    view->setMinimumWidth(std::max(combo->width() - popupFrame, content));
}

} // namespace

void ListRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette &pal = option.palette;
    painter->save();
    // Fills the whole row first, so a row that loses its selection keeps nothing of the highlight.
    painter->fillRect(option.rect, selected ? pal.highlight() : pal.base());
    painter->setClipRect(option.rect);
    painter->setFont(option.font);
    painter->setPen(pal.color(selected ? QPalette::HighlightedText : QPalette::Text));
    painter->drawText(option.rect.adjusted(kTextIndent, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                      index.data(Qt::DisplayRole).toString());
    painter->restore();
}

QSize ListRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QString text = index.data(Qt::DisplayRole).toString();
    // One indent is the left offset used by paint(), the other two are free space on the right: a
    // text 60 pixels wide asks for 60 + 3 * kTextIndent.
    return {kTextIndent + option.fontMetrics.horizontalAdvance(text) + 2 * kTextIndent, kRowHeight};
}

void ApplyListLook(QComboBox *combo)
{
    // drawControl() draws the chosen item as a label, which an editable box would replace with a
    // line edit.
    combo->setEditable(false);
    auto *style = new FlatListStyle;
    // setStyle() does not take ownership, so the parent is what deletes the style along with the
    // box. The delegate below is tied to the box in the same way.
    style->setParent(combo);
    combo->setStyle(style);
    combo->setItemDelegate(new ListRowDelegate(combo));
    combo->setMaxVisibleItems(kVisibleRows);
    if (auto *list = qobject_cast<QListView *>(combo->view())) {
        list->setUniformItemSizes(true);
        list->setSpacing(0);
    }
    QAbstractItemModel *model = combo->model();
    // The connections go to the model the box has now, so a model of the caller's own must be set
    // before this call. With the box as context object, they end when it is destroyed.
    const auto refit = [combo] { fitListWidth(combo); };
    QObject::connect(model, &QAbstractItemModel::rowsInserted, combo, refit);
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, combo, refit);
    QObject::connect(model, &QAbstractItemModel::dataChanged, combo, refit);
    QObject::connect(model, &QAbstractItemModel::modelReset, combo, refit);
    // Items already in the box send no signal, so the first fit is made by hand, after the
    // delegate is in place to measure them.
    fitListWidth(combo);
}
