// One Core Foundation reference, released (when not null) when the holder goes.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

#include <utility>

namespace olvex::mixscreen
{

template <typename Ref>
class auto_cf
{
public:
    auto_cf() = default;
    explicit auto_cf (Ref ref) : ref_ (ref) {}
    ~auto_cf() { reset(); }
    auto_cf (const auto_cf&) = delete;
    auto_cf& operator= (const auto_cf&) = delete;
    auto_cf (auto_cf&& other) noexcept : ref_ (std::exchange (other.ref_, nullptr)) {}
    auto_cf& operator= (auto_cf&& other) noexcept
    {
        if (this != &other)
        {
            reset();
            ref_ = std::exchange (other.ref_, nullptr);
        }
        return *this;
    }

    Ref get() const { return ref_; }
    /** Where a call that creates the reference puts it. */
    Ref* out()
    {
        reset();
        return &ref_;
    }
    explicit operator bool() const { return ref_ != nullptr; }

    void reset()
    {
        if (ref_ != nullptr)
            CFRelease ((CFTypeRef) ref_);
        ref_ = nullptr;
    }

private:
    Ref ref_ = nullptr;
};

} // namespace olvex::mixscreen
