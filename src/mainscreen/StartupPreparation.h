#pragma once

// Work the main screen needs while it is built, begun on a thread of its own as the program
// starts so that building the interface does not wait for it: the font system and the faces
// the interface measures text in, and the date formats of the launcher. What the thread
// prepares lands in shared caches; the main thread gets the same answers either way.

namespace mainscreen {

// Starts the preparing thread; later calls do nothing. The thread is joined at exit.
void prepareInBackground();

}
