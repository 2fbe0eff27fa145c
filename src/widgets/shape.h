// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A filled rectangle or rounded rectangle, optionally outlined: the staff
// frame, the connector lines and the separator.

#include <QColor>
#include <QWidget>

class Shape : public QWidget
{
    Q_OBJECT
  public:
    enum class Kind { Rectangle, RoundRect };

    Shape(Kind kind, const QColor &fill, const QColor &outline, QWidget *parent = nullptr);

    Kind kind() const { return kind_; }
    QColor fill() const { return fill_; }
    QColor outline() const { return outline_; } // invalid: no outline

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    Kind kind_;
    QColor fill_;
    QColor outline_;
};
