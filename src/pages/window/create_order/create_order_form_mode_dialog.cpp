#include "pages/window/create_order/create_order_form_mode_dialog.h"

#include "common/i18n/translation.h"
#include "common/utils/app_alert_dialog.h"
#include "foundation/async.h"
#include "foundation/errors.h"
#include "foundation/service_registry.h"
#include "kit/style/kit_color.h"
#include "kit/style/kit_font.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/dialogs/app_dialog.h"
#include "kit/widgets/dialogs/dialog_route.h"
#include "kit/widgets/text_widget.h"
#include "services/settings/order_config_service.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

namespace kw {

MarginModeTile::MarginModeTile(MarginModeTileOptions options, QWidget* parent)
    : KitWidget(parent), options_(std::move(options)) {
  setFixedHeight(kHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setCursor(options_.onTap ? Qt::PointingHandCursor : Qt::ForbiddenCursor);
}

void MarginModeTile::setOptions(MarginModeTileOptions options) {
  options_ = std::move(options);
  setCursor(options_.onTap ? Qt::PointingHandCursor : Qt::ForbiddenCursor);
  update();
}

void MarginModeTile::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, true);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const bool active = options_.selected || static_cast<bool>(options_.onTap);
  if (options_.selected) {
    QColor faint = kAccent;
    faint.setAlphaF(0.12);
    painter.setBrush(faint);
    painter.setPen(QPen(kAccent, 1));
  } else {
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(color(active ? KitColorRole::track : KitColorRole::raised), 1));
  }
  painter.drawRoundedRect(box, 4, 4);
  if (options_.selected) {
    // The check badge in the bottom-left corner.
    QPainterPath badge;
    badge.moveTo(box.left(), box.bottom() - 12);
    badge.lineTo(box.left() + 12, box.bottom());
    badge.lineTo(box.left() + 4, box.bottom());
    badge.quadTo(box.left(), box.bottom(), box.left(), box.bottom() - 4);
    badge.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(kAccent);
    painter.drawPath(badge);
    painter.setPen(QPen(color(KitColorRole::strongText), 1.2));
    painter.drawLine(QPointF(box.left() + 1.5, box.bottom() - 4), QPointF(box.left() + 3, box.bottom() - 2.5));
    painter.drawLine(QPointF(box.left() + 3, box.bottom() - 2.5), QPointF(box.left() + 6, box.bottom() - 6));
  }
  painter.setFont(kitFont(13, 500));
  painter.setPen(active ? color(KitColorRole::strongText) : color(KitColorRole::secondaryText));
  if (!active) painter.setOpacity(0.6);
  painter.drawText(rect(), Qt::AlignCenter, kw::tr(options_.label));
}

void MarginModeTile::mousePressEvent(QMouseEvent* event) {
  event->accept();
  pressed_ = event->button() == Qt::LeftButton;
}

void MarginModeTile::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  const bool wasPressed = pressed_;
  pressed_ = false;
  if (!wasPressed || !rect().contains(event->position().toPoint())) return;
  const KitAction<> tap = options_.onTap;
  tap();
}

CreateOrderMarginModeDialog::CreateOrderMarginModeDialog(qint64 storedMode, QWidget* parent)
    : KitWidget(parent), workingMode_(storedMode) {
  setObjectName(QStringLiteral("createOrderMarginModeDialog"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(kInset, kInset, kInset, kInset);
  column->setSpacing(12);
  auto* tiles = new QHBoxLayout();
  tiles->setSpacing(10);
  isolated_ = new MarginModeTile({.label = QStringLiteral("isolated_margin")});
  cross_ = new MarginModeTile({.label = QStringLiteral("cross_margin"), .onTap = [this] { workingMode_.set(0); }});
  isolated_->setObjectName(QStringLiteral("isolatedTile"));
  cross_->setObjectName(QStringLiteral("crossTile"));
  tiles->addWidget(isolated_, 1);
  tiles->addWidget(cross_, 1);
  column->addLayout(tiles);

  auto* divider = new QWidget();
  divider->setFixedHeight(1);
  divider->setAutoFillBackground(true);
  QPalette palette = divider->palette();
  palette.setColor(QPalette::Window, KitColor(KitColorRole::raised).resolve());
  divider->setPalette(palette);
  column->addWidget(divider);
  for (const auto& [label, description] :
       {std::pair{QStringLiteral("cross_margin_mode_label"), QStringLiteral("cross_margin_mode_description")},
        std::pair{QStringLiteral("isolated_margin_mode_label"), QStringLiteral("isolated_margin_mode_description")}}) {
    auto* text = new QVBoxLayout();
    text->setSpacing(4);
    text->addWidget(new TextWidget({.text = label, .color = KitColorRole::strongText, .size = 12, .weight = 700}));
    text->addWidget(new TextWidget(
        {.text = description, .color = KitColorRole::secondaryText, .size = 12, .lineHeight = 1.5}));
    column->addLayout(text);
  }
  confirm_ = new ButtonWidget(ButtonWidget::primary(
      QStringLiteral("confirm"), {.onTap = [this] { spawn(confirm()); }, .height = 34, .fullWidth = true}));
  column->addWidget(confirm_);
  workingMode_.changes([this](qint64) { refresh(); }, lifetime());
  refresh();
}

void CreateOrderMarginModeDialog::refresh() {
  MarginModeTileOptions isolated = isolated_->options();
  isolated.selected = workingMode_.current() == 1;
  isolated_->setOptions(std::move(isolated));
  MarginModeTileOptions cross = cross_->options();
  cross.selected = workingMode_.current() == 0;
  cross_->setOptions(std::move(cross));
}

QCoro::Task<void> CreateOrderMarginModeDialog::confirm() {
  const LifetimeGuard guard = lifetime().guard();
  std::optional<QString> failure;
  try {
    if (auto* config = tryFind<OrderConfigService>()) {
      auto storeTask = config->updateAccountModel(workingMode_.current());
      co_await std::move(storeTask);
    }
  } catch (...) {
    failure = describeException(std::current_exception()).trimmed();
  }
  if (!guard) co_return;
  if (failure) {
    // Not stored: the dialog stays open so the user can try again.
    auto alertTask = AppAlertDialog::show(this, failure->isEmpty() ? kw::tr(QStringLiteral("please_retry_later")) : *failure,
                                          AppAlertType::warning);
    co_await std::move(alertTask);
    co_return;
  }
  if (DialogRoute* route = DialogRoute::of(this)) route->close();
}

QCoro::Task<void> CreateOrderMarginModeDialog::show(QWidget* context) {
  auto* config = tryFind<OrderConfigService>();
  auto* content = new CreateOrderMarginModeDialog(config ? config->accountModel().current() : 0);
  auto showTask = AppDialog::show<bool>(context, content, QStringLiteral("account_mode"), kWidth);
  co_await std::move(showTask);
}

}  // namespace kw
