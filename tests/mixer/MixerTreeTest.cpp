/*
 * Checks how a MixerData is written to and read from the "mixerTree" child of a profile. The
 * helpers build a profile from XML text or from a saved model, and describe() turns a model into
 * text so that two can be compared in one step. The tests cover key names and their order, what
 * each HardwareType stores, what absent or out-of-range keys load as, and the older layouts that a
 * load converts. A load takes over the tree it is given and may write back into it at once, so
 * several tests look at the profile again afterwards.
 */
#include "MixerTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

using namespace olvex::test;
using K = olvexMixerKnobTypes;
using Row = mixerRecordingDevice;

namespace
{
// An empty argument gives a profile with no mixer tree at all, which a load treats differently
// from a mixer tree with keys missing.
std::shared_ptr<juce::ValueTree> mixerProfile (const juce::String& mixerTreeXml)
{
    return profileFromXml ("<DSPData>" + mixerTreeXml + "</DSPData>");
}

juce::ValueTree mixerTreeOf (const std::shared_ptr<juce::ValueTree>& profile)
{
    // The returned handle shares the profile's data, so setting a property on it changes the
    // profile. If the child is missing, the handle is invalid and its properties read as void.
    return profile->getChildWithName ("mixerTree");
}

std::shared_ptr<juce::ValueTree> savedProfile (MixerData& model)
{
    // A new tree for each save, so that a key found in it was written by this save and is no
    // leftover.
    auto profile = std::make_shared<juce::ValueTree> ("DSPData");
    model.SaveToTree (profile);
    return profile;
}

/** Every stored field of a model as text, for comparing whole models. */
juce::String describe (const MixerData& model)
{
    juce::StringArray out;
    out.add (model.mixerSN + " " + juce::String (model.mixerCount) + " " + juce::String ((int) model.pldFaderAutoAdded)
             + " active " + juce::String (model.activeFader));

    for (auto colour : model.ledColours)
        out.add (juce::String::toHexString ((int) colour));

    for (const auto& f : model.faders)
    {
        // The name is joined on outside the format string, so a percent sign in it is plain text.
        // The casts give %d the int it reads, as a variadic call does not convert to the type the
        // format names.
        out.add (f->mixerName + juce::String::formatted (" %d%d %g %g %g %d%d%d%d%d%d %d %08x %d %d %d %d%d%d %d",
                 (int) f->mixerLockStatus, (int) f->mixerFadersLinked, f->mixerVolumeRatio, f->mixerHPLevel,
                 f->mixerBroadcastLevel, (int) f->mixerHPMute, (int) f->mixerBroadcastMute, (int) f->mixerChatMute,
                 (int) f->mixerVodTrackMute, (int) f->mixerVodTrack2Mute, (int) f->mixerVodTrack3Mute,
                 f->mixerPlaceInOrder, (unsigned) f->faderColourBarColour, (int) f->tolvanKnobType, (int) f->knobMuteMode,
                 (int) f->muteMode, (int) f->knobMuteState, (int) f->buttonMuteState, (int) f->firstTimeFaderLoad,
                 f->mixerSourceCount)
                 + " [" + f->routedDevices.joinIntoString ("|") + "]");

        for (const auto& s : f->sources)
            out.add ("  source " + juce::String ((int) s->sourceType) + " " + s->sourceName + " " + juce::String (s->sourcePlaceInOrder));
    }

    const auto& l = *model.listeningDevice;
    out.add (l.topListeningDevice + "|" + l.bottomListeningDevice + juce::String::formatted (" %d %g %g %d",
             (int) l.topListeningDeviceSelected, l.topListeningDevicevol, l.bottomListeningDeviceVol, (int) l.autoSetPldDevice));

    if (const auto& b = model.broadcastOutput)
        out.add (juce::String::formatted ("%g %g ", b->broadcastOutputDeviceVolume, b->broadcastMixVolume) + b->broadcastOutputDeviceName);

    for (const auto& row : model.routingRows)
    {
        if (row == nullptr)
            continue;

        juce::String flags;
        // Goes through the row's own field table, so a flag added there is compared without a
        // change here. get_if gives null for a field that is not a bool, which is why
        // chatMicRoutedTo is added separately below.
        for (const auto& field : routingTableRowData::fields())
            if (const auto* flag = std::get_if<bool routingTableRowData::*> (&field.member))
                flags << ((*row).**flag ? "x" : ".");
        out.add (flags + " " + row->chatMicRoutedTo);
    }

    return out.joinIntoString ("\n");
}

/** Gives every stored field of the model a value unlike its default. */
void changeEverything (MixerData& model)
{
    model.mixerSN = "SN-42";

    // Only the kinds that store them.
    if (model.hardwareType == HardwareType::MixScreen)
        model.ledColours = { 0xFF010203, 0xFF040506, 0x00070809, 0xFF0A0B0C, 0xFF0D0E0F, 0xFF101112, 0xFF131415 };
    if (model.hardwareType != HardwareType::Mix)
        model.activeFader = 1;

    int i = 0;
    for (const auto& f : model.faders)
    {
        ++i;
        // Quotes, an ampersand and angle brackets in the name make the trip through XML depend on
        // correct escaping.
        f->mixerName = "Fader \"" + juce::String (i) + "\" <&>";
        f->mixerLockStatus = true;
        f->mixerFadersLinked = false;
        // Not the quotient of the two levels below, so a load that worked the ratio out afresh
        // would be noticed.
        f->mixerVolumeRatio = 2.5f;
        f->mixerHPLevel = 0.125f * (float) (i % 8);
        f->mixerBroadcastLevel = 0.75f;
        f->mixerHPMute = f->mixerBroadcastMute = f->mixerChatMute = true;
        f->mixerVodTrackMute = f->mixerVodTrack2Mute = f->mixerVodTrack3Mute = true;
        f->faderColourBarColour = 0xFFFF0000u + (olvex::mixer::ArgbColour) i;
        f->knobMuteMode = MuteModes::MuteToChat;
        f->muteMode = MuteModes::MuteToVodTracks;
        f->knobMuteState = f->buttonMuteState = true;
        f->firstTimeFaderLoad = false;

        // A Mix stores no routed devices, so filling them there would be lost in the save and fail
        // the comparison; its faders get sources instead.
        if (model.hardwareType == HardwareType::Mix)
        {
            f->sources = { std::make_shared<sourceData> (sourceData { AudioSourceType::Application, "Player", 1 }),
                           std::make_shared<sourceData> (sourceData { AudioSourceType::Other, "Listening Device", 2 }) };
            f->mixerSourceCount = 2;
        }
        else
        {
            f->routedDevices = { "Line In", "USB Mic " + juce::String (i) };
        }
    }

    auto& l = *model.listeningDevice;
    l.topListeningDevice = "Speakers";
    l.bottomListeningDevice = "Headphones";
    l.topListeningDeviceSelected = false;
    l.topListeningDevicevol = 0.25f;
    l.bottomListeningDeviceVol = 0.5f;
    l.autoSetPldDevice = false;

    if (model.broadcastOutput != nullptr)
    {
        model.broadcastOutput->broadcastOutputDeviceVolume = 0.75f;
        model.broadcastOutput->broadcastMixVolume = 0.25f;
        model.broadcastOutput->broadcastOutputDeviceName = "Stream Out";
    }

    for (const auto& row : model.routingRows)
    {
        if (row == nullptr)
            continue;

        // The flags are flipped and not set, because the rows start with different routes and a
        // fixed value would match the default of some.
        row->routeOlvexMic1 = ! row->routeOlvexMic1;
        row->routeAux2 = ! row->routeAux2;
        row->studioLinkChannel4 = ! row->studioLinkChannel4;
        row->chatMicRoutedTo = "Row " + juce::String ((int) row->row);
    }
}

struct LoadCount : MixerData::Listener
{
    void UpdatedFromProfileTree (MixerData* model, bool reload) override
    {
        ++count;
        lastModel = model;
        lastReload = reload;
        // Read inside the callback, to show that the new faders are in place before the listener
        // is told.
        knobsSeen = model->mixerCount;
    }
    int count = 0;
    MixerData* lastModel = nullptr;
    bool lastReload = false;
    int knobsSeen = 0;
};
} // namespace

