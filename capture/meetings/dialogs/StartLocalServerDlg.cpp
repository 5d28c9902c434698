/*
 * Polls a readiness callback from a 500 ms timer and ends the dialog with accept or reject,
 * whichever condition a tick meets first.
 */
#include "capture/meetings/dialogs/StartLocalServerDlg.h"

#include "ui_StartLocalServerDlg.h"

#include <QDateTime>
#include <QPushButton>
#include <QTimerEvent>

CStartLocalServerDlg::CStartLocalServerDlg(std::function<bool()> ready, QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::StartLocalServerDlg>())
    , m_ready(std::move(ready))
{
    m_ui->setupUi(this);
    connect(m_ui->IDCANCEL, &QPushButton::clicked, this, &QDialog::reject);
    m_start = QDateTime::currentMSecsSinceEpoch();
    m_timer = startTimer(500);
}

CStartLocalServerDlg::~CStartLocalServerDlg() = default;

void CStartLocalServerDlg::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timer)
        return QDialog::timerEvent(event);
    ++m_ticks;
    // Readiness is asked before the time limit, so a server that is ready on the last tick still
    // counts. With an empty m_ready the dialog can only end in reject.
    if (m_ready && m_ready()) {
        killTimer(m_timer);
        accept();
    } else if (QDateTime::currentMSecsSinceEpoch() - m_start > m_limit) {
        killTimer(m_timer);
        reject();
    }
}
