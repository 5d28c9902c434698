#pragma once
// CDlgSaveAs: the Save As file dialog with the page range and, for PDF and metafiles, the paper
// size below the file list. Modes: 1 every type, 2 the web page only, 3 a template of the current
// page (range fixed to that page).

#include "capture/app/DlgWithPageInfo.h"

#include <QFileDialog>

#include <functional>
#include <memory>

namespace Ui {
class DlgSaveAsOptions;
}

class CDlgSaveAs : public QFileDialog, public CDlgWithPageInfo {
    Q_OBJECT
public:
    CDlgSaveAs(int pageCount, int firstPage, int lastPage, bool rangeLocked, int mode, QWidget* parent = nullptr);
    ~CDlgSaveAs() override;

    // The Save As type of the chosen filter.
    int GetSaveAsType() const;
    // The chosen path, with the filter's extension when the name has none.
    QString GetPath() const;
    int GetRangeChoice() const { return m_rangeChoice; } // 0 all, 1 selected, 2 from-to
    int GetFirstPage() const { return m_firstPage; }
    int GetLastPage() const { return m_lastPage; }
    void SetMessageSink(std::function<void(const QString&)> sink) { m_message = std::move(sink); }
    // The filter texts of a mode, in type order.
    static QStringList Filters(int mode);

    void accept() override;

protected:
    bool IsPageInfoWanted() const override;
    void ShowMessage(const QString& text) override;

private:
    void OnTypeChanged();
    void UpdateRangeControls();

    std::unique_ptr<Ui::DlgSaveAsOptions> m_ui;
    std::function<void(const QString&)> m_message;
    int m_pageCount;
    int m_mode;
    bool m_rangeLocked;
    int m_rangeChoice = 0;
    int m_firstPage;
    int m_lastPage;
};
