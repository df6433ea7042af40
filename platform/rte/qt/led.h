#pragma once
// An LED indicator: a round lamp, lit in its on colour or dark in its off colour.

#include <QColor>
#include <QWidget>

namespace veld::rte {

class Led final : public QWidget {
  public:
    Led(QColor on, QColor off, QWidget* parent);
    void set_lit(bool lit);
    bool lit() const { return lit_; }
    QColor color() const { return lit_ ? on_ : off_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QColor on_;
    QColor off_;
    bool lit_ = false;
};

}  // namespace veld::rte
