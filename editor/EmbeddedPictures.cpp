/*
 * Decodes the program's embedded pictures once and keeps them in a map held by a singleton that is
 * freed at shutdown. prepare decodes every picture not yet stored in parallel, and stores them
 * only after all the workers are joined. get returns a stored picture, or decodes and stores it on
 * the spot.
 */
#include "EmbeddedPictures.h"

#include <map>
#include <system_error>
#include <thread>
#include <vector>

namespace EmbeddedPictures
{
namespace
{
    class Store : public juce::DeletedAtShutdown
    {
    public:
        ~Store() override { clearSingletonInstance(); }

        // The map is keyed by the data pointer, not the content, so equal bytes at two addresses
        // are decoded twice.
        std::map<const char*, juce::Image> pictures;

        JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (Store)
    };

    juce::Image decode (Resource resource)
    {
        // The program's own pictures: the framework's loader serves.
        return juce::ImageFileFormat::loadFrom (resource.data, (size_t) resource.size);
    }
}

JUCE_IMPLEMENT_SINGLETON (Store)

void prepare (std::initializer_list<Resource> resources)
{
    auto& pictures = Store::getInstance()->pictures;

    std::vector<Resource> missing;
    for (const auto& resource : resources)
        if (pictures.find (resource.data) == pictures.end())
            missing.push_back (resource);

    if (missing.empty())
        return;

    // One worker per picture beyond the first, which this thread decodes;
    // all are joined before anything is stored.
    std::vector<juce::Image> decoded (missing.size());
    std::vector<std::thread> workers;
    for (size_t i = 1; i < missing.size(); ++i)
    {
        try
        {
            // Each worker writes only its own slot of decoded and never touches the map, which
            // only this thread changes.
            workers.emplace_back ([&decoded, &missing, i] { decoded[i] = decode (missing[i]); });
        }
        catch (const std::system_error&)
        {
            decoded[i] = decode (missing[i]); // no thread to be had: in turn
        }
    }

    decoded[0] = decode (missing[0]);

    for (auto& worker : workers)
        worker.join();

    for (size_t i = 0; i < missing.size(); ++i)
        pictures[missing[i].data] = decoded[i];
}

juce::Image get (Resource resource)
{
    auto& pictures = Store::getInstance()->pictures;

    if (auto found = pictures.find (resource.data); found != pictures.end())
        return found->second;

    // A picture that fails to decode is stored as a null image, and later calls return it without
    // trying again.
    return pictures[resource.data] = decode (resource);
}
}
