#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <lilv/lilv.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

// A small LV2 host on lilv: finds plug-ins on LV2_PATH as hosts do, runs
// one offline with MIDI and parameter changes in its atom input, and saves
// and restores its state through the state interface.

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

class Lv2Instance
{
public:
    Lv2Instance (Lv2World& world, const LilvPlugin& plugin, double sampleRate, int blockSize);
    ~Lv2Instance();

    bool isLoaded() const noexcept { return instance != nullptr; }
    LilvInstance* lilvInstance() const noexcept { return instance; }

    // Sent at the start of the next block as a patch:Set, as a host
    // automates a parameter (value in the parameter's own units).
    void setParameter (const juce::String& id, float value);

    // Renders the MIDI sequence (timestamps in seconds) block by block, with
    // the same event placement as the VST3 test host.
    void render (const juce::MidiMessageSequence& midi, juce::AudioBuffer<float>& out);

    // The plug-in's own state block, as the state interface stores it.
    juce::MemoryBlock stateBlock();

    // Hands the state interface this block, encoded as the plug-in stores
    // it; returns the interface's status.
    int restoreStateBlock (const juce::MemoryBlock& block);

    // Hands the state interface a value of its own choosing for the
    // plug-in's state property (bad types and texts).
    int restoreStateValue (const void* value, size_t size, LV2_URID type);

    // The whole state as a host writes it into a project (Turtle), and
    // reading it back.
    std::string saveHostState();
    bool restoreHostState (const std::string& turtle);

    std::string pluginUri() const;

private:
    void connectPorts();
    void writeInputEvents (const juce::MidiBuffer& events);

    Lv2World& world;
    const LilvPlugin& plugin;
    double rate;
    int block;

    int32_t blockLength;
    int32_t sequenceSize = 1 << 16;
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature, unmapFeature, optionsFeature, boundedFeature;
    std::vector<const LV2_Feature*> features;

    LilvInstance* instance = nullptr;

    std::vector<float> audioOut[2];
    std::vector<uint64_t> atomIn, atomOut;
    float latency = 0.0f, freeWheeling = 0.0f, enabled = 1.0f;

    struct PendingSet { LV2_URID property; float value; };
    std::vector<PendingSet> pendingSets;
};
