#pragma once
// CViewOptionsToolbarPage: the "Preferences" page of the Options sheet: the recovery copies
// (on or off, every 1..30 minutes) and the drawing features (hide the cursor while drawing,
// group pen strokes, smooth drawing). The presentation-import and print-as-objects choices are
// kept hidden and pass through unchanged.

#include <QWidget>

#include <memory>

namespace Ui {
class ViewOptionsToolbarPage;
}

// The values the page edits, as the Options command reads and stores them.
struct SPreferenceValues {
    int autoSave = 1;
    int autoSaveInterval = 10;
    bool highResImport = false;
    bool hideCursor = false;
    bool autogroup = true;
    bool smoothDrawing = true;
    bool printAsObjects = false;
};

class CViewOptionsToolbarPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinInterval = 1;
    static constexpr int kMaxInterval = 30;

    explicit CViewOptionsToolbarPage(const SPreferenceValues& values, QWidget* parent = nullptr);
    ~CViewOptionsToolbarPage() override;

    // The values as the controls hold them; the interval held to 1..30.
    SPreferenceValues Values() const;
    // The interval of an edit text: its leading decimal number, 0 when there is none.
    static int LeadingNumber(const QString& text);

private:
    void ApplyCheckBoxRule();
    void OnIntervalEdited();

    std::unique_ptr<Ui::ViewOptionsToolbarPage> m_ui;
    SPreferenceValues m_values;
    bool m_initialised = false;
};
