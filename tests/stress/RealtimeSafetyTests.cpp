// Real-time safety of the whole audio path: processBlock allocates nothing and takes no lock
// other than the framework's own (the voice pool's two and the keyboard state's), at every
// sample rate and block size, while notes start, are stolen and end, the pitch wheel and the
// pedals move, parameters change every block, the state is restored between blocks and the
// on-screen keyboard's queue is in use.
//
// Every allocation and deallocation of the process goes through the counters below, and so does
// every write to a file descriptor (a message posted to the message thread is one); only those
// made on this thread inside processBlock count.
#include "Processor.h"

#include "support/HeadlessWindow.h"

#include <gtest/gtest.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <new>
#include <random>
#include <thread>

namespace
{
thread_local bool inAudioCallback = false;
thread_local int allocations = 0;
thread_local std::array<const void*, 16> lockedMutexes{};
thread_local int numLockedMutexes = 0;
thread_local int numLocks = 0;
thread_local int writes = 0;

// TROMVALE_TRAP_ON_ALLOCATION=1 stops at the first allocation on the audio path, for a debugger.
const bool trapOnAllocation = std::getenv ("TROMVALE_TRAP_ON_ALLOCATION") != nullptr;

void noteAllocation() noexcept
{
    if (!inAudioCallback)
        return;

    if (trapOnAllocation)
        __builtin_trap();

    ++allocations;
}

void noteLock (const void* mutex) noexcept
{
    if (!inAudioCallback)
        return;

    ++numLocks;

    for (int i = 0; i < numLockedMutexes; ++i)
        if (lockedMutexes[(size_t)i] == mutex)
            return;

    if (numLockedMutexes < (int)lockedMutexes.size())
        lockedMutexes[(size_t)numLockedMutexes++] = mutex;
}

using MutexFunction = int (*) (pthread_mutex_t*);
using WriteFunction = ssize_t (*) (int, const void*, size_t);

// Resolved before any test runs, so that the audio path never calls dlsym.
const MutexFunction realLock = reinterpret_cast<MutexFunction> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
const MutexFunction realTryLock = reinterpret_cast<MutexFunction> (dlsym (RTLD_NEXT, "pthread_mutex_trylock"));
const WriteFunction realWrite = reinterpret_cast<WriteFunction> (dlsym (RTLD_NEXT, "write"));
} // namespace

extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void __libc_free (void*);

    void* malloc (size_t size)
    {
        noteAllocation();
        return __libc_malloc (size);
    }

    void* calloc (size_t count, size_t size)
    {
        noteAllocation();
        return __libc_calloc (count, size);
    }

    void* realloc (void* block, size_t size)
    {
        noteAllocation();
        return __libc_realloc (block, size);
    }

    void free (void* block)
    {
        if (block != nullptr)
            noteAllocation();

        __libc_free (block);
    }

    int pthread_mutex_lock (pthread_mutex_t* mutex)
    {
        noteLock (mutex);
        return realLock (mutex);
    }

    int pthread_mutex_trylock (pthread_mutex_t* mutex)
    {
        noteLock (mutex);
        return realTryLock (mutex);
    }

    ssize_t write (int descriptor, const void* data, size_t size)
    {
        if (inAudioCallback)
            ++writes;

        return realWrite (descriptor, data, size);
    }
}

void* operator new (size_t size)
{
    if (void* block = std::malloc (size == 0 ? 1 : size))
        return block;

    throw std::bad_alloc();
}

void* operator new[] (size_t size)
{
    return operator new (size);
}

void operator delete (void* block) noexcept
{
    std::free (block);
}

void operator delete[] (void* block) noexcept
{
    std::free (block);
}

void operator delete (void* block, size_t) noexcept
{
    std::free (block);
}

void operator delete[] (void* block, size_t) noexcept
{
    std::free (block);
}

