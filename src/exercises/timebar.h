// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The bar that runs down while a training question is open, or while a
// test's time runs: green while there is time, then orange, red at the end.

#include <QWidget>

class TimeBar : public QWidget
{
    Q_OBJECT
  public:
    explicit TimeBar(QWidget *parent = nullptr);
    void setFraction(double remaining); // 1 = full, 0 = empty
    double fraction() const { return fraction_; }

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    double fraction_ = 1.0;
};
