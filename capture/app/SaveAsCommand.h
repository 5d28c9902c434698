#pragma once
// The Save As, Save as Web Page and Add Page To Templates commands: the dialog, then the chosen
// pages written in the chosen type through the document or CDocumentExport.

#include <QString>

#include <functional>

class CDlgSaveAs;
class CDocumentExport;
class CProfileStore;
class CWBDoc;
class QWidget;

class CSaveAsCommand {
public:
    // Runs the dialog modally unless a test drives it; returns QDialog::Accepted or Rejected.
    using Runner = std::function<int(CDlgSaveAs&)>;

    // mode 1 Save As, 2 Save as Web Page; wholeDocumentOnly offers only "All" (in a meeting, or a
    // first save). True when something was written.
    // The picture size of page-image exports comes from the settings when they are given.
    static bool Run(CWBDoc& document, int mode, bool wholeDocumentOnly, QWidget* parent = nullptr,
        const Runner& runner = {}, const CProfileStore* settings = nullptr);
    // "SaveAsImageWidth" and "SaveAsImageHeight" (fractions, 0.3 when missing or unreadable) and
    // "SaveAsImageKeepAspectRatio" (absent counts as keep).
    static void ApplyImageSizeSettings(const CProfileStore& settings, CDocumentExport& exporter);
    // Saves one page (the current one for -1) as a template file ".tsb"; the document keeps its path.
    static bool SaveAsTemplate(CWBDoc& document, int pageNumber, QWidget* parent = nullptr, const Runner& runner = {});
};
