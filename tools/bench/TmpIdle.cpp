/*
 * Holds three quick load benches for the audio engine: the whole processor, the reverb alone and
 * the synthesiser voices alone. Environment variables switch between a light and a heavy setup.
 */
#include "BenchRegistry.h"
#include "engine/BrisfoldAudioProcessor.h"
#include "engine/StereoRoomReverb.h"
#include "engine/SynthSound.h"
#include "engine/SynthVoice.h"
#include <cstdlib>
#include <cmath>
namespace {
const Bench tmpIdle ("tmp-idle", [] {
    auto p = std::make_unique<BrisfoldAudioProcessor>();
    const bool all = std::getenv ("ALL") != nullptr;
    // ALL turns on the switches and raises effect amounts, so the processor runs its costliest
    // path rather than idling.
    if (all) {
        for (auto* id : { "bp1", "bp2", "bp3", "ws" }) { auto* q = p->parameters.getParameter (id); q->setValueNotifyingHost (1.0f); }
        auto set = [&] (const char* id, float v) { auto* q = p->parameters.getParameter (id); q->setValueNotifyingHost (q->convertTo0to1 (v)); };
        set ("fmit", 700.0f); set ("squeezeit", 400.0f); set ("flangerit", 0.5f); set ("timbre", 0.6f); set ("noise", 0.4f); set ("vibrato", 0.7f); set ("sustain", 1.0f); set ("time", 700.0f); set ("reverb", 0.3f);
    }
    const int bs = std::getenv ("BS") ? std::atoi (std::getenv ("BS")) : 512;
    p->prepareToPlay (44100.0, bs);
    juce::AudioBuffer<float> buffer (2, bs);
    juce::MidiBuffer midi;
    if (all) for (int i = 0; i < 8; ++i) midi.addEvent (juce::MidiMessage::noteOn (1, 40 + 5 * i, (juce::uint8) 100), 0);
    // The block count scales with the block size, so the sample total stays fixed: BS=256 gives
    // 40,000 blocks, the same as 20,000 blocks of 512.
    for (int b = 0; b < (all ? 2000 : 20000) * 512 / bs; ++b) { buffer.clear(); p->processBlock (buffer, midi); }
});
const Bench tmpRev ("tmp-rev", [] {
    StereoRoomReverb reverb;
    { const std::lock_guard<std::recursive_mutex> guard (StereoRoomReverb::setupLock()); reverb.prepare (44100.0f); reverb.setParameters (std::getenv ("SMALL") ? 0.0f : 1.0f, 1.0f, 40.0f, 0.5f); }
    reverb.mix = 0.45f;
    // 1,764,000 samples is 40 seconds at 44.1 kHz. The sine's phase restarts every 1,000 samples,
    // and the right channel is the left at 0.8.
    for (int i = 0; i < 441000 * 4; ++i) { float l = 0.3f * std::sin (0.01f * (float) (i % 1000)), r = l * 0.8f; reverb.processSample (l, r); }
});
const Bench tmpVoices ("tmp-voices", [] {
    juce::Synthesiser synth;
    synth.setCurrentPlaybackSampleRate (44100.0);
    synth.addSound (new SynthSound());
    for (int i = 0; i < 8; ++i) { auto* v = new SynthVoice(); synth.addVoice (v); v->prepare (44100.0); }
    juce::MidiBuffer midi;
    for (int i = 0; i < 8; ++i) midi.addEvent (juce::MidiMessage::noteOn (1, 40 + 5 * i, (juce::uint8) 100), 0);
    juce::AudioBuffer<float> buffer (2, 512);
    for (int b = 0; b < 1000; ++b) {
        // Every voice's settings are applied again before each block, so the time includes
        // parameter setting as well as rendering.
        for (int i = 0; i < 8; ++i) { auto* v = static_cast<SynthVoice*> (synth.getVoice (i)); v->setEnvelope (0.0f, 0.5f, 1.0f, 0.1f); v->setTimbre (0.6f, 0.3f); v->setNoise (0.4f); v->setVibrato (0.7f); v->setModulatorPitch (-12.0f); v->setWaveShaping (true); }
        // Clearing the MIDI after the first block starts the eight notes once; later blocks render
        // them held.
        buffer.clear(); synth.renderNextBlock (buffer, midi, 0, 512); midi.clear();
    }
});
}
