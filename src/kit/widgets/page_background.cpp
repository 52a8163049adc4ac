/*
 * Nests content in a coloured box and that box in the root, both through margin-free layouts.
 */
#include "kit/widgets/page_background.h"

#include "kit/style/zev_adov_theme.h"

#include <QFont>
#include <QPalette>
#include <QVBoxLayout>

namespace kw {
namespace {

// `child` edge to edge in `box`.
void fillEdgeToEdge(QWidget* box, QWidget* child) {
  // The layout makes child a child of box. The box must not have a layout yet, as Qt does not
  // install a second one.
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(child);
}

}  // namespace

void fillWithPageBackground(QWidget* root, QWidget* content, int bodyTextPixelSize) {
  auto* background = new QWidget(root);
  background->setObjectName(QStringLiteral("pageBackground"));
  // Without this a plain child widget would not paint its palette's window colour.
  background->setAutoFillBackground(true);
  QPalette bg = background->palette();
  bg.setColor(QPalette::Window, QColor::fromRgba(kPageBackground));
  background->setPalette(bg);
  fillEdgeToEdge(background, content);

  QFont font;
  font.setPixelSize(bodyTextPixelSize);
  root->setFont(font);
  fillEdgeToEdge(root, background);
}

}  // namespace kw
