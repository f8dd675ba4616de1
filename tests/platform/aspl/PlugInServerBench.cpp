// Benchmark of the simulated audio server (run by hand, not by ctest): the server's own cost per IO
// cycle for 7 output devices of the test plug-in at 96 kHz with 512-frame buffers, 16 client
// processes playing into them (round robin), measured as CPU time in manual mode against the
// cycle's deadline; then a few seconds in real time (cycles, misses, real-time violations).
// The test plug-in's handlers only copy the mix into a ring, so nearly all of it is the server's.
// Usage: plugin_server_bench [seconds of real time, default 3]
#include <CoreAudioSim/PlugInServer.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>

namespace
{
constexpr UInt32 kFrames = 512;
constexpr double kRate = 96000.0;
constexpr int kDevices = 7;
constexpr int kClients = 16;

double threadCpuSeconds()
{
    timespec ts {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double) ts.tv_sec + (double) ts.tv_nsec / 1e9;
}

std::string outputUID (int device)
{
    return device == 0 ? "TestPlugIn_Out_UID" : "TestPlugIn_Out_" + std::to_string (device) + "_UID";
}

std::vector<std::shared_ptr<casim::ClientProcess>> setUp (casim::Signal signal)
{
    casim::reset();
    int extra = kDevices - 1;
    auto number = CFNumberCreate (kCFAllocatorDefault, kCFNumberIntType, &extra);
    casim::setPlugInStorage ("TestPlugInExtraOutputs", number);
    CFRelease (number);
    std::string error;
    if (! casim::loadPlugIn (ASPL_TEST_PLUGIN_BUNDLE, &error))
    {
        std::fprintf (stderr, "cannot load the test plug-in: %s\n", error.c_str());
        std::exit (1);
    }
    std::vector<std::shared_ptr<casim::ClientProcess>> clients;
    for (int c = 0; c < kClients; ++c)
    {
        auto client = casim::startClientProcess (5000 + c, "com.example.client" + std::to_string (c));
        if (! client->startIO (outputUID (c % kDevices), { signal }))
        {
            std::fprintf (stderr, "client %d cannot start IO on %s\n", c, outputUID (c % kDevices).c_str());
            std::exit (1);
        }
        clients.push_back (client);
    }
    return clients;
}

void measureCycleCost (const char* label, casim::Signal signal)
{
    auto clients = setUp (signal);
    casim::setRealTimeCheck (true);
    casim::advanceFrames (kFrames * 100, kRate); // warm up
    const int periods = 20000;
    const double cpu0 = threadCpuSeconds();
    casim::advanceFrames ((uint64_t) kFrames * periods, kRate);
    const double perPeriodUs = (threadCpuSeconds() - cpu0) / periods * 1e6;
    const double deadlineUs = kFrames / kRate * 1e6;
    std::printf ("%-44s %7.2f us per cycle of all %d devices (deadline %.0f us): %.3f%% of it; %.2f us per device cycle; "
                 "real-time violations: %llu\n",
                 label, perPeriodUs, kDevices, deadlineUs, perPeriodUs / deadlineUs * 100.0, perPeriodUs / kDevices,
                 (unsigned long long) casim::realTimeViolations());
    casim::setRealTimeCheck (false);
}

void soakRealTime (double seconds)
{
    // A listener on the input device counts the cycles by what it records.
    auto clients = setUp (casim::Signal::sine (1000.0, 0.5f));
    auto listener = casim::startClientProcess (6000, "com.example.listener");
    listener->startIO ("TestPlugIn_In_UID", {}, (uint32_t) (seconds * kRate) + kRate);
    casim::setRealTimeCheck (true);
    casim::setIOMode (casim::IOMode::RealTime);
    std::this_thread::sleep_for (std::chrono::duration<double> (seconds));
    casim::setIOMode (casim::IOMode::Manual);
    const auto recorded = listener->recording ("TestPlugIn_In_UID").channels[0].size();
    std::printf ("real time, %.1f s: the input device ran %zu cycles (about %.0f due); real-time violations %llu\n", seconds,
                 recorded / kFrames, seconds * kRate / kFrames, (unsigned long long) casim::realTimeViolations());
}
} // namespace

int main (int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof (argv[1]) : 3.0;
    measureCycleCost ("16 silent clients on 7 devices:", casim::Signal::silence());
    measureCycleCost ("16 clients playing a sine on 7 devices:", casim::Signal::sine (1000.0, 0.5f));
    soakRealTime (seconds);
    casim::reset();
    return 0;
}
