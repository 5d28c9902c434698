/*
 * Shows one borderless window over the program, either as a startup splash that closes by timer or
 * as an About box with scrolling text. ShowSplashWindow creates it and HideSplashWindow takes it
 * down; g_window holds the current one in between. While it is up, its filter on the application
 * swallows key presses and mouse clicks, which close it or spell out one of two hidden words. The
 * first word opens CMatrixCtrl, a child view with its own timers that lets the credits rain down
 * and sweeps their titles across; the second posts a message to the main window.
 */
#include "capture/app/SplashWnd.h"

#include "platform/ui/MessagePump.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>
#include <QScreen>

#include <algorithm>

namespace {

bool g_enabled = true;
CSplashWnd* g_window = nullptr;

// Typed from the last letter to the first.
constexpr const char* kFirstWord = "KAVRO";
// FilterKey compares these letters with Qt key codes, which equal the capital letters, so both
// words must stay in capitals. KAVRO is typed O, R, V, A, K.
constexpr const char* kSecondWord = "MARKERS";
// Symbols of the upper half of the 8-bit code page, and a few letters.
const QString kNoisePool = QStringLiteral(u"\u00A4\u00A7\u00B1\u00B5\u00B6\u00BF\u00C6\u00D0\u00D8\u00DE\u00DF\u00E6"
                                          u"\u00F0\u00F8\u00A2\u00A3\u00A5\u00AE\u00A9");

// Used for measuring as well as for drawing; the row height is right only while both take the same
// font.
QFont TextFont()
{
    QFont font = QApplication::font();
    font.setPixelSize(11);
    font.setWeight(QFont::Normal);
    return font;
}

} // namespace