TEST (MixerTree, MixScreenWritesItsKeysInOrder)
{
    MixerData model (HardwareType::MixScreen);
    model.faders[1]->routedDevices = { "Line In", "Desk Mic" };
    const auto profile = savedProfile (model);
    const auto tree = mixerTreeOf (profile);

    // The list also fixes the order, as a ValueTree keeps its properties in the order they were
    // first set. The seven LED keys match the seven entries of ledColours, starting with
    // fader1LEDColour for entry 0.
    EXPECT_EQ (propertyNames (tree), juce::StringArray ({ "mixerDeviceType", "mixerSN", "mixerCount", "pldFaderAutoAdded",
                                                          "fader1LEDColour", "fader2LEDColour", "fader3LEDColour", "fader4LEDColour",
                                                          "mixerButton5Colour", "faderPageLeftLEDColour", "faderPageRightLEDColour",
                                                          "activeFader" }));
    EXPECT_EQ ((int) tree["mixerDeviceType"], 2);
    EXPECT_EQ ((int) tree["mixerCount"], 7);
    // A juce::var has no unsigned 32-bit type, so the colour goes in as a signed int: 0xFFEC373D
    // becomes -1296579, and a load has to turn it back.
    EXPECT_TRUE (tree["fader1LEDColour"].isInt());
    EXPECT_EQ ((int) tree["fader1LEDColour"], (int) 0xFFEC373D); // stored negative

    EXPECT_EQ (childTypes (tree), juce::StringArray ({ "mixer0", "mixer1", "mixer2", "mixer3", "mixer4", "mixer5", "mixer6",
                                                       "listeningDeviceTree", "broadcastOutputTree",
                                                       "routingTableTreePersonalMix", "routingTableTreeAudienceMix", "routingTableTreeChatMix",
                                                       "routingTableTreeVODMix", "routingTableTreeVODMix2", "routingTableTreeVODMix3" }));

    // mixer1 is the Mic, behind the Listening Device at mixer0. Its routed devices are stored as a
    // count followed by one key for each, numbered from 0.
    const auto mic = tree.getChildWithName ("mixer1");
    EXPECT_EQ (propertyNames (mic), juce::StringArray ({ "mixerName", "mixerLockStatus", "mixerFadersLinked", "mixerHPLevel", "mixerBroadcastLevel",
                                                         "mixerHPMute", "mixerBroadcastMute", "mixerChatMute", "mixerVodTrackMute",
                                                         "mixerVodTrack2Mute", "mixerVodTrack3Mute", "mixerPlaceInOrder", "mixerSourceCount",
                                                         "faderColourBarColour", "tolvanKnobType", "knobMuteMode", "muteMode",
                                                         "mixerVolumeRatio", "knobMuteState", "buttonMuteState", "firstTimeFaderLoad",
                                                         "mixScreenRoutedDeviceCount", "mixScreenRoutedDevice0", "mixScreenRoutedDevice1" }));
    EXPECT_TRUE (mic["mixerHPLevel"].isDouble());
    EXPECT_EQ (mic["mixScreenRoutedDevice1"].toString(), "Desk Mic");
    EXPECT_EQ (mic.getNumChildren(), 0);

    EXPECT_EQ (propertyNames (tree.getChildWithName ("listeningDeviceTree")),
               juce::StringArray ({ "topListeningDevice", "bottomListeningDevice", "topListeningDeviceSelected", "topListeningDevicevol",
                                    "bottomListeningDeviceVol", "autoSetPldDevice" }));
    EXPECT_EQ (propertyNames (tree.getChildWithName ("broadcastOutputTree")),
               juce::StringArray ({ "broadcastOutputDeviceVolume", "broadcastMixVolume", "broadcastOutputDeviceName" }));
    EXPECT_EQ (propertyNames (tree.getChildWithName ("routingTableTreeChatMix")),
               juce::StringArray ({ "routeOlvexMic1", "routeMic", "routeMusic", "routeChat", "routeGame", "routeBrowser", "routeSystem",
                                    "routeAux1", "routeAux2", "studioLinkChannel1", "studioLinkChannel2", "studioLinkChannel3",
                                    "studioLinkChannel4", "chatMicRoutedTo" }));
}

