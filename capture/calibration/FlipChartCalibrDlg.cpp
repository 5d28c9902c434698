/*
 * Lets the user pick a flipchart sheet size and turns it into receiver units. The size starts from
 * the given geometry, is matched against the two presets and shown in the custom fields. Edits are
 * parsed as they are typed into m_customWidth and m_customHeight, with a flag for each field that
 * does not parse. Only OnOK moves the selected size to m_width and m_height and overwrites the
 * geometry, so Cancel leaves the geometry as it was.
 */
#include "capture/calibration/FlipChartCalibrDlg.h"

#include "capture/calibration/CalibrationDataFC.h"
#include "capture/calibration/CaptureCalibrationStrings.h"
#include "platform/base/QtString.h"
#include "platform/base/RoundToInt.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/StringTable.h"
#include "ui_FlipChartCalibrDlg.h"

#include <QDialog>

#include <cmath>
#include <cstdio>

using namespace capture_calibration_res;

namespace {

double Factor(int unit)
{
    // Any unit other than kMillimetres counts as inches.
    return unit == CFlipChartCalibrDlg::kMillimetres ? CFlipChartCalibrDlg::kUnitsPerMillimetre
                                                     : CFlipChartCalibrDlg::kUnitsPerInch;
}

// Inches with one decimal ("36.5", a whole number without ".0"); millimetres whole.
CString FormatLength(double units, int unit)
{
    CString text;
    if (unit == CFlipChartCalibrDlg::kMillimetres) {
        text.Format(u"%.0f", units / CFlipChartCalibrDlg::kUnitsPerMillimetre);
        return text;
    }
    // A width of 1293 units is 24.997 inches, formatted as "25.0" and cut to "25"; a height of
    // 1578 is 30.506 inches and stays "30.5". In millimetres the same width is 634.9 and shows as
    // "635".
    text.Format(u"%.1f", units / CFlipChartCalibrDlg::kUnitsPerInch);
    if (text.str().ends_with(u".0"))
        text = CString(text.str().substr(0, text.str().size() - 2));
    return text;
}

} // namespace

CFlipChartCalibrDlg::CFlipChartCalibrDlg(CCalibrationDataBase* geometry, CWnd* parent)
    : CDialog(kTemplateId, parent)
    , m_geometry(geometry)
{
    // Without a geometry the size keeps its default, the first preset.
    if (m_geometry) {
        m_width = RoundToInt(m_geometry->GetStoredWidth());
        m_height = RoundToInt(m_geometry->GetStoredHeight());
    }
}

CFlipChartCalibrDlg::~CFlipChartCalibrDlg() = default;

std::optional<int> CFlipChartCalibrDlg::ParseCustomSize(const CString& text, int unit)
{
    double value = 0.0;
    char tail = 0;
    // The result must be exactly 1: "25" converts the number alone, "25 x" also fills tail and
    // gives 2, and an empty text converts nothing. The %lf conversion also accepts "inf" and
    // "nan", which the isfinite test turns away.
    if (std::sscanf(text.ToUtf8().c_str(), " %lf %c", &value, &tail) != 1 || !std::isfinite(value))
        return std::nullopt;
    // Rounding comes before the range test, so the limits apply to whole units: 25 inches give
    // 1293, while 9.6 inches give 497 and are refused. The test also keeps the conversion to int
    // below from overflowing.
    const double units = std::round(value * Factor(unit));
    if (units < kMinCustom || units > kMaxCustom)
        return std::nullopt;
    return int(units);
}

