/*
 * Checks a package file against a detached signature with libsodium. verify() first refuses on the
 * library, the key and the signature length, and opens the file only after that. File type, size
 * and content all come from one descriptor, so replacing the path in between cannot give each step
 * a different file. Text signatures must pass through decodeSignature() beforehand, as verify()
 * takes raw bytes only.
 */
#include "diagnostics/UpdatePackageVerifier.h"

#include <sodium.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace UpdatePackageVerifier
{

namespace
{
    juce::MemoryBlock fromBase64 (const juce::String& text)
    {
        juce::MemoryOutputStream out;
        // Undecodable text gives an empty block, which the length checks in verify() then refuse.
        if (! juce::Base64::convertFromBase64 (out, text.trim()))
            return {};
        return out.getMemoryBlock();
    }
}

juce::MemoryBlock decodeSignature (const juce::MemoryBlock& served)
{
    // The length tells the two forms apart: 64 raw bytes become 88 characters in base64.
    if (served.getSize() == crypto_sign_BYTES)
        return served;
    return fromBase64 (served.toString());
}

bool verify (const juce::File& package, const juce::MemoryBlock& signature, const juce::String& publicKeyBase64, juce::String& error)
{
    // A repeated call returns 1, so only a negative result is a failure.
    if (sodium_init() < 0)
    {
        error = "signature library unavailable";
        return false;
    }

    const auto key = fromBase64 (publicKeyBase64);
    if (key.getSize() != crypto_sign_PUBLICKEYBYTES)
    {
        error = "no valid signing key configured";
        return false;
    }

    // libsodium is given no length for the signature and reads 64 bytes, so a shorter block must
    // not get that far.
    if (signature.getSize() != crypto_sign_BYTES)
    {
        error = "package is not signed";
        return false;
    }

    // Without O_NONBLOCK, opening a FIFO would wait for a writer for ever; the file type is
    // checked on the descriptor before anything is read.
    const int fd = ::open (package.getFullPathName().toRawUTF8(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
    {
        error = "package cannot be opened";
        return false;
    }

    struct stat st {};
    bool ok = false;
    // An empty file has to stop here because mmap fails on a length of zero.
    if (::fstat (fd, &st) != 0 || ! S_ISREG (st.st_mode) || st.st_size <= 0)
    {
        error = "package is not a regular, non-empty file";
    }
    else if (auto* data = ::mmap (nullptr, (size_t) st.st_size, PROT_READ, MAP_PRIVATE, fd, 0); data == MAP_FAILED)
    {
        error = "package cannot be read";
    }
    else
    {
        ok = crypto_sign_verify_detached (static_cast<const unsigned char*> (signature.getData()),
                                          static_cast<const unsigned char*> (data), (unsigned long long) st.st_size,
                                          static_cast<const unsigned char*> (key.getData())) == 0;
        if (! ok)
            error = "signature does not match the package";
        ::munmap (data, (size_t) st.st_size);
    }

    ::close (fd);
    return ok;
}

} // namespace UpdatePackageVerifier
