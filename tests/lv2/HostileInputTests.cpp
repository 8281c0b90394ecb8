// The built bundle against hostile LV2 input, through a host of the project's own on lilv and the
// raw LV2 C interfaces (Lv2TestHost.h), each case in a fresh instance: damaged states, garbage on
// the atom input and the control ports, every lifecycle order, sample rate and block length a
// host may use, and instantiation options a host gets wrong. After each case every output
// sample is finite and within -1..1 with nothing written past the block, and the state saved
// afterwards names every parameter, finite and in range, and restores.

#include "HostileLv2Inputs.h"

#include <gtest/gtest.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace tromvale::lv2;

namespace
{
// A function-local static, so the bundle is loaded once, at first use, and every test builds its
// instances from the same object, which outlives them all.
const Bundle& bundle()
{
    static const Bundle loaded (TROMVALE_BUILT_LV2);
    return loaded;
}

// The checks after a case that is not one of the table's inputs.
void expectSound (Instance& instance, const std::string& context)
{
    EXPECT_EQ (instance.outputFault(), "") << context;
    const auto saved = instance.save();
    // ASSERT returns from this helper alone, so the calling test goes on to its next case; here it
    // keeps the empty optional from being dereferenced below.
    ASSERT_TRUE (saved.has_value()) << context;
    EXPECT_EQ (stateFault (bundle(), *saved), "") << context;

    // The restoring instance is at 48000 Hz with blocks of 64 whatever the case used, so a saved
    // state may not depend on the rate or block length of its writer.
    Instance fresh (bundle(), 48000.0, 64);
    fresh.activate();
    EXPECT_EQ (fresh.restore (*saved), LV2_STATE_SUCCESS) << context;
}
} // namespace

TEST (HostileLv2Input, TheBundleAndItsParametersAreFound)
{
    ASSERT_NE (bundle().plugin, nullptr);
    // This compares counts, not names: a parameter added to one side alone makes them differ.
    EXPECT_EQ (bundle().ranges.size(), parameterIds.size());
}

TEST (HostileLv2Input, EveryRowLeavesThePluginSound)
{
    const auto rows = hostileInputs (TROMVALE_BLOCK_CORPUS);
    // A table that came back nearly empty would let the loop below pass with little or nothing
    // tested.
    ASSERT_GT (rows.size(), 200u);

    for (const auto& row : rows)
    {
        const auto outcome = runHostileInput (bundle(), row.input);
        EXPECT_EQ (outcome.fault, "") << row.name;

        // The expectations nest: a refused row must fail to restore and, being other than any,
        // must also leave the values alone; an unchanged row may restore or not. Refused suits
        // restore rows only, because runHostileInput sets outcome.restore on no other path.
        if (row.expect == Expect::refused)
        {
            EXPECT_NE (outcome.restore, LV2_STATE_SUCCESS) << row.name;
        }

        if (row.expect != Expect::any)
        {
            EXPECT_FALSE (outcome.changed) << row.name << ": a value changed";
        }
    }
}

// The mended faults, each shown on its own: without the mends these abort the host or give NaN
// audio and a NaN saved value.
TEST (HostileLv2Input, AStateStringWithAnAbsurdCountIsRefusedWhole)
{
    // The count stands before the dot and no data follows it. -1 turns huge if taken as unsigned,
    // 4294967295 is 2^32 - 1, 2147483647 is the largest 32-bit signed number, and the twenty nines
    // do not fit in 64 bits.
    for (const auto* text : {"-1.", "4294967295.", "99999999999999999999.", "2147483647."})
    {
        const auto outcome = runHostileInput (bundle(), restoreInput (0, 0, std::string (text)));
        EXPECT_EQ (outcome.fault, "") << text;
        // The exact status is asked for here, where the table accepts any status but success.
        EXPECT_EQ (outcome.restore, LV2_STATE_ERR_UNKNOWN) << text;
        EXPECT_FALSE (outcome.changed) << text;
    }
}

TEST (HostileLv2Input, AStateItWroteRestoresExactly)
{
    Instance writer (bundle(), 44100.0, 128);
    writer.activate();
    // Values go in through the atom input, so a block has to run before save can see them.
    writer.run (128,
                Sequence()
                    .set (0, urid (parameterUri ("level").c_str()), urid (LV2_ATOM__Float), bytesOf (-7.25f))
                    .set (0, urid (parameterUri ("ensemble").c_str()), urid (LV2_ATOM__Float), bytesOf (1.0f))
                    .bytes());
    const auto saved = writer.save();
    ASSERT_TRUE (saved.has_value());
    // -7.25 has an exact binary form, so equality needs no tolerance.
    EXPECT_EQ (stateValues (*saved).at ("level"), -7.25);

    // Rate and block length both differ from the writer's, so neither may leak into the restored
    // values.
    Instance reader (bundle(), 96000.0, 512);
    reader.activate();
    ASSERT_EQ (reader.restore (*saved), LV2_STATE_SUCCESS);
    const auto again = reader.save();
    ASSERT_TRUE (again.has_value());
    // The raw bytes of the first property are compared, which is stricter than comparing parsed
    // numbers: a value rounded on its way through text would show.
    EXPECT_EQ (again->begin()->second.value, saved->begin()->second.value);
}

