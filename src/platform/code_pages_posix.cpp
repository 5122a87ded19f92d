/*
 * Reports each charset as unknown, because `known` is false by default.
 */
#include "platform/code_pages.h"

SystemDecoded decodeWithSystemCharset(const QByteArray &, const QByteArray &, bool)
{
    return {};
}
