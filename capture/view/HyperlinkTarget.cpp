#include "capture/view/HyperlinkTarget.h"

#include "capture/document/GoToPageLink.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// Programs and scripts by their name, whatever the case.
constexpr std::array kRunnableExtensions = { ".desktop", ".sh", ".bash", ".zsh", ".csh", ".ksh", ".fish", ".py", ".pl",
    ".rb", ".php", ".jar", ".appimage", ".run", ".bin", ".exe", ".com", ".bat", ".cmd", ".msi", ".vbs", ".js", ".jse",
    ".wsf", ".ps1", ".deb", ".rpm", ".snap", ".flatpakref", ".apk", ".elf", ".so", ".command", ".x86_64" };

// A mail link keeps its addressees, its subject and its text: other fields would have the mail
// program attach a file of the person's, copy strangers in or set headers of their choosing.
QUrl MailLinkToOpen(const QUrl& link)
{
    QStringList kept;
    for (const QString& field : link.query(QUrl::FullyEncoded).split(u'&', Qt::SkipEmptyParts)) {
        const QString name = QUrl::fromPercentEncoding(field.section(u'=', 0, 0).toLatin1()).toLower();
        if (name == QLatin1String("to") || name == QLatin1String("subject") || name == QLatin1String("body"))
            kept.push_back(field);
    }
    QUrl mail(link);
    mail.setFragment(QString());
    if (kept.isEmpty())
        mail.setQuery(QString());
    else
        mail.setQuery(kept.join(u'&'), QUrl::StrictMode);
    return mail;
}

} // namespace

std::optional<std::string> OpenableLocalFile(const std::string& path)
{
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::canonical(path, error);
    if (error)
        return std::nullopt;
    // Every test below reads the one file this descriptor holds, not whatever the name leads to
    // by the time of the next look.
    const int fd = ::open(canonical.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct SClose {
        int fd;
        ~SClose() { ::close(fd); }
    } closer { fd };
    struct stat st { };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0)
        return std::nullopt;
    // The name the person sees and the name the link points to both count.
    for (const std::filesystem::path& name : { std::filesystem::path(path), canonical }) {
        const std::string extension = Lower(name.extension().string());
        if (std::find(kRunnableExtensions.begin(), kRunnableExtensions.end(), extension) != kRunnableExtensions.end())
            return std::nullopt;
    }
    // Scripts and programs by their first bytes: "#!" and the ELF mark.
    char head[4] = {};
    const ssize_t got = ::pread(fd, head, sizeof head, 0);
    if (got < 0)
        return std::nullopt;
    const std::string_view start(head, size_t(got));
    if (start.starts_with("#!")
        || start.starts_with("\x7f"
                             "ELF"))
        return std::nullopt;
    return canonical.string();
}

SHyperlinkTarget ClassifyHyperlink(const CString& link)
{
    SHyperlinkTarget result;
    QString text = QString::fromStdU16String(link.str()).trimmed();
    if (text.isEmpty() || size_t(text.size()) > kMaxFollowedLinkLength)
        return result;
    // Control characters never belong in a link to follow.
    if (std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; }))
        return result;
    if (text.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
        text.prepend(QLatin1String("http://"));
    const QUrl url(text, QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("gotopage")) {
        result.kind = SHyperlinkTarget::EKind::kPage;
        result.pageId = ParseGoToPageLink(CString(text.toLower().toStdU16String()));
        if (result.pageId < 0)
            result.kind = SHyperlinkTarget::EKind::kNone;
        return result;
    }
    if (url.isValid() && !url.host().isEmpty()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))) {
        result.kind = SHyperlinkTarget::EKind::kWeb;
        result.target = url.toString(QUrl::FullyEncoded).toStdString();
        return result;
    }
    if (url.isValid() && scheme == QLatin1String("mailto") && !url.path().isEmpty()) {
        result.kind = SHyperlinkTarget::EKind::kWeb;
        result.target = MailLinkToOpen(url).toString(QUrl::FullyEncoded).toStdString();
        return result;
    }
    // Files: a file URL on this computer (no host or "localhost", in any spelling) or a bare path.
    QString path;
    if (scheme == QLatin1String("file") && url.isValid()
        && (url.host().isEmpty() || url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0))
        path = url.path(QUrl::FullyDecoded);
    else if (scheme.isEmpty() && text.startsWith(u'/'))
        path = text;
    if (!path.isEmpty()) {
        // "file:///C:/x" and "file:////x" spellings reach the same single-slash path.
        while (path.startsWith(QLatin1String("//")))
            path.remove(0, 1);
        result.kind = SHyperlinkTarget::EKind::kFile;
        result.target = path.toStdString();
        return result;
    }
    // Schemes that run script where they open, drive letters and relative paths lead nowhere here.
    static const QLatin1String kRefused[] = { QLatin1String("javascript"), QLatin1String("vbscript"),
        QLatin1String("data"), QLatin1String("about"), QLatin1String("view-source"), QLatin1String("jar") };
    if (!url.isValid() || scheme.size() < 2
        || std::find(std::begin(kRefused), std::end(kRefused), scheme) != std::end(kRefused))
        return result;
    // Nor does a link whose last part names a program.
    const QString last = url.path().section(u'/', -1).toLower();
    for (const char* extension : kRunnableExtensions)
        if (last.endsWith(QLatin1String(extension)))
            return result;
    result.kind = SHyperlinkTarget::EKind::kOther;
    result.target = url.toString(QUrl::FullyEncoded).toStdString();
    return result;
}
