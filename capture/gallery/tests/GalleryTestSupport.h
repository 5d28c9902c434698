#pragma once
// Settings kept in memory for the gallery's tests.

#include "capture/gallery/DirTreeCtrl.h"
#include "capture/gallery/GalleryLists.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QString>
#include <QThread>

#include <functional>

#include <map>
#include <string>

namespace gallery_test {

inline CString C(const QString& text) { return CString::FromUtf8(text.toStdString()); }

// User settings that forget what is written: for tests that only use the lists in memory.
class CForgetfulUserSettings : public IGalleryUserSettings {
public:
    CString ReadString(const char16_t*, const CString&) override { return {}; }
    bool WriteString(const char16_t*, const CString&, const CString&) override { return true; }
    bool DeleteSection(const char16_t*) override { return true; }
};

class CMemoryTreeSettings : public IGalleryTreeSettings {
public:
    int ReadInt(const char16_t* name, int defaultValue) override
    {
        const auto it = ints.find(name);
        return it == ints.end() ? defaultValue : it->second;
    }
    CString ReadString(const char16_t* name) override { return strings[name]; }
    void WriteInt(const char16_t* name, int value) override { ints[name] = value; }
    void WriteString(const char16_t* name, const CString& value) override { strings[name] = value; }
    std::map<std::u16string, int> ints;
    std::map<std::u16string, CString> strings;
};

// Runs the event loop until done() or ten seconds have passed.
inline void WaitFor(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 10000) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    QApplication::processEvents();
}

} // namespace gallery_test