TEST (MixerTree, TheKindDecidesWhatIsWritten)
{
    MixerData mix (HardwareType::Mix);
    mix.faders[0]->sources = { std::make_shared<sourceData> (sourceData { AudioSourceType::OutputDevice, "Speakers", 1 }) };
    const auto mixTree = mixerTreeOf (savedProfile (mix));

    EXPECT_EQ ((int) mixTree["mixerDeviceType"], 1);
    EXPECT_EQ (propertyNames (mixTree), juce::StringArray ({ "mixerDeviceType", "mixerSN", "mixerCount", "pldFaderAutoAdded" }));
    EXPECT_EQ (childTypes (mixTree), juce::StringArray ({ "mixer0", "mixer1", "mixer2", "mixer3", "listeningDeviceTree" }));

    const auto knob = mixTree.getChildWithName ("mixer0");
    EXPECT_EQ ((int) knob["mixerSourceCount"], 1);
    EXPECT_FALSE (knob.hasProperty ("mixScreenRoutedDeviceCount"));
    EXPECT_EQ (propertyNames (knob.getChildWithName ("mixerAudioSource0")), juce::StringArray ({ "sourceType", "sourceName", "sourcePlaceInOrder" }));
    EXPECT_EQ (knob.getChildWithName ("mixerAudioSource0")["sourceName"].toString(), "Speakers");

    // The Mix Screen is not in this list because it also writes the LED keys; the kinds here share
    // its type number 2.
    for (auto type : { HardwareType::Mic, HardwareType::Studio, HardwareType::Headset, HardwareType::Dongle })
    {
        MixerData model (type);
        const auto tree = mixerTreeOf (savedProfile (model));
        EXPECT_EQ ((int) tree["mixerDeviceType"], 2) << (int) type;
        EXPECT_EQ (propertyNames (tree), juce::StringArray ({ "mixerDeviceType", "mixerSN", "mixerCount", "pldFaderAutoAdded", "activeFader" }));
        EXPECT_TRUE (tree.getChildWithName ("mixer0").hasProperty ("mixScreenRoutedDeviceCount"));
        EXPECT_TRUE (tree.getChildWithName ("routingTableTreeVODMix3").isValid());
    }
}

