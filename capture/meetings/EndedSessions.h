#pragma once
// Sessions that were ended from inside one of their own calls cannot be deleted there. They are
// deleted by the event loop once control is back at the level that ended them (a message box
// shown from inside the call runs a nested loop, which must not delete them), and with their
// owner if it goes first.

#include "capture/meetings/NetworkSession.h"

#include <QObject>

#include <memory>

namespace kavro::meetings {

class CEndedSessions {
public:
    void Add(std::unique_ptr<CNetworkSession> session)
    {
        if (session)
            (new CHolder(std::move(session), &m_owner))->deleteLater();
    }

    int Count() const { return static_cast<int>(m_owner.children().size()); }

private:
    class CHolder : public QObject {
    public:
        CHolder(std::unique_ptr<CNetworkSession> session, QObject* parent)
            : QObject(parent)
            , m_session(std::move(session))
        {
        }

    private:
        std::unique_ptr<CNetworkSession> m_session;
    };

    QObject m_owner;
};

} // namespace kavro::meetings
