#pragma once

#include <QObject>
#include <QRect>
#include <QSize>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

// Where the window opens: its full size where the screen has room for it, else the screen's
// free area less a margin, never below the size at which every view still fits.
namespace window_placement {

// The size the views are drawn for.
inline constexpr QSize preferredSize{1280, 960};
// Below this the header and the footer leave the device list no room, and dialogs no longer fit.
inline constexpr QSize minimumSize{800, 600};
// Kept free on each side of the window, for its frame and the desktop around it.
inline constexpr int screenMargin = 40;

// The window's first geometry on a screen whose free area (without panels and docks) is
// `available`: centred on it; never smaller than the minimum, never placed above or left of it.
QRect initialGeometry(const QRect &available);

} // namespace window_placement

// The placement for QML, which reads the window's screen through it.
class WindowPlacement : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QSize minimumSize READ minimumSize CONSTANT)

public:
    explicit WindowPlacement(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

    QSize minimumSize() const { return window_placement::minimumSize; }
    // The first geometry of `window` on the screen it is about to open on.
    Q_INVOKABLE QRect initialGeometry(QWindow *window) const;
};
