#include "capture/meetings/dialogs/HyperlinkMsgDlg.h"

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

} // namespace

CHyperlinkMsgDlg::CHyperlinkMsgDlg(const QString& message, const QString& link, const QString& caption, QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::HyperlinkMsgDlg>())
    , m_link(link)
    , m_opener(OpenInBrowser)
{
    m_ui->setupUi(this);
    setWindowTitle(caption.isEmpty() ? DefaultCaption() : caption);
    m_ui->IDC_MESSAGE->setText(message);
    m_ui->IDC_LINK->setText(QStringLiteral("<a href=\"%1\">%2</a>").arg(link.toHtmlEscaped(), link.toHtmlEscaped()));
    m_ui->IDC_LINK->setToolTip(link);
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
    m_visited = true;
    // A visited link shows in the visited colour.
    m_ui->IDC_LINK->setText(QStringLiteral("<a href=\"%1\" style=\"color:#800080\">%2</a>")
                                .arg(m_link.toHtmlEscaped(), m_link.toHtmlEscaped()));
}
