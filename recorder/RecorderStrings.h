#pragma once
// The recorder's texts by string id, and how its modal dialogs are run (tests
// answer them instead of a person).

#include <QString>

#include <functional>

class QDialog;
class CWnd;

namespace kavro::recorder {

QString RecorderText(int id);
constexpr int kStrAppName = 57344;

// A message box of the library: its caption is the library's name, whatever program hosts it.
int RecorderMessage(CWnd* owner, const QString& text, unsigned type);

// Runs a modal dialog: exec() unless a runner is installed. The runner gets
// the dialog after it was set up and returns its result.
using DialogRunner = std::function<int(QDialog&)>;
DialogRunner SetDialogRunner(DialogRunner runner);
int RunModal(QDialog& dialog);

} // namespace kavro::recorder