SSplashWndConfig DefaultSplashConfig()
{
    SSplashWndConfig config;
    const QString notice = QStringLiteral(
        "Version %1\nThe capture and meeting program of the Kavro whiteboard suite\nFor Debian 12 and other Linux "
        "desktops\nCopyright (C) 2026 The Kavro developers\nAll rights reserved.");
    config.aboutText = notice;
    config.splashText = notice;
    // The text area holds the lines and the three empty ones after them, no more: the static
    // splash would show its first lines again below the last.
    const QFontMetrics metrics(TextFont());
    const int lineHeight = std::max(1, metrics.height() + metrics.leading());
    // The notice has 4 line breaks, hence 5 lines and 8 rows with the empty ones. The 3 must match
    // the one added to the cycle in TextImage.
    const int rows = int(notice.count(QLatin1Char('\n'))) + 1 + 3;
    // std::clamp needs its upper bound to be no smaller than the lower one, so the default text
    // area must be at least 50 high. The picture takes its height from this rectangle, so the
    // rectangle is settled first.
    config.textRect.setHeight(std::clamp(rows * lineHeight, 50, config.textRect.height()));
    // The program's own picture: its name over a board-blue field, the text area below it.
    QImage picture(420, config.textRect.bottom() + 18, QImage::Format_RGB32);
    QPainter painter(&picture);
    QLinearGradient field(0, 0, 0, picture.height());
    field.setColorAt(0, QColor(0x1d, 0x4e, 0x89));
    field.setColorAt(1, QColor(0x0b, 0x22, 0x45));
    painter.fillRect(picture.rect(), field);
    painter.setPen(QColor(0xff, 0xff, 0xff, 60));
    for (int x = 0; x < picture.width(); x += 24)
        painter.drawLine(x, 0, x, 160);
    QFont family = QApplication::font();
    family.setPixelSize(22);
    painter.setPen(QColor(0xbf, 0xd9, 0xff));
    painter.setFont(family);
    painter.drawText(QRect(25, 40, 370, 30), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Kavro"));
    QFont name = family;
    name.setPixelSize(56);
    name.setBold(true);
    painter.setFont(name);
    painter.setPen(Qt::white);
    painter.drawText(QRect(25, 75, 370, 80), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Tavrin"));
    painter.setPen(QPen(QColor(0xff, 0xc8, 0x3d), 5, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(25, 160, 300, 160);
    // The painter has to let go of the picture before it is handed to the config.
    painter.end();
    config.bitmap = picture;
    // CMatrixCtrl splits this at the commas, so a credit cannot contain one.
    config.credits = QStringLiteral(
        "Kavro,Tavrin: capture and meetings,Zentor: the device service,Pelsor: the front end,Mordax: calibration,"
        "Kelvra: the recorder,Quirel: the control panel,Rellium: the meeting server,Made with Qt and Debian,"
        "Thank you for drawing");
    return config;
}

// Affects later calls of ShowSplashWindow only; a window already open stays.
void CSplashWnd::EnableSplashWindow(bool enable) { g_enabled = enable; }

CSplashWnd* CSplashWnd::Current() { return g_window; }

void CSplashWnd::ShowSplashWindow(const SSplashWndConfig& config, QWidget* parent, bool startup)
{
    // A second request while a window is up is dropped, and its config with it.
    if (!g_enabled || g_window || config.bitmap.isNull())
        return;
    g_window = new CSplashWnd(config, parent, startup);
    g_window->show();
    g_window->raise();
    // Paints at once instead of waiting for the event loop, which may not be running yet during
    // startup.
    g_window->repaint();
}

void CSplashWnd::HideSplashWindow()
{
    if (!g_window)
        return;
    CSplashWnd* window = g_window;
    // Cleared before the deferred deletion, so Current gives null at once and a new window can be
    // shown while the old one still waits to be deleted.
    g_window = nullptr;
    QWidget* owner = window->parentWidget();
    // The window is deleted once an event loop runs again; until then it must not go on taking
    // every key and click of the program, which its filter does.
    qApp->removeEventFilter(window);
    window->hide();
    // This function is called from the window's own timer and filter handlers, so deleting it on
    // the spot would destroy an object whose method is still running.
    window->deleteLater();
    if (owner)
        owner->update();
}

CSplashWnd::CSplashWnd(const SSplashWndConfig& config, QWidget* parent, bool startup)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_config(config)
    , m_startup(startup)
    , m_firstWord(QString::fromLatin1(kFirstWord))
    , m_secondWord(QString::fromLatin1(kSecondWord))
{
    setObjectName(startup ? QStringLiteral("SplashWindow") : QStringLiteral("AboutWindow"));
    // Closing must not delete the window as well, since HideSplashWindow already arranges that.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setCursor(Qt::ArrowCursor);
    setFixedSize(config.bitmap.size());
    if (m_config.textRect.width() < 50)
        m_config.textRect.setWidth(50);
    if (m_config.textRect.height() < 50)
        m_config.textRect.setHeight(50);
    if (m_config.drawTexts) {
        const QString text = startup ? config.splashText : config.aboutText;
        QStringList lines = text.split(QLatin1Char('\n'));
        // A text ending in a line break yields an empty last entry, which would add a blank row to
        // the cycle. Empty lines inside the text stay.
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        for (QString& line : lines)
            if (line.contains(QLatin1String("%1")))
                line.replace(QLatin1String("%1"), config.version);
        m_lines = lines;
    }
    const QFontMetrics metrics(TextFont());
    // Never zero, because TextImage divides by it.
    m_lineHeight = std::max(1, metrics.height() + metrics.leading());
    // TextImage holds the text still until the counter passes half the height, so starting at a
    // quarter makes the pause another quarter in ticks: for a height of 112 it starts at 28 and
    // moves after 56.
    m_counter = m_config.textRect.height() / 4;
    // Centred over its owner, or over the screen without one.
    const QRect over = parent && parent->isVisible()
        ? parent->frameGeometry()
        : (QApplication::primaryScreen() ? QApplication::primaryScreen()->availableGeometry() : QRect(0, 0, 800, 600));
    move(over.center() - rect().center());
    // Only the splash closes by itself. The About box waits for a key or click, and needs a timer
    // only when there is text to scroll.
    if (startup)
        m_closeTimer = startTimer(kSplashMs);
    else if (m_config.drawTexts)
        m_scrollTimer = startTimer(kScrollMs);
    // Installed on the application, so keys count whichever widget has the focus.
    qApp->installEventFilter(this);
}

CSplashWnd::~CSplashWnd()
{
    // Covers a window destroyed without HideSplashWindow, for instance together with its parent.
    // The application object may already be gone by then.
    if (qApp)
        qApp->removeEventFilter(this);
    // After HideSplashWindow the pointer may already belong to a newer window, which must not be
    // forgotten here.
    if (g_window == this)
        g_window = nullptr;
}

// Advances the scroll by one tick and returns the result, without needing the timer.
QImage CSplashWnd::TextStep()
{
    ++m_counter;
    return TextImage();
}

QImage CSplashWnd::TextImage() const
{
    const QRect area = m_config.textRect;
    QImage step = m_config.bitmap.copy(area);
    if (!m_config.drawTexts || m_lines.isEmpty())
        return step;
    QPainter painter(&step);
    painter.setFont(TextFont());
    painter.setPen(m_config.textColor);
    const int height = area.height();
    // Three empty rows separate the last line from the first when the text comes round again.
    const int cycle = int(m_lines.size()) + 3;
    // About: the text starts in the middle, waits, then moves up a pixel a tick without end.
    const int offset = m_startup ? -(height % m_lineHeight) : std::max(m_counter, height / 2) - height;
    const int first = std::max(0, offset / m_lineHeight - 1);
    for (int j = first;; ++j) {
        const int y = j * m_lineHeight - offset;
        if (y >= height)
            break;
        if (y + m_lineHeight <= 0)
            continue;
        const int index = j % cycle;
        if (index < m_lines.size())
            painter.drawText(
                QRect(0, y, area.width(), m_lineHeight), Qt::AlignLeft | Qt::TextSingleLine, m_lines[index]);
    }
    return step;
}

void CSplashWnd::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(0, 0, m_config.bitmap);
    // The text image brings its own piece of the background, so earlier positions of the text
    // leave no trace. The credits view covers the whole window and makes it needless.
    if (!m_credits)
        painter.drawImage(m_config.textRect.topLeft(), TextImage());
}

void CSplashWnd::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_closeTimer) {
        HideSplashWindow();
        return;
    }
    if (event->timerId() == m_scrollTimer && !m_credits) {
        ++m_counter;
        update(m_config.textRect);
    }
}

// Takes each key press while the window is up and returns true for it. Ctrl arms the first word in
// the About box; a wrong key disarms it and is then tried against the second word, and a key that
// fits neither closes the window. During the splash neither word works, so any key closes it.
bool CSplashWnd::FilterKey(int key)
{
    if (key == Qt::Key_Control && !m_armed && !m_startup) {
        m_armed = true;
        return true;
    }
    if (m_armed) {
        // The emptiness test guards back(), as the word stays empty once the credits have been
        // opened, and Ctrl can arm the window again after that.
        if (!m_firstWord.isEmpty() && key == m_firstWord.back().unicode()) {
            m_firstWord.chop(1);
            if (m_firstWord.isEmpty())
                OpenCredits();
            return true;
        }
        m_armed = false;
    }
    if (!m_secondWord.isEmpty() && key == m_secondWord.back().unicode() && !m_startup) {
        m_secondWord.chop(1);
        if (m_secondWord.isEmpty()) {
            // Copied out first so that nothing is read from the window once it has been taken
            // down. With no main window the word merely closes the box.
            const HWND main = m_config.mainWindow;
            const UINT message = m_config.secondWordMessage;
            HideSplashWindow();
            if (main)
                ::PostMessage(main, message, 0, 0);
        }
        return true;
    }
    HideSplashWindow();
    return true;
}

bool CSplashWnd::eventFilter(QObject*, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        return FilterKey(static_cast<QKeyEvent*>(event)->key());
    case QEvent::MouseButtonPress:
    case QEvent::NonClientAreaMouseButtonPress:
        // While the first word is being typed a click is swallowed but does not close the window.
        if (!m_armed)
            HideSplashWindow();
        // Stopping the event also keeps Qt from passing it on to another receiver, where this
        // filter would see it again.
        return true;
    default:
        return false;
    }
}

