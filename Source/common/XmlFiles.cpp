#include "common/XmlFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace olvex::xml
{

namespace
{
    bool startsWith (const char* p, const char* end, const char* literal)
    {
        const auto n = std::strlen (literal);
        return (size_t) (end - p) >= n && std::memcmp (p, literal, n) == 0;
    }

    /** The first occurrence of literal in [p, end), or null. */
    const char* find (const char* p, const char* end, const char* literal)
    {
        const auto n = std::strlen (literal);
        while ((size_t) (end - p) >= n)
        {
            auto* hit = static_cast<const char*> (std::memchr (p, literal[0], (size_t) (end - p)));
            if (hit == nullptr || (size_t) (end - hit) < n)
                return nullptr;
            if (std::memcmp (hit, literal, n) == 0)
                return hit;
            p = hit + 1;
        }
        return nullptr;
    }

    bool isSpace (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    /** Syncs the folder entry of a renamed file, so the rename itself survives a power cut. */
    void syncFolder (const juce::File& folder)
    {
        const int fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY);
        if (fd >= 0)
        {
            ::fsync (fd);
            ::close (fd);
        }
    }

    constexpr int openingElementBytes = 8192;
}

juce::String describe (Problem problem)
{
    switch (problem)
    {
        case Problem::none:         return "readable";
        case Problem::missing:      return "missing";
        case Problem::unreadable:   return "could not be read";
        case Problem::empty:        return "empty";
        case Problem::tooLarge:     return "too large";
        case Problem::tooDeep:      return "nested too deeply";
        case Problem::documentType: return "carries a document type";
        case Problem::malformed:    return "not well-formed XML";
    }
    return "unknown";
}

Problem measure (const char* text, size_t bytes, const Limits& limits)
{
    if (bytes > (size_t) limits.maxBytes)
        return Problem::tooLarge;

    const char* const end = text + bytes;
    // A byte order mark may open UTF-8 text.
    const char* const start = startsWith (text, end, "\xef\xbb\xbf") ? text + 3 : text;
    const char* p = start;
    int depth = 0, items = 0;
    bool anyElement = false;
    bool rootClosed = false;

    // Outside the root, only white space, comments and processing instructions may stand.
    const auto onlySpaceBetween = [] (const char* from, const char* to) {
        for (; from < to; ++from)
            if (! isSpace (*from))
                return false;
        return true;
    };

    while (p < end)
    {
        auto* next = static_cast<const char*> (std::memchr (p, '<', (size_t) (end - p)));
        if (depth == 0 && ! onlySpaceBetween (p, next != nullptr ? next : end))
            return Problem::malformed;
        p = next;
        if (p == nullptr)
            break;

        if (startsWith (p, end, "<!--"))
        {
            auto* close = find (p + 4, end, "-->");
            if (close == nullptr)
                return Problem::malformed;
            p = close + 3;
        }
        else if (startsWith (p, end, "<![CDATA["))
        {
            auto* close = find (p + 9, end, "]]>");
            if (close == nullptr || depth == 0)
                return Problem::malformed;
            p = close + 3;
        }
        else if (startsWith (p, end, "<?"))
        {
            auto* close = find (p + 2, end, "?>");
            if (close == nullptr)
                return Problem::malformed;
            p = close + 2;
        }
        else if (startsWith (p, end, "<!"))
        {
            return Problem::documentType;
        }
        else if (startsWith (p, end, "</"))
        {
            auto* close = static_cast<const char*> (std::memchr (p, '>', (size_t) (end - p)));
            if (close == nullptr || depth == 0)
                return Problem::malformed;
            if (--depth == 0)
                rootClosed = true;
            p = close + 1;
        }
        else
        {
            // A second element after the root: the parser would drop it and all it holds.
            if (rootClosed)
                return Problem::malformed;

            // An opening tag: count its attributes, honour quotes, notice a self-closing end.
            char quote = 0;
            const char* q = p + 1;
            for (; q < end; ++q)
            {
                const char c = *q;
                if (quote != 0)
                {
                    if (c == quote)
                        quote = 0;
                }
                else if (c == '"' || c == '\'')
                    quote = c;
                else if (c == '=')
                    ++items;
                else if (c == '>')
                    break;
            }
            if (q >= end)
                return Problem::malformed;

            anyElement = true;
            if (++items > limits.maxItems)
                return Problem::tooLarge;
            if (q[-1] != '/')
            {
                if (++depth > limits.maxDepth)
                    return Problem::tooDeep;
            }
            else if (depth == 0)
            {
                rootClosed = true;
            }
            p = q + 1;
        }
    }

    if (! anyElement)
        return onlySpaceBetween (start, end) ? Problem::empty : Problem::malformed;

    return depth == 0 ? Problem::none : Problem::malformed;
}

ReadResult parseDocument (const juce::String& text, const Limits& limits)
{
    ReadResult result;
    result.problem = measure (text.toRawUTF8(), text.getNumBytesAsUTF8(), limits);
    if (result.problem != Problem::none)
        return result;

    // Parsed from text, never from the file, so the parser has nothing else it could open.
    juce::XmlDocument document (text);
    result.element = document.getDocumentElement();
    if (result.element == nullptr)
    {
        result.problem = Problem::malformed;
        result.detail = document.getLastParseError();
    }
    return result;
}

bool isRegularFile (const juce::File& file)
{
    struct stat info {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

FileBytes readRegularFile (const juce::File& file, juce::int64 maxBytes, bool prefixOnly)
{
    FileBytes result;
    const auto path = file.getFullPathName();
    if (path.isEmpty())
    {
        result.problem = Problem::missing;
        return result;
    }

    // Without O_NONBLOCK, opening a FIFO waits for a writer for ever; what was opened is
    // checked on the descriptor, so nothing can be swapped in between.
    const int fd = ::open (path.toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
    {
        result.problem = errno == ENOENT || errno == ENOTDIR ? Problem::missing : Problem::unreadable;
        return result;
    }

    struct stat info {};
    if (::fstat (fd, &info) != 0)
        result.problem = Problem::unreadable;
    else if (S_ISDIR (info.st_mode))
        result.problem = Problem::missing;
    else if (! S_ISREG (info.st_mode))
        result.problem = Problem::unreadable;
    else if (info.st_size > maxBytes && ! prefixOnly)
        result.problem = Problem::tooLarge;

    if (result.problem == Problem::none)
    {
        // One byte past the limit: the file may have grown since its size was asked.
        const auto wanted = (size_t) juce::jmin ((juce::int64) info.st_size, maxBytes) + (prefixOnly ? 0 : 1);
        result.data.setSize (wanted);
        size_t got = 0;
        while (got < wanted)
        {
            const auto n = ::read (fd, static_cast<char*> (result.data.getData()) + got, wanted - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
            {
                result.problem = Problem::unreadable;
                break;
            }
            if (n == 0)
                break;
            got += (size_t) n;
        }
        result.data.setSize (got);
        if (result.problem == Problem::none && ! prefixOnly && (juce::int64) got > maxBytes)
            result.problem = Problem::tooLarge;
    }

    ::close (fd);
    if (result.problem != Problem::none)
        result.data.reset();
    return result;
}

ReadResult readDocument (const juce::File& file, const Limits& limits)
{
    ReadResult result;
    auto bytes = readRegularFile (file, limits.maxBytes);
    if (bytes.problem != Problem::none)
    {
        result.problem = bytes.problem;
        return result;
    }

    // A NUL byte would end the text early, hiding whatever follows it; the application writes
    // UTF-8 only, so one outside a UTF-16 text means damage.
    const auto* b = static_cast<const juce::uint8*> (bytes.data.getData());
    const bool utf16 = bytes.data.getSize() >= 2 && ((b[0] == 0xff && b[1] == 0xfe) || (b[0] == 0xfe && b[1] == 0xff));
    // An empty file has no data block at all, which memchr may not be given.
    if (! utf16 && bytes.data.getSize() > 0 && std::memchr (b, 0, bytes.data.getSize()) != nullptr)
    {
        result.problem = Problem::malformed;
        result.detail = "a NUL byte in the text";
        return result;
    }

    return parseDocument (juce::String::createStringFromData (bytes.data.getData(), (int) bytes.data.getSize()), limits);
}

std::unique_ptr<juce::XmlElement> readOpeningElement (const juce::File& file)
{
    const auto bytes = readRegularFile (file, openingElementBytes, true);
    if (bytes.problem != Problem::none)
        return nullptr;

    const auto text = juce::String::createStringFromData (bytes.data.getData(), (int) bytes.data.getSize());

    // Only the start of the file is here, so a cut-off text is expected; a document type is not.
    const auto problem = measure (text.toRawUTF8(), text.getNumBytesAsUTF8(), {});
    if (problem == Problem::documentType || problem == Problem::tooDeep || problem == Problem::tooLarge)
        return nullptr;

    return juce::XmlDocument (text).getDocumentElement (true);
}

bool writeAtomically (const void* data, size_t bytes, const juce::File& target)
{
    const auto folder = target.getParentDirectory();
    // Hidden and without the target's extension, so a left-over never looks like one of the files.
    const auto temporary = folder.getChildFile ("." + target.getFileName() + ".tmp-"
                                                + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
    {
        juce::FileOutputStream out (temporary);
        if (! out.openedOk())
            return false;

        const bool written = out.write (data, bytes);
        out.flush();   // fsync on this platform
        if (! written || out.getStatus().failed())
        {
            temporary.deleteFile();
            return false;
        }
    }

    if (std::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
    {
        temporary.deleteFile();
        return false;
    }

    syncFolder (folder);
    return true;
}

bool writeAtomically (const juce::XmlElement& element, const juce::File& target)
{
    juce::MemoryOutputStream text;
    element.writeTo (text, juce::XmlElement::TextFormat());
    return writeAtomically (text.getData(), text.getDataSize(), target);
}

juce::File keepCopyAside (const juce::File& damaged, const juce::File& folder)
{
    if (! isRegularFile (damaged) || ! folder.createDirectory())
        return {};

    auto copy = folder.getChildFile (damaged.getFileName());
    for (int n = 2; copy.exists() || copy.isSymbolicLink(); ++n)
        copy = folder.getChildFile (damaged.getFileNameWithoutExtension() + " (" + juce::String (n) + ")" + damaged.getFileExtension());

    if (damaged.getSize() > keepAsideCopyLimit)
        return std::rename (damaged.getFullPathName().toRawUTF8(), copy.getFullPathName().toRawUTF8()) == 0 ? copy : juce::File();

    return damaged.copyFileTo (copy) ? copy : juce::File();
}

} // namespace olvex::xml
