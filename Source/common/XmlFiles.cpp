/*
 * Scans XML text for size, depth and shape before parsing it, and replaces files by writing a
 * temporary beside them and renaming it over. readDocument takes bytes through readRegularFile,
 * checks their encoding and hands the text to parseDocument, which runs measure ahead of the
 * framework's parser. On the writing side AtomicWriter takes append calls and one final commit;
 * without a successful commit its destructor removes the temporary and the target stays as it was.
 * Write failures go to a report installed process-wide. The remaining functions keep damaged files
 * aside and clear left-over temporaries.
 */
#include "common/XmlFiles.h"

#include "common/SeamDefaults.h"

#include <atomic>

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
    // The length is compared first, so memcmp never reads past end when less text is left than the
    // literal needs.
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
            // memchr jumps to the next candidate for the first character. A candidate with too
            // little text behind it ends the search, because later ones would have even less room.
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
        // Best effort: by now the rename has taken place, so a folder that cannot be opened or
        // synced does not turn the save into a failure.
        const int fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY);
        if (fd >= 0)
        {
            ::fsync (fd);
            ::close (fd);
        }
    }

    // How much of a file readOpeningElement reads at most; an opening tag that ends beyond this is
    // cut off.
    constexpr int openingElementBytes = 8192;

    std::atomic<WriteFailureReport*> installedReport { nullptr };
    // Below 0 there is no limit; 0 makes the first byte of a save fail.
    std::atomic<juce::int64> bytesPerSaveLimit { -1 };

    juce::String describeError (int error)
    {
        char buffer[256] = {};
        // Relies on the strerror_r that returns a char pointer, which need not point into buffer.
        // The variant returning an int would turn the text into a bare number.
        return juce::String (::strerror_r (error, buffer, sizeof (buffer)));
    }

    // Removes the temporary before reporting, so its space is free again when the report runs. The
    // result is always false, which lets a caller fail and return in one statement.
    bool saveFailed (const juce::File& target, const juce::String& reason, const juce::File& temporary = {})
    {
        if (temporary != juce::File())
            ::unlink (temporary.getFullPathName().toRawUTF8());
        static WriteFailureReport fallback;
        auto* report = installedReport.load();
        (report != nullptr ? report : &fallback)->saveFailed (target, reason);
        return false;
    }

    /** Writes every byte, counting each write: a short write is carried on, an error is the
        failure. 0 on success, else the error. */
    int writeAll (int fd, const char* data, size_t bytes)
    {
        size_t written = 0;
        while (written < bytes)
        {
            const auto n = ::write (fd, data + written, bytes - written);
            // A signal interrupted the call before anything was written, so the same range is
            // tried again.
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return errno;
            // A write that takes nothing sets no error; treating it as a full disk keeps the loop
            // from spinning for ever.
            if (n == 0)
                return ENOSPC;
            written += (size_t) n;
        }
        return 0;
    }

    // Shared by AtomicWriter, which builds names with it, and isWriterTemporary, which recognises
    // them; left-overs are found only while both agree.
    constexpr const char* temporaryMark = ".tmp-";

    /** A free name for a kept file: "<name> (2).<ext>", "<name> (3).<ext>" ... */
    juce::File freeVariant (const juce::File& folder, const juce::File& original)
    {
        auto file = folder.getChildFile (original.getFileName());
        // exists() follows links, so a link to nowhere would look like a free name without the
        // second test.
        for (int n = 2; file.exists() || file.isSymbolicLink(); ++n)
            file = folder.getChildFile (original.getFileNameWithoutExtension() + " (" + juce::String (n) + ")"
                                        + original.getFileExtension());
        return file;
    }
}

void WriteFailureReport::saveFailed (const juce::File&, const juce::String&)
{
    OLVEX_SEAM_DEFAULT();
}

void setWriteFailureReport (WriteFailureReport* report)
{
    installedReport.store (report);
}

void WriteFaultsForTesting::limitBytesPerSave (juce::int64 bytes)
{
    bytesPerSaveLimit.store (bytes);
}

