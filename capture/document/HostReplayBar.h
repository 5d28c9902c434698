#pragma once
// IHostReplayBar: the main window's replay bar, as the document's replay drives it: the range
// and position of the page's writing order, the play/stop button's look and whether the bar
// may change while a replay runs.

class IHostReplayBar {
public:
    virtual void SetReplayRange(int pageId, int lowest, int highest, int current)
    {
        (void)pageId, (void)lowest, (void)highest, (void)current;
    }
    // The replay bar: its play/stop button's look and whether its "All Pages" box may change.
    virtual void SetPlayButtonState(bool stopped) { (void)stopped; }
    virtual void EnablePlayBar(bool enable) { (void)enable; }

protected:
    ~IHostReplayBar() = default;
};
