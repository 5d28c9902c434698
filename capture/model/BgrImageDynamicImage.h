#pragma once
// The live picture source of a movie object and the object's side of it. The source (a player,
// which lives above the model) hands over pictures; the object keeps the latest as its picture,
// so the screen, printing, exports and peers all see it, and forwards the playback events.

#include <QImage>

struct SWBObjectEvent;

class IBgrImageCallback {
public:
    virtual ~IBgrImageCallback() = default;
    // A new picture of the movie, at the source's size.
    virtual void OnFrameChanged(const QImage& frame) = 0;
    // The source gave up before any picture came: the movie cannot play here.
    virtual void OnNoPicture() { }
};

class IBgrImageDynamicImage {
public:
    virtual ~IBgrImageDynamicImage() = default;
    virtual void SetCallback(IBgrImageCallback* callback) = 0;
    // Playback events (301..311, 313, 314, 316); true when handled or answered yes.
    virtual bool HandleEvent(const SWBObjectEvent& event) = 0;
    // False when the movie cannot be played here (an SWF animation, a damaged file): the
    // object shows its first picture, or the one it had, and says so in its caption.
    virtual bool CanPlay() const = 0;
};
