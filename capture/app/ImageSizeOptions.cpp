/*
 * Keeps the picture size as two fractions of a reference size and shows them as pixels. The
 * constructor loads the fractions and fills the fields before it connects the signals. Edits then
 * turn pixels back into fractions, while OnOK checks the texts of the fields but stores the
 * fractions. m_writing marks the page's own changes to its controls, so that they are not taken
 * for edits.
 */
#include "capture/app/ImageSizeOptions.h"

#include "capture/app/ProfileStore.h"
#include "capture/render/PaperSizes.h"
#include "platform/ui/MessageBox.h"
#include "ui_ImageSizeOptions.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace {

constexpr const char16_t* kImageSizeSection = u"Settings";

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
int RoundHalfAway(double v) { return static_cast<int>(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5)); }

bool ReadInt(const QString& text, int& value)
{
    bool ok = false;
    value = text.trimmed().toInt(&ok);
    return ok;
}

} // namespace

CImageSizeOptions::CImageSizeOptions(CProfileStore& settings, CSize board, QWidget* parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::ImageSizeOptions>())
    , m_settings(settings)
    , m_reference(board)
{
    m_ui->setupUi(this);
    m_message
        = [](const QString& text) { AfxMessageBox(CString(text.toStdU16String().c_str()), MB_OK | MB_ICONWARNING); };
    CString width, height;
    settings.ReadString(kImageSizeSection, u"SaveAsImageWidth", width);
    settings.ReadString(kImageSizeSection, u"SaveAsImageHeight", height);
    int keep = 1;
    settings.ReadInt(kImageSizeSection, u"SaveAsImageKeepAspectRatio", keep);
    m_widthFraction = CPaperSizes::ParseFraction(std::u16string(width.GetString(), width.GetLength()));
    m_heightFraction = CPaperSizes::ParseFraction(std::u16string(height.GetString(), height.GetLength()));
    m_keepAspect = keep != 0;
    // One fraction serves both sides and the larger wins: 0.5 and 0.8 become 0.8 twice.
    if (m_keepAspect)
        m_widthFraction = m_heightFraction = std::max(m_widthFraction, m_heightFraction);
    // OnSizeEdited divides by both sides, so neither may be zero.
    if (m_reference.cx <= 0 || m_reference.cy <= 0) {
        const QSize screen
            = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->size() : QSize(1024, 768);
        m_reference = CSize(screen.width(), screen.height());
    }
    const CSize shown = CPaperSizes::ExportImageSize(m_reference, m_widthFraction, m_heightFraction, m_keepAspect);
    WriteField(true, shown.cx);
    WriteField(false, shown.cy);
    m_ui->IDC_KEEP_ASPECT->setChecked(m_keepAspect);
    connect(m_ui->IDC_IMAGE_WIDTH, &QLineEdit::textChanged, this, [this] { OnSizeEdited(true); });
    connect(m_ui->IDC_IMAGE_HEIGHT, &QLineEdit::textChanged, this, [this] { OnSizeEdited(false); });
    connect(m_ui->IDC_KEEP_ASPECT, &QCheckBox::toggled, this, [this] { OnKeepToggled(); });
    connect(m_ui->IDC_RESTORE_DEFAULT, &QPushButton::clicked, this, [this] { OnRestoreDefault(); });
}

CImageSizeOptions::~CImageSizeOptions() = default;

void CImageSizeOptions::WriteField(bool width, int value)
{
    // setText emits textChanged before it returns, so OnSizeEdited runs inside this call. Without
    // the flag the rounded pixels would replace the exact fraction.
    m_writing = true;
    (width ? m_ui->IDC_IMAGE_WIDTH : m_ui->IDC_IMAGE_HEIGHT)->setText(QString::number(value));
    m_writing = false;
}

void CImageSizeOptions::OnSizeEdited(bool width)
{
    int value = 0;
    // A text that is no number, such as a field emptied while typing, leaves the last fraction in
    // force.
    if (m_writing || !ReadInt((width ? m_ui->IDC_IMAGE_WIDTH : m_ui->IDC_IMAGE_HEIGHT)->text(), value))
        return;
    double& fraction = width ? m_widthFraction : m_heightFraction;
    fraction = static_cast<double>(value) / (width ? m_reference.cx : m_reference.cy);
    m_widthEditedLast = width;
    if (m_keepAspect) {
        (width ? m_heightFraction : m_widthFraction) = fraction;
        // With a reference of 1000 by 800, typing 250 as the width gives 0.25 and shows 200 as the
        // height.
        WriteField(!width, static_cast<int>(std::lround((width ? m_reference.cy : m_reference.cx) * fraction)));
    }
}

void CImageSizeOptions::OnKeepToggled()
{
    m_keepAspect = m_ui->IDC_KEEP_ASPECT->isChecked();
    if (m_keepAspect) {
        m_widthFraction = m_heightFraction = std::max(m_widthFraction, m_heightFraction);
        // Works both fractions out again from the field edited last, so that field wins over the
        // larger fraction whenever it holds a number.
        OnSizeEdited(m_widthEditedLast);
    }
}

void CImageSizeOptions::OnRestoreDefault()
{
    m_widthFraction = m_heightFraction = CPaperSizes::kDefaultImageFraction;
    m_keepAspect = true;
    // setChecked can run OnKeepToggled. The flag stops its call to OnSizeEdited, which would
    // otherwise replace the defaults with fractions of the old field text.
    m_writing = true;
    m_ui->IDC_KEEP_ASPECT->setChecked(true);
    m_writing = false;
    WriteField(true, RoundHalfAway(m_reference.cx * CPaperSizes::kDefaultImageFraction));
    WriteField(false, RoundHalfAway(m_reference.cy * CPaperSizes::kDefaultImageFraction));
}

bool CImageSizeOptions::OnOK()
{
    int width = 0, height = 0;
    // Both ends are allowed, and nothing is stored unless both fields pass.
    if (!ReadInt(m_ui->IDC_IMAGE_WIDTH->text(), width) || !ReadInt(m_ui->IDC_IMAGE_HEIGHT->text(), height) || width < 50
        || width > 5000 || height < 50 || height > 5000) {
        m_message(QStringLiteral("Image width and height should be from %1 to %2.").arg(50).arg(5000));
        return false;
    }
    // Four decimals are kept: 333 pixels of 1024 are 0.325195 and are stored as 0.3252.
    m_settings.WriteString(
        kImageSizeSection, u"SaveAsImageWidth", QString::asprintf("%.4lf", m_widthFraction).toStdU16String().c_str());
    m_settings.WriteString(
        kImageSizeSection, u"SaveAsImageHeight", QString::asprintf("%.4lf", m_heightFraction).toStdU16String().c_str());
    m_settings.WriteInt(kImageSizeSection, u"SaveAsImageKeepAspectRatio", m_keepAspect ? 1 : 0);
    return true;
}
