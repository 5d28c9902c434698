#pragma once
// The menu of the document window (resource 129): File, Edit, View, Page,
// Tools, Window and Help, as a command table. Captions carry mnemonics and
// accelerators; where a command has no accelerator of its own the desktop's
// usual one is given (Save, Save As, Close, Exit).

#include "platform/ui/MenuTable.h"

#include <span>
#include <vector>

std::span<const SMenuEntry> DocumentMenuTable();

// The commands this edition removes from every menu: 17 always, 27 when
// meetings are removed.
std::vector<UINT> RemovedMenuCommands(bool meetingsRemoved);
