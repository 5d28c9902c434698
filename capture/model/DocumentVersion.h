#pragma once
// The version state of record reading and writing: the document reader sets the load version
// from the file header before any page or object record is read, and every writer sets the
// store version before it writes. Record readers decide by it which fields the stream holds.
// The state belongs to each thread, so pages read or written on a worker follow their own file.

// Every save writes this version, with every field.
constexpr int kCurrentDocumentVersion = 783;

// The version word of the stream being read.
extern thread_local int DocumentLoadVersion;
// The version being written; -1 outside a write.
extern thread_local int DocumentStoreVersion;
// Set while records are written for a copy that stays in this program (a duplicated page, the
// page list's clipboard): they may keep what only this program shows, as a movie's last picture.
extern thread_local bool DocumentStoreWithinProgram;
// Set while a file older than version 783 is read whose Flash objects carry their movies (the
// probe of the file found a movie name in a Flash object).
extern thread_local bool OldFileHasFlashMovies;