TEST (MixerTree, EveryFieldSurvivesATripThroughProfileText)
{
    for (auto type : { HardwareType::Mix, HardwareType::Mic, HardwareType::MixScreen, HardwareType::Studio, HardwareType::Headset, HardwareType::Dongle })
    {
        SCOPED_TRACE ((int) type);
        MixerData original (type);
        changeEverything (original);
        // Going through text turns each property into a string, as in a profile read from a file,
        // so the load is tested on its conversions too.
        const auto profile = throughXml (*savedProfile (original));

        MixerData loaded (type);
        loaded.LoadFromTree (profile);

        EXPECT_EQ (describe (loaded), describe (original));
        // The model holds on to the very tree it was given, so a later save without an argument
        // goes into that profile.
        EXPECT_EQ (loaded.profileTree, profile);
        EXPECT_EQ (loaded.listeningDevice->lastTopListeningDeviceSelected, ! loaded.listeningDevice->topListeningDeviceSelected);

        // A load builds new faders, and each must point back at this model or its edits would go
        // unheard.
        for (const auto& fader : loaded.faders)
            EXPECT_EQ (fader->listener, &loaded);
    }
}

TEST (MixerTree, OldLevelsAndRatiosAreBroughtIntoRange)
{
    constexpr auto nan = std::numeric_limits<double>::quiet_NaN();
    constexpr auto inf = std::numeric_limits<double>::infinity();

    struct Case { juce::var hp, broadcast, ratio; float hpLoaded, broadcastLoaded, ratioLoaded; };
    // A level above 1 is a percentage, so 75 loads as 0.75 and 1.5 as 0.015; the result is held
    // within 0 to 1, so 150 ends at 1 and -3 at 0. A level that is not finite loads as 0. A finite
    // ratio above zero is held within 0.01 to 100. Other stored ratios are replaced by the
    // quotient of the loaded levels: 0.5 / 0.25 gives 2, 0.5 over 0 gives 50, as if the zero were
    // 0.01, and two zeros give 1.
    const Case cases[] = {
        { 75,   0.25, {},  0.75f,  0.25f, 1.0f },   // percent; an absent ratio reads 1
        { 1.5,  -3,   500, 0.015f, 0.0f,  100.0f },
        { 150,  1,    0.001, 1.0f, 1.0f,  0.01f },
        { 0.5,  0.25, 0,   0.5f,   0.25f, 2.0f },   // a ratio that is no ratio is made from the levels
        { 0,    0,    -1,  0.0f,   0.0f,  1.0f },
        { nan,  inf,  nan, 0.0f,   0.0f,  1.0f },
        { 0.5,  0,    inf, 0.5f,   0.0f,  50.0f },
    };

    for (const auto& c : cases)
    {
        auto profile = mixerProfile (R"(<mixerTree mixerCount="1"><mixer0 tolvanKnobType="4"/></mixerTree>)");
        auto fader = mixerTreeOf (profile).getChildWithName ("mixer0");
        // Set as vars and not written into the XML, so that NaN and infinity reach the load as
        // real doubles.
        fader.setProperty ("mixerHPLevel", c.hp, nullptr);
        fader.setProperty ("mixerBroadcastLevel", c.broadcast, nullptr);
        // A void ratio leaves the key out, which loads as 1 and not as the quotient: the first
        // case gives 1, where its levels would give 3.
        if (! c.ratio.isVoid())
            fader.setProperty ("mixerVolumeRatio", c.ratio, nullptr);

        MixerData model (HardwareType::MixScreen);
        model.LoadFromTree (profile);
        const auto& music = *model.faders[1]; // behind the Listening Device fader

        SCOPED_TRACE (c.hp.toString() + " " + c.broadcast.toString() + " " + c.ratio.toString());
        EXPECT_FLOAT_EQ (music.mixerHPLevel, c.hpLoaded);
        EXPECT_FLOAT_EQ (music.mixerBroadcastLevel, c.broadcastLoaded);
        EXPECT_FLOAT_EQ (music.mixerVolumeRatio, c.ratioLoaded);
    }
}

TEST (MixerTree, AbsentFaderKeysReadTheirTableValues)
{
    auto profile = mixerProfile (R"(<mixerTree mixerCount="2"><mixer0/></mixerTree>)"); // mixer1 absent altogether

    MixerData model (HardwareType::Mix);
    model.LoadFromTree (profile);

    ASSERT_EQ (model.mixerCount, 2);
    for (const auto& f : model.faders)
    {
        EXPECT_EQ (f->mixerName, "");
        EXPECT_FALSE (f->mixerFadersLinked);
        // An absent key does not fall back to a new fader's setting, which would be 0.5 here.
        EXPECT_EQ (f->mixerHPLevel, 0.0f);
        EXPECT_EQ (f->mixerVolumeRatio, 1.0f);
        EXPECT_EQ (f->knobMuteMode, MuteModes::MuteToAll);
        EXPECT_EQ ((int) f->muteMode, 0);
        EXPECT_FALSE (f->firstTimeFaderLoad);
        EXPECT_EQ (f->faderColourBarColour, 0u);
    }
}

