#include "platform/native_path.h"

#include <QFile>
#include <QStringDecoder>

namespace {

// One for each system's kind of name.
[[maybe_unused]] QString textOf(const std::wstring &name)
{
    return QString::fromStdWString(name);
}

[[maybe_unused]] QString textOf(const std::string &name)
{
    const QByteArray bytes = QByteArray::fromStdString(name);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

} // namespace

NativePath nativePath(const QString &text)
{
    if constexpr (std::is_same_v<NativePath::value_type, wchar_t>)
        return NativePath(text.toStdWString());
    else
        return NativePath(QFile::encodeName(text).toStdString());
}

QString displayName(const NativePath &path)
{
    return textOf(path.native());
}
