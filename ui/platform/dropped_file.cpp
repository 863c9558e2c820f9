#include "dropped_file.h"

#include <QMimeData>
#include <QUrl>

namespace kelvane::platform {

std::optional<std::string> LocalPath(const QUrl& url)
{
    const QString host = url.host();
    if (!url.isValid() || !url.isLocalFile() || !(host.isEmpty() || host == QLatin1String("localhost")))
        return std::nullopt;
    QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
#ifdef _WIN32
    // file:///C:/folder/name is C:/folder/name.
    if (path.size() >= 3 && path[0] == '/' && path[2] == ':' && ((path[1] | 0x20) >= 'a' && (path[1] | 0x20) <= 'z'))
        path.remove(0, 1);
#endif
    if (path.isEmpty())
        return std::nullopt;
    return path.toStdString();
}

std::optional<std::string> DroppedPath(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return std::nullopt;
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1)
        return std::nullopt;
    return LocalPath(urls.front());
}

bool IsFileUri(std::string_view text)
{
    constexpr std::string_view kScheme = "file:/";
    return text.size() >= kScheme.size() &&
           QByteArray(text.data(), static_cast<qsizetype>(kScheme.size())).toLower() == kScheme.data();
}

// What may stand in a URI as it is, its delimiters and the escapes already made
// among them, stays; every other byte is escaped, so that Qt reads each byte as
// the byte it is. (QByteArray::toPercentEncoding would escape the escapes too.)
std::optional<std::string> FileUriPath(std::string_view uri)
{
    static constexpr std::string_view kEscaped = "\"<>\\^`{|}";
    QByteArray encoded;
    for (const char c : uri) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte > 0x20 && byte < 0x7F && kEscaped.find(c) == std::string_view::npos)
            encoded += c;
        else
            encoded += '%' + QByteArray::number(byte, 16).rightJustified(2, '0').toUpper();
    }
    return LocalPath(QUrl::fromEncoded(encoded, QUrl::StrictMode));
}

Qt::DropAction TakenAction(Qt::DropActions offered)
{
    if (offered.testFlag(Qt::CopyAction))
        return Qt::CopyAction;
    if (offered.testFlag(Qt::LinkAction))
        return Qt::LinkAction;
    return Qt::IgnoreAction;
}

}  // namespace kelvane::platform
