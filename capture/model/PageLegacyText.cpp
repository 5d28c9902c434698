// Text boxes of files from older programs: their fonts were sized for a 507-unit wide board, and
// plain text was not yet rich text. Opening or importing such a file brings them to this scale.
#include "capture/model/Page.h"
#include "capture/model/PageDocumentLink.h"
#include "capture/model/WBText.h"

#include <tuple>

namespace {

constexpr double kOldReferenceWidth = 507.0;
constexpr double kOldWidthShare = 0.95;

} // namespace

bool CPage::AdjustLegacyTextScale(const SLegacyTextVersions& v)
{
    const double factor = GetWidth(true) / kOldReferenceWidth * kOldWidthShare;
    if (v.lastWrittenHere || !(factor > 0))
        return false;
    const auto last = std::make_tuple(v.lastMajor, v.lastMinor, v.lastBuild);
    const bool lastNew = last >= std::make_tuple(2, 4, 1);
    const bool lastFrom234 = v.lastMajor == 2 && (v.lastMinor > 3 || (v.lastMinor == 3 && v.lastBuild > 3));
    const bool creatorBefore22 = v.creatorMajor < 2 || (v.creatorMajor == 2 && v.creatorMinor < 2);
    const bool creator22or23
        = v.creatorMajor == 2 && (v.creatorMinor == 2 || (v.creatorMinor == 3 && v.creatorRelease < 2));
    // Once a converted box of an early program is seen, the page's later boxes are read again.
    bool reread = false;
    bool changed = false;
    for (CObject* item : m_objects) {
        auto* text = dynamic_cast<CWBText*>(item);
        if (!text)
            continue;
        const bool rich = text->IsRichText();
        if (!rich) {
            text->ConvertPlainForRescale(factor, reread);
            changed = true;
        } else if (!lastNew) {
            if (creatorBefore22) {
                if (text->IsConverted())
                    reread = true;
                else {
                    text->RescaleRtfFonts(factor);
                    changed = true;
                }
            } else if (creator22or23 && (!lastFrom234 || text->IsConverted())) {
                text->RescaleRtfFonts(factor);
                changed = true;
            }
        }
        if (reread && rich) {
            text->ConvertPlainForRescale(factor, true);
            changed = true;
        }
    }
    IModelChangeListener* changes = Changes();
    if (changed && changes)
        changes->OnPageModified(m_pageId);
    return changed;
}
