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
#include <utility>
#include <vector>

#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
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

// A descriptor closed when it goes.
struct SDescriptor {
    int fd = -1;
    SDescriptor() = default;
    explicit SDescriptor(int descriptor)
        : fd(descriptor)
    {
    }
    SDescriptor(SDescriptor&& other) noexcept
        : fd(std::exchange(other.fd, -1))
    {
    }
    SDescriptor& operator=(SDescriptor&& other) noexcept
    {
        if (this != &other) {
            if (fd >= 0)
                ::close(fd);
            fd = std::exchange(other.fd, -1);
        }
        return *this;
    }
    ~SDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    explicit operator bool() const { return fd >= 0; }
};

// Owned by the person or by the system: nobody else may change its mode.
bool OnlyThePersonOwns(const struct stat& st) { return st.st_uid == ::geteuid() || st.st_uid == 0; }

// The person's own group (the group of the person's name that is the person's primary group and
// lists nobody else), whose write bit lets nobody else in.
bool IsThePersonsOwnGroup(gid_t group)
{
    if (group != ::getegid())
        return false;
    std::vector<char> buffer(16384);
    passwd person {};
    passwd* foundPerson = nullptr;
    if (::getpwuid_r(::geteuid(), &person, buffer.data(), buffer.size(), &foundPerson) != 0 || !foundPerson)
        return false;
    const std::string name = person.pw_name;
    std::vector<char> groupBuffer(16384);
    ::group entry {};
    ::group* foundGroup = nullptr;
    if (::getgrgid_r(group, &entry, groupBuffer.data(), groupBuffer.size(), &foundGroup) != 0 || !foundGroup)
        return false;
    if (name != entry.gr_name)
        return false;
    for (char** member = entry.gr_mem; member && *member; ++member)
        if (name != *member)
            return false;
    return true;
}

// Whether someone other than the owner may write to the entry held by fd: others may, or its group
// may and it is not the person's own group, or an access list grants writing to more (its mask is
// then what the group bits show).
bool OthersCanWriteTo(int fd, const struct stat& st)
{
    if ((st.st_mode & S_IWOTH) != 0)
        return true;
    if ((st.st_mode & S_IWGRP) == 0)
        return false;
    if (!IsThePersonsOwnGroup(st.st_gid))
        return true;
    const std::string held = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t list = ::getxattr(held.c_str(), "system.posix_acl_access", nullptr, 0);
    return list >= 0 || (errno != ENODATA && errno != ENOTSUP);
}

} // namespace

SLinkedFile CheckLinkedFile(const std::string& path)
{
    using EVerdict = SLinkedFile::EVerdict;
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::canonical(path, error);
    if (error || !canonical.is_absolute())
        return {};
    // The walk from the root holds each folder by a descriptor: every test reads the very folder
    // and file the next step opens, not whatever a name leads to by the time of another look.
    SDescriptor folder(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat held { };
    if (!folder || ::fstat(folder.fd, &held) != 0)
        return {};
    bool othersCanChange = !OnlyThePersonOwns(held);
    const std::filesystem::path relative = canonical.relative_path();
    std::vector<std::string> names;
    for (const std::filesystem::path& name : relative)
        names.push_back(name.string());
    if (names.empty())
        return {};
    SDescriptor file;
    for (size_t i = 0; i < names.size(); ++i) {
        const bool last = i + 1 == names.size();
        // A folder others may write lets them put another entry in place of this one, unless it
        // is sticky: then only the entry's owner may, who must be the person or the system.
        const bool swappable = OthersCanWriteTo(folder.fd, held) && (held.st_mode & S_ISVTX) == 0;
        SDescriptor next(::openat(folder.fd, names[i].c_str(),
            last ? O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC
                 : O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next || ::fstat(next.fd, &held) != 0)
            return {};
        othersCanChange = othersCanChange || swappable || !OnlyThePersonOwns(held);
        if (last)
            file = std::move(next);
        else
            folder = std::move(next);
    }
    if (!S_ISREG(held.st_mode))
        return {};
    SLinkedFile checked;
    checked.verdict = EVerdict::kRunsSomething;
    if ((held.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0)
        return checked;
    // The name the person sees and the name the link points to both count.
    for (const std::filesystem::path& name : { std::filesystem::path(path), canonical }) {
        const std::string extension = Lower(name.extension().string());
        if (std::find(kRunnableExtensions.begin(), kRunnableExtensions.end(), extension) != kRunnableExtensions.end())
            return checked;
    }
    // Scripts and programs by their first bytes: "#!" and the ELF mark.
    char head[4] = {};
    const ssize_t got = ::pread(file.fd, head, sizeof head, 0);
    if (got < 0)
        return {};
    const std::string_view start(head, size_t(got));
    if (start.starts_with("#!")
        || start.starts_with("\x7f"
                             "ELF"))
        return checked;
    // Its contents, its mode or the file itself could become something else before it opens.
    if (othersCanChange || OthersCanWriteTo(file.fd, held)) {
        checked.verdict = EVerdict::kOthersCanChange;
        return checked;
    }
    checked.verdict = EVerdict::kOpenable;
    checked.path = canonical.string();
    return checked;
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