TEST (HostileLv2Input, ANaNParameterValueChangesNothing)
{
    Instance instance (bundle(), 48000.0, 256);
    instance.activate();
    const auto before = instance.save();

    // Each parameter gets a block of its own, with a note starting on the same frame, so a NaN
    // that got through would be in use while the note renders.
    for (const auto* id : parameterIds)
        instance.run (256,
                      Sequence()
                          .set (0,
                                urid (parameterUri (id).c_str()),
                                urid (LV2_ATOM__Float),
                                bytesOf (std::numeric_limits<float>::quiet_NaN()))
                          .midi (0, {0x90, 60, 100})
                          .bytes());

    instance.run (256);
    EXPECT_EQ (instance.outputFault(), "");
    const auto after = instance.save();
    ASSERT_TRUE (before.has_value() && after.has_value());
    // NaN is unequal to itself, so this also fails if a NaN stands in either map.
    EXPECT_EQ (stateValues (*after), stateValues (*before));
    // Two maps lacking the same parameter would still compare equal, hence the count.
    EXPECT_EQ (stateValues (*after).size(), parameterIds.size());
}

TEST (HostileLv2Input, EverySampleRateAndBlockLength)
{
    for (const double rate :
         {1.0, 100.0, 8000.0, 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 384000.0, 768000.0})
        for (const uint32_t maximum : {1u, 37u, 512u, 8192u})
        {
            const auto context = std::to_string (rate) + " Hz, blocks of " + std::to_string (maximum);
            Instance instance (bundle(), rate, maximum);
            ASSERT_TRUE (instance.valid()) << context;
            instance.activate();
            instance.runNote (maximum, 60);

            // Full blocks come at i = 0, 3 and 6, shorter ones between. maximum / 2 + 1 is never 0
            // and never above the maximum: 1 gives 1, 37 gives 19, 8192 gives 4097.
            for (int i = 0; i < 8; ++i)
                instance.run (i % 3 == 0 ? maximum : maximum / 2 + 1);

            // Key 60 is the one passed to runNote above, and the block of no frames then follows
            // right after its release.
            instance.run (maximum, Sequence().midi (0, {0x80, 60, 0}).bytes());
            instance.run (0);
            expectSound (instance, context);
        }
}

// Hosts split their cycles at loop points and automation, so that run lengths jump about below
// the maximum they declared, a note arriving in each. Under RealtimeSanitizer (the rtsan preset)
// any allocation, lock or wait in run beyond the argued locks stops the test.
TEST (HostileLv2Input, RunLengthsThatJumpAboutBelowTheMaximum)
{
    Instance instance (bundle(), 48000.0, 4096);
    ASSERT_TRUE (instance.valid());
    instance.activate();

    for (const uint32_t length : {1u, 4096u, 17u, 4096u, 1u, 2048u, 4095u, 64u, 4096u})
        instance.run (length, Sequence().midi (0, {0x90, (uint8_t)(40 + length % 40), 90}).bytes());

    expectSound (instance, "run lengths 1 to 4096");
}

