#include "kit/widgets/dialogs/file_dialog_choice.h"

#include "foundation/completion.h"

#include <QFileDialog>

#include <memory>

namespace kw {

QCoro::Task<std::optional<QString>> awaitFileDialogChoice(QFileDialog* dialog) {
  // Direct connections: a queued resumption would be lost once the dialog
  // is deleted, and the dialog goes with its window.
  struct Outcome {
    int result = QDialog::Rejected;
    bool gone = false;
    Completion closed;
  };
  auto outcome = std::make_shared<Outcome>();
  QObject::connect(dialog, &QDialog::finished, dialog, [outcome](int result) {
    outcome->result = result;
    outcome->closed.complete();
  });
  QObject::connect(dialog, &QObject::destroyed, [outcome] {
    outcome->gone = true;
    outcome->closed.complete();
  });
  dialog->open();
  co_await outcome->closed.wait();
  if (outcome->gone) co_return std::nullopt;
  const QStringList chosen = dialog->selectedFiles();
  dialog->deleteLater();
  if (outcome->result != QDialog::Accepted || chosen.isEmpty()) co_return std::nullopt;
  co_return chosen.front();
}

}  // namespace kw
