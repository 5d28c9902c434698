#pragma once
// The Save As, Save as Web Page and Add Page To Templates commands: the dialog, then the chosen
// pages written in the chosen type through the document or CDocumentExport.

#include "platform/base/String.h"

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
    // What the caller learns of a Save As: the file about to be written (so that a failure can
    // name it), and the file written, its type and whether it now holds the whole document.
    struct SHooks {
        std::function<void(const CString& path)> writing;
        std::function<void(const CString& path, int type, bool wholeDocument)> written;
    };
    // The runner used when a call gives none (a test answering the dialog); returns the previous.
    static Runner SetDialogResponder(Runner responder);

    // mode 1 Save As, 2 Save as Web Page; wholeDocumentOnly offers only "All" (in a meeting, or a
    // first save). True when something was written.
    // The picture size of page-image exports comes from the settings when they are given; so does
    // "QuostaDirSaved": until a first Save As was accepted the dialog starts in the documents folder.
    static bool Run(CWBDoc& document, int mode, bool wholeDocumentOnly, QWidget* parent = nullptr,
        const Runner& runner = {}, CProfileStore* settings = nullptr, const SHooks* hooks = nullptr);
    // "SaveAsImageWidth" and "SaveAsImageHeight" (fractions, 0.3 when missing or unreadable) and
    // "SaveAsImageKeepAspectRatio" (absent counts as keep).
    static void ApplyImageSizeSettings(const CProfileStore& settings, CDocumentExport& exporter);
    // Saves one page (the current one for -1) as a template file ".tsb"; the document keeps its path.
    // The dialog opens in the folder when one is given (the templates folder the gallery shows);
    // with the settings and no folder, in the documents folder until a first template was saved
    // ("QuostaTemplDirSaved").
    static bool SaveAsTemplate(CWBDoc& document, int pageNumber, QWidget* parent = nullptr, const Runner& runner = {},
        const CString& folder = CString(), CProfileStore* settings = nullptr);
};