TEST (MixerTree, PlacesNumberedFromOneAreLoweredAndSavedAfterTheStoredSettingsAreRead)
{
    // An older tree: places from 1, and settings of its own that differ from a new model's.
    auto profile = mixerProfile (R"(
        <mixerTree mixerDeviceType="2" mixerSN="A1" mixerCount="3" pldFaderAutoAdded="1"
                   fader1LEDColour="-16776961" activeFader="1">
          <mixer0 mixerName="Listening Device" tolvanKnobType="2" mixerPlaceInOrder="1"/>
          <mixer1 mixerName="Mic" tolvanKnobType="1" mixerPlaceInOrder="2"/>
          <mixer2 mixerName="Game" tolvanKnobType="5" mixerPlaceInOrder="3"/>
          <listeningDeviceTree topListeningDevice="Desk Speakers" topListeningDeviceSelected="1" topListeningDevicevol="0.4"/>
          <broadcastOutputTree broadcastOutputDeviceVolume="0.2" broadcastMixVolume="0.9" broadcastOutputDeviceName="Stream"/>
          <routingTableTreePersonalMix routeMusic="0" chatMicRoutedTo="Recorder"/>
        </mixerTree>)");

    MixerData model (HardwareType::MixScreen);
    model.LoadFromTree (profile);

    EXPECT_EQ (places (model), (std::vector<int> { 0, 1, 2 }));
    EXPECT_EQ (model.mixerSN, "A1");
    // The stored -16776961 is the signed form of 0xFF0000FF, as 4278190335 - 4294967296. The other
    // LED keys are absent and read as 0, not as the colour the model started with.
    EXPECT_EQ (model.ledColours[0], 0xFF0000FFu);
    EXPECT_EQ (model.ledColours[1], 0u);
    EXPECT_EQ (model.activeFader, 1);
    EXPECT_EQ (model.listeningDevice->topListeningDevice, "Desk Speakers");
    EXPECT_FLOAT_EQ (model.listeningDevice->topListeningDevicevol, 0.4f);
    EXPECT_EQ (model.broadcastOutput->broadcastOutputDeviceName, "Stream");
    EXPECT_FALSE (model.routingRows[0]->routeMusic);
    EXPECT_EQ (model.routingRows[0]->chatMicRoutedTo, "Recorder");

    // Rewritten at once, with what was read.
    const auto tree = mixerTreeOf (profile);
    // The load saves into the tree it reads from, so a save made before the settings were read
    // would replace them with a new model's defaults.
    EXPECT_EQ ((int) tree.getChildWithName ("mixer0")["mixerPlaceInOrder"], 0);
    // This key was not in the XML, so finding it proves that a save ran.
    EXPECT_TRUE (tree.getChildWithName ("mixer0").hasProperty ("knobMuteMode"));
    EXPECT_EQ ((int) tree["fader1LEDColour"], -16776961);
    EXPECT_EQ (tree.getChildWithName ("listeningDeviceTree")["topListeningDevice"].toString(), "Desk Speakers");
    EXPECT_EQ (tree.getChildWithName ("broadcastOutputTree")["broadcastOutputDeviceName"].toString(), "Stream");
    EXPECT_FALSE ((bool) tree.getChildWithName ("routingTableTreePersonalMix")["routeMusic"]);
}

TEST (MixerTree, PlacesFromZeroLoadWithoutASave)
{
    auto profile = mixerProfile (R"(
        <mixerTree mixerCount="2">
          <mixer0 tolvanKnobType="2" mixerPlaceInOrder="0"/>
          <mixer1 tolvanKnobType="4" mixerPlaceInOrder="1"/>
        </mixerTree>)");

    MixerData model (HardwareType::MixScreen);
    model.LoadFromTree (profile);

    EXPECT_EQ (places (model), (std::vector<int> { 0, 1 }));
    // Both keys are missing from the XML and a save would add them, so their absence shows that
    // the load did not write to the tree.
    EXPECT_FALSE (mixerTreeOf (profile).getChildWithName ("mixer0").hasProperty ("knobMuteMode"));
    EXPECT_FALSE (mixerTreeOf (profile).hasProperty ("activeFader"));
}

