#pragma once

#include <juce_core/juce_core.h>

namespace tromvale::realtime
{
// The locks that the audio thread takes, each argued in docs/realtime.md: where the audio thread
// reaches a place in the framework's code that takes one, that place takes it through
// ArguedLock<Which> (the mends marked ARGUED_LOCK, cmake/JuceMends.cmake).
struct VoicePool;              // juce::Synthesiser::lock
struct KeyboardState;          // juce::MidiKeyboardState::lock
struct ProcessorCallback;      // juce::AudioProcessor::callbackLock
struct ParameterListeners;     // juce::AudioProcessorParameter::listenerLock
struct ParameterTreeListeners; // the lock of AudioProcessorValueTreeState's ParameterAdapter
struct JackDevice;             // JackAudioIODevice::callbackLock
struct DeviceManager;          // juce::AudioDeviceManager::audioCallbackLock
struct Player;                 // juce::AudioProcessorPlayer::lock
struct MidiCollector;          // juce::MidiMessageCollector::midiCallbackLock

#if defined(__has_feature)
#if __has_feature(realtime_sanitizer)
#define TROMVALE_ARGUED_LOCKS_NAMED 1
#endif
#endif

#if TROMVALE_ARGUED_LOCKS_NAMED
// Under RealtimeSanitizer, a scoped lock whose constructor takes the lock and whose destructor
// releases it, and do nothing else. Each is a function of its own, never inlined and never left
// by a tail call, so that it is a frame of the stack of the lock's own taking and releasing, and
// of nothing done under the lock. The sanitizer's suppressions (tests/sanitizers/rtsan.supp)
// name these functions, one entry a lock: that lock is let through, and every other lock, and
// everything done under one, is still reported.
template <typename Which> class ArguedLock
{
public:
    [[gnu::noinline, clang::disable_tail_calls]] explicit ArguedLock (const juce::CriticalSection& toTake) noexcept
        : lock (toTake)
    {
        lock.enter();
    }

    [[gnu::noinline, clang::disable_tail_calls]] ~ArguedLock() noexcept { lock.exit(); }

    ArguedLock (const ArguedLock&) = delete;
    ArguedLock& operator= (const ArguedLock&) = delete;

private:
    const juce::CriticalSection& lock;
};
#else
// In every other build, the framework's own scoped lock: the code is the framework's.
template <typename Which> using ArguedLock = juce::ScopedLock;
#endif
} // namespace tromvale::realtime
