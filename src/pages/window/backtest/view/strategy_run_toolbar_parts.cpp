#include "pages/window/backtest/view/strategy_run_toolbar_parts.h"

#include "kit/widgets/icons/icon_widget.h"
#include "kit/widgets/text_widget.h"
#include "pages/window/backtest/view/back_test_figures.h"

#include <QHBoxLayout>
#include <QPainter>

namespace kw {

namespace {
constexpr double kIconSize = 16;
constexpr int kButtonHeight = 28;
}  // namespace

QString strategyRunSvg(const char* name) { return QStringLiteral("assets/svg/%1.svg").arg(QLatin1String(name)); }

ButtonWidgetOptions strategyRunActionButton(const QString& icon, const QString& label, const QString& tooltip,
                                            std::function<void()> onTap, double width, bool enabled,
                                            bool showDisabledOverlay) {
  auto* content = new QWidget();
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  row->addStretch(1);
  row->addWidget(IconWidget::svg(icon, {.size = kIconSize}));
  row->addWidget(new TextWidget({.text = label,
                                 .color = KitColor::fixed(QColor::fromRgba(back_test_colors::kBodyText)),
                                 .size = 12,
                                 .maxLines = 1,
                                 .softWrap = false,
                                 .overflow = TextOverflow::ellipsis}));
  row->addStretch(1);
  content->setAttribute(Qt::WA_TransparentForMouseEvents);
  ButtonWidgetOptions o;
  o.type = ButtonWidgetType::child;
  o.child = content;
  o.tooltip = tooltip;
  if (enabled) o.onTap = KitAction<>(std::move(onTap));
  o.width = width;
  o.height = kButtonHeight;
  o.backgroundColor = KitColorRole::raised;
  o.isEnabled = enabled;
  o.showDisabledOverlay = showDisabledOverlay;
  return o;
}

QWidget* strategyRunToolbarDivider() {
  auto* line = new QWidget();
  line->setFixedSize(1, 18);
  line->setAutoFillBackground(true);
  QPalette palette = line->palette();
  palette.setColor(QPalette::Window, QColor::fromRgba(back_test_colors::kLine));
  line->setPalette(palette);
  return line;
}

void paintStrategyRunToolbarGround(QPainter& painter, const QRect& rect) {
  painter.fillRect(rect, QColor::fromRgba(back_test_colors::kGround));
  painter.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), QColor::fromRgba(back_test_colors::kLine));
}

}  // namespace kw
