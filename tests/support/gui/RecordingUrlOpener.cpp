/*
 * Registers itself as the link opener while it lives.
 */
#include "RecordingUrlOpener.h"

TRecordingUrlOpener::TRecordingUrlOpener()
{
    TUrlOpener::Install(this);
}

TRecordingUrlOpener::~TRecordingUrlOpener()
{
    TUrlOpener::Install(nullptr);
}