TEST (HostileLv2Input, EveryLifecycleOrder)
{
    // Made once and captured by reference by the orders that restore it; it differs from a new
    // instance's state by the attack set here.
    const auto changedState = []
    {
        Instance writer (bundle(), 48000.0, 64);
        writer.activate();
        writer.run (64,
                    Sequence()
                        .set (0, urid (parameterUri ("attack").c_str()), urid (LV2_ATOM__Float), bytesOf (170.0f))
                        .bytes());
        return *writer.save();
    }();

    const std::vector<std::pair<const char*, std::function<void (Instance&)>>> orders{
        {"freed without being activated", [] (Instance&) {}},
        {"saved before it is activated", [] (Instance& i) { i.save(); }},
        {"restored before it is activated",
         [&] (Instance& i)
         {
             i.restore (changedState);
             i.activate();
             i.runNote (64);
         }},
        {"run without being activated",
         [] (Instance& i)
         {
             i.runNote (64);
             i.run (64);
         }},
        {"activated twice",
         [] (Instance& i)
         {
             i.activate();
             i.activate();
             i.runNote (64);
         }},
        {"activated and deactivated again and again",
         [] (Instance& i)
         {
             for (int n = 0; n < 5; ++n)
             {
                 i.activate();
                 // Keys 60 to 64, one for each round.
                 i.runNote (64, (uint8_t)(60 + n));
                 i.deactivate();
             }
         }},
        {"deactivated twice",
         [] (Instance& i)
         {
             i.activate();
             i.runNote (64);
             i.deactivate();
             i.deactivate();
         }},
        {"run after it is deactivated",
         [] (Instance& i)
         {
             i.activate();
             i.deactivate();
             i.runNote (64);
             i.run (64);
         }},
        {"restored while a note sounds",
         [&] (Instance& i)
         {
             i.activate();
             i.runNote (64);
             i.restore (changedState);
             i.run (64);
             // The second restore brings values that are already in place, between two running
             // blocks.
             i.restore (changedState);
             i.run (64);
         }},
        {"saved and restored between every block",
         [] (Instance& i)
         {
             i.activate();

             for (int n = 0; n < 6; ++n)
             {
                 i.runNote (n % 2 == 0 ? 64 : 1);
                 i.restore (*i.save());
             }
         }},
        {"blocks of 0 and 1 frames",
         [] (Instance& i)
         {
             i.activate();
             i.run (0);
             i.runNote (1);
             i.run (0);
             i.run (1);
         }},
    };

    // Each order has a new instance with a largest block of 64, so an order must not run more
    // frames than that.
    for (const auto& [name, order] : orders)
    {
        Instance instance (bundle(), 48000.0, 64);
        ASSERT_TRUE (instance.valid()) << name;
        order (instance);
        expectSound (instance, name);
    }
}

TEST (HostileLv2Input, InstantiationOptionsItCannotTakeAreRefused)
{
    const auto intType = urid (LV2_ATOM__Int);
    const auto maxBlock = urid (LV2_BUF_SIZE__maxBlockLength);
    // The options below hold addresses into these arrays, not copies. 2^30 is a positive length,
    // but above the 2^24 taken at the end of this test.
    static const int32_t intValues[] = {0, -1, 1 << 30, std::numeric_limits<int32_t>::min()};
    static const float floatValues[] = {
        std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1e30f, -1e30f, 0.5f};
    static const double doubleValues[] = {std::numeric_limits<double>::quiet_NaN(), 1e300};
    // Both have 32 zero low bits, so cut down to 32 bits they would read as 0.
    static const int64_t longValues[] = {int64_t{1} << 40, std::numeric_limits<int64_t>::min()};
    const LV2_Options_Option end{LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};

    // The first list is the terminator alone, so it names no block length at all.
    std::vector<std::vector<LV2_Options_Option>> refused{{end}};

    // The loop variable must stay a reference: the address of a copy would dangle once its round
    // ended.
    for (const auto& value : intValues)
        refused.push_back ({{LV2_OPTIONS_INSTANCE, 0, maxBlock, sizeof (value), intType, &value}, end});

    for (const auto& value : floatValues)
        refused.push_back ({{LV2_OPTIONS_INSTANCE, 0, maxBlock, sizeof (value), urid (LV2_ATOM__Float), &value}, end});

    for (const auto& value : doubleValues)
        refused.push_back ({{LV2_OPTIONS_INSTANCE, 0, maxBlock, sizeof (value), urid (LV2_ATOM__Double), &value}, end});

    for (const auto& value : longValues)
        refused.push_back ({{LV2_OPTIONS_INSTANCE, 0, maxBlock, sizeof (value), urid (LV2_ATOM__Long), &value}, end});

    // The size claims half an Int while the pointer still leads to a whole one, so the size is the
    // thing to refuse.
    refused.push_back ({{LV2_OPTIONS_INSTANCE, 0, maxBlock, 2, intType, &intValues[2]}, end});

    // The index finds the list: 0 is the terminator alone, 1 to 4 the Ints, 5 to 9 the Floats, 10
    // and 11 the Doubles, 12 and 13 the Longs, 14 the Int of 2 bytes.
    for (size_t i = 0; i < refused.size(); ++i)
        EXPECT_FALSE (Instance (bundle(), 48000.0, refused[i]).valid()) << "options " << i;

    for (const double rate :
         {0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
        EXPECT_FALSE (Instance (bundle(), rate, 512).valid()) << rate << " Hz";

    // The largest block length taken.
    Instance largest (bundle(), 48000.0, 1u << 24);
    ASSERT_TRUE (largest.valid());
    largest.activate();
    // 65536 frames, not the full 2^24, which would be about 350 seconds of audio at 48000 Hz.
    largest.runNote (1u << 16);
    expectSound (largest, "blocks of 2^24");
}
