#include "capture/model/RichTextEngine.h"

namespace {
// Text boxes live on the user-interface thread only, and so does this.
IRichTextEngine* g_engine = nullptr;
} // namespace

IRichTextEngine* GetRichTextEngine() { return g_engine; }

void SetRichTextEngine(IRichTextEngine* engine) { g_engine = engine; }
