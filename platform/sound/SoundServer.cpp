/*
 * Opens a short-lived PulseAudio connection and steps its main loop on the calling thread until
 * the server is ready, has failed or the time is up, so the caller is blocked meanwhile.
 */
#include "platform/sound/SoundServer.h"

#include <pulse/context.h>
#include <pulse/mainloop.h>

#include <chrono>

namespace kavro {

bool SoundServerAnswers(int waitMs)
{
    pa_mainloop* loop = pa_mainloop_new();
    pa_context* context = loop ? pa_context_new(pa_mainloop_get_api(loop), "Kavro") : nullptr;
    bool ready = false;
    if (context && pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        while (std::chrono::steady_clock::now() < deadline) {
            const pa_context_state_t state = pa_context_get_state(context);
            if (state == PA_CONTEXT_READY) {
                ready = true;
                break;
            }
            // A failed or ended connection stops the wait early; the states on the way to ready go
            // on.
            if (!PA_CONTEXT_IS_GOOD(state))
                break;
            // Waits for the server's answer, at most a tenth of a second at a time.
            if (pa_mainloop_prepare(loop, 100000) < 0 || pa_mainloop_poll(loop) < 0 || pa_mainloop_dispatch(loop) < 0)
                break;
        }
        pa_context_disconnect(context);
    }
    // The context works through the loop's interface, so it is released before the loop is freed.
    if (context)
        pa_context_unref(context);
    if (loop)
        pa_mainloop_free(loop);
    return ready;
}

} // namespace kavro
