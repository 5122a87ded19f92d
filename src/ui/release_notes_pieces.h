#pragma once

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// The release notes in pieces for a view that lays out only the pieces in sight: laying out a
// long text at once would hold up the window for many frames.
namespace release_notes_pieces {

// At most this many characters a piece: laid out well within a frame.
inline constexpr qsizetype pieceLength = 2000;

// The text cut into pieces of at most `length` characters, each drawn below the one before.
// A text that fits is one piece. Otherwise each piece ends at its last line end (LF, CR or CRLF,
// left out, as the next piece starts a line anyway); a piece with none ends after its last
// white space, or else at its length, never inside a surrogate pair.
QStringList piecesOf(const QString &text, qsizetype length = pieceLength);

} // namespace release_notes_pieces

// The pieces for QML.
class ReleaseNotesPieces : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit ReleaseNotesPieces(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

    Q_INVOKABLE QStringList of(const QString &text) const { return release_notes_pieces::piecesOf(text); }
};
