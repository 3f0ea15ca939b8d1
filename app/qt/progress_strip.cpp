#include "app/qt/progress_strip.h"

#include "app/progress_tally.h"

#include <QDir>
#include <QFontMetrics>

namespace app {

TProgressStrip::TProgressStrip(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pnlProgresso"));
    setGeometry(GEOMETRY);
    pbProgresso.setObjectName(QStringLiteral("pbProgresso"));
    pbProgresso.setGeometry(0, 3, 337, 19);
    pbProgresso.setRange(0, BAR_STEPS);
    btnCancelar.setObjectName(QStringLiteral("btnCancelar"));
    btnCancelar.setGeometry(343, 0, 90, 25); // as high as the window's other buttons
    btnCancelar.setText(QStringLiteral("Cancelar"));
    lblArquivo.setObjectName(QStringLiteral("lblArquivo"));
    lblArquivo.setGeometry(0, 28, 433, 15);
    lblArquivo.setTextFormat(Qt::PlainText);
    hide();
}

void TProgressStrip::Begin()
{
    pbProgresso.setValue(0);
    lblArquivo.clear();
    btnCancelar.setEnabled(true);
    show();
}

void TProgressStrip::ShowProgress(std::int64_t done, std::int64_t total, const QString& fileName)
{
    if (total > 0)
        pbProgresso.setValue(BarPosition(done, total));
    ShowFileName(fileName);
}

void TProgressStrip::ShowFinished()
{
    pbProgresso.setValue(BAR_STEPS);
}

void TProgressStrip::ShowFileName(const QString& fileName)
{
    // A long path loses its middle rather than its file name.
    const QString shown = QDir::toNativeSeparators(fileName);
    lblArquivo.setText(lblArquivo.fontMetrics().elidedText(shown, Qt::ElideMiddle, lblArquivo.width()));
    lblArquivo.setToolTip(shown);
}

} // namespace app
