#include "pages/blueprint/index/page/blueprint_platform_file_dialogs.h"

#include "kit/widgets/dialogs/file_dialog_choice.h"

#include <QApplication>
#include <QFileDialog>

namespace kw {

namespace {

// Over the active window, without blocking the loop.
QFileDialog* makeFileDialog(QFileDialog::AcceptMode mode, const QString& suggestedName) {
  auto* dialog = new QFileDialog(QApplication::activeWindow());
  dialog->setAcceptMode(mode);
  dialog->setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  if (!suggestedName.isEmpty()) dialog->selectFile(suggestedName);
  dialog->setWindowModality(Qt::WindowModal);
  return dialog;
}

}  // namespace

QCoro::Task<std::optional<QString>> BlueprintPlatformFileDialogs::chooseFileToOpen() {
  auto choosing = awaitFileDialogChoice(makeFileDialog(QFileDialog::AcceptOpen, QString()));
  co_return co_await std::move(choosing);
}

QCoro::Task<std::optional<QString>> BlueprintPlatformFileDialogs::chooseFileToSave(QString suggestedName) {
  auto choosing = awaitFileDialogChoice(makeFileDialog(QFileDialog::AcceptSave, suggestedName));
  co_return co_await std::move(choosing);
}

}  // namespace kw
