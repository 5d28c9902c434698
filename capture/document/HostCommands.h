#pragma once
// IHostCommands: what the main window carries out for the document's meeting and its archive
// requests: its commands (ids in MeetingCommands.h) and the program's Save.

class IHostCommands {
public:
    // Runs a command of the main window (a command the document cannot carry out itself).
    virtual void RunCommand(unsigned id) { (void)id; }
    // The program's Save command for the document (it asks for a name when there is none); true
    // when the document was saved.
    virtual bool SaveDocument() { return false; }

protected:
    ~IHostCommands() = default;
};
