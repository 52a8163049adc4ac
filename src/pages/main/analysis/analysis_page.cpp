/*
 * Fills the tab edge to edge with one HelloWidget and hands it the AnalysisController found in the
 * service registry, which must be able to supply it by then.
 */
#include "pages/main/analysis/analysis_page.h"

#include "foundation/service_registry.h"
#include "pages/main/analysis/hello_widget.h"
#include "pages/main/controllers/analysis_controller.h"

#include <QVBoxLayout>

namespace kw {

AnalysisPage::AnalysisPage(QWidget* parent)
    : QWidget(parent), hello_(new HelloWidget(kw::find<AnalysisController>(), this)) {
  setObjectName(QStringLiteral("analysisPage"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(hello_);
}

}  // namespace kw
