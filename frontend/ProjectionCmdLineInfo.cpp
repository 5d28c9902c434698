/*
 * Turns the front end's command-line switches into boolean flags and holds the help text. Each
 * parameter goes to the base class parser first; only switches are then folded to lower case and
 * compared with the known names. The flags start false and are only ever set here, so repeating or
 * reordering switches makes no difference.
 */
#include "frontend/ProjectionCmdLineInfo.h"

#include <string>

namespace {

// Folds only A to Z, which is enough because the names compared with are plain ASCII. A null
// pointer gives an empty string, which matches no switch.
std::u16string Folded(const char16_t* text)
{
    std::u16string out;
    for (; text && *text; ++text)
        out += (*text >= u'A' && *text <= u'Z') ? char16_t(*text - u'A' + u'a') : *text;
    return out;
}

} // namespace

// The list is kept by hand, separately from the names compared in ParseParam, so a switch added
// there needs its line here too.
const char* CProjectionCmdLineInfo::UsageText()
{
    return "Usage: Pelsor [switch...]\n"
           "The device front end of this desktop session: it connects to the device service (Zentor), moves\n"
           "the pointer with the pen, forwards the board's ink to Tavrin and shows the device's notices. It\n"
           "opens no window of its own until a notice or the device settings need one.\n"
           "A switch begins with \"-\" or \"/\"; case does not matter.\n"
           "  -help                   show this list and end\n"
           "  -nosmartmousemessages   give every program plain pointer input, pen-aware ones too\n"
           "  -noembeddedcalibration  treat receivers that calibrate themselves as ones the computer calibrates\n"
           "  -linux                  reach the device service over byte-stream pipes (for older services),\n"
           "                          start the programs it starts with -linux, and leave calibration to\n"
           "                          an outside program, kavro-calibrate, beside it (none is installed)\n"
           "  -lang=CODE              take the language bundle CODE (de, fr...) where one is installed beside\n"
           "                          the program; this build installs none\n"
           "Accepted for compatibility, with no effect in this build:\n"
           "  -nosplash, -nocalibration, -nomessage, -suppressall, -showwheelonnodetect, -medIL, -nosysblock\n";
}

void CProjectionCmdLineInfo::ParseParam(const char16_t* param, BOOL isSwitch, BOOL isLast)
{
    CCommandLineInfo::ParseParam(param, isSwitch, isLast);
    if (!isSwitch)
        return;
    // The whole text has to match: "NoSplash" folds to "nosplash" and sets its flag, while
    // "nosplash=1" sets none.
    const std::u16string name = Folded(param);
    if (name == u"nosplash") {
        m_noSplash = true;
    } else if (name == u"nocalibration") {
        m_noCalibration = true;
    } else if (name == u"nomessage") {
        m_noMessage = true;
    } else if (name == u"nosmartmousemessages") {
        m_noSmartMouseMessages = true;
    } else if (name == u"showwheelonnodetect") {
        m_showWheelOnNoDetect = true;
    } else if (name == u"suppressall") {
        m_noMessage = m_noCalibration = m_noSplash = true;
    } else if (name == u"noembeddedcalibration") {
        m_noEmbeddedCalibration = true;
    } else if (name == u"medil") {
        m_mediumIntegrity = true;
    } else if (name == u"linux") {
        m_linux = true;
    } else if (name == u"nosysblock") {
        m_noSysBlock = true;
    }
}