TEST (MixerTree, AProfileWithoutAMixerKeepsTheModelsSettings)
{
    MixerData model (HardwareType::MixScreen);
    changeEverything (model);
    const auto before = model.ledColours;

    auto profile = mixerProfile ("");
    model.LoadFromTree (profile);

    // mixerSN and the faders are reset even though there is no tree to read, and a Listening
    // Device fader is put in; the settings checked next are kept.
    EXPECT_EQ (model.mixerSN, "");
    EXPECT_EQ (knobTypes (model), (std::vector<K> { K::ListeningDevice }));
    // With a mixer tree present, an absent colour key would read as 0; with no mixer tree the
    // colours are left alone.
    EXPECT_EQ (model.ledColours, before);
    EXPECT_EQ (model.activeFader, 1);
    EXPECT_EQ (model.listeningDevice->topListeningDevice, "Speakers");
    EXPECT_EQ (model.broadcastOutput->broadcastOutputDeviceName, "Stream Out");
    EXPECT_EQ (model.routingRows[2]->chatMicRoutedTo, "Row 3");
    EXPECT_EQ (mixerTreeOf (profile).getChildWithName ("broadcastOutputTree")["broadcastOutputDeviceName"].toString(), "Stream Out");
}

TEST (MixerTree, LaterFadersOfAKnobTypeAreDroppedExceptPlainOnes)
{
    // Place and name both follow the position, so no place needs lowering and the names show which
    // faders survived. pldFaderAutoAdded is set so that no Listening Device fader is put in front.
    const auto fixture = [] (std::initializer_list<int> types)
    {
        juce::String xml;
        int i = 0;
        for (auto type : types)
        {
            xml << "<mixer" << i << " tolvanKnobType=\"" << type << "\" mixerPlaceInOrder=\"" << i << "\" mixerName=\"f" << i << "\"/>";
            ++i;
        }
        return mixerProfile ("<mixerTree mixerCount=\"" + juce::String (i) + "\" pldFaderAutoAdded=\"1\">" + xml + "</mixerTree>");
    };

    MixerData screen (HardwareType::MixScreen);
    screen.LoadFromTree (fixture ({ 2, 4, 5, 4 }));
    // f3 repeats Music, type 4, so it goes and the count drops from 4 to 3; the earlier f1 is the
    // one that stays.
    EXPECT_EQ (knobTypes (screen), (std::vector<K> { K::ListeningDevice, K::Music, K::Game }));
    EXPECT_EQ (faderNames (screen), juce::StringArray ({ "f0", "f1", "f2" }));
    EXPECT_EQ (screen.mixerCount, 3);

    screen.LoadFromTree (fixture ({ 0, 0, 4 }));
    EXPECT_EQ (knobTypes (screen), (std::vector<K> { K::NotApplicable, K::NotApplicable, K::Music }));

    MixerData mix (HardwareType::Mix);
    mix.LoadFromTree (fixture ({ 4, 4 }));
    EXPECT_EQ (mix.mixerCount, 2);
}

TEST (MixerTree, RoutedDevicesLoadWithoutRepeatsAndFromTheOlderSingleKey)
{
    // The second A is a repeat and is dropped. The older key mixScreenRoutedMic is ignored while
    // the list has entries.
    const auto listed = mixerProfile (R"(<mixerTree mixerCount="1"><mixer0 tolvanKnobType="10" mixScreenRoutedDeviceCount="3"
        mixScreenRoutedDevice0="A" mixScreenRoutedDevice1="B" mixScreenRoutedDevice2="A" mixScreenRoutedMic="Old"/></mixerTree>)");
    // With a count of 0 the single older key becomes the one routed device.
    const auto older = mixerProfile (R"(<mixerTree mixerCount="1"><mixer0 tolvanKnobType="10" mixScreenRoutedDeviceCount="0"
        mixScreenRoutedMic="Old"/></mixerTree>)");

    // Every kind that writes routed devices reads them back.
    for (auto type : knobMixerKinds)
    {
        SCOPED_TRACE ((int) type);
        MixerData model (type);
        // Each model gets its own copy, because a load adopts its tree and may save into it, which
        // would change the fixture for the kinds that follow.
        model.LoadFromTree (throughXml (*listed));
        EXPECT_EQ (model.faders.back()->routedDevices, juce::StringArray ({ "A", "B" }));

        model.LoadFromTree (throughXml (*older));
        EXPECT_EQ (model.faders.back()->routedDevices, juce::StringArray ({ "Old" }));
    }

    MixerData mix (HardwareType::Mix);
    mix.LoadFromTree (throughXml (*listed));
    EXPECT_TRUE (mix.faders.back()->routedDevices.isEmpty());
}

