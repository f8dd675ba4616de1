// A private PipeWire session (pipewire and wireplumber on a D-Bus session bus of their own, in a
// scratch folder) for the tests of the PipeWire backend, and the session's command-line tools.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include <sys/types.h>

namespace pipewire_test
{

/** The session's devices of the maker under the UIDs the platform's USB audio driver gives them: a
    Mic of serial "PWMIC01" (its USB serial string "PWMIC01B"), its input node "test-usb-mic", and a
    headset of serial "PWHS01", its output and input nodes "test-headset" and "test-headset-mic". */
inline constexpr const char* kUsbMicUID = "AppleUSBAudioEngine:OLVEX:OLVEX Mic:PWMIC01B:1,2";
inline constexpr const char* kHeadsetUID = "AppleUSBAudioEngine:OLVEX:OLVEX Headset:PWHS01:2,1";

class Session
{
public:
    /** Why the session cannot run here ("" when it can): a program it needs is not installed. */
    static std::string missingPrograms();

    /** Why a test of the session skips here ("" when it runs): PipeWire is not installed. */
    static std::string skipReason();

    /** Starts the session and points this process at it (PIPEWIRE_RUNTIME_DIR); waits until the
        daemon answers and the session manager chose the default devices. */
    Session();
    /** Ends the whole session and removes its folder. */
    ~Session();

    bool ready() const { return isReady; }
    /** What the start waited for and did not see ("" when ready). */
    const std::string& problem() const { return notReady; }
    const std::string& folder() const { return dir; }
    /** The process id of the session's olvex-audio-server, from its PipeWire client (0 when none). */
    pid_t plugInHost() const;
    /** Whether a process runs (the host is no child of ours: kill's answer is enough). */
    static bool runs (pid_t pid);
    /** Ends the host (SIGTERM) and waits until it ended; false after timeoutMs. It ends its nodes'
        streams one by one: seconds on a machine busy on every core. */
    static bool endPlugInHost (pid_t host, int timeoutMs = 20000);

    /** Under ThreadSanitizer, what it reported in the processes started after the session (the
        plug-in's host), each report under its file's name; "" when none (and in other builds).
        Read once they ended: a finding is written as it is made. */
    std::string sanitizerReports() const;

    /** Runs one of the session's tools (pw-cli, pw-metadata, ...) to its end; its exit status, or
        -1 after timeoutMs. Standard output goes to *output when given. */
    int run (const std::vector<std::string>& arguments, std::string* output = nullptr, int timeoutMs = 10000) const;

    /** Adds the Mic's output: a null sink named `node` with the Mic's USB ids and serial, which the
        backend joins to the session's Mic source as one device. pw-cli's exit status. */
    int addUsbMicHeadphones (const std::string& node) const;

    /** The ports of a node as pw-link lists them ("<node>:<port>"), in its order: its outputs or
        its inputs. */
    std::vector<std::string> ports (const std::string& node, bool outputs) const;
    /** Links port `index` of a node's outputs to the port `other` (or `other` to its input port
        `index`), once the node has that port (waitUntil's limit). */
    bool link (const std::string& node, bool output, size_t index, const std::string& other) const;

    /** Starts a tool that runs until stopped (pw-cat playing a file); its process id. */
    pid_t spawn (const std::vector<std::string>& arguments) const;
    /** Ends a spawned tool and waits for it. */
    static void end (pid_t pid);
    /** Waits for a spawned tool to end by itself; false after timeoutMs. */
    static bool ended (pid_t pid, int timeoutMs);
    /** Waits (bounded, running `between` at each look) until a spawned pw-cat playing the file
        `path` is done with it: it ended, or it read the file to its end, when it is ended here.
        Its last quantum or two are then in the graph's hands (the test files end in silence), and
        pw-cat only waits on for its stream's drain, which on a loaded machine was seen to hang for
        good. False after timeoutMs, with how far it read in `why`. */
    static bool playedThrough (pid_t player, const std::string& path, const std::function<void()>& between, int timeoutMs,
                               std::string* why = nullptr);

private:
    std::string dir;
    pid_t group = -1;
    bool isReady = false;
    std::string notReady = "no scratch folder";
};

/** pw-cat playing what the test gives it (interleaved stereo float at 48 kHz, on its standard
    input): silence until play(), then the samples, once (it ends after them) or over and over
    until it is ended. So a test starts the sound when the session is ready for it, and no sound
    has a length the test must finish within. */
class StreamPlayer
{
public:
    /** pw-cat --playback with these options (--target, -P ...). */
    explicit StreamPlayer (const std::vector<std::string>& options);
    ~StreamPlayer(); // ends it

    pid_t pid() const { return process; }
    void play (std::vector<float> interleaved, bool repeat);
    /** It played the samples given once and ended by itself; false after timeoutMs. */
    bool finished (int timeoutMs);
    void end();

private:
    void feed();

    pid_t process = -1;
    int input = -1;
    std::mutex mutex;
    std::vector<float> samples;
    bool started = false, repeat = false, fromTheStart = false;
    std::atomic<bool> stopping { false };
    std::thread writer;
};

/** Interleaved stereo at 48 kHz: one second of frequency (whole hertz: it repeats seamlessly) at 0.5
    on both channels. */
std::vector<float> stereoToneSecond (unsigned frequency);

/** The size of a file a tool writes (a recording grows once its stream runs); 0 while there is none. */
size_t fileSize (const std::string& path);

/** Waits (bounded) until the condition holds, looking every few milliseconds: real sound and the
    daemon's answers come in real time. */
bool waitUntil (const std::function<bool()>& condition, int timeoutMs = 10000);

/** The interleaved float samples of a WAV file pw-cat recorded, or records (the samples so far),
    from sample `from` on: a test looking at a growing recording reads only what is new. */
std::vector<float> readFloatWav (const std::string& path, size_t from = 0);

/** Writes a mono or multi-channel 32-bit float WAV file (interleaved samples). */
bool writeFloatWav (const std::string& path, const std::vector<float>& interleaved, unsigned channels, unsigned rate);

/** The test tone, interleaved stereo at 48 kHz: half a second of silence (the graph settles as the
    player joins), 1.5 s (or seconds) of 1 kHz (or frequency) at 0.5 on both channels, then a little
    silence (pw-cat may drop the end of a quantum). */
std::vector<float> stereoTestTone (double frequency = 1000.0, double seconds = 1.5);

/** What a stereo recording made of the test tone: its level and upward zero crossings on the left
    channel in 200 ms, each the median over the six windows that follow the first 100 ms above the
    threshold (a quantum lost on a loaded machine spoils a window, not the measure).
    Paths between rates are not sample-exact, so tests compare these. */
struct HeardTone
{
    bool heard = false; // at least half a second of it
    double rms = 0.0;
    double loudestRms = 0.0; // of the loudest window, without its runs of silence: a quantum lost under load takes no level from it
    int risingCrossings = 0; // 200 for the tone
};
HeardTone measureStereoTone (const std::vector<float>& interleaved, float threshold);
/** The same for one channel of a recording with that many channels. */
HeardTone measureTone (const std::vector<float>& interleaved, size_t channels, size_t channel, float threshold);

} // namespace pipewire_test