namespace
{
struct Config
{
    double sampleRate;
    int blockSize;
};

constexpr std::array<Config, 10> configs{{{22050.0, 1},
                                          {44100.0, 16},
                                          {44100.0, 441},
                                          {48000.0, 64},
                                          {48000.0, 512},
                                          {88200.0, 100},
                                          {96000.0, 1024},
                                          {96000.0, 4096},
                                          {192000.0, 32},
                                          {192000.0, 2048}}};

juce::MidiKeyboardComponent* findKeyboard (juce::Component& editor)
{
    for (auto* child : editor.getChildren())
        if (auto* keyboard = dynamic_cast<juce::MidiKeyboardComponent*> (child))
            return keyboard;

    return nullptr;
}

// The MIDI of one block: a new note every block (more notes than voices, so notes are stolen),
// old notes ending, the pitch wheel moving, pedals going down and up, and now and then All
// Notes Off or All Sound Off.
void addBlockMidi (juce::MidiBuffer& midi, int block, int numSamples)
{
    const int last = numSamples - 1;
    const int channel = 1 + block % 16;
    midi.addEvent (juce::MidiMessage::noteOn (channel, 40 + block % 48, (juce::uint8) (20 + block % 100)), 0);
    midi.addEvent (juce::MidiMessage::pitchWheel (channel, (block * 1237) % 16384), last / 2);

    if (block >= 20)
        midi.addEvent (juce::MidiMessage::noteOff (1 + (block - 20) % 16, 40 + (block - 20) % 48), last);

    if (block % 10 == 3)
        midi.addEvent (juce::MidiMessage::controllerEvent (channel, 64, block % 20 < 10 ? 127 : 0), last / 3);

    if (block % 13 == 5)
        midi.addEvent (juce::MidiMessage::controllerEvent (channel, 66, 127), 0);

    if (block % 31 == 30)
        midi.addEvent (juce::MidiMessage::allNotesOff (channel), last);

    if (block % 47 == 46)
        midi.addEvent (juce::MidiMessage::allSoundOff (0 + channel), last);
}
} // namespace

// The clicks below really reach the audio path: a key clicked on the on-screen keyboard sounds
// in the next block without any MIDI from the host.
TEST (RealtimeSafety, ClickedKeysReachTheAudioPath)
{
    tromvale::Tromvale processor;
    processor.setPlayConfigDetails (0, 2, 48000.0, 512);
    processor.prepareToPlay (48000.0, 512);
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    auto* keyboard = findKeyboard (*editor);
    ASSERT_NE (keyboard, nullptr);
    tromvale::test::HeadlessWindow window (*editor);

    window.mouse (tromvale::test::keyPoint (*keyboard, 60), true);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    EXPECT_GT (buffer.getMagnitude (0, 512), 0.0f);
}

