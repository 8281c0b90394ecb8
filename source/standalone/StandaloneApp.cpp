// The standalone application: JUCE's standalone window and plug-in holder, run by an application
// of the project's own (JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP), which
// - reads the settings file before the framework does, keeping a damaged one beside the new one
//   (SettingsFile.h), and says once on stderr that the settings could not all be read;
// - shows that, an audio device of the settings that could not be opened and (on Linux) the JACK
//   server's shutting down in a banner in its window until the user dismisses it (NoticeBanner.h),
//   each also said on stderr;
// - saves the plug-in's state and the set-up soon after they change (debounced, on the message
//   thread; the framework writes the file to a temporary one and renames it over the old);
// - ends on SIGINT and SIGTERM as it does when its close button is pressed, state saved;
// - lets Tab reach the editor's controls from the moment its window is activated;
// - on Windows, ends the same way when its hidden message window is asked to close.
#include <juce_core/system/juce_TargetPlatform.h>

// Before the plug-in client's headers, which define Component as a macro.
#include "DeviceNotice.h"
#include "NoticeBanner.h"

#include <juce_audio_plugin_client/utility/juce_CheckSettingMacros.h>
#include <juce_audio_plugin_client/utility/juce_IncludeModuleHeaders.h>

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "SettingsFile.h"

#include <atomic>
#include <csignal>
#include <iostream>
#include <utility>

#if JUCE_WINDOWS
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace juce
{
// The hidden top-level window that the framework's message loop runs through.
extern HWND juce_messageWindowHandle;
} // namespace juce
#endif

#if JUCE_JACK
namespace juce
{
// Told when a JACK server shuts down (the mend jack_server_shutdown_listener).
extern std::function<void (const String&)> jackServerShutdownListener;
} // namespace juce
#endif

namespace tromvale
{
namespace
{
volatile std::sig_atomic_t quitRequested = 0;

extern "C" void requestQuit (int)
{
    quitRequested = 1;
}

// A change is saved once no other has followed it for this long, and at the latest this long
// after the first change not yet saved.
constexpr juce::uint32 quietMsBeforeSaving = 500;
constexpr juce::uint32 longestUnsavedMs = 2000;
constexpr int pollIntervalMs = 100;

#if JUCE_WINDOWS
// Whatever asks every top-level window of the application to close (taskkill without /F, an
// installer closing the running copy) sends WM_CLOSE to the hidden message window too, where the
// default handling destroys it. Every message the framework posts goes through that window, its
// request to quit among them: with the window gone, the application would keep its main window
// open and never end. Here a close request to the message window is a request to quit.
WNDPROC frameworkMessageWindowProc = nullptr;

LRESULT CALLBACK messageWindowProc (HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CLOSE)
    {
        quitRequested = 1;
        return 0;
    }

    return CallWindowProcW (frameworkMessageWindowProc, window, message, wParam, lParam);
}

void quitOnCloseOfMessageWindow()
{
    const auto window = juce::juce_messageWindowHandle;

    if (window != nullptr && frameworkMessageWindowProc == nullptr)
        frameworkMessageWindowProc = reinterpret_cast<WNDPROC> (
            SetWindowLongPtrW (window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR> (&messageWindowProc)));
}

// The framework's own handling again, before the framework destroys the window.
void leaveCloseOfMessageWindowToFramework()
{
    const auto window = juce::juce_messageWindowHandle;

    if (window != nullptr && frameworkMessageWindowProc != nullptr)
        SetWindowLongPtrW (
            window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR> (std::exchange (frameworkMessageWindowProc, nullptr)));
}
#else
void quitOnCloseOfMessageWindow() {}
void leaveCloseOfMessageWindowToFramework() {}
#endif

// A notice as the window shows it: a sentence.
juce::String sentence (const juce::String& notice)
{
    return notice.substring (0, 1).toUpperCase() + notice.substring (1) + ".";
}
} // namespace

