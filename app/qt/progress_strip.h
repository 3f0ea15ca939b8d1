// The strip that shows work in progress: a bar over the whole job (bytes done of bytes
// to do), the file being worked on, and a button that cancels. It sits in the free band
// between the source list and the destination label (its controls' designed places) and
// is hidden while nothing runs, so the idle window is exactly the designed one.
#pragma once

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>

#include <cstdint>

namespace app {

class TProgressStrip : public QWidget {
public:
    explicit TProgressStrip(QWidget* parent);

    // Shows the strip at the start of a job.
    void Begin();
    void ShowProgress(std::int64_t done, std::int64_t total, const QString& fileName);
    // A full bar: the job is done.
    void ShowFinished();

    QPushButton& CancelButton() { return btnCancelar; }

private:
    void ShowFileName(const QString& fileName);

    QProgressBar pbProgresso{this};
    QPushButton btnCancelar{this};
    QLabel lblArquivo{this};
};

} // namespace app
