#include "capture/view/HyperlinkTarget.h"

#include "capture/document/GoToPageLink.h"

#include <QString>
#include <QUrl>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>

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

} // namespace

bool WouldRunProgram(const std::string& path)
{
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::canonical(path, error);
    if (error)
        return true;
    const auto status = std::filesystem::status(canonical, error);
    if (error || !std::filesystem::is_regular_file(status))
        return true;
    using std::filesystem::perms;
    if ((status.permissions() & (perms::owner_exec | perms::group_exec | perms::others_exec)) != perms::none)
        return true;
    // The name the person sees and the name the link points to both count.
    for (const std::filesystem::path& name : { std::filesystem::path(path), canonical }) {
        const std::string extension = Lower(name.extension().string());
        if (std::find(kRunnableExtensions.begin(), kRunnableExtensions.end(), extension) != kRunnableExtensions.end())
            return true;
    }
    // Scripts and programs by their first bytes: "#!" and the ELF mark.
    std::ifstream file(canonical, std::ios::binary);
    char head[4] = {};
    file.read(head, sizeof head);
    const std::string_view start(head, size_t(file.gcount()));
    return start.starts_with("#!")
        || start.starts_with("\x7f"
                             "ELF");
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
        result.target = url.toString(QUrl::FullyEncoded).toStdString();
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
