#pragma once

#include "kit/widgets/kit_action.h"
#include "kit/widgets/kit_widget.h"

#include <QString>

namespace kw {

class TextWidget;

// One half of the panel's header: the tab's label, white and underlined in
// the accent while active, grey otherwise; a tap anywhere on it selects it.
class PropertyPanelHeaderTab : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 40;
  static constexpr int kUnderline = 2;

  PropertyPanelHeaderTab(const QString& label, KitAction<> onTap, QWidget* parent = nullptr);
  ~PropertyPanelHeaderTab() override;

  void setActive(bool active);
  bool isActive() const { return active_; }
  TextWidget* label() const { return label_; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  KitAction<> onTap_;
  TextWidget* label_ = nullptr;
  bool active_ = false;
  bool pressed_ = false;
};

}  // namespace kw
