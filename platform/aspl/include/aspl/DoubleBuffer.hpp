// A value that IO threads read while control threads replace it. Get never blocks and never
// allocates: it takes the current of two slots and holds it while the returned lock lives. Set
// writes the other slot, waiting until readers that still hold that slot's older value let go, then
// makes it current; the value it overwrites is destroyed on the writer's thread.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>
#include <utility>

namespace aspl
{

template <typename T>
class DoubleBuffer
{
public:
    class ReadLock
    {
    public:
        ReadLock (ReadLock&& other) noexcept : buffer_ (std::exchange (other.buffer_, nullptr)), slot_ (other.slot_) {}
        ReadLock (const ReadLock&) = delete;
        ReadLock& operator= (const ReadLock&) = delete;
        ReadLock& operator= (ReadLock&&) = delete;
        ~ReadLock()
        {
            if (buffer_ != nullptr)
                buffer_->readers_[slot_].fetch_sub (1);
        }

        const T& GetReference() const { return buffer_->slots_[slot_]; }
        const T& operator*() const { return GetReference(); }
        const T* operator->() const { return &GetReference(); }

    private:
        friend class DoubleBuffer;
        ReadLock (const DoubleBuffer* buffer, int slot) : buffer_ (buffer), slot_ (slot) {}
        const DoubleBuffer* buffer_;
        int slot_;
    };

    DoubleBuffer() = default;
    explicit DoubleBuffer (const T& initial) { slots_[0] = initial; }
    explicit DoubleBuffer (T&& initial) { slots_[0] = std::move (initial); }
    DoubleBuffer (const DoubleBuffer&) = delete;
    DoubleBuffer& operator= (const DoubleBuffer&) = delete;

    /** Lock-free: retries only when a writer made a slot current in between. */
    ReadLock Get() const
    {
        for (;;)
        {
            const int slot = current_.load();
            readers_[slot].fetch_add (1);
            if (current_.load() == slot)
                return ReadLock (this, slot);
            readers_[slot].fetch_sub (1);
        }
    }

    void Set (const T& value) { SetImpl ([&] (T& slot) { slot = value; }); }
    void Set (T&& value) { SetImpl ([&] (T& slot) { slot = std::move (value); }); }

private:
    template <typename Assign>
    void SetImpl (Assign&& assign)
    {
        std::lock_guard<std::mutex> lock (writerMutex_);
        const int next = 1 - current_.load();
        while (readers_[next].load() != 0) // readers of the value before last, at most one IO cycle
            std::this_thread::yield();
        assign (slots_[next]);
        current_.store (next);
    }

    T slots_[2] {};
    mutable std::atomic<int> readers_[2] { 0, 0 };
    std::atomic<int> current_ { 0 };
    std::mutex writerMutex_;
};

} // namespace aspl
