#include "StateSanitiser.h"

#include "ParamInfo.h"

#include <cmath>

namespace StateSanitiser
{
    void replaceNonFiniteValues (juce::XmlElement& state)
    {
        for (auto* param : state.getChildWithTagNameIterator ("PARAM"))
        {
            if (! param->hasAttribute ("value") || std::isfinite (param->getDoubleAttribute ("value")))
                continue;

            const int row = findParamIndex (param->getStringAttribute ("id").toRawUTF8());
            if (row >= 0)
                param->setAttribute ("value", paramInfos[row].defaultValue);
        }
    }
}