void CSplashWnd::OpenCredits()
{
    m_armed = false;
    // The text is no longer painted under the credits, so its timer has nothing left to do.
    if (m_scrollTimer) {
        killTimer(m_scrollTimer);
        m_scrollTimer = 0;
    }
    // A child of this window, so it is deleted along with it. Keys still go through this window's
    // filter, which is how the credits are closed.
    m_credits = new CMatrixCtrl(m_config.credits, this);
    m_credits->setGeometry(rect());
    m_credits->show();
}

// --- the credits view

CMatrixCtrl::CMatrixCtrl(const QString& credits, QWidget* parent)
    : QWidget(parent)
    , m_lines(credits.split(QLatin1Char(','), Qt::SkipEmptyParts))
{
    setObjectName(QStringLiteral("CreditsView"));
    m_font = QFont(QStringLiteral("Tahoma"));
    m_font.setPixelSize(14);
    m_font.setBold(true);
    m_font.setStyleHint(QFont::SansSerif);
    // The size must be set before BuildRain, which derives the columns, the rows and the image
    // from it.
    resize(parent ? parent->size() : QSize(420, 340));
    BuildRain();
    // Both noise texts start outside the view, above it and to its left.
    m_sweepY = -height() / 3;
    m_sweepX = -width() / 2;
    m_sweepTimer = startTimer(5);
    m_rainTimer = startTimer(50);
}

