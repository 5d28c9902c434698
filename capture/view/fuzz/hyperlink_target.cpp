// A link text as it arrives in a file or from a meeting peer (UTF-16LE): classifying it for
// following, cleaning it for a text box and deciding whether it may go to peers never reads
// beyond the text and keeps every result within the link's bound.
#include "capture/model/WBObject.h"
#include "capture/model/WBText.h"
#include "capture/view/HyperlinkTarget.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::u16string text;
    for (size_t i = 0; i + 1 < size; i += 2)
        text.push_back(char16_t(data[i] | (data[i + 1] << 8)));
    const CString link(text);
    const SHyperlinkTarget target = ClassifyHyperlink(link);
    if (target.kind != SHyperlinkTarget::EKind::kNone && target.target.size() > kMaxFollowedLinkLength * 12)
        std::abort();
    (void)NormalizeHyperlink(link);
    (void)IsFileUrl(link);
    CWBText box;
    box.SetHyperlink(text.c_str());
    if (box.CWBObject::GetHyperlink().GetLength() > int(CWBObject::kMaxHyperlinkLength))
        std::abort();
    return 0;
}
