#include "BenchRegistry.h"
#include "engine/BrisfoldAudioProcessor.h"
#include <cstdlib>
namespace {
const Bench tmpIdle ("tmp-idle", [] {
    auto p = std::make_unique<BrisfoldAudioProcessor>();
    const bool all = std::getenv ("ALL") != nullptr;
    if (all) {
        for (auto* id : { "bp1", "bp2", "bp3", "ws" }) { auto* q = p->parameters.getParameter (id); q->setValueNotifyingHost (1.0f); }
        auto set = [&] (const char* id, float v) { auto* q = p->parameters.getParameter (id); q->setValueNotifyingHost (q->convertTo0to1 (v)); };
        set ("fmit", 700.0f); set ("squeezeit", 400.0f); set ("flangerit", 0.5f); set ("timbre", 0.6f); set ("noise", 0.4f); set ("vibrato", 0.7f); set ("sustain", 1.0f); set ("time", 700.0f); set ("reverb", 0.3f);
    }
    p->prepareToPlay (44100.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    if (all) for (int i = 0; i < 8; ++i) midi.addEvent (juce::MidiMessage::noteOn (1, 40 + 5 * i, (juce::uint8) 100), 0);
    for (int b = 0; b < (all ? 20000 : 200000); ++b) { buffer.clear(); p->processBlock (buffer, midi); }
});
}
