// Build and first paint of a caution alert (the kit's card: title bar with
// its close button, the icon beside the wrapping message, cancel and confirm)
// beside the same layout made of plain QLabel and QPushButton widgets in a
// box layout, both 320 px wide, painted into a raster image. The icon's
// picture and the card's frame are cached after the first run, as they are
// in the terminal.
#include "bench_application.h"
#include "common/i18n/translation.h"
#include "common/utils/app_alert_dialog.h"
#include "kit/widgets/dialogs/app_alert_card.h"

#include <benchmark/benchmark.h>

#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

using namespace kw;

const QString kMessage = QStringLiteral("confirm_delete_account");

void paint(QWidget& widget) {
  QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  widget.render(&image);
  benchmark::DoNotOptimize(image.constBits());
}

void BM_CautionAlertCard(benchmark::State& state) {
  bench::ensureApplication();
  Translation::ensureRegistered();
  for (auto _ : state) {
    AppAlertCard card({AppAlertType::caution, kMessage});
    card.resize(card.sizeHint());
    paint(card);
  }
}
BENCHMARK(BM_CautionAlertCard)->Unit(benchmark::kMicrosecond);

void BM_CautionAlertPlainWidgets(benchmark::State& state) {
  bench::ensureApplication();
  Translation::ensureRegistered();
  const QPixmap icon = QIcon(QStringLiteral(":/assets/svg/caution_alert.svg")).pixmap(AppAlertCard::kIconSize);
  for (auto _ : state) {
    QWidget card;
    card.setFixedWidth(320);
    auto* column = new QVBoxLayout(&card);
    auto* bar = new QHBoxLayout();
    bar->addWidget(new QLabel(kw::tr(QStringLiteral("confirm_action"))), 1);
    auto* close = new QPushButton(QStringLiteral("x"));
    close->setFixedSize(AppAlertCard::kCloseButtonSize, AppAlertCard::kCloseButtonSize);
    bar->addWidget(close);
    column->addLayout(bar);
    auto* body = new QHBoxLayout();
    auto* picture = new QLabel();
    picture->setPixmap(icon);
    body->addWidget(picture, 0, Qt::AlignTop);
    auto* message = new QLabel(kw::tr(kMessage));
    message->setWordWrap(true);
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    body->addWidget(message, 1);
    column->addLayout(body, 1);
    auto* buttons = new QHBoxLayout();
    buttons->addWidget(new QPushButton(kw::tr(QStringLiteral("cancel"))), 1);
    buttons->addWidget(new QPushButton(kw::tr(QStringLiteral("confirm"))), 1);
    column->addLayout(buttons);
    card.resize(320, std::max(180, card.heightForWidth(320)));
    paint(card);
  }
}
BENCHMARK(BM_CautionAlertPlainWidgets)->Unit(benchmark::kMicrosecond);

}  // namespace
