#include "app/message_boxes.h"

#include "app/application_title.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>

namespace app {

namespace {

// A message box that places itself in the middle of its screen rather than over its
// parent window.
class TScreenCentredMessageBox : public QMessageBox {
public:
    TScreenCentredMessageBox(QMessageBox::Icon icon, const QString& text, QWidget* parent)
        : QMessageBox(icon, ApplicationTitle(), text, QMessageBox::Ok, parent)
    {
        // Paths and system texts are shown as they are, never read as markup.
        setTextFormat(Qt::PlainText);
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        // The box settles its size while it is being shown; centre it after that.
        QMessageBox::showEvent(event);
        const QScreen* screen = parentWidget() != nullptr ? parentWidget()->screen() : QGuiApplication::primaryScreen();
        if (screen != nullptr)
            move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    }
};

void ShowBox(QMessageBox::Icon icon, const QString& text, QWidget* parent)
{
    TScreenCentredMessageBox box(icon, text, parent);
    box.exec();
}

} // namespace

void ShowMessage(QWidget* parent, const QString& text)
{
    ShowBox(QMessageBox::NoIcon, text, parent);
}

void ShowException(QWidget* parent, const std::exception& error)
{
    ShowBox(QMessageBox::Critical, ErrorBoxText(QString::fromStdString(error.what())), parent);
}

QString ErrorBoxText(const QString& message)
{
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

} // namespace app
