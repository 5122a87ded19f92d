#include "ui/window_placement.h"

#include <QScreen>
#include <QWindow>

#include <algorithm>

namespace window_placement {

QRect initialGeometry(const QRect &available)
{
    const QSize room = available.size().shrunkBy(QMargins(screenMargin, screenMargin, screenMargin, screenMargin));
    const QSize size = preferredSize.boundedTo(room).expandedTo(minimumSize);
    // A screen smaller than the minimum gets the window at its top left corner, not off its edges.
    const int x = available.x() + std::max(0, (available.width() - size.width()) / 2);
    const int y = available.y() + std::max(0, (available.height() - size.height()) / 2);
    return QRect(QPoint(x, y), size);
}

} // namespace window_placement

QRect WindowPlacement::initialGeometry(QWindow *window) const
{
    QScreen *screen = window ? window->screen() : nullptr;
    if (!screen)
        return QRect(QPoint(0, 0), window_placement::preferredSize);
    return window_placement::initialGeometry(screen->availableGeometry());
}
