/*
 * Fills the sharer registry with one factory for each web-service sharer, keyed by its class name.
 * Each factory makes the sharer and runs its init.
 */
#include "sharing/SHRServiceSharers.h"

#include "sharing/SHRDelicious.h"
#include "sharing/SHRGoogleReader.h"
#include "sharing/SHRInstapaper.h"
#include "sharing/SHRNoteService.h"
#include "sharing/SHRPinboard.h"
#include "sharing/SHRReadItLater.h"
#include "sharing/SHRTumblr.h"
#include "sharing/SHRTwitter.h"

void registerServiceSharers()
{
    // Registering an identifier again replaces its factory, so the last call for a name wins.
    // SHRSharer's registry runs this function once, on its first use.
    SHRSharer::registerSharerClass("SHRTwitter", [] { return SHRSharer::make<SHRTwitter>(); });
    SHRSharer::registerSharerClass("SHRDelicious", [] { return SHRSharer::make<SHRDelicious>(); });
    SHRSharer::registerSharerClass("SHRGoogleReader", [] { return SHRSharer::make<SHRGoogleReader>(); });
    SHRSharer::registerSharerClass("SHRInstapaper", [] { return SHRSharer::make<SHRInstapaper>(); });
    SHRSharer::registerSharerClass("SHRReadItLater", [] { return SHRSharer::make<SHRReadItLater>(); });
    SHRSharer::registerSharerClass("SHRPinboard", [] { return SHRSharer::make<SHRPinboard>(); });
    SHRSharer::registerSharerClass("SHRTumblr", [] { return SHRSharer::make<SHRTumblr>(); });
    SHRSharer::registerSharerClass("SHRNoteService", [] { return SHRSharer::make<SHRNoteService>(); });
}
