#pragma once
// CFlashSupport: the player of one movie object on a page (its live picture source). It plays
// the object's movie bytes through the movie player, hands each picture to the object and turns
// the object's playback events into player calls. A movie starts playing the first time it is
// shown; one that cannot play shows its first picture, and its caption says so.

#include "capture/model/BgrImageDynamicImage.h"
#include "platform/media/MoviePlayer.h"

#include <functional>
#include <memory>

class CFlashMovieData;

class CFlashSupport : public IBgrImageDynamicImage {
public:
    // Pictures larger than this are brought down by the player: the page shows them scaled anyway.
    static constexpr int kMaxPictureWidth = 1280;
    static constexpr int kMaxPictureHeight = 1024;

    // stateChanged: told when the movie turns out playable or not, or starts or stops playing.
    CFlashSupport(std::shared_ptr<const CFlashMovieData> movie, std::function<void()> stateChanged);

    void SetCallback(IBgrImageCallback* callback) override { m_callback = callback; }
    bool HandleEvent(const SWBObjectEvent& event) override;
    bool CanPlay() const override;

    kavro::media::CMoviePlayer& Player() { return m_player; }

private:
    std::shared_ptr<const CFlashMovieData> m_movie;
    kavro::media::CMoviePlayer m_player;
    IBgrImageCallback* m_callback = nullptr;
    std::function<void()> m_stateChanged;
    bool m_started = false;
    bool m_hidden = false;
    bool m_wasPlaying = false;
};
