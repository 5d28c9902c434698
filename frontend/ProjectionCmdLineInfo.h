#pragma once
// The front end's switches, each case-insensitive and given as a flag.

#include "platform/ui/CommandLineInfo.h"

class CProjectionCmdLineInfo : public CCommandLineInfo {
public:
    void ParseParam(const char16_t* param, BOOL isSwitch, BOOL isLast) override;
    // What "Pelsor --help" prints: the switches and what each does in this program.
    static const char* UsageText();

    bool m_noSplash = false;
    bool m_noCalibration = false;
    bool m_noMessage = false;
    bool m_noSmartMouseMessages = false;
    bool m_showWheelOnNoDetect = false;
    bool m_noEmbeddedCalibration = false;
    bool m_mediumIntegrity = false;
    bool m_linux = false;
    bool m_noSysBlock = false;
};
