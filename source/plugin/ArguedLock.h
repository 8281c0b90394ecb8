#pragma once

#include <juce_core/juce_core.h>

#if defined(__has_feature)
#if __has_feature(realtime_sanitizer)
#define TROMVALE_REALTIME_SANITIZER 1
#include <sanitizer/rtsan_interface.h>
#endif
#endif

namespace tromvale::realtime
{
// The locks that the audio thread takes, and no others, each argued in docs/realtime.md. Each
// place of the framework's code that the audio thread reaches and that takes one takes it through
// ArguedLock<Which> (the mends marked ARGUED_LOCK, cmake/JuceMends.cmake). With the test host's
// own lock (tests/sanitizers/rtsan.supp), these are what RealtimeSanitizer lets through.

// juce::Synthesiser::lock: held for the block; other threads take it only to set the pool up, with
// processing stopped. docs/realtime.md#the-voice-pools-lock
struct VoicePool;
// juce::MidiKeyboardState::lock: the message thread holds it for a key's few array operations
// and one atomic store. docs/realtime.md#the-keyboard-states-lock
struct KeyboardState;
// juce::AudioProcessor::callbackLock, as the VST3 and LV2 wrappers and the player take it: no
// other thread takes it during playback. docs/realtime.md#the-processors-callback-lock
struct ProcessorCallback;
// juce::AudioProcessorParameter::listenerLock: contended only by a user moving the very parameter
// that the host automates. docs/realtime.md#a-parameters-listener-lock
struct ParameterListeners;
// AudioProcessorValueTreeState's ParameterAdapter's lock: no other thread takes it once the tree
// is made. docs/realtime.md#the-parameter-trees-listener-lock
struct ParameterTreeListeners;
// JackAudioIODevice::callbackLock: taken elsewhere only as the device starts and stops.
// docs/realtime.md#the-standalone-applications-locks
struct JackDevice;
// juce::AudioDeviceManager::audioCallbackLock: taken elsewhere to add or remove a callback or
// swap in the test sound. docs/realtime.md#the-standalone-applications-locks
struct DeviceManager;
// juce::AudioProcessorPlayer::lock: taken elsewhere to set the processor and as the device starts
// and stops. docs/realtime.md#the-standalone-applications-locks
struct Player;
// juce::MidiMessageCollector::midiCallbackLock: the MIDI input thread holds it to queue one
// message. docs/realtime.md#the-standalone-applications-locks
struct MidiCollector;

#if TROMVALE_REALTIME_SANITIZER
// Under RealtimeSanitizer, a scoped lock that turns the sanitizer off for the lock's own taking
// and releasing, and for nothing else: whatever is done under the lock, and every other lock, is
// still reported. Nothing is reported, so nothing is paid for on the audio thread, where each
// report that a suppression lets through costs a symbolized stack.
template <typename Which> class ArguedLock
{
public:
    explicit ArguedLock (const juce::CriticalSection& toTake) noexcept : lock (toTake)
    {
        const __rtsan::ScopedDisabler unchecked;
        lock.enter();
    }

    ~ArguedLock() noexcept
    {
        const __rtsan::ScopedDisabler unchecked;
        lock.exit();
    }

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