// Accepts a NUL byte as plain ASCII; readDocument looks for those itself. E2 82 AC passes as one
// three-byte character, while ED A0 80 fails because A0 lies above the 9F allowed after ED.
bool isValidUtf8 (const void* data, size_t bytes)
{
    const auto* p = static_cast<const juce::uint8*> (data);
    const auto* const end = p + bytes;
    while (p < end)
    {
        const auto c = *p++;
        if (c < 0x80)
            continue;

        // The lead byte gives the length and the range the second byte may take (RFC 3629).
        int more = 0;
        juce::uint8 low = 0x80, high = 0xbf;
        // ED has to be tested before the range E1..EF that contains it, or its narrower limit for
        // the second byte would never apply.
        if (c >= 0xc2 && c <= 0xdf)
            more = 1;
        else if (c == 0xe0)
            more = 2, low = 0xa0;   // no overlong forms
        else if (c == 0xed)
            more = 2, high = 0x9f;  // no surrogates
        else if (c >= 0xe1 && c <= 0xef)
            more = 2;
        else if (c == 0xf0)
            more = 3, low = 0x90;   // no overlong forms
        else if (c == 0xf4)
            more = 3, high = 0x8f;  // nothing past U+10FFFF
        else if (c >= 0xf1 && c <= 0xf3)
            more = 3;
        else
            return false;           // a continuation byte, an overlong C0/C1 or F5..FF

        // The length test comes first, so a character cut off at the end of the data is refused
        // before its missing bytes are read.
        if (end - p < more || *p < low || *p > high)
            return false;
        for (int i = 1; i < more; ++i)
            if ((p[i] & 0xc0) != 0x80)
                return false;
        p += more;
    }
    return true;
}

