// The designed window's texts and places in Qt's terms.
#pragma once

#include "app/window_design.h"

#include <QRect>
#include <QString>

#include <string_view>

namespace app {

inline QString DesignedText(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline QRect DesignedRect(const window_design::TRect& rect)
{
    return QRect(rect.Left, rect.Top, rect.Width, rect.Height);
}

} // namespace app
