#pragma once
// A document of a fixed board size with a page view over it, mouse gestures sent through the
// window's messages, and grabs of what the window shows.

#include "capture/document/WBDoc.h"
#include "capture/document/WBDocHost.h"
#include "capture/document/tests/DocTestSupport.h"
#include "capture/model/Page.h"
#include "capture/view/WB2View.h"

#include <QCoreApplication>
#include <QImage>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

namespace view_test {

// A board of 1000 x 750 units: in an 808 x 608 window the fitted page is 800 x 600 pixels at
// (4, 4), 0.8 pixels per unit.
class BoardHost : public doc_test::CBoardHost {
public:
    void SetStatusText(const CString& text) override { statusTexts.push_back(text); }
    std::vector<CString> statusTexts;
};

using doc_test::MeetingDoc;

class ViewFixture {
public:
    static constexpr int kClientWidth = 808;
    static constexpr int kClientHeight = 608;

    ViewFixture()
        : doc(&host)
    {
        doc.OnNewDocument();
        doc.ResetBoardRect();
        view = std::make_unique<CWB2View>(&doc);
        view->CreateView(nullptr, CRect(0, 0, kClientWidth, kClientHeight));
        if (QWidget* widget = view->GetWidget())
            widget->resize(kClientWidth, kClientHeight);
        QCoreApplication::processEvents();
        view->LayOutInClient();
    }
    ~ViewFixture()
    {
        view->DestroyWindow();
        view.reset();
    }

    CPage* Page() const { return doc.GetCurrentPage(); }
    void Press(int x, int y, UINT flags = 0x0001) { view->SendMessage(0x0201, flags, MAKELPARAM(x, y)); }
    void Move(int x, int y, UINT flags = 0x0001) { view->SendMessage(0x0200, flags, MAKELPARAM(x, y)); }
    void Release(int x, int y, UINT flags = 0) { view->SendMessage(0x0202, flags, MAKELPARAM(x, y)); }
    // A straight gesture from (x1, y1) to (x2, y2) in steps of at most 10 pixels.
    void Drag(int x1, int y1, int x2, int y2, bool release = true)
    {
        Press(x1, y1);
        const int steps = std::max({ 1, std::abs(x2 - x1) / 10, std::abs(y2 - y1) / 10 });
        for (int i = 1; i <= steps; ++i)
            Move(x1 + (x2 - x1) * i / steps, y1 + (y2 - y1) * i / steps);
        if (release)
            Release(x2, y2);
    }
    // What the window shows now.
    QImage Grab() const
    {
        QCoreApplication::processEvents();
        return view->GetWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    BoardHost host;
    MeetingDoc doc;
    std::unique_ptr<CWB2View> view;
};

inline bool IsNear(QRgb pixel, QRgb expected, int tolerance = 8)
{
    return std::abs(qRed(pixel) - qRed(expected)) <= tolerance
        && std::abs(qGreen(pixel) - qGreen(expected)) <= tolerance
        && std::abs(qBlue(pixel) - qBlue(expected)) <= tolerance;
}

} // namespace view_test
