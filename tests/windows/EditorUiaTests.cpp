// The editor's accessibility tree as UI Automation reads it on Windows: through the providers
// that the framework gives each element (IRawElementProviderSimple and the fragment navigation),
// which Windows' UI Automation core hands to Narrator, NVDA and JAWS. Their names, control types
// and patterns (Value, RangeValue, Toggle, Invoke), in the order in which a client walks them.

#ifndef NOMINMAX
#define NOMINMAX
#endif

#include "TrumpetEditor.h"
#include "support/HeadlessWindow.h"

#include <gtest/gtest.h>

#include <ole2.h>
#include <uiautomationclient.h>
#include <uiautomationcore.h>
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

// The pattern interfaces that clients ask the providers for and the control types, as UI
// Automation declares them (MinGW's headers leave them out). COM interfaces have no destructor.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
namespace uia
{
constexpr long buttonControlType = 50000;
constexpr long checkBoxControlType = 50002;
constexpr long sliderControlType = 50015;
constexpr long textControlType = 50020;
constexpr long groupControlType = 50026;

enum ToggleState
{
    ToggleState_Off = 0,
    ToggleState_On = 1,
    ToggleState_Indeterminate = 2
};

struct IValueProvider : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE SetValue (LPCWSTR value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Value (BSTR* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsReadOnly (BOOL* readOnly) = 0;
};

struct IRangeValueProvider : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE SetValue (double value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Value (double* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsReadOnly (BOOL* readOnly) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Maximum (double* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Minimum (double* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_LargeChange (double* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_SmallChange (double* value) = 0;
};

struct IToggleProvider : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE Toggle() = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ToggleState (ToggleState* state) = 0;
};

struct IInvokeProvider : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE Invoke() = 0;
};
} // namespace uia
#pragma GCC diagnostic pop

__CRT_UUID_DECL (uia::IValueProvider, 0xc7935180, 0x6fb3, 0x4201, 0xb1, 0x74, 0x7d, 0xf7, 0x3a, 0xdb, 0xf6, 0x4a)
__CRT_UUID_DECL (uia::IRangeValueProvider, 0x36dc7aef, 0x33e6, 0x4691, 0xaf, 0xe1, 0x2b, 0xe7, 0x27, 0x4b, 0x3d, 0x33)
__CRT_UUID_DECL (uia::IToggleProvider, 0x56d00bd0, 0xc4f4, 0x433c, 0xa8, 0x36, 0x1a, 0x52, 0xa5, 0x7e, 0x08, 0x92)
__CRT_UUID_DECL (uia::IInvokeProvider, 0x54fcb24b, 0xe18e, 0x47a2, 0xb4, 0xd3, 0xec, 0xcb, 0xe7, 0x75, 0x99, 0xa2)

namespace
{
using namespace uia;

template <typename Interface> struct Com
{
    Com() = default;
    Com (const Com&) = delete;
    Com& operator= (const Com&) = delete;
    ~Com()
    {
        if (p != nullptr)
            p->Release();
    }

    Interface* operator->() const { return p; }
    Interface** out() { return &p; }
    Interface* p = nullptr;
};

template <typename Interface> bool query (IUnknown* from, Com<Interface>& to)
{
    return from != nullptr &&
           SUCCEEDED (from->QueryInterface (__uuidof(Interface), reinterpret_cast<void**> (to.out())));
}

juce::String fromBstr (BSTR text)
{
    juce::String result (
        text != nullptr ? juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text))
                        : juce::CharPointer_UTF16 (nullptr));
    SysFreeString (text);
    return result;
}

// One element as a client sees it.
struct Element
{
    juce::String name;
    long controlType = 0;
    juce::String value = "(none)"; // the Value pattern's text
    bool ranged = false;           // the RangeValue pattern, with its bounds
    double minimum = 0.0, maximum = 0.0;
    int toggle = -1; // the Toggle pattern's state, or -1 without it
    bool invokable = false;
};

template <typename Interface> bool pattern (IRawElementProviderSimple& provider, PATTERNID id, Com<Interface>& to)
{
    Com<IUnknown> unknown;
    return SUCCEEDED (provider.GetPatternProvider (id, unknown.out())) && query (unknown.p, to);
}

Element read (IRawElementProviderSimple& provider)
{
    Element e;
    VARIANT v;
    VariantInit (&v);

    if (SUCCEEDED (provider.GetPropertyValue (UIA_NamePropertyId, &v)) && v.vt == VT_BSTR)
        e.name = fromBstr (std::exchange (v.bstrVal, nullptr));
    VariantClear (&v);

    if (SUCCEEDED (provider.GetPropertyValue (UIA_ControlTypePropertyId, &v)) && v.vt == VT_I4)
        e.controlType = v.lVal;
    VariantClear (&v);

    if (Com<IValueProvider> value; pattern (provider, UIA_ValuePatternId, value))
    {
        BSTR text = nullptr;
        if (SUCCEEDED (value->get_Value (&text)))
            e.value = fromBstr (text);
    }

    if (Com<IRangeValueProvider> range; pattern (provider, UIA_RangeValuePatternId, range))
        e.ranged = SUCCEEDED (range->get_Minimum (&e.minimum)) && SUCCEEDED (range->get_Maximum (&e.maximum));

    if (Com<IToggleProvider> toggle; pattern (provider, UIA_TogglePatternId, toggle))
    {
        ToggleState state = ToggleState_Indeterminate;
        if (SUCCEEDED (toggle->get_ToggleState (&state)))
            e.toggle = (int)state;
    }

    Com<IInvokeProvider> invoke;
    e.invokable = pattern (provider, UIA_InvokePatternId, invoke);
    return e;
}

// The elements below a fragment, first child then next siblings, as a client walks them.
std::vector<Element> children (IRawElementProviderFragment& parent)
{
    std::vector<Element> result;
    Com<IRawElementProviderFragment> child;

    if (FAILED (parent.Navigate (NavigateDirection_FirstChild, child.out())))
        return result;

    while (child.p != nullptr)
    {
        if (Com<IRawElementProviderSimple> simple; query (child.p, simple))
            result.push_back (read (*simple.p));

        Com<IRawElementProviderFragment> next;
        if (FAILED (child->Navigate (NavigateDirection_NextSibling, next.out())))
            break;
        std::swap (child.p, next.p);
    }

    return result;
}

class EditorUia : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor->prepareToPlay (48000.0, 256);
        editor.reset (processor->createEditorIfNeeded());
        window = std::make_unique<tromvale::test::HeadlessWindow> (*editor);
    }

