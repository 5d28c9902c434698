/*
 * Shows a message with a link that changes colour once it has been opened. A click reaches
 * OpenLink, which passes the address to m_opener and then has ShowLink rebuild the label in the
 * visited colour. The colours are read from the user's hive file at first use and shared by all
 * dialogs of this class.
 */
#include "capture/meetings/dialogs/HyperlinkMsgDlg.h"

#include "platform/system/RegistryStore.h"
#include "ui_HyperlinkMsgDlg.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QPushButton>
#include <QUrl>

namespace {

QString DefaultCaption()
{
    const QString name = QGuiApplication::applicationDisplayName();
    return name.isEmpty() ? QStringLiteral("Kavro") : name;
}

// Only a web address goes to the browser: the text comes from the server's name as typed.
void OpenInBrowser(const QString& link)
{
    const QUrl url(link, QUrl::StrictMode);
    if (url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
        && !url.host().isEmpty())
        QDesktopServices::openUrl(url);
}

// Where the user's web settings keep the colours of links.
constexpr std::u16string_view kWebSettingsKey = u"Software\\Microsoft\\Internet Explorer\\Settings";

} // namespace

std::optional<QColor> CHyperlinkMsgDlg::ParseAnchorColour(const QString& text)
{
    // Fields past the third are ignored, so "1,2,3,4" reads as 1, 2, 3.
    const QStringList fields = text.split(u',');
    if (fields.size() < 3)
        return std::nullopt;
    int rgb[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        const long long value = fields[i].trimmed().toLongLong(&ok);
        if (!ok)
            return std::nullopt;
        // The remainder of a negative number is negative in C++, so 256 is added before the second
        // modulo: -1 becomes 255, and 300 becomes 44.
        rgb[i] = int(((value % 256) + 256) % 256);
    }
    return QColor(rgb[0], rgb[1], rgb[2]);
}

CHyperlinkMsgDlg::SLinkColours CHyperlinkMsgDlg::ReadLinkColours(const std::filesystem::path& userHive)
{
    SLinkColours colours;
    const kavro::CRegistryStore store(userHive);
    // A value that is missing or cannot be parsed leaves the default colour in place, separately
    // for each of the two.
    const auto read = [&](std::u16string_view name, QColor& colour) {
        if (auto text = store.GetString(kWebSettingsKey, name))
            if (auto parsed = ParseAnchorColour(QString::fromStdU16String(*text)))
                colour = *parsed;
    };
    read(u"Anchor Color", colours.link);
    read(u"Anchor Color Visited", colours.visited);
    return colours;
}

const CHyperlinkMsgDlg::SLinkColours& CHyperlinkMsgDlg::LinkColours()
{
    // The static is filled on the first call, so a later change of the settings shows only after a
    // restart.
    static const SLinkColours colours
        = ReadLinkColours(kavro::CRegistryStore::HiveFileOf(kavro::RegistryRoot::CurrentUser));
    return colours;
}

CHyperlinkMsgDlg::CHyperlinkMsgDlg(const QString& message, const QString& link, const QString& caption, QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::HyperlinkMsgDlg>())
    , m_link(link)
    , m_opener(OpenInBrowser)
{
    m_ui->setupUi(this);
    setWindowTitle(caption.isEmpty() ? DefaultCaption() : caption);
    m_ui->IDC_MESSAGE->setText(message);
    ShowLink();
    m_ui->IDC_LINK->setToolTip(link);
    // Hidden before adjustSize, so the window is not sized to make room for it.
    m_ui->IDC_DETAILS->hide();
    connect(m_ui->IDC_LINK, &QLabel::linkActivated, this, [this] { OpenLink(); });
    connect(m_ui->IDOK, &QPushButton::clicked, this, &QDialog::accept);
    adjustSize();
}

CHyperlinkMsgDlg::~CHyperlinkMsgDlg() = default;

void CHyperlinkMsgDlg::OpenLink()
{
    if (m_opener)
        m_opener(m_link);
    // The link counts as visited once it was activated, even if the opener is empty or dropped the
    // address.
    m_visited = true;
    ShowLink();
}

void CHyperlinkMsgDlg::ShowLink()
{
    const QColor colour = m_visited ? LinkColours().visited : LinkColours().link;
    // All three values go into one arg call, which replaces the markers in a single pass. Chained
    // calls could take a "%20" inside the address for a marker. Escaping keeps quotes and
    // ampersands in the address from breaking the markup.
    m_ui->IDC_LINK->setText(QStringLiteral("<a href=\"%1\" style=\"color:%2\">%3</a>")
                                .arg(m_link.toHtmlEscaped(), colour.name(), m_link.toHtmlEscaped()));
}
