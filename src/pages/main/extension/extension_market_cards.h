#pragma once

#include "kit/widgets/kit_animation.h"
#include "kit/widgets/kit_widget.h"
#include "services/system/extension_service.h"

#include <functional>

class QBoxLayout;

namespace kw {

class ButtonWidget;
class TextWidget;

// A rounded card that answers a click anywhere outside its buttons and
// fades its accent highlight in and out.
class MarketCardFrame : public KitWidget {
  Q_OBJECT
 public:
  static constexpr qint64 kHighlightMs = 140;
  static constexpr double kRadius = 8;

  explicit MarketCardFrame(std::function<void()> onTap, QWidget* parent = nullptr);
  void setHighlighted(bool highlighted, bool animate = true);
  bool isHighlighted() const { return highlighted_; }
  // 0 ... 1: how far the highlight has come.
  double highlightShare() const { return highlight_.value(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::function<void()> onTap_;
  KitAnimation highlight_;
  bool highlighted_ = false;
  bool pressed_ = false;
};

// One value of a market filter; selected, it is tinted and outlined in
// the accent colour with white text. The label follows the language.
class MarketFilterChip : public KitWidget {
  Q_OBJECT
 public:
  static constexpr qint64 kMotionMs = 120;
  static constexpr double kHeight = 28;

  MarketFilterChip(QString value, std::function<void(const QString&)> onTap, QWidget* parent = nullptr);
  void setSelected(bool selected);
  bool isSelected() const { return selected_; }
  const QString& value() const { return value_; }
  QString label() const;
  double selectedShare() const { return motion_.value(); }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QString value_;
  std::function<void(const QString&)> onTap_;
  KitAnimation motion_;
  bool selected_ = false;
  bool pressed_ = false;
};

// A card of the market list; compact below the full card width, which it
// checks each time it is resized. A click hands on the record it holds now.
class MarketExtensionCard : public MarketCardFrame {
  Q_OBJECT
 public:
  MarketExtensionCard(MarketExtension extension, std::function<void(const MarketExtension&)> onSelect,
                      QWidget* parent = nullptr);
  const MarketExtension& extension() const { return extension_; }
  bool isCompact() const { return compact_; }
  // Whether a card built from b would look as one built from a: the same
  // extension with the same texts, pictures, badges and numbers.
  static bool showsAlike(const MarketExtension& a, const MarketExtension& b);
  // Holds a newer record that shows alike, without building anything.
  void setExtension(MarketExtension extension);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void build();

  MarketExtension extension_;
  std::function<void(const MarketExtension&)> onSelect_;
  bool compact_ = false;
  QWidget* body_ = nullptr;
};

// An item of the "My Extensions" panel with its action button: upgrade,
// uninstall or download and install, by the extension's state.
class MyExtensionItem : public MarketCardFrame {
  Q_OBJECT
 public:
  enum class Action { upgrade, uninstall, downloadAndInstall };
  static Action actionFor(const MarketExtension& extension);

  // Both callbacks get the record the item holds when clicked.
  MyExtensionItem(MarketExtension extension, bool loading, std::function<void(const MarketExtension&)> onSelect,
                  std::function<void(Action, const MarketExtension&)> onAction, QWidget* parent = nullptr);
  const MarketExtension& extension() const { return extension_; }
  ButtonWidget* actionButton() const { return action_; }
  bool isLoading() const { return loading_; }
  // As for the list's cards, with the action button's spinner.
  static bool showsAlike(const MarketExtension& a, const MarketExtension& b);
  void setExtension(MarketExtension extension);

 private:
  MarketExtension extension_;
  std::function<void(const MarketExtension&)> onSelect_;
  bool loading_ = false;
  ButtonWidget* action_ = nullptr;
};

namespace detail {

// Data (a name, a number, a comment) shown as given, never as a key or
// markup; one line by default, the last shown line ellipsised.
TextWidget* marketPlainText(const QString& text, KitColor colour, double size, int weight = 400,
                            std::optional<int> maxLines = 1, std::optional<double> lineHeight = {});

// The author's verified badge (when certified) and display name.
void addMarketAuthor(QBoxLayout* row, bool certified, const QString& name, double iconSize, double textSize,
                     std::optional<double> maxWidth = {});
// A faint "|" between the parts of a line.
TextWidget* marketSeparator(double size);
// The download icon and the count's text.
void addMarketDownloads(QBoxLayout* row, qint64 count, double iconSize, double textSize);

}  // namespace detail

}  // namespace kw
