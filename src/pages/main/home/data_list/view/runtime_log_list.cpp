#include "pages/main/home/data_list/view/runtime_log_list.h"

#include "common/utils/general_utils.h"
#include "kit/style/kit_color.h"
#include "kit/widgets/kit_scroll_bar.h"
#include "kit/widgets/text_widget.h"
#include "pages/main/home/data_list/controller/home_data_list_controller.h"
#include "pages/main/home/data_list/view/data_list_text_settings.h"

#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStackedLayout>

namespace kw {

RuntimeLogList::RuntimeLogList(HomeDataListController& controller, MenuRequest onMenu, QWidget* parent)
    : QWidget(parent), controller_(controller), onMenu_(std::move(onMenu)) {
  stack_ = new QStackedLayout(this);
  stack_->setContentsMargins(12, 4, 0, 0);
  auto* emptyBox = new QWidget(this);
  auto* emptyLayout = new QVBoxLayout(emptyBox);
  empty_ = new TextWidget({.text = QStringLiteral("no_logs"),
                           .color = KitColorRole::secondaryText,
                           .size = 12,
                           .textAlign = TextAlign::center},
                          emptyBox);
  emptyLayout->addWidget(empty_, 0, Qt::AlignCenter);
  stack_->addWidget(emptyBox);

  text_ = new QPlainTextEdit(this);
  text_->setReadOnly(true);
  text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  text_->setFrameShape(QFrame::NoFrame);
  text_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  // The text's own selection menu is off: a secondary press opens the log menu.
  text_->setContextMenuPolicy(Qt::NoContextMenu);
  text_->setStyleSheet(QStringLiteral("background: transparent; color: %1; font-size: 12px;")
                           .arg(KitColor(KitColorRole::bodyText).resolve().name()));
  styleKitScrollBar(text_->verticalScrollBar(), KitColor(KitColorRole::raised).resolve(), {});
  stack_->addWidget(text_);

  emptyBox->installEventFilter(this);
  empty_->installEventFilter(this);
  text_->viewport()->installEventFilter(this);
  controller_.runtimeLogScrollController().attach(text_->verticalScrollBar());
  controller_.runtimeLogEntries().value([this](const std::vector<RuntimeLogEntry>& entries) { show(entries); },
                                        lifetime_);
  // Each line starts with its time in the chosen zone and format.
  whenCellTextSettingsChange(
      [this] {
        const std::vector<RuntimeLogEntry> entries = entries_;
        show(entries);
      },
      lifetime_);
}

RuntimeLogList::~RuntimeLogList() {
  lifetime_.release();
  controller_.runtimeLogScrollController().detach();
}

QString RuntimeLogList::entryText(const RuntimeLogEntry& entry) {
  QString line = GeneralUtils::formatTimestamp(Value(entry.timeMs));
  const auto add = [&line](const QString& part) {
    if (part.isEmpty()) return;
    if (!line.isEmpty()) line += QLatin1Char(' ');
    line += part;
  };
  if (!entry.level.isEmpty()) add(QStringLiteral("[") + entry.level.toUpper() + QStringLiteral("]"));
  if (!entry.source.isEmpty()) add(QStringLiteral("[") + entry.source + QStringLiteral("]"));
  add(entry.message);
  return line;
}

bool RuntimeLogList::isShowingEmptyState() const { return stack_->currentIndex() == 0; }

void RuntimeLogList::show(const std::vector<RuntimeLogEntry>& entries) {
  entries_ = entries;
  if (entries_.empty()) {
    text_->clear();
    stack_->setCurrentIndex(0);
    return;
  }
  QStringList lines;
  for (const RuntimeLogEntry& e : entries_) lines << entryText(e);
  QScrollBar* bar = text_->verticalScrollBar();
  const int kept = bar->value();
  text_->setPlainText(lines.join(QLatin1Char('\n')));
  // Replacing the text moves to the top; the reader's place stays, and the
  // controller decides when to jump to the newest entry.
  bar->setValue(kept);
  stack_->setCurrentIndex(1);
}

bool RuntimeLogList::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress) {
    auto* press = static_cast<QMouseEvent*>(event);
    if (press->button() == Qt::RightButton) {
      const std::vector<RuntimeLogEntry> copied = entries_;
      if (onMenu_) onMenu_(copied, press->globalPosition().toPoint());
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace kw
