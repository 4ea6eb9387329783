// What a window manager sends for the close box or Alt+F4, for tests where none runs. Kept
// apart from the tests: Xlib's macros clash with GoogleTest.
#pragma once

#include <string>

namespace pelerin {

// Asks the window (its decimal id) on $DISPLAY to close; false if the display failed.
bool AskToClose(const std::string& window);

}  // namespace pelerin
