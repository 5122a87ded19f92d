#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// Whether the person is using the keyboard: true from a key press until the next press of a
// mouse button or a touch. Focus that the views move themselves shows its ring only then, so a
// dialog opened by a click looks as it always did.
class InputMode : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool keyboard READ keyboard NOTIFY keyboardChanged)

public:
    explicit InputMode(QObject *parent = nullptr);

    bool keyboard() const { return m_keyboard; }

signals:
    void keyboardChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setKeyboard(bool keyboard);

    bool m_keyboard = false;
};
