#include "pages/blueprint/node_panel/node_category_column.h"

#include "common/i18n/translation.h"
#include "kit/style/kit_font.h"
#include "kit/widgets/kit_color_mix.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace kw {

namespace {

constexpr double kLabelLeft = 14;
constexpr double kLabelRight = 10;
constexpr double kLabelSize = 12;
constexpr double kBarWidth = 2;
constexpr double kBarHeight = 16;

// The ease-in-out of the web: a slow start, a slow landing.
QEasingCurve slideCurve() {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
  return curve;
}

}  // namespace

const std::array<NodeCategoryEntry, kNodeCategoryRowCount>& nodeCategoryEntries() {
  static const std::array<NodeCategoryEntry, kNodeCategoryRowCount> entries = [] {
    std::array<NodeCategoryEntry, kNodeCategoryRowCount> out;
    out[0] = {std::nullopt, nodeCategoryLabelKey(std::nullopt)};
    size_t row = 1;
    for (BlueprintNodeCategory category : blueprintEnumMembers<BlueprintNodeCategory>()) {
      if (row < out.size()) out[row++] = {category, nodeCategoryLabelKey(category)};
    }
    return out;
  }();
  return entries;
}

QString nodeCategoryLabelKey(std::optional<BlueprintNodeCategory> filter) {
  return filter ? labelKey(*filter) : QStringLiteral("all_label");
}

int nodeCategoryRow(std::optional<BlueprintNodeCategory> filter) {
  const auto& entries = nodeCategoryEntries();
  for (int row = 0; row < kNodeCategoryRowCount; ++row) {
    if (entries[static_cast<size_t>(row)].filter == filter) return row;
  }
  return 0;
}

std::optional<int> nodeCategoryRowAt(double y) {
  if (!std::isfinite(y) || y < kNodeCategoryTop) return std::nullopt;
  const int row = static_cast<int>(std::floor((y - kNodeCategoryTop) / kNodeCategoryRowHeight));
  if (row >= kNodeCategoryRowCount) return std::nullopt;
  return row;
}

NodeCategoryColumn::NodeCategoryColumn(std::function<void(std::optional<BlueprintNodeCategory>)> onSelect,
                                       QWidget* parent)
    : KitWidget(parent), onSelect_(std::move(onSelect)) {
  setObjectName(QStringLiteral("node_panel_category_column"));
  setMinimumHeight(sizeHint().height());
}

void NodeCategoryColumn::setSelectedRow(int row, bool animate) {
  row = row >= 0 && row < kNodeCategoryRowCount ? row : 0;
  if (row == selected_) return;
  selected_ = row;
  slide_.animateTo(row, animate ? kNodeCategorySlideMs : 0, slideCurve());
  update();
}

double NodeCategoryColumn::selectedShare(int row) const {
  return std::clamp(1.0 - std::abs(slide_.value() - row), 0.0, 1.0);
}

QSize NodeCategoryColumn::sizeHint() const {
  return {static_cast<int>(kNodeCategoryColumnWidth),
          static_cast<int>(nodeCategoryRowTop(kNodeCategoryRowCount) + kNodeCategoryTop)};
}

void NodeCategoryColumn::kitChanged(KitChange change) {
  if (change == KitChange::locale) labelsReady_ = false;
  KitWidget::kitChanged(change);
}

void NodeCategoryColumn::paintHighlight(QPainter& painter, double top) const {
  const QRectF box(0, top, width(), kNodeCategoryRowHeight);
  const QColor accent = color(KitColorRole::accent);
  const auto faded = [&accent](double alpha) {
    QColor c = accent;
    c.setAlphaF(alpha);
    return c;
  };
  QLinearGradient ground(box.topLeft(), box.topRight());
  ground.setColorAt(0, faded(0));
  ground.setColorAt(1, faded(0.22));
  painter.fillRect(box, ground);
  QLinearGradient edge(box.topLeft(), box.topRight());
  edge.setColorAt(0, faded(0));
  edge.setColorAt(1, faded(0.6));
  painter.fillRect(QRectF(box.left(), box.top(), box.width(), 1), edge);
  painter.fillRect(QRectF(box.left(), box.bottom() - 1, box.width(), 1), edge);
  painter.fillRect(QRectF(box.right() - kBarWidth, box.center().y() - kBarHeight / 2, kBarWidth, kBarHeight), accent);
}

void NodeCategoryColumn::paintEvent(QPaintEvent*) {
  if (!labelsReady_) {
    const auto& entries = nodeCategoryEntries();
    for (size_t row = 0; row < entries.size(); ++row) {
      const QString text = kw::tr(entries[row].labelKey);
      plainLabels_[row].setText(text, kitFont(kLabelSize, QFont::Normal));
      selectedLabels_[row].setText(text, kitFont(kLabelSize, QFont::DemiBold));
    }
    labelsReady_ = true;
  }
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  paintHighlight(painter, highlightTop());
  const QColor plain = color(KitColorRole::bodyText);
  const QColor strong = color(KitColorRole::strongText);
  const double labelWidth = std::max(0.0, width() - kLabelLeft - kLabelRight);
  for (int row = 0; row < kNodeCategoryRowCount; ++row) {
    const double share = selectedShare(row);
    const ElidedTextLine& label =
        share >= 0.5 ? selectedLabels_[static_cast<size_t>(row)] : plainLabels_[static_cast<size_t>(row)];
    const double lineHeight = QFontMetricsF(label.font()).height();
    painter.setPen(kitColorMix(plain, strong, share));
    label.draw(painter, QPointF(kLabelLeft, nodeCategoryRowTop(row) + (kNodeCategoryRowHeight - lineHeight) / 2),
               labelWidth);
  }
}

void NodeCategoryColumn::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
  const std::optional<int> row = nodeCategoryRowAt(event->position().y());
  if (!row) return;
  const auto select = onSelect_;  // the owner may rebuild from inside it
  if (select) select(nodeCategoryEntries()[static_cast<size_t>(*row)].filter);
}

}  // namespace kw
