/*
 * Gives mouse strokes their run-time class for archives, schema number 0.
 */
#include "capture/model/WBMouseStroke.h"

#include "platform/base/Archive.h"

IMPLEMENT_SERIAL(CWBMouseStroke, CWBStroke, 0)
