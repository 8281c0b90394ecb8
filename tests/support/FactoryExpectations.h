#pragma once

// What a host reads from the module's factory on every platform: the maker, the two classes and
// what each form of class information (PClassInfo, PClassInfo2, PClassInfoW) says of them. The
// version comes from VERSION through the build (TROMVALE_VERSION_STRING); the SDK version is
// the one of the SDK that the framework bundles and the module is built with.

#include <gtest/gtest.h>

#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/vsttypes.h>

#include <array>
#include <cstring>
#include <string>
#include <type_traits>

#ifndef TROMVALE_VERSION_STRING
#error "TROMVALE_VERSION_STRING is set by the build, from VERSION"
#endif

namespace tromvale::test::factory
{
using Bytes = std::array<Steinberg::uint8, 16>;

inline Bytes bytesOf (const Steinberg::TUID id)
{
    Bytes bytes{};
    std::memcpy (bytes.data(), id, bytes.size());
    return bytes;
}

inline std::string text (const Steinberg::char8* s)
{
    return s;
}

inline std::string text (const Steinberg::char16* s)
{
    std::string result;

    for (; *s != 0; ++s)
        result += static_cast<char> (*s); // every text of this module is ASCII

    return result;
}

inline constexpr const char* vendorName = "BRIV";
inline constexpr const char* className = "Tromvale";
inline constexpr const char* classSubCategories = "Instrument|Synth";

inline constexpr Steinberg::uint32 manufacturer = 0x42726976; // 'Briv'
inline constexpr Steinberg::uint32 plugin = 0x5472766c;       // 'Trvl'

// The SDK's layout of a class ID built from four words on this platform (INLINE_UID): COM
// order on Windows, the words big-endian one after another elsewhere.
#if COM_COMPATIBLE
inline constexpr Bytes componentBytes{
    0x01, 0xef, 0xcd, 0xab, 0x82, 0x91, 0xeb, 0xfa, 'B', 'r', 'i', 'v', 'T', 'r', 'v', 'l'};
inline constexpr Bytes controllerBytes{
    0x01, 0xef, 0xcd, 0xab, 0x34, 0x12, 0xcd, 0xab, 'B', 'r', 'i', 'v', 'T', 'r', 'v', 'l'};
#else
inline constexpr Bytes componentBytes{
    0xab, 0xcd, 0xef, 0x01, 0x91, 0x82, 0xfa, 0xeb, 'B', 'r', 'i', 'v', 'T', 'r', 'v', 'l'};
inline constexpr Bytes controllerBytes{
    0xab, 0xcd, 0xef, 0x01, 0x12, 0x34, 0xab, 0xcd, 'B', 'r', 'i', 'v', 'T', 'r', 'v', 'l'};
#endif

struct ExpectedClass
{
    Steinberg::uint32 firstWord, secondWord;
    Bytes bytes;
    const char* category;
};

// The factory's classes, in its order: the component, then its controller.
inline const ExpectedClass classes[] = {
    {0xABCDEF01, 0x9182FAEB, componentBytes, kVstAudioEffectClass},
    {0xABCDEF01, 0x1234ABCD, controllerBytes, kVstComponentControllerClass},
};

inline void expectFactoryInfo (const Steinberg::PFactoryInfo& info)
{
    EXPECT_STREQ (info.vendor, vendorName);
    EXPECT_STREQ (info.url, "");
    EXPECT_STREQ (info.email, "");
    EXPECT_EQ (info.flags, Steinberg::PFactoryInfo::kUnicode);
    EXPECT_EQ (info.flags, 16);
}

// Class `index` of the factory in one form of class information: each form holds the fields
// of the one before it and more.
template <typename Info> void expectClass (const Info& info, int index)
{
    const auto& expected = classes[index];
    SCOPED_TRACE (expected.category);

    EXPECT_EQ (bytesOf (info.cid), expected.bytes);
    EXPECT_EQ (info.cardinality, Steinberg::PClassInfo::kManyInstances);
    EXPECT_EQ (info.cardinality, 0x7FFFFFFF);
    EXPECT_STREQ (info.category, expected.category);
    EXPECT_EQ (text (info.name), className);

    if constexpr (!std::is_same_v<Info, Steinberg::PClassInfo>)
    {
        EXPECT_EQ (info.classFlags, (Steinberg::uint32)Steinberg::Vst::kSimpleModeSupported);
        EXPECT_EQ (info.classFlags, 2u);
        EXPECT_STREQ (info.subCategories, classSubCategories);
        EXPECT_EQ (text (info.vendor), vendorName);
        EXPECT_EQ (text (info.version), TROMVALE_VERSION_STRING);
        EXPECT_EQ (text (info.sdkVersion), kVstVersionString);
    }
}
} // namespace tromvale::test::factory
