#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <lilv/lilv.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

// A small LV2 host on lilv: finds plug-ins on LV2_PATH as hosts do, runs
// one offline with MIDI in its atom input and values on its control ports,
// and saves and restores its state through the state interface.

// The host's URI map, shared by every instance of a world.
class UridMap
{
public:
    UridMap();

    LV2_URID map (const char* uri);
    const char* unmap (LV2_URID urid) const;

    LV2_URID_Map mapFeature {};
    LV2_URID_Unmap unmapFeature {};

private:
    mutable std::mutex lock;
    std::unordered_map<std::string, LV2_URID> ids;
    std::vector<std::unique_ptr<std::string>> uris;
};

// One lilv world with every bundle on the given LV2_PATH loaded.
class Lv2World
{
public:
    explicit Lv2World (const std::string& lv2Path);
    ~Lv2World();

    // The plug-in with this URI, or nullptr.
    const LilvPlugin* find (const char* uri) const;

    LilvWorld* world = nullptr;
    UridMap urids;
};

// The world of a test program: one per process, as in a host, searching the
// build's LV2 folder (where the bundle lies, as in ~/.lv2) in place of the
// user's, then the system's.
Lv2World& builtBundleWorld (const juce::String& bundlePath);

class Lv2Instance
{
public:
    Lv2Instance (Lv2World& world, const LilvPlugin& plugin, double sampleRate, int blockSize,
                 int eventBufferBytes = 1 << 16);
    ~Lv2Instance();

    bool isLoaded() const noexcept { return instance != nullptr; }
    LilvInstance* lilvInstance() const noexcept { return instance; }

    // The value of the control port with this symbol, as a host automates
    // a parameter (in the parameter's own units); the plug-in sees it from
    // the next block on.
    void setParameter (const juce::String& id, float value);
    float parameter (const juce::String& id) const;
    juce::String portSymbol (uint32_t index) const;

    // Renders the MIDI sequence (timestamps in seconds) block by block, with
    // the same event placement as the VST3 test host.
    void render (const juce::MidiMessageSequence& midi, juce::AudioBuffer<float>& out);
    void renderSilence (int numSamples);

    // The host's transport rolling at a tempo from a sample of a run on.
    struct Tempo
    {
        int frame;
        float beatsPerMinute;
    };

    // One run of any length up to the block size, with these events at
    // their sample positions and a tempo where given; output() holds what it
    // played until the next.
    void run (int numSamples, const juce::MidiBuffer& events, const Tempo* tempo = nullptr);
    const float* output (int channel) const;

    // The host's deactivate and activate (it starts active).
    void activate (bool on);

    // The plug-in's own state block, as the state interface stores it.
    juce::MemoryBlock stateBlock();

    // Hands the state interface this block, encoded as the plug-in stores
    // it; returns the interface's status.
    int restoreStateBlock (const juce::MemoryBlock& block);

    // Hands the state interface a value of its own choosing for the
    // plug-in's state property (bad types and texts).
    int restoreStateValue (const void* value, size_t size, LV2_URID type);

    // The whole state as a host writes it into a project (Turtle): the
    // control ports' values and the plug-in's state. Reading it back sets
    // both; portsFirst chooses which the plug-in gets first.
    std::string saveHostState();
    bool restoreHostState (const std::string& turtle, bool portsFirst = false);

    std::string pluginUri() const;

private:
    void connectPorts();
    void writeInputEvents (const juce::MidiBuffer& events, const Tempo* tempo = nullptr);
    float* controlPort (const std::string& symbol);

    Lv2World& world;
    const LilvPlugin& plugin;
    double rate;
    int block;

    int32_t blockLength;
    int32_t sequenceSize;
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature, unmapFeature, optionsFeature, boundedFeature;
    std::vector<const LV2_Feature*> features;

    LilvInstance* instance = nullptr;

    std::vector<float> audioOut[2];
    std::vector<uint64_t> atomIn;

    // Every input control port by its symbol, starting at its default.
    std::map<std::string, float> controls;
};
