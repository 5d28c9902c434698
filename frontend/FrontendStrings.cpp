/*
 * Looks texts up by id in one table and fills their numbered inserts with values that the caller
 * has already turned into text. FormatFrontendString joins the two steps, while FormatInserts also
 * works on a pattern from elsewhere.
 */
#include "frontend/FrontendStrings.h"

#include <map>
#include <vector>

namespace {

const std::map<unsigned, const char16_t*>& Table()
{
    using namespace frontend_strings;
    // Built on the first call and kept for the program's life. Two rules bind the texts: the
    // entries of kButtonActions are separated by ";" and their order is the number that the
    // settings page stores, and kDiagnosticsResult starts at insert 2, so a list that fits
    // kDiagnosticsResultOfDevice fits it as well.
    static const std::map<unsigned, const char16_t*> table = {
        { kAppName, u"Pelsor" },
        { kLookingOnUsb, u"Looking for System on USB Port." },
        { kLookingOnCom, u"Looking for System on COM Port: %1!d!" },
        { kDiagnosticsIntro,
            u"Hardware Diagnostics should only be done at the request of technical support.\n\nPress the \"Test the "
            u"Hardware\"  button to start the test. This may take 5 to 15 seconds." },
        { kDiagnosticsTesting, u"Testing the hardware on port %1.\n\nThis may take 5 to 15 seconds, please wait." },
        { kDiagnosticsResultOfDevice, u"Hardware diagnostics results for the device %1!d!: %2!d!, %3!d!, %4!d!\n" },
        { kDiagnosticsResult, u"Hardware diagnostics results: %2!d!, %3!d!, %4!d!\n" },
        { kDiagnosticsProvide, u"\nProvide this information to technical support if it has been requested." },
        { kDiagnosticsMeaning, u"Sensors: %1. Link to the computer: %2. Faults found: %3.\n" },
        { kDiagnosticsSensorsAnswer, u"all answer" },
        { kDiagnosticsSensorsSilent, u"not all answer" },
        { kDiagnosticsLinkWorks, u"works" },
        { kDiagnosticsLinkFails, u"does not work" },
        { kDiagnosticsNotRun, u"The test did not run: the device service gave no results for this receiver.\n" },
        { kExtendedCaptureUsb, u"Extended Capture USB" },
        { kSysInfoFiles, u"Files" },
        { kSysInfoVersion, u"Version" },
        { kSysInfoDate, u"Date" },
        { kSysInfoItem, u"Item" },
        { kSysInfoValue, u"Value" },
        { kSysInfoOperatingSystem, u"Operating System" },
        { kSysInfoComputerName, u"Computer Name" },
        { kSysInfoTotalMemory, u"Total Physical Memory" },
        { kSysInfoFreeMemory, u"Free Physical Memory" },
        { kSysInfoFreeSpace, u"Available Space on Drive %c:" },
        { kSysInfoSystemFolder, u"Windows Directory" },
        { kBtInitFailed, u"Bluetooth initialization failed!" },
        { kBtConnectionFailure, u"Connection Failure" },
        { kBtNameEmpty, u"Friendly name cannot be empty!" },
        { kBtError, u"Error" },
        { kBtSetNameFailed, u"Error setting friendly name!" },
        { kBtSetDiscoverableFailed, u"Error setting discoverable parameter!" },
        { kBtSetSecurityFailed, u"Error setting security parameters!" },
        { kBtSetPinFailed, u"Error setting PIN!" },
        { kBtApplied, u"New settings have been applied." },
        { kBtSetupComplete, u"Setup Complete" },
        { kSettingsTitle, u"System Preferences" },
        { kButtonActions, u"Off;Left Click;Middle Click;Right Click;Move Cursor;Show/Hide Tool Palette" },
        { kLowBatteryMarker, u"Detected a low battery condition on the Marker Sleeve." },
        { kUsbPortName, u"USB" },
        { kConnected, u"connected" },
        { kComPort, u"COM%1!d!" },
        { kUsb, u"USB" },
        { kHardwareConnected, u"Hardware version %1 connected to %2" },
        { kLowBatteryStylus, u"Detected a low battery condition on the %1 Stylus." },
        { kOemLibraryMissing, u"Cannot load the required library file '%1'\nApplication cannot start." },
        { kUnsupportedServiceVersion,
            u"Incompatible version of the device service. Reinstalling the application can help." },
    };
    return table;
}

} // namespace

QString FrontendString(unsigned id)
{
    // An unknown id gives an empty string, not an error, so a missing entry shows up as blank
    // text.
    auto it = Table().find(id);
    return it == Table().end() ? QString() : QString::fromUtf16(it->second);
}

// Copies the pattern in one pass and replaces inserts on the way. Inserted values are not scanned
// again, so a "%2" inside an argument stays as it is. For "COM%1!d!" with "3", the "%" is at 3,
// end starts at 5, the closing "!" is at 7 and end becomes 8, which gives "COM3".
QString FormatInserts(const QString& pattern, std::initializer_list<QString> args)
{
    const std::vector<QString> values(args);
    QString out;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        // A "%" as the last character has nothing to introduce and is copied.
        if (c != u'%' || i + 1 >= pattern.size()) {
            out += c;
            continue;
        }
        const QChar next = pattern[i + 1];
        // "%%" stands for one percent sign; the extra step skips the second.
        if (next == u'%') {
            out += u'%';
            ++i;
            continue;
        }
        // Inserts count from 1, so "%0" stays literal, and so does "%c" in kSysInfoFreeSpace,
        // whose drive letter this function does not fill in.
        if (!next.isDigit() || next == u'0') {
            out += c;
            continue;
        }
        // Only one digit is read: "%12" is insert 1 followed by the text "2", and 9 is the highest
        // insert.
        const size_t index = static_cast<size_t>(next.digitValue() - 1);
        qsizetype end = i + 2;
        // A printf-style type between "!" marks: the value is already text.
        if (end < pattern.size() && pattern[end] == u'!') {
            // Without a closing mark the search gives -1 and end stays behind the digit, so the
            // "!" and what follows are copied as text.
            const qsizetype close = pattern.indexOf(u'!', end + 1);
            if (close > 0)
                end = close + 1;
        }
        // With too few arguments the whole sequence, type included, stays visible in the result.
        if (index < values.size())
            out += values[index];
        else
            out += pattern.mid(i, end - i);
        // One short of end, because the loop's own increment moves on to it.
        i = end - 1;
    }
    return out;
}

QString FormatFrontendString(unsigned id, std::initializer_list<QString> args)
{
    return FormatInserts(FrontendString(id), args);
}
