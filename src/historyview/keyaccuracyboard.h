// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The learning history's keyboard: the 61 keys from C2 to C7, each coloured
// by how often the notes asked on it were known, from red through yellow to
// green; a key never asked keeps its own colour. Hovering a key tells its
// accuracy and number of answers.

#include "practice/report.h"

#include <QRectF>
#include <QWidget>

class QPainter;

#include <functional>
#include <map>
#include <vector>

class KeyAccuracyBoard : public QWidget
{
    Q_OBJECT
  public:
    explicit KeyAccuracyBoard(QWidget *parent = nullptr);

    void setTallies(const std::map<int, Tally> &keys);
    const std::map<int, Tally> &tallies() const { return keys_; }

    // Every key's place in `area`, black keys after the white ones.
    struct KeyPlace {
        int midi;
        QRectF rect;
        bool black;
    };
    static std::vector<KeyPlace> Layout(const QRectF &area);
    // The octave names under each C of keys laid out in `area`, in `colour`.
    static void DrawOctaveNames(QPainter &p, const QRectF &area, double labelHeight, const QColor &colour);
    // A tooltip event on `widget` answered with `tip` at its position (none
    // where it is empty); false for any other event.
    static bool ShowTip(QWidget *widget, QEvent *event, const std::function<QString(const QPointF &)> &tip);
    // The key under `pos` (black keys lie on top), or 0.
    int keyAt(const QPointF &pos) const;
    // "C4：正确率 75%，共 4 次" for a key at `pos`; empty off the keys.
    QString tipAt(const QPointF &pos) const;
    QColor keyColour(int midi) const;

  protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

  private:
    QRectF keysArea() const;

    std::map<int, Tally> keys_;
};