class StandaloneApp final : public juce::JUCEApplication,
                            private juce::Timer,
                            private juce::AudioProcessorListener,
                            private juce::ChangeListener
{
public:
    StandaloneApp()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
#if JUCE_LINUX || JUCE_BSD
        options.folderName = "~/.config";
#else
        options.folderName = "";
#endif
        // Saved by the application itself (saveSettings), not on the framework's own timer.
        options.millisecondsBeforeSaving = -1;
        appProperties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override
    {
        return juce::CharPointer_UTF8 (JucePlugin_Name);
    }
    const juce::String getApplicationVersion() override
    {
        return JucePlugin_VersionString;
    }
    bool moreThanOneInstanceAllowed() override
    {
        return true;
    }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        const auto file = appProperties.getStorageParameters().getDefaultFile();
        const auto reading = settings::repair (file);
        juce::StringArray notices;

        if (reading.damaged())
            notices.add ("the settings in " + file.getFullPathName() + " could not all be read (" +
                         reading.problems[0] + "); the file is kept as " +
                         settings::damagedCopyOf (file).getFullPathName() +
                         ", and the defaults are used for what could not be read");

        tell (notices);
        mainWindow = createWindow();
        // A window that takes the keyboard focus itself keeps it from Tab: without it, the focus
        // goes to the window's first control when the window is activated.
        mainWindow->setWantsKeyboardFocus (false);
        mainWindow->getDeviceManager().addChangeListener (this);
        noticeBanner = std::make_unique<NoticeBanner> (*mainWindow);

        for (const auto& notice : notices)
            noticeBanner->add (sentence (notice));

        const auto savedSetup = appProperties.getUserSettings()->getXmlValue (settings::audioSetupKey);
        showAndTell (unopenedDeviceNotice (savedSetup.get(), mainWindow->getDeviceManager().getCurrentAudioDevice()));
#if JUCE_JACK
        // The device type has said so on stderr already.
        juce::jackServerShutdownListener = [this] (const juce::String& notice)
        { noticeBanner->add (sentence (notice)); };
#endif
        mainWindow->setVisible (true);

        std::signal (SIGINT, requestQuit);
        std::signal (SIGTERM, requestQuit);
        quitOnCloseOfMessageWindow();
        startTimer (pollIntervalMs);
    }

    void shutdown() override
    {
        stopTimer();
        leaveCloseOfMessageWindowToFramework();

#if JUCE_JACK
        juce::jackServerShutdownListener = nullptr;
#endif
        noticeBanner = nullptr;

        if (mainWindow != nullptr)
        {
            // JUCE's own SIGINT handler (before initialise) quits without saving the state.
            mainWindow->pluginHolder->savePluginState();
            stopListening();
            mainWindow->getDeviceManager().removeChangeListener (this);
        }

        mainWindow = nullptr;
        appProperties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (mainWindow != nullptr)
            mainWindow->pluginHolder->savePluginState();

        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100,
                                         []
                                         {
                                             if (auto* app = juce::JUCEApplicationBase::getInstance())
                                                 app->systemRequestedQuit();
                                         });
        }
        else
        {
            quit();
        }
    }

private:
    // Says each notice on stderr, as the application's own line.
    void tell (const juce::StringArray& notices)
    {
        for (const auto& notice : notices)
            std::cerr << getApplicationName() << ": " << notice << "." << std::endl;
    }

    // Says a notice on stderr and shows it in the window; nothing where it is empty.
    void showAndTell (const juce::String& notice)
    {
        if (notice.isEmpty())
            return;

        tell (juce::StringArray (notice));
        noticeBanner->add (sentence (notice));
    }

    std::unique_ptr<juce::StandaloneFilterWindow> createWindow()
    {
#ifdef JucePlugin_PreferredChannelConfigurations
        juce::StandalonePluginHolder::PluginInOuts channels[] = {JucePlugin_PreferredChannelConfigurations};
        const juce::Array<juce::StandalonePluginHolder::PluginInOuts> configurations (
            channels, juce::numElementsInArray (channels));
#else
        const juce::Array<juce::StandalonePluginHolder::PluginInOuts> configurations;
#endif
        return std::make_unique<juce::StandaloneFilterWindow> (
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            appProperties.getUserSettings(),
            false,
            juce::String(),
            nullptr,
            configurations);
    }

    // The holder makes a new processor when it is reset to its default state.
    void listenToCurrentProcessor()
    {
        auto* processor = mainWindow->getAudioProcessor();

        if (processor == listenedTo)
            return;

        listenedTo = processor;

        if (processor != nullptr)
            processor->addListener (this);

        changed = true;
    }

    void stopListening()
    {
        if (listenedTo != nullptr && listenedTo == mainWindow->getAudioProcessor())
            listenedTo->removeListener (this);

        listenedTo = nullptr;
    }

    // May be called on any thread, the audio thread too: notes the change and nothing else.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override
    {
        changed = true;
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override
    {
        changed = true;
    }
    void changeListenerCallback (juce::ChangeBroadcaster*) override
    {
        changed = true;
    }

    void timerCallback() override
    {
        if (quitRequested != 0)
        {
            stopTimer();
            systemRequestedQuit();
            return;
        }

        listenToCurrentProcessor();
        const auto now = juce::Time::getMillisecondCounter();

        if (changed.exchange (false))
        {
            if (!unsaved)
                firstUnsavedChange = now;

            unsaved = true;
            lastChange = now;
        }

        if (unsaved && (now - lastChange >= quietMsBeforeSaving || now - firstUnsavedChange >= longestUnsavedMs))
            saveSettings();
    }

    void saveSettings()
    {
        unsaved = false;
        auto& holder = *mainWindow->pluginHolder;
        holder.savePluginState();
        holder.saveAudioDeviceState();
        appProperties.saveIfNeeded();
    }

    juce::ApplicationProperties appProperties;
    std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;
    std::unique_ptr<NoticeBanner> noticeBanner;
    juce::AudioProcessor* listenedTo = nullptr;
    std::atomic<bool> changed{false};
    bool unsaved = false;
    juce::uint32 firstUnsavedChange = 0;
    juce::uint32 lastChange = 0;
};
} // namespace tromvale

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new tromvale::StandaloneApp();
}
