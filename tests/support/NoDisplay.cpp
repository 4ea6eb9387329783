// The end-to-end tests run the program as a scheduler does, without a display, whatever the
// desktop they are started from: with one, a message box of the window would wait for OK.
#include <stdlib.h>

namespace {

const bool kDisplayDropped = [] { return ::unsetenv("DISPLAY") == 0; }();

}  // namespace
