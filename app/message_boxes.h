// The window's two message boxes: the plain message of a finished command and the error
// box shown for any failure that leaves a button handler. Both are modal, carry the
// application title as caption, have a single OK button and sit in the middle of the
// screen.
#pragma once

#include <QString>

#include <exception>

class QWidget;

namespace app {

// A message box with no icon.
void ShowMessage(QWidget* parent, const QString& text);

// The error box: the error icon and the failure's message as ErrorBoxText gives it.
void ShowException(QWidget* parent, const std::exception& error);

// The message as the error box shows it: with a "." appended when its last character
// sorts above "." (so a message never ends without a full stop or other closing mark).
QString ErrorBoxText(const QString& message);

} // namespace app
