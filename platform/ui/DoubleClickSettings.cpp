/*
 * Reads and writes the time and area of a double click. The stored registry values come first;
 * failing these, Read starts from Qt's values and lets the desktop's settings tool override them,
 * while ForSuite stops at Qt's. Write saves to the registry and also hands the values to the
 * desktop. Tools are run through the one function that Runner holds and SetToolRunner replaces.
 */
#include "platform/ui/DoubleClickSettings.h"

#include "platform/system/RegistryStore.h"

#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStyleHints>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr std::u16string_view kMouseKey = u"Control Panel\\Mouse";
constexpr std::u16string_view kTimeValue = u"DoubleClickSpeed";
constexpr std::u16string_view kWidthValue = u"DoubleClickWidth";
constexpr std::u16string_view kHeightValue = u"DoubleClickHeight";
// Values beyond these are no double click a person could make.
constexpr int kLongestTimeMs = 5000;
constexpr int kWidestArea = 200;

// Blocks the caller until the tool ends. A missing tool, a timeout, a crash and a non-zero exit
// code all give nullopt, so callers need a single check.
std::optional<std::string> RunTool(const std::string& program, const std::vector<std::string>& args)
{
    const QString found = QStandardPaths::findExecutable(QString::fromStdString(program));
    if (found.isEmpty())
        return std::nullopt;
    QStringList list;
    for (const auto& arg : args)
        list << QString::fromStdString(arg);
    QProcess process;
    // The arguments go to the program as a list without a shell, so they need no quoting.
    process.start(found, list);
    // A settings program answers at once; one that does not is given up.
    if (!process.waitForFinished(2000)) {
        process.kill();
        // Gives the killed process time to end before the QProcess object is destroyed.
        process.waitForFinished(1000);
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput().toStdString();
}

// Returns a reference so that SetToolRunner can assign through it; the static is made at first use
// and shared by all callers.
CDoubleClickSettings::ToolRunner& Runner()
{
    static CDoubleClickSettings::ToolRunner runner = RunTool;
    return runner;
}

// The last whole number in a program's answer ("uint32 400" or "400").
std::optional<int> NumberIn(const std::optional<std::string>& output)
{
    if (!output)
        return std::nullopt;
    const QStringList words
        = QString::fromStdString(*output).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return std::nullopt;
    bool ok = false;
    // The whole word must be a number: "400" passes, "400ms" gives nullopt.
    const int value = words.last().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

SDoubleClick ToolkitValue()
{
    SDoubleClick value;
    if (const QStyleHints* hints = QGuiApplication::styleHints()) {
        value.timeMs = hints->mouseDoubleClickInterval();
        // Qt has a single distance, which serves as both width and height.
        value.width = value.height = std::max(0, hints->mouseDoubleClickDistance());
    }
    return value;
}

std::optional<SDoubleClick> StoredValue()
{
    const kavro::CRegistryStore user(kavro::RegistryRoot::CurrentUser);
    const auto time = user.GetDword(kMouseKey, kTimeValue);
    const auto width = user.GetDword(kMouseKey, kWidthValue);
    const auto height = user.GetDword(kMouseKey, kHeightValue);
    // The three values count only as a complete set. A time of 0 is refused, but a width or height
    // of 0 is allowed, and the limits 5000 and 200 themselves still pass.
    if (!time || !width || !height || *time == 0 || *time > kLongestTimeMs || *width > kWidestArea
        || *height > kWidestArea)
        return std::nullopt;
    return SDoubleClick { int(*time), int(*width), int(*height) };
}

const char* kGnomeSchema = "org.gnome.desktop.peripherals.mouse";

} // namespace

QString CDoubleClickSettings::DesktopKind()
{
    // The variable can hold a list such as "ubuntu:GNOME", so the name is searched for within it,
    // in upper case. For other desktops the result is empty, and Read and Write then run no tool.
    const QString desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP").toUpper();
    if (desktop.contains(QStringLiteral("GNOME")))
        return QStringLiteral("GNOME");
    if (desktop.contains(QStringLiteral("XFCE")))
        return QStringLiteral("XFCE");
    return {};
}

// An empty function brings back RunTool.
void CDoubleClickSettings::SetToolRunner(ToolRunner runner) { Runner() = runner ? std::move(runner) : RunTool; }

// Runs no desktop tool, so it does not wait for another program.
SDoubleClick CDoubleClickSettings::ForSuite() { return StoredValue().value_or(ToolkitValue()); }

std::optional<SDoubleClick> CDoubleClickSettings::Stored() { return StoredValue(); }

// With the stored set gone, Read follows the desktop's settings again.
void CDoubleClickSettings::Forget()
{
    kavro::CRegistryStore user(kavro::RegistryRoot::CurrentUser);
    for (auto name : { kTimeValue, kWidthValue, kHeightValue })
        user.DeleteValue(kMouseKey, name);
}

SDoubleClick CDoubleClickSettings::Read()
{
    if (auto stored = StoredValue())
        return *stored;
    // These values stay wherever a tool gives no usable number, so a failed query changes nothing.
    SDoubleClick value = ToolkitValue();
    const QString desktop = DesktopKind();
    if (desktop == u"GNOME") {
        // Only the time is asked for here; width and height remain Qt's.
        if (auto time = NumberIn(Runner()("gsettings", { "get", kGnomeSchema, "double-click" })))
            value.timeMs = *time;
    } else if (desktop == u"XFCE") {
        if (auto time = NumberIn(Runner()("xfconf-query", { "-c", "xsettings", "-p", "/Net/DoubleClickTime" })))
            value.timeMs = *time;
        if (auto distance = NumberIn(Runner()("xfconf-query", { "-c", "xsettings", "-p", "/Net/DoubleClickDistance" })))
            value.width = value.height = *distance;
    }
    return value;
}

bool CDoubleClickSettings::Write(const SDoubleClick& value)
{
    kavro::CRegistryStore user(kavro::RegistryRoot::CurrentUser);
    // The writes stop at the first failure. The result tells only whether the registry took all
    // three values; the desktop is updated either way, and the outcome of its tools is not
    // reported.
    const bool stored = user.SetDword(kMouseKey, kTimeValue, std::uint32_t(value.timeMs))
        && user.SetDword(kMouseKey, kWidthValue, std::uint32_t(value.width))
        && user.SetDword(kMouseKey, kHeightValue, std::uint32_t(value.height));
    const QString desktop = DesktopKind();
    const std::string time = std::to_string(value.timeMs);
    if (desktop == u"GNOME") {
        Runner()("gsettings", { "set", kGnomeSchema, "double-click", time });
    } else if (desktop == u"XFCE") {
        Runner()("xfconf-query", { "-c", "xsettings", "-p", "/Net/DoubleClickTime", "-s", time });
        // Xfce keeps one distance for both directions, so the larger is sent: width 4 and height 6
        // give 6.
        Runner()("xfconf-query",
            { "-c", "xsettings", "-p", "/Net/DoubleClickDistance", "-s",
                std::to_string(std::max(value.width, value.height)) });
    }
    return stored;
}
