// Placeholder: replaced by the window toolkit.
#include "platform/window_toolkit.h"

namespace tarnwik {

// Defined before the destructor so that delete there works on a complete type.
struct WindowToolkit::Window {};

WindowToolkit::WindowToolkit(Console& console) : console_(console) {}
WindowToolkit::~WindowToolkit() {
  // The toolkit owns the windows its stack points to; a window deleted elsewhere must leave the
  // stack first, or it would be deleted twice here.
  for (Window* w : stack_) delete w;
}
void WindowToolkit::ResetMenuState() {}
void WindowToolkit::ResetWindowTable() {}
void WindowToolkit::OpenTextWindow(int, int, int, int, int, int, int, int, int, int, int, int, int,
                                   int, int, std::string_view) {}
void WindowToolkit::SetWindowCursor(int, int) {}
void WindowToolkit::SetWindowColors(int, int) {}
void WindowToolkit::PrintInWindow(int, std::string_view) {}
void WindowToolkit::DrawWindowSeparator(int) {}
void WindowToolkit::ClearWindowArea() {}
void WindowToolkit::CloseTextWindow(int) {}
// The console's mouse state is passed on as it is, without conversion to window positions.
MouseState WindowToolkit::ReadMouse() { return console_.ReadMouse(); }
int WindowToolkit::current() const { return 0; }

}  // namespace tarnwik
