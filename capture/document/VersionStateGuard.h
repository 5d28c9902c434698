#pragma once
// CVersionStateGuard: reading or writing records sets state outside the document (the load and
// store versions, the copy within this program, the program versions of a file's header lines,
// the old-file movie mark). The guard saves it and puts it back when it ends, unless the
// operation was committed: an import, a failed open and a copy of pages leave the state as it
// was, a good open keeps what its file set.

#include "capture/document/VersionLine.h"
#include "capture/model/DocumentVersion.h"

class CVersionStateGuard {
public:
    CVersionStateGuard()
        : m_load(DocumentLoadVersion)
        , m_store(DocumentStoreVersion)
        , m_withinProgram(DocumentStoreWithinProgram)
        , m_lastModifier(LastModifierVersion)
        , m_originalCreator(OriginalCreatorVersion)
        , m_writtenHere(LastModifiedByThisProgram)
        , m_flash(OldFileHasFlashMovies)
    {
    }
    ~CVersionStateGuard()
    {
        if (m_committed)
            return;
        DocumentLoadVersion = m_load;
        DocumentStoreVersion = m_store;
        DocumentStoreWithinProgram = m_withinProgram;
        LastModifierVersion = m_lastModifier;
        OriginalCreatorVersion = m_originalCreator;
        LastModifiedByThisProgram = m_writtenHere;
        OldFileHasFlashMovies = m_flash;
    }
    CVersionStateGuard(const CVersionStateGuard&) = delete;
    CVersionStateGuard& operator=(const CVersionStateGuard&) = delete;
    // The file read became the document's: what it set stays.
    void Commit() { m_committed = true; }

private:
    int m_load;
    int m_store;
    bool m_withinProgram;
    SProgramVersion m_lastModifier;
    SProgramVersion m_originalCreator;
    bool m_writtenHere;
    bool m_flash;
    bool m_committed = false;
};