juce::String describe (Problem problem)
{
    // There is no default case, so the compiler can warn when a new Problem has no text here.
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

// One pass over the raw text that builds nothing, so its cost stays small whatever the text holds.
// It checks nesting and counts but not whether names of opening and closing tags match; that is
// left to the parser. For <a x="1"><b/></a> items ends at 3 (two elements, one attribute), depth
// rises to 1 and returns to 0, and the result is none.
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
        // Text between tags matters only at depth 0, where anything but white space is an error;
        // inside the root it is skipped unread.
        auto* next = static_cast<const char*> (std::memchr (p, '<', (size_t) (end - p)));
        if (depth == 0 && ! onlySpaceBetween (p, next != nullptr ? next : end))
            return Problem::malformed;
        p = next;
        if (p == nullptr)
            break;

        // The order of these tests counts: comments and CDATA also begin with "<!", so they must
        // be recognised before that prefix is taken for a document type.
        if (startsWith (p, end, "<!--"))
        {
            // The search starts behind the opening mark, so the dashes of "<!--" cannot serve as
            // part of the closing one.
            auto* close = find (p + 4, end, "-->");
            if (close == nullptr)
                return Problem::malformed;
            p = close + 3;
        }
        else if (startsWith (p, end, "<![CDATA["))
        {
            auto* close = find (p + 9, end, "]]>");
            // Character data may stand only inside the root, so CDATA at depth 0 is refused like
            // loose text.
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
            // Depth was above 0 here, so it cannot go negative; reaching 0 means the root has just
            // ended.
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
            // A '>' or '=' inside a quoted value is part of the value, so both count only while
            // quote is 0. An apostrophe inside double quotes likewise does not end the value.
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
            // The element itself is one item beside its attributes, and the total runs over the
            // whole document, so many small elements reach the limit as surely as one element with
            // many attributes.
            if (++items > limits.maxItems)
                return Problem::tooLarge;
            // For <b/> the character before '>' is the slash, so depth stays unchanged. At depth 0
            // such an element is the whole root, and nothing but space, comments and instructions
            // may follow it.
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

    // Zero bytes, a lone byte order mark or white space count as empty; a text holding only a
    // comment or a declaration is malformed.
    if (! anyElement)
        return onlySpaceBetween (start, end) ? Problem::empty : Problem::malformed;

    return depth == 0 ? Problem::none : Problem::malformed;
}

ReadResult parseDocument (const juce::String& text, const Limits& limits)
{
    ReadResult result;
    // Measuring first means a text that is too deep, too large or has a document type never
    // reaches the parser.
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

// stat follows links, so a link to a regular file counts as one.
bool isRegularFile (const juce::File& file)
{
    struct stat info {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

// Returns either the bytes or a problem, never both: data is cleared on failure. A folder and an
// empty path count as missing, a device or pipe as unreadable. With prefixOnly a long file is cut
// at maxBytes instead of being refused.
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
        // With a size and a limit of 1000 the buffer takes 1001 bytes, so a single byte added
        // since then shows up as too large. A prefix read asks for no extra byte.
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
            // End of file before the expected size is no error: the file may have shrunk, and the
            // normal read asks for one byte more than the size anyway. The block is trimmed to
            // what arrived.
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
    // The marks FF FE and FE FF stand for the two byte orders of UTF-16, where every ASCII
    // character contains a zero byte; the NUL test would refuse all such files.
    const bool utf16 = bytes.data.getSize() >= 2 && ((b[0] == 0xff && b[1] == 0xfe) || (b[0] == 0xfe && b[1] == 0xff));
    // An empty file has no data block at all, which memchr may not be given.
    if (! utf16 && bytes.data.getSize() > 0 && std::memchr (b, 0, bytes.data.getSize()) != nullptr)
    {
        result.problem = Problem::malformed;
        result.detail = "a NUL byte in the text";
        return result;
    }

    // The limit applies again to the text as UTF-8, which can be longer: a character of two bytes
    // in UTF-16 may need three.
    if (utf16)
        return parseDocument (juce::String::createStringFromData (bytes.data.getData(), (int) bytes.data.getSize()), limits);

    // Anything else must be UTF-8: the framework would decode it another way, and the next save
    // would write every name in it back garbled.
    if (! isValidUtf8 (b, bytes.data.getSize()))
    {
        result.problem = Problem::malformed;
        result.detail = "text that is not UTF-8";
        return result;
    }

    // The three bytes of the mark are left out of both pointer and length, so the text begins with
    // the XML itself.
    const auto bom = bytes.data.getSize() >= 3 && b[0] == 0xef && b[1] == 0xbb && b[2] == 0xbf ? 3 : 0;
    return parseDocument (juce::String::fromUTF8 (reinterpret_cast<const char*> (b) + bom, (int) bytes.data.getSize() - bom), limits);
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

    // The argument true asks for the outermost element alone, without its children, so the cut-off
    // rest does not matter.
    return juce::XmlDocument (text).getDocumentElement (true);
}

namespace
{
    // Small appends gather here, so the file is written in blocks of 262144 bytes, the last one
    // shorter.
    constexpr size_t writerBufferBytes = 256 * 1024;
}

// Never throws or returns an error: a failure is reported at once and remembered in failed, after
// which append and commit answer false.
AtomicWriter::AtomicWriter (const juce::File& file) : target (file)
{
    struct stat info {};
    if (::stat (target.getFullPathName().toRawUTF8(), &info) == 0 && S_ISDIR (info.st_mode))
    {
        failed = true;
        saveFailed (target, "a folder is in its place");
        return;
    }

    // Hidden and without the target's extension, so a left-over never looks like one of the files.
    temporary = target.getParentDirectory().getChildFile ("." + target.getFileName() + temporaryMark
                                                          + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
    fd = ::open (temporary.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
    {
        // errno is saved before other calls can change it. The name is cleared because the file
        // was not created here: if it already existed, it belongs to someone else and must not be
        // unlinked.
        const int error = errno;
        temporary = juce::File();
        fail (error);
    }
}

// After a commit both members are already reset and nothing happens here. Otherwise this closes
// the descriptor and deletes the unfinished temporary.
AtomicWriter::~AtomicWriter()
{
    if (fd >= 0)
        ::close (fd);
    if (temporary != juce::File())
        ::unlink (temporary.getFullPathName().toRawUTF8());
}

bool AtomicWriter::fail (int error)
{
    // Only the first failure is reported, so one save gives one report however many calls follow.
    // Clearing temporary keeps the destructor from unlinking it a second time.
    if (! failed)
    {
        failed = true;
        saveFailed (target, describeError (error), temporary);
        temporary = juce::File();
    }
    return false;
}

bool AtomicWriter::drain()
{
    if (buffered == 0)
        return true;
    const auto limit = bytesPerSaveLimit.load();
    auto wanted = buffered;
    // With a limit of 300000, a first full block of 262144 goes out whole; of the next block only
    // 37856 bytes are written before the save fails.
    if (limit >= 0)
        wanted = (size_t) juce::jlimit ((juce::int64) 0, (juce::int64) buffered, limit - written);
    if (const auto error = writeAll (fd, buffer, wanted); error != 0)
        return fail (error);
    written += (juce::int64) wanted;
    if (wanted < buffered)
        return fail (ENOSPC);   // the injected limit: the disk is full from here on
    buffered = 0;
    return true;
}

bool AtomicWriter::append (const void* data, size_t bytes)
{
    if (failed)
        return false;
    // Allocated on the first append, so a writer that failed to open or gets no data needs no
    // buffer.
    if (buffer == nullptr)
        buffer.malloc (writerBufferBytes);

    const auto* p = static_cast<const char*> (data);
    while (bytes > 0)
    {
        // Takes what fits and drains when the buffer is full, so data of any length passes through
        // in pieces.
        const auto n = juce::jmin (bytes, writerBufferBytes - buffered);
        std::memcpy (buffer + buffered, p, n);
        buffered += n;
        p += n;
        bytes -= n;
        if (buffered == writerBufferBytes && ! drain())
            return false;
    }
    return true;
}

// Call once, after the last append. The order is what protects the target: the data is on disk
// before the rename gives it the target's name, so a power cut leaves either the old content or
// the new.
bool AtomicWriter::commit()
{
    if (failed || ! drain())
        return false;
    if (::fsync (fd) != 0)
        return fail (errno);
    const int closed = ::close (fd);
    // Reset before the result is examined, so the destructor cannot close the same number again,
    // which might by then belong to another file.
    fd = -1;
    if (closed != 0)
        return fail (errno);
    if (std::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        return fail (errno);
    // The temporary name no longer exists after the rename; cleared, it leaves the destructor
    // nothing to delete.
    temporary = juce::File();
    syncFolder (target.getParentDirectory());
    return true;
}

bool writeAtomically (const void* data, size_t bytes, const juce::File& target)
{
    AtomicWriter writer (target);
    // When append fails, commit is skipped and the writer's destructor cleans up.
    return writer.append (data, bytes) && writer.commit();
}

bool writeAtomically (const juce::XmlElement& element, const juce::File& target)
{
    // The whole document is built in memory first, so the target's folder is touched only once the
    // text is complete.
    juce::MemoryOutputStream text;
    element.writeTo (text, juce::XmlElement::TextFormat());
    return writeAtomically (text.getData(), text.getDataSize(), target);
}

bool isWriterTemporary (const juce::String& fileName)
{
    // At least one character must stand between the leading dot and the mark: in ".a.tmp-3f" the
    // mark is at 2 and the name matches, in "..tmp-3f" it is at 1 and does not.
    const auto mark = fileName.lastIndexOf (temporaryMark);
    if (! fileName.startsWithChar ('.') || mark < 2)
        return false;
    const auto hex = fileName.substring (mark + (int) std::strlen (temporaryMark));
    return hex.isNotEmpty() && hex.containsOnly ("0123456789abcdef");
}

bool copyWhole (const juce::File& from, const juce::File& to)
{
    const auto bytes = readRegularFile (from, keepAsideCopyLimit);
    if (bytes.problem != Problem::none)
        return false;
    // Comparing the size on disk confirms the copy before the caller relies on it. A source above
    // keepAsideCopyLimit fails here instead of being cut.
    return writeAtomically (bytes.data.getData(), bytes.data.getSize(), to) && to.getSize() == (juce::int64) bytes.data.getSize();
}

// Returns where the content now lies, or an empty File when nothing could be kept. After a copy
// the damaged file is still in its place; after the rename it is gone from there, so callers must
// expect both.
juce::File keepCopyAside (const juce::File& damaged, const juce::File& folder)
{
    if (! isRegularFile (damaged))
        return {};

    if (damaged.getSize() <= keepAsideCopyLimit && folder.createDirectory())
        if (const auto copy = freeVariant (folder, damaged); copyWhole (damaged, copy))
            return copy;

    // No whole copy: the file itself goes aside, which takes no space; it is never emptied first.
    const auto aside = freeVariant (damaged.getParentDirectory(), damaged);
    return std::rename (damaged.getFullPathName().toRawUTF8(), aside.getFullPathName().toRawUTF8()) == 0 ? aside : juce::File();
}

int removeLeftoverTemporaries (const juce::File& folder, juce::Time before, bool recursive,
                               const juce::StringArray& frameworkTemporaryExtensions)
{
    // With the extension ".settings", "App_temp3f.settings" gives the stem "App_temp3f", the mark
    // at 3 and "3f" as hex, so it matches. A mark at 0 has no file name before it and is refused.
    const auto isFrameworkTemporary = [&] (const juce::String& name) {
        for (const auto& extension : frameworkTemporaryExtensions)
        {
            if (! name.endsWithIgnoreCase (extension))
                continue;
            const auto stem = name.dropLastCharacters (extension.length());
            const auto mark = stem.lastIndexOf ("_temp");
            const auto hex = stem.substring (mark + 5);
            if (mark > 0 && hex.isNotEmpty() && hex.containsOnly ("0123456789abcdef"))
                return true;
        }
        return false;
    };

    int removed = 0;
    if (! folder.isDirectory())
        return removed;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, recursive, "*", juce::File::findFiles,
                                                            juce::File::FollowSymlinks::no))
    {
        const auto& file = entry.getFile();
        const auto name = file.getFileName();
        if (! isWriterTemporary (name) && ! isFrameworkTemporary (name))
            continue;
        struct stat info {};
        // lstat looks at the entry itself, so a link with a matching name is left alone. A file
        // whose time equals before also stays; only older ones go.
        if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode)
            || (juce::int64) info.st_mtim.tv_sec * 1000 >= before.toMilliseconds())
            continue;
        // A file that cannot be deleted is passed over and not counted, and the sweep continues.
        if (::unlink (file.getFullPathName().toRawUTF8()) == 0)
            ++removed;
    }
    return removed;
}

} // namespace olvex::xml