void CFlipChartCalibrDlg::CreateControls()
{
    // The other methods use m_ui without a null test, so the controls must exist before
    // OnInitDialog goes on from its base call.
    m_ui = std::make_unique<Ui::FlipChartCalibrDlg>();
    auto* dialog = static_cast<QDialog*>(GetWidget());
    m_ui->setupUi(dialog);
    QObject::connect(m_ui->IDOK, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(m_ui->IDCANCEL, &QPushButton::clicked, dialog, &QDialog::reject);
}

BOOL CFlipChartCalibrDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    QRadioButton* presets[2] = { m_ui->IDC_PRESET_0, m_ui->IDC_PRESET_1 };
    for (int i = 0; i < 2; ++i) {
        const SSize& preset = kPresets[i];
        CString mmWidth, mmHeight;
        mmWidth.Format(u"%.0f", preset.width / kUnitsPerMillimetre);
        mmHeight.Format(u"%.0f", preset.height / kUnitsPerMillimetre);
        presets[i]->setText(ToQString(FormatMessageText(Text(IDS_PRESET_SIZE),
            { FormatLength(preset.width, kInches), FormatLength(preset.height, kInches), mmWidth, mmHeight })));
    }
    m_ui->IDC_UNITS->addItem(ToQString(Text(IDS_INCH)));
    m_ui->IDC_UNITS->addItem(ToQString(Text(IDS_MILLIMETRE)));
    m_ui->IDC_UNITS->setCurrentIndex(kInches);
    // Set before ShowSizeInUnit, which parses the texts it shows: a stored size outside the custom
    // limits fails to parse and leaves these values standing.
    m_customWidth = m_width;
    m_customHeight = m_height;
    ShowSizeInUnit();

    // A size that differs from a preset by at most one unit in both directions still selects it.
    // 1294 by 1577 is preset 0, while 1295 by 1578 is a custom size.
    m_selection = kCustomSize;
    for (int i = 0; i < 2; ++i)
        if (std::abs(kPresets[i].width - m_width) <= 1 && std::abs(kPresets[i].height - m_height) < 2)
            m_selection = i;
    (m_selection == kCustomSize ? m_ui->IDC_CUSTOM : presets[m_selection])->setChecked(true);
    // Called directly because the radio buttons are not connected yet, so setChecked above has not
    // reached the handler.
    OnSelectionChanged();

    for (QRadioButton* radio : { m_ui->IDC_PRESET_0, m_ui->IDC_PRESET_1, m_ui->IDC_CUSTOM })
        QObject::connect(radio, &QRadioButton::toggled, GetWidget(), [this](bool on) {
            // Changing the choice toggles two buttons, one off and one on; acting on the second
            // alone handles the change once.
            if (on)
                OnSelectionChanged();
        });
    QObject::connect(m_ui->IDC_UNITS, &QComboBox::currentIndexChanged, GetWidget(), [this] { ShowSizeInUnit(); });
    QObject::connect(m_ui->IDC_CUSTOM_WIDTH, &QLineEdit::textChanged, GetWidget(), [this] { OnEditChanged(true); });
    QObject::connect(m_ui->IDC_CUSTOM_HEIGHT, &QLineEdit::textChanged, GetWidget(), [this] { OnEditChanged(false); });
    return TRUE;
}

int CFlipChartCalibrDlg::Unit() const
{
    return m_ui->IDC_UNITS->currentIndex() == kMillimetres ? kMillimetres : kInches;
}

void CFlipChartCalibrDlg::ShowSizeInUnit()
{
    m_ui->IDC_CUSTOM_WIDTH->setText(ToQString(FormatLength(m_width, Unit())));
    m_ui->IDC_CUSTOM_HEIGHT->setText(ToQString(FormatLength(m_height, Unit())));
    // setText signals textChanged only when the text differs. The explicit calls parse both fields
    // in any case, which matters before the signals are connected and when a text stays the same
    // while the unit changes.
    OnEditChanged(true);
    OnEditChanged(false);
}

void CFlipChartCalibrDlg::OnSelectionChanged()
{
    if (m_ui->IDC_PRESET_0->isChecked())
        m_selection = kPreset0;
    else if (m_ui->IDC_PRESET_1->isChecked())
        m_selection = kPreset1;
    else
        m_selection = kCustomSize;
    const bool custom = m_selection == kCustomSize;
    m_ui->IDC_CUSTOM_WIDTH->setEnabled(custom);
    m_ui->IDC_CUSTOM_HEIGHT->setEnabled(custom);
    m_ui->IDC_UNITS->setEnabled(custom);
}

void CFlipChartCalibrDlg::OnEditChanged(bool width)
{
    // A text that does not parse raises the field's flag but keeps the last good value; OnOK looks
    // at the flag before it uses the value.
    const QLineEdit* edit = width ? m_ui->IDC_CUSTOM_WIDTH : m_ui->IDC_CUSTOM_HEIGHT;
    const std::optional<int> size = ParseCustomSize(FromQString(edit->text()), Unit());
    (width ? m_widthInvalid : m_heightInvalid) = !size;
    if (size)
        (width ? m_customWidth : m_customHeight) = *size;
}

void CFlipChartCalibrDlg::OnOK()
{
    if (m_selection == kCustomSize) {
        // Returning without the base OnOK keeps the dialog open for a correction. The flags count
        // for a custom size only, so a bad text in the disabled fields does not block a preset.
        if (m_widthInvalid || m_heightInvalid) {
            AfxMessageBox(Text(IDS_BAD_FLIPCHART_SIZE), MB_OK | MB_ICONWARNING);
            return;
        }
        m_width = m_customWidth;
        m_height = m_customHeight;
    } else if (m_selection == kPreset0 || m_selection == kPreset1) {
        m_width = kPresets[m_selection].width;
        m_height = kPresets[m_selection].height;
    }
    if (m_geometry) {
        // A fresh geometry of the size: not enabled until the caller says so.
        CCalibrationDataFC chosen(m_width, m_height);
        // The connection is carried over first, since the assignment below replaces the caller's
        // data with that of the fresh object. The OEM mark is copied only if the given geometry
        // really is a CCalibrationDataFC.
        chosen.SetConnection(m_geometry->Connection());
        if (auto* flipchart = dynamic_cast<CCalibrationDataFC*>(m_geometry))
            chosen.SetOEMBoard(flipchart->IsOEMBoard());
        static_cast<CCalibrationDataBase&>(*m_geometry) = chosen;
    }
    CDialog::OnOK();
}
