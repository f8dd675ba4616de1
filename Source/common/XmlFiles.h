#pragma once

#include <JuceHeader.h>
#include <memory>

/** Reading and writing the XML files the application keeps (profiles, lists, names, mappings).

    Such a file is outside input: edited by hand, copied from another machine or cut short by a
    crash. The framework's parser recurses once per nesting level and expands document-type
    entities without bound, so a hostile or broken file could overflow the stack or never end.
    Reading here first measures the text (size, nesting, number of elements and attributes,
    no document type) and only then parses it, from text, so nothing outside the file is ever
    opened. Only regular files are read (a FIFO, a device or a socket in a file's place is
    unreadable and never waited on), and never more bytes than the limits allow. A document whose
    text goes on after its root element is malformed: the framework's parser would stop at the
    root's end and hand back a document missing whatever followed. Text must be UTF-8 (or UTF-16
    with its byte order mark): any other byte makes the file malformed, since decoding it another
    way and saving it back would garble every name in it. Writing goes to a temporary file in
    the same folder that is synced to disk and then renamed over the target, so a reader finds
    either the old or the new complete file. */
namespace olvex::xml
{

/** Bounds for a document. The defaults suit any file the application writes itself. */
struct Limits
{
    juce::int64 maxBytes = 4 * 1024 * 1024;
    int maxDepth = 64;
    int maxItems = 100'000;   // elements plus attributes
};

enum class Problem
{
    none,
    missing,        // no file, or the path is a folder
    unreadable,     // the file could not be opened or read, or is no regular file (a FIFO, a device)
    empty,          // nothing but white space
    tooLarge,       // more bytes or items than the limits allow
    tooDeep,        // nested deeper than the limits allow
    documentType,   // carries a document type (never written by the application)
    malformed       // not well-formed XML, or text after the root element
};

/** Short English text for a log line. */
juce::String describe (Problem problem);

struct ReadResult
{
    std::unique_ptr<juce::XmlElement> element;   // set exactly when problem is none
    Problem problem = Problem::none;
    juce::String detail;                         // the parser's message for malformed text

    explicit operator bool() const noexcept { return element != nullptr; }
};

/** The bytes of a regular file. */
struct FileBytes
{
    juce::MemoryBlock data;
    Problem problem = Problem::none;   // none, missing, unreadable or tooLarge
};

/** Reads a whole regular file of at most maxBytes (more is tooLarge, found before reading). A
    path that names no regular file once opened (a FIFO, a device, a socket, a link to one) is
    unreadable without waiting; a folder or nothing is missing. With prefixOnly, a longer file
    gives its first maxBytes instead. */
FileBytes readRegularFile (const juce::File& file, juce::int64 maxBytes, bool prefixOnly = false);

/** True when the path names a regular file (after links). */
bool isRegularFile (const juce::File& file);

/** Reads and parses a whole file within the limits. */
ReadResult readDocument (const juce::File& file, const Limits& limits = {});

/** Parses text within the limits (maxBytes applies to its UTF-8 size). */
ReadResult parseDocument (const juce::String& text, const Limits& limits = {});

/** The root element with its attributes but without children, read from the first 8 KiB of the
    file only: a quick look at a file of any size. Null when the opening tag does not fit, or the
    text there is not XML. */
std::unique_ptr<juce::XmlElement> readOpeningElement (const juce::File& file);

/** Measures UTF-8 text without building anything: how deep elements nest and how many elements
    and attributes it holds, stopping as soon as a limit is passed. */
Problem measure (const char* text, size_t bytes, const Limits& limits);

/** Where a failed save is told, with the file and the reason (the log, once it runs). Any
    thread may report. */
class WriteFailureReport
{
public:
    virtual ~WriteFailureReport() = default;
    virtual void saveFailed (const juce::File& target, const juce::String& reason);
};

/** Installs the report every writer below uses; null restores the do-nothing default. The
    report must outlive its installation. */
void setWriteFailureReport (WriteFailureReport* report);

/** The one writer of every file the application keeps: the bytes go into a temporary in the
    same folder (".<name>.tmp-<hex>"), each write counted, the temporary is synced to the disk,
    renamed over the target and the folder synced. False when any step failed (no space, a
    short write, a read-only folder, a folder in the target's place): the target is then as it
    was, the temporary is gone and the report was told the file and the reason. The folder must
    exist. */
[[nodiscard]] bool writeAtomically (const void* data, size_t bytes, const juce::File& target);

/** The same writer for a file made in parts (a cache of many megabytes): append the parts, then
    commit. A failure is reported once, when it happens; a writer destroyed without a commit
    (a save cancelled) removes its temporary and reports nothing. */
class AtomicWriter
{
public:
    explicit AtomicWriter (const juce::File& target);
    ~AtomicWriter();

    /** False once any write failed; later parts are dropped. */
    bool append (const void* data, size_t bytes);

    /** Syncs the temporary and renames it over the target. */
    [[nodiscard]] bool commit();

private:
    bool fail (int error);
    bool drain();

    juce::File target, temporary;
    int fd = -1;
    bool failed = false;
    juce::int64 written = 0;
    juce::HeapBlock<char> buffer;
    size_t buffered = 0;

    JUCE_DECLARE_NON_COPYABLE (AtomicWriter)
};

/** The element as a document in the framework's default text format (declaration, wrapping at
    60 columns, CR LF), written as above. */
[[nodiscard]] bool writeAtomically (const juce::XmlElement& element, const juce::File& target);

/** True for a name writeAtomically gives its temporaries. */
bool isWriterTemporary (const juce::String& fileName);

/** Copies a regular file whole through writeAtomically: true only when every byte arrived and
    the copy's size matches. A file larger than keepAsideCopyLimit is not copied. */
[[nodiscard]] bool copyWhole (const juce::File& from, const juce::File& to);

/** Keeps a file that could not be read: a whole copy in `folder` under its own name, or under a
    free variant of it when that name is taken, so an earlier copy is never overwritten. When no
    whole copy can be made (a full disk) or the file is larger than keepAsideCopyLimit (perhaps
    a sparse file), the file itself is renamed aside under a free name in its own folder, which
    needs no space. Returns where its bytes are now, or an empty File when neither worked (the
    file is then as it was). Only a regular file is kept. */
juce::File keepCopyAside (const juce::File& damaged, const juce::File& folder);

constexpr juce::int64 keepAsideCopyLimit = 64 * 1024 * 1024;

/** Strict UTF-8 (no overlong forms, surrogates, code points past U+10FFFF, stray continuation
    bytes or cut sequences). */
bool isValidUtf8 (const void* data, size_t bytes);

/** Removes, from the folder (and below it when recursive), the temporaries the application's
    writers leave when a save is killed: regular files named as isWriterTemporary says or, with
    frameworkTemporaries, as the framework's temporary files of a target with one of the given
    extensions ("<name>_temp<hex><extension>"), last changed before `before`. Returns how many. */
int removeLeftoverTemporaries (const juce::File& folder, juce::Time before, bool recursive,
                               const juce::StringArray& frameworkTemporaryExtensions = {});

/** Test access: after this many bytes in one save, the writer finds the disk full; negative
    for no limit. */
struct WriteFaultsForTesting
{
    static void limitBytesPerSave (juce::int64 bytes);
};

} // namespace olvex::xml