TEST (MixerTree, MixSourcesLoadByTheirCount)
{
    // The count decides which children are looked for: 2 means mixerAudioSource0 and
    // mixerAudioSource1, so the child numbered 2 is passed over and the missing number 1 still
    // yields an entry.
    const auto profile = mixerProfile (R"(<mixerTree mixerCount="1"><mixer0 mixerSourceCount="2">
        <mixerAudioSource0 sourceType="3" sourceName="Player" sourcePlaceInOrder="1"/>
        <mixerAudioSource2 sourceType="1" sourceName="Ignored" sourcePlaceInOrder="3"/>
        </mixer0></mixerTree>)");

    MixerData mix (HardwareType::Mix);
    mix.LoadFromTree (profile);

    const auto& sources = mix.faders[0]->sources;
    ASSERT_EQ (sources.size(), 2u);
    EXPECT_EQ (sources[0]->sourceType, AudioSourceType::Application);
    EXPECT_EQ (sources[0]->sourceName, "Player");
    EXPECT_EQ (sources[1]->sourceName, ""); // absent child: absent values
    EXPECT_EQ ((int) sources[1]->sourceType, 0);
}

TEST (MixerTree, AbsentRoutingRowsAndKeysTakeTheRowsInitialRoutes)
{
    auto profile = mixerProfile (R"(<mixerTree mixerCount="0">
        <routingTableTreePersonalMix routeMusic="0" routeGame="0"/>
        <routingTableTreeAudienceMix routeOlvexMic1="0"/>
        </mixerTree>)");

    MixerData model (HardwareType::Studio);
    // The marker shows later that a load replaces the text even where the key is absent. A Studio
    // has no null rows, so they need no test here.
    for (const auto& row : model.routingRows)
        row->chatMicRoutedTo = "stale";
    model.LoadFromTree (profile);

    const auto& personal = *model.routingRows[0];
    // Stored keys win; a key missing from a row that is present takes that row's own starting
    // value, so routeChat is on for PersonalMix.
    EXPECT_FALSE (personal.routeMusic);
    EXPECT_FALSE (personal.routeGame);
    EXPECT_FALSE (personal.routeOlvexMic1); // this row's initial value
    EXPECT_TRUE (personal.routeChat);
    EXPECT_FALSE (model.routingRows[1]->routeOlvexMic1);
    EXPECT_TRUE (model.routingRows[1]->routeMic);

    EXPECT_TRUE (mixerTreeOf (profile).getChildWithName ("routingTableTreeChatMix").isValid());
    const auto& chat = *model.routingRows[2];
    EXPECT_TRUE (chat.routeOlvexMic1 && chat.routeMic);
    // ChatMix starts with routeOlvexMic1 and routeMic alone, and a row missing from the tree comes
    // back in that form.
    EXPECT_FALSE (chat.routeMusic || chat.routeChat || chat.routeSystem || chat.studioLinkChannel4);

    // An absent text key empties the field, whereas a profile with no mixer tree at all would have
    // left it.
    for (const auto& row : model.routingRows)
        EXPECT_EQ (row->chatMicRoutedTo, "");
}

TEST (MixerTree, AModelKeepsItsKindWhateverTheTreeSays)
{
    // A tree saved by a Mix Screen, as every kind but the Mix writes it.
    MixerData screen (HardwareType::MixScreen);
    changeEverything (screen);
    const auto screenProfile = throughXml (*savedProfile (screen));

    MixerData studio (HardwareType::Studio);
    studio.LoadFromTree (screenProfile);
    studio.LoadFromTree (throughXml (*savedProfile (studio)));

    EXPECT_EQ (studio.hardwareType, HardwareType::Studio);
    EXPECT_EQ (studio.ledColours, std::vector<olvex::mixer::ArgbColour> (7, 0xFFEC373D)); // a Studio has no LEDs
    EXPECT_EQ (studio.faders[1]->routedDevices, juce::StringArray ({ "Line In", "USB Mic 2" }));
    // Looked up in a newly saved tree, since the profile the Studio first loaded has this key from
    // the Mix Screen.
    EXPECT_FALSE (mixerTreeOf (savedProfile (studio)).hasProperty ("fader1LEDColour"));

    MixerData mix (HardwareType::Mix);
    mix.LoadFromTree (screenProfile);
    EXPECT_EQ (mix.hardwareType, HardwareType::Mix);
    EXPECT_EQ (mix.broadcastOutput, nullptr);
    EXPECT_EQ ((int) mixerTreeOf (savedProfile (mix))["mixerDeviceType"], 1);

    MixerData screenAgain (HardwareType::MixScreen);
    // The reverse case: this tree has type 1 and no broadcast output, yet the Mix Screen keeps
    // both its kind and its broadcast object.
    screenAgain.LoadFromTree (throughXml (*savedProfile (mix)));
    EXPECT_EQ (screenAgain.hardwareType, HardwareType::MixScreen);
    ASSERT_NE (screenAgain.broadcastOutput, nullptr);
}

