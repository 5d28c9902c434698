/*
 * Builds a form with one editor per camera control and keeps it in step with the device. A user's
 * change travels from the widget's signal to Apply, which sets the control on the source and then
 * has Refresh read all the values back. Refresh moves the widgets itself, so m_refreshing makes
 * Apply ignore the signals this causes. The source is held by reference and has to outlive the
 * dialog.
 */
#include "capture/gallery/CameraSettingsDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>

CCameraSettingsDlg::CCameraSettingsDlg(ICameraSource& source, QWidget* parent)
    : QDialog(parent)
    , m_source(source)
{
    setWindowTitle(QStringLiteral("Camera Settings"));
    setObjectName(QStringLiteral("CameraSettingsDlg"));
    Build();
}

QWidget* CCameraSettingsDlg::Editor(std::uint32_t id) const
{
    const auto it = m_editors.find(id);
    return it == m_editors.end() ? nullptr : it->second;
}

void CCameraSettingsDlg::Build()
{
    auto* layout = new QVBoxLayout(this);
    const std::vector<SCameraControl> controls = m_source.Controls();
    if (controls.empty())
        layout->addWidget(new QLabel(QStringLiteral("This camera has no settings to change."), this));
    auto* form = new QFormLayout();
    layout->addLayout(form);
    for (const SCameraControl& control : controls) {
        const std::uint32_t id = control.id;
        QWidget* editor = nullptr;
        switch (control.kind) {
        case SCameraControl::EKind::kRange: {
            auto* row = new QWidget(this);
            auto* rowLayout = new QHBoxLayout(row);
            rowLayout->setContentsMargins(0, 0, 0, 0);
            auto* slider = new QSlider(Qt::Horizontal, row);
            slider->setRange(control.minimum, control.maximum);
            slider->setSingleStep(control.step);
            // A page is a tenth of the range but at least one step: 0 to 255 gives 25, while 0 to
            // 5 would give 0 and falls back to the step.
            slider->setPageStep(std::max(control.step, (control.maximum - control.minimum) / 10));
            slider->setMinimumWidth(220);
            auto* shown = new QLabel(row);
            shown->setMinimumWidth(48);
            rowLayout->addWidget(slider);
            rowLayout->addWidget(shown);
            // Connected after setRange, which can move the value and would otherwise send it to
            // the device while the form is being built.
            connect(slider, &QSlider::valueChanged, this, [this, id, shown](int value) {
                shown->setNum(value);
                Apply(id, value);
            });
            editor = slider;
            break;
        }
        case SCameraControl::EKind::kSwitch: {
            auto* box = new QCheckBox(this);
            connect(box, &QCheckBox::toggled, this, [this, id](bool on) { Apply(id, on ? 1 : 0); });
            editor = box;
            break;
        }
        case SCameraControl::EKind::kChoice: {
            auto* list = new QComboBox(this);
            // Empty choices are left out, so a row's index can differ from its value; the value
            // travels as item data instead. With minimum 1 and choices "A", "", "C", the rows
            // carry 1 and 3.
            for (int i = 0; i < control.choices.size(); ++i)
                if (!control.choices[i].isEmpty())
                    list->addItem(control.choices[i], control.minimum + i);
            // Connected after the items are added, because the first addItem selects row 0 and
            // would set that value on the camera.
            connect(list, &QComboBox::currentIndexChanged, this, [this, id, list](int index) {
                if (index >= 0)
                    Apply(id, list->itemData(index).toInt());
            });
            editor = list;
            break;
        }
        }
        editor->setObjectName(QStringLiteral("control%1").arg(id));
        // For a range this is the slider and not the row around it, since Refresh finds out the
        // kind of editor by casting it.
        m_editors[id] = editor;
        // A slider sits in a row widget with its number label, so that row goes into the form; the
        // other editors are children of the dialog and go in directly.
        QWidget* row = editor->parentWidget() != this ? editor->parentWidget() : editor;
        form->addRow(control.name + QLatin1Char(':'), row);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    QPushButton* defaults = buttons->addButton(QStringLiteral("&Defaults"), QDialogButtonBox::ResetRole);
    defaults->setEnabled(!controls.empty());
    connect(defaults, &QPushButton::clicked, this, [this] { RestoreDefaults(); });
    // The Close button has the reject role. Closing undoes nothing, as changes have already gone
    // to the device.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // The editors hold no device values until this first read.
    Refresh();
}

void CCameraSettingsDlg::Refresh()
{
    m_refreshing = true;
    for (const SCameraControl& control : m_source.Controls()) {
        QWidget* editor = Editor(control.id);
        if (!editor)
            continue;
        editor->setEnabled(!control.inactive);
        if (auto* slider = qobject_cast<QSlider*>(editor)) {
            slider->setValue(control.value);
            // Set here as well because setValue emits no signal when the value is unchanged, for
            // example a control at 0 on a new slider already at 0, and the label would stay blank.
            if (auto* shown = editor->parentWidget()->findChild<QLabel*>())
                shown->setNum(control.value);
        } else if (auto* box = qobject_cast<QCheckBox*>(editor)) {
            box->setChecked(control.value != 0);
        } else if (auto* list = qobject_cast<QComboBox*>(editor)) {
            // findData gives -1 for a value without a row, which leaves the list with no
            // selection.
            list->setCurrentIndex(list->findData(control.value));
        }
    }
    m_refreshing = false;
}

void CCameraSettingsDlg::Apply(std::uint32_t id, int value)
{
    if (m_refreshing)
        return;
    m_source.SetControl(id, value);
    Refresh();
}

void CCameraSettingsDlg::RestoreDefaults()
{
    // Writes to the source directly and not through Apply, so the form is read back once at the
    // end and not after each control.
    for (const SCameraControl& control : m_source.Controls())
        m_source.SetControl(control.id, control.defaultValue);
    Refresh();
}
