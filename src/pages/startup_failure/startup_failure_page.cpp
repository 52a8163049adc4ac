#include "pages/startup_failure/startup_failure_page.h"

#include "common/i18n/translation.h"
#include "foundation/diagnostics.h"
#include "kit/style/zev_adov_theme.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace kw {
namespace {

constexpr int kCardWidth = 560;
constexpr int kCardPadding = 32;
constexpr int kCardRadius = 8;

// Outside input never renders as markup, and the user may copy any of it.
QLabel* plainLabel(const QString& text, const QString& name, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  return label;
}

void setTextColor(QWidget* widget, const QColor& color) {
  QPalette p = widget->palette();
  p.setColor(QPalette::WindowText, color);
  widget->setPalette(p);
}

QString hex(const QColor& color) { return color.name(QColor::HexArgb); }

}  // namespace

StartupFailurePage::StartupFailurePage(StartupFailureState state, std::function<void()> quit, QWidget* parent)
    : QWidget(parent), state_(std::move(state)), quit_(std::move(quit)) {
  setObjectName(QStringLiteral("StartupFailurePage"));
  const ZevAdovTheme theme = buildZevAdovTheme();
  setPalette(theme.palette);
  // Opaque: the main window is see-through until a page paints it.
  setAttribute(Qt::WA_OpaquePaintEvent);
  QFont font;
  font.setPixelSize(14);
  setFont(font);

  card_ = new QWidget(this);
  card_->setObjectName(QStringLiteral("startupFailureCard"));
  card_->setFixedWidth(kCardWidth);
  auto* column = new QVBoxLayout(card_);
  column->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
  column->setSpacing(16);

  QLabel* title = plainLabel(kw::tr(QStringLiteral("startup_failed_title")), QStringLiteral("startupFailureTitle"), card_);
  QFont titleFont = font;
  titleFont.setPixelSize(20);
  titleFont.setWeight(QFont::DemiBold);
  title->setFont(titleFont);
  setTextColor(title, theme.palette.color(QPalette::BrightText));
  column->addWidget(title);

  const QString message = kw::tr(messageKey(state_.kind), {{QStringLiteral("path"), state_.file}});
  QLabel* advice = plainLabel(message, QStringLiteral("startupFailureMessage"), card_);
  setTextColor(advice, theme.textTheme.body);
  column->addWidget(advice);

  QLabel* detail = plainLabel(state_.text, QStringLiteral("startupFailureDetail"), card_);
  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  mono.setPixelSize(12);
  detail->setFont(mono);
  detail->setMargin(12);
  detail->setAutoFillBackground(true);
  QPalette detailPalette = detail->palette();
  detailPalette.setColor(QPalette::Window, theme.palette.color(QPalette::Dark));
  detailPalette.setColor(QPalette::WindowText, theme.colorScheme.onSurfaceVariant);
  detail->setPalette(detailPalette);
  detail->setVisible(!state_.text.isEmpty());
  column->addWidget(detail);

  quitButton_ = new QPushButton(kw::tr(QStringLiteral("startup_failed_quit")), card_);
  quitButton_->setObjectName(QStringLiteral("startupFailureQuit"));
  quitButton_->setCursor(Qt::PointingHandCursor);
  quitButton_->setDefault(true);
  quitButton_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 4px;"
                                           " padding: 8px 28px; }"
                                           "QPushButton:hover { background: %3; }")
                                .arg(hex(theme.colorScheme.primary), hex(theme.colorScheme.onPrimary),
                                     hex(theme.colorScheme.primary.lighter(115))));
  connect(quitButton_, &QPushButton::clicked, this, [this] {
    if (quit_) quit_();
  });
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(quitButton_);
  column->addSpacing(8);
  column->addLayout(buttons);

  auto* outer = new QVBoxLayout(this);
  outer->addStretch(1);
  outer->addWidget(card_, 0, Qt::AlignHCenter);
  outer->addStretch(2);
}

QString StartupFailurePage::messageKey(StartupFailureKind kind) {
  switch (kind) {
    case StartupFailureKind::keyStore: return QStringLiteral("startup_failed_key_store");
    case StartupFailureKind::damagedFile: return QStringLiteral("startup_failed_damaged_file");
    case StartupFailureKind::folderInUse: return QStringLiteral("startup_failed_folder_in_use");
    case StartupFailureKind::other: return QStringLiteral("startup_failed_other");
  }
  return QStringLiteral("startup_failed_other");
}

QString StartupFailurePage::describe(const StartupFailureState& state) {
  switch (state.kind) {
    case StartupFailureKind::keyStore: return QStringLiteral("key store");
    case StartupFailureKind::damagedFile: return QStringLiteral("damaged file ") + state.file;
    case StartupFailureKind::folderInUse: return QStringLiteral("data folder in use ") + state.file;
    case StartupFailureKind::other: return QStringLiteral("other");
  }
  return QStringLiteral("other");
}

void StartupFailurePage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Wrapped labels only know their height for a width; the card's is fixed.
  card_->setFixedHeight(card_->layout()->totalHeightForWidth(kCardWidth));
}

void StartupFailurePage::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Window));
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(palette().color(QPalette::AlternateBase));
  painter.drawRoundedRect(QRectF(card_->geometry()), kCardRadius, kCardRadius);
}

void StartupFailurePage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (announced_) return;
  announced_ = true;
  // Set here, not when built: the page gets its window only when placed.
  quitButton_->setFocus(Qt::OtherFocusReason);
  debugPrint(QStringLiteral("[startup] failure shown: ") + describe(state_));
}

}  // namespace kw
