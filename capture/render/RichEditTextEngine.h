#pragma once
// CRichEditTextEngine: the rich-text work of text boxes done with hidden
// editors (CWBEdit) and the layout capture (LayoutRichText). The program
// installs one at start (InstallRichEditTextEngine); tests install their own.

#include "capture/model/RichTextEngine.h"

class CRichEditTextEngine : public IRichTextEngine {
public:
    std::shared_ptr<RenderedStr> LayoutRichText(const SRichTextLayoutRequest& request) override;
    CString GetPlainText(const CString& rtf) override;
    CString ConvertPlainToRtf(const CString& plain, const LOGFONTW& font, uint32_t textColour) override;
    CString ScaleFontHeights(const CString& rtf, double factor) override;

    std::shared_ptr<RenderedStr> CopyLayout(const RenderedStr& layout) override;
    void SetScale(RenderedStr& layout, float factor) override;
    void ResetScale(RenderedStr& layout) override;
    bool IsScaled(const RenderedStr& layout) const override;
    void SetScaled(RenderedStr& layout, bool scaled) override;
    float GetEffectiveFactor(const RenderedStr& layout) const override;
};

// Installs the program's one engine for every text box.
void InstallRichEditTextEngine();
