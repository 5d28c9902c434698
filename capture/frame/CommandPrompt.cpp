/*
 * Splits a command's prompt at its first line break and sets the halves as status tip and tool
 * tip. Both public overloads run the same template.
 */
#include "capture/frame/CommandPrompt.h"

#include "capture/resources/TavrinStrings.h"

#include <QAction>
#include <QString>
#include <QWidget>

namespace {

bool PromptOf(UINT id, QString& status, QString& tip)
{
    const char16_t* prompt = tavrin_res::CommandPrompt(id);
    if (!prompt)
        return false;
    const QString text = QString::fromUtf16(prompt);
    const qsizetype cut = text.indexOf(u'\n');
    // With no line break cut is -1, and QString::left returns the whole string for a negative
    // length, so the full prompt becomes the status text.
    status = text.left(cut);
    tip = cut < 0 ? QString() : text.mid(cut + 1);
    return true;
}

// QAction and QWidget carry the two texts under the same names.
template <class Carrier> bool Apply(Carrier& carrier, UINT id)
{
    QString status, tip;
    if (!PromptOf(id, status, tip))
        return false;
    carrier.setStatusTip(status);
    if (!tip.isEmpty())
        carrier.setToolTip(tip);
    return true;
}

} // namespace

bool ApplyCommandPrompt(QAction& action, UINT id) { return Apply(action, id); }

bool ApplyCommandPrompt(QWidget& button, UINT id) { return Apply(button, id); }
