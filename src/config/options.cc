// Placeholder: replaced by the options reader.
#include "config/options.h"

#include "run/run.h"

namespace tarnwik {

void ReadOptions(Run&) {}
void CheckConfigFiles(Run&) {}
void ShowOptionsVersionMessage(Run&) {}
bool SoundEnabled(const Run& run) { return run.state.sound_enabled; }
int ToneFrequency(const Run& run) { return run.state.options.ToneFrequency(); }

}  // namespace tarnwik
