#pragma once

#include "kit/widgets/kit_widget.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <vector>

class QScrollArea;

namespace kw {

class ButtonWidget;
class IconWidget;
class InputWidget;
class TextWidget;

// A one-pixel line in the raised colour, vertical or horizontal.
class MarketLine : public KitWidget {
  Q_OBJECT
 public:
  explicit MarketLine(QWidget* parent = nullptr, Qt::Orientation orientation = Qt::Vertical);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// The marketplace banner: the hero picture darkened from the left, the
// title, the subtitle and the search bar over it.
class MarketBanner : public KitWidget {
  Q_OBJECT
 public:
  static constexpr double kHeight = 166;
  static constexpr double kRadius = 8;

  explicit MarketBanner(QWidget* parent = nullptr);
  // The field and its button, taken over, in the banner's search row.
  void setSearch(InputWidget* field, ButtonWidget* button);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  IconWidget* picture_ = nullptr;
  QWidget* shade_ = nullptr;
  QWidget* front_ = nullptr;
};

// The pages beside the panel, one shown at a time and filling the stack.
// A page is switched by hiding the last one and showing the next, focus
// going along as in a stacked widget; a stacked widget also turns updates
// off and on again over every widget of both pages around a switch, which
// costs a page of cards more than the switch itself.
class MarketPageStack : public QWidget {
  Q_OBJECT
 public:
  explicit MarketPageStack(QWidget* parent = nullptr);
  // Taken in as a hidden page; the first one is shown.
  void addPage(QWidget* page);
  // No longer a page (still a child); the shown one gives way to another.
  void removePage(QWidget* page);
  void showPage(QWidget* page);
  QWidget* currentPage() const { return current_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::vector<QPointer<QWidget>> pages_;
  QPointer<QWidget> current_;
};

// A grey picture over a grey line, centred: what an empty list shows. A
// hint, when given, follows in smaller type (what the user can do about it).
class MarketEmptyState : public QWidget {
  Q_OBJECT
 public:
  MarketEmptyState(const QString& assetPath, const QString& textKey, const QString& hintKey = {},
                   QWidget* parent = nullptr);
  TextWidget* text() const { return text_; }
  // Null without a hint.
  TextWidget* hint() const { return hint_; }

 private:
  TextWidget* text_ = nullptr;
  TextWidget* hint_ = nullptr;
};

// The kit's vertical scroll area holding content, transparent without a
// style sheet: one over the content would be matched against every card,
// comment and text below it each time they are polished and measured.
QScrollArea* newMarketScrollArea(QWidget* content, QWidget* parent = nullptr);

// A section's bold title (a translation key).
TextWidget* marketSectionTitle(const QString& key, double size = 13);

}  // namespace kw
