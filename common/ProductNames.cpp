/*
 * Fills the product names into a text from the installed OEM binding, or from the suite's own six
 * names while none is installed.
 */
#include "common/ProductNames.h"

#include "common/OEMInfo.h"

namespace {

COEMInfo* g_binding = nullptr;

} // namespace

const std::array<std::u16string, 6>& CProductNames::SuiteNames()
{
    static const std::array<std::u16string, 6> names
        = { u"Kavro", u"Kavro Software", u"Pindrel", u"Kavro Hardware", u"Kavro Selvan", u"Ostrel" };
    return names;
}

void CProductNames::Install(COEMInfo* binding) { g_binding = binding; }

std::u16string CProductNames::Substitute(std::u16string text)
{
    // Changes its own copy, so the caller's string keeps its placeholders.
    if (g_binding)
        g_binding->SubstituteProductNames(text);
    else
        COEMInfo::SubstituteNames(text, SuiteNames());
    return text;
}
