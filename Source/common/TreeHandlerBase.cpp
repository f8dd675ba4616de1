/*
 * Holds the name given at construction and returns a copy on request.
 */
#include "common/TreeHandlerBase.h"

TreeHandlerBase::TreeHandlerBase (juce::String handlerName) : name (std::move (handlerName)) {}

TreeHandlerBase::~TreeHandlerBase() = default;

juce::String TreeHandlerBase::getName() const
{
    return name;
}
