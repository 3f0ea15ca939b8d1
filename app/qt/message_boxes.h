// The window's message boxes in Qt: the plain message of a finished command and the error
// box, both modal with the application title as caption, a single OK button and their
// place in the middle of the screen; and the Yes/No question.
#pragma once

#include <QString>

class QWidget;

namespace app {

// A message box with no icon.
void ShowMessage(QWidget* parent, const QString& text);

// The error box: the error icon and text as given.
void ShowError(QWidget* parent, const QString& text);

// A question with Yes and No, Yes the default; true for Yes.
bool AskYesNo(QWidget* parent, const QString& question);

} // namespace app