TEST (RealtimeSafety, ProcessBlockNeitherAllocatesNorTakesLocksOfItsOwn)
{
    ASSERT_NE (realLock, nullptr);

    for (const auto& config : configs)
    {
        SCOPED_TRACE (testing::Message() << config.sampleRate << " Hz, blocks of " << config.blockSize);

        tromvale::Tromvale processor;
        processor.setPlayConfigDetails (0, 2, config.sampleRate, config.blockSize);
        processor.prepareToPlay (config.sampleRate, config.blockSize);

        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        auto* keyboard = findKeyboard (*editor);
        ASSERT_NE (keyboard, nullptr);
        tromvale::test::HeadlessWindow window (*editor);

        juce::MemoryBlock savedStates[2];
        processor.getStateInformation (savedStates[0]);
        processor.getParameters()[4]->setValueNotifyingHost (1.0f);
        processor.getParameters()[2]->setValueNotifyingHost (0.9f);
        processor.getStateInformation (savedStates[1]);

        // Hosts hand the plug-in buffers they allocated beforehand.
        juce::AudioBuffer<float> buffer (2, config.blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (4096);
        std::mt19937 random (7);

        int totalAllocations = 0;
        int blocksWithLocks = 0;
        numLockedMutexes = 0;

        for (int block = 0; block < 96; ++block)
        {
            for (auto* parameter : processor.getParameters())
                parameter->setValueNotifyingHost (std::uniform_real_distribution<float> (0.0f, 1.0f) (random));

            if (block % 16 == 8)
                processor.setStateInformation (savedStates[(block / 16) % 2].getData(),
                                               (int)savedStates[(block / 16) % 2].getSize());

            // Keys go down and up on the on-screen keyboard between blocks.
            if (block % 6 < 2)
                window.mouse (tromvale::test::keyPoint (*keyboard, 48 + block % 37), block % 6 == 0);

            addBlockMidi (midi, block, config.blockSize);

            allocations = 0;
            numLocks = 0;
            inAudioCallback = true;
            processor.processBlock (buffer, midi);
            inAudioCallback = false;

            totalAllocations += allocations;
            blocksWithLocks += numLocks > 0 ? 1 : 0;
        }

        EXPECT_EQ (totalAllocations, 0);
        EXPECT_EQ (blocksWithLocks, 96) << "the framework's locks were not seen: the lock counter is not working";
        EXPECT_LE (numLockedMutexes, 3);

        // The framework's locks are members of the processor's own members; any other lock (a
        // static, global or heap one) lies outside the processor object.
        const auto* begin = reinterpret_cast<const char*> (&processor);

        for (int i = 0; i < numLockedMutexes; ++i)
        {
            const auto* mutex = static_cast<const char*> (lockedMutexes[(size_t)i]);
            EXPECT_TRUE (mutex >= begin && mutex < begin + sizeof (processor)) << "a lock outside the processor";
        }
    }
}

// Hosts split their cycles at loop points and automation: blocks of every length up to the
// prepared maximum, in any order, the first of them included, allocate nothing, while keys are
// clicked on the on-screen keyboard and the host's MIDI buffer has no room to spare (as the
// standalone application's player's has none before its first notes).
TEST (RealtimeSafety, BlocksOfJumpingLengthsAllocateNothingFromTheFirstOn)
{
    constexpr int maximum = 4096;
    tromvale::Tromvale processor;
    processor.setPlayConfigDetails (0, 2, 48000.0, maximum);
    processor.prepareToPlay (48000.0, maximum);

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    auto* keyboard = findKeyboard (*editor);
    ASSERT_NE (keyboard, nullptr);
    tromvale::test::HeadlessWindow window (*editor);

    juce::AudioBuffer<float> storage (2, maximum);
    int totalAllocations = 0;
    int block = 0;

    for (const int length : {1, 4096, 17, 4096, 1, 2048, 4095, 64, 4096})
    {
        juce::AudioBuffer<float> view (storage.getArrayOfWritePointers(), 2, length);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 40 + length % 40, (juce::uint8)90), 0);
        window.mouse (tromvale::test::keyPoint (*keyboard, 60 + block % 12), block % 2 == 0);
        ++block;

        allocations = 0;
        inAudioCallback = true;
        processor.processBlock (view, midi);
        inAudioCallback = false;
        totalAllocations += allocations;
    }

    EXPECT_EQ (totalAllocations, 0);
}

// A host automates the parameters on its audio thread while the editor is open: the editor's
// controls learn of it without an allocation or a message posted from there (they catch up on
// the message thread's timer).
TEST (RealtimeSafety, AutomationWhileTheEditorIsOpenAllocatesAndPostsNothing)
{
    ASSERT_NE (realWrite, nullptr);
    tromvale::Tromvale processor;
    processor.setPlayConfigDetails (0, 2, 48000.0, 512);
    processor.prepareToPlay (48000.0, 512);
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    tromvale::test::HeadlessWindow window (*editor);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    int totalAllocations = -1;
    int totalWrites = -1;

    std::thread audio (
        [&]
        {
            int allocated = 0;
            int written = 0;

            for (int block = 0; block < 32; ++block)
            {
                allocations = 0;
                writes = 0;
                inAudioCallback = true;

                for (auto* parameter : processor.getParameters())
                    parameter->setValueNotifyingHost ((float)((block + parameter->getParameterIndex()) % 7) / 6.0f);

                processor.processBlock (buffer, midi);
                inAudioCallback = false;
                allocated += allocations;
                written += writes;
            }

            totalAllocations = allocated;
            totalWrites = written;
        });
    audio.join();

    EXPECT_EQ (totalAllocations, 0);
    EXPECT_EQ (totalWrites, 0) << "a message was posted from the audio thread";
}
