// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The mastery map of one staff: the 61 keys from C2 to C7, each coloured by
// how well the notes written on that staff and sounding on it are known
// (新 in the key's own colour, 学习中 yellow, 掌握 green, 薄弱 red), a blue
// dot on the keys due for review. Hovering a key names its level.
//
// The practice calendar: the last weeks as columns of days, each day shaded
// by its practice time, today outlined.

#include "practice/mastery.h"

#include <QDate>
#include <QWidget>

#include <map>

class MasteryBoard : public QWidget
{
    Q_OBJECT
  public:
    explicit MasteryBoard(Clef clef, QWidget *parent = nullptr);

    void setKeys(const std::map<int, KeyMastery> &keys);
    const std::map<int, KeyMastery> &keys() const { return keys_; }
    static QColor LevelColour(MasteryLevel level);
    QColor keyColour(int midi) const;
    // "F♯4/G♭4（高音谱表）：学习中，今天该复习"; empty off the keys.
    QString tipAt(const QPointF &pos) const;

  protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

  private:
    QRectF keysArea() const;
    int keyAt(const QPointF &pos) const;

    Clef clef_;
    std::map<int, KeyMastery> keys_;
};

class PracticeCalendar : public QWidget
{
    Q_OBJECT
  public:
    static constexpr int kWeeks = 26;
    explicit PracticeCalendar(QWidget *parent = nullptr);

    // Minutes practised per day (a day with answers but no time counts as a
    // little practice), ending `today`.
    void setDays(const std::map<QDate, double> &minutes, const QDate &today);
    // The day drawn at `pos`, invalid off the days.
    QDate dayAt(const QPointF &pos) const;
    QRectF dayRect(const QDate &day) const;
    QColor dayColour(const QDate &day) const;

  protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

  private:
    QDate firstDay() const; // the Monday the first column begins with

    std::map<QDate, double> minutes_;
    QDate today_;
};
