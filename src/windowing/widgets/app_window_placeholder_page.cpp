/*
 * Lays out a static card that describes one window entry. Everything is read from the entry during
 * construction, so showing a changed entry takes a new page.
 */
#include "windowing/widgets/app_window_placeholder_page.h"

#include "foundation/json_writer.h"
#include "kit/style/kit_color.h"

#include <QFormLayout>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace kw {
namespace {

// Titles, ids and arguments may come from outside (a blueprint's name, a
// link): they are shown as written, never read as markup.
QLabel* plainLabel(const QString& text, QWidget* parent) {
  // By default a QLabel guesses the format from its text, and a title such as "<b>x</b>" would
  // appear in bold without its tags.
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  return label;
}

// Used for the values in the rows, so that a user can select an id with the mouse and copy it.
QLabel* selectableLabel(const QString& text, QWidget* parent) {
  QLabel* label = plainLabel(text, parent);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

}  // namespace

AppWindowPlaceholderPage::AppWindowPlaceholderPage(const AppWindowEntry& entry, QWidget* parent)
    : QWidget(parent), entry_(entry) {
  // A plain child widget does not paint its own background; without this the Window colour set
  // below would not show. The colours are resolved once, here.
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, KitColor(KitColorRole::pageBackground).resolve());
  pal.setColor(QPalette::WindowText, KitColor(KitColorRole::bodyText).resolve());
  setPalette(pal);

  auto* outer = new QVBoxLayout(this);
  auto* card = new QFrame(this);
  card->setMaximumWidth(560);
  // Equal stretches above and below centre the card vertically, and AlignHCenter does so
  // horizontally, up to its maximum width of 560.
  outer->addStretch();
  outer->addWidget(card, 0, Qt::AlignHCenter);
  outer->addStretch();

  auto* column = new QVBoxLayout(card);
  QLabel* title = plainLabel(entry.title(), card);
  QFont big = title->font();
  // Scales the inherited size instead of fixing one: a 10 point font becomes 16 point.
  big.setPointSizeF(big.pointSizeF() * 1.6);
  big.setBold(true);
  title->setFont(big);
  column->addWidget(title);

  // Two different reasons for an empty window: the placeholder scene means that no scene is bound
  // yet, while another scene is known but is being shown by this fallback page.
  const bool idle = entry.scene() == AppWindowSceneType::placeholder;
  QLabel* message = plainLabel(idle ? QStringLiteral("当前窗口已创建，但还没有绑定具体业务场景。")
                                     : QStringLiteral("当前场景已完成窗口注册，但独立窗口页面还没有接入。"),
                                card);
  message->setWordWrap(true);
  column->addWidget(message);

  auto* rows = new QFormLayout();
  rows->addRow(QStringLiteral("windowId"), selectableLabel(entry.windowId(), card));
  rows->addRow(QStringLiteral("scene"), selectableLabel(sceneKey(entry.scene()), card));
  rows->addRow(QStringLiteral("sceneLabel"), selectableLabel(defaultTitle(entry.scene()), card));
  rows->addRow(QStringLiteral("viewId"),
               selectableLabel(entry.viewId() ? QString::number(*entry.viewId())
                                              : QStringLiteral("未绑定引擎视图"),
                               card));
  rows->addRow(QStringLiteral("state"), selectableLabel(lifecycleStateName(entry.lifecycleState()), card));
  column->addLayout(rows);

  column->addWidget(plainLabel(QStringLiteral("arguments"), card));
  auto* arguments = new QPlainTextEdit(card);
  arguments->setReadOnly(true);
  // Empty arguments show a word for "none" in place of empty JSON. setPlainText() keeps markup
  // inside argument values literal.
  arguments->setPlainText(entry.arguments().size() == 0
                              ? QStringLiteral("无")
                              : json::writeText(entry.arguments(), json::WriteOptions{2}));
  column->addWidget(arguments);
}

}  // namespace kw