void CMatrixCtrl::resizeEvent(QResizeEvent*)
{
    QImage rain(size(), QImage::Format_RGB32);
    // A new QImage has undefined pixels, so the part not covered by the old rain must be
    // blackened.
    rain.fill(Qt::black);
    QPainter(&rain).drawImage(0, 0, m_rain);
    m_rain = rain;
}

void CMatrixCtrl::FillColumn(SColumn& column)
{
    auto* random = QRandomGenerator::global();
    // Lengths run from 15 to 25 and the green values below from 75 to 200, as bounded leaves out
    // its upper limit.
    const int length = 15 + random->bounded(11);
    column.cells = QString(length, QLatin1Char(' '));
    column.intensity.assign(size_t(length), 0);
    for (int& value : column.intensity)
        value = 75 + random->bounded(126);
    // An index outside the credits leaves the column all spaces, so it falls unseen. StepSweep
    // uses -1 for this at the end.
    if (m_rainIndex >= 0 && m_rainIndex < m_lines.size()) {
        const QString& line = m_lines[m_rainIndex];
        const int start = random->bounded(std::max(1, m_rows / 2 + 1));
        // A credit that runs past the column is cut: starting at 10 in a column of 15, five
        // letters remain.
        for (int i = 0; i < line.size() && start + i < length; ++i)
            column.cells[start + i] = line[i];
    }
}

void CMatrixCtrl::BuildRain()
{
    const QFontMetrics metrics(font());
    m_columnWidth = metrics.averageCharWidth() + 10;
    m_rowHeight = std::max(1, metrics.height());
    m_rows = height() / m_rowHeight;
    // At least one column, since StepRain picks a random index below the count.
    m_columns.assign(size_t(std::max(1, width() / m_columnWidth)), SColumn());
    for (SColumn& column : m_columns)
        FillColumn(column);
    m_rain = QImage(size(), QImage::Format_RGB32);
    m_rain.fill(Qt::black);
}

QString CMatrixCtrl::Noise()
{
    QString noise;
    // The pool must keep at least 14 characters, because indices 0 to 13 are drawn.
    for (int i = 0; i < 18; ++i)
        noise += kNoisePool[QRandomGenerator::global()->bounded(14)];
    return noise;
}