    void TearDown() override
    {
        window.reset();
        editor.reset();
    }

    // The framework's provider of a component's element. Its object begins with the
    // IRawElementProviderSimple, the first of the interfaces that it implements.
    static bool provider (juce::Component& c, Com<IRawElementProviderFragment>& fragment)
    {
        auto* handler = c.getAccessibilityHandler();
        auto* native = handler != nullptr ? handler->getNativeImplementation() : nullptr;
        return query (reinterpret_cast<IUnknown*> (native), fragment);
    }

    std::unique_ptr<juce::AudioProcessor> processor{createPluginFilter()};
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<tromvale::test::HeadlessWindow> window;
};

TEST_F (EditorUia, ClientsReadEveryTextAndControlWithItsNameTypeAndValue)
{
    Com<IRawElementProviderFragment> root;
    ASSERT_TRUE (provider (*editor, root));
    Com<IRawElementProviderSimple> rootSimple;
    ASSERT_TRUE (query (root.p, rootSimple));
    EXPECT_EQ (read (*rootSimple.p).name, "Tromvale");
    EXPECT_EQ (read (*rootSimple.p).controlType, groupControlType);

    struct Expected
    {
        const char* name;
        long controlType;
        const char* value;
        double minimum, maximum; // equal for an element without a range
        int toggle;
    };
    const Expected expected[]{{"Tromvale", textControlType, "(none)", 0, 0, -1},
                              {"BRIV  /  Trumpet instrument", textControlType, "(none)", 0, 0, -1},
                              {"Trumpet ensemble", checkBoxControlType, "Off", 0, 0, ToggleState_Off},
                              {"Brilliance", sliderControlType, "0.60", 0, 1, -1},
                              {"Attack (ms)", sliderControlType, "24 ms", 5, 180, -1},
                              {"Release (ms)", sliderControlType, "150 ms", 30, 800, -1},
                              {"Level (dB)", sliderControlType, "-12.00 dB", -36, 0, -1},
                              {"On-screen keyboard", groupControlType, "(none)", 0, 0, -1}};

    const auto elements = children (*root.p);
    ASSERT_EQ (elements.size(), std::size (expected));

    for (size_t i = 0; i < elements.size(); ++i)
    {
        const auto& e = elements[i];
        SCOPED_TRACE (expected[i].name);
        EXPECT_EQ (e.name, expected[i].name);
        EXPECT_EQ (e.controlType, expected[i].controlType);
        EXPECT_EQ (e.toggle, expected[i].toggle);

        // The switch's Value pattern is read-only text; a slider's is its value with its unit.
        if (e.toggle < 0 || e.value != "(none)")
        {
            EXPECT_EQ (e.value, expected[i].value);
        }

        EXPECT_EQ (e.ranged, expected[i].minimum != expected[i].maximum);
        if (e.ranged)
        {
            EXPECT_DOUBLE_EQ (e.minimum, expected[i].minimum);
            EXPECT_DOUBLE_EQ (e.maximum, expected[i].maximum);
        }
    }

    // The keyboard's keys, named as it labels them, each invokable.
    Com<IRawElementProviderFragment> keyboard;
    ASSERT_TRUE (provider (*editor->getChildComponent (5), keyboard));
    const auto keys = children (*keyboard.p);
    ASSERT_EQ (keys.size(), 37u);
    for (size_t i = 0; i < keys.size(); ++i)
    {
        EXPECT_EQ (keys[i].name, juce::MidiMessage::getMidiNoteName (48 + (int)i, true, true, 3)) << i;
        EXPECT_EQ (keys[i].controlType, buttonControlType) << i;
        EXPECT_TRUE (keys[i].invokable) << i;
    }
    EXPECT_EQ (keys.front().name, "C2");
    EXPECT_EQ (keys[12].name, "C3");
}

TEST_F (EditorUia, ClientsReadTheSwitchAndKnobsAsTheyChange)
{
    for (auto* p : processor->getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
        {
            if (ranged->paramID == "attack")
                ranged->setValueNotifyingHost (ranged->convertTo0to1 (100.0f));
            if (ranged->paramID == "ensemble")
                ranged->setValueNotifyingHost (1.0f);
        }

    Com<IRawElementProviderFragment> root;
    ASSERT_TRUE (provider (*editor, root));
    const auto elements = children (*root.p);
    ASSERT_EQ (elements.size(), 8u);
    EXPECT_EQ (elements[2].toggle, ToggleState_On);
    EXPECT_EQ (elements[4].value, "100 ms");
}
} // namespace
