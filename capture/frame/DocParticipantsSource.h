#pragma once
// The participants panel's view of a document's meeting: its participants, chat and the host's
// commands, read from and sent through the document.

#include "capture/meetings/dialogs/UsersView.h"

#include <memory>

class CWBDoc;

std::unique_ptr<kavro::meetings::IParticipantsSource> MakeDocParticipantsSource(CWBDoc& document);
