#include "pages/blueprint/my_blueprint/my_blueprint_bottom_tabs.h"

#include "common/i18n/translation.h"
#include "kit/style/kit_color.h"
#include "kit/style/kit_font.h"
#include "kit/widgets/text_widget.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace kw {

namespace {

constexpr QRgb kLine = kitDarkRgb(KitColorRole::raised);
constexpr QRgb kUnselected = kitDarkRgb(KitColorRole::secondaryText);
constexpr double kTabRadius = 2;

// One tab: its label centred, a border on three sides while selected.
class BottomTab : public QWidget {
 public:
  BottomTab(TextWidget* text, std::function<void()> onTap, QWidget* parent)
      : QWidget(parent), onTap_(std::move(onTap)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(MyBlueprintBottomTabs::kTabPadding, 0, MyBlueprintBottomTabs::kTabPadding, 0);
    row->addWidget(text, 0, Qt::AlignCenter);
    text->setParent(this);
    setFixedHeight(MyBlueprintBottomTabs::kTabHeight);
    setCursor(Qt::PointingHandCursor);
  }
  void setSelected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    update();
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) {
      event->ignore();  // the panel's own right click
      return;
    }
    onTap_();
  }
  void paintEvent(QPaintEvent*) override {
    if (!selected_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor::fromRgba(kLine), 1));
    const QRectF box = QRectF(rect()).adjusted(0.5, -1, -0.5, -0.5);
    QPainterPath path;
    path.moveTo(box.topLeft());
    path.lineTo(box.left(), box.bottom() - kTabRadius);
    path.quadTo(box.bottomLeft(), QPointF(box.left() + kTabRadius, box.bottom()));
    path.lineTo(box.right() - kTabRadius, box.bottom());
    path.quadTo(box.bottomRight(), QPointF(box.right(), box.bottom() - kTabRadius));
    path.lineTo(box.topRight());
    p.drawPath(path);
  }

 private:
  std::function<void()> onTap_;
  bool selected_ = false;
};

constexpr MyBlueprintBottomTab kTabs[] = {MyBlueprintBottomTab::blueprint, MyBlueprintBottomTab::template_};

int indexOf(MyBlueprintBottomTab tab) { return tab == MyBlueprintBottomTab::template_ ? 1 : 0; }

}  // namespace

void TopGapLinePainter::paint(QPainter& painter, double width) const {
  const auto clamp = [width](double x) { return std::clamp(x, 0.0, std::max(width, 0.0)); };
  const double startEnd = clamp(gapStart_);
  const double restStart = clamp(gapStart_ + gapWidth_);
  const double end = clamp(width);
  if (startEnd > 0) painter.fillRect(QRectF(0, 0, startEnd, 1), color_);
  if (end > restStart) painter.fillRect(QRectF(restStart, 0, end - restStart, 1), color_);
}

bool TopGapLinePainter::shouldRepaint(const TopGapLinePainter& old) const {
  return old.color_ != color_ || std::abs(old.gapStart_ - gapStart_) > 0.5 || std::abs(old.gapWidth_ - gapWidth_) > 0.5;
}

MyBlueprintBottomTabs::MyBlueprintBottomTabs(MyBlueprintController& controller, QWidget* parent)
    : KitWidget(parent), controller_(&controller) {
  setObjectName(QStringLiteral("my_blueprint_bottom_tabs"));
  setFixedHeight(kHeight);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(kLeft, 0, 0, kHeight - kTabHeight);
  row->setSpacing(kSpacing);
  const std::vector<QString> keys = labels();
  for (size_t i = 0; i < keys.size(); ++i) {
    auto* text = new TextWidget({.text = keys[i], .size = 11, .weight = 400, .maxLines = 1, .softWrap = false});
    const MyBlueprintBottomTab member = kTabs[i];
    auto* tab = new BottomTab(text, [this, member] { controller_->switchBottomTab(member); }, this);
    tab->setObjectName(QStringLiteral("my_blueprint_tab_") + keys[i]);
    row->addWidget(tab, 0, Qt::AlignTop);
    tabs_.push_back(tab);
    texts_.push_back(text);
  }
  row->addStretch(1);
  controller.bottomTab().changes([this](const MyBlueprintBottomTab&) { sync(); }, lifetime());
  sync();
}

std::vector<QString> MyBlueprintBottomTabs::labels() {
  return {QStringLiteral("blueprint"), QStringLiteral("template_label")};
}

double MyBlueprintBottomTabs::calcTabWidth(const QString& label) {
  return QFontMetricsF(kitFont(12, 600)).horizontalAdvance(kw::tr(label)) + 2.0 * kTabPadding;
}

double MyBlueprintBottomTabs::gapStartFor(const std::vector<double>& widths, int index) {
  double start = kLeft + static_cast<double>(kSpacing) * index;
  for (int i = 0; i < index && i < static_cast<int>(widths.size()); ++i) start += widths[static_cast<size_t>(i)];
  return start;
}

void MyBlueprintBottomTabs::sync() {
  const int selected = indexOf(controller_->bottomTab().current());
  for (size_t i = 0; i < tabs_.size(); ++i) {
    const bool on = static_cast<int>(i) == selected;
    static_cast<BottomTab*>(tabs_[i])->setSelected(on);
    TextWidgetOptions options = texts_[i]->options();
    options.color = on ? KitColor(KitColorRole::strongText) : KitColor::fixed(QColor::fromRgba(kUnselected));
    texts_[i]->setOptions(options);
  }
  std::vector<double> widths;
  for (const QString& key : labels()) widths.push_back(calcTabWidth(key));
  const TopGapLinePainter next(QColor::fromRgba(kLine), gapStartFor(widths, selected),
                               widths[static_cast<size_t>(selected)]);
  const bool repaint = next.shouldRepaint(line_);
  line_ = next;
  if (repaint) update();
}

void MyBlueprintBottomTabs::kitChanged(KitChange change) {
  KitWidget::kitChanged(change);
  if (change == KitChange::locale) sync();
}

void MyBlueprintBottomTabs::paintEvent(QPaintEvent*) {
  QPainter p(this);
  line_.paint(p, width());
  QColor bottom = QColor::fromRgba(kLine);
  bottom.setAlphaF(0.5);
  p.fillRect(QRectF(0, height() - 1, width(), 1), bottom);
}

}  // namespace kw
