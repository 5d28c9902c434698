#include "frontend/ProjectionCmdLineInfo.h"

#include <string>

namespace {

std::u16string Folded(const char16_t* text)
{
    std::u16string out;
    for (; text && *text; ++text)
        out += (*text >= u'A' && *text <= u'Z') ? char16_t(*text - u'A' + u'a') : *text;
    return out;
}

} // namespace

void CProjectionCmdLineInfo::ParseParam(const char16_t* param, BOOL isSwitch, BOOL isLast)
{
    CCommandLineInfo::ParseParam(param, isSwitch, isLast);
    if (!isSwitch)
        return;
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
