#include "capture/model/DocumentVersion.h"

// Streams of the program's own (clipboard, duplicated pages) are read and written at the
// current version unless a document reader says otherwise.
thread_local int DocumentLoadVersion = kCurrentDocumentVersion;
thread_local int DocumentStoreVersion = kCurrentDocumentVersion;

thread_local bool DocumentStoreWithinProgram = false;
thread_local bool OldFileHasFlashMovies = false;
