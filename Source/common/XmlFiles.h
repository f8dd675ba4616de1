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
    root's end and hand back a document missing whatever followed. Writing goes to a temporary file in the same folder that is flushed to disk and then
    renamed over the target, so a reader finds either the old or the new complete file. */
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

/** Writes the element as a document in the framework's default text format (declaration,
    wrapping at 60 columns, CR LF) through a temporary file and a rename. False when any step
    failed; the target is then as it was. The folder must exist. */
bool writeAtomically (const juce::XmlElement& element, const juce::File& target);

/** The same for arbitrary bytes. */
bool writeAtomically (const void* data, size_t bytes, const juce::File& target);

/** Copies a file that could not be read into `folder` under its own name, or under a free
    variant of it when that name is taken, so an earlier copy is never overwritten. Returns the
    copy, or an empty File when it could not be made. Only a regular file is kept; one larger
    than keepAsideCopyLimit (far beyond what any reader accepts, perhaps a sparse file) is moved
    there rather than copied, so keeping it never fills the disk. */
juce::File keepCopyAside (const juce::File& damaged, const juce::File& folder);

constexpr juce::int64 keepAsideCopyLimit = 64 * 1024 * 1024;

} // namespace olvex::xml
