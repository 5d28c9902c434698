#pragma once
// The system's file dialogs for opening and saving. A responder stands in for
// the person in tests: it gets the dialog's kind and filter and returns the
// chosen path (empty: cancelled).

#include "platform/base/String.h"

#include <functional>
#include <string_view>

class CWnd;

class CFileDialog {
public:
    // The kinds of file the program's dialogs ask for, each with a last folder of its own.
    static constexpr std::u16string_view kDocuments = u"documents"; // documents, their copies and exports
    static constexpr std::u16string_view kTemplates = u"templates";
    static constexpr std::u16string_view kMovies = u"movies";
    static constexpr std::u16string_view kLinkedFiles = u"linked files";

    using Responder = std::function<CString(bool open, const CString& filter, const CString& proposedName)>;

    // Replaces the responder; returns the previous one.
    static Responder SetResponder(Responder responder);
    // Filters are written as Qt reads them: "Documents (*.qsa *.wbd);;All files (*)".
    // False when cancelled. A dialog starts where the last file of its kind (a name of the
    // caller's: documents, movies...) was chosen, else in the person's documents folder; a
    // proposed name with a folder starts there.
    static bool Prompt(CWnd* owner, bool open, const CString& title, const CString& filter, const CString& proposedName,
        CString& path, std::u16string_view kind = {});

    // The folder the last file of a kind was chosen from in this run; empty when none was.
    static CString LastFolder(std::u16string_view kind);
    static void SetLastFolder(std::u16string_view kind, const CString& folder);
    // Where a dialog of the kind starts: its last folder when it still exists, else the person's
    // documents folder (else the home folder).
    static CString StartingFolder(std::u16string_view kind);

    // Where an open dialog starts and what the person chose there besides the file: the folder
    // (empty or gone: where dialogs start otherwise) and the filter, counted from 1.
    struct SOpenPlace {
        CString folder;
        int filterIndex = 1;
    };
    // An open dialog that starts at place; on OK place holds the chosen file's folder and the
    // filter shown when it was chosen.
    static bool PromptOpen(CWnd* owner, const CString& title, const CString& filter, SOpenPlace& place, CString& path);
    // Stands in for the person in PromptOpen: gets the place the dialog starts at, may change its
    // filter as the person would, and returns the chosen path (empty: cancelled). Without one the
    // plain responder answers, when there is one.
    using OpenResponder = std::function<CString(const CString& filter, SOpenPlace& place)>;
    static OpenResponder SetOpenResponder(OpenResponder responder);
};
