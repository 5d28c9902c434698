/*
 * Holds the recorder's English texts by number and runs its message boxes and modal dialogs.
 * Message boxes take their caption from the same table as the other texts. Modal dialogs go
 * through one replaceable runner shared by the whole program, so code that opens a dialog calls
 * RunModal instead of exec() for an installed runner to see it.
 */
#include "recorder/RecorderStrings.h"

#include "platform/ui/MessageBox.h"

#include <QDialog>

#include <map>

namespace kavro::recorder {

// An unknown id is returned as its digits, so 999 gives "999" and a missing text shows up on
// screen instead of as a blank. Texts with %1, %2 or %3 come back unfilled; the caller supplies
// the values with arg(), in the order the text numbers them.
QString RecorderText(int id)
{
    // Built on the first call and kept afterwards. The map sorts by id, so the order of the
    // entries has no effect, but an id listed twice would keep only one of its texts.
    static const std::map<int, const char*> kTexts {
        { 20, "Select a Directory" },
        { 24, "None" },
        { 25, "Arial" },
        { 26, "There is not enough disk space to save this recording on %1.\n\nPlease select another folder." },
        { 27, "Your recording was saved successfully." },
        { 32, "Start Recording" },
        { 33, "Pause Recording" },
        { 34, "Stop Recording" },
        { 35, "You are currently recording a session.\nDo you want to stop recording and exit?" },
        { 36, "You have chosen to delete this recording. Are you sure you want to delete this recording?" },
        { 37,
            "The recording library is not installed or is not initialized properly.\nTry restarting your machine, "
            "and if that does not work, contact your vendor." },
        { 43, "Failed to start recording!" },
        { 44, "Configuration" },
        { 45, "MB" },
        { 46, "GB" },
        { 55, "320x240" },
        { 57, "100 MB" },
        { 58, "500 MB" },
        { 59, "1 GB" },
        { 60, "3 GB" },
        { 61, "5 GB" },
        { 63,
            "You have less than %1 of disk space to store temporary files. %2\n\nWould you like to continue "
            "recording?" },
        { 65, "Saving File..." },
        { 66,
            "To select a region, press and hold the left mouse button and drag the mouse until the desired region "
            "is outlined.\nRelease the mouse button to complete the selection.  Click OK to start the selection." },
        { 70, "It is recommended that you have at least 500 MB of free space." },
        { 80, "11.025 kHz" },
        { 81, "22.05 kHz" },
        { 82, "44.1 kHz" },
        { 83, "48.0 kHz" },
        { 84, "96.0 kHz" },
        { 85, "Low quality" },
        { 86, "Normal quality" },
        { 87, "High quality" },
        { 88, "Very High quality" },
        { 89, "640x480" },
        { 110, "Invalid region/window selection.\n\nThe region/window cannot span multiple monitors." },
        { 114, "My Recordings" },
        // Texts of this system's own.
        { 1001, "Selecting a region or a window to record needs an X11 display; this desktop does not offer one." },
        { 1002, "The recording could not be saved to %1:\n%2\n\nIt is kept at %3." },
        { 1003, "Saving as %1 is not available here; the recording was saved as %2." },
        { 1004, "The recording was saved as %1, but converting it failed:\n%2" },
        { 1005, "Unknown" },
        { 1006, "No program to play the recording was found on this computer.\n\nThe recording is saved at %1." },
        { 1007, "Resume Recording" },
        { 1008, "The recorder's help is not installed: %1" },
        { 1009, "Saving %1..." },
        { 1011, "The page's shape (up to 640x480)" },
        { 1010, "Saving as %1 was cancelled.\n\nThe recording is kept at %2." },
        { 1012, "Recordings cannot be kept in %1: this folder cannot be written to.\n\nPlease choose another folder." },
        { 1013, "this folder cannot be written to" },
        { 1014, "The recording could not be saved in %1: %2.\n\nIt was saved as %3 instead." },
        { kStrAppName, "Recorder" },
    };
    const auto it = kTexts.find(id);
    return it == kTexts.end() ? QString::number(id) : QString::fromUtf8(it->second);
}

int RecorderMessage(CWnd* owner, const QString& text, unsigned type)
{
    return CMessageBox::Show(
        owner, CString(text.toStdU16String()), type, CString(RecorderText(kStrAppName).toStdU16String()));
}

namespace {
    // Returns a reference to the one stored runner, so SetDialogRunner can replace it in place. It
    // starts out empty, which RunModal takes as "no runner".
    DialogRunner& Runner()
    {
        static DialogRunner runner;
        return runner;
    }
} // namespace

// Hands back the runner that was installed before, so a caller can put it back when done. Passing
// an empty runner returns RunModal to exec().
DialogRunner SetDialogRunner(DialogRunner runner)
{
    DialogRunner old = std::move(Runner());
    Runner() = std::move(runner);
    return old;
}

int RunModal(QDialog& dialog)
{
    // An installed runner takes the place of exec() entirely; its return value is what the caller
    // sees as the dialog's result.
    if (Runner())
        return Runner()(dialog);
    return dialog.exec();
}

} // namespace kavro::recorder
