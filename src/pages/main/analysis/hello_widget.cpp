/*
 * Shows the controller's title in a centred plain-text label that fills the widget and follows
 * later changes of the title.
 */
#include "pages/main/analysis/hello_widget.h"

#include "kit/style/kit_color.h"
#include "pages/main/controllers/analysis_controller.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kw {

HelloWidget::HelloWidget(AnalysisController& controller, QWidget* parent)
    : QWidget(parent), title_(new QLabel(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  title_->setObjectName(QStringLiteral("analysisTitle"));
  title_->setTextFormat(Qt::PlainText);
  title_->setAlignment(Qt::AlignCenter);
  QPalette pal = title_->palette();
  pal.setColor(QPalette::WindowText, KitColor(KitColorRole::bodyText).resolve());
  title_->setPalette(pal);
  layout->addWidget(title_);
  // The present title is set directly and the subscription brings later ones; it is tied to
  // lifetime_ because its callback captures this widget.
  ObservableValue<QString>& title = controller.state().title;
  title_->setText(title.current());
  title.changes([this](const QString& text) { title_->setText(text); }, lifetime_);
}

}  // namespace kw
