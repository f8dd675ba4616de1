/*
 * Ties each top-level word's property name to its member and kind in one static table, so the span
 * from fields() stays valid and map entries can find words by key.
 */
#include "parameters/ParameterDataStruct.h"

using namespace olvex;

namespace
{
using P = ParameterDataStruct;

const P::Field topLevelFields[] = {
    { "micEQindex",      &P::micEQindex,      WordKind::integer },
    { "expanderIndex",   &P::expanderIndex,   WordKind::integer },
    { "eqGuide",         &P::eqGuide,         WordKind::word },
    { "outputGuide",     &P::outputGuide,     WordKind::word },
    { "compressorIndex", &P::compressorIndex, WordKind::integer },
};
} // namespace

std::span<const ParameterDataStruct::Field> ParameterDataStruct::fields()
{
    return topLevelFields;
}
