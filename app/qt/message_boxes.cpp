#include "app/qt/message_boxes.h"

#include "app/application_title.h"
#include "app/qt/designed_place.h"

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
        : QMessageBox(icon, QString::fromStdString(ApplicationTitle()), text, QMessageBox::Ok, parent)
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

void ShowError(QWidget* parent, const QString& text)
{
    ShowBox(QMessageBox::Critical, text, parent);
}

bool AskYesNo(QWidget* parent, const QString& question)
{
    QMessageBox box(QMessageBox::Question, DesignedText(window_design::QUESTION_CAPTION), question, QMessageBox::Yes | QMessageBox::No,
                    parent);
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

} // namespace app
