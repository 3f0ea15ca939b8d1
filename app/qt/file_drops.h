// Files dropped on a control from a file manager.
#pragma once

#include <QObject>
#include <QStringList>

#include <functional>

class QWidget;

namespace app {

// Watches a control for drops that carry local files (file-manager URLs) and hands their
// full paths, in the order given, to onDrop; any other drop is left to the control.
class TFileDrops : public QObject {
public:
    using TDropHandler = std::function<void(const QStringList& paths)>;

    TFileDrops(QWidget& target, TDropHandler onDrop);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TDropHandler FOnDrop;
};

} // namespace app
