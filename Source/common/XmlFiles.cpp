#include "common/XmlFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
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

    const char* p = text;
    const char* const end = text + bytes;
    int depth = 0, items = 0;
    bool anyElement = false;

    while (p < end)
    {
        p = static_cast<const char*> (std::memchr (p, '<', (size_t) (end - p)));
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
            if (close == nullptr)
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
            if (close == nullptr)
                return Problem::malformed;
            --depth;
            p = close + 1;
        }
        else
        {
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
            if (q[-1] != '/' && ++depth > limits.maxDepth)
                return Problem::tooDeep;
            p = q + 1;
        }
    }

    if (! anyElement)
    {
        for (p = text; p < end; ++p)
            if (! isSpace (*p))
                return Problem::malformed;
        return Problem::empty;
    }

    return Problem::none;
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

ReadResult readDocument (const juce::File& file, const Limits& limits)
{
    ReadResult result;
    if (! file.existsAsFile())
    {
        result.problem = Problem::missing;
        return result;
    }
    if (file.getSize() > limits.maxBytes)
    {
        result.problem = Problem::tooLarge;
        return result;
    }

    juce::FileInputStream in (file);
    if (! in.openedOk())
    {
        result.problem = Problem::unreadable;
        return result;
    }

    // Read one byte past the limit: the file may have grown since its size was asked.
    juce::MemoryBlock data;
    const auto got = in.readIntoMemoryBlock (data, limits.maxBytes + 1);
    if (in.getStatus().failed())
    {
        result.problem = Problem::unreadable;
        return result;
    }
    if ((juce::int64) got > limits.maxBytes)
    {
        result.problem = Problem::tooLarge;
        return result;
    }

    return parseDocument (juce::String::createStringFromData (data.getData(), (int) data.getSize()), limits);
}

std::unique_ptr<juce::XmlElement> readOpeningElement (const juce::File& file)
{
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return nullptr;

    juce::MemoryBlock data;
    in.readIntoMemoryBlock (data, openingElementBytes);
    const auto text = juce::String::createStringFromData (data.getData(), (int) data.getSize());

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
    if (! damaged.existsAsFile() || ! folder.createDirectory())
        return {};

    auto copy = folder.getChildFile (damaged.getFileName());
    for (int n = 2; copy.exists(); ++n)
        copy = folder.getChildFile (damaged.getFileNameWithoutExtension() + " (" + juce::String (n) + ")" + damaged.getFileExtension());

    return damaged.copyFileTo (copy) ? copy : juce::File();
}

} // namespace olvex::xml
