#pragma once
// The front end's own texts by string id, and message formatting with insert
// sequences ("%1", "%1!d!") as its dialogs and popups use them.

#include <QString>

#include <initializer_list>

namespace frontend_strings {
enum : unsigned {
    kAppName = 129,
    kOemLibraryMissing = 105,
    kUnsupportedServiceVersion = 2006,
    kLookingOnUsb = 1922,
    kLookingOnCom = 1924,
    kDiagnosticsIntro = 2101,
    kDiagnosticsTesting = 2102,
    kDiagnosticsResultOfDevice = 2103,
    kDiagnosticsResult = 2104,
    kDiagnosticsProvide = 2105,
    kExtendedCaptureUsb = 2106,
    kDiagnosticsMeaning = 2107,
    kDiagnosticsSensorsAnswer = 2108,
    kDiagnosticsSensorsSilent = 2109,
    kDiagnosticsLinkWorks = 2110,
    kDiagnosticsLinkFails = 2111,
    kDiagnosticsNotRun = 2112,
    kSysInfoFiles = 4101,
    kSysInfoVersion = 4102,
    kSysInfoDate = 4103,
    kSysInfoItem = 4104,
    kSysInfoValue = 4105,
    kSysInfoOperatingSystem = 4106,
    kSysInfoComputerName = 4107,
    kSysInfoTotalMemory = 4108,
    kSysInfoFreeMemory = 4109,
    kSysInfoFreeSpace = 4110,
    kSysInfoSystemFolder = 4111,
    kBtInitFailed = 4201,
    kBtConnectionFailure = 4202,
    kBtNameEmpty = 4203,
    kBtError = 4204,
    kBtSetNameFailed = 4205,
    kBtSetDiscoverableFailed = 4206,
    kBtSetSecurityFailed = 4207,
    kBtSetPinFailed = 4208,
    kBtApplied = 4209,
    kBtSetupComplete = 4210,
    kSettingsTitle = 4301,
    kButtonActions = 4302,
    kLowBatteryMarker = 5139,
    kUsbPortName = 59186,
    kConnected = 59193,
    kComPort = 61223,
    kUsb = 61236,
    kHardwareConnected = 61210,
    kLowBatteryStylus = 61230,
};
}

QString FrontendString(unsigned id);
// The text of id with its insert sequences replaced by the arguments.
QString FormatFrontendString(unsigned id, std::initializer_list<QString> args);
QString FormatInserts(const QString& pattern, std::initializer_list<QString> args);