TEST (MixerTree, FaderChildrenBeyondTheCountStayAndAreNotRead)
{
    MixerData model (HardwareType::MixScreen);
    // Both saves go into the model's own tree. The second writes mixer0 to mixer5 and leaves
    // mixer6 from the first in place, so a reader has to go by mixerCount and not by the children
    // present.
    model.SaveToTree();
    model.removeFader (model.faders.back());
    model.SaveToTree();

    const auto tree = mixerTreeOf (model.profileTree);
    EXPECT_EQ ((int) tree["mixerCount"], 6);
    EXPECT_TRUE (tree.getChildWithName ("mixer6").isValid());

    MixerData loaded (HardwareType::MixScreen);
    loaded.LoadFromTree (throughXml (*model.profileTree));
    EXPECT_EQ (loaded.mixerCount, 6);
    EXPECT_EQ (describe (loaded), describe (model));
}

TEST (MixerTree, VolumesStoredInPercentAreScaled)
{
    // Values above 1 count as percentages: 80 becomes 0.8, while 0.3 and 1 are taken as they are.
    // A stored 1 therefore means full volume, not one percent.
    auto profile = mixerProfile (R"(<mixerTree mixerCount="0">
        <listeningDeviceTree topListeningDeviceSelected="0" topListeningDevicevol="80" bottomListeningDeviceVol="0.3"/>
        <broadcastOutputTree broadcastOutputDeviceVolume="50" broadcastMixVolume="1"/>
        </mixerTree>)");

    MixerData model (HardwareType::Headset);
    model.LoadFromTree (profile);

    EXPECT_FLOAT_EQ (model.listeningDevice->topListeningDevicevol, 0.8f);
    EXPECT_FLOAT_EQ (model.listeningDevice->bottomListeningDeviceVol, 0.3f);
    EXPECT_FALSE (model.listeningDevice->topListeningDeviceSelected);
    EXPECT_TRUE (model.listeningDevice->lastTopListeningDeviceSelected);
    EXPECT_FALSE (model.listeningDevice->autoSetPldDevice);
    EXPECT_FLOAT_EQ (model.broadcastOutput->broadcastOutputDeviceVolume, 0.5f);
    EXPECT_FLOAT_EQ (model.broadcastOutput->broadcastMixVolume, 1.0f);
    EXPECT_EQ (model.broadcastOutput->broadcastOutputDeviceName, "");
}

TEST (MixerTree, CorruptCountsAreBounded)
{
    MixerData model (HardwareType::Mix);

    model.LoadFromTree (mixerProfile (R"(<mixerTree mixerCount="-4"/>)"));
    EXPECT_EQ (model.mixerCount, 0);

    // Without a bound these counts would make the load create over two billion faders and sources,
    // as a missing child still yields an entry. Both are cut to maxStoredCount.
    model.LoadFromTree (mixerProfile (R"(<mixerTree mixerCount="2147483647"><mixer0 mixerSourceCount="2147483647"/></mixerTree>)"));
    EXPECT_EQ (model.mixerCount, olvex::mixer::maxStoredCount);
    EXPECT_EQ ((int) model.faders[0]->sources.size(), olvex::mixer::maxStoredCount);
}

TEST (MixerTree, TheListenerHearsOfEachLoadWithTheNewFaders)
{
    MixerData model (HardwareType::MixScreen);
    LoadCount pages;
    model.listener = &pages;
    // Holding the old fader keeps its address in use, so a new fader cannot land on it and pass
    // for the old one.
    const auto oldFirst = model.faders[0];

    // The false passed here is not what the listener hears: it is told true.
    model.LoadFromTree (mixerProfile (R"(<mixerTree mixerCount="2"><mixer0 tolvanKnobType="2"/><mixer1 tolvanKnobType="4" mixerPlaceInOrder="1"/></mixerTree>)"), false);

    EXPECT_EQ (pages.count, 1);
    EXPECT_EQ (pages.lastModel, &model);
    EXPECT_TRUE (pages.lastReload);
    EXPECT_EQ (pages.knobsSeen, 2);
    EXPECT_NE (model.faders[0], oldFirst);
}

TEST (MixerTree, RoutingRowChildNames)
{
    // Plain ints, so that numbers outside the named rows can be tried: 0, 7 and -1 each give
    // "treeProblem". Rows 4 to 6, the VodTrack outputs, are stored under VODMix names.
    const std::pair<int, const char*> names[] = {
        { 0, "treeProblem" }, { 1, "routingTableTreePersonalMix" }, { 2, "routingTableTreeAudienceMix" },
        { 3, "routingTableTreeChatMix" }, { 4, "routingTableTreeVODMix" }, { 5, "routingTableTreeVODMix2" },
        { 6, "routingTableTreeVODMix3" }, { 7, "treeProblem" }, { -1, "treeProblem" },
    };

    for (const auto& [row, name] : names)
        EXPECT_EQ (routingTableRowData::getTreeName ((Row) row), name) << row;
}
