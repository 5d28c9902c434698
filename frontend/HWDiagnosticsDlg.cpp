/*
 * Drives a dialog that runs the receiver's self test once and turns the raw numbers into readable
 * text. RunTest asks the connection for three results per receiver, prints them and adds the
 * sentence from Meaning. While the blocking call runs, m_testing and the disabled button keep the
 * dialog open.
 */
#include "frontend/HWDiagnosticsDlg.h"

#include "common/DeviceServiceConnection.h"
#include "frontend/FrontendStrings.h"
#include "ui_HWDiagnosticsDlg.h"

CHWDiagnosticsDlg::CHWDiagnosticsDlg(IKavroServiceConnection* connection, std::int32_t port, QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::HWDiagnosticsDlg>())
    , m_connection(connection)
    , m_port(port)
{
    m_ui->setupUi(this);
    m_ui->IDC_DIAG_TEXT->setText(FrontendString(frontend_strings::kDiagnosticsIntro));
    connect(m_ui->IDC_DIAG_TEST, &QPushButton::clicked, this, &CHWDiagnosticsDlg::RunTest);
    connect(m_ui->IDCANCEL, &QPushButton::clicked, this, &CHWDiagnosticsDlg::reject);
}

CHWDiagnosticsDlg::~CHWDiagnosticsDlg() = default;

QString CHWDiagnosticsDlg::Text() const { return m_ui->IDC_DIAG_TEXT->text(); }

QString CHWDiagnosticsDlg::PortName(std::int32_t port)
{
    using namespace frontend_strings;
    // Ports below 240 are shown by number, 240 to 254 share one USB name, and 255 upwards is the
    // extended capture system.
    if (port < 240)
        return FormatFrontendString(kComPort, { QString::number(port) });
    return port < 255 ? FrontendString(kUsbPortName) : FrontendString(kExtendedCaptureUsb);
}

QString CHWDiagnosticsDlg::Meaning(const std::uint32_t results[3])
{
    using namespace frontend_strings;
    // The pen-device library's three results: 1 when the receiver's sensors all answer, 1 when
    // its link to the computer works, and the number of faults it found.
    if (results[0] == 0xFFFFFFFF && results[1] == 0xFFFFFFFF && results[2] == 0xFFFFFFFF)
        return FrontendString(kDiagnosticsNotRun);
    return FormatFrontendString(kDiagnosticsMeaning,
        { FrontendString(results[0] == 1 ? kDiagnosticsSensorsAnswer : kDiagnosticsSensorsSilent),
            FrontendString(results[1] == 1 ? kDiagnosticsLinkWorks : kDiagnosticsLinkFails),
            QString::number(results[2]) });
}

void CHWDiagnosticsDlg::reject()
{
    // Escape and the window's close box end in reject() too, so disabling the button alone would
    // not hold the dialog open.
    if (!m_testing)
        QDialog::reject();
}

void CHWDiagnosticsDlg::RunTest()
{
    using namespace frontend_strings;
    m_testing = true;
    m_ui->IDC_DIAG_TEST->hide();
    m_ui->IDCANCEL->setEnabled(false);
    m_ui->IDC_DIAG_TEXT->setText(FormatFrontendString(kDiagnosticsTesting, { PortName(m_port) }));
    // The calls below block the event loop, so without an immediate repaint the "testing" text
    // would not appear until the test was over.
    m_ui->IDC_DIAG_TEXT->repaint();

    QString text;
    const int devices = m_port == 255 ? 2 : 1;
    for (int i = 0; i < devices; ++i) {
        std::uint32_t results[3] = { 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF };
        // A failed call may leave partial values, so all three go back to the mark that Meaning
        // reads as "not run"; a null connection leaves them there.
        if (m_connection && m_connection->DiagnoseHardware(m_port, i, results) != 0)
            results[0] = results[1] = results[2] = 0xFFFFFFFF;
        // The signed cast shows the untouched mark 0xFFFFFFFF as -1.
        const auto number = [](std::uint32_t v) { return QString::number(static_cast<std::int32_t>(v)); };
        if (devices == 2)
            text += FormatFrontendString(kDiagnosticsResultOfDevice,
                { QString::number(i + 1), number(results[0]), number(results[1]), number(results[2]) });
        else
            text += FormatFrontendString(
                kDiagnosticsResult, { {}, number(results[0]), number(results[1]), number(results[2]) });
        text += Meaning(results);
    }
    text += FrontendString(kDiagnosticsProvide);
    m_ui->IDC_DIAG_TEXT->setText(text);
    m_ui->IDCANCEL->setEnabled(true);
    m_testing = false;
}
