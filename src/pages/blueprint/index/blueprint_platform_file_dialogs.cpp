#include "pages/blueprint/index/blueprint_platform_file_dialogs.h"

#include "foundation/completion.h"

#include <QApplication>
#include <QFileDialog>

#include <memory>

namespace kw {

namespace {

// Opens the dialog over the active window without blocking the loop and
// completes with the chosen file, none when cancelled or gone.
QCoro::Task<std::optional<QString>> runFileDialog(QFileDialog::AcceptMode mode, QString suggestedName) {
  auto* dialog = new QFileDialog(QApplication::activeWindow());
  dialog->setAcceptMode(mode);
  dialog->setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  if (!suggestedName.isEmpty()) dialog->selectFile(suggestedName);
  dialog->setWindowModality(Qt::WindowModal);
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

}  // namespace

QCoro::Task<std::optional<QString>> BlueprintPlatformFileDialogs::chooseFileToOpen() {
  auto choosing = runFileDialog(QFileDialog::AcceptOpen, QString());
  co_return co_await std::move(choosing);
}

QCoro::Task<std::optional<QString>> BlueprintPlatformFileDialogs::chooseFileToSave(QString suggestedName) {
  auto choosing = runFileDialog(QFileDialog::AcceptSave, std::move(suggestedName));
  co_return co_await std::move(choosing);
}

}  // namespace kw
