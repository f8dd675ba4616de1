// NSBundle's main bundle for this platform: the application bundle (the *.app folder) when the
// program lies in <name>.app/Contents/MacOS/, otherwise the program file itself.
#pragma once

#include <string>

class NSBundle
{
public:
    static NSBundle& mainBundle();

    /** -bundlePath: the folder of the application bundle, or the running program's path. */
    std::string bundlePath() const;

private:
    NSBundle() = default;
};
