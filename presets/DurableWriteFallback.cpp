#include "DurableWrite.h"
#include "LeftoverSweep.h"

// Where the system calls the durable writer relies on are missing, the
// framework's own temporary file does what it can: the new contents are
// written beside the file and take its place only once all of them were
// written. Nothing is synced, and no leftovers are swept.
#if ! (JUCE_LINUX || JUCE_MAC || JUCE_BSD)
namespace kestrune::DurableWrite
{
    namespace
    {
        bool replaceWithFramework (const Replacement& replacement)
        {
            const auto& file = replacement.file;

            if (file == juce::File() || file.isDirectory())
                return false;

            if (file.exists() && lacksEveryWritePermission (file))
                return false;

            if (const auto folder = file.getParentDirectory(); folder.isDirectory() && lacksEveryWritePermission (folder))
                return false;

            juce::TemporaryFile temporary (file);

            {
                juce::FileOutputStream out (temporary.getFile());

                if (! out.openedOk() || ! out.write (replacement.contents.getData(), replacement.contents.getSize()))
                    return false;

                out.flush();

                if (out.getStatus().failed())
                    return false;
            }

            return temporary.overwriteTargetFileWithTemporary();
        }
    }

    Creation createNew (const juce::File& file, const juce::MemoryBlock& contents)
    {
        if (file.exists())
            return Creation::nameTaken;

        return replaceWithFramework ({ file, contents }) ? Creation::created : Creation::failed;
    }

    std::vector<Outcome> replaceEach (const std::vector<Replacement>& replacements)
    {
        std::vector<Outcome> replaced (replacements.size(), Outcome::failed);

        for (size_t i = 0; i < replacements.size(); ++i)
            replaced[i] = replaceWithFramework (replacements[i]) ? Outcome::replaced : Outcome::failed;

        return replaced;
    }

    Leftovers removeLeftovers (const juce::File& folder, const juce::String& fileSuffix, bool withSubfolders,
                               const std::function<Reading (const juce::File&)>& isWhole, juce::Time now)
    {
        juce::ignoreUnused (folder, fileSuffix, withSubfolders, isWhole, now);
        return {};
    }
}
#endif
