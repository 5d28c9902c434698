#pragma once
// Settings of the tests live in a temporary registry folder.

#include <QTemporaryDir>

#include <cstdlib>

struct SRecorderTestRegistry {
    QTemporaryDir dir;
    SRecorderTestRegistry() { setenv("KAVRO_REGISTRY_DIR", dir.path().toLocal8Bit().constData(), 1); }
};
