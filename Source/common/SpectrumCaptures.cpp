/*
 * Keeps one process-wide factory pointer in an atomic; get answers with a built-in silent factory
 * until install stores another, and again after null.
 */
#include "SpectrumCaptures.h"

#include <atomic>

namespace olvex
{
namespace
{
std::atomic<ISpectrumCaptureFactory*> installedFactory { nullptr };
}

ISpectrumCaptureFactory& ISpectrumCaptureFactory::get()
{
    static ISpectrumCaptureFactory silent;
    auto* f = installedFactory.load();
    return f != nullptr ? *f : silent;
}

void ISpectrumCaptureFactory::install (ISpectrumCaptureFactory* factory)
{
    installedFactory.store (factory);
}

} // namespace olvex
