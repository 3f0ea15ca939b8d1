/*
 * Shows one job at a time through a fixed sequence: Begin resets and reveals the strip,
 * ShowProgress moves the bar and names the file, ShowFinished fills the bar. Hiding it afterwards
 * is left to the owner, which also connects the cancel button.
 */
#include "app/qt/progress_strip.h"

#include "app/progress_tally.h"
#include "app/qt/designed_place.h"

#include <QDir>
#include <QFontMetrics>

#include <string_view>
#include <utility>

namespace app {

TProgressStrip::TProgressStrip(QWidget* parent) : QWidget(parent)
{
    const QRect strip = DesignedRect(window_design::ProgressStripBounds());
    setObjectName(QStringLiteral("pnlProgresso"));
    setGeometry(strip);
    // The strip's controls at their designed places in the panel, here inside the strip.
    const std::pair<QWidget*, std::string_view> controls[] = {
        {&pbProgresso, "pbProgresso"}, {&btnCancelar, "btnCancelar"}, {&lblArquivo, "lblArquivo"}};
    for (const auto& [control, name] : controls) {
        control->setObjectName(DesignedText(name));
        // Designed places are relative to the panel, child geometry to the strip. A control
        // designed at (30, 110) in a strip starting at (10, 100) lands at (20, 10).
        control->setGeometry(DesignedRect(window_design::Control(name).Bounds).translated(-strip.topLeft()));
    }
    pbProgresso.setRange(0, BAR_STEPS);
    btnCancelar.setText(DesignedText(window_design::Control("btnCancelar").Caption));
    lblArquivo.setTextFormat(Qt::PlainText);
    hide();
}

void TProgressStrip::Begin()
{
    pbProgresso.setValue(0);
    lblArquivo.clear();
    // The strip is reused, and the last job may have left the button disabled.
    btnCancelar.setEnabled(true);
    show();
}

void TProgressStrip::ShowProgress(std::int64_t done, std::int64_t total, const QString& fileName)
{
    // With a total of zero the bar stays where it is, while the file name still changes.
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
