// processBlock runs on the audio thread: it must not allocate or take a lock.
// This binary replaces the global allocation functions and pthread_mutex_lock
// to count what the calling thread does while a block is processed.
#include "processor.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>

#include <cstdlib>
#include <new>

namespace
{
    // Each thread has its own flag and counters, so whatever other threads allocate or lock
    // meanwhile leaves the test's counts alone.
    thread_local bool watching = false;
    thread_local int allocations = 0;
    thread_local int locks = 0;

    void* counted_alloc (std::size_t size)
    {
        if (watching)
            ++allocations;
        // malloc may answer a size of 0 with null, which would look like exhausted memory here, so
        // at least one byte is requested.
        if (void* p = std::malloc (size == 0 ? 1 : size))
            return p;
        throw std::bad_alloc();
    }

    // Counts from construction to the end of the scope. Watches do not nest: an inner one zeroes
    // the counters and, when it ends, stops the outer one's counting.
    struct watch
    {
        watch() { allocations = 0; locks = 0; watching = true; }
        ~watch() { watching = false; }
    };
}

void* operator new (std::size_t size) { return counted_alloc (size); }
void* operator new[] (std::size_t size) { return counted_alloc (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return std::malloc (size == 0 ? 1 : size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return std::malloc (size == 0 ? 1 : size); }
// Every replaced operator new takes its memory from malloc, so each form of delete has to hand it
// back to free.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

extern "C" int pthread_mutex_lock (pthread_mutex_t* m)
{
    using lock_fn = int (*) (pthread_mutex_t*);
    // RTLD_NEXT finds the definition that this one hides; calling pthread_mutex_lock by name would
    // recurse forever.
    static const auto real = reinterpret_cast<lock_fn> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
    if (watching)
        ++locks;
    return real (m);
}

TEST (realtime, process_block_neither_allocates_nor_locks)
{
    // The counters themselves must see what they are meant to see.
    {
        watch w;
        // One new makes one allocation; the delete is not counted.
        delete new int (1);
        std::mutex m;
        m.lock();
        m.unlock();
        EXPECT_EQ (allocations, 1);
        EXPECT_EQ (locks, 1);
    }

    for (const bool mono : { false, true })
    {
        PexalAudioProcessor p;
        if (mono)
        {
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (juce::AudioChannelSet::mono());
            layout.outputBuses.add (juce::AudioChannelSet::mono());
            ASSERT_TRUE (p.setBusesLayout (layout));
        }
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        for (int i = 0; i < 512; ++i)
        {
            buffer.setSample (0, i, i % 7 == 0 ? 1.0f : 0.25f);
            buffer.setSample (1, i, -0.5f);
        }

        // Starts after the processor, layout and buffers are set up, so their allocations stay
        // out. The counts add up over all 100 blocks: a single allocation in any of them fails the
        // test.
        watch w;
        for (int block = 0; block < 100; ++block)
            p.processBlock (buffer, midi);
        EXPECT_EQ (allocations, 0) << (mono ? "mono" : "stereo");
        EXPECT_EQ (locks, 0) << (mono ? "mono" : "stereo");
    }
}
