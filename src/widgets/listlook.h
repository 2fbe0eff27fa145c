// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The look of the window's drop-down lists (the instrument list and the test
// duration): a fixed choice with no typing, a flat one-pixel frame, and an
// open list of 16-pixel rows, each row filled and its item's text written
// 2 pixels from its left edge at its top, every space kept so the columns of
// the instrument names stay where they were laid out.

#include <QStyledItemDelegate>

class QComboBox;

class ListRowDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
  public:
    static constexpr int kRowHeight = 16;
    static constexpr int kTextIndent = 2;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// Gives `combo` the look above. Its open list grows wider than the box when an
// item would not fit, so every name can be read in full.
void ApplyListLook(QComboBox *combo);
