#pragma once

#include "kit/widgets/kit_action.h"
#include "kit/widgets/kit_animation.h"
#include "kit/widgets/kit_widget.h"

#include <QString>

#include <vector>

namespace kw {

class TextWidget;

namespace detail {

// One tab of the strip: its centred label, white while active and grey
// otherwise (the colour change animates); a tap anywhere on it.
class MountTabButton : public KitWidget {
  Q_OBJECT
 public:
  static constexpr qint64 kFadeMs = 180;

  MountTabButton(const QString& labelKey, bool active, KitAction<> onTap, QWidget* parent = nullptr);

  void setActive(bool active);
  bool isActive() const { return active_; }
  TextWidget* label() const { return label_; }
  // 0 grey ... 1 white, as drawn now.
  double activeShare() const { return fade_.value(); }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void kitChanged(KitChange change) override;

 private:
  void applyColor();

  TextWidget* label_ = nullptr;
  bool active_ = false;
  bool pressed_ = false;
  KitAction<> onTap_;
  KitAnimation fade_;
};

// The soft accent glow behind the active tab, stronger towards its bottom,
// with thin accent lines at its sides.
class MountTabActiveIndicator : public QWidget {
  Q_OBJECT
 public:
  explicit MountTabActiveIndicator(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// The accent line under the active tab, fading out towards both ends.
class MountTabBottomLine : public QWidget {
  Q_OBJECT
 public:
  explicit MountTabBottomLine(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

struct MountTabBarOptions {
  int activeIndex = 0;
  KitAction<int> onTabChange{};

  bool operator==(const MountTabBarOptions&) const = default;
};

// The mount editor's four tabs, each an equal share of the width, over a
// hairline; the glow and the underline slide to the active tab.
class MountTabBar : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 32;
  static constexpr int kUnderlineWidth = 200;
  static constexpr int kUnderlineHeight = 1;
  static constexpr qint64 kSlideMs = 180;

  explicit MountTabBar(MountTabBarOptions options, QWidget* parent = nullptr);

  void setOptions(MountTabBarOptions options);
  const MountTabBarOptions& options() const { return options_; }

  // The label keys in their order: info, parameters, risk, author.
  static const std::vector<QString>& labelKeys();
  // The active index kept within the tabs.
  int shownIndex() const;
  double tabWidth() const;
  // Where the glow and the underline stand once they have slid.
  double indicatorLeft(int index) const;
  double underlineLeft(int index) const;

  const std::vector<MountTabButton*>& buttons() const { return buttons_; }
  MountTabActiveIndicator* indicator() const { return indicator_; }
  MountTabBottomLine* underline() const { return underline_; }

  int resizeGetHeight(int) const override { return kHeight; }
  QSize sizeHint() const override { return {450, kHeight}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place();
  void tapped(int index);

  MountTabBarOptions options_;
  std::vector<MountTabButton*> buttons_;
  MountTabActiveIndicator* indicator_ = nullptr;
  MountTabBottomLine* underline_ = nullptr;
  // The slide, in tab indices.
  KitAnimation slide_;
};

}  // namespace detail
}  // namespace kw
