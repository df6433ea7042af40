#pragma once
// A round indicator lamp, as on a bench instrument; its caption is a label of its own.

#include <QColor>
#include <QWidget>

namespace veld::sim::ui {

class Led final : public QWidget {
    Q_OBJECT
  public:
    explicit Led(QWidget* parent = nullptr, QColor on_colour = QColor(0x2e, 0xcc, 0x40));

    void set_on(bool on);
    [[nodiscard]] bool is_on() const { return on_; }
    void set_on_colour(QColor colour);

    [[nodiscard]] QSize sizeHint() const override { return {18, 18}; }
    [[nodiscard]] QSize minimumSizeHint() const override { return {14, 14}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    bool on_ = false;
    QColor on_colour_;
};

}  // namespace veld::sim::ui
