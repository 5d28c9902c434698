#pragma once
// The stand-in meeting server, and other programs of a test, run as child processes on
// loopback: the server picks its own ports and prints them, one line each, and the test reads
// each port from its line. Waits are bounded and only wait for the program's output.

#include <QDeadlineTimer>
#include <QProcess>
#include <QStringList>

#include <cstdint>

// Module tests find the server beside their own programs; the suite's tests are told its path.
#ifndef KAVRO_RELLIUM
#define KAVRO_RELLIUM KAVRO_BIN_DIR "/Rellium"
#endif

namespace kavro::meetings::testing {

class CChildProcess {
public:
    ~CChildProcess() { Stop(); }
    bool Start(const QString& program, const QStringList& args,
        QProcess::ProcessChannelMode mode = QProcess::ForwardedErrorChannel)
    {
        m_process.setProgram(program);
        m_process.setArguments(args);
        // The child's complaints end up in the test's log.
        m_process.setProcessChannelMode(mode);
        m_process.start();
        return m_process.waitForStarted(10000);
    }
    // Reads stdout until a line holds `marker`; the line, or empty.
    QString WaitForLine(const QString& marker)
    {
        QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            while (m_process.canReadLine()) {
                QString line = QString::fromUtf8(m_process.readLine()).trimmed();
                if (line.contains(marker))
                    return line;
            }
            if (m_process.state() != QProcess::Running)
                return {};
            m_process.waitForReadyRead(200);
        }
        return {};
    }
    // The port at the end of the next line that holds `marker`; 0 when none comes.
    uint16_t WaitForPort(const QString& marker)
    {
        return static_cast<uint16_t>(WaitForLine(marker).section(':', -1).toUInt());
    }
    void Stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    QProcess& Process() { return m_process; }

private:
    QProcess m_process;
};

// The server on a port of its choice; `port` once it said which.
class CRelliumProcess : public CChildProcess {
public:
    bool Start(const QStringList& extra = {})
    {
        if (!CChildProcess::Start(QStringLiteral(KAVRO_RELLIUM), QStringList { "--port", "0" } + extra))
            return false;
        port = WaitForPort("listening on");
        return port != 0;
    }
    uint16_t port = 0;
};

} // namespace kavro::meetings::testing