void CMatrixCtrl::StepRain()
{
    auto* random = QRandomGenerator::global();
    QPainter painter(&m_rain);
    painter.setFont(font());
    const int columns = int(m_columns.size());
    m_tickToggle = !m_tickToggle;
    // At most one column starts on every second tick, so the rain builds up gradually.
    if (m_tickToggle && m_activeColumns < columns) {
        int pick = random->bounded(columns);
        // The tries are limited so that a nearly full screen cannot hold up the tick; if no idle
        // column turns up, none starts this time.
        for (int tries = 0; m_columns[size_t(pick)].active && tries <= columns; ++tries)
            pick = random->bounded(columns);
        SColumn& column = m_columns[size_t(pick)];
        if (!column.active) {
            column.active = true;
            // Cell 0 is drawn right here, so the loop below goes on with cell 1 in the same tick.
            column.position = 1;
            ++m_activeColumns;
            painter.setPen(Qt::white);
            painter.drawText(pick * m_columnWidth, m_rowHeight, QString(column.cells[0]));
        }
    }
    for (int c = 0; c < columns; ++c) {
        SColumn& column = m_columns[size_t(c)];
        if (!column.active)
            continue;
        const int length = int(column.cells.size());
        const int x = c * m_columnWidth;
        if (column.position < length) {
            const int y = (column.position + 1) * m_rowHeight;
            if (!column.erasing) {
                painter.setPen(QColor(0, 255, 0));
                painter.drawText(x, y, QString(column.cells[column.position]));
                if (column.position > 0) {
                    // The bright head moves down one row and the cell above is repainted in its
                    // own darker green. With row height 16 and position 3, the head has its
                    // baseline at 64; rows 34 to 50 are cleared for cell 2, whose baseline is 48.
                    painter.fillRect(x, y - 2 * m_rowHeight + 2, m_columnWidth, m_rowHeight, Qt::black);
                    painter.setPen(QColor(0, column.intensity[size_t(column.position - 1)], 0));
                    painter.drawText(x, y - m_rowHeight, QString(column.cells[column.position - 1]));
                }
                ++column.position;
                if (column.position >= length || column.position >= 75) {
                    // Once fully drawn, the column is run through again from the top, this time
                    // blacking out one cell a tick. A length of 20 takes 19 ticks to draw and 20
                    // to erase, about two seconds.
                    column.erasing = true;
                    column.position = 0;
                }
            } else if (m_activeColumns > 10 || column.erasing) {
                painter.fillRect(x, y - m_rowHeight + 2, m_columnWidth, m_rowHeight, Qt::black);
                ++column.position;
            }
        }
        if (column.erasing && column.position >= length) {
            // Refilling here picks up the credit that is current now, so a new one spreads through
            // the rain only as columns finish. The active count must drop with the flag, or new
            // columns would stop starting.
            FillColumn(column);
            column.active = false;
            column.erasing = false;
            column.position = 0;
            --m_activeColumns;
        }
    }
    update();
}

void CMatrixCtrl::StepSweep()
{
    m_sweepX += 10;
    m_noiseX = Noise();
    const int half = std::max(1, width() / 2);
    // Ties the falling noise to the horizontal one, so that it reaches the bottom as the other
    // reaches the middle. For 420 by 340, x 0 gives y 0 and x 210 gives y 340, where it
    // disappears.
    m_sweepY = m_sweepX * height() / half;
    m_noiseY = m_sweepY < height() ? Noise() : QString();
    // The window is 10 wide like the step, so a sweep passing the title's position hits it exactly
    // once and changes the title once.
    if (m_sweepX >= m_titleX && m_sweepX < m_titleX + 10 && !m_lines.isEmpty()) {
        if (m_titleIndex < m_lines.size()) {
            m_title = m_lines[m_titleIndex];
            ++m_titleIndex;
        } else {
            // After the last credit the index returns to 0, which the end of this same sweep reads
            // as the sign to stop.
            m_titleIndex = 0;
        }
    }
    if (m_sweepX > width()) {
        if (m_titleIndex != 0) {
            // Moves the rain on to the next credit, for the columns filled from now on.
            ++m_rainIndex;
            if (m_titleIndex < m_lines.size())
                m_titleX = (width() - QFontMetrics(m_font).horizontalAdvance(m_lines[m_titleIndex])) / 2;
            m_sweepY = -height() / 3;
            m_sweepX = -width() / 2;
        } else {
            // The sweep ends for good, but the rain timer goes on: running columns finish, and the
            // ones refilled after this are blank, so the screen empties by itself.
            m_rainIndex = -1;
            m_title.clear();
            killTimer(m_sweepTimer);
            m_sweepTimer = 0;
            m_sweepX = 0;
        }
        m_noiseX.clear();
        m_noiseY.clear();
    }
    update();
}

void CMatrixCtrl::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_rainTimer)
        StepRain();
    else if (event->timerId() == m_sweepTimer)
        StepSweep();
}

void CMatrixCtrl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The rain lives in an image that StepRain changes bit by bit, while title and noise are drawn
    // afresh over it and so need no erasing.
    painter.drawImage(0, 0, m_rain);
    painter.setFont(m_font);
    painter.setPen(QColor(0, 255, 0));
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, IsAtEnd() ? QStringLiteral("The End!") : m_title);
    if (!m_noiseY.isEmpty())
        painter.drawText(QRect(0, m_sweepY, width(), m_rowHeight + 4), Qt::AlignHCenter | Qt::TextSingleLine, m_noiseY);
    if (!m_noiseX.isEmpty())
        painter.drawText(QRect(m_sweepX, 0, width(), height()), Qt::AlignVCenter | Qt::TextSingleLine, m_noiseX);
}
