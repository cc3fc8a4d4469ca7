// Placeholder: replaced by the message file.
#include "run/message_text.h"

namespace tarnwik {

void OpenTextFile(Run&) {}
std::string MessageText(Run&, float) { return {}; }

}  // namespace tarnwik
