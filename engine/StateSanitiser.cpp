#include "StateSanitiser.h"

#include "ParamInfo.h"

#include <cmath>
#include <limits>

namespace StateSanitiser
{
    void replaceNonFiniteValues (juce::XmlElement& state)
    {
        // The framework ties a parameter to any child carrying its id,
        // whatever the child's tag.
        for (auto* child : state.getChildIterator())
        {
            if (! child->hasAttribute ("id") || ! child->hasAttribute ("value"))
                continue;

            // The value reaches the parameter as a float.
            const double value = child->getDoubleAttribute ("value");
            if (std::isfinite (value) && std::abs (value) <= std::numeric_limits<float>::max())
                continue;

            const int row = findParamIndex (child->getStringAttribute ("id").toRawUTF8());
            if (row >= 0)
                child->setAttribute ("value", paramInfos[row].defaultValue);
        }
    }
}
