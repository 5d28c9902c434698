#include "platform/gdiplus/Metafile.h"

#include "platform/gdi/EnhMetaHeader.h"
#include "platform/gdiplus/MetafilePlayerMessages.h"
#include "platform/system/HelperRun.h"

#include <QPainter>

#include <mutex>

namespace Gdiplus {

static_assert(kPlayerStartDescriptor == kavro::HelperStartDescriptor(false));

namespace {

    // Enough for a large picture with text on a busy machine; the helper's own processor limit
    // is the same. It counts from the player's word that it starts drawing: its start (a font
    // list, an instrumented build on a loaded machine) has a bound of its own.
    constexpr int kTimeLimitMs = 10000;
    constexpr int kStartLimitMs = 60000;

    struct SPlayerSetting {
        std::mutex mutex;
        std::string program;
        int timeLimitMs = kTimeLimitMs;
        int startLimitMs = kStartLimitMs;
    };

    SPlayerSetting& Setting()
    {
        static SPlayerSetting setting;
        return setting;
    }

} // namespace

void SetMetafilePlayerProgram(const std::string& program, int timeLimitMs, int startLimitMs)
{
    std::lock_guard lock(Setting().mutex);
    Setting().program = program;
    Setting().timeLimitMs = timeLimitMs > 0 ? timeLimitMs : kTimeLimitMs;
    Setting().startLimitMs = startLimitMs > 0 ? startLimitMs : kStartLimitMs;
}

bool PlayEnhMetafile(const uint8_t* bits, size_t count, QImage& target)
{
    if (!bits || target.isNull() || !EnhMetaRecordsWithin(bits, count) || count > kMaxPlayerMetafileBytes)
        return false;
    const auto width = static_cast<uint32_t>(target.width());
    const auto height = static_cast<uint32_t>(target.height());
    if (!IsPlayerSize(width, height))
        return false;
    kavro::SHelperRequest request;
    {
        std::lock_guard lock(Setting().mutex);
        request.program = Setting().program.empty()
            ? kavro::FindHelperProgram("KavroMetafilePlayer", "KAVRO_METAFILE_PLAYER")
            : Setting().program;
        request.timeLimitMs = Setting().timeLimitMs;
        request.startLimitMs = Setting().startLimitMs;
    }
    request.input = EncodeMetafileRequest(width, height, bits, count);
    request.outputLimit = PlayerAnswerBytes(width, height);
    const kavro::SHelperResult result = kavro::RunHelper(request);
    if (result.outcome != kavro::EHelperOutcome::Answered)
        return false;
    const auto drawn = DecodeMetafileAnswer(result.output, width, height);
    if (!drawn)
        return false;
    QPainter painter(&target);
    painter.drawImage(0, 0, *drawn);
    return true;
}

} // namespace Gdiplus
