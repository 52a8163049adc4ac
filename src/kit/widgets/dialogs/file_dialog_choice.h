#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class QFileDialog;

namespace kw {

// Opens the prepared dialog without blocking the loop and completes with
// its first chosen path; none when it was cancelled or went with its
// window. The dialog is deleted afterwards.
QCoro::Task<std::optional<QString>> awaitFileDialogChoice(QFileDialog* dialog);

}  // namespace kw
